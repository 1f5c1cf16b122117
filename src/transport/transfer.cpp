#include "transport/transfer.h"

#include <memory>

#include "core/failure.h"
#include "transport/cancel.h"

namespace qg {
namespace {

// The cancel object wakes the wait itself; only libcurl's timers end it otherwise.
constexpr int kWakeableWaitMs = 1000;

struct multi_deleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

// The easy handle leaves the multi handle before either is cleaned up.
struct added_handle {
    CURLM* multi;
    CURL* easy;
    ~added_handle() { curl_multi_remove_handle(multi, easy); }
};

bool cancel_requested(const call_limits& limits) {
    return limits.cancel != nullptr && limits.cancel(limits.cancel_context) != 0;
}

}  // namespace

CURLcode perform_transfer(CURL* easy, const call_limits& limits) {
    // Nothing to poll or wake: libcurl's own loop, whose multi handle is
    // smaller and cheaper to set up than one made here (about 8,000
    // instructions a call).
    if (limits.cancel == nullptr) return curl_easy_perform(easy);

    const std::unique_ptr<CURLM, multi_deleter> multi(curl_multi_init());
    if (!multi) fail(QG_TRANSPORT, "libcurl could not create a transfer");
    if (curl_multi_add_handle(multi.get(), easy) != CURLM_OK) fail(QG_TRANSPORT, "libcurl could not start the transfer");
    const added_handle added{multi.get(), easy};

    // The library's own object is watched beside the transfer's sockets: its
    // fire ends the wait at once.
    qg_cancel* const object = own_cancel_object(limits.cancel, limits.cancel_context);
    curl_waitfd watched{};
    if (object != nullptr) {
        watched.fd = static_cast<curl_socket_t>(cancel_socket(*object));
        watched.events = CURL_WAIT_POLLIN;
    }
    const unsigned watched_count = object != nullptr ? 1 : 0;
    const int wait_ms = object != nullptr ? kWakeableWaitMs : kCancelPollMs;

    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) fail(QG_TRANSPORT, "libcurl could not run the transfer");
        if (running == 0) break;
        if (cancel_requested(limits)) return CURLE_ABORTED_BY_CALLBACK;
        watched.revents = 0;
        if (curl_multi_poll(multi.get(), object != nullptr ? &watched : nullptr, watched_count, wait_ms, nullptr) != CURLM_OK) {
            fail(QG_TRANSPORT, "libcurl could not wait for the transfer");
        }
        if (watched.revents != 0 && qg_cancel_fired(object) == 0) settle_cancel(*object);
    }
    int queued = 0;
    while (const CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy) return message->data.result;
    }
    fail(QG_TRANSPORT, "libcurl ended the transfer without its outcome");
}

}  // namespace qg
