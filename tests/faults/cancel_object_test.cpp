// The cancel object's two promises beyond cancelling: it may be fired from a
// signal handler, and a waiter may free it as soon as its wait ended while
// the firing thread is still inside qg_cancel_fire (run under
// AddressSanitizer and ThreadSanitizer, where a use after free or a data race
// fails the run).
#include <atomic>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "owners.h"
#include "quorvel_game.h"
#include "raw_server.h"

namespace {

using clock_type = std::chrono::steady_clock;

constexpr auto kHangBound = std::chrono::seconds(2);  // the call's own budget is 20 s

#ifdef SIGUSR1
constexpr int kSignal = SIGUSR1;
#else
constexpr int kSignal = SIGINT;  // Windows: the C runtime's only signal a program raises
#endif

std::atomic<qg_cancel*> g_signalled{nullptr};

extern "C" void fire_from_handler(int) { qg_cancel_fire(g_signalled.load()); }

TEST(CancelObjectFiring, FromASignalHandlerEndsARunningCallCancelled) {
    std::atomic<bool> request_read{false};
    qg_test::raw_server server([&](qg_test::raw_connection& c) {
        qg_test::raw_request request;
        if (!c.read_request(request)) return;
        request_read = true;
        c.wait_for_close();  // the reply never comes
    });
    qg_cancel* raw = nullptr;
    ASSERT_EQ(qg_cancel_create(&raw), QG_OK);
    const qg_test::cancel_ptr stop(raw);
    g_signalled = stop.get();
    const auto previous = std::signal(kSignal, &fire_from_handler);
    ASSERT_NE(previous, SIG_ERR);

    qg_player* player_raw = nullptr;
    ASSERT_EQ(qg_player_open(server.base_url().c_str(), 77, "tok", &player_raw), QG_OK);
    const qg_test::player_ptr player(player_raw);
    clock_type::time_point fired_at{};
    std::thread raiser([&] {
        const auto give_up = clock_type::now() + std::chrono::seconds(10);
        while (!request_read && clock_type::now() < give_up) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        fired_at = clock_type::now();
        std::raise(kSignal);  // the handler runs on this thread, not on the call's
    });
    const qg_call_options options{0, qg_cancel_function(), stop.get()};
    const qg_test::result_ptr r = qg_test::own(qg_player_read(player.get(), &options));
    const auto returned_at = clock_type::now();
    raiser.join();
    std::signal(kSignal, previous);
    g_signalled = nullptr;

    EXPECT_TRUE(request_read) << "the call was waiting for its reply when the signal came";
    EXPECT_EQ(qg_result_error(r.get()), QG_CANCELLED);
    EXPECT_LT(returned_at - fired_at, kHangBound);
    EXPECT_EQ(server.requests(), 1u);
}

// Round after round, one thread fires while the other waits and frees the
// object the moment it sees it fired, in each way a waiter sees it.
TEST(CancelObjectFiring, AWaiterFreesItTheMomentItsWaitEndsWhileTheFireIsStillRunning) {
    constexpr int kRounds = 2000;
    std::atomic<qg_cancel*> current{nullptr};
    std::atomic<int> fires_done{0};
    std::thread firer([&] {
        for (int round = 0; round < kRounds; ++round) {
            qg_cancel* c = nullptr;
            while ((c = current.exchange(nullptr)) == nullptr) std::this_thread::yield();
            qg_cancel_fire(c);
            fires_done.fetch_add(1);
        }
    });
    int cancelled = 0;
    for (int round = 0; round < kRounds; ++round) {
        qg_cancel* c = nullptr;
        ASSERT_EQ(qg_cancel_create(&c), QG_OK);
        current = c;
        switch (round % 3) {
            case 0:
                while (qg_cancel_fired(c) == 0) {
                }
                break;
            case 1:
                while (qg_cancel_wait(c, 10000) == 0) {
                }
                break;
            default: {
                qg_receiver* receiver = nullptr;
                if (round % 30 == 2 && qg_receiver_open(QG_LOOPBACK_IPV4, "/cb", &receiver) == QG_OK) {
                    if (qg_receiver_wait(receiver, nullptr, 10000, c) == QG_CANCELLED) ++cancelled;
                    qg_receiver_close(receiver);
                } else {
                    while (qg_cancel_wait(c, 10000) == 0) {
                    }
                }
            }
        }
        qg_cancel_free(c);  // the fire may not have returned yet
        while (fires_done.load() <= round) std::this_thread::yield();
    }
    firer.join();
    EXPECT_EQ(fires_done.load(), kRounds);
    EXPECT_GT(cancelled, 0);
}

}  // namespace
