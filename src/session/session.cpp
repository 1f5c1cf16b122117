// The player session's exports: argument checks and the open protocol here,
// the session itself in session/player_session.h.
#include "core/call_frame.h"
#include "queue/start.h"
#include "session/player_session.h"
#include "session/sign_out_plan.h"
#include "transport/checks.h"
#include "transport/url.h"

namespace {

// The fields every session starts with.
void init_session(qg_session& session, const char* base_url, int game_id, const char* client_id) {
    if (game_id < 1) qg::refuse("game_id", "is below 1");
    qg::check_present(client_id, "client_id");
    session.base_url = qg::normalise_base_url(base_url);
    session.link = std::make_shared<qg::session_link>();
    session.link->session = &session;
    session.game_id = game_id;
    session.client_id = client_id;
}

// qg_session_player and qg_session_renew: a handle, or the reason there is none.
int give_player(qg_session* session, const qg_player* rejected, bool renewing, const qg_call_options* options,
                qg_player** out_player, qg_result** out_failure) noexcept {
    if (out_player != nullptr) *out_player = nullptr;
    if (out_failure != nullptr) *out_failure = nullptr;
    qg::handout given;
    try {
        if (session == nullptr) qg::refuse("session", "is NULL");
        if (out_player == nullptr) qg::refuse("out_player", "is NULL");
        if (renewing && rejected == nullptr) qg::refuse("rejected", "is NULL");
        given = qg::hand_out(*session, rejected, qg::make_call_limits(options));
    } catch (const qg::failure& raised) {
        given.failure.reset(qg::run_service_call([&](qg_result&) { throw raised; }));
    } catch (...) {
        return QG_TRANSPORT;  // out of memory
    }
    if (given.player) {
        given.player->session = session->link;
        *out_player = given.player.release();
        return QG_OK;
    }
    if (!given.failure) return QG_TRANSPORT;
    const int category = qg_result_error(given.failure.get());
    if (out_failure != nullptr) *out_failure = given.failure.release();
    return category;
}

}  // namespace

extern "C" {

// Opens a session from tokens the game already holds. The access token is required, while a null
// or empty refresh token is accepted and leaves a session that cannot refresh.
QG_API int QG_CALL qg_session_start(const char* base_url, int game_id, const char* client_id,
                                    const qg_tokens* tokens, qg_session** out_session) {
    return qg::run_open_call(out_session, QG_TRANSPORT, [&](qg_session& session) {
        if (tokens == nullptr) qg::refuse("tokens", "is NULL");
        const qg_tokens& given = *tokens;
        if (given.access_token == nullptr || !qg::is_header_value(given.access_token)) {
            qg::refuse("tokens", "hold no access token, or one with a control byte");
        }
        init_session(session, base_url, game_id, client_id);
        session.access_token.value.assign(given.access_token);
        // The lifetime counts from this call, not from when the store issued the token. With
        // expires_in 3600 the token is due after 3540 s (the margin is capped at 60 s); with 120
        // it is due after 90 s (a quarter is 30 s).
        session.times = qg::token_times_from(qg::session_clock::now(), given.expires_in);
        if (given.refresh_token != nullptr && given.refresh_token[0] != '\0') {
            session.refresh_token.value.assign(given.refresh_token);
            // The same token is also set as pending, so qg_session_take_refresh_token has one to
            // give before the first refresh.
            session.pending.value.assign(given.refresh_token);
        }
    });
}

// Opens a session from a stored refresh token alone. With no access token or times set, a refresh
// has to come before the first handle. `pending` stays empty because the game already has this
// token.
QG_API int QG_CALL qg_session_resume(const char* base_url, int game_id, const char* client_id,
                                     const char* refresh_token, qg_session** out_session) {
    return qg::run_open_call(out_session, QG_TRANSPORT, [&](qg_session& session) {
        qg::check_present(refresh_token, "refresh_token");
        init_session(session, base_url, game_id, client_id);
        session.refresh_token.value.assign(refresh_token);
    });
}

QG_API int QG_CALL qg_session_player(qg_session* session, const qg_call_options* options, qg_player** out_player,
                                     qg_result** out_failure) {
    return give_player(session, nullptr, false, options, out_player, out_failure);
}

// Unlike qg_session_player, this passes renewing as true, so a null `rejected` is refused and not
// taken for a plain request.
QG_API int QG_CALL qg_session_renew(qg_session* session, const qg_player* rejected, const qg_call_options* options,
                                    qg_player** out_player, qg_result** out_failure) {
    return give_player(session, rejected, true, options, out_player, out_failure);
}

QG_API int QG_CALL qg_session_take_refresh_token(qg_session* session, char* buffer, size_t size,
                                                 size_t* out_length) {
    if (session == nullptr) {
        // The length is zeroed as well, so a caller that ignores the return code does not read an
        // unset size.
        if (out_length != nullptr) *out_length = 0;
        return QG_INVALID_REQUEST;
    }
    return qg::take_pending(*session, buffer, size, out_length);
}

QG_API int QG_CALL qg_session_status(const qg_session* session) {
    if (session == nullptr) return QG_SESSION_SIGNED_OUT;
    // A refresh or sign-out on another thread may change the state, so it is read under the lock;
    // the mutex is mutable, which lets a const session be locked. The answer may be outdated once
    // the lock is gone.
    std::lock_guard<std::mutex> lock(session->mutex);
    return session->state;
}

QG_API qg_result* QG_CALL qg_session_sign_out(qg_session* session, const qg_call_options* options) {
    if (session == nullptr) {
        return qg::run_service_call([](qg_result&) { qg::refuse("session", "is NULL"); });
    }
    try {
        return qg::sign_out(*session, options);
    } catch (...) {
        return nullptr;  // out of memory
    }
}

QG_API qg_call_id QG_CALL qg_session_sign_out_start(qg_queue* queue, qg_session* session,
                                                    const qg_call_options* options) {
    return qg::start_call(queue, options, [&](qg_result&) {
        if (session == nullptr) qg::refuse("session", "is NULL");
        return qg::queued_sign_out(*session);
    });
}

QG_API void QG_CALL qg_session_close(qg_session* session) {
    if (session == nullptr) return;
    {
        // A queued call that is asking the session is let finish first.
        const std::lock_guard<std::mutex> hold(session->link->lock);
        session->link->session = nullptr;
    }
    delete session;
}

}  // extern "C"
