#include "report_id.h"

#include <cstring>

#include "../core/failure.h"

namespace qg {

std::string_view check_report_id(const char* text, const char* name) {
    if (text == nullptr) refuse(name, "is NULL");
    const std::string_view id(text, strnlen(text, 36));
    if (id.size() != 35 || id.substr(0, 3) != "rp_") refuse(name, "is not \"rp_\" and 32 hexadecimal digits");
    for (char c : id.substr(3)) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) refuse(name, "has a digit outside [0-9a-f]");
    }
    return id;
}

}  // namespace qg
