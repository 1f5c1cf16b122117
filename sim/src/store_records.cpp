/*
 * Turns the store's records into the JSON of its replies. Each function reads the records it is
 * given and changes nothing, so the larger ones can be put together from the smaller: the access
 * record contains the membership and beta records. A value that is not set is written as null
 * rather than left out, so the members of a record are the same in each reply.
 */
#include "store_records.h"

#include <algorithm>

#include "paging.h"
#include "utc_time.h"

namespace sim {

json optional_json(const std::optional<std::string>& text) { return text ? json(*text) : json(nullptr); }

const player_game& player_game_of(const player_record& player, int game_id) {
    // Static, because a reference to it is returned; the callers can read defaults without a case
    // for a missing game.
    static const player_game none;
    const auto it = player.games.find(game_id);
    return it == player.games.end() ? none : it->second;
}

json membership_json(const player_record& player, int game_id) {
    const auto& membership = player_game_of(player, game_id).membership;
    // A game without a membership and a game the player does not have both end in the default
    // record. "active" is the stored flag and is not worked out from validUntil.
    const membership_record record = membership.value_or(membership_record{});
    return json{{"offerId", optional_json(record.offer_id)},
                {"active", record.active},
                {"asOf", utc_now_text()},
                {"validUntil", optional_json(record.valid_until)}};
}

json beta_json(const game_record& game, const std::string& subject) {
    const auto it = game.beta.find(subject);
    if (it == game.beta.end()) {
        return json{{"gameId", game.game_id}, {"programId", nullptr}, {"state", "none"}, {"expiresAtUtc", nullptr}};
    }
    return json{{"gameId", game.game_id},
                {"programId", it->second.program_id},
                {"state", it->second.state},
                {"expiresAtUtc", optional_json(it->second.expires_at)}};
}

// Joins two sides of the store: play data hangs on the player under the game id, while beta access
// and bans hang on the game under the subject.
json access_record_json(const game_record& game, const player_record& player) {
    const player_game& record = player_game_of(player, game.game_id);
    return json{{"gameId", game.game_id},
                {"subject", player.subject},
                {"entitled", record.entitled},
                {"contentGameIds", record.content_game_ids},
                {"expansionGameIds", record.expansion_game_ids},
                {"totalSeconds", record.total_seconds},
                {"membership", membership_json(player, game.game_id)},
                {"betaAccess", beta_json(game, player.subject)},
                {"banned", game.banned(player.subject)}};
}

// The ban itself does not hold its game, so the caller passes the id. The subject and explanation
// are not part of the reply.
json ban_record_json(int game_id, const ban_record& ban) {
    return json{{"banId", ban.ban_id},
                {"gameId", game_id},
                {"reasonCode", ban.reason_code},
                {"state", ban.state},
                {"issuedAtUtc", ban.issued_at},
                {"removedAtUtc", optional_json(ban.removed_at)},
                {"revision", ban.revision}};
}

json conduct_report_json(const conduct_report& report) {
    return json{{"reportId", report.report_id},
                {"state", report.state},
                {"outcome", optional_json(report.outcome)},
                {"subject", report.subject},
                {"reasonCode", report.reason_code},
                {"filedAtUtc", report.filed_at}};
}

json ranking_json(const ranking_board& board) {
    return json{{"code", board.code}, {"title", board.title}, {"order", board.order}, {"unit", optional_json(board.unit)}};
}

json friends_page_json(const player_record& player, const std::optional<std::string>& cursor, size_t page_size) {
    const size_t size = player.friends.size();
    const size_t offset = cursor_offset(cursor, "friends", size);
    // With 120 friends and pages of 50 the pages end at 50, 100 and 120, and the last has a null
    // cursor. With exactly 100 the second page already ends the list, so no empty page follows.
    const size_t end = std::min(size, offset + page_size);
    json friends = json::array();
    for (size_t i = offset; i < end; ++i) friends.push_back(player.friends[i]);
    return json{{"friends", std::move(friends)},
                {"self", player.subject},
                {"nextCursor", end < size ? json(make_cursor("friends", end)) : json(nullptr)}};
}

}  // namespace sim
