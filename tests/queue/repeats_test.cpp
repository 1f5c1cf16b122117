// The queue's repeats against a loopback store's real replies: which call is
// sent again after which failure (one row per kind of call), and for the
// same failure of the blocking call what qg_retry_delay answers; then
// Retry-After, the budget cutting each attempt's limit, and a cancel ending
// a pause.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "owners.h"
#include "query_value.h"
#include "queue_wait.h"
#include "quorvel_game.h"
#include "raw_server.h"

namespace {

using json = nlohmann::json;
using qg_test::own;
using qg_test::queue_ptr;
using qg_test::result_ptr;
using qg_test::run_until_done;
using clock_type = std::chrono::steady_clock;

constexpr int kGame = 42;
constexpr const char* kToken = "at-player-9";
constexpr const char* kApiKey = "pk-live-7";
constexpr const char* kUuid = "0f8fad5b-d9cb-469f-a165-70867728950e";
constexpr const char* kRedirect = "http://localhost:8080/cb";
constexpr const char* kTokenReply =
    R"({"token_type":"Bearer","access_token":"at-2","expires_in":3600,"refresh_token":"rt-2"})";
// Short enough to keep the whole table quick. The failure that gives no reply pauses for 3 * 300 =
// 900 ms, so the client's limit ends the attempt well before the store moves on.
constexpr int kAttemptLimitMs = 300;  // a store that does not answer in time

// The wrapper that the store's data replies have. The token replies are sent without it, as a bare
// object.
std::string envelope(const json& data) { return json{{"succeeded", true}, {"data", data}}.dump(); }

// What the store does with a request it fails.
struct failure {
    // The name is also the key that a row's repeated_after list is searched for, so the two
    // spellings must agree. Category and status are what the caller must see when the failed
    // attempt is the last one; status is 0 when no status line arrived.
    const char* name;
    qg_test::connection_script act;  // after the request was read
    qg_error category;
    int status;
};

const std::vector<failure>& failures() {
    // Built once, on the first call, so the reference handed out stays valid for the rest of the
    // run.
    static const std::vector<failure> table = {
        {"429", [](qg_test::raw_connection& c) { c.send(qg_test::http_reply(429, R"({"succeeded":false})")); },
         QG_RATE_LIMITED, 429},
        {"503", [](qg_test::raw_connection& c) { c.send(qg_test::http_reply(503, R"({"succeeded":false})")); },
         QG_SERVER, 503},
        {"500", [](qg_test::raw_connection& c) { c.send(qg_test::http_reply(500, R"({"succeeded":false})")); },
         QG_SERVER, 500},
        // The store acted (a refresh has rotated the token), then the reply
        // was cut off half-way.
        {"cut off",
         [](qg_test::raw_connection& c) {
             // The header promises 200 bytes and only 8 follow. The status line did arrive, which
             // is why this row expects status 200 together with a transport error.
             c.send("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 200\r\n\r\n{\"token_");
         },
         QG_TRANSPORT, 200},
        {"no reply in time", [](qg_test::raw_connection& c) { c.pause(3 * kAttemptLimitMs); }, QG_TIMEOUT, 0},
    };
    return table;
}

// A store that fails the next request when told to, and answers every other
// with its success reply; it keeps the times it received requests at.
class failing_store {
public:
    // The handler uses the other members through this, and a request can only come once server_
    // exists. As members are built in the order of their declaration, all that serve touches is
    // ready by then.
    failing_store() : server_([this](qg_test::raw_connection& c) { serve(c); }, 4) {}

