#include "transport/http_exchange.h"

#include <climits>
#include <memory>
#include <mutex>

#include <curl/curl.h>

#include "core/error_mapping.h"
#include "core/failure.h"
#include "core/result.h"
#include "transport/checks.h"
#include "transport/error_reply.h"
#include "transport/url.h"
#include "transport/trust_store.h"

namespace qg {
namespace {

struct easy_deleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct header_list_deleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using header_list = std::unique_ptr<curl_slist, header_list_deleter>;

// Receives libcurl's callbacks for one exchange.
struct response_record {
    std::string body;
    bool overflow = false;
    int retry_after = -1;
    bool head_complete = false;  // the blank line after the last status line arrived
};

size_t body_sink(char* data, size_t size, size_t count, void* user) {
    auto* record = static_cast<response_record*>(user);
    const size_t n = size * count;
    if (n > kReplyCap - record->body.size()) {
        record->overflow = true;
        return 0;
    }
    try {
        record->body.append(data, n);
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
    if (curl_easy_setopt(easy, option, value) != CURLE_OK) fail(QG_TRANSPORT);
}

bool is_success(long status) { return status >= 200 && status <= 299; }

failure failure_of_transfer(CURLcode code, const response_record& record, int status) {
    if (code == CURLE_ABORTED_BY_CALLBACK) return {QG_CANCELLED, 0, -1};
    if (code == CURLE_OPERATION_TIMEDOUT) return {QG_TIMEOUT, 0, -1};
    // An oversized error page (a proxy's, a CDN's) still says what its
    // status says; only its body, and so the error code, is lost.
    if (record.overflow && !is_success(status)) return {error_from_status(status), status, record.retry_after};
    if (record.overflow) return {QG_PROTOCOL, 0, -1};
    return {QG_TRANSPORT, 0, -1};
}

owned_json unwrap_envelope(owned_json& reply) {
    // at() on a non-object, a missing member and get<bool>() on a non-boolean
    // all raise the JSON library's exception, which the call frame reports as
    // protocol.
    if (!reply.at("succeeded").get<bool>()) fail(QG_PROTOCOL);
    const auto data = reply.find("data");
    if (data == reply.end()) fail(QG_PROTOCOL);
    return owned_json(std::move(*data));
}

}  // namespace

void ensure_http_library() {
    static std::once_flag once;
    static CURLcode status = CURLE_FAILED_INIT;
    std::call_once(once, [] { status = curl_global_init(CURL_GLOBAL_ALL); });
    if (status != CURLE_OK) fail(QG_TRANSPORT);
}

call_limits make_call_limits(const qg_call_options* options) {
    call_limits limits;
    if (options != nullptr) {
        limits.timeout_ms = options->timeout_ms;
        limits.cancel = options->cancel;
        limits.cancel_context = options->cancel_context;
    }
    if (limits.timeout_ms < 0) fail(QG_INVALID_REQUEST);
    const int budget = limits.timeout_ms == 0 ? kDefaultTimeoutMs : limits.timeout_ms;
    limits.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(budget);
    return limits;
}

owned_json http_exchange(qg_result& result, const exchange_request& request,
                         const call_limits& limits) {
    ensure_http_library();
    std::unique_ptr<CURL, easy_deleter> easy(curl_easy_init());
    if (!easy) fail(QG_TRANSPORT);

    header_list headers;
    append_header(headers, "Accept: application/json");
    if (request.auth_prefix != nullptr) {
        if (!is_header_value(request.credential)) fail(QG_INVALID_REQUEST);
        std::string line(request.auth_prefix);
        line.append(request.credential);
        append_header(headers, line);
    }
    if (request.body != nullptr) {
        append_header(headers, std::string("Content-Type: ") + request.content_type);
    }

    response_record record;
    CURL* handle = easy.get();
    set_option(handle, CURLOPT_URL, request.url.c_str());
    set_option(handle, CURLOPT_HTTPHEADER, headers.get());
    set_option(handle, CURLOPT_FOLLOWLOCATION, 0L);
    set_option(handle, CURLOPT_NOSIGNAL, 1L);
    // A proxy from the environment would carry a loopback call, credential
    // and all, off this machine; elsewhere proxies are honoured.
    if (has_loopback_host(request.url)) set_option(handle, CURLOPT_PROXY, "");

    if (limits.cancel != nullptr && limits.cancel(limits.cancel_context) != 0) fail(QG_CANCELLED);
    // Before the budget is read: parsing a changed CA file counts against it,
    // as libcurl's own loading inside the transfer would.
    const anchors_in_use anchors = use_trust_store(handle, request.url);
    const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(
                               limits.deadline - std::chrono::steady_clock::now())
                               .count();
    if (remaining < 1) fail(QG_TIMEOUT);
    set_option(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(remaining < INT_MAX ? remaining : INT_MAX));

    set_option(handle, CURLOPT_WRITEFUNCTION, &body_sink);
    set_option(handle, CURLOPT_WRITEDATA, static_cast<void*>(&record));
    set_option(handle, CURLOPT_HEADERFUNCTION, &header_sink);
    set_option(handle, CURLOPT_HEADERDATA, static_cast<void*>(&record));
    set_option(handle, CURLOPT_XFERINFOFUNCTION, &progress_check);
    set_option(handle, CURLOPT_XFERINFODATA, const_cast<call_limits*>(&limits));
    set_option(handle, CURLOPT_NOPROGRESS, 0L);

    if (request.body != nullptr) {
        set_option(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
        set_option(handle, CURLOPT_POSTFIELDS, request.body->data());
    }

    const CURLcode outcome = curl_easy_perform(handle);
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    result.http_status = static_cast<int>(status);

    if (outcome != CURLE_OK) throw failure_of_transfer(outcome, record, result.http_status);
    // libcurl reports a connection closed inside the header block as a
    // complete reply without body; such a reply never arrived.
    if (!record.head_complete) fail(QG_TRANSPORT);

    if (!is_success(status)) {
        if (request.envelope) result.error_code = read_error_code(record.body);
        throw failure{error_from_status(result.http_status), result.http_status, record.retry_after};
    }
    if (request.allow_empty && record.body.empty()) return nullptr;

    owned_json reply = parse_json(record.body);
    if (!request.envelope) return reply;
    return unwrap_envelope(reply);
}

}  // namespace qg
