// When a failed call is sent again and after how long: the failures and
// repeats that allow it, the Retry-After floor, the attempts and the budget,
// the defaults, full jitter over many draws, and the decisions on real
// replies of a loopback store.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>

#include "core/call_frame.h"
#include "service_fixture.h"

namespace {

using qg_test::own;
using qg_test::result_ptr;

// A failed call's result, as the call frame makes it.
result_ptr failed(qg_error category, int status = 0, int retry_after = -1) {
    return own(qg::run_service_call([&](qg_result&) { throw qg::failure{category, status, retry_after}; }));
}

result_ptr succeeded() {
    return own(qg::run_service_call([](qg_result&) {}));
}

constexpr qg_retry_policy kDefaults = {0, 0, 0, 0};
constexpr qg_retry_policy kNoBackOff = {4, 1, 1, 60000};  // draws 0 or 1 ms: the floor decides
constexpr qg_retry_policy kWide = {4, 4000, 20000, 60000};
constexpr qg_retry_policy kSingle = {1, 0, 0, 0};
constexpr int kNo = -1;

TEST(RetryDelay, DecidesByFailureRepeatAttemptsAndBudget) {
    const struct {
        const char* name;
        const qg_retry_policy* policy;
        int repeat;
        qg_error category;
        int status;
        int retry_after;
        int attempts_made;
        int elapsed_ms;
        int least;  // kNo: not to try again
        int most;
    } cases[] = {
        // Which failures, under which repeat.
        {"rate limited, safe", &kNoBackOff, QG_REPEAT_SAFE, QG_RATE_LIMITED, 429, -1, 1, 0, 0, 1},
        {"rate limited, unsafe", &kNoBackOff, QG_REPEAT_UNSAFE, QG_RATE_LIMITED, 429, -1, 1, 0, 0, 1},
        {"503, safe", &kNoBackOff, QG_REPEAT_SAFE, QG_SERVER, 503, -1, 1, 0, 0, 1},
        {"503, unsafe", &kNoBackOff, QG_REPEAT_UNSAFE, QG_SERVER, 503, -1, 1, 0, 0, 1},
        {"500, safe", &kNoBackOff, QG_REPEAT_SAFE, QG_SERVER, 500, -1, 1, 0, 0, 1},
        {"500, unsafe", &kNoBackOff, QG_REPEAT_UNSAFE, QG_SERVER, 500, -1, 1, 0, kNo, kNo},
        {"502, unsafe", &kNoBackOff, QG_REPEAT_UNSAFE, QG_SERVER, 502, -1, 1, 0, kNo, kNo},
        {"504 with Retry-After, unsafe", &kNoBackOff, QG_REPEAT_UNSAFE, QG_SERVER, 504, 1, 1, 0, kNo, kNo},
        {"transport, safe", &kNoBackOff, QG_REPEAT_SAFE, QG_TRANSPORT, 0, -1, 1, 0, 0, 1},
        {"transport, unsafe", &kNoBackOff, QG_REPEAT_UNSAFE, QG_TRANSPORT, 0, -1, 1, 0, kNo, kNo},
        {"timeout, safe", &kNoBackOff, QG_REPEAT_SAFE, QG_TIMEOUT, 0, -1, 1, 0, 0, 1},
        {"timeout, unsafe", &kNoBackOff, QG_REPEAT_UNSAFE, QG_TIMEOUT, 0, -1, 1, 0, kNo, kNo},
        {"invalid request", &kNoBackOff, QG_REPEAT_SAFE, QG_INVALID_REQUEST, 400, -1, 1, 0, kNo, kNo},
        {"unauthenticated", &kNoBackOff, QG_REPEAT_SAFE, QG_UNAUTHENTICATED, 401, -1, 1, 0, kNo, kNo},
        {"forbidden", &kNoBackOff, QG_REPEAT_SAFE, QG_FORBIDDEN, 403, -1, 1, 0, kNo, kNo},
        {"not found", &kNoBackOff, QG_REPEAT_SAFE, QG_NOT_FOUND, 404, -1, 1, 0, kNo, kNo},
        {"conflict", &kNoBackOff, QG_REPEAT_SAFE, QG_CONFLICT, 409, -1, 1, 0, kNo, kNo},
        {"protocol", &kNoBackOff, QG_REPEAT_SAFE, QG_PROTOCOL, 200, -1, 1, 0, kNo, kNo},
        {"cancelled", &kNoBackOff, QG_REPEAT_SAFE, QG_CANCELLED, 0, -1, 1, 0, kNo, kNo},
        {"repeat 0", &kNoBackOff, 0, QG_RATE_LIMITED, 429, -1, 1, 0, kNo, kNo},
        {"repeat 3", &kNoBackOff, 3, QG_RATE_LIMITED, 429, -1, 1, 0, kNo, kNo},
        // Retry-After is the least wait, above the policy's cap too.
        {"Retry-After over the drawn wait", &kNoBackOff, QG_REPEAT_SAFE, QG_RATE_LIMITED, 429, 2, 1, 0, 2000, 2000},
        {"Retry-After 0", &kNoBackOff, QG_REPEAT_SAFE, QG_SERVER, 503, 0, 1, 0, 0, 1},
        {"Retry-After under the drawable wait", &kWide, QG_REPEAT_SAFE, QG_RATE_LIMITED, 429, 1, 1, 0, 1000, 4000},
        // Attempts.
        {"last attempt but one", &kNoBackOff, QG_REPEAT_SAFE, QG_SERVER, 503, -1, 3, 0, 0, 1},
        {"attempts used up", &kNoBackOff, QG_REPEAT_SAFE, QG_SERVER, 503, -1, 4, 0, kNo, kNo},
        {"one attempt in all", &kSingle, QG_REPEAT_SAFE, QG_SERVER, 503, -1, 1, 0, kNo, kNo},
        // The budget: the wait and 100 ms for the next attempt must fit.
        {"wait fits the budget", &kNoBackOff, QG_REPEAT_SAFE, QG_SERVER, 503, 1, 1, 58900, 1000, 1000},
        {"wait leaves the next attempt too little", &kNoBackOff, QG_REPEAT_SAFE, QG_SERVER, 503, 1, 1, 58901, kNo,
         kNo},
        {"Retry-After past the budget", &kNoBackOff, QG_REPEAT_SAFE, QG_RATE_LIMITED, 429, 61, 1, 0, kNo, kNo},
        {"budget spent", &kNoBackOff, QG_REPEAT_SAFE, QG_SERVER, 503, -1, 1, INT_MAX, kNo, kNo},
        // Zero fields and NULL take the defaults: 4 attempts, 250 ms, 60 s.
        {"zero: 4th attempt", &kDefaults, QG_REPEAT_SAFE, QG_SERVER, 503, -1, 4, 0, kNo, kNo},
        {"zero: 3rd attempt", &kDefaults, QG_REPEAT_SAFE, QG_SERVER, 503, -1, 3, 0, 0, 1000},
        {"zero: first back-off", &kDefaults, QG_REPEAT_SAFE, QG_TIMEOUT, 0, -1, 1, 0, 0, 250},
        {"zero: budget fits", &kDefaults, QG_REPEAT_SAFE, QG_SERVER, 503, 2, 1, 57900, 2000, 2000},
        {"zero: budget exceeded", &kDefaults, QG_REPEAT_SAFE, QG_SERVER, 503, 2, 1, 57901, kNo, kNo},
        {"NULL: 4th attempt", nullptr, QG_REPEAT_SAFE, QG_SERVER, 503, -1, 4, 0, kNo, kNo},
        {"NULL: budget exceeded", nullptr, QG_REPEAT_SAFE, QG_SERVER, 503, 2, 1, 57901, kNo, kNo},
        // Arguments out of range.
        {"attempts made 0", &kNoBackOff, QG_REPEAT_SAFE, QG_SERVER, 503, -1, 0, 0, kNo, kNo},
        {"attempts made negative", &kNoBackOff, QG_REPEAT_SAFE, QG_SERVER, 503, -1, -1, 0, kNo, kNo},
        {"elapsed negative", &kNoBackOff, QG_REPEAT_SAFE, QG_SERVER, 503, -1, 1, -1, kNo, kNo},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const result_ptr result = failed(c.category, c.status, c.retry_after);
        const int wait = qg_retry_delay(c.policy, c.repeat, result.get(), c.attempts_made, c.elapsed_ms);
        if (c.least == kNo) {
            EXPECT_EQ(wait, kNo);
        } else {
            EXPECT_GE(wait, c.least);
            EXPECT_LE(wait, c.most);
        }
    }
}

TEST(RetryDelay, RefusesBadPoliciesNoResultAndSuccess) {
    const result_ptr unavailable = failed(QG_SERVER, 503);
    const qg_retry_policy bad_policies[] = {{-1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, -1, 0}, {0, 0, 0, -1}};
    for (const auto& policy : bad_policies) {
        EXPECT_EQ(qg_retry_delay(&policy, QG_REPEAT_SAFE, unavailable.get(), 1, 0), kNo)
            << policy.max_attempts << " " << policy.base_delay_ms << " " << policy.max_delay_ms << " "
            << policy.budget_ms;
    }
    EXPECT_EQ(qg_retry_delay(nullptr, QG_REPEAT_SAFE, nullptr, 1, 0), kNo);
    EXPECT_EQ(qg_retry_delay(nullptr, QG_REPEAT_SAFE, succeeded().get(), 1, 0), kNo);
}

// Uniform between 0 and min(max_delay, base * 2^(n-1)) at each attempt n:
// never over the bound, and reaching both ends and the middle over many
// draws (a wait of the bound alone, or of half to all of it, fails here).
TEST(RetryDelay, FullJitterUnderTheDoublingBound) {
    const qg_retry_policy policy = {8, 64, 600, INT_MAX};
    const result_ptr result = failed(QG_TRANSPORT);
    const int bounds[] = {64, 128, 256, 512, 600, 600};
    for (int attempt = 1; attempt <= 6; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        const int bound = bounds[attempt - 1];
        int least = INT_MAX;
        int most = -1;
        double sum = 0;
        constexpr int kDraws = 3000;
        for (int i = 0; i < kDraws; ++i) {
            const int wait = qg_retry_delay(&policy, QG_REPEAT_SAFE, result.get(), attempt, 0);
            ASSERT_GE(wait, 0);
            ASSERT_LE(wait, bound);
            least = std::min(least, wait);
            most = std::max(most, wait);
            sum += wait;
        }
        EXPECT_LE(least, bound / 20);
        EXPECT_GE(most, bound - bound / 20);
        EXPECT_NEAR(sum / kDraws / bound, 0.5, 0.05);
    }
}

// The defaults bound every draw: NULL (250 ms, doubling) and zero fields in a
// policy of more attempts, which reach the 20 s cap. Each bound is reached
// within 5 %, so a smaller default base or cap fails too.
TEST(RetryDelay, DefaultBaseAndCapBoundEveryDraw) {
    const qg_retry_policy more_attempts = {12, 0, 0, 0};
    const struct {
        const qg_retry_policy* policy;
        int attempt;
        int bound;
    } cases[] = {
        {nullptr, 1, 250},          {nullptr, 2, 500},          {nullptr, 3, 1000},
        {&more_attempts, 7, 16000}, {&more_attempts, 8, 20000}, {&more_attempts, 11, 20000},
    };
    const result_ptr result = failed(QG_SERVER, 503);
    for (const auto& c : cases) {
        SCOPED_TRACE((c.policy == nullptr ? "NULL, attempt " : "zero fields, attempt ") + std::to_string(c.attempt));
        int most = -1;
        for (int i = 0; i < 3000; ++i) {
            const int wait = qg_retry_delay(c.policy, QG_REPEAT_SAFE, result.get(), c.attempt, 0);
            ASSERT_GE(wait, 0);
            ASSERT_LE(wait, c.bound);
            most = std::max(most, wait);
        }
        EXPECT_GE(most, c.bound - c.bound / 20);
    }
}

// The decisions on what a store really answers to an achievement unlock,
// which it cannot recognise as a repeat: one request each, and only the
// refusals that say nothing was done are retried under QG_REPEAT_UNSAFE.
class RetryDelayOnReplies : public qg_test::service_test {
protected:
    RetryDelayOnReplies() : service_test({42, "at-player-9", "pk-live-7"}) {}
};

TEST_F(RetryDelayOnReplies, OnlyRefusalsBeforeActingAreRetriedForAnUnlock) {
    const struct {
        const char* name;
        int status;
        const char* retry_after;  // header value, or NULL
        int delay_ms;             // the reply comes after the call's 200 ms limit
        qg_error category;
        int least;  // kNo: not retried
    } cases[] = {
        {"429 with Retry-After", 429, "2", 0, QG_RATE_LIMITED, 2000},
        {"503", 503, nullptr, 0, QG_SERVER, 0},
        {"503 with Retry-After", 503, "1", 0, QG_SERVER, 1000},
        {"500", 500, nullptr, 0, QG_SERVER, kNo},
        {"502", 502, nullptr, 0, QG_SERVER, kNo},
        {"504 with Retry-After", 504, "1", 0, QG_SERVER, kNo},
        {"409", 409, nullptr, 0, QG_CONFLICT, kNo},
        {"400", 400, nullptr, 0, QG_INVALID_REQUEST, kNo},
        {"no reply in time", 200, nullptr, 700, QG_TIMEOUT, kNo},
    };
    const qg_call_options limit = {200, nullptr, nullptr};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qg_test::scripted_reply reply;
        reply.status = c.status;
        reply.body = R"({"succeeded":false,"errorCode":"busy"})";
        if (c.retry_after != nullptr) reply.headers.emplace_back("Retry-After", c.retry_after);
        reply.delay_ms = c.delay_ms;
        server.set_reply(reply);
        server.clear_requests();

        const result_ptr result = own(qg_publisher_unlock(publisher, 7, "p-1", "first-blood", &limit));
        expect_request("POST", "/api/store/achievements/v1/unlocks",
                       R"({"code":"first-blood","gameId":7,"subject":"p-1"})");
        ASSERT_EQ(qg_result_error(result.get()), c.category);

        // The unlock's own row decides: a caller that calls it safe to repeat
        // gets no more than one that calls it unsafe.
        for (const int repeat : {QG_REPEAT_SAFE, QG_REPEAT_UNSAFE}) {
            SCOPED_TRACE(repeat == QG_REPEAT_SAFE ? "safe" : "unsafe");
            const int wait = qg_retry_delay(&kNoBackOff, repeat, result.get(), 1, 0);
            if (c.least == kNo) {
                EXPECT_EQ(wait, kNo);
            } else {
                EXPECT_GE(wait, c.least);
                EXPECT_LE(wait, std::max(c.least, 1));
            }
        }
    }
}

}  // namespace
