// Ticket redemption: the game server learns from the store which player a
// ticket belongs to and what that player holds. The ticket is opaque here and
// is not kept after the call.
#include <string>

#include "core/client_handle.h"
#include "records/access_records.h"
#include "queue/start.h"
#include "transport/call_plan.h"
#include "transport/checks.h"
#include "transport/readers.h"

namespace {

// Redeems a ticket for a game server and turns the reply into the result's redemption view. redeem
// puts the ticket in a plan together with the reply's shape and a reader; the blocking and queued
// exports both use it. The reader fills the view in place, and the optional membership and beta
// records count as missing both when the member is absent and when it is null, which is what
// has_record tests before at() is used.
bool has_record(const nlohmann::json& data, const char* name) {
    return qg::has_member(data, name) && !data.at(name).is_null();
}

// Names the members the reader in redeem picks up, with a nested shape for lists and records. A
// member added to the reader belongs here too.
constexpr qg::member_read kRedemptionMembers[] = {
    {"gameId"},  {"buildId"},
    {"subject"}, {"purpose"},
    {"preview"}, {"contentGameIds", &qg::kValueList},
    {"expansionGameIds", &qg::kValueList},
    {"membership", &qg::kMembershipReads},
    {"betaAccess", &qg::kBetaAccessReads},
};
constexpr qg::reply_shape kRedemptionReads = qg::record_of(kRedemptionMembers);

qg::call_plan redeem(qg_publisher* publisher, const char* ticket) {
    if (publisher == nullptr) qg::refuse("publisher", "is NULL");
    nlohmann::json body = nlohmann::json::object();
    body["ticket"] = qg::check_present(ticket, "ticket");
    // Unkeyed, since the body holds the ticket alone and no request id.
    qg::call_plan plan = qg::service_plan(*publisher, "/api/store/tickets/v1/redeem", qg::kApiKeyPrefix,
                                          qg::repeat_class::unkeyed_write, &body);
    plan.reads = &kRedemptionReads;
    // The game id is copied into the reader, not the publisher pointer: the reader runs after
    // redeem has returned.
    plan.read = [game = publisher->game_id](qg_result& r, qg::owned_json& data) {
        qg_redemption& view = r.redemption;
        // A ticket issued for another game must not admit the player here.
        view.game_id = qg::read_game_id(data, game, QG_FORBIDDEN, "the ticket is for another game");
        // The range check from 1 to kMaxId comes before the narrowing to int.
        view.build_id = static_cast<int>(qg::read_int(data, "buildId", 1, qg::kMaxId));
        view.subject = qg::keep_string_member(r, data, "subject");
        view.purpose = qg::keep_string_member(r, data, "purpose");
        view.preview = qg::read_bool(data, "preview") ? 1 : 0;
        view.content_game_ids = qg::read_game_id_list(r, data, "contentGameIds", &qg_result::content_game_ids);
        view.expansion_game_ids = qg::read_game_id_list(r, data, "expansionGameIds", &qg_result::expansion_game_ids);
        if (has_record(data, "membership")) {
            r.membership = qg::read_membership(r, data.at("membership"));
            // Points into the result itself, so it lives exactly as long as the result does. The
            // beta record below works the same way.
            view.membership = &r.membership;
        }
        if (has_record(data, "betaAccess")) {
            // Takes view.game_id, so the game id has to be read before this.
            r.beta = qg::read_beta_access(r, data.at("betaAccess"), view.game_id);
            view.beta_access = &r.beta;
        }
        // Set last, so a read that fails above never marks the result as a redemption.
        r.kind = qg::result_kind::redemption;
    };
    return plan;
}

}  // namespace

extern "C" {

QG_API qg_result* QG_CALL qg_publisher_redeem(qg_publisher* publisher, const char* ticket,
                                              const qg_call_options* options) {
    return qg::run_blocking(options, [&](qg_result&) { return redeem(publisher, ticket); });
}
QG_API qg_call_id QG_CALL qg_publisher_redeem_start(qg_queue* queue, qg_publisher* publisher, const char* ticket,
                                                    const qg_call_options* options) {
    return qg::start_call(queue, options, [&](qg_result&) { return redeem(publisher, ticket); });
}

}  // extern "C"
