// Conduct reports: filed by a signed-in player or by the game's server, and
// the state of a report read back by the server.
#include <string>

#include "core/client_handle.h"
#include "queue/start.h"
#include "transport/call_plan.h"
#include "transport/checks.h"
#include "publisher/bounded_text.h"
#include "publisher/conduct_report.h"
#include "publisher/report_id.h"

namespace {

// Builds the requests for filing a conduct report, as a player or as the game's server, and for
// reading a report's state back. Each builder refuses a null handle first, then checks its
// arguments, forms a path from the handle's game id and passes the plan through report_plan, so
// one reader serves all three replies. The exported functions come in pairs around the same
// builder: one waits for the answer through run_blocking, the other puts the call on a qg_queue
// through start_call.
constexpr size_t kEvidenceLimit = 2000;

// Adds the reply shape and reader that filing and status calls have in common; a change here
// affects all three builders.
qg::call_plan report_plan(qg::call_plan plan) {
    plan.reads = &qg::kConductReportReads;
    // Captures nothing, because it runs once the reply is in, after the builder that made the plan
    // has returned.
    plan.read = [](qg_result& r, qg::owned_json& data) { qg::read_conduct_report(r, data); };
    return plan;
}

qg::call_plan player_report(qg_player* player, const char* request_id, const char* subject, int reason,
                            const char* explanation) {
    // Has to come before anything else: the lines below read the handle's game id.
    if (player == nullptr) qg::refuse("player", "is NULL");
    nlohmann::json body = qg::build_report_body(request_id, subject, reason, explanation);
    // body is a local passed by address, so the plan must not hold on to that pointer after this
    // function returns. keyed_write fits a body built with the caller's request_id; the unkeyed
    // calls elsewhere have no such id.
    return report_plan(qg::service_plan(*player, qg::report_path(player->game_id), qg::kBearerPrefix,
                                        qg::repeat_class::keyed_write, &body));
}

// Starts from the same body as player_report, then adds two members and goes to the "/server" path
// with the API key in place of the bearer prefix.
qg::call_plan publisher_report(qg_publisher* publisher, const char* request_id, const char* subject, int reason,
                               const char* explanation, const char* reporter_subject, const char* evidence) {
    if (publisher == nullptr) qg::refuse("publisher", "is NULL");
    nlohmann::json body = qg::build_report_body(request_id, subject, reason, explanation);
    // A null reporter is sent as an explicit JSON null, so the member is present either way. An
    // empty string is not turned into null here; it goes to check_text like any other text.
    body["reporterSubject"] = reporter_subject == nullptr
                                  ? nlohmann::json(nullptr)
                                  : nlohmann::json(std::string(qg::check_text(reporter_subject, "reporter_subject")));
    body["evidence"] = qg::bounded_text_or_null(evidence, kEvidenceLimit, "evidence");
    return report_plan(qg::service_plan(*publisher, qg::report_path(publisher->game_id) + "/server",
                                        qg::kApiKeyPrefix, qg::repeat_class::keyed_write, &body));
}

qg::call_plan report_status(qg_publisher* publisher, const char* report_id) {
    if (publisher == nullptr) qg::refuse("publisher", "is NULL");
    // check_report_id admits only "rp_" and 32 lower-case hex digits, 35 characters in all, so the
    // id cannot add a slash or query to the path and needs no escaping.
    std::string path =
        qg::report_path(publisher->game_id) + "/server/" + std::string(qg::check_report_id(report_id, "report_id"));
    // A read has no body, and its repeat class differs from that of the two filing calls.
    return report_plan(qg::service_plan(*publisher, std::move(path), qg::kApiKeyPrefix, qg::repeat_class::read));
}

}  // namespace

extern "C" {

QG_API qg_result* QG_CALL qg_player_report_player(qg_player* player, const char* request_id,
                                                  const char* subject, int reason,
                                                  const char* explanation,
                                                  const qg_call_options* options) {
    return qg::run_blocking(options,
                            [&](qg_result&) { return player_report(player, request_id, subject, reason, explanation); });
}
QG_API qg_call_id QG_CALL qg_player_report_player_start(qg_queue* queue, qg_player* player, const char* request_id,
                                                        const char* subject, int reason, const char* explanation,
                                                        const qg_call_options* options) {
    // The builder captures the parameters by reference, so start_call has to run it before
    // returning. The same holds for the other start forms.
    return qg::start_call(queue, options,
                          [&](qg_result&) { return player_report(player, request_id, subject, reason, explanation); });
}

QG_API qg_result* QG_CALL qg_publisher_report_player(qg_publisher* publisher, const char* request_id,
                                                     const char* subject, int reason,
                                                     const char* explanation,
                                                     const char* reporter_subject,
                                                     const char* evidence,
                                                     const qg_call_options* options) {
    return qg::run_blocking(options, [&](qg_result&) {
        return publisher_report(publisher, request_id, subject, reason, explanation, reporter_subject, evidence);
    });
}
QG_API qg_call_id QG_CALL qg_publisher_report_player_start(qg_queue* queue, qg_publisher* publisher,
                                                           const char* request_id, const char* subject, int reason,
                                                           const char* explanation, const char* reporter_subject,
                                                           const char* evidence, const qg_call_options* options) {
    return qg::start_call(queue, options, [&](qg_result&) {
        return publisher_report(publisher, request_id, subject, reason, explanation, reporter_subject, evidence);
    });
}

QG_API qg_result* QG_CALL qg_publisher_report_status(qg_publisher* publisher, const char* report_id,
                                                     const qg_call_options* options) {
    return qg::run_blocking(options, [&](qg_result&) { return report_status(publisher, report_id); });
}
QG_API qg_call_id QG_CALL qg_publisher_report_status_start(qg_queue* queue, qg_publisher* publisher,
                                                           const char* report_id, const qg_call_options* options) {
    return qg::start_call(queue, options, [&](qg_result&) { return report_status(publisher, report_id); });
}

}  // extern "C"
