/*
 * Turns the arguments of a conduct report into a JSON body and copies the record in the reply into
 * the result. Arguments are checked while the body is built, so a refused one yields no body at
 * all.
 */
#include "publisher/conduct_report.h"

#include "core/failure.h"
#include "transport/checks.h"
#include "transport/readers.h"
#include "publisher/bounded_text.h"
#include "publisher/report_reason.h"

namespace qg {
namespace {

constexpr size_t kExplanationLimit = 1000;

}  // namespace

owned_json build_report_body(const char* request_id, const char* subject, int reason,
                             const char* explanation) {
    // The lookup doubles as the range check: NULL means an unknown reason, which is refused before
    // the other arguments are looked at.
    const char* reason_name = report_reason_name(reason);
    if (reason_name == nullptr) refuse("reason", "is not a qg_report_reason");
    // For the other reasons a NULL explanation is accepted and sent as null.
    if (reason == QG_REPORT_REASON_OTHER && explanation == nullptr) refuse("explanation", "is NULL for reason other");
    owned_json body = nlohmann::json::object();
    body["requestId"] = check_uuid(request_id, "request_id");
    body["subject"] = std::string(check_text(subject, "subject"));
    body["reasonCode"] = reason_name;
    body["explanation"] = bounded_text_or_null(explanation, kExplanationLimit, "explanation");
    return body;
}

std::string report_path(int game_id) {
    return "/api/moderation/game-reports/v1/" + std::to_string(game_id);
}

constexpr member_read kConductReportMembers[] = {{"reportId"}, {"state"}, {"outcome"}};
extern const reply_shape kConductReportReads = record_of(kConductReportMembers);

void read_conduct_report(qg_result& result, const nlohmann::json& data) {
    result.conduct_report.report_id = read_prefixed_id(result, data, "reportId", "rp_");
    result.conduct_report.state = keep_string_member(result, data, "state");
    // Unlike id and state, the outcome may be absent without ending the call.
    result.conduct_report.outcome = keep_optional_member(result, data, "outcome");
    result.kind = result_kind::conduct_report;
}

}  // namespace qg
