#include "transport/http_exchange.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>

#include <curl/curl.h>
#include <openssl/crypto.h>

#include "core/ascii.h"
#include "core/error_mapping.h"
#include "core/failure.h"
#include "core/result.h"
#include "core/wipe.h"
#include "transport/checks.h"
#include "transport/error_reply.h"
#include "transport/transfer.h"
#include "transport/trust_store.h"
#include "transport/url.h"

namespace qg {
namespace {

struct easy_deleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
// The list holds the credential header, so every line is wiped first.
struct header_list_deleter {
    void operator()(curl_slist* list) const {
        for (curl_slist* line = list; line != nullptr; line = line->next) {
            OPENSSL_cleanse(line->data, std::strlen(line->data));
        }
        curl_slist_free_all(list);
    }
};
using header_list = std::unique_ptr<curl_slist, header_list_deleter>;

// Receives libcurl's callbacks for one exchange. The body may be a token
// reply, so no copy of it is freed unwiped: not when it grows, not at the end.
struct response_record {
    secret_text body;
    bool overflow = false;
    int retry_after = -1;
    bool head_complete = false;  // the blank line after the last status line arrived
};

// Appends to a secret text; a move to a larger block wipes the old one.
void append_wiped(secret_text& text, const char* data, size_t n) {
    std::string& body = text.value;
    if (n > body.capacity() - body.size()) {
        std::string grown;
        grown.reserve(std::max(body.size() + n, std::min(2 * body.capacity(), kReplyCap)));
        grown.append(body);
        wipe(body);
        body.swap(grown);
    }
    body.append(data, n);
}

size_t body_sink(char* data, size_t size, size_t count, void* user) {
    auto* record = static_cast<response_record*>(user);
    const size_t n = size * count;
    if (n > kReplyCap - record->body.value.size()) {
        record->overflow = true;
        return 0;
    }
    try {
        append_wiped(record->body, data, n);
    } catch (...) {
        return 0;  // libcurl ends the transfer with a write error
    }
    return n;
}

size_t header_sink(char* data, size_t size, size_t count, void* user) {
    auto* record = static_cast<response_record*>(user);
    const size_t n = size * count;
    const std::string_view line(data, n);
    if (line.substr(0, 5) == "HTTP/") {
        record->head_complete = false;  // a new status line, also after an interim 1xx head
    } else if (line == "\r\n" || line == "\n") {
        record->head_complete = true;
    }
    parse_retry_after(line, record->retry_after);
    return n;
}

int progress_check(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* limits = static_cast<const call_limits*>(user);
    return (limits->cancel != nullptr && limits->cancel(limits->cancel_context) != 0) ? 1 : 0;
}

void append_header(header_list& list, const std::string& line) {
    curl_slist* extended = curl_slist_append(list.get(), line.c_str());
    if (extended == nullptr) throw std::bad_alloc();
    list.release();
    list.reset(extended);
}

template <typename Value>
void set_option(CURL* easy, CURLoption option, Value value) {
    if (curl_easy_setopt(easy, option, value) != CURLE_OK) fail(QG_TRANSPORT, "libcurl refused a transfer option");
}

bool is_success(long status) { return status >= 200 && status <= 299; }

// The step a transfer failed in, by libcurl's code. `quote`: libcurl's own
// message for the code speaks only of the host or the connection, so it may
// follow; other messages are left out. A failed peer verification's message
// may quote the certificate's subject, which the peer chose.
struct transfer_step {
    CURLcode code;
    const char* step;
    bool quote;
};

constexpr transfer_step kTransferSteps[] = {
    {CURLE_COULDNT_RESOLVE_HOST, "name lookup failed", true},
    {CURLE_COULDNT_RESOLVE_PROXY, "name lookup of the proxy failed", true},
    {CURLE_COULDNT_CONNECT, "connecting failed", true},
    {CURLE_OPERATION_TIMEDOUT, "the call's time budget ran out during the transfer", true},
    {CURLE_ABORTED_BY_CALLBACK, "the cancel function asked to stop during the transfer", false},
    {CURLE_PEER_FAILED_VERIFICATION, "the server's TLS certificate was not accepted", false},
    {CURLE_SSL_CONNECT_ERROR, "the TLS handshake failed", true},
    {CURLE_SSL_CACERT_BADFILE, "the TLS trust store could not be read", true},
    {CURLE_SSL_CERTPROBLEM, "the TLS client certificate could not be used", true},
    {CURLE_SSL_CIPHER, "no TLS cipher could be agreed", true},
    {CURLE_SSL_ENGINE_NOTFOUND, "the TLS engine could not be set up", false},
    {CURLE_SSL_ENGINE_SETFAILED, "the TLS engine could not be set up", false},
    {CURLE_SSL_ENGINE_INITFAILED, "the TLS engine could not be set up", false},
    {CURLE_SEND_ERROR, "sending the request failed", true},
    {CURLE_RECV_ERROR, "receiving the reply failed", true},
    {CURLE_GOT_NOTHING, "the server closed the connection without replying", false},
    {CURLE_PARTIAL_FILE, "the reply was cut off before its end", false},
    {CURLE_WEIRD_SERVER_REPLY, "the server's reply is not HTTP", true},
    {CURLE_HTTP2, "the HTTP/2 exchange failed", false},
    {CURLE_HTTP2_STREAM, "the HTTP/2 stream failed", false},
    {CURLE_WRITE_ERROR, "the reply could not be stored", false},
    {CURLE_BAD_CONTENT_ENCODING, "the reply's content encoding is not understood", false},
    {CURLE_UNSUPPORTED_PROTOCOL, "the server's reply is not in an HTTP version libcurl accepts", true},
    {CURLE_URL_MALFORMAT, "libcurl refused the request URL", false},
    {CURLE_OUT_OF_MEMORY, "libcurl ran out of memory", false},
};

// Raises the failure of a transfer that did not end well. libcurl's message
// may name the host, never a credential (those travel in headers and bodies,
// which its messages do not quote); it is left out all the same should it
// ever hold the credential of this request.
[[noreturn]] void fail_transfer(CURLcode code, const response_record& record, int status, const char* message,
                                std::string_view credential) {
    qg_error category = QG_TRANSPORT;
    if (code == CURLE_ABORTED_BY_CALLBACK) {
        category = QG_CANCELLED;
    } else if (code == CURLE_OPERATION_TIMEDOUT) {
        category = QG_TIMEOUT;
    } else if (record.overflow && !is_success(status)) {
        // An oversized error page (a proxy's, a CDN's) still says what its
        // status says; only its body, and so the error code, is lost.
        failure raised{error_from_status(status), status, record.retry_after};
        raised.detail.append("the service answered with status ");
        raised.detail.append(status);
        raised.detail.append(" and a reply longer than ");
        raised.detail.append(kReplyCap);
        raised.detail.append(" bytes");
        throw raised;
    } else if (record.overflow) {
        fail(QG_PROTOCOL, "the reply is longer than ", kReplyCap, " bytes");
    }

    failure raised{category, 0, -1};
    const transfer_step* step = nullptr;
    for (const auto& entry : kTransferSteps) {
        if (entry.code == code) step = &entry;
    }
    raised.detail.append(step != nullptr ? step->step : "the transfer failed");
    raised.detail.append(" (libcurl ");
    raised.detail.append(static_cast<int>(code));
    std::string_view said(message);
    while (!said.empty() && (said.back() == '\n' || said.back() == '\r')) said.remove_suffix(1);
    // Only printable ASCII is passed on: no escape sequence reaches a log.
    const bool quotable = step != nullptr && step->quote && !said.empty() &&
                          (credential.empty() || said.find(credential) == std::string_view::npos) &&
                          std::all_of(said.begin(), said.end(), ascii::is_printable);
    if (quotable) {
        raised.detail.append(": ");
        raised.detail.append(said);
    }
    raised.detail.append(")");
    throw raised;
}

// The JSON library's message quotes the reply, so it is not passed on.
owned_json read_reply(std::string_view body) {
    try {
        return parse_json(body);
    } catch (const nlohmann::json::parse_error&) {
        fail(QG_PROTOCOL, body.empty() ? "the 2xx reply is empty" : "the reply is not valid JSON");
    }
}

owned_json unwrap_envelope(owned_json& reply) {
    if (!reply.is_object()) fail(QG_PROTOCOL, "the reply is not an object");
    const auto succeeded = reply.find("succeeded");
    if (succeeded == reply.end()) reject_member("succeeded", "is missing");
    if (!succeeded->is_boolean()) reject_member("succeeded", "is not a boolean");
    if (!succeeded->get<bool>()) reject_member("succeeded", "is false in a 2xx reply");
    const auto data = reply.find("data");
    if (data == reply.end()) reject_member("data", "is missing");
    return owned_json(std::move(*data));
}

}  // namespace

void ensure_http_library() {
    static std::once_flag once;
    static CURLcode status = CURLE_FAILED_INIT;
    std::call_once(once, [] { status = curl_global_init(CURL_GLOBAL_ALL); });
    if (status != CURLE_OK) fail(QG_TRANSPORT, "libcurl could not be initialised");
}

call_limits make_call_limits(const qg_call_options* options) {
    call_limits limits;
    if (options != nullptr) {
        limits.timeout_ms = options->timeout_ms;
        limits.cancel = options->cancel;
        limits.cancel_context = options->cancel_context;
    }
    if (limits.timeout_ms < 0) refuse("timeout_ms", "is negative");
    const int budget = limits.timeout_ms == 0 ? kDefaultTimeoutMs : limits.timeout_ms;
    limits.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(budget);
    return limits;
}

// The parts of one exchange that libcurl points to while it runs; they stay
// where they are until the handle is gone.
struct exchange::state {
    char message[CURL_ERROR_SIZE] = {};  // libcurl's error buffer; outlives the handle
    header_list headers;
    response_record record;
    call_limits limits;  // the progress check's copy
    std::string_view credential;
    bool envelope = true;
    bool allow_empty = false;
    anchors_in_use anchors;
    std::unique_ptr<CURL, easy_deleter> easy;  // last: cleaned up first
};

exchange::exchange(const exchange_request& request, const call_limits& limits) : state_(std::make_unique<state>()) {
    ensure_http_library();
    state& s = *state_;
    s.limits = limits;
    s.credential = request.credential;
    s.envelope = request.envelope;
    s.allow_empty = request.allow_empty;
    s.easy.reset(curl_easy_init());
    if (!s.easy) fail(QG_TRANSPORT, "libcurl could not create a transfer");

    append_header(s.headers, "Accept: application/json");
    if (request.auth_prefix != nullptr) {
        if (!is_header_value(request.credential)) refuse("credential", "is empty or has a control byte");
        secret_text line;
        line.value.reserve(std::strlen(request.auth_prefix) + request.credential.size());
        line.value.append(request.auth_prefix).append(request.credential);
        append_header(s.headers, line.value);
    }
    if (request.body != nullptr) {
        append_header(s.headers, std::string("Content-Type: ") + request.content_type);
    }

    CURL* handle = s.easy.get();
    set_option(handle, CURLOPT_ERRORBUFFER, static_cast<char*>(s.message));
    set_option(handle, CURLOPT_URL, request.url.c_str());
    set_option(handle, CURLOPT_HTTPHEADER, s.headers.get());
    set_option(handle, CURLOPT_FOLLOWLOCATION, 0L);
    set_option(handle, CURLOPT_NOSIGNAL, 1L);
    // Every exchange is a world of its own, also beside others on one multi
    // handle: its own connection, name lookup and TLS session.
    set_option(handle, CURLOPT_FRESH_CONNECT, 1L);
    set_option(handle, CURLOPT_FORBID_REUSE, 1L);
    set_option(handle, CURLOPT_DNS_CACHE_TIMEOUT, 0L);
    set_option(handle, CURLOPT_SSL_SESSIONID_CACHE, 0L);
    // A proxy from the environment would carry a loopback call, credential
    // and all, off this machine; elsewhere proxies are honoured.
    if (has_loopback_host(request.url)) set_option(handle, CURLOPT_PROXY, "");

    if (limits.cancel != nullptr && limits.cancel(limits.cancel_context) != 0) {
        fail(QG_CANCELLED, "the cancel function asked to stop before sending");
    }
    // Before the budget is read: parsing a changed CA file counts against it,
    // as libcurl's own loading inside the transfer would.
    s.anchors = use_trust_store(handle, request.url);
    const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(
                               limits.deadline - std::chrono::steady_clock::now())
                               .count();
    if (remaining < 1) fail(QG_TIMEOUT, "the call's time budget ran out before sending");
    set_option(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(remaining < INT_MAX ? remaining : INT_MAX));

    set_option(handle, CURLOPT_WRITEFUNCTION, &body_sink);
    set_option(handle, CURLOPT_WRITEDATA, static_cast<void*>(&s.record));
    set_option(handle, CURLOPT_HEADERFUNCTION, &header_sink);
    set_option(handle, CURLOPT_HEADERDATA, static_cast<void*>(&s.record));
    set_option(handle, CURLOPT_XFERINFOFUNCTION, &progress_check);
    set_option(handle, CURLOPT_XFERINFODATA, static_cast<void*>(&s.limits));
    set_option(handle, CURLOPT_NOPROGRESS, 0L);

    if (request.body != nullptr) {
        set_option(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
        set_option(handle, CURLOPT_POSTFIELDS, request.body->data());
    }
}

exchange::~exchange() = default;

void* exchange::easy() const noexcept { return state_->easy.get(); }

owned_json exchange::finish(qg_result& result, int curl_code) {
    state& s = *state_;
    const auto outcome = static_cast<CURLcode>(curl_code);
    long status = 0;
    curl_easy_getinfo(s.easy.get(), CURLINFO_RESPONSE_CODE, &status);
    result.http_status = static_cast<int>(status);

    if (outcome != CURLE_OK) fail_transfer(outcome, s.record, result.http_status, s.message, s.credential);
    // libcurl reports a connection closed inside the header block as a
    // complete reply without body; such a reply never arrived.
    if (!s.record.head_complete) fail(QG_TRANSPORT, "the connection closed inside the reply's header block");

    const std::string& body = s.record.body.value;
    if (!is_success(status)) {
        if (s.envelope) result.error_code = read_error_code(body);
        failure raised{error_from_status(result.http_status), result.http_status, s.record.retry_after};
        raised.detail.append("the service answered with status ");
        raised.detail.append(result.http_status);
        throw raised;
    }
    if (s.allow_empty && body.empty()) return nullptr;

    owned_json reply = read_reply(body);
    if (!s.envelope) return reply;
    return unwrap_envelope(reply);
}

owned_json http_exchange(qg_result& result, const exchange_request& request,
                         const call_limits& limits) {
    exchange running(request, limits);
    const CURLcode outcome = perform_transfer(static_cast<CURL*>(running.easy()), limits);
    return running.finish(result, outcome);
}

}  // namespace qg
