#include "client_handle.h"

#include "../transport/checks.h"
#include "../transport/url.h"

namespace qg {

void init_client_handle(client_handle& handle, const char* base_url, int game_id,
                        const char* credential) {
    if (game_id <= 0) fail(QG_INVALID_REQUEST);
    if (credential == nullptr || !is_header_value(credential)) fail(QG_INVALID_REQUEST);
    handle.base_url = normalise_base_url(base_url);
    handle.game_id = game_id;
    handle.credential = credential;
}

}  // namespace qg

extern "C" {

QG_API int QG_CALL qg_player_open(const char* base_url, int game_id, const char* access_token,
                                  qg_player** out) {
    return qg::open_handle(out, [&](qg_player& handle) {
        qg::init_client_handle(handle, base_url, game_id, access_token);
    });
}

QG_API int QG_CALL qg_publisher_open(const char* base_url, int game_id, const char* api_key,
                                     qg_publisher** out) {
    return qg::open_handle(out, [&](qg_publisher& handle) {
        qg::init_client_handle(handle, base_url, game_id, api_key);
    });
}

QG_API void QG_CALL qg_player_close(qg_player* player) { delete player; }
QG_API void QG_CALL qg_publisher_close(qg_publisher* publisher) { delete publisher; }

}  // extern "C"
