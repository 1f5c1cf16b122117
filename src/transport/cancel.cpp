/*
 * Lets one thread stop calls that run on others. Firing raises a flag for callers that poll, then
 * wakes the registered waiters and the threads blocked in qg_cancel_wait. A watch is linked into
 * the waiter list for its lifetime, so the cancel object must outlive it.
 */
#include "transport/cancel.h"

#include <chrono>
#include <thread>

#include "core/call_frame.h"

namespace qg {

qg_cancel* own_cancel_object(qg_cancel_fn cancel, void* context) noexcept {
    return cancel == &qg_cancel_fired ? static_cast<qg_cancel*>(context) : nullptr;
}

// Does not look at the flag: on an object already fired, wake is not called, so the caller must
// read the flag after registering.
cancel_watch::cancel_watch(qg_cancel* cancel, void (*wake)(void* target), void* target) noexcept : cancel_(cancel) {
    if (cancel_ == nullptr) return;
    waiter_.wake = wake;
    waiter_.target = target;
    const std::lock_guard<std::mutex> guard(cancel_->lock);
    waiter_.next = cancel_->waiters;
    cancel_->waiters = &waiter_;
}

// Taking the lock waits out a fire that is walking the list; afterwards this watch's wake can no
// longer run, so its target may be destroyed.
cancel_watch::~cancel_watch() {
    if (cancel_ == nullptr) return;
    const std::lock_guard<std::mutex> guard(cancel_->lock);
    for (cancel_waiter** link = &cancel_->waiters; *link != nullptr; link = &(*link)->next) {
        if (*link == &waiter_) {
            *link = waiter_.next;
            break;
        }
    }
}

}  // namespace qg

extern "C" {

QG_API int QG_CALL qg_cancel_create(qg_cancel** out_cancel) {
    return qg::run_open_call(out_cancel, QG_TRANSPORT, [](qg_cancel&) {});
}

// The flag is raised before the waiters are woken, so a transfer that
// registers after this reads it raised, and one registered before is woken.
QG_API void QG_CALL qg_cancel_fire(qg_cancel* cancel) {
    if (cancel == nullptr) return;
    cancel->fired.store(true, std::memory_order_release);
    {
        // Needed even with no waiters listed: a thread in qg_cancel_wait that read the flag as
        // down holds this lock until it sleeps, so the notify below cannot come before that sleep
        // and be lost.
        const std::lock_guard<std::mutex> guard(cancel->lock);
        for (qg::cancel_waiter* waiter = cancel->waiters; waiter != nullptr; waiter = waiter->next) {
            waiter->wake(waiter->target);
        }
    }
    cancel->woken.notify_all();
}

QG_API void QG_CALL qg_cancel_reset(qg_cancel* cancel) {
    if (cancel != nullptr) cancel->fired.store(false, std::memory_order_release);
}

QG_API void QG_CALL qg_cancel_free(qg_cancel* cancel) { delete cancel; }

QG_API int QG_CALL qg_cancel_fired(void* cancel) {
    return cancel != nullptr && static_cast<const qg_cancel*>(cancel)->fired.load(std::memory_order_acquire) ? 1 : 0;
}

QG_API qg_cancel_fn QG_CALL qg_cancel_function(void) { return &qg_cancel_fired; }

QG_API int QG_CALL qg_cancel_wait(qg_cancel* cancel, int timeout_ms) {
    const auto wait = std::chrono::milliseconds(timeout_ms > 0 ? timeout_ms : 0);
    if (cancel == nullptr) {
        std::this_thread::sleep_for(wait);  // nothing can end it early
        return 0;
    }
    try {
        std::unique_lock<std::mutex> lock(cancel->lock);
        cancel->woken.wait_for(lock, wait, [cancel] { return cancel->fired.load(std::memory_order_acquire); });
    } catch (...) {
        // A lock that cannot be taken leaves the flag as the answer.
    }
    return qg_cancel_fired(cancel);
}

}  // extern "C"
