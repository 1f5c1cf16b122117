// The exchanges of a sign-out, for the queued form of qg_session_sign_out.
#pragma once

#include <memory>

#include "session/player_session.h"
#include "transport/call_plan.h"

namespace qg {

// Marks the session signed out and gives the revocation of its refresh token
// followed by that of its access token; NULL when it holds neither.
std::unique_ptr<call_plan> sign_out_plan(qg_session& session);

// The queued sign-out: marks the session signed out, then waits for a
// refresh under way (its new tokens are revoked too) before the revocations.
call_plan queued_sign_out(qg_session& session);

}  // namespace qg
