#include "session/player_session.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "core/call_frame.h"
#include "core/failure.h"
#include "session/sign_out_plan.h"
#include "transport/transfer.h"

namespace qg {
namespace {

// Replaces a secret's text, wiping the old one first.
void replace(secret_text& secret, const char* text) {
    wipe(secret.value);
    secret.value.assign(text);
}

void forget_tokens(qg_session& session) noexcept {
    wipe(session.refresh_token.value);
    wipe(session.access_token.value);
    wipe(session.pending.value);
}

bool cancel_requested(const call_limits& limits) {
    return limits.cancel != nullptr && limits.cancel(limits.cancel_context) != 0;
}

[[noreturn]] void fail_state(qg_session_state state) {
    if (state == QG_SESSION_SIGNED_OUT) fail(QG_INVALID_REQUEST, "the session is signed out");
    fail(QG_INVALID_REQUEST, "the session has no usable refresh token: the player signs in again");
}

// Waits while another call refreshes, up to the caller's own limit and
// cancel; the game's cancel function is called without the lock. A refresh
// found ended wins over a limit or cancel met at the same wake-up: its token
// is there, and handing it out sends nothing.
void wait_for_refresh(std::unique_lock<std::mutex>& lock, qg_session& session, const call_limits& limits) {
    while (session.refreshing) {
        if (limits.cancel != nullptr) {
            lock.unlock();
            const bool stop = cancel_requested(limits);
            lock.lock();
            if (!session.refreshing) return;
            if (stop) fail(QG_CANCELLED, "the cancel function asked to stop while another call refreshed the token");
        }
        const auto now = session_clock::now();
        if (now >= limits.deadline) fail(QG_TIMEOUT, "the call's time budget ran out while another call refreshed the token");
        // Without a cancel function only the limit and the refresh's end wake it.
        const auto until = limits.cancel == nullptr
                               ? limits.deadline
                               : std::min(limits.deadline, now + std::chrono::milliseconds(kCancelPollMs));
        session.refresh_ended.wait_until(lock, until);
    }
}

// While it lives, this call is the one refreshing; at its end (lock held)
// the waiters are woken.
class refresh_turn {
public:
    explicit refresh_turn(qg_session& session) : session_(session) { session_.refreshing = true; }
    ~refresh_turn() {
        session_.refreshing = false;
        ++session_.refreshes_ended;
        session_.refresh_ended.notify_all();
    }
    refresh_turn(const refresh_turn&) = delete;
    refresh_turn& operator=(const refresh_turn&) = delete;

private:
    qg_session& session_;
};

// One refresh, entered and left with the lock held; the exchange runs
// without it. Returns the refresh's result when it failed, else NULL.
result_ptr refresh(std::unique_lock<std::mutex>& lock, qg_session& session, const call_limits& limits) {
    // The caller's cancel and limit stop a refresh only before it is sent.
    if (cancel_requested(limits)) fail(QG_CANCELLED, "the cancel function asked to stop before the refresh was sent");
    if (session_clock::now() >= limits.deadline) fail(QG_TIMEOUT, "the call's time budget ran out before the refresh was sent");

    secret_text sent;
    sent.value.assign(session.refresh_token.value);
    refresh_turn turn(session);
    const session_clock::time_point issued = session_clock::now();
    // Once sent, the store may rotate the refresh token on receipt: its reply
    // must be read whatever the caller's limit and cancel, or the new token
    // is lost and the next refresh replays the spent one, which ends the
    // whole sign-in. So the refresh has a budget of its own, longer than a
    // call's, and no cancel. A reply lost all the same (cut, mangled, later
    // than that) leaves the session on the token it sent: whether the store
    // rotated cannot be known here.
    const qg_call_options own{std::max(limits.timeout_ms, kRefreshBudgetMs), nullptr, nullptr};
    lock.unlock();
    result_ptr answer(qg_refresh(session.base_url.c_str(), session.client_id.c_str(), sent.value.c_str(), &own));
    lock.lock();

    take_refresh_answer(session, answer.get(), issued);
    if (session.state == QG_SESSION_SIGNED_OUT) fail_state(session.state);
    if (qg_result_tokens(answer.get()) != nullptr) return nullptr;
    if (!answer) throw std::bad_alloc();
    return answer;
}

// The failure of the refresh another call made, for a call that waited for it.
result_ptr copy_of_last_refresh(const qg_session& session) {
    const refresh_outcome& last = session.last_refresh;
    return result_ptr(run_service_call([&](qg_result& r) {
        r.error_code = last.error_code;
        failure raised{last.category, last.http_status, last.retry_after};
        raised.detail.append("the refresh another call made for this token failed");
        throw raised;
    }));
}

std::unique_ptr<qg_player> player_of(const qg_session& session) {
    auto player = std::make_unique<qg_player>();
    player->base_url = session.base_url;
    player->game_id = session.game_id;
    player->credential = session.access_token.value;
    return player;
}

}  // namespace

void take_refresh_answer(qg_session& session, const qg_result* answer, session_clock::time_point issued) {
    const qg_tokens* tokens = qg_result_tokens(answer);
    if (session.state == QG_SESSION_SIGNED_OUT) {
        // Kept for the sign-out to revoke, never handed out: a store that
        // revokes only the token it is given would leave these good.
        if (tokens != nullptr) {
            replace(session.access_token, tokens->access_token);
            if (tokens->refresh_token != nullptr) replace(session.refresh_token, tokens->refresh_token);
        }
        return;
    }
    if (tokens != nullptr) {
        replace(session.access_token, tokens->access_token);
        session.times = token_times_from(issued, tokens->expires_in);
        if (tokens->refresh_token != nullptr) {
            replace(session.refresh_token, tokens->refresh_token);
            replace(session.pending, tokens->refresh_token);
        }
        session.last_refresh = refresh_outcome{};
        return;
    }
    refresh_outcome outcome;
    outcome.category = qg_result_error(answer);
    outcome.http_status = qg_http_status(answer);
    outcome.retry_after = qg_retry_after(answer);
    if (const char* code = qg_error_code(answer)) outcome.error_code = code;
    const bool refused = (outcome.category == QG_INVALID_REQUEST && outcome.http_status == 400) ||
                         outcome.category == QG_UNAUTHENTICATED;
    if (refused) {
        session.state = QG_SESSION_SIGN_IN_AGAIN;
        forget_tokens(session);
    }
    session.last_refresh = std::move(outcome);
}

handout hand_out(qg_session& session, const qg_player* rejected, const call_limits& limits) {
    std::unique_lock<std::mutex> lock(session.mutex);
    bool waited = false;  // a refresh of another call ended while this one waited
    for (;;) {
        if (session.state != QG_SESSION_SIGNED_IN) fail_state(session.state);
        if (session.refreshing) {
            const uint64_t ended = session.refreshes_ended;
            wait_for_refresh(lock, session, limits);
            waited = session.refreshes_ended != ended;
            continue;
        }
        break;
    }
    const auto now = session_clock::now();
    const bool have = !session.access_token.value.empty();
    // Its token was refused: no later call is given it again.
    if (rejected != nullptr && have && rejected->credential == session.access_token.value) session.times.expires = now;
    const bool usable = have && now < session.times.expires;
    // After another call's refresh: its token, or its failure when it left none.
    if (waited && have && (usable || session.last_refresh.category == QG_OK)) return {player_of(session), nullptr};
    if (waited && session.last_refresh.category != QG_OK) return {nullptr, copy_of_last_refresh(session)};
    if (usable && now < session.times.due) return {player_of(session), nullptr};
    if (session.refresh_token.value.empty()) {
        if (usable) return {player_of(session), nullptr};
        session.state = QG_SESSION_SIGN_IN_AGAIN;
        forget_tokens(session);
        fail_state(session.state);
    }
    result_ptr failed = refresh(lock, session, limits);
    if (!failed) return {player_of(session), nullptr};
    // A token not yet expired still serves when a refresh ahead of time
    // failed for a passing reason.
    if (session.state == QG_SESSION_SIGNED_IN && usable && session_clock::now() < session.times.expires) {
        return {player_of(session), nullptr};
    }
    return {nullptr, std::move(failed)};
}

int take_pending(qg_session& session, char* buffer, size_t size, size_t* out_length) noexcept {
    if (out_length == nullptr) return QG_INVALID_REQUEST;
    *out_length = 0;
    if (buffer == nullptr && size != 0) return QG_INVALID_REQUEST;
    std::lock_guard<std::mutex> lock(session.mutex);
    const std::string& pending = session.pending.value;
    if (!pending.empty() && (buffer == nullptr || size < pending.size() + 1)) {
        *out_length = pending.size() + 1;
        return QG_INVALID_REQUEST;
    }
    if (buffer != nullptr && size > 0) std::memcpy(buffer, pending.c_str(), pending.size() + 1);
    *out_length = pending.size();
    wipe(session.pending.value);
    return QG_OK;
}

qg_result* sign_out(qg_session& session, const qg_call_options* options) {
    qg_result* first = run_service_call([&](qg_result&) {
        const call_limits limits = make_call_limits(options);
        std::unique_lock<std::mutex> lock(session.mutex);
        session.state = QG_SESSION_SIGNED_OUT;
        wipe(session.pending.value);
        // A refresh in flight may bring new tokens, and the store may have
        // rotated the ones held now: revoke only once it has ended. When the
        // wait ends first, nothing is revoked; the tokens stay here for a
        // repeated sign-out.
        wait_for_refresh(lock, session, limits);
    });
    if (first == nullptr || qg_result_error(first) != QG_OK) return first;
    std::unique_ptr<call_plan> plan = sign_out_plan(session);
    if (!plan) return first;  // nothing left to revoke
    qg_result_free(first);
    // Each revocation as its own blocking call; the first that fails ends the
    // sign-out, and what it did not revoke stays for a repeat.
    for (;;) {
        auto then = std::move(plan->then);
        qg_result* answer = run_blocking(options, [&](qg_result&) { return std::move(*plan); });
        if (answer == nullptr || qg_result_error(answer) != QG_OK || !then) return answer;
        plan = then(*answer);
        if (!plan) return answer;
        qg_result_free(answer);
    }
}

}  // namespace qg
