// The call queue: calls put on it by the start forms progress only while the
// game runs it, on the game's thread; nothing here waits unless the game
// gave a limit to wait for.
#include "queue/queue.h"

#include <algorithm>
#include <climits>

#include <curl/curl.h>

#include "core/call_frame.h"
#include "core/failure.h"
#include "queue/start.h"
#include "retry/retry.h"
#include "transport/cancel.h"
#include "transport/transfer.h"

namespace qg {
namespace {

// Calls sent at once; the rest wait their turn, their limits not yet running.
constexpr size_t kMostSending = 256;

// The queue header keeps the multi handle as an untyped pointer; this is the one cast the helpers
// go through.
CURLM* multi_of(const qg_queue& queue) { return static_cast<CURLM*>(queue.multi); }

// One thread at a time: a second one is refused instead of racing.
class queue_turn {
public:
    // A null queue or one already in use gives a turn that is not held. The flag does not know
    // which thread set it, so a cancel function that calls back into the queue during a run is
    // refused as well.
    explicit queue_turn(qg_queue* queue) noexcept
        : queue_(queue), held_(queue != nullptr && !queue->in_use.exchange(true, std::memory_order_acquire)) {}
    // Only the holder clears the flag; a refused turn must leave the other thread's claim alone.
    ~queue_turn() {
        if (held_) queue_->in_use.store(false, std::memory_order_release);
    }
    queue_turn(const queue_turn&) = delete;
    queue_turn& operator=(const queue_turn&) = delete;
    bool held() const noexcept { return held_; }

private:
    qg_queue* queue_;
    bool held_;
};

// Makes a result that never belonged to the queue, so that qg_queue_take can report its own misuse
// separately from "not finished yet", which is null.
qg_result* refusal(const char* detail) noexcept {
    return run_service_call([&](qg_result&) { fail(QG_INVALID_REQUEST, detail); });
}

// Makes the result say `category` and `detail` alone, whatever an earlier
// attempt left in it; allocates only for the detail.
void restate(qg_result& result, qg_error category, const char* detail) noexcept {
    // attempts and repeat are left as they are; finish writes the attempt count afterwards.
    result.error = category;
    result.http_status = 0;
    result.retry_after = -1;
    result.kind = result_kind::none;
    result.error_code.clear();
    result.detail.clear();
    keep_detail(result, detail);
}

// The call stays in queue.calls until its result is taken, so callers may finish calls while
// looping over that map. A transfer still in the multi handle must be removed before coming here,
// because running is destroyed.
void finish(qg_queue& queue, queued_call& call) {
    call.phase = call_phase::finished;
    call.running.reset();
    call.result->attempts = call.attempts;
    queue.finished.push_back(call.id);
    if (call.plan && call.plan->settle) call.plan->settle(*call.result);
}

// Does nothing unless the call is being sent, which keeps queue.sending equal to the number of
// calls in the sending phase.
void stop_sending(qg_queue& queue, queued_call& call) noexcept {
    if (call.phase != call_phase::sending) return;
    // The easy handle has to leave the multi handle before the exchange that owns it is destroyed.
    curl_multi_remove_handle(multi_of(queue), static_cast<CURL*>(call.running->easy()));
    call.running.reset();
    call.phase = call_phase::waiting;
    --queue.sending;
}

// The order matters: the transfer is stopped first, then its partial result is overwritten, then
// the call is listed as finished.
void cancel_call(qg_queue& queue, queued_call& call, const char* detail) {
    stop_sending(queue, call);
    restate(*call.result, QG_CANCELLED, detail);
    finish(queue, call);
}

// Cuts toward zero, so 1.9 ms gives 1. It is negative when `to` lies before `from`;
// wait_before_next relies on its own clamp for that.
std::int64_t ms_between(queue_clock::time_point from, queue_clock::time_point to) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

// An attempt has its outcome in the call's result: the call finishes, or
// waits for its next attempt.
// A step that succeeded hands over to its next one, which starts afresh.
bool next_step(queued_call& call) {
    std::unique_ptr<call_plan> next;
    const bool made = run_in_frame(*call.result, [&](qg_result& result) {
        next = call.plan->then(result);
        if (!next) return;
        auto prepared = std::make_unique<prepared_request>();
        // A step with nothing to send keeps an empty prepared_request, which send never looks at.
        if (!next->nothing_to_send) prepare_request(*next, *prepared);
        call.prepared = std::move(prepared);
    });
    if (!made) restate(*call.result, QG_TRANSPORT, "");
    // No next step: the caller goes on with whatever the result now says.
    if (!next) return false;
    // The ending step is settled before its plan is replaced; the last step's plan is settled by
    // finish.
    if (call.plan->settle) call.plan->settle(*call.result);
    call.plan = std::move(next);
    // Only the per-step count restarts, which makes send take a new first_sent and so a new retry
    // budget. call.attempts runs on: two attempts in one step and one in the next are reported as
    // 3. The single token renewal is also per call, not per step.
    call.step_attempts = 0;
    call.phase = call_phase::waiting;
    // The clock's epoch is already past, so the step is due in the next pass whatever delay an
    // earlier retry had set.
    call.not_before = queue_clock::time_point{};
    return true;
}

void attempt_ended(qg_queue& queue, queued_call& call, queue_clock::time_point now) {
    // A reference, so an error that next_step writes into the result is what the tests below see.
    const qg_result& result = *call.result;
    if (result.error == QG_OK && call.plan->then && next_step(call)) return;
    // A session's call refused its token renews once and is sent again.
    if (result.error == QG_UNAUTHENTICATED && call.session && !call.renewed && call.step_attempts > 0) {
        // Allows one renewal per call; a second refusal falls through to the retry rule or
        // finishes the call.
        call.renewed = true;
        // The refused token is copied before a new one replaces it in the plan, and
        // renew_before_sending hands it to the session.
        call.rejected.value.assign(call.plan->credential);
        call.phase = call_phase::waiting;
        call.not_before = now;
        return;
    }
    if (result.error != QG_OK && call.retries) {
        // A negative answer means no further attempt. A wait of 500 puts not_before half a second
        // ahead, and 0 makes the call due in the next pass.
        const int wait = retry_delay(&call.policy, repeat_of(call.plan->repeat), result, call.step_attempts,
                                     ms_between(call.first_sent, now));
        if (wait >= 0) {
            call.phase = call_phase::waiting;
            call.not_before = now + std::chrono::milliseconds(wait);
            return;
        }
    }
    finish(queue, call);
}

// The next attempt's limits: its own limit from now, within what is left of
// the policy's budget.
call_limits limits_of(const queued_call& call, queue_clock::time_point now) {
    call_limits limits;
    limits.timeout_ms = call.timeout_ms;
    limits.cancel = call.cancel;
    limits.cancel_context = call.cancel_context;
    limits.deadline = now + std::chrono::milliseconds(call.timeout_ms == 0 ? kDefaultTimeoutMs : call.timeout_ms);
    // A step's first attempt has only its own limit. With a budget of 10000 ms and a timeout of
    // 5000 ms, a retry sent 8000 ms after the first attempt ends at 10000, not 13000.
    if (call.retries && call.step_attempts > 0) {
        limits.deadline = std::min(limits.deadline,
                                   call.first_sent + std::chrono::milliseconds(policy_budget_ms(call.policy)));
    }
    return limits;
}

// Sends a session's refresh on the queue; its answer goes to the session.
// Whatever fails here, the session hears of it, so that its waiting calls go on.
void send_refresh(qg_queue& queue, const std::shared_ptr<session_link>& link, std::unique_ptr<call_plan> plan,
                  queue_clock::time_point now) noexcept {
    std::unique_ptr<session_refresh> refresh;
    try {
        refresh = std::make_unique<session_refresh>();
        refresh->result.reset(new qg_result());
        queue.refreshes.reserve(queue.refreshes.size() + 1);  // the push below cannot fail
    } catch (...) {
        // Nothing was sent and there is no result to pass on, so the session gets null.
        end_queued_refresh(*link, nullptr, now);
        return;
    }
    refresh->link = link;
    refresh->plan = std::move(plan);
    refresh->issued = now;
    // Refreshes live outside queue.calls and queue.sending: they take no sending slot, and
    // cancelling calls does not touch them.
    refresh->result->repeat = repeat_class::refresh;
    call_limits limits;
    limits.timeout_ms = kRefreshBudgetMs;
    limits.deadline = now + std::chrono::milliseconds(kRefreshBudgetMs);
    session_refresh& running = *refresh;
    const bool made = run_in_frame(*running.result, [&](qg_result&) {
        prepare_request(*running.plan, running.prepared);
        running.running = std::make_unique<exchange>(*running.prepared.request, limits);
        CURL* easy = static_cast<CURL*>(running.running->easy());
        // libcurl hands this pointer back when the transfer ends. The refresh is on the heap, so
        // moving its unique_ptr into the queue below leaves the address valid.
        curl_easy_setopt(easy, CURLOPT_PRIVATE, static_cast<void*>(&running.tag));
        if (curl_multi_add_handle(multi_of(queue), easy) != CURLM_OK) {
            // An empty running is how the code after the frame knows the transfer did not start.
            running.running.reset();
            fail(QG_TRANSPORT, "libcurl could not start the transfer");
        }
    });
    if (made && running.running) {
        queue.refreshes.push_back(std::move(refresh));
        return;
    }
    // A recorded failure is passed to the session; null says that not even the failure could be
    // recorded.
    end_queued_refresh(*link, made ? running.result.get() : nullptr, now);
}

// For a call on a session's handle: the token to send, or why not yet (false).
bool renew_before_sending(qg_queue& queue, queued_call& call, queue_clock::time_point now) {
    renewal_answer answer = before_queued_attempt(*call.session, call.rejected.value, call.ended_before);
    call.waiting_for_session = answer.step == renewal_step::wait || answer.step == renewal_step::refresh;
    switch (answer.step) {
    case renewal_step::send:
        // The swap comes first because both credentials below are set from kept_credential, which
        // the plan holds for as long as it may be sent.
        call.plan->kept_credential.value.swap(answer.token.value);
        call.plan->credential = call.plan->kept_credential.value;
        call.prepared->request->credential = call.plan->credential;
        return true;
    case renewal_step::wait:
        // The call stays in the waiting phase, so a later pass asks the session again.
        return false;
    case renewal_step::refresh:
        // The call that triggers the refresh waits for its outcome like the others and sends
        // nothing in this pass.
        send_refresh(queue, call.session, std::move(answer.refresh), now);
        return false;
    case renewal_step::refused:
        break;
    }
    if (answer.failure != nullptr) {
        answer.failure->attempts = call.attempts;
        // The call takes ownership of the session's failure, and its former result is freed.
        call.result.reset(answer.failure);
    } else {
        restate(*call.result, QG_TRANSPORT, "");
    }
    // Finishes directly instead of through attempt_ended, so a refused renewal is not retried.
    finish(queue, call);
    return false;
}

void send(qg_queue& queue, queued_call& call, queue_clock::time_point now) {
    // An unready plan leaves the call waiting with no attempt counted, and its ready function is
    // asked again in a later pass.
    call.waiting_for_session = call.plan->ready && !call.plan->ready();
    if (call.waiting_for_session) return;
    // A step with nothing to send (a gate) has succeeded once it is ready.
    if (call.plan->nothing_to_send) return attempt_ended(queue, call, now);
    if (call.session && !renew_before_sending(queue, call, now)) return;
    // A repeat or later step gets an empty result, so nothing read from an earlier reply can mix
    // with the new one.
    if (call.attempts > 0) {
        qg_result* fresh = new (std::nothrow) qg_result();
        if (fresh == nullptr) return finish(queue, call);  // the last outcome stands
        call.result.reset(fresh);
    }
    // Set after the result may have been replaced, since a fresh one does not carry it.
    call.result->repeat = call.plan->repeat;
    if (call.step_attempts == 0) call.first_sent = now;
    call.limits = limits_of(call, now);
    const bool made = run_in_frame(*call.result, [&](qg_result&) {
        call.running = std::make_unique<exchange>(*call.prepared->request, call.limits);
        CURL* easy = static_cast<CURL*>(call.running->easy());
        // The tag lets read_finished_transfers get from an easy handle back to its call, and tells
        // calls from refreshes.
        curl_easy_setopt(easy, CURLOPT_PRIVATE, static_cast<void*>(&call.tag));
        if (curl_multi_add_handle(multi_of(queue), easy) != CURLM_OK) {
            call.running.reset();
            fail(QG_TRANSPORT, "libcurl could not start the transfer");
        }
    });
    if (!made) restate(*call.result, QG_TRANSPORT, "");
    if (!call.running) return attempt_ended(queue, call, now);  // refused before sending
    // Counted only once libcurl has accepted the transfer; an attempt refused above leaves both
    // counts unchanged.
    ++call.attempts;
    ++call.step_attempts;
    call.phase = call_phase::sending;
    ++queue.sending;
}

void apply_cancels(qg_queue& queue) {
    // The flag is lowered before the list is taken. A cancel that arrives after the swap raises it
    // again and is handled in the next pass, so none is lost.
    if (!queue.cancels_waiting.exchange(false, std::memory_order_acquire)) return;
    std::vector<qg_call_id> ids;
    qg_call_id up_to = 0;
    {
        const std::lock_guard<std::mutex> guard(queue.cancel_lock);
        // The swap keeps the lock short; the calls are then cancelled without it, so settle
        // functions do not run under it.
        ids.swap(queue.cancels);
        up_to = queue.cancel_up_to;
        queue.cancel_up_to = 0;
    }
    for (auto& [id, call] : queue.calls) {
        if (call->phase == call_phase::finished) continue;
        // Ids that match no unfinished call are dropped silently, including those whose result was
        // already taken.
        if (id <= up_to || std::find(ids.begin(), ids.end(), id) != ids.end()) {
            cancel_call(queue, *call, "the call was cancelled through its queue");
        }
    }
}

bool cancel_requested(const queued_call& call) {
    return call.cancel != nullptr && call.cancel(call.cancel_context) != 0;
}

// The caller's cancel functions, polled once a pass; a call being sent also
// polls its own from libcurl's progress check.
void poll_cancel_functions(qg_queue& queue) {
    for (auto& entry : queue.calls) {
        queued_call& call = *entry.second;
        if (call.phase == call_phase::finished || !cancel_requested(call)) continue;
        cancel_call(queue, call,
                    call.phase == call_phase::sending ? "the cancel function asked to stop during the transfer"
                                                      : "the cancel function asked to stop before sending");
    }
}

void send_due(qg_queue& queue, queue_clock::time_point now) {
    for (auto& entry : queue.calls) {
        // Checked before each call, as every send may take a slot. The map is ordered by id, so
        // calls put on the queue earlier get the free slots first.
        if (queue.sending >= kMostSending) return;
        queued_call& call = *entry.second;
        if (call.phase == call_phase::waiting && call.not_before <= now) send(queue, call, now);
    }
}

void refresh_answered(qg_queue& queue, session_refresh& refresh, CURLcode outcome) {
    const bool read = run_in_frame(*refresh.result, [&](qg_result& result) {
        read_reply_into(result, *refresh.plan, refresh.running->finish(result, outcome));
    });
    // The caller has already removed the easy handle from the multi handle, so the exchange can
    // go.
    refresh.running.reset();
    end_queued_refresh(*refresh.link, read ? refresh.result.get() : nullptr, refresh.issued);
    // The session is told before this, because erasing destroys `refresh` and the link in it;
    // nothing may use the reference afterwards.
    const auto at = std::find_if(queue.refreshes.begin(), queue.refreshes.end(),
                                 [&refresh](const auto& held) { return held.get() == &refresh; });
    queue.refreshes.erase(at);
}

void read_finished_transfers(qg_queue& queue) {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_of(queue), &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        CURL* easy = message->easy_handle;
        const CURLcode outcome = message->data.result;  // the message goes with the handle's removal
        void* owner = nullptr;
        curl_easy_getinfo(easy, CURLINFO_PRIVATE, &owner);
        curl_multi_remove_handle(multi_of(queue), easy);
        const transfer_owner& tag = *static_cast<const transfer_owner*>(owner);
        if (tag.refresh) {
            refresh_answered(queue, *static_cast<session_refresh*>(tag.owner), outcome);
            continue;
        }
        queued_call& call = *static_cast<queued_call*>(tag.owner);
        --queue.sending;
        // Moves in step with the count above. attempt_ended then leaves the call waiting for
        // another attempt or finishes it.
        call.phase = call_phase::waiting;
        const bool read = run_in_frame(*call.result, [&](qg_result& result) {
            read_reply_into(result, *call.plan, call.running->finish(result, outcome));
        });
        if (!read) restate(*call.result, QG_TRANSPORT, "");
        call.running.reset();
        // Takes the time anew, so a retry's delay and elapsed budget count from when this reply
        // was handled.
        attempt_ended(queue, call, queue_clock::now());
    }
}

// How long a run may wait for the network before it has something to do,
// and the cancel objects' sockets that end the wait when one fires (a cancel
// function of the caller's own is polled instead).
int wait_before_next(qg_queue& queue, queue_clock::time_point now, queue_clock::time_point until) {
    std::vector<curl_waitfd>& wake_sockets = queue.wake_sockets;
    std::int64_t wait = ms_between(now, until);
    // Both lists are rebuilt for each wait and filled together, so they name the same cancel
    // objects.
    wake_sockets.clear();
    queue.watched.clear();
    for (const auto& entry : queue.calls) {
        const queued_call& call = *entry.second;
        if (call.phase == call_phase::finished) continue;
        if (qg_cancel* object = own_cancel_object(call.cancel, call.cancel_context)) {
            const auto socket = static_cast<curl_socket_t>(cancel_socket(*object));
            const bool known = std::any_of(wake_sockets.begin(), wake_sockets.end(),
                                           [socket](const curl_waitfd& w) { return w.fd == socket; });
            // Calls that share a cancel object add its socket once.
            if (!known) {
                wake_sockets.push_back(curl_waitfd{socket, CURL_WAIT_POLLIN, 0});
                queue.watched.push_back(object);
            }
        } else if (call.cancel != nullptr) {
            wait = std::min<std::int64_t>(wait, kCancelPollMs);
        }
        // A refresh of another queue's or thread's ends unseen by this wait.
        if (call.waiting_for_session) wait = std::min<std::int64_t>(wait, kCancelPollMs);
        // While all slots are taken, a due call must not shorten the wait: it could not be sent,
        // and the run would spin until a transfer ended.
        if (call.phase == call_phase::waiting && queue.sending < kMostSending) {
            wait = std::min(wait, ms_between(now, call.not_before));
        }
    }
    // A moment already past, say 20 ms ago, gives -20 and becomes 0, so the poll returns at once.
    return static_cast<int>(std::clamp<std::int64_t>(wait, 0, INT_MAX));
}

// One pass over everything that is ready; false when libcurl failed.
bool advance(qg_queue& queue) {
    // Cancels come before sending, so a call cancelled while it waited is never sent in the same
    // pass.
    apply_cancels(queue);
    poll_cancel_functions(queue);
    send_due(queue, queue_clock::now());
    int running = 0;
    if (curl_multi_perform(multi_of(queue), &running) != CURLM_OK) return false;
    read_finished_transfers(queue);
    return true;
}

int run(qg_queue& queue, int timeout_ms) {
    const auto until = queue_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        if (!advance(queue)) return QG_TRANSPORT;
        // Results left on the queue from earlier runs count too, so a run does not wait until they
        // are taken. A timeout of 0 means exactly one pass.
        if (!queue.finished.empty() || timeout_ms == 0) return QG_OK;
        // Catches a wake made before the wait began, and uses it up.
        if (queue.woken.exchange(false, std::memory_order_acquire)) return QG_OK;
        const auto now = queue_clock::now();
        if (now >= until) return QG_OK;
        const int wait = wait_before_next(queue, now, until);
        int ready = 0;
        if (curl_multi_poll(multi_of(queue), queue.wake_sockets.data(),
                            static_cast<unsigned int>(queue.wake_sockets.size()), wait, &ready) != CURLM_OK) {
            return QG_TRANSPORT;
        }
        // A reset that raced a fire leaves a wake-up with the flag down; taken
        // back, or every wait would end at once.
        if (ready > 0) {
            for (qg_cancel* object : queue.watched) {
                if (qg_cancel_fired(object) == 0) settle_cancel(*object);
            }
        }
        if (queue.woken.exchange(false, std::memory_order_acquire)) {
            // One more pass picks up what arrived during the wait before control goes back to the
            // game. A wake-up from a cancel leaves woken down, so the loop goes round and applies
            // it there.
            advance(queue);
            return QG_OK;
        }
    }
}

