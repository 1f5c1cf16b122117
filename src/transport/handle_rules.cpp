/*
 * Fills a client handle only after its arguments pass: the base URL, whose check can still raise,
 * is stored first, so a refusal leaves the handle unchanged.
 */
#include "transport/handle_rules.h"

#include "core/failure.h"
#include "transport/checks.h"
#include "transport/url.h"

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
