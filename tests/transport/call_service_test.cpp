/*
 * Drives call_service end to end against a local scripted server and checks both what went over
 * the wire and what the qg_result reports. A test scripts a reply, makes one call through the
 * fixture, then reads the result, the returned data and the server's request log. The cases cover
 * request format, the reply envelope, error statuses, the size cap, timeouts, cancellation and
 * arguments refused before sending. The script must be set before the call, and the log builds up
 * across calls in one test unless it is cleared.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>

#include "core/call_frame.h"
#include "owners.h"
#include "test_server.h"
#include "transport/call_service.h"
#include "transport/http_exchange.h"
#include "transport/readers.h"

namespace {

using qg::json;
using qg_test::envelope;
using qg_test::scripted_reply;

class CallService : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(qg_player_open(server.base_url().c_str(), 42, "player-token", &player), QG_OK);
    }
    void TearDown() override { qg_player_close(player); }

    // One call through call_service; the data it returned is kept in `data`.
    qg_result* call(const qg_call_options* options = nullptr, const json* body = nullptr,
                    const char* path = "/api/x") {
        // The returned result belongs to the caller, which is why the tests wrap it in result_ptr.
        return qg::run_service_call([&](qg_result& result) {
            // The assignment happens only if call_service returns normally. If it leaves by an
            // exception, data keeps its earlier value, so read data only after checking for QG_OK.
            data = qg::call_service(result, *player, path, qg::kBearerPrefix, options, body);
        });
    }

    // TearDown closes the player before the members are destroyed, so the server outlives the
    // player that was opened on its address.
    qg_test::test_server server;
    qg_player* player = nullptr;
    json data;
};

using qg_test::result_ptr;

TEST_F(CallService, GetSendsExactlyTheExpectedRequest) {
    server.set_reply(200, envelope(R"({"k":1})"));
    result_ptr r(call());
    ASSERT_EQ(qg_result_error(r.get()), QG_OK);
    EXPECT_EQ(qg_http_status(r.get()), 200);
    // Just the payload given to envelope() comes back, without the wrapper around it.
    EXPECT_EQ(data, json::parse(R"({"k":1})"));
    const auto sent = server.last_request();
    EXPECT_EQ(sent.method, "GET");
    EXPECT_EQ(sent.target, "/api/x");
    EXPECT_EQ(sent.header("Accept"), "application/json");
    EXPECT_EQ(sent.header("Authorization"), "Bearer player-token");
    // Absent headers are pinned as well, so a default header that creeps into the request fails
    // the test.
    EXPECT_FALSE(sent.has_header("Content-Type"));
    EXPECT_FALSE(sent.has_header("User-Agent"));
    EXPECT_FALSE(sent.has_header("Accept-Encoding"));
    EXPECT_TRUE(sent.body.empty());
}

TEST_F(CallService, PostSendsCompactSortedRawUtf8Json) {
    server.set_reply(200, envelope("null"));
    const json body = {{"b", 1}, {"a", "\xC3\xA9t\xC3\xA9"}, {"c", nullptr}};
    // Passing a body is what turns the call into a POST; the same helper without one sends a GET.
    result_ptr r(call(nullptr, &body));
    ASSERT_EQ(qg_result_error(r.get()), QG_OK);
    const auto sent = server.last_request();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.header("Content-Type"), "application/json");
    EXPECT_EQ(sent.header("Accept"), "application/json");
    EXPECT_EQ(sent.body, "{\"a\":\"\xC3\xA9t\xC3\xA9\",\"b\":1,\"c\":null}");
}

TEST_F(CallService, ApiKeyHeaderForPublisherCalls) {
    server.set_reply(200, envelope("{}"));
    qg_publisher* publisher = nullptr;
    ASSERT_EQ(qg_publisher_open(server.base_url().c_str(), 42, "key-1", &publisher), QG_OK);
    result_ptr r(qg::run_service_call([&](qg_result& result) {
        qg::call_service(result, *publisher, "/p", qg::kApiKeyPrefix, nullptr);
    }));
    // Closed before the result is read, so the checks below also show that a result can outlive
    // its publisher.
    qg_publisher_close(publisher);
    EXPECT_EQ(qg_result_error(r.get()), QG_OK);
    EXPECT_EQ(server.last_request().header("X-Api-Key"), "key-1");
    EXPECT_FALSE(server.last_request().has_header("Authorization"));
}

TEST_F(CallService, EnvelopeRules) {
    // The status is 200 throughout, so the body alone decides. Success takes one JSON object with
    // a boolean true in succeeded and a data member, which may be null; extra members are
    // tolerated, while trailing text and comments are not.
    const struct {
        const char* reply;
        qg_error expected;
    } cases[] = {
        {R"({"succeeded":true,"data":{}})", QG_OK},
        {R"({"succeeded":true,"data":null,"extra":1})", QG_OK},
        {R"({"succeeded":false,"data":{}})", QG_PROTOCOL},
        {R"({"succeeded":true})", QG_PROTOCOL},
        {R"({"succeeded":"true","data":{}})", QG_PROTOCOL},
        {R"({"data":{}})", QG_PROTOCOL},
        {R"([{"succeeded":true,"data":{}}])", QG_PROTOCOL},
        {R"({"succeeded":true,"data":{}} x)", QG_PROTOCOL},
        {R"({"succeeded":true,/*c*/"data":{}})", QG_PROTOCOL},
        {"", QG_PROTOCOL},
        {"not json", QG_PROTOCOL},
    };
    for (const auto& c : cases) {
        server.set_reply(200, c.reply);
        result_ptr r(call());
        EXPECT_EQ(qg_result_error(r.get()), c.expected) << c.reply;
        // A broken envelope still reports the HTTP status, which tells it apart from a call that
        // got no reply, where the status is 0.
        EXPECT_EQ(qg_http_status(r.get()), 200) << c.reply;
        EXPECT_EQ(qg_error_code(r.get()), nullptr) << c.reply;
    }
}

