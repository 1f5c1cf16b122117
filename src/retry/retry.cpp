// Whether a failed call should be sent again, and after how long: only the
// failures that may pass, a repeat only where it cannot act twice, full
// jitter, never sooner than the store's Retry-After, within the attempts and
// the budget of the policy.
#include <openssl/rand.h>

#include <algorithm>
#include <cstdint>
#include <limits>

#include "core/result.h"
#include "retry/retry.h"
#include "quorvel_game.h"

namespace {

constexpr qg_retry_policy kDefaultPolicy = {4, 250, 20000, 60000};

// A wait that leaves the next attempt less than this of the budget is not
// begun: an attempt so short would only time out.
constexpr std::int64_t kLeastAttemptMs = 100;

// The failures that may pass on a repeat. `store_did_not_act` marks those
// that say the request was refused before anything happened, the only ones a
// write the store cannot recognise as a repeat may be sent again after. The
// first row that matches decides; status 0 matches any.
struct retry_rule {
    qg_error category;
    int http_status;
    bool store_did_not_act;
};

constexpr retry_rule kRetryRules[] = {
    {QG_RATE_LIMITED, 0, true},  // 429: turned away at the door
    {QG_SERVER, 503, true},      // unavailable: not taken in
    {QG_SERVER, 0, false},       // 500, 502, 504: may have acted before failing
    {QG_TRANSPORT, 0, false},    // the request may have arrived, the reply was lost
    {QG_TIMEOUT, 0, false},
};

const retry_rule* rule_for(const qg_result& result) {
    for (const retry_rule& rule : kRetryRules) {
        if (rule.category == result.error && (rule.http_status == 0 || rule.http_status == result.http_status)) {
            return &rule;
        }
    }
    return nullptr;
}

// Which failures each call may be repeated after, by what it does at the
// store: QG_REPEAT_SAFE after any failure that may pass, QG_REPEAT_UNSAFE
// only after one that says the store did not act.
struct repeat_row {
    qg::repeat_class call;
    int repeat;
};

constexpr repeat_row kRepeatRows[] = {
    {qg::repeat_class::read, QG_REPEAT_SAFE},           // reads change nothing
    {qg::repeat_class::keyed_write, QG_REPEAT_SAFE},    // the store knows a repeat by the caller's own ids
    {qg::repeat_class::revoke, QG_REPEAT_SAFE},         // a token revoked twice is revoked
    {qg::repeat_class::unkeyed_write, QG_REPEAT_UNSAFE},  // an unlock or a redemption could act twice
    // The store rotates the refresh token on receipt: after a lost reply a
    // repeat replays the spent token, and the store ends the whole sign-in.
    {qg::repeat_class::refresh, QG_REPEAT_UNSAFE},
    {qg::repeat_class::code_exchange, QG_REPEAT_UNSAFE},  // a code is good for one exchange
};

bool may_repeat(int repeat, const retry_rule& rule) {
    switch (repeat) {
    case QG_REPEAT_SAFE:
        return true;
    case QG_REPEAT_UNSAFE:
        return rule.store_did_not_act;
    default:
        return false;
    }
}

// The policy with its zero fields at their defaults; false when a field is negative.
bool effective_policy(const qg_retry_policy* given, qg_retry_policy& out) {
    out = kDefaultPolicy;
    if (given == nullptr) return true;
    int qg_retry_policy::*const fields[] = {&qg_retry_policy::max_attempts, &qg_retry_policy::base_delay_ms,
                                                  &qg_retry_policy::max_delay_ms, &qg_retry_policy::budget_ms};
    for (const auto field : fields) {
        if (given->*field < 0) return false;
        if (given->*field > 0) out.*field = given->*field;
    }
    return true;
}

// Uniform in [0, bound]; the bound itself when the generator fails, which
// keeps the wait within the rules and gives up only the spread.
std::int64_t draw_up_to(std::int64_t bound) {
    if (bound <= 0) return 0;
    const std::uint64_t span = static_cast<std::uint64_t>(bound) + 1;
    const std::uint64_t fair_end = std::numeric_limits<std::uint64_t>::max() -
                                   std::numeric_limits<std::uint64_t>::max() % span;
    for (;;) {
        std::uint64_t value = 0;
        if (RAND_bytes(reinterpret_cast<unsigned char*>(&value), static_cast<int>(sizeof value)) != 1) return bound;
        if (value < fair_end) return static_cast<std::int64_t>(value % span);
    }
}

}  // namespace

namespace qg {

int repeat_of(repeat_class call) {
    for (const repeat_row& row : kRepeatRows) {
        if (row.call == call) return row.repeat;
    }
    return 0;
}

int retry_delay(const qg_retry_policy* policy, int repeat, const qg_result& result, int attempts_made,
                std::int64_t elapsed_ms) {
    qg_retry_policy limits;
    if (!effective_policy(policy, limits) || attempts_made < 1 || elapsed_ms < 0) return -1;
    const retry_rule* rule = rule_for(result);
    if (rule == nullptr || !may_repeat(repeat, *rule) || attempts_made >= limits.max_attempts) return -1;
    // The call's own row bounds what the caller may ask for.
    const int allowed = repeat_of(result.repeat);
    if (allowed != 0 && !may_repeat(allowed, *rule)) return -1;

    const int doublings = std::min(attempts_made - 1, 30);
    const std::int64_t bound =
        std::min<std::int64_t>(limits.max_delay_ms, static_cast<std::int64_t>(limits.base_delay_ms) << doublings);
    std::int64_t wait = draw_up_to(bound);
    if (result.retry_after >= 0) wait = std::max<std::int64_t>(wait, static_cast<std::int64_t>(result.retry_after) * 1000);
    if (elapsed_ms + wait + kLeastAttemptMs > limits.budget_ms) return -1;
    return static_cast<int>(wait);
}

bool valid_policy(const qg_retry_policy& policy) {
    qg_retry_policy ignored;
    return effective_policy(&policy, ignored);
}

std::int64_t policy_budget_ms(const qg_retry_policy& policy) {
    qg_retry_policy limits;
    effective_policy(&policy, limits);
    return limits.budget_ms;
}

}  // namespace qg

extern "C" QG_API int QG_CALL qg_retry_delay(const qg_retry_policy* policy, int repeat, const qg_result* result,
                                             int attempts_made, int elapsed_ms) {
    if (result == nullptr) return -1;
    return qg::retry_delay(policy, repeat, *result, attempts_made, elapsed_ms);
}
