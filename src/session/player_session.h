// The player session behind qg_session: the tokens, their times, and the one
// refresh at a time. Its functions raise failure for what the caller is told
// without a refresh result (arguments, state, a wait that ended).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "core/client_handle.h"
#include "core/result.h"
#include "core/wipe.h"
#include "session/queued_renewal.h"
#include "session/token_times.h"
#include "transport/http_exchange.h"
#include "quorvel_game.h"

namespace qg {

struct result_free {
    void operator()(qg_result* result) const noexcept { qg_result_free(result); }
};
using result_ptr = std::unique_ptr<qg_result, result_free>;

// How the last refresh ended, for the calls that waited for it.
struct refresh_outcome {
    qg_error category = QG_OK;
    int http_status = 0;
    int retry_after = -1;
    std::string error_code;
};

// A handle for one call, or the failed refresh's own result.
struct handout {
    std::unique_ptr<qg_player> player;
    result_ptr failure;
};

}  // namespace qg

struct qg_session {
    // Fixed when the session is made.
    std::shared_ptr<qg::session_link> link;  // what its player handles hold of it
    std::string base_url;  // normalised
    int game_id = 0;
    std::string client_id;

    mutable std::mutex mutex;  // guards everything below
    std::condition_variable refresh_ended;
    bool refreshing = false;
    uint64_t refreshes_ended = 0;
    qg::refresh_outcome last_refresh;
    qg_session_state state = QG_SESSION_SIGNED_IN;
    qg::secret_text refresh_token;  // empty: the session cannot refresh
    qg::secret_text access_token;   // empty until a resumed session's first refresh
    qg::secret_text pending;        // the newest refresh token the game has not taken
    qg::token_times times{};
};

namespace qg {

// A handle with a fresh token (refreshed first when due, or waited for).
// With `rejected`: the call made with it was refused, so its token is
// refreshed unless another call already replaced it.
handout hand_out(qg_session& session, const qg_player* rejected, const call_limits& limits);

// Takes a refresh's answer into the session (lock held; NULL when memory ran
// out): its tokens, or the failure the calls that waited for it are told; a
// refused refresh token ends the sign-in. A signed-out session keeps new
// tokens for its sign-out to revoke and hands none out.
void take_refresh_answer(qg_session& session, const qg_result* answer, session_clock::time_point issued);

// The pending refresh token into `buffer`, as qg_session_take_refresh_token.
int take_pending(qg_session& session, char* buffer, size_t size, size_t* out_length) noexcept;

// Forgets both tokens and revokes them, as qg_session_sign_out.
qg_result* sign_out(qg_session& session, const qg_call_options* options);

}  // namespace qg