    void set_success(int status, std::string body) {
        const std::lock_guard<std::mutex> guard(lock_);
        success_ = qg_test::http_reply(status, body);
    }
    // Arms one failure only: serve clears it as it takes it, so the request after that gets the
    // success reply. This is what lets a repeated call end well on its second attempt.
    void fail_next(const qg_test::connection_script& act) {
        const std::lock_guard<std::mutex> guard(lock_);
        fail_ = act;
    }
    std::string base_url() const { return server_.base_url(); }
    size_t requests() const { return server_.requests(); }
    // A copy made under the lock, so the test can read it while the server's side may still be
    // adding entries.
    std::vector<clock_type::time_point> received() const {
        const std::lock_guard<std::mutex> guard(lock_);
        return received_;
    }
    std::vector<qg_test::raw_request> seen() const {
        const std::lock_guard<std::mutex> guard(lock_);
        return seen_;
    }

private:
    void serve(qg_test::raw_connection& c) {
        qg_test::raw_request request;
        // A connection that closes without a full request is neither recorded nor given the armed
        // failure, which stays for the next real request.
        if (!c.read_request(request)) return;
        qg_test::connection_script act;
        std::string reply;
        {
            const std::lock_guard<std::mutex> guard(lock_);
            received_.push_back(clock_type::now());
            seen_.push_back(request);
            act = std::move(fail_);
            // A moved-from std::function may still hold something, so it is emptied by hand;
            // otherwise the next request could fail as well.
            fail_ = nullptr;
            reply = success_;
        }
        // Done after the lock is released. An act may pause for 900 ms, and holding the lock
        // meanwhile would stall other connections and the test's own reads and settings.
        if (act) {
            act(c);
        } else {
            c.send(reply);
        }
    }

    mutable std::mutex lock_;
    std::string success_;
    qg_test::connection_script fail_;
    std::vector<clock_type::time_point> received_;
    std::vector<qg_test::raw_request> seen_;
    qg_test::raw_server server_;  // last: stopped before the rest goes
};

// Handles on the store for one call; a login lives as long as its call.
struct store_handles {
    explicit store_handles(const std::string& base) : base_url(base) {
        qg_player* p = nullptr;
        // EXPECT rather than ASSERT: a fatal assertion returns from its function, which a
        // constructor does not allow. After a failed open the pointer would go on into the calls
        // and show up there.
        EXPECT_EQ(qg_player_open(base.c_str(), kGame, kToken, &p), QG_OK);
        player.reset(p);
        qg_publisher* q = nullptr;
        EXPECT_EQ(qg_publisher_open(base.c_str(), kGame, kApiKey, &q), QG_OK);
        publisher.reset(q);
    }
    // A login begun on the store and the callback that finishes it.
    std::string begin_login() {
        qg_login* l = nullptr;
        EXPECT_EQ(qg_login_begin(base_url.c_str(), "client", kRedirect, 0, &l), QG_OK);
        login.reset(l);
        if (l == nullptr) return {};
        // The state is read back from the login's own URL, because a callback has to carry the
        // state of the login it finishes. The redirect address in front is the one the login was
        // begun with.
        return std::string(kRedirect) + "?code=c-1&state=" + qg_test::query_value(qg_login_url(l), "state");
    }

