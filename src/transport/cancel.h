// The library's own cancel object (qg_cancel): a flag any thread raises, and
// the calls waiting on it, which it wakes at once instead of being polled.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "quorvel_game.h"

namespace qg {

// One running wait on a cancel object (a transfer, the redirect receiver's
// wait): how to wake it. Lives on the caller's stack, so a call allocates
// nothing to be woken. `wake` runs on the firing thread, under the object's
// lock: it must only signal, never block.
struct cancel_waiter {
    void (*wake)(void* target) = nullptr;
    void* target = nullptr;
    cancel_waiter* next = nullptr;
};

}  // namespace qg

struct qg_cancel {
    std::atomic<bool> fired{false};
    std::mutex lock;  // guards waiters; woken waits under it
    std::condition_variable woken;
    qg::cancel_waiter* waiters = nullptr;
};

namespace qg {

// The cancel object behind a call's cancel function and context, when they
// are the library's own function and a non-NULL object; else NULL.
qg_cancel* own_cancel_object(qg_cancel_fn cancel, void* context) noexcept;

// While it lives, a fire of `cancel` calls wake(target): for a transfer,
// curl_multi_wakeup on its multi handle. A NULL `cancel` watches nothing.
class cancel_watch {
public:
    cancel_watch(qg_cancel* cancel, void (*wake)(void* target), void* target) noexcept;
    ~cancel_watch();
    cancel_watch(const cancel_watch&) = delete;
    cancel_watch& operator=(const cancel_watch&) = delete;

private:
    qg_cancel* cancel_;
    cancel_waiter waiter_;
};

}  // namespace qg
