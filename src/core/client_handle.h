// The client handle: base URL, game id and credential, checked once when it
// is opened and never changed afterwards, so any number of threads may use it.
#pragma once

#include <memory>
#include <string>

#include "failure.h"
#include "quorvel_game.h"

namespace qg {

struct client_handle {
    std::string base_url;  // normalised, no trailing '/'
    int game_id = 0;       // at least 1
    std::string credential;
};

// Checks and stores the three fields in their fixed order; raises failure.
void init_client_handle(client_handle& handle, const char* base_url, int game_id,
                        const char* credential);

// The open protocol shared by every handle type: NULL out is invalid_request,
// *out is NULL unless the handle was built, a failure returns its category and
// anything else (out of memory) transport.
template <typename Handle, typename Build>
int open_handle(Handle** out, Build&& build) noexcept {
    if (out == nullptr) return QG_INVALID_REQUEST;
    *out = nullptr;
    try {
        auto handle = std::make_unique<Handle>();
        build(*handle);
        *out = handle.release();
        return QG_OK;
    } catch (const failure& f) {
        return f.category;
    } catch (...) {
        return QG_TRANSPORT;
    }
}

}  // namespace qg

// The public handle types are one object; only the functions that take them
// (and so the credential header they send) differ.
struct qg_player : qg::client_handle {};
struct qg_publisher : qg::client_handle {};
