/*
 * Turns the store's JSON records about a player into the plain C views of a qg_result. Beside each
 * record reader stands a table of the members it reads, and the two must change together.
 * read_player_record takes in a whole record: it calls the other readers for the nested parts and
 * writes into result.player, while those return their views by value. Texts and id lists are kept
 * in the result that is passed down.
 */
#include "records/access_records.h"

#include "core/failure.h"
#include "transport/readers.h"

namespace qg {

constexpr member_read kMembershipMembers[] = {{"offerId"}, {"active"}, {"asOf"}, {"validUntil"}};
extern const reply_shape kMembershipReads = record_of(kMembershipMembers);

qg_membership read_membership(qg_result& result, const json& object) {
    qg_membership membership{};
    membership.offer_id = keep_optional_member(result, object, "offerId");
    membership.active = read_bool(object, "active") ? 1 : 0;
    membership.as_of = keep_string_member(result, object, "asOf");
    membership.valid_until = keep_optional_member(result, object, "validUntil");
    return membership;
}

constexpr member_read kBetaAccessMembers[] = {{"gameId"}, {"programId"}, {"state"}, {"expiresAtUtc"}};
extern const reply_shape kBetaAccessReads = record_of(kBetaAccessMembers);

qg_beta_access read_beta_access(qg_result& result, const json& object, int expected_game_id) {
    qg_beta_access beta{};
    beta.game_id = read_game_id(object, expected_game_id);
    // Real program ids start at 1, so 0 can stand for no program without clashing with one.
    beta.program_id =
        read_member(object, "programId").is_null() ? 0 : static_cast<int>(read_int(object, "programId", 1, kMaxId));
    beta.state = keep_string_member(result, object, "state");
    beta.expires_at_utc = keep_optional_member(result, object, "expiresAtUtc");
    return beta;
}

qg_game_id_list read_game_id_list(qg_result& result, const json& object, const char* key,
                                  game_id_store store) {
    const json& list = read_member(object, key);
    if (!list.is_array()) reject_member(key, "is not an array");
    std::vector<int>& ids = result.*store;
    // Room is made for the ids already stored plus the new ones, so the loop appends without
    // reallocating.
    ids.reserve(ids.size() + list.size());
    for (const json& element : list) ids.push_back(static_cast<int>(read_int_value(element, 1, kMaxId)));
    // The view covers the store from its first id, not just this list: were 7 already there,
    // adding 8 and 9 would give a count of 3. The player record therefore uses a separate store
    // for each of its two lists.
    return qg_game_id_list{first_or_null(ids), ids.size()};
}

// "subject" is read by the publisher's read of a player too.
constexpr member_read kPlayerRecordMembers[] = {
    {"gameId"},       {"subject"},      {"entitled"},
    {"contentGameIds", &kValueList},    {"expansionGameIds", &kValueList},
    {"totalSeconds"}, {"membership", &kMembershipReads},
    {"betaAccess", &kBetaAccessReads},  {"banned"},
};
extern const reply_shape kPlayerRecordReads = record_of(kPlayerRecordMembers);

void read_player_record(qg_result& result, const json& data, int expected_game_id) {
    qg_player_record& record = result.player;
    record.game_id = read_game_id(data, expected_game_id);
    record.subject = keep_string_member(result, data, "subject");
    record.entitled = read_bool(data, "entitled") ? 1 : 0;
    record.content_game_ids =
        read_game_id_list(result, data, "contentGameIds", &qg_result::content_game_ids);
    record.expansion_game_ids =
        read_game_id_list(result, data, "expansionGameIds", &qg_result::expansion_game_ids);
    record.total_seconds = read_int(data, "totalSeconds", 0, kMaxInt64);
    record.membership = read_membership(result, read_object(data, "membership"));
    record.beta_access =
        read_beta_access(result, read_object(data, "betaAccess"), expected_game_id);
    // An absent flag is no error and leaves result.banned untouched.
    if (has_member(data, "banned")) result.banned = read_bool(data, "banned");
    result.kind = result_kind::player;
}

}  // namespace qg