// Takes a finished call's result out of the queue.
qg_result* take_finished(qg_queue& queue, std::map<qg_call_id, std::unique_ptr<queued_call>>::iterator at) {
    // The id and the result are saved first, because erasing the entry destroys the call and
    // invalidates the iterator. The call must be finished, or its id would not be found in the
    // finished list.
    const qg_call_id id = at->first;
    qg_result* result = at->second->result.release();
    queue.calls.erase(at);
    queue.finished.erase(std::find(queue.finished.begin(), queue.finished.end(), id));
    return result;
}

}  // namespace

qg_call_id enqueue(qg_queue* queue, qg_result* result, std::unique_ptr<call_plan> plan,
                   std::unique_ptr<prepared_request> prepared, const qg_call_options* options) noexcept {
    // Takes the result over at once, so it is freed on every path that returns 0.
    owned_result owned(result);
    const queue_turn turn(queue);
    if (!turn.held()) return 0;
    try {
        auto call = std::make_unique<queued_call>();
        // The number is only taken for good when last_id is stored below; a failure before that
        // lets the next call use it.
        call->id = queue->last_id.load(std::memory_order_relaxed) + 1;
        call->result = std::move(owned);
        if (plan) {
            call->plan = std::move(plan);
            call->prepared = std::move(prepared);
            if (options != nullptr) {
                call->timeout_ms = options->timeout_ms;
                call->cancel = options->cancel;
                call->cancel_context = options->cancel_context;
            }
            // Copied per call, so qg_queue_set_retry affects calls put on later and not those
            // already here.
            call->retries = queue->retries;
            call->policy = queue->policy;
            if (call->plan->session_player != nullptr) call->session = call->plan->session_player->session;
            call->plan->session_player = nullptr;  // the handle may be closed before the call is sent
        } else {
            // Without a plan the call was refused before it could be sent; its result is ready to
            // be taken and no run is needed.
            call->phase = call_phase::finished;
        }
        const qg_call_id id = call->id;
        const bool refused = call->phase == call_phase::finished;
        if (refused) queue->finished.push_back(id);
        try {
            queue->calls.emplace(id, std::move(call));
        } catch (...) {
            // Keeps the finished list free of ids that have no entry in calls, which qg_queue_next
            // depends on.
            if (refused) queue->finished.pop_back();
            throw;
        }
        // Published only after the call is in the map, and paired with the acquire load in
        // qg_queue_cancel_all.
        queue->last_id.store(id, std::memory_order_release);
        return id;
    } catch (...) {
        return 0;
    }
}

}  // namespace qg

