// One sign-in attempt: what the callback check and the code redemption need,
// fixed when the login begins. Only `finished` changes afterwards.
#pragma once

#include <string>

#include "core/wipe.h"
#include "quorvel_game.h"

struct qg_login {
    qg_login() = default;
    qg_login(const qg_login&) = delete;
    qg_login& operator=(const qg_login&) = delete;
    ~qg_login() {
        qg::wipe(code_verifier);
        qg::wipe(state);
    }

    std::string base_url;  // normalised, no trailing '/'
    std::string client_id;
    std::string redirect_uri;
    std::string code_verifier;  // 64 base64url characters
    std::string state;          // 43 base64url characters
    std::string authorization_url;
    bool finished = false;  // set once a callback with the matching state was accepted
};
