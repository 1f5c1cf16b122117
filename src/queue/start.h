// The start forms' frame: the same plan as the blocking call, put on a queue.
#pragma once

#include <memory>

#include "core/call_frame.h"
#include "transport/call_plan.h"
#include "quorvel_game.h"

namespace qg {

// Puts a call on the queue: with `plan`, to be sent when the queue runs;
// without, `result` is its outcome already (an argument refused, or nothing
// to send). Takes both;
// 0 when the queue is NULL or in use, or memory ran out.
qg_call_id enqueue(qg_queue* queue, qg_result* result, std::unique_ptr<call_plan> plan,
                   std::unique_ptr<prepared_request> prepared, const qg_call_options* options) noexcept;

// Builds the plan as the blocking call does (a refusal finishes the call at
// once, sending nothing) and enqueues it.
template <typename Build>
qg_call_id start_call(qg_queue* queue, const qg_call_options* options, Build&& build) noexcept {
    if (queue == nullptr) return 0;
    std::unique_ptr<call_plan> plan;
    std::unique_ptr<prepared_request> prepared;
    qg_result* result = run_service_call([&](qg_result& r) {
        auto made = std::make_unique<call_plan>(build(r));
        r.repeat = made->repeat;
        // Refused now, in the blocking call's order: the limit, then the body.
        make_call_limits(options);
        if (made->nothing_to_send && !made->then) return;  // done as it is: no plan to send
        made->keep_credential();
        auto request = std::make_unique<prepared_request>();
        if (!made->nothing_to_send) prepare_request(*made, *request);
        plan = std::move(made);
        prepared = std::move(request);
    });
    if (result == nullptr) return 0;
    if (result->error != QG_OK) plan.reset();
    return enqueue(queue, result, std::move(plan), std::move(prepared), options);
}

}  // namespace qg