qg_queue::~qg_queue() {
    // Transfers leave the multi handle here, before clear() destroys the exchanges that own them.
    for (auto& entry : calls) qg::stop_sending(*this, *entry.second);
    calls.clear();
    // A session's refresh already sent is read to its end, or the rotated
    // refresh token would be lost; each has its own limit.
    while (!refreshes.empty()) {
        int running = 0;
        if (curl_multi_perform(static_cast<CURLM*>(multi), &running) != CURLM_OK) break;
        qg::read_finished_transfers(*this);
        if (!refreshes.empty() && curl_multi_poll(static_cast<CURLM*>(multi), nullptr, 0, 100, nullptr) != CURLM_OK) break;
    }
    // Reached with entries only when libcurl failed above. Each session still hears that its
    // refresh ended, so its waiting calls can go on.
    for (auto& refresh : refreshes) {
        curl_multi_remove_handle(static_cast<CURLM*>(multi), static_cast<CURL*>(refresh->running->easy()));
        qg::end_queued_refresh(*refresh->link, nullptr, refresh->issued);
    }
    refreshes.clear();
    // multi is null when qg_queue_create failed; both lists are empty then, so the loops above did
    // not use it.
    if (multi != nullptr) curl_multi_cleanup(static_cast<CURLM*>(multi));
}

