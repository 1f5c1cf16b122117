// What a client handle may hold: the base URL rules and the credential rule
// are the ones every request is later sent with.
#pragma once

#include "core/client_handle.h"

namespace qg {

// Checks and stores the three fields in their fixed order: game id above 0,
// credential present and without control bytes, base URL normalised.
// Raises failure naming the argument (`credential_name` for the credential).
void init_client_handle(client_handle& handle, const char* base_url, int game_id, const char* credential,
                        const char* credential_name);

}  // namespace qg