    std::string base_url;
    qg_test::player_ptr player;
    qg_test::publisher_ptr publisher;
    qg_test::login_ptr login;
};

// One kind of call: its success reply, its two forms, and the failures its
// row of the repeat table sends it again after.
struct call_row {
    const char* name;
    int status;
    std::string body;
    // Both forms take the whole set of handles, so the test can treat each row alike while the row
    // picks the player, the publisher or a login, or uses just the base URL.
    std::function<qg_result*(store_handles&, const qg_call_options*)> blocking;
    std::function<qg_call_id(store_handles&, qg_queue*, const qg_call_options*)> start;
    // Names from failures(). A failure that is not listed must end the call after its first
    // attempt.
    std::vector<std::string> repeated_after;
};

const std::vector<std::string> kAnyFailure = {"429", "503", "500", "cut off", "no reply in time"};
// With these two the store turned the request away. After a 500, a cut-off reply or a timeout it
// may already have acted, so calls that must not act twice are repeated for this list alone.
const std::vector<std::string> kStoreDidNotAct = {"429", "503"};

std::vector<call_row> call_rows() {
    const json membership{
        {"offerId", nullptr}, {"active", false}, {"asOf", "2026-01-01T00:00:00Z"}, {"validUntil", nullptr}};
    const json score{{"gameId", kGame}, {"category", "time-trial"}, {"score", 5},
                     {"bestScore", 12}, {"improved", false},        {"submittedAtUtc", "2024-05-01T10:00:00Z"}};
    const json award{{"gameId", 7}, {"code", "first-blood"}, {"unlockedAtUtc", "2024-05-02T08:00:00Z"}};
    return {
        {"read (membership)", 200, envelope(membership),
         [](store_handles& h, const qg_call_options* o) { return qg_player_membership(h.player.get(), o); },
         [](store_handles& h, qg_queue* q, const qg_call_options* o) {
             return qg_player_membership_start(q, h.player.get(), o);
         },
         kAnyFailure},
        {"keyed write (score)", 200, envelope(score),
         [](store_handles& h, const qg_call_options* o) {
             // The same kUuid goes with the first attempt and its repeat, which marks both as one
             // submission. That is why this write may be repeated even when the first one may have
             // been stored.
             return qg_publisher_submit_score(h.publisher.get(), "p-1", "time-trial", 5, kUuid, o);
         },
         [](store_handles& h, qg_queue* q, const qg_call_options* o) {
             return qg_publisher_submit_score_start(q, h.publisher.get(), "p-1", "time-trial", 5, kUuid, o);
         },
         kAnyFailure},
        {"unkeyed write (unlock)", 200, envelope(award),
         [](store_handles& h, const qg_call_options* o) {
             // Nothing in this call tells a repeat from a second unlock, so its row stops at the
             // failures where the store did not act.
             return qg_publisher_unlock(h.publisher.get(), 7, "p-1", "first-blood", o);
         },
         [](store_handles& h, qg_queue* q, const qg_call_options* o) {
             return qg_publisher_unlock_start(q, h.publisher.get(), 7, "p-1", "first-blood", o);
         },
         kStoreDidNotAct},
        // Never after the store may have rotated the token: a repeat would
        // replay the spent one.
        {"refresh", 200, kTokenReply,
         [](store_handles& h, const qg_call_options* o) { return qg_refresh(h.base_url.c_str(), "client", "rt-1", o); },
         [](store_handles& h, qg_queue* q, const qg_call_options* o) {
             return qg_refresh_start(q, h.base_url.c_str(), "client", "rt-1", o);
         },
         kStoreDidNotAct},
        {"revoke", 200, "",
         [](store_handles& h, const qg_call_options* o) {
             // Revoking a token that is already revoked leaves things as they are, so a repeat
             // does no harm even if the first attempt got through.
             return qg_revoke(h.base_url.c_str(), "client", "rt-1", 1, o);
         },
         [](store_handles& h, qg_queue* q, const qg_call_options* o) {
             return qg_revoke_start(q, h.base_url.c_str(), "client", "rt-1", 1, o);
         },
         kAnyFailure},
        {"code exchange", 200, kTokenReply,
         [](store_handles& h, const qg_call_options* o) {
             // A fresh login for each call, begun on the same handles. The store hears nothing of
             // it until the code is exchanged, so the request counts below still see a single
             // request for one attempt.
             const std::string callback = h.begin_login();
             return qg_login_finish(h.login.get(), callback.c_str(), o);
         },
         [](store_handles& h, qg_queue* q, const qg_call_options* o) {
             // The callback text is gone as soon as this lambda returns, before the test has run
             // the queue. The login stays in h, which the test keeps until the call has ended.
             const std::string callback = h.begin_login();
             return qg_login_finish_start(q, h.login.get(), callback.c_str(), o);
         },
         kStoreDidNotAct},
    };
}

bool contains(const std::vector<std::string>& names, const char* name) {
    for (const auto& n : names) {
        // n is a std::string, so this compares the text and not the two pointers.
        if (n == name) return true;
    }
    return false;
}

queue_ptr make_queue(const qg_retry_policy* policy) {
    qg_queue* raw = nullptr;
    EXPECT_EQ(qg_queue_create(&raw), QG_OK);
    // The policy is set before a call is started on the queue, so it holds from the call's first
    // attempt.
    EXPECT_EQ(qg_queue_set_retry(raw, policy), QG_OK);
    return queue_ptr(raw);
}

// At most two attempts, with a back-off of no more than 1 ms and the default budget (0). One
// failure followed by one success is then enough to tell a repeated call from one that was given
// up.
constexpr qg_retry_policy kTwoAttempts = {2, 1, 1, 0};

// Goes through six kinds of call with five failures each, once blocking and once queued. Both
// forms are checked against the same row, so the answer of qg_retry_delay and what the queue
// really does cannot drift apart unnoticed.
TEST(QueueRepeats, EachKindOfCallIsRepeatedOnlyAfterTheFailuresItsRowAllows) {
    failing_store store;
    const qg_call_options limit = {kAttemptLimitMs, nullptr, nullptr};
    for (const call_row& row : call_rows()) {
        SCOPED_TRACE(row.name);
        store.set_success(row.status, row.body);
        for (const failure& f : failures()) {
            SCOPED_TRACE(f.name);
            const bool repeated = contains(row.repeated_after, f.name);

            // Blocking: one attempt, and qg_retry_delay answers from the
            // call's row whatever the caller claims.
            size_t before = store.requests();
            // Armed before the handles are opened. If opening them or beginning a login sent a
            // request, that request would use up the failure and the counts below would be off.
            store.fail_next(f.act);
            store_handles blocking_handles(store.base_url());
            const result_ptr once = own(row.blocking(blocking_handles, &limit));
            ASSERT_NE(once, nullptr);
            EXPECT_EQ(qg_result_error(once.get()), f.category) << qg_result_detail(once.get());
            EXPECT_EQ(qg_http_status(once.get()), f.status);
            EXPECT_EQ(qg_result_attempts(once.get()), 1);
            EXPECT_EQ(store.requests(), before + 1);
            // A delay of 0 or more means the call may be sent again, a negative one that it may
            // not. For the unlock after a 500 the answer must be negative, although the caller
            // says that a repeat is safe.
            EXPECT_EQ(qg_retry_delay(&kTwoAttempts, QG_REPEAT_SAFE, once.get(), 1, 0) >= 0, repeated);
            // The caller can narrow the row but not widen it. For the membership read after a 500,
            // QG_REPEAT_SAFE gives a delay and QG_REPEAT_UNSAFE gives none; after a 503 both give
            // one.
            EXPECT_EQ(qg_retry_delay(&kTwoAttempts, QG_REPEAT_UNSAFE, once.get(), 1, 0) >= 0,
                      repeated && contains(kStoreDidNotAct, f.name));

            // Queued with a policy: the queue repeats exactly when the row allows.
            before = store.requests();
            store.fail_next(f.act);
            store_handles queued_handles(store.base_url());
            // Declared after the handles and so destroyed first: the queue goes before the player,
            // publisher or login that its call was started on.
            const queue_ptr queue = make_queue(&kTwoAttempts);
            const qg_call_id call = row.start(queued_handles, queue.get(), &limit);
            ASSERT_NE(call, 0u);
            const result_ptr r = run_until_done(queue.get(), call);
            ASSERT_NE(r, nullptr);
            // The armed failure met the first attempt and was cleared, so a repeat gets the
            // success reply: two attempts, two requests and no trace of the failure in the result.
            if (repeated) {
                EXPECT_EQ(qg_result_error(r.get()), QG_OK) << qg_result_detail(r.get());
                EXPECT_EQ(qg_http_status(r.get()), row.status);
                EXPECT_EQ(qg_result_attempts(r.get()), 2);
                EXPECT_EQ(store.requests(), before + 2);
                // The repeat is the same request, ids and credential included.
                const auto seen = store.seen();
                // The store's list grows over all rows and failures, so this call's two requests
                // are its last two entries. The check guards the index arithmetic on the next
                // line.
                ASSERT_GE(seen.size(), 2u);
                const auto& first = seen[seen.size() - 2];
                const auto& again = seen.back();
                EXPECT_EQ(again.method, first.method);
                EXPECT_EQ(again.target, first.target);
                EXPECT_EQ(again.body, first.body);
                EXPECT_EQ(again.headers, first.headers);
            } else {
                EXPECT_EQ(qg_result_error(r.get()), f.category) << qg_result_detail(r.get());
                EXPECT_EQ(qg_http_status(r.get()), f.status);
                EXPECT_EQ(qg_result_attempts(r.get()), 1);
                // The success reply was ready for a second request, so a wrong repeat would show
                // here, and as QG_OK above.
                EXPECT_EQ(store.requests(), before + 1);
            }
        }
    }
}

const std::string kMembershipReply =
    envelope(json{{"offerId", nullptr}, {"active", false}, {"asOf", "2026-01-01T00:00:00Z"}, {"validUntil", nullptr}});

TEST(QueueRepeats, RetryAfterIsWaitedBeforeTheRepeat) {
    // The header counts in seconds and the budget in milliseconds. In the third case the store
    // asks for 2000 ms while the whole call has 1500, so the repeat could not even begin in time.
    const struct {
        int status;
        const char* retry_after;
        int budget_ms;  // 0: the default
        bool repeated;
    } cases[] = {
        {429, "1", 0, true},
        {503, "1", 0, true},
        // A wait that would leave no time for the repeat within the budget
        // is not begun: the call ends at once with the refusal.
        {429, "2", 1500, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + ", Retry-After " + c.retry_after);
        // A new store for each case, so that its list of receipts holds this case's requests and
        // nothing older.
        failing_store store;
        store_handles handles(store.base_url());
        store.set_success(200, kMembershipReply);
        const std::string header = std::string("Retry-After: ") + c.retry_after;
        // The header is copied into the handler because the local string is destroyed before the
        // store is. The case is held by reference, which works since the table outlives the loop
        // body.
        store.fail_next([&c, header](qg_test::raw_connection& connection) {
            connection.send(qg_test::http_reply(c.status, R"({"succeeded":false})", {header}));
        });
        // With a back-off this small, a gap of a second between the two requests can only come
        // from the header.
        const qg_retry_policy policy = {2, 1, 1, c.budget_ms};  // the policy's own back-off is 1 ms at most
        const queue_ptr queue = make_queue(&policy);
        const auto started = clock_type::now();
        const result_ptr r =
            run_until_done(queue.get(), qg_player_membership_start(queue.get(), handles.player.get(), nullptr));
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(clock_type::now() - started);
        ASSERT_NE(r, nullptr);
        if (c.repeated) {
            EXPECT_EQ(qg_result_error(r.get()), QG_OK) << qg_result_detail(r.get());
            EXPECT_EQ(qg_result_attempts(r.get()), 2);
            // From the store's side: the gap between its two receipts.
            const auto received = store.received();
            ASSERT_EQ(received.size(), 2u);
            const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(received[1] - received[0]);
            // The lower bound is the header's full second. The upper one is loose, so that a slow
            // machine does not fail the test.
            EXPECT_GE(waited.count(), 1000);
            EXPECT_LT(waited.count(), 5000);
        } else {
            EXPECT_EQ(qg_http_status(r.get()), c.status);
            EXPECT_EQ(qg_retry_after(r.get()), 2);
            EXPECT_EQ(qg_result_attempts(r.get()), 1);
            EXPECT_EQ(store.requests(), 1u);
            // Neither the 2000 ms asked for nor the rest of the 1500 ms budget was waited out.
            EXPECT_LT(took.count(), 1000);
        }
    }
}

TEST(QueueRepeats, EachAttemptsLimitIsCutToWhatIsLeftOfTheBudget) {
    // In the second case the first attempt ends at about 1000 ms and the repeat, after a pause of
    // 1 ms at most, is cut to the 500 ms left, so the call ends near 1500. Uncut it would run to
    // about 2000, past the 1900 allowed.
    const struct {
        const char* name;
        int limit_ms;
        int budget_ms;
        int attempts;
        int least_ms;
        int most_ms;  // uncut, the last attempt would end later than this
    } cases[] = {
        // A first attempt longer than the whole budget ends with the budget.
        {"the first attempt", 3000, 1000, 1, 900, 2000},
        // Attempts of 1000 ms within 1500 ms: the second has about 500 ms.
        {"a repeat", 1000, 1500, 2, 1400, 1900},
    };
    // No request is answered.
    qg_test::raw_server silent(
        [](qg_test::raw_connection& c) {
            qg_test::raw_request request;
            // Longer than each limit and budget in the table, so it is the client's own clock that
            // ends an attempt and never the server.
            if (c.read_request(request)) c.pause(5000);
        },
        4);
    store_handles handles(silent.base_url());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The server is shared by the cases, so each one counts from where the last one stopped.
        const size_t before = silent.requests();
        // Four attempts are allowed and no case gets that far, so it is the budget and not the
        // attempt count that ends the call.
        const qg_retry_policy policy = {4, 1, 1, c.budget_ms};
        const queue_ptr queue = make_queue(&policy);
        const qg_call_options limit = {c.limit_ms, nullptr, nullptr};
        const auto started = clock_type::now();
        const result_ptr r =
            run_until_done(queue.get(), qg_player_membership_start(queue.get(), handles.player.get(), &limit));
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(clock_type::now() - started);
        ASSERT_NE(r, nullptr);
        // A call that runs out of budget reports the timeout of its last attempt.
        EXPECT_EQ(qg_result_error(r.get()), QG_TIMEOUT);
        EXPECT_EQ(qg_result_attempts(r.get()), c.attempts);
        EXPECT_EQ(silent.requests() - before, static_cast<size_t>(c.attempts));
        EXPECT_GE(took.count(), c.least_ms);
        EXPECT_LT(took.count(), c.most_ms);
    }
}

