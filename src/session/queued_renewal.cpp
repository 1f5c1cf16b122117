#include "session/queued_renewal.h"

#include "core/call_frame.h"
#include "core/failure.h"
#include "session/player_session.h"
#include "signin/token_endpoint.h"

namespace qg {
namespace {

qg_result* failure_result(qg_error category, const char* detail, const refresh_outcome* from = nullptr) {
    return run_service_call([&](qg_result& r) {
        failure raised{category, 0, -1};
        if (from != nullptr) {
            r.error_code = from->error_code;
            raised.http_status = from->http_status;
            raised.retry_after = from->retry_after;
        }
        raised.detail.append(detail);
        throw raised;
    });
}

qg_result* state_failure(qg_session_state state) {
    return failure_result(QG_INVALID_REQUEST, state == QG_SESSION_SIGNED_OUT
                                                  ? "the session is signed out"
                                                  : "the session has no usable refresh token: the player signs in again");
}

void send_with(renewal_answer& answer, const qg_session& session) {
    answer.step = renewal_step::send;
    answer.token.value.assign(session.access_token.value);
}

}  // namespace

renewal_answer before_queued_attempt(session_link& link, const std::string& rejected, std::uint64_t& ended_before) {
    renewal_answer answer;
    const std::lock_guard<std::mutex> hold(link.lock);
    if (link.session == nullptr) {
        answer.failure = failure_result(QG_INVALID_REQUEST, "the session of the call's player handle is closed");
        return answer;
    }
    qg_session& session = *link.session;
    const std::lock_guard<std::mutex> lock(session.mutex);
    if (session.state != QG_SESSION_SIGNED_IN) {
        answer.failure = state_failure(session.state);
        return answer;
    }
    if (session.refreshing) {
        if (ended_before == kNotWaiting) ended_before = session.refreshes_ended;
        answer.step = renewal_step::wait;
        return answer;
    }
    const bool waited = ended_before != kNotWaiting && session.refreshes_ended != ended_before;
    ended_before = kNotWaiting;

    const auto now = session_clock::now();
    const bool have = !session.access_token.value.empty();
    // Its token was refused: no later call is given it again.
    if (!rejected.empty() && have && rejected == session.access_token.value) session.times.expires = now;
    const bool usable = have && now < session.times.expires;
    // After a refresh that ended while this call waited: its token, or its
    // failure when it left none that serves.
    if (waited && have && (usable || session.last_refresh.category == QG_OK)) {
        send_with(answer, session);
        return answer;
    }
    if (waited && session.last_refresh.category != QG_OK) {
        answer.failure = failure_result(session.last_refresh.category,
                                        "the refresh another call made for this token failed", &session.last_refresh);
        return answer;
    }
    if (usable && session_clock::now() < session.times.due) {
        send_with(answer, session);
        return answer;
    }
    if (session.refresh_token.value.empty()) {
        if (usable) {
            send_with(answer, session);
            return answer;
        }
        session.state = QG_SESSION_SIGN_IN_AGAIN;
        wipe(session.access_token.value);
        wipe(session.pending.value);
        answer.failure = state_failure(session.state);
        return answer;
    }
    // This call refreshes for the session; every other call waits for it.
    auto plan = std::make_unique<call_plan>(token_plan(session.base_url + "/connect/token", repeat_class::refresh));
    form_body(plan->form, {
        {"grant_type", "refresh_token"},
        {"client_id", session.client_id},
        {"refresh_token", session.refresh_token.value},
    });
    session.refreshing = true;
    ended_before = session.refreshes_ended;
    answer.refresh = std::move(plan);
    answer.step = renewal_step::refresh;
    return answer;
}

void end_queued_refresh(session_link& link, const qg_result* answer, session_clock::time_point issued) {
    const std::lock_guard<std::mutex> hold(link.lock);
    if (link.session == nullptr) return;  // closed: the tokens go with the answer, wiped
    qg_session& session = *link.session;
    const std::lock_guard<std::mutex> lock(session.mutex);
    session.refreshing = false;
    ++session.refreshes_ended;
    session.refresh_ended.notify_all();
    take_refresh_answer(session, answer, issued);
}

}  // namespace qg
