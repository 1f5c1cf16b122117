#include "publisher/report_reason.h"

#include <iterator>

#include "quorvel_game.h"

namespace qg {
namespace {

// Indexed by qg_report_reason.
constexpr const char* kReasonNames[] = {
    "harassment",      // QG_REPORT_REASON_HARASSMENT
    "hate-speech",     // QG_REPORT_REASON_HATE_SPEECH
    "threats",         // QG_REPORT_REASON_THREATS
    "sexual-content",  // QG_REPORT_REASON_SEXUAL_CONTENT
    "spam",            // QG_REPORT_REASON_SPAM
    "cheating",        // QG_REPORT_REASON_CHEATING
    "impersonation",   // QG_REPORT_REASON_IMPERSONATION
    "illegal-content", // QG_REPORT_REASON_ILLEGAL_CONTENT
    "other",           // QG_REPORT_REASON_OTHER
};
static_assert(std::size(kReasonNames) == QG_REPORT_REASON_OTHER + 1, "one name per reason");

}  // namespace

const char* report_reason_name(int reason) noexcept {
    // As unsigned, a negative reason lands far past the table.
    const auto index = static_cast<unsigned>(reason);
    return index < std::size(kReasonNames) ? kReasonNames[index] : nullptr;
}

}  // namespace qg