// The queue waits out a long Retry-After between two attempts, with no request under way. A cancel
// from another thread has to reach it there, whichever of the two ways it comes.
TEST(QueueRepeats, ACancelEndsAPauseAtOnce) {
    const struct {
        const char* name;
        bool through_queue;  // else through the cancel object of the call's options
    } ways[] = {{"qg_queue_cancel", true}, {"the cancel object", false}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        failing_store store;
        store_handles handles(store.base_url());
        store.set_success(200, "");
        store.fail_next([](qg_test::raw_connection& c) {
            // Thirty seconds, three times the longest run below, so the pause cannot end by itself
            // during the test.
            c.send(qg_test::http_reply(503, R"({"succeeded":false})", {"Retry-After: 30"}));
        });
        qg_cancel* raw_cancel = nullptr;
        ASSERT_EQ(qg_cancel_create(&raw_cancel), QG_OK);
        // Declared before the queue and so destroyed after it: the call's options point to this
        // object for as long as the call may look at it.
        const qg_test::cancel_ptr cancel(raw_cancel);
        // The cancel object is passed in both cases, so the two calls are alike except for who
        // cancels them.
        const qg_call_options options = {0, qg_cancel_function(), cancel.get()};
        const queue_ptr queue = make_queue(&kTwoAttempts);
        const qg_call_id call = qg_player_membership_start(queue.get(), handles.player.get(), &options);
        // Until the first attempt has its 503 and the call pauses.
        for (int i = 0; i < 100 && store.requests() == 0; ++i) qg_queue_run(queue.get(), 20);
        // The store can have counted the request before the client has read the 503. These further
        // runs, up to 200 ms in all, let the reply arrive and the pause begin.
        for (int i = 0; i < 10; ++i) qg_queue_run(queue.get(), 20);
        ASSERT_EQ(store.requests(), 1u);
        // No result yet means that the call was not given up. Together with the single request
        // counted above, that leaves the pause as the state it is in.
        ASSERT_EQ(qg_queue_take(queue.get(), call), nullptr);  // pausing

        const auto asked = clock_type::now();
        std::thread canceller([&] {
            if (way.through_queue) {
                qg_queue_cancel(queue.get(), call);
            } else {
                qg_cancel_fire(cancel.get());
            }
        });
        // Allowed 10 seconds, but the cancel must end it early. It must also leave the call
        // finished, since the result is taken below without another run.
        EXPECT_EQ(qg_queue_run(queue.get(), 10000), QG_OK);
        // Joined before the result is taken, so the cancelling call has returned and no longer
        // uses the queue or the cancel object.
        canceller.join();
        const result_ptr r(qg_queue_take(queue.get(), call));
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(clock_type::now() - asked);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(qg_result_error(r.get()), QG_CANCELLED);
        EXPECT_EQ(qg_result_attempts(r.get()), 1);
        // Measured from just before the cancel: had it gone unnoticed, the run alone would have
        // taken 10000 ms.
        EXPECT_LT(took.count(), 1000);
        // The cancelled call must not send its repeat after all.
        EXPECT_EQ(store.requests(), 1u);
    }
}

}  // namespace
