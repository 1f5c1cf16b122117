// The player session against the store simulator (e2e::StoreSim: in-process
// on loopback, with its journal, faults and token expiry), which rotates
// refresh tokens and ends the whole sign-in when one is used twice: a real
// sign-in, sessions and handles that release themselves, and a call as a
// game makes it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim_fixture.h"

namespace session_test {

using json = nlohmann::json;
using e2e::kClient;
using e2e::kGame;
using qg_test::cancel_ptr;
using qg_test::player_ptr;
using qg_test::result_ptr;
using qg_test::session_ptr;

inline constexpr const char* kToken = "/connect/token";
inline constexpr const char* kMe = "/api/store/game-runtime/v1/4201/me";

// What one call through a session gave: its category, and the handle.
struct taken {
    int error = -1;
    player_ptr player;
    result_ptr failure;
};

class PlayerSession : public e2e::StoreSim {
public:
    // A fresh simulator whose access tokens live `seconds`.
    void start_store(int seconds) {
        use_store([seconds](json& seed) { seed["settings"]["accessTokenSeconds"] = seconds; });
    }

    // A real sign-in with a refresh token: the token reply.
    result_ptr sign_in() {
        qg_login* login = nullptr;
        EXPECT_EQ(qg_login_begin(base_url.c_str(), kClient, "http://127.0.0.1:5555/callback", 1, &login), QG_OK);
        const qg_test::login_ptr owned(login);
        const std::string callback = authorize(qg_login_url(login));
        result_ptr tokens(qg_login_finish(login, callback.c_str(), nullptr));
        EXPECT_EQ(qg_result_error(tokens.get()), QG_OK) << qg_result_detail(tokens.get());
        return tokens;
    }
    session_ptr started() {
        const result_ptr tokens = sign_in();
        qg_session* session = nullptr;
        EXPECT_EQ(qg_session_start(base_url.c_str(), kGame, kClient, qg_result_tokens(tokens.get()), &session), QG_OK);
        return session_ptr(session);
    }
    session_ptr resumed(const std::string& refresh_token) {
        qg_session* session = nullptr;
        EXPECT_EQ(qg_session_resume(base_url.c_str(), kGame, kClient, refresh_token.c_str(), &session), QG_OK);
        return session_ptr(session);
    }

    static taken player(qg_session* session, const qg_call_options* options = nullptr) {
        taken t;
        qg_player* handle = nullptr;
        qg_result* failure = nullptr;
        t.error = qg_session_player(session, options, &handle, &failure);
        t.player.reset(handle);
        t.failure.reset(failure);
        return t;
    }
    static taken renew(qg_session* session, const qg_player* rejected, const qg_call_options* options = nullptr) {
        taken t;
        qg_player* handle = nullptr;
        qg_result* failure = nullptr;
        t.error = qg_session_renew(session, rejected, options, &handle, &failure);
        t.player.reset(handle);
        t.failure.reset(failure);
        return t;
    }
    // One call as a game makes it: a handle, the read, and on
    // unauthenticated the one renewal and repeat. The read's category, or
    // the session's when it gave no handle.
    static int read_through(qg_session* session, const qg_call_options* options = nullptr) {
        const taken first = player(session, options);
        if (first.error != QG_OK) return first.error;
        const result_ptr answer(qg_player_read(first.player.get(), options));
        if (qg_result_error(answer.get()) != QG_UNAUTHENTICATED) return qg_result_error(answer.get());
        const taken second = renew(session, first.player.get(), options);
        if (second.error != QG_OK) return second.error;
        return qg_result_error(result_ptr(qg_player_read(second.player.get(), options)).get());
    }
    // The pending refresh token ("" when none).
    static std::string take(qg_session* session) {
        char buffer[512];
        size_t length = 0;
        EXPECT_EQ(qg_session_take_refresh_token(session, buffer, sizeof buffer, &length), QG_OK);
        return std::string(buffer, length);
    }

    // "METHOD path status" of every store request, oldest first.
    std::vector<std::string> wire() {
        std::vector<std::string> lines;
        for (const json& entry : journal()) lines.push_back(e2e::wire(entry));
        return lines;
    }
    // The statuses of the store requests of a method and path: "200 200 400".
    std::string statuses(const char* method, const char* path) {
        std::string said;
        for (const json& entry : journal()) {
            if (entry.at("method") != method || entry.at("path") != path) continue;
            if (!said.empty()) said += ' ';
            said += std::to_string(entry.at("status").get<int>());
        }
        return said;
    }
};

}  // namespace session_test
