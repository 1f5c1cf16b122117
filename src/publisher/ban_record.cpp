/*
 * Copies a ban record from a reply into a struct the caller supplies, with its texts stored in the
 * result. The caller sets the result's kind, as the record is only part of its answer.
 */
#include "publisher/ban_record.h"

#include "core/failure.h"
#include "transport/readers.h"

namespace qg {

constexpr member_read kBanRecordMembers[] = {
    {"banId"}, {"gameId"}, {"reasonCode"}, {"state"}, {"issuedAtUtc"}, {"removedAtUtc"}, {"revision"},
};
// Needs external linkage, because the reply tables of the ban calls take its address.
extern const reply_shape kBanRecordReads = record_of(kBanRecordMembers);

void read_ban_record(qg_result& result, const nlohmann::json& value, int expected_game_id,
                     qg_ban_record& record) {
    record.ban_id = read_prefixed_id(result, value, "banId", "gb_");
    // A record of another game is refused.
    record.game_id = read_game_id(value, expected_game_id);
    record.reason_code = keep_string_member(result, value, "reasonCode");
    record.state = keep_string_member(result, value, "state");
    record.issued_at_utc = keep_string_member(result, value, "issuedAtUtc");
    record.removed_at_utc = keep_optional_member(result, value, "removedAtUtc");
    record.revision = static_cast<int>(read_int(value, "revision", 0, kMaxId));
}

}  // namespace qg
