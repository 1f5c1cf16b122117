// The game's ranking definitions, and one page of a ranking's standings with
// the signed-in player's own place.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/client_handle.h"
#include "queue/start.h"
#include "transport/call_plan.h"
#include "transport/checks.h"
#include "transport/readers.h"
#include "transport/url.h"
#include "player/paging.h"

namespace qg {
namespace {

// One ranking definition: "code", "title", "order", "unit" (nullable).
constexpr member_read kRankingMembers[] = {{"code"}, {"title"}, {"order"}, {"unit"}};
constexpr reply_shape kRankingReads = record_of(kRankingMembers);
// Reads one definition, for the rankings list as well as for the "category" of a standings page.
// The texts belong to the result and the returned struct just points at them, so it must not
// outlive the result.
qg_ranking read_ranking(qg_result& result, json& object) {
    if (!object.is_object()) fail(QG_PROTOCOL, "a ranking definition is not an object");
    qg_ranking ranking{};
    ranking.code = take_string_member(result, object, "code");
    ranking.title = take_string_member(result, object, "title");
    ranking.order = take_string_member(result, object, "order");
    // The one member of the four that may be null; a missing unit must not end the call the way a
    // missing code does.
    ranking.unit = take_optional_member(result, object, "unit");
    return ranking;
}

constexpr member_read kStandingMembers[] = {{"rank"}, {"displayName"}, {"handle"}, {"score"}, {"isViewer"}};
constexpr reply_shape kStandingReads = record_of(kStandingMembers);

qg_standing read_standing(qg_result& result, json& object) {
    if (!object.is_object()) fail(QG_PROTOCOL, "a standings entry is not an object");
    qg_standing entry{};
    // Ranks start at 1, so 0 is refused. The range is checked before the narrowing cast, which
    // loses nothing as long as kMaxId fits an int.
    entry.rank = static_cast<int>(read_int(object, "rank", 1, kMaxId));
    entry.display_name = take_nullable_text(result, object, "displayName");
    entry.handle = take_nullable_text(result, object, "handle");
    // The range is symmetric, so negative scores are valid, and both ends stay within what a
    // double holds exactly.
    entry.score = read_int(object, "score", -kMaxSafeInteger, kMaxSafeInteger);
    entry.is_viewer = read_bool(object, "isViewer") ? 1 : 0;
    return entry;
}

// The viewer has a place only when both "rank" and "score" are given; a
// "ranked" viewer without them contradicts itself.
constexpr member_read kViewerMembers[] = {{"state"}, {"rank"}, {"score"}};
constexpr reply_shape kViewerReads = record_of(kViewerMembers);

// Returns the state in every accepted case, but rank and score only for a viewer with a place;
// otherwise both stay 0 from the initialisation. Rank 0 therefore means no place, while score 0
// may also be a real score.
qg_viewer_standing read_viewer(qg_result& result, const json& viewer) {
    qg_viewer_standing standing{};
    const std::string_view state = read_string(viewer, "state");
    // The result gets its own copy of the state, while the view is still needed for the comparison
    // below.
    standing.state = keep_string(result, std::string(state));
    // Rank 4 with a null score does not count as placed: the call is then refused if the state is
    // "ranked", and otherwise the rank is dropped and stays 0.
    const bool placed = !read_member(viewer, "rank").is_null() && !read_member(viewer, "score").is_null();
    if (placed) {
        standing.rank = static_cast<int>(read_int(viewer, "rank", 1, kMaxId));
        standing.score = read_int(viewer, "score", -kMaxSafeInteger, kMaxSafeInteger);
    } else if (state == "ranked") {
        reject_member("state", "is ranked without rank and score");
    }
    return standing;
}

// Puts the standing's shape into a page's list, so the entries are read with the same limit that
// read_page_entries enforces.
constexpr reply_shape kStandingEntries = page_entries(&kStandingReads);
constexpr member_read kStandingsMembers[] = {
    {"gameId"}, {"category", &kRankingReads}, {"entries", &kStandingEntries}, {"nextCursor"}, {"viewer", &kViewerReads},
};
constexpr reply_shape kStandingsReads = record_of(kStandingsMembers);

// Fills result.standings from one page. The game id is checked first, so a page of another game is
// refused before any of its texts are stored.
void read_standings(qg_result& result, json& data, int expected_game_id) {
    qg_standings& standings = result.standings;
    standings.game_id = read_game_id(data, expected_game_id);
    standings.category = read_ranking(result, read_member(data, "category"));

    // Sized once, so the entries never move while the page is read.
    json& entries = read_page_entries(data, "entries");
    result.standing_entries.reserve(entries.size());
    // The entries are taken by non-const reference because read_standing needs a mutable object.
    for (json& entry : entries) result.standing_entries.push_back(read_standing(result, entry));

    standings.next_cursor = take_optional_member(result, data, "nextCursor");
    standings.viewer = read_viewer(result, read_object(data, "viewer"));
    // Taken once the vector is full. The pointer goes into the result's own storage, so the
    // entries live as long as the result does.
    standings.entries = first_or_null(result.standing_entries);
    standings.count = result.standing_entries.size();
    result.kind = result_kind::standings;
}

// The rankings reply is a list of definitions.
constexpr reply_shape kRankingsReads = list_of(&kRankingReads);

// Arguments in the order they are refused: page size, code, cursor.
std::string standings_path(int game_id, const char* code, const char* cursor, int page_size) {
    // A negative size wraps to a huge value, -1 to 4294967295, so one comparison catches it
    // together with sizes above 50. The signed original then picks the message.
    const auto size = static_cast<uint32_t>(page_size);
    if (size > kMaxPageEntries) refuse("page_size", page_size < 0 ? "is negative" : "is above 50");
    std::string path = runtime_path(game_id) + "/rankings/";
    path += check_slug(code, "code");
    path += "/standings";
    // The return value decides the next separator. With code "weekly" and size 20, a NULL cursor
    // gives "weekly/standings?pageSize=20", and cursor "abc" gives
    // "weekly/standings?cursor=abc&pageSize=20".
    const bool has_query = append_cursor_query(path, cursor);
    // Size 0 sends no parameter at all, which leaves the page size to the service.
    if (size != 0) {
        path += has_query ? "&pageSize=" : "?pageSize=";
        path += std::to_string(size);
    }
    return path;
}

// Asks for the whole list of definitions, without cursor or page size. The definitions read here
// carry no game id, so the reader has nothing to compare and captures nothing.
call_plan player_rankings(qg_player* player) {
    if (player == nullptr) refuse("player", "is NULL");
    call_plan plan = service_plan(*player, runtime_path(player->game_id) + "/rankings", kBearerPrefix,
                                  repeat_class::read);
    plan.reads = &kRankingsReads;
    plan.read = [](qg_result& r, owned_json& data) {
        // This reply is itself the array, with no object around it, so the message names "data"
        // and not a member inside it.
        if (!data.is_array()) fail(QG_PROTOCOL, "member \"data\" is not an array");
        // Sized once, so the definitions never move while they are read.
        r.ranking_entries.reserve(data.size());
        for (auto& element : data) r.ranking_entries.push_back(read_ranking(r, element));
        // Taken after the loop for the same reason as in read_standings: growth of the vector
        // would leave the pointer behind.
        r.rankings.rankings = first_or_null(r.ranking_entries);
        r.rankings.count = r.ranking_entries.size();
        r.kind = result_kind::rankings;
    };
    return plan;
}

call_plan player_standings(qg_player* player, const char* code, const char* cursor, int page_size) {
    if (player == nullptr) refuse("player", "is NULL");
    // standings_path runs while the arguments are evaluated, so a bad page size, code or cursor is
    // refused before service_plan is entered.
    call_plan plan = service_plan(*player, standings_path(player->game_id, code, cursor, page_size), kBearerPrefix,
                                  repeat_class::read);
    plan.reads = &kStandingsReads;
    // The game id is copied into the reader, which therefore does not need the player handle when
    // the reply arrives.
    plan.read = [game = player->game_id](qg_result& r, owned_json& data) { read_standings(r, data, game); };
    return plan;
}

}  // namespace
}  // namespace qg

