// Every reply reader, through its operation's call plan, without a network:
// the plans of the reply fuzzer's operations (in its order), a reply read
// through a plan with the whole document or with the plan's table, and a
// result's every field as text, so that two reads can be compared.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "quorvel_game.h"
#include "transport/call_plan.h"
#include "transport/reply_shape.h"

namespace qg_test {

// A player, a publisher and a reporter of the corpus's game, on a base URL
// nothing is sent to.
struct reply_handles {
    qg_player* player = nullptr;
    qg_publisher* publisher = nullptr;
    qg_reporter* reporter = nullptr;
    reply_handles();
    ~reply_handles();
    reply_handles(const reply_handles&) = delete;
    reply_handles& operator=(const reply_handles&) = delete;
};

// How many operations there are; a corpus input's first byte, from 'a', picks one.
size_t operation_count();

// The plan of operation `index`, started on `queue` (which holds it); NULL
// when the start failed.
qg::call_plan* plan_of(size_t index, qg_queue* queue, const reply_handles& handles);

// A 200 reply read through the plan, with `reads` (NULL: the whole document).
std::string read_through(qg::call_plan& plan, const std::vector<std::string_view>& body,
                         const qg::reply_shape* reads);

// Every field of a result, as text.
std::string describe_result(const qg_result* result);

// The body cut into blocks of `block` bytes (0: one block).
std::vector<std::string_view> blocks_of(std::string_view body, size_t block);

}  // namespace qg_test
