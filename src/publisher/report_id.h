// Conduct report ids given by the caller: "rp_" and 32 lower-case hex digits.
#pragma once

#include <string_view>

namespace qg {

// The id unchanged, or failure {invalid_request} naming `name`; upper-case
// digits are refused, not folded.
std::string_view check_report_id(const char* text, const char* name);

}  // namespace qg
