// Opening and closing a player handle: the signed-in player's access token
// for the player services.
#include "core/call_frame.h"
#include "core/client_handle.h"
#include "transport/handle_rules.h"

extern "C" {

QG_API int QG_CALL qg_player_open(const char* base_url, int game_id, const char* access_token,
                                  qg_player** out) {
    return qg::run_open_call(out, QG_TRANSPORT, [&](qg_player& handle) {
        qg::init_client_handle(handle, base_url, game_id, access_token, "access_token");
    });
}

QG_API void QG_CALL qg_player_close(qg_player* player) { delete player; }

}  // extern "C"
