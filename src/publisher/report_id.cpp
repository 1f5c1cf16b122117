/*
 * Checks the id against length 35, which is 3 for "rp_" plus 32 digits, before its form.
 */
#include "publisher/report_id.h"

#include "core/failure.h"
#include "transport/checks.h"

namespace qg {

std::string_view check_report_id(const char* text, const char* name) {
    const std::string_view id = check_length(text, 35, name);
    require_prefixed_id(id, "rp_", [name](const auto&... rule) { refuse(name, rule...); });
    return id;
}

}  // namespace qg
