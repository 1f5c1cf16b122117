// Waiting for one call of a queue, as a game's own thread would.
#pragma once

#include <gtest/gtest.h>

#include <chrono>

#include "owners.h"
#include "quorvel_game.h"

namespace qg_test {

// Runs the queue until `call` finished and takes its result; NULL, with a
// failure reported, when it has not within `give_up`. A run returns at once
// while another finished call waits to be taken, so the wait is by the clock.
inline result_ptr run_until_done(qg_queue* queue, qg_call_id call,
                                 std::chrono::seconds give_up = std::chrono::seconds(60)) {
    const auto until = std::chrono::steady_clock::now() + give_up;
    while (std::chrono::steady_clock::now() < until) {
        if (qg_result* r = qg_queue_take(queue, call)) return result_ptr(r);
        EXPECT_EQ(qg_queue_run(queue, 50), QG_OK);
    }
    ADD_FAILURE() << "the queued call did not finish";
    return nullptr;
}

}  // namespace qg_test