extern "C" {

QG_API qg_result* QG_CALL qg_player_rankings(qg_player* player, const qg_call_options* options) {
    // The plan is built inside the lambda, so a refusal such as a NULL player is raised within
    // run_blocking and not in this C function's own frame.
    return qg::run_blocking(options, [&](qg_result&) { return qg::player_rankings(player); });
}
QG_API qg_call_id QG_CALL qg_player_rankings_start(qg_queue* queue, qg_player* player,
                                                   const qg_call_options* options) {
    return qg::start_call(queue, options, [&](qg_result&) { return qg::player_rankings(player); });
}

QG_API qg_result* QG_CALL qg_player_standings(qg_player* player, const char* code, const char* cursor,
                                              int page_size, const qg_call_options* options) {
    return qg::run_blocking(options,
                            [&](qg_result&) { return qg::player_standings(player, code, cursor, page_size); });
}
QG_API qg_call_id QG_CALL qg_player_standings_start(qg_queue* queue, qg_player* player, const char* code,
                                                    const char* cursor, int page_size,
                                                    const qg_call_options* options) {
    // The captured references end with this function; the plan keeps its own path and game id
    // instead.
    return qg::start_call(queue, options,
                          [&](qg_result&) { return qg::player_standings(player, code, cursor, page_size); });
}

}  // extern "C"