TEST_F(CallService, ErrorStatusCarriesCategoryRetryAfterAndCode) {
    scripted_reply reply;
    reply.status = 429;
    reply.body = R"({"errors":["slow_down"]})";
    reply.headers = {{"Retry-After", "30"}};
    server.set_reply(reply);
    result_ptr r(call());
    EXPECT_EQ(qg_result_error(r.get()), QG_RATE_LIMITED);
    EXPECT_EQ(qg_http_status(r.get()), 429);
    EXPECT_EQ(qg_retry_after(r.get()), 30);
    EXPECT_STREQ(qg_error_code(r.get()), "slow_down");

    // The same reply object is reused, so status, headers and body are all replaced to keep the
    // 429 values out of this case.
    reply.status = 503;
    reply.headers = {{"Retry-After", "7"}};
    // A body that is not JSON costs only the error code; the category and Retry-After do not
    // depend on it.
    reply.body = "upstream down";
    server.set_reply(reply);
    r.reset(call());
    EXPECT_EQ(qg_result_error(r.get()), QG_SERVER);
    EXPECT_EQ(qg_retry_after(r.get()), 7);
    EXPECT_EQ(qg_error_code(r.get()), nullptr);

    server.set_reply(404, R"({"errors":["not_found_here","x"]})");
    r.reset(call());
    EXPECT_EQ(qg_result_error(r.get()), QG_NOT_FOUND);
    // -1 means that no delay was given. It differs from 0, which is a valid Retry-After value.
    EXPECT_EQ(qg_retry_after(r.get()), -1);
    EXPECT_STREQ(qg_error_code(r.get()), "not_found_here");
}

TEST_F(CallService, RedirectIsNotFollowed) {
    scripted_reply reply;
    reply.status = 302;
    reply.headers = {{"Location", "/elsewhere"}};
    server.set_reply(reply);
    result_ptr r(call());
    EXPECT_EQ(qg_result_error(r.get()), QG_PROTOCOL);
    EXPECT_EQ(qg_http_status(r.get()), 302);
    // A second request would mean that the Location target had been fetched.
    EXPECT_EQ(server.request_count(), 1u);
}

