// The call queue behind qg_queue: one libcurl multi handle that the game
// drives, and the calls on it, each with its attempts, its pauses between
// them and its cancel.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <map>
#include <vector>

#include <curl/curl.h>

#include "core/result.h"
#include "core/wipe.h"
#include "session/queued_renewal.h"
#include "transport/call_plan.h"
#include "transport/http_exchange.h"
#include "quorvel_game.h"

namespace qg {

using queue_clock = std::chrono::steady_clock;

struct result_deleter {
    void operator()(qg_result* result) const noexcept { qg_result_free(result); }
};
using owned_result = std::unique_ptr<qg_result, result_deleter>;

enum class call_phase {
    waiting,   // to be sent once `not_before` has passed
    sending,   // its exchange is on the multi handle
    finished,  // its result waits to be taken
};

// What a transfer on the multi handle belongs to (its CURLOPT_PRIVATE).
struct transfer_owner {
    bool refresh = false;  // a session_refresh, else a queued_call
    void* owner = nullptr;
};

struct queued_call {
    transfer_owner tag{false, this};
    qg_call_id id = 0;
    std::unique_ptr<call_plan> plan;  // NULL for a call refused at its start
    std::unique_ptr<prepared_request> prepared;
    int timeout_ms = 0;  // each attempt's; 0: the default
    qg_cancel_fn cancel = nullptr;
    void* cancel_context = nullptr;
    bool retries = false;
    qg_retry_policy policy{};

    call_phase phase = call_phase::waiting;
    owned_result result;  // the current attempt's, then the call's
    std::unique_ptr<exchange> running;
    call_limits limits;
    int attempts = 0;       // requests begun, every step
    int step_attempts = 0;  // of this plan, for its repeats
    queue_clock::time_point first_sent{};  // of this plan
    queue_clock::time_point not_before{};

    // A call on a session's player handle: the session, the token its last
    // attempt was refused with (once), and whether it waits for a refresh.
    std::shared_ptr<session_link> session;
    secret_text rejected;
    bool renewed = false;
    bool waiting_for_session = false;
    std::uint64_t ended_before = kNotWaiting;
};

// A session's refresh sent from this queue: it belongs to the session, not to
// the call that found the token due, so cancelling that call (or freeing the
// queue) never abandons its reply.
struct session_refresh {
    transfer_owner tag{true, this};
    std::shared_ptr<session_link> link;
    std::unique_ptr<call_plan> plan;
    prepared_request prepared;
    std::unique_ptr<exchange> running;
    owned_result result;
    queue_clock::time_point issued{};
};

}  // namespace qg

struct qg_queue {
    qg_queue() = default;
    qg_queue(const qg_queue&) = delete;
    qg_queue& operator=(const qg_queue&) = delete;
    ~qg_queue();

    void* multi = nullptr;  // CURLM*
    std::map<qg_call_id, std::unique_ptr<qg::queued_call>> calls;  // in the order they started
    std::deque<qg_call_id> finished;  // in the order they finished, not yet taken
    std::vector<std::unique_ptr<qg::session_refresh>> refreshes;
    std::atomic<qg_call_id> last_id{0};  // read by qg_queue_cancel_all on any thread
    size_t sending = 0;
    bool retries = false;
    qg_retry_policy policy{};

    // A run's scratch: the cancel objects it watches, and their sockets.
    std::vector<curl_waitfd> wake_sockets;
    std::vector<qg_cancel*> watched;

    std::atomic<bool> in_use{false};  // one thread at a time
    std::atomic<bool> woken{false};

    // Cancels asked for from any thread, applied by the next run.
    std::mutex cancel_lock;
    std::vector<qg_call_id> cancels;
    qg_call_id cancel_up_to = 0;  // every call up to this id
    std::atomic<bool> cancels_waiting{false};
};
