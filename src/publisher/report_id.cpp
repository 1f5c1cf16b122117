#include "report_id.h"

#include <cstring>

#include "../core/failure.h"

namespace qg {

std::string_view check_report_id(const char* text) {
    if (text == nullptr) fail(QG_INVALID_REQUEST);
    const std::string_view id(text, strnlen(text, 36));
    if (id.size() != 35 || id.substr(0, 3) != "rp_") fail(QG_INVALID_REQUEST);
    for (char c : id.substr(3)) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) fail(QG_INVALID_REQUEST);
    }
    return id;
}

}  // namespace qg
