// Conduct reports: filed by a signed-in player or by the game's server, and
// the state of a report read back by the server.
#include <string>

#include "core/call_frame.h"
#include "core/client_handle.h"
#include "transport/call_service.h"
#include "transport/checks.h"
#include "publisher/bounded_text.h"
#include "publisher/conduct_report.h"
#include "publisher/report_id.h"

namespace {

// Turns the caller's arguments into a JSON body or a path, sends it under the handle given, and
// decodes the reply into the call's result through read_conduct_report. Each entry point works
// inside the lambda it hands to run_service_call, with its argument checks ahead of call_service,
// so a refused argument sends nothing. Both filings share build_report_body and differ in handle
// type, key prefix and the "/server" path segment.
constexpr size_t kEvidenceLimit = 2000;

}  // namespace

extern "C" {

QG_API qg_result* QG_CALL qg_player_report_player(qg_player* player, const char* request_id,
                                                  const char* subject, int reason,
                                                  const char* explanation,
                                                  const qg_call_options* options) {
    return qg::run_service_call([&](qg_result& r) {
        if (player == nullptr) qg::refuse("player", "is NULL");
        const qg::owned_json body = qg::build_report_body(request_id, subject, reason, explanation);
        // The game id in the path comes from the handle, not from an argument, so a caller cannot
        // file against a different game by mistake.
        const qg::owned_json data = qg::call_service(r, *player, qg::report_path(player->game_id),
                                                     qg::kBearerPrefix, options, &body);
        qg::read_conduct_report(r, data);
    });
}

QG_API qg_result* QG_CALL qg_publisher_report_player(qg_publisher* publisher, const char* request_id,
                                                     const char* subject, int reason,
                                                     const char* explanation,
                                                     const char* reporter_subject,
                                                     const char* evidence,
                                                     const qg_call_options* options) {
    return qg::run_service_call([&](qg_result& r) {
        if (publisher == nullptr) qg::refuse("publisher", "is NULL");
        qg::owned_json body = qg::build_report_body(request_id, subject, reason, explanation);
        // A NULL reporter is sent as an explicit JSON null, so the key is in the body either way;
        // check_text runs only on text that was given. Both arms are spelled as json because the
        // conditional needs one common type.
        body["reporterSubject"] = reporter_subject == nullptr
                                      ? nlohmann::json(nullptr)
                                      : nlohmann::json(std::string(qg::check_text(reporter_subject, "reporter_subject")));
        body["evidence"] = qg::bounded_text_or_null(evidence, kEvidenceLimit, "evidence");
        const qg::owned_json data =
            qg::call_service(r, *publisher, qg::report_path(publisher->game_id) + "/server",
                             qg::kApiKeyPrefix, options, &body);
        qg::read_conduct_report(r, data);
    });
}

QG_API qg_result* QG_CALL qg_publisher_report_status(qg_publisher* publisher, const char* report_id,
                                                     const qg_call_options* options) {
    return qg::run_service_call([&](qg_result& r) {
        if (publisher == nullptr) qg::refuse("publisher", "is NULL");
        // The id is checked before it is joined to the path, so text holding "/" or "?" is refused
        // instead of changing which resource is asked for.
        const std::string path = qg::report_path(publisher->game_id) + "/server/" +
                                 std::string(qg::check_report_id(report_id, "report_id"));
        // No body is passed, unlike the two filings.
        const qg::owned_json data = qg::call_service(r, *publisher, path, qg::kApiKeyPrefix, options);
        qg::read_conduct_report(r, data);
    });
}

}  // extern "C"
