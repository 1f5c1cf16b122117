// One page of a friends list, for the signed-in player (token) or for any
// player by subject (API key); both read the same page.
#include "core/call_frame.h"
#include "core/client_handle.h"
#include "transport/call_service.h"
#include "transport/readers.h"
#include "transport/url.h"
#include "player/paging.h"

namespace qg {
namespace {

// A friend id is handed out as a C string, so one holding a NUL could only
// reach the caller cut short; such a reply is refused instead.
const char* keep_friend_id(qg_result& result, const json& value) {
    if (!value.is_string()) reject_member("friends", "has an element that is not a string");
    const std::string& id = value.get_ref<const std::string&>();
    if (id.find('\0') != std::string::npos) reject_member("friends", "has an id with a NUL byte");
    return keep_string(result, id);
}

// Everything after the path root: cursor, exchange, page.
void read_friends_page(qg_result& result, const client_handle& handle, std::string path,
                       const char* auth_prefix, const char* cursor,
                       const qg_call_options* options) {
    append_cursor_query(path, cursor);
    const owned_json data = call_service(result, handle, path, auth_prefix, options);

    const json& friends = read_page_entries(data, "friends");
    result.texts.reserve(friends.size());
    for (const json& value : friends) result.texts.push_back(keep_friend_id(result, value));

    qg_friends_page& page = result.friends;
    page.self = keep_optional_member(result, data, "self");
    page.next_cursor = keep_optional_member(result, data, "nextCursor");
    page.friends = first_or_null(result.texts);
    page.count = result.texts.size();
    result.kind = result_kind::friends;
}

}  // namespace
}  // namespace qg

extern "C" {

QG_API qg_result* QG_CALL qg_player_friends(qg_player* player, const char* cursor,
                                            const qg_call_options* options) {
    return qg::run_service_call([&](qg_result& r) {
        if (player == nullptr) qg::refuse("player", "is NULL");
        qg::read_friends_page(r, *player, qg::runtime_path(player->game_id) + "/me/friends",
                              qg::kBearerPrefix, cursor, options);
    });
}

QG_API qg_result* QG_CALL qg_publisher_friends(qg_publisher* publisher, const char* subject,
                                               const char* cursor, const qg_call_options* options) {
    return qg::run_service_call([&](qg_result& r) {
        if (publisher == nullptr) qg::refuse("publisher", "is NULL");
        qg::read_friends_page(r, *publisher,
                              qg::game_access_player_path(publisher->game_id, subject) + "/friends",
                              qg::kApiKeyPrefix, cursor, options);
    });
}

}  // extern "C"
