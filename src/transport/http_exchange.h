// One HTTP request over libcurl, with the call's time budget, cancellation,
// the reply cap, and the classification of every way it can fail.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "quorvel_game.h"
#include "transport/owned_json.h"
#include "transport/reply_buffer.h"
#include "transport/reply_shape.h"

namespace qg {

struct call_limits {
    int timeout_ms = 0;
    qg_cancel_fn cancel = nullptr;
    void* cancel_context = nullptr;
    std::chrono::steady_clock::time_point deadline;
};

constexpr int kDefaultTimeoutMs = 20000;

// libcurl's global initialisation, once per process; raises failure
// {transport} whenever it has failed.
void ensure_http_library();

// Reads the caller's options (NULL allowed); a negative timeout is invalid_request.
call_limits make_call_limits(const qg_call_options* options);

struct exchange_request {
    exchange_request(const std::string& url_, const char* auth_prefix_, std::string_view credential_,
                     const std::string* body_, const char* content_type_, bool envelope_, bool allow_empty_,
                     const reply_shape* reads_ = nullptr)
        : url(url_), auth_prefix(auth_prefix_), credential(credential_), body(body_), content_type(content_type_),
          envelope(envelope_), allow_empty(allow_empty_), reads(reads_) {}

    const std::string& url;
    const char* auth_prefix;      // NULL: no credential header
    std::string_view credential;  // appended to auth_prefix
    const std::string* body;      // NULL: a GET
    const char* content_type;     // of the body
    bool envelope;                // unwrap {"succeeded":true,"data":...}
    bool allow_empty;             // an empty 2xx reply is JSON null
    const reply_shape* reads;     // what the call reads of the reply ("data"); NULL: all of it
};

// One exchange in two halves, so that a blocking call and a queued one share
// everything but the waiting: made, it is a configured easy handle (the
// credential checked, cancel and budget looked at before anything is sent);
// `finish` reads libcurl's outcome into the result. `request`'s body must
// outlive it.
class exchange {
public:
    exchange(const exchange_request& request, const call_limits& limits);
    ~exchange();
    exchange(const exchange&) = delete;
    exchange& operator=(const exchange&) = delete;

    void* easy() const noexcept;  // the CURL* to run
    // Records the HTTP status (and the server's error code) in `result`;
    // returns the reply (its "data" when enveloped) or raises failure.
    owned_json finish(qg_result& result, int curl_code);

private:
    struct state;
    std::unique_ptr<state> state_;
};

// A 2xx reply's body (its blocks) as the exchange reads it: the envelope
// unwrapped, of "data" only what `reads` reads (NULL: all of it).
owned_json read_success_reply(const std::string_view* blocks, size_t count, bool envelope, bool allow_empty,
                              const reply_shape* reads);

// Performs the request; records the HTTP status (and, for enveloped calls, the
// server's error code) in `result`; returns the reply (its "data" when
// enveloped) or raises failure.
owned_json http_exchange(qg_result& result, const exchange_request& request,
                         const call_limits& limits);

}  // namespace qg
