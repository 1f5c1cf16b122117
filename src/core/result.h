// The result object of every service call: error header, string and list
// stores, and one view per payload kind (only the one of `kind` is filled).
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "quorvel_game.h"

namespace qg {

enum class result_kind {
    none,
    tokens,
    player,
    membership,
    beta,
    play,
    award,
    redemption,
    server,
    friends,
    rankings,
    standings,
    score,
    conduct_report,
    ban,
    player_ban,
};

// Which repeats of a call are harmless, by what the call does at the store;
// the retry table (retry/retry.cpp) has a row for each.
enum class repeat_class {
    none,           // refused before anything was sent
    read,           // reads change nothing
    keyed_write,    // writes the store recognises by the caller's own ids
    unkeyed_write,  // an unlock, a redemption: a repeat may act twice
    refresh,        // the store may rotate the refresh token on receipt
    revoke,         // revoking twice is revoking
    code_exchange,  // a code is good for one exchange
};

// The line that names a category, for a failure that gave no text of its own.
std::string_view category_detail(qg_error category) noexcept;

// Stores what failed in an error result: `text`, or a line naming the
// category when the failure gave none. False when memory ran out.
bool keep_detail(qg_result& result, std::string_view text) noexcept;

}  // namespace qg

struct qg_result {
    qg_result() = default;
    qg_result(const qg_result&) = delete;
    qg_result& operator=(const qg_result&) = delete;
    // Wipes every text of the string store: a tokens result holds the
    // player's tokens there (and a token reply that failed half-way may too).
    ~qg_result();

    qg_error error = QG_OK;
    int http_status = 0;
    int retry_after = -1;
    qg::result_kind kind = qg::result_kind::none;
    qg::repeat_class repeat = qg::repeat_class::none;  // which call made it, for qg_retry_delay
    int attempts = 0;                                   // requests begun, repeats included
    std::string error_code;
    std::string detail;  // set only when the call failed
    bool banned = false;

    // Stores. A deque never moves the strings it already holds, so every
    // pointer handed out by keep_string stays valid until the result is freed.
    std::deque<std::string> strings;
    std::vector<int> content_game_ids;
    std::vector<int> expansion_game_ids;
    std::vector<const char*> texts;
    std::vector<qg_ranking> ranking_entries;
    std::vector<qg_standing> standing_entries;

    // Payload views.
    qg_tokens tokens{};
    qg_player_record player{};
    qg_membership membership{};
    qg_beta_access beta{};
    qg_play_session play{};
    qg_award award{};
    qg_redemption redemption{};
    qg_server_report server{};
    qg_friends_page friends{};
    qg_rankings rankings{};
    qg_standings standings{};
    qg_score score{};
    qg_conduct_report conduct_report{};
    qg_ban ban{};
    qg_player_ban player_ban{};
    qg_ban_record ban_record{};  // what player_ban.ban points to
};