TEST_F(CallService, ReplyCapIsTwoMebibytesInclusive) {
    const std::string prefix = R"({"succeeded":true,"data":")";
    const std::string suffix = R"("})";
    // 2 * 1024 * 1024 bytes, counted over the whole body. The prefix takes 26 bytes and the suffix
    // 2, so 2097124 filler characters land exactly on the cap.
    const size_t cap = 2097152;
    server.set_reply(200, prefix + std::string(cap - prefix.size() - suffix.size(), 'a') + suffix);
    result_ptr r(call());
    EXPECT_EQ(qg_result_error(r.get()), QG_OK);
    EXPECT_EQ(data.get_ref<const std::string&>().size(), cap - prefix.size() - suffix.size());

    // One more filler character makes the body 2097153 bytes, the smallest size that must be
    // refused.
    server.set_reply(200, prefix + std::string(cap - prefix.size() - suffix.size() + 1, 'a') + suffix);
    r.reset(call());
    EXPECT_EQ(qg_result_error(r.get()), QG_PROTOCOL);
    EXPECT_EQ(qg_http_status(r.get()), 200);
}

// A proxy's or CDN's error page may be larger than the cap; the refusal keeps
// its category and Retry-After so that retry logic still sees it.
TEST_F(CallService, OversizedErrorReplyKeepsItsStatusCategoryAndRetryAfter) {
    // The padding alone fills the cap, so the wrapper pushes the body over it. A well-formed error
    // code sits at the very start, so a reader that parsed the body would find it, and the null
    // check below would fail.
    const std::string page = R"({"errors":["too_big"],"pad":")" + std::string(2097152, 'p') + R"("})";
    const struct {
        int status;
        qg_error category;
    } cases[] = {
        {503, QG_SERVER},
        {429, QG_RATE_LIMITED},
    };
    for (const auto& c : cases) {
        scripted_reply reply;
        reply.status = c.status;
        reply.body = page;
        reply.headers = {{"Retry-After", "12"}};
        server.set_reply(reply);
        // Without this the second case would see the first one's request too, and the count of 1
        // could not show that each call was sent once.
        server.clear_requests();
        result_ptr r(call());
        EXPECT_EQ(qg_result_error(r.get()), c.category) << c.status;
        EXPECT_EQ(qg_http_status(r.get()), c.status);
        EXPECT_EQ(qg_retry_after(r.get()), 12) << c.status;
        EXPECT_EQ(qg_error_code(r.get()), nullptr) << c.status;  // its body was not kept
        EXPECT_EQ(server.request_count(), 1u);
        EXPECT_EQ(server.last_request().target, "/api/x");
    }

    scripted_reply reply;  // a success over the cap is still a broken reply
    reply.body = page;
    reply.headers = {{"Retry-After", "12"}};
    server.set_reply(reply);
    result_ptr r(call());
    EXPECT_EQ(qg_result_error(r.get()), QG_PROTOCOL);
    EXPECT_EQ(qg_http_status(r.get()), 200);
    // The header was sent with 12, yet a 200 reply reports no delay: Retry-After is kept for error
    // statuses.
    EXPECT_EQ(qg_retry_after(r.get()), -1);
}

TEST_F(CallService, SlowReplyEndsInTimeoutWithinTheBudget) {
    scripted_reply reply;
    reply.body = envelope("{}");
    reply.delay_ms = 1500;
    server.set_reply(reply);
    // A budget of 200 ms against a reply held back for 1500 ms. The 1000 ms limit checked below
    // leaves 800 ms for a slow machine but is still under the delay, so a call that waited for the
    // reply would fail.
    qg_call_options options{200, nullptr, nullptr};
    // A steady clock keeps adjustments of the system time out of the measurement.
    const auto start = std::chrono::steady_clock::now();
    result_ptr r(call(&options));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(qg_result_error(r.get()), QG_TIMEOUT);
    EXPECT_LT(elapsed, std::chrono::milliseconds(1000));
}

