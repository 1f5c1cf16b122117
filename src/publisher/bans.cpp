// Ban commands and ban state queries, with the publisher's API key.
#include <string>

#include "core/call_frame.h"
#include "core/client_handle.h"
#include "transport/call_service.h"
#include "transport/checks.h"
#include "transport/readers.h"
#include "transport/url.h"
#include "publisher/ban_record.h"
#include "publisher/bounded_text.h"
#include "publisher/report_id.h"

namespace {

// Counted in UTF-16 code units, not bytes: 500 Cyrillic letters fit although they take 1000 bytes
// in UTF-8.
constexpr size_t kExplanationLimit = 500;

}  // namespace

extern "C" {

QG_API qg_result* QG_CALL qg_publisher_ban_player(qg_publisher* publisher, const char* command_id,
                                                  const char* subject, const char* reason_code,
                                                  const char* explanation, const char* report_id,
                                                  const qg_call_options* options) {
    return qg::run_service_call([&](qg_result& r) {
        if (publisher == nullptr) qg::refuse("publisher", "is NULL");
        // Each argument is checked as it is added, so the first bad one in this order is the one
        // reported, and nothing is sent before all have passed.
        qg::owned_json body = nlohmann::json::object();
        body["commandId"] = qg::check_uuid(command_id, "command_id");
        body["subject"] = std::string(qg::check_text(subject, "subject"));
        body["reasonCode"] = std::string(qg::check_slug(reason_code, "reason_code"));
        body["explanation"] = qg::bounded_text_or_null(explanation, kExplanationLimit, "explanation");
        // Both arms are made json values on purpose: a bare nullptr next to a std::string would be
        // converted to a string built from a null pointer. A missing report id is thus sent as
        // null, not left out.
        body["reportId"] = report_id == nullptr
                               ? nlohmann::json(nullptr)
                               : nlohmann::json(std::string(qg::check_report_id(report_id, "report_id")));

        const std::string path = "/api/store/game-bans/v1/" + std::to_string(publisher->game_id);
        const qg::owned_json data =
            qg::call_service(r, *publisher, path, qg::kApiKeyPrefix, options, &body);

        // In this reply the record's members sit at the top level beside subject and outcome, so
        // the same object is read for both. The state query nests them under "ban" instead.
        qg::read_ban_record(r, data, publisher->game_id, r.ban.record);
        r.ban.subject = qg::keep_string_member(r, data, "subject");
        r.ban.outcome = qg::keep_string_member(r, data, "outcome");
        r.kind = qg::result_kind::ban;
    });
}

QG_API qg_result* QG_CALL qg_publisher_player_ban(qg_publisher* publisher, const char* subject,
                                                  const qg_call_options* options) {
    return qg::run_service_call([&](qg_result& r) {
        if (publisher == nullptr) qg::refuse("publisher", "is NULL");
        const std::string path = qg::game_access_player_path(publisher->game_id, subject) + "/ban";
        const qg::owned_json data = qg::call_service(r, *publisher, path, qg::kApiKeyPrefix, options);

        r.player_ban.game_id = qg::read_game_id(data, publisher->game_id);
        r.player_ban.subject = qg::keep_string_member(r, data, "subject");
        // Taken from its own member and not worked out from the presence of a record, since a
        // record can also carry a removal time.
        r.player_ban.banned = qg::read_bool(data, "banned") ? 1 : 0;
        const nlohmann::json& ban = qg::read_member(data, "ban");  // present even when there is no ban
        if (!ban.is_null()) {
            qg::read_ban_record(r, ban, publisher->game_id, r.ban_record);
            // The record is a member of the same result, so the pointer holds for as long as the
            // result does and has no owner of its own.
            r.player_ban.ban = &r.ban_record;
        }
        r.kind = qg::result_kind::player_ban;
    });
}

}  // extern "C"
