// A session's renewal as a queued call sees it: asked before each attempt,
// never waiting. The refresh itself is an exchange the queue runs.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "core/result.h"
#include "core/wipe.h"
#include "session/token_times.h"
#include "transport/call_plan.h"
#include "quorvel_game.h"

struct qg_session;

namespace qg {

// What a player handle of a session holds of it: the session, until it is
// closed. A queued call holds `lock` while it asks the session anything, so
// the session is not closed under it.
struct session_link {
    std::mutex lock;
    qg_session* session = nullptr;
};

// `ended_before` of a call that is not waiting for a refresh.
constexpr std::uint64_t kNotWaiting = ~std::uint64_t{0};

// A refresh's own time budget, whatever the limit of the call that sends
// it (a longer limit is kept): the store may rotate the token on receipt,
// so a reply left unread loses the new one.
inline constexpr int kRefreshBudgetMs = 60000;

enum class renewal_step {
    send,     // send with `token`
    wait,     // a refresh is under way: ask again on a later pass
    refresh,  // send `refresh` for the session, then ask again
    refused,  // finish with `failure`
};

struct renewal_answer {
    renewal_step step = renewal_step::refused;
    secret_text token;
    std::unique_ptr<call_plan> refresh;
    qg_result* failure = nullptr;  // the caller's to free
};

// Before an attempt. `rejected`: the token the last attempt was refused with
// (empty when none was); `ended_before`: the session's count of ended
// refreshes when this call began to wait (or ~0 when it did not wait).
renewal_answer before_queued_attempt(session_link& link, const std::string& rejected, std::uint64_t& ended_before);

// The refresh sent for `renewal_step::refresh` has its answer (NULL when
// memory ran out).
void end_queued_refresh(session_link& link, const qg_result* answer, session_clock::time_point issued);

}  // namespace qg