extern "C" {

QG_API int QG_CALL qg_queue_create(qg_queue** out_queue) {
    return qg::run_open_call(out_queue, QG_TRANSPORT, [](qg_queue& queue) {
        qg::ensure_http_library();
        queue.multi = curl_multi_init();
        if (queue.multi == nullptr) qg::fail(QG_TRANSPORT, "libcurl could not create a multi handle");
    });
}

QG_API void QG_CALL qg_queue_free(qg_queue* queue) { delete queue; }

QG_API int QG_CALL qg_queue_set_retry(qg_queue* queue, const qg_retry_policy* policy) {
    const qg::queue_turn turn(queue);
    if (!turn.held()) return QG_INVALID_REQUEST;
    if (policy != nullptr && !qg::valid_policy(*policy)) return QG_INVALID_REQUEST;
    // A null policy turns retries off for calls added from now on.
    queue->retries = policy != nullptr;
    queue->policy = policy != nullptr ? *policy : qg_retry_policy{};
    return QG_OK;
}

QG_API int QG_CALL qg_queue_run(qg_queue* queue, int timeout_ms) {
    const qg::queue_turn turn(queue);
    if (!turn.held() || timeout_ms < 0) return QG_INVALID_REQUEST;
    try {
        return qg::run(*queue, timeout_ms);
    } catch (...) {
        return QG_TRANSPORT;  // out of memory between attempts; the calls keep their state
    }
}

QG_API qg_result* QG_CALL qg_queue_next(qg_queue* queue, qg_call_id* out_call) {
    // Cleared before any early return, so the caller reads 0 whenever no result is handed out.
    if (out_call != nullptr) *out_call = 0;
    const qg::queue_turn turn(queue);
    if (!turn.held() || queue->finished.empty()) return nullptr;
    // Results come in the order the calls finished, which need not be the order they were started.
    const qg_call_id id = queue->finished.front();
    if (out_call != nullptr) *out_call = id;
    return qg::take_finished(*queue, queue->calls.find(id));
}

QG_API qg_result* QG_CALL qg_queue_take(qg_queue* queue, qg_call_id call) {
    if (queue == nullptr) return qg::refusal("queue is NULL");
    const qg::queue_turn turn(queue);
    if (!turn.held()) return qg::refusal("queue is in use on another thread");
    const auto at = queue->calls.find(call);
    if (at == queue->calls.end()) return qg::refusal("call is not on this queue, or its result was taken already");
    // Null means the call is still under way; misuse gives a refusal result instead.
    if (at->second->phase != qg::call_phase::finished) return nullptr;
    return qg::take_finished(*queue, at);
}

QG_API int QG_CALL qg_queue_cancel(qg_queue* queue, qg_call_id call) {
    if (queue == nullptr) return QG_INVALID_REQUEST;
    try {
        // Takes the lock and not a turn, so a call can be cancelled while another thread is
        // running the queue. The cancel takes effect in the next pass, and QG_OK does not say that
        // the call was found.
        const std::lock_guard<std::mutex> guard(queue->cancel_lock);
        queue->cancels.push_back(call);
    } catch (...) {
        return QG_TRANSPORT;
    }
    // Raised after the id is in the list, so a pass that sees the flag also finds the id.
    queue->cancels_waiting.store(true, std::memory_order_release);
    curl_multi_wakeup(qg::multi_of(*queue));
    return QG_OK;
}

QG_API int QG_CALL qg_queue_cancel_all(qg_queue* queue) {
    if (queue == nullptr) return QG_INVALID_REQUEST;
    {
        const std::lock_guard<std::mutex> guard(queue->cancel_lock);
        // Covers the calls present now: with last_id at 7, calls 1 to 7 are cancelled and a call 8
        // added before the next pass is not.
        queue->cancel_up_to = queue->last_id.load(std::memory_order_acquire);
    }
    queue->cancels_waiting.store(true, std::memory_order_release);
    curl_multi_wakeup(qg::multi_of(*queue));
    return QG_OK;
}

QG_API void QG_CALL qg_queue_wake(qg_queue* queue) {
    if (queue == nullptr) return;
    // The flag is set before the wake-up, so a run whose poll returns finds it; without it the run
    // would just go on waiting.
    queue->woken.store(true, std::memory_order_release);
    curl_multi_wakeup(qg::multi_of(*queue));
}

// Finished calls whose result has not been taken are counted; session refreshes are not.
QG_API size_t QG_CALL qg_queue_pending(const qg_queue* queue) { return queue != nullptr ? queue->calls.size() : 0; }

}  // extern "C"
