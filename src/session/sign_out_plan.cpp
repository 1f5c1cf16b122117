// Signing out as a sequence of revocations: the refresh token, then the access
// token. The session keeps each token until its revocation succeeded, so a
// sign-out that failed can be tried again and revokes what is left.
#include "session/sign_out_plan.h"

#include <memory>

#include "core/wipe.h"
#include "signin/token_endpoint.h"
#include "transport/url.h"

namespace qg {
namespace {

// Forgets the session's copy of a token once its revocation succeeded,
// unless a newer one has replaced it meanwhile.
void forget_if_same(qg_session& session, secret_text qg_session::*member, const std::string& revoked) {
    const std::lock_guard<std::mutex> lock(session.mutex);
    std::string& held = (session.*member).value;
    if (held == revoked) wipe(held);
}

std::unique_ptr<call_plan> revocation(qg_session& session, secret_text qg_session::*member, bool refresh) {
    auto token = std::make_shared<secret_text>();
    {
        const std::lock_guard<std::mutex> lock(session.mutex);
        token->value.assign((session.*member).value);
    }
    if (token->value.empty()) return nullptr;
    auto plan = std::make_unique<call_plan>(revoke_plan(session.base_url, session.client_id, token->value, refresh));
    plan->settle = [&session, member, token](const qg_result& result) {
        if (result.error == QG_OK) forget_if_same(session, member, token->value);
    };
    return plan;
}

}  // namespace

std::unique_ptr<call_plan> sign_out_plan(qg_session& session) {
    {
        const std::lock_guard<std::mutex> lock(session.mutex);
        session.state = QG_SESSION_SIGNED_OUT;
        wipe(session.pending.value);
    }
    std::unique_ptr<call_plan> first = revocation(session, &qg_session::refresh_token, true);
    if (!first) return revocation(session, &qg_session::access_token, false);
    first->then = [&session](const qg_result&) { return revocation(session, &qg_session::access_token, false); };
    return first;
}

call_plan queued_sign_out(qg_session& session) {
    {
        const std::lock_guard<std::mutex> lock(session.mutex);
        session.state = QG_SESSION_SIGNED_OUT;
        wipe(session.pending.value);
    }
    call_plan gate = call_plan::nothing();
    gate.repeat = repeat_class::revoke;
    gate.ready = [&session] {
        const std::lock_guard<std::mutex> lock(session.mutex);
        return !session.refreshing;
    };
    gate.then = [&session](const qg_result&) { return sign_out_plan(session); };
    return gate;
}

}  // namespace qg
