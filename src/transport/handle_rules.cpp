/*
 * Checks a client handle's inputs, then fills it.
 */
#include "transport/handle_rules.h"

#include "core/failure.h"
#include "transport/checks.h"
#include "transport/url.h"

namespace qg {

void init_client_handle(client_handle& handle, const char* base_url, int game_id, const char* credential,
                        const char* credential_name) {
    if (game_id <= 0) refuse("game_id", "is below 1");
    // Must come before the next check, which builds a string_view from this pointer.
    if (credential == nullptr) refuse(credential_name, "is NULL");
    if (!is_header_value(credential)) refuse(credential_name, "is empty or has a control byte");
    // A refused URL raises before any field is assigned.
    handle.base_url = normalise_base_url(base_url);
    handle.game_id = game_id;
    handle.credential = credential;
}

}  // namespace qg
