// Wire names of the conduct report reasons (qg_report_reason).
#pragma once

namespace qg {

// The "reasonCode" text of a reason, or NULL for a value outside the table
// (negative values included).
const char* report_reason_name(int reason) noexcept;

}  // namespace qg
