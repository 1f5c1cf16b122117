// Ban commands and ban state queries, with the publisher's API key.
#include <string>

#include "core/client_handle.h"
#include "queue/start.h"
#include "transport/call_plan.h"
#include "transport/checks.h"
#include "transport/readers.h"
#include "transport/url.h"
#include "publisher/ban_record.h"
#include "publisher/bounded_text.h"
#include "publisher/report_id.h"

namespace {

// Counted in UTF-16 units, so a character outside the basic plane, such as most emoji, uses two of
// the 500.
constexpr size_t kExplanationLimit = 500;

// The ban command's reply is a ban record with the subject and the outcome.
constexpr qg::member_read kBanCommandMembers[] = {{"subject"}, {"outcome"}};
// The command's reply is flat: subject and outcome stand beside the record's own members in one
// object, so the record's shape is passed as a base and not as a member.
constexpr qg::reply_shape kBanCommandReads = qg::record_of(kBanCommandMembers, &qg::kBanRecordReads);

// Here the record is nested under "ban", unlike in the command's reply, so its shape hangs on that
// member.
constexpr qg::member_read kPlayerBanMembers[] = {{"gameId"}, {"subject"}, {"banned"}, {"ban", &qg::kBanRecordReads}};
constexpr qg::reply_shape kPlayerBanReads = qg::record_of(kPlayerBanMembers);

// Checks the arguments in the order of the signature and stops at the first that breaks its rule,
// so with a bad command_id and a bad subject the refusal names command_id. Explanation and
// report_id may be NULL.
qg::call_plan ban_player(qg_publisher* publisher, const char* command_id, const char* subject,
                         const char* reason_code, const char* explanation, const char* report_id) {
    if (publisher == nullptr) qg::refuse("publisher", "is NULL");
    nlohmann::json body = nlohmann::json::object();
    body["commandId"] = qg::check_uuid(command_id, "command_id");
    body["subject"] = std::string(qg::check_text(subject, "subject"));
    body["reasonCode"] = std::string(qg::check_slug(reason_code, "reason_code"));
    // The member is sent even without an explanation, as null.
    body["explanation"] = qg::bounded_text_or_null(explanation, kExplanationLimit, "explanation");
    // Both branches are wrapped as json because the conditional operator needs one common type. A
    // NULL report_id skips the check and travels as null.
    body["reportId"] = report_id == nullptr ? nlohmann::json(nullptr)
                                            : nlohmann::json(std::string(qg::check_report_id(report_id, "report_id")));

    // The path names only the game; the banned player travels in the body as "subject". The query
    // below puts the subject into the path instead.
    std::string path = "/api/store/game-bans/v1/" + std::to_string(publisher->game_id);
    qg::call_plan plan =
        qg::service_plan(*publisher, std::move(path), qg::kApiKeyPrefix, qg::repeat_class::keyed_write, &body);
    plan.reads = &kBanCommandReads;
    // The game id is captured by value, so the reader does not touch the publisher handle when the
    // reply comes in.
    plan.read = [game = publisher->game_id](qg_result& r, qg::owned_json& data) {
        // The whole reply is passed, since the record's members sit at its top level. This also
        // checks the game id before subject and outcome are stored.
        qg::read_ban_record(r, data, game, r.ban.record);
        r.ban.subject = qg::keep_string_member(r, data, "subject");
        r.ban.outcome = qg::keep_string_member(r, data, "outcome");
        r.kind = qg::result_kind::ban;
    };
    return plan;
}

// Asks whether one player is banned. The answer always has the flag, and has a record only when
// the service sends one.
qg::call_plan player_ban(qg_publisher* publisher, const char* subject) {
    if (publisher == nullptr) qg::refuse("publisher", "is NULL");
    qg::call_plan plan = qg::service_plan(*publisher, qg::game_access_player_path(publisher->game_id, subject) + "/ban",
                                          qg::kApiKeyPrefix, qg::repeat_class::read);
    plan.reads = &kPlayerBanReads;
    plan.read = [game = publisher->game_id](qg_result& r, qg::owned_json& data) {
        r.player_ban.game_id = qg::read_game_id(data, game);
        r.player_ban.subject = qg::keep_string_member(r, data, "subject");
        // The flag comes from its own member and is not derived from the record, so a caller
        // should test banned and not whether ban is set.
        r.player_ban.banned = qg::read_bool(data, "banned") ? 1 : 0;
        const nlohmann::json& ban = qg::read_member(data, "ban");  // present even when there is no ban
        // For a null ban nothing is written, so the pointer keeps the value the result started
        // with; a caller must check it before use.
        if (!ban.is_null()) {
            qg::read_ban_record(r, ban, game, r.ban_record);
            // Points into the same result, so the record is valid just as long as the result and
            // would be left behind if the result were copied elsewhere.
            r.player_ban.ban = &r.ban_record;
        }
        // Set after the record has been read, so a broken record does not leave a result marked as
        // an answer.
        r.kind = qg::result_kind::player_ban;
    };
    return plan;
}

}  // namespace

extern "C" {

QG_API qg_result* QG_CALL qg_publisher_ban_player(qg_publisher* publisher, const char* command_id,
                                                  const char* subject, const char* reason_code,
                                                  const char* explanation, const char* report_id,
                                                  const qg_call_options* options) {
    // The arguments are checked inside the lambda, so a refusal becomes run_blocking's to handle.
    return qg::run_blocking(options, [&](qg_result&) {
        return ban_player(publisher, command_id, subject, reason_code, explanation, report_id);
    });
}
QG_API qg_call_id QG_CALL qg_publisher_ban_player_start(qg_queue* queue, qg_publisher* publisher,
                                                        const char* command_id, const char* subject,
                                                        const char* reason_code, const char* explanation,
                                                        const char* report_id, const qg_call_options* options) {
    return qg::start_call(queue, options, [&](qg_result&) {
        return ban_player(publisher, command_id, subject, reason_code, explanation, report_id);
    });
}

QG_API qg_result* QG_CALL qg_publisher_player_ban(qg_publisher* publisher, const char* subject,
                                                  const qg_call_options* options) {
    return qg::run_blocking(options, [&](qg_result&) { return player_ban(publisher, subject); });
}
QG_API qg_call_id QG_CALL qg_publisher_player_ban_start(qg_queue* queue, qg_publisher* publisher,
                                                        const char* subject, const qg_call_options* options) {
    // player_ban uses the subject while building the path and does not keep the pointer in its
    // reader.
    return qg::start_call(queue, options, [&](qg_result&) { return player_ban(publisher, subject); });
}

}  // extern "C"
