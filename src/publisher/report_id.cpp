#include "publisher/report_id.h"

#include "core/failure.h"
#include "transport/checks.h"

namespace qg {

std::string_view check_report_id(const char* text) {
    const std::string_view id = check_length(text, 35);
    if (!is_prefixed_id(id, "rp_")) fail(QG_INVALID_REQUEST);
    return id;
}

}  // namespace qg
