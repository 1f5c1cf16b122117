// The retry rules, for the call queue as for qg_retry_delay: which failure may
// be sent again under which repeat, and the wait before the next attempt.
#pragma once

#include <cstdint>

#include "core/result.h"
#include "quorvel_game.h"

namespace qg {

// The qg_repeat a call of this kind allows; 0 for a result no call made.
int repeat_of(repeat_class call);

// qg_retry_delay's answer: the wait in ms, or -1 not to try again. The
// result's own call bounds `repeat`: a repeat its row forbids is never allowed.
int retry_delay(const qg_retry_policy* policy, int repeat, const qg_result& result, int attempts_made,
                std::int64_t elapsed_ms);

// False when a field is negative.
bool valid_policy(const qg_retry_policy& policy);

// The policy's whole budget, its default for 0.
std::int64_t policy_budget_ms(const qg_retry_policy& policy);

}  // namespace qg