// A nonzero return asks for cancellation, so this one cancels at the first poll.
int cancel_now(void*) { return 1; }

// Returns 0 on the first poll and 1 from the second on, which lets a call get past its initial
// check and be cancelled later. The context must point to a std::atomic<int> that outlives the
// call.
int cancel_after_first_poll(void* context) {
    auto* polls = static_cast<std::atomic<int>*>(context);
    return ++*polls > 1 ? 1 : 0;
}

TEST_F(CallService, CancelBeforeAndDuringTheTransfer) {
    server.set_reply(200, envelope("{}"));
    // The 0 selects the default budget of about 20 seconds, far longer than these calls should
    // last, so the callback has to end them.
    qg_call_options before{0, &cancel_now, nullptr};
    result_ptr r(call(&before));
    EXPECT_EQ(qg_result_error(r.get()), QG_CANCELLED);
    // The callback is consulted before anything is sent, so the server sees no request.
    EXPECT_EQ(server.request_count(), 0u);

    scripted_reply slow;
    slow.body = envelope("{}");
    slow.delay_ms = 3000;
    server.set_reply(slow);
    std::atomic<int> polls{0};
    qg_call_options during{0, &cancel_after_first_poll, &polls};
    const auto start = std::chrono::steady_clock::now();
    r.reset(call(&during));
    EXPECT_EQ(qg_result_error(r.get()), QG_CANCELLED);
    // The limit is below the 3000 ms delay, so the call must end while the reply is still pending.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
    EXPECT_GT(polls.load(), 1);
}

TEST_F(CallService, ArgumentFaultsSendNothing) {
    server.set_reply(200, envelope("{}"));
    qg_call_options negative{-1, nullptr, nullptr};
    result_ptr r(call(&negative));
    EXPECT_EQ(qg_result_error(r.get()), QG_INVALID_REQUEST);
    // Status 0 means that no HTTP reply was received.
    EXPECT_EQ(qg_http_status(r.get()), 0);

    // C3 opens a two-byte UTF-8 sequence, but 28 is not a continuation byte (80 to BF), so the
    // text cannot be encoded as JSON.
    const json bad_utf8 = {{"text", "\xC3\x28"}};
    r.reset(call(nullptr, &bad_utf8));
    EXPECT_EQ(qg_result_error(r.get()), QG_INVALID_REQUEST);
    // The log was not cleared in between, so this covers the negative timeout as well as the bad
    // text.
    EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(CallService, ZeroTimeoutMeansTheDefaultBudget) {
    // Taken before the limits are made, so the deadline lies at least the full 20000 ms after it.
    // The upper bound allows one second for the time between the two steps.
    const auto before = std::chrono::steady_clock::now();
    qg_call_options zero{0, nullptr, nullptr};
    const qg::call_limits limits = qg::make_call_limits(&zero);
    EXPECT_GE(limits.deadline - before, std::chrono::milliseconds(20000));
    EXPECT_LT(limits.deadline - before, std::chrono::milliseconds(21000));
}

TEST(HttpExchange, NoListenerIsTransport) {
    std::string url;
    {
        // The server exists only to obtain a port; leaving the block destroys it, so the address
        // is well formed but nobody listens there.
        qg_test::test_server closed;
        url = closed.base_url() + "/x";
    }
    qg_result* r = qg::run_service_call([&](qg_result& result) {
        const qg::exchange_request request{url, nullptr, {}, nullptr, nullptr, true, false};
        qg::http_exchange(result, request, qg::make_call_limits(nullptr));
    });
    EXPECT_EQ(qg_result_error(r), QG_TRANSPORT);
    EXPECT_EQ(qg_http_status(r), 0);
    qg_result_free(r);
}

}  // namespace
