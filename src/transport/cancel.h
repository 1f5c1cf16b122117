// The library's own cancel object (qg_cancel): a flag any thread raises, and
// the calls waiting on it, which it wakes at once instead of being polled.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

#include <curl/curl.h>

#include "quorvel_game.h"

namespace qg {

// One running transfer that waits on a cancel object; lives on the caller's
// stack, so a call allocates nothing to be woken.
struct cancel_waiter {
    CURLM* multi = nullptr;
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

// While it lives, a fire of `cancel` wakes curl_multi_poll on `multi`.
class cancel_watch {
public:
    cancel_watch(qg_cancel* cancel, CURLM* multi) noexcept;
    ~cancel_watch();
    cancel_watch(const cancel_watch&) = delete;
    cancel_watch& operator=(const cancel_watch&) = delete;

private:
    qg_cancel* cancel_;
    cancel_waiter waiter_;
};

}  // namespace qg
