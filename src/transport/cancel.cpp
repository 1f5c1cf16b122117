#include "transport/cancel.h"

#include <chrono>
#include <thread>

#include "core/call_frame.h"
#include "core/failure.h"
#include "platform/loopback_socket.h"

namespace qg {

qg_cancel* own_cancel_object(qg_cancel_fn cancel, void* context) noexcept {
    return cancel == &qg_cancel_fired ? static_cast<qg_cancel*>(context) : nullptr;
}

platform::socket_handle cancel_socket(const qg_cancel& cancel) noexcept { return cancel.signal.handle(); }

// The signal's level is made to match the flag: drained, then raised again if
// a fire came in between.
void settle_cancel(qg_cancel& cancel) noexcept {
    cancel.signal.drain();
    if (cancel.fired.load(std::memory_order_acquire)) cancel.signal.raise();
}

}  // namespace qg

extern "C" {

QG_API int QG_CALL qg_cancel_create(qg_cancel** out_cancel) {
    return qg::run_open_call(out_cancel, QG_TRANSPORT, [](qg_cancel& cancel) {
        if (!cancel.network.started()) qg::fail(QG_TRANSPORT, "the system's sockets could not be started");
        if (!cancel.signal.open()) qg::fail(QG_TRANSPORT, "no wake-up signal could be made");
    });
}

// Async-signal-safe: two atomic updates, a store and one write to the
// signal. `firing` is raised before the flag, so a waiter that sees the flag
// and frees the object at once waits in qg_cancel_free until this returns.
QG_API void QG_CALL qg_cancel_fire(qg_cancel* cancel) {
    if (cancel == nullptr) return;
    cancel->firing.fetch_add(1, std::memory_order_acq_rel);
    cancel->fired.store(true, std::memory_order_release);
    cancel->signal.raise();
    cancel->firing.fetch_sub(1, std::memory_order_acq_rel);
}

QG_API void QG_CALL qg_cancel_reset(qg_cancel* cancel) {
    if (cancel == nullptr) return;
    cancel->fired.store(false, std::memory_order_release);
    qg::settle_cancel(*cancel);
}

QG_API void QG_CALL qg_cancel_free(qg_cancel* cancel) {
    if (cancel == nullptr) return;
    while (cancel->firing.load(std::memory_order_acquire) != 0) std::this_thread::yield();
    delete cancel;
}

QG_API int QG_CALL qg_cancel_fired(void* cancel) {
    return cancel != nullptr && static_cast<const qg_cancel*>(cancel)->fired.load(std::memory_order_acquire) ? 1 : 0;
}

QG_API qg_cancel_fn QG_CALL qg_cancel_function(void) { return &qg_cancel_fired; }

QG_API int QG_CALL qg_cancel_wait(qg_cancel* cancel, int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms > 0 ? timeout_ms : 0);
    if (cancel == nullptr) {
        std::this_thread::sleep_until(deadline);  // nothing can end it early
        return 0;
    }
    for (;;) {
        if (qg_cancel_fired(cancel) != 0) return 1;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return 0;
        qg::platform::wait_entry entry{qg::cancel_socket(*cancel)};
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
        // A failed wait leaves the flag as the answer, as a signal cutting it short does.
        if (!qg::platform::wait_readable(&entry, 1, static_cast<int>(left))) return qg_cancel_fired(cancel);
        if (entry.ready && qg_cancel_fired(cancel) == 0) qg::settle_cancel(*cancel);
    }
}

}  // extern "C"
