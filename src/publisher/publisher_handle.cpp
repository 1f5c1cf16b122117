// Opening and closing a publisher handle: the publisher's API key for the
// calls a game's own server makes.
#include "core/call_frame.h"
#include "core/client_handle.h"
#include "transport/handle_rules.h"

extern "C" {

QG_API int QG_CALL qg_publisher_open(const char* base_url, int game_id, const char* api_key,
                                     qg_publisher** out) {
    return qg::run_open_call(out, QG_TRANSPORT, [&](qg_publisher& handle) {
        qg::init_client_handle(handle, base_url, game_id, api_key, "api_key");
    });
}

QG_API void QG_CALL qg_publisher_close(qg_publisher* publisher) { delete publisher; }

}  // extern "C"
