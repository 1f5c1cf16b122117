// The worker: calls off the frame loop, results polled or handed to the
// loop's thread, cancel during a call and during a back-off wait, the
// worker's end with calls in flight, and calls keeping their session alive.
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "helpers_fixture.h"
#include "quorvel_game_retry.hpp"
#include "quorvel_game_session.hpp"
#include "quorvel_game_worker.hpp"

namespace cpp_helpers {
namespace {

using namespace std::chrono_literals;
using quorvel::error_category;

class Workers : public SimCalls {};

TEST_F(Workers, AFrameLoopPollsACallUntilItIsReady) {
    // The lambda holds its own shared_ptr, so the handle lives at least as long as the call that
    // uses it on the worker's thread.
    auto player = std::make_shared<const quorvel::player>(ada());
    quorvel::worker worker;
    quorvel::pending pending =
        worker.submit([player](const quorvel::call_options* o) { return player->read(o); });
    int frames = 0;
    while (!pending.ready()) {
        ++frames;
        std::this_thread::sleep_for(1ms);
        // Each frame sleeps at least 1 ms, so a call that never becomes ready fails the test after
        // 10 s or more instead of hanging it.
        ASSERT_LT(frames, 10000);
    }
    const quorvel::result r = pending.get();
    ASSERT_TRUE(r.ok()) << quorvel::to_string(r.category());
    EXPECT_EQ(r.player()->subject(), "ada");
    EXPECT_TRUE(pending.get().empty());  // taken once
    EXPECT_EQ(statuses("GET", kMe), std::vector<int>{200});
}

TEST_F(Workers, CompletionsRunOnTheThreadThatPolls) {
    auto player = std::make_shared<const quorvel::player>(ada());
    // Two threads serve three calls, so the order in which replies arrive is open. The checks
    // below do not depend on it, as the three subjects are equal.
    quorvel::worker worker(2);
    // These vectors need no lock, because completions run inside poll() on this thread.
    // Completions run on the worker's threads would make the push_back calls a data race.
    std::vector<std::string> subjects;
    std::vector<std::thread::id> ran_on;
    std::vector<quorvel::pending> calls;
    for (int i = 0; i < 3; ++i) {
        calls.push_back(worker.submit([player](const quorvel::call_options* o) { return player->read(o); },
                                      [&](quorvel::result r) {
                                          ran_on.push_back(std::this_thread::get_id());
                                          if (auto record = r.player()) subjects.emplace_back(record->subject());
                                      }));
    }
    size_t ran = 0;
    for (int frame = 0; frame < 10000 && ran < calls.size(); ++frame) {
        // poll() returns how many completions it ran, which can be none or several in one frame,
        // so the counts are added up.
        ran += worker.poll();
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_EQ(ran, calls.size());
    EXPECT_EQ(subjects, (std::vector<std::string>(3, "ada")));
    for (const auto id : ran_on) EXPECT_EQ(id, std::this_thread::get_id());
    for (const auto& call : calls) EXPECT_TRUE(call.ready());
    EXPECT_EQ(statuses("GET", kMe).size(), 3u);
}

TEST_F(Workers, CancelEndsACallThatIsWaitingForTheStore) {
    auto player = std::make_shared<const quorvel::player>(ada());
    add_fault({{"path", kMe}, {"method", "GET"}, {"delayMs", 3000}, {"count", 1}});
    quorvel::worker worker;
    quorvel::pending pending = worker.submit([player](const quorvel::call_options* o) { return player->read(o); });
    // Gives the request time to reach the store, which holds the reply for 3000 ms. The call is
    // then cancelled in flight and not while queued.
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(pending.ready());
    const auto start = clock_type::now();
    pending.cancel();
    const quorvel::result r = pending.get();
    EXPECT_EQ(r.category(), error_category::cancelled);
    // get() blocks until the call has ended. Without the cancel the reply would still be about 2.8
    // s away, so staying under 2 s shows that the call was broken off.
    EXPECT_LT(since(start), 2s);
}

TEST_F(Workers, CancelEndsABackOffWaitOnTheWorker) {
    auto player = std::make_shared<const quorvel::player>(ada());
    add_fault({{"path", kMe}, {"method", "GET"}, {"status", 503}, {"retryAfter", 30}, {"count", -1}});
    quorvel::worker worker;
    quorvel::pending pending = worker.submit([player](const quorvel::call_options* o) {
        // The worker's options go to with_retries as well, which is how pending.cancel() reaches
        // the wait between attempts. The test also needs the default budget to hold the 30 s hint,
        // or the run would end with the 503 before the cancel.
        return quorvel::with_retries(quorvel::retry_policy{}, quorvel::repeat::safe,
                                     [&](const quorvel::call_options* each) { return player->read(each); }, o);
    });
    // The first attempt is answered at once; then the wait begins.
    for (int i = 0; i < 200 && statuses("GET", kMe).empty(); ++i) std::this_thread::sleep_for(10ms);
    // The journal entry shows that the store has answered, not that the worker has read the reply
    // and started to wait.
    std::this_thread::sleep_for(100ms);
    const auto start = clock_type::now();
    pending.cancel();
    const quorvel::result r = pending.get();
    EXPECT_EQ(r.category(), error_category::cancelled);
    EXPECT_LT(since(start), 2s);
    EXPECT_EQ(statuses("GET", kMe), std::vector<int>{503});
}

TEST_F(Workers, DestroyingTheWorkerCancelsCallsInFlightAndQueued) {
    auto player = std::make_shared<const quorvel::player>(ada());
    add_fault({{"path", kMe}, {"method", "GET"}, {"delayMs", 3000}, {"count", -1}});
    // Declared outside the block, so the pending calls outlive the worker and can be read after
    // its end.
    std::vector<quorvel::pending> calls;
    const auto start = clock_type::now();
    {
        quorvel::worker worker(2);
        for (int i = 0; i < 6; ++i) {
            calls.push_back(worker.submit([player](const quorvel::call_options* o) { return player->read(o); }));
        }
        std::this_thread::sleep_for(200ms);  // two calls are at the store, four wait
    }
    // The time covers the 200 ms sleep and the worker's destructor. One delayed reply alone takes
    // 3000 ms, and six calls on two threads would take about 9 s, so the destructor waited for
    // none of them.
    EXPECT_LT(since(start), 2500ms);
    for (auto& call : calls) {
        // Queued calls have to be completed too. With the worker gone nothing could finish them
        // later, and get() would have no result to wait for.
        ASSERT_TRUE(call.ready());
        EXPECT_EQ(call.get().category(), error_category::cancelled);
    }
}

TEST_F(Workers, ACallKeepsItsSessionAliveUntilItHasRun) {
    const quorvel::result tokens = sign_in();
    ASSERT_TRUE(tokens.tokens());
    quorvel::session_settings settings;
    settings.base_url = base_url;
    settings.game_id = e2e::kGame;
    settings.client_id = e2e::kClient;
    auto session = quorvel::session::start(settings, *tokens.tokens());
    // A weak_ptr observes the session without keeping it alive, so expired() tells whether an
    // owner is left.
    std::weak_ptr<quorvel::session> watch = session;
    // The delay keeps the call running while the session is let go below.
    add_fault({{"path", kMe}, {"method", "GET"}, {"delayMs", 300}, {"count", 1}});

    quorvel::worker worker;
    // The capture copies the shared_ptr. After the reset below, this copy is what keeps the
    // session alive.
    quorvel::pending pending = worker.submit([session](const quorvel::call_options* o) {
        return session->call([](const quorvel::player& p, const quorvel::call_options* each) { return p.read(each); },
                             o);
    });
    session.reset();  // the game lets go of it while the call runs
    EXPECT_FALSE(watch.expired());
    // get() returns as soon as the result is there, so the worker has to destroy the submitted
    // lambda before it makes the result ready. In the other order the last check would depend on
    // timing.
    const quorvel::result r = pending.get();
    EXPECT_TRUE(r.ok()) << quorvel::to_string(r.category());
    EXPECT_TRUE(watch.expired());  // released with the call, not kept by the pending result
}

}  // namespace
}  // namespace cpp_helpers
