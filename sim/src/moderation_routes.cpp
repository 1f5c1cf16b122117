// Conduct reports: filed by a signed-in player or by the game's server,
// and followed by the server through the report's id.
#include <httplib.h>

#include "credentials.h"
#include "field_rules.h"
#include "json_body.h"
#include "router.h"
#include "sim_crypto.h"
#include "store_lookup.h"
#include "store_records.h"
#include "store_state.h"
#include "utc_time.h"

namespace sim {
namespace {

// Wire names of the report reasons; "other" needs an explanation.
const char* const kReasonCodes[] = {"harassment", "hate-speech", "threats",         "sexual-content", "spam",
                                    "cheating",   "impersonation", "illegal-content", "other"};

bool known_reason(const std::string& code) {
    for (const char* candidate : kReasonCodes) {
        if (code == candidate) return true;
    }
    return false;
}

// The members both report forms share, checked; the request id lower-cased
// in the body so that its fingerprint does not depend on the case.
conduct_report read_report_members(json& body, size_t explanation_limit) {
    conduct_report report;
    const std::string request_id = member_string(body, "requestId");
    if (!is_uuid(request_id)) refuse_member("requestId", "must be a UUID");
    body["requestId"] = lower_ascii(request_id);
    report.subject = member_string(body, "subject");
    if (!is_short_text(report.subject)) refuse_member("subject", "must be 1 to 128 bytes without control characters");
    report.reason_code = member_string(body, "reasonCode");
    if (!known_reason(report.reason_code)) refuse_member("reasonCode", "is not a reason the store knows");
    report.explanation = member_nullable_string(body, "explanation");
    if (report.explanation && !is_bounded_text(*report.explanation, explanation_limit)) {
        refuse_member("explanation", "must be null or a text that is not blank and not too long");
    }
    // A null explanation passes the length check above, so the reason that needs one is tested
    // apart: "spam" with null goes through, "other" with null is refused.
    if (report.reason_code == "other" && !report.explanation) {
        refuse_member("explanation", "is required for the reason other");
    }
    return report;
}

// Shared by both report routes: answers a repeated request from the stored reply, or checks the
// players, files the report and stores the reply. A refusal leaves before anything is written, so
// the same request id can be sent again after it.
sim_reply file_report(store_state& state, game_record& game, conduct_report report, const std::string& request_id,
                      const std::string& fingerprint) {
    // Comes before the player checks so that a repeat gets its first reply and files no second
    // report.
    if (const sim_reply* earlier = replay(game.report_requests, request_id, fingerprint, "request_id_reused")) {
        return *earlier;
    }
    require_known_player(state, report.subject);
    // Empty only for a server report without a reporter; a player report always carries its
    // caller's subject.
    if (report.reporter_subject) {
        require_known_player(state, *report.reporter_subject);
        if (*report.reporter_subject == report.subject) {
            refuse(422, "cannot_report_self", "a player cannot report themselves");
        }
    }
    report.report_id = random_prefixed_id("rp_");
    report.state = "received";
    report.filed_at = utc_now_text();
    // The reply is rendered while report is still whole, before it is moved into the map.
    sim_reply reply = envelope_reply(conduct_report_json(report), 201);
    game.reports[report.report_id] = std::move(report);
    // Kept under the lower-cased request id together with the fingerprint that later calls hand to
    // replay for comparison.
    game.report_requests[request_id] = stored_reply{fingerprint, reply};
    return reply;
}

sim_reply player_report(request_context& ctx) {
    auto [lock, state] = ctx.services.data.open();
    const player_caller caller = require_player(ctx, state, ctx.captures[0]);
    query_fields(ctx, {});
    json body = read_json_object(ctx.http);
    require_members(body, {"explanation", "reasonCode", "requestId", "subject"});
    conduct_report report = read_report_members(body, 1000);
    report.filed_by = "player";
    // The reporter comes from the credential; the player form has no reporterSubject member, so
    // naming another reporter is refused as an unexpected member.
    report.reporter_subject = caller.player.subject;
    // Read back from the body after read_report_members has lower-cased it, so the stored key and
    // the fingerprint agree. Two spellings of one UUID that differ only in case count as the same
    // request.
    const std::string request_id = body["requestId"].get<std::string>();
    return file_report(state, caller.game, std::move(report), request_id,
                       "player:" + caller.player.subject + "|" + dump_json(body));
}

sim_reply server_report(request_context& ctx) {
    auto [lock, state] = ctx.services.data.open();
    const publisher_account& publisher = require_publisher(ctx, state);
    game_record& game = require_publisher_game(publisher, state, path_game_id(ctx.captures[0]));
    query_fields(ctx, {});
    json body = read_json_object(ctx.http);
    // Every member must be present, the optional ones as null: leaving out evidence is refused,
    // sending it as null is not.
    require_members(body, {"evidence", "explanation", "reasonCode", "reporterSubject", "requestId", "subject"});
    conduct_report report = read_report_members(body, 1000);
    report.filed_by = "server";
    report.reporter_subject = member_nullable_string(body, "reporterSubject");
    if (report.reporter_subject && !is_short_text(*report.reporter_subject)) {
        refuse_member("reporterSubject", "must be null or 1 to 128 bytes without control characters");
    }
    report.evidence = member_nullable_string(body, "evidence");
    if (report.evidence && !is_bounded_text(*report.evidence, 2000)) {
        refuse_member("evidence", "must be null or a text that is not blank and not too long");
    }
    const std::string request_id = body["requestId"].get<std::string>();
    // Both forms share the game's report_requests, so the prefix and the caller's name make the
    // fingerprints of two callers differ even when they pick the same request id.
    return file_report(state, game, std::move(report), request_id, "server:" + publisher.name + "|" + dump_json(body));
}

sim_reply report_status(request_context& ctx) {
    auto [lock, state] = ctx.services.data.open();
    const publisher_account& publisher = require_publisher(ctx, state);
    game_record& game = require_publisher_game(publisher, state, path_game_id(ctx.captures[0]));
    query_fields(ctx, {});
    // The search covers this game's reports alone, so an id filed under another game gets the same
    // 404 as an unknown one.
    const auto it = game.reports.find(ctx.captures[1]);
    if (it == game.reports.end()) refuse(404, "report_not_found", "the game has no conduct report with this id");
    return envelope_reply(conduct_report_json(it->second));
}

// Each {} fills ctx.captures in order: the game id is captures[0] and, for the status route, the
// report id is captures[1].
const route_row kModerationRoutes[] = {
    {"POST", "/api/moderation/game-reports/v1/{}", player_report},
    {"POST", "/api/moderation/game-reports/v1/{}/server", server_report},
    {"GET", "/api/moderation/game-reports/v1/{}/server/{}", report_status},
};

}  // namespace

void add_moderation_routes(router& routes) { routes.add(kModerationRoutes, reply_style::rest); }

}  // namespace sim
