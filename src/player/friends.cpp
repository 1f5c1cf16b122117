// One page of a friends list, for the signed-in player (token) or for any
// player by subject (API key); both read the same page.
#include "core/client_handle.h"
#include "queue/start.h"
#include "transport/call_plan.h"
#include "transport/readers.h"
#include "transport/url.h"
#include "player/paging.h"

namespace qg {
namespace {

// A friend id is handed out as a C string, so one holding a NUL could only
// reach the caller cut short; such a reply is refused instead.
const char* keep_friend_id(qg_result& result, const json& value) {
    // The type check has to come first: get_ref on a JSON value of another type throws the
    // library's own type error instead of naming the member.
    if (!value.is_string()) reject_member("friends", "has an element that is not a string");
    const std::string& id = value.get_ref<const std::string&>();
    // The search covers the string's full length, not its C length: an id of the five bytes "ab",
    // NUL, "cd" has its NUL at position 2 and is refused, where a C reader would have seen just
    // "ab".
    if (id.find('\0') != std::string::npos) reject_member("friends", "has an id with a NUL byte");
    return keep_string(result, id);
}

constexpr reply_shape kFriendIds = page_entries(nullptr);
// Keep this list in step with the reader in friends_page, which takes these three members. An
// entry without a shape stands for a plain value.
constexpr member_read kFriendsPageMembers[] = {{"friends", &kFriendIds}, {"self"}, {"nextCursor"}};
constexpr reply_shape kFriendsPageReads = record_of(kFriendsPageMembers);

// Everything after the path root: cursor, then the page reader.
call_plan friends_page(const client_handle& handle, std::string path, const char* auth_prefix,
                       const char* cursor) {
    // The cursor opens the query with '?', so the path passed in must not have a query yet. It
    // must also be added before the path is moved into the plan: "/me/friends" with cursor "abc"
    // becomes "/me/friends?cursor=abc".
    append_cursor_query(path, cursor);
    call_plan plan = service_plan(handle, std::move(path), auth_prefix, repeat_class::read);
    plan.reads = &kFriendsPageReads;
    // The reader captures nothing, so it does not depend on the caller's cursor or on the handle
    // once the plan has been returned.
    plan.read = [](qg_result& result, owned_json& data) {
        const json& friends = read_page_entries(data, "friends");
        result.texts.reserve(friends.size());
        for (const json& value : friends) result.texts.push_back(keep_friend_id(result, value));

        qg_friends_page& page = result.friends;
        page.self = keep_optional_member(result, data, "self");
        page.next_cursor = keep_optional_member(result, data, "nextCursor");
        // The pointer is taken after the last push_back, since a vector that grows moves its
        // elements. Code that adds to result.texts later would have to take it again.
        page.friends = first_or_null(result.texts);
        page.count = result.texts.size();
        // The kind is set last, so a reply refused part way through is not marked as a friends
        // page.
        result.kind = result_kind::friends;
    };
    return plan;
}

call_plan player_friends(qg_player* player, const char* cursor) {
    // Checked before the dereferences in the next statement, which need a valid handle for both
    // the plan and the game id.
    if (player == nullptr) refuse("player", "is NULL");
    call_plan plan = friends_page(*player, runtime_path(player->game_id) + "/me/friends", kBearerPrefix, cursor);
    // Set for the token call alone; the API key call below has no player handle to put here.
    plan.session_player = player;
    return plan;
}

call_plan publisher_friends(qg_publisher* publisher, const char* subject, const char* cursor) {
    if (publisher == nullptr) refuse("publisher", "is NULL");
    // Differs from the player's call in the path root and the auth prefix; query and reader are
    // the same.
    return friends_page(*publisher, game_access_player_path(publisher->game_id, subject) + "/friends",
                        kApiKeyPrefix, cursor);
}

}  // namespace
}  // namespace qg

extern "C" {

QG_API qg_result* QG_CALL qg_player_friends(qg_player* player, const char* cursor,
                                            const qg_call_options* options) {
    return qg::run_blocking(options, [&](qg_result&) { return qg::player_friends(player, cursor); });
}
QG_API qg_call_id QG_CALL qg_player_friends_start(qg_queue* queue, qg_player* player, const char* cursor,
                                                  const qg_call_options* options) {
    // The lambda refers to this function's parameters, so it may run only until this function
    // returns. What has to last longer must be held by the plan itself.
    return qg::start_call(queue, options, [&](qg_result&) { return qg::player_friends(player, cursor); });
}

QG_API qg_result* QG_CALL qg_publisher_friends(qg_publisher* publisher, const char* subject,
                                               const char* cursor, const qg_call_options* options) {
    return qg::run_blocking(options, [&](qg_result&) { return qg::publisher_friends(publisher, subject, cursor); });
}
QG_API qg_call_id QG_CALL qg_publisher_friends_start(qg_queue* queue, qg_publisher* publisher,
                                                     const char* subject, const char* cursor,
                                                     const qg_call_options* options) {
    return qg::start_call(queue, options,
                          [&](qg_result&) { return qg::publisher_friends(publisher, subject, cursor); });
}

}  // extern "C"
