// The base URL rule: anything may come in; what comes out is scheme, "://",
// host and optional port, https or loopback http, without a trailing '/', and
// normalising it again changes nothing.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/failure.h"
#include "fuzz_check.h"
#include "transport/url.h"

namespace {

bool starts_with(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

bool loopback_http(const std::string& url) {
    for (const char* host : {"http://127.0.0.1", "http://[::1]", "http://localhost"}) {
        const std::string prefix(host);
        if (starts_with(url, host) && (url.size() == prefix.size() || url[prefix.size()] == ':')) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string text(input.c_str());  // what a caller's C string would hold
    std::string url;
    try {
        url = qg::normalise_base_url(input.c_str());
    } catch (const qg::failure& f) {
        FUZZ_CHECK(f.category == QG_INVALID_REQUEST);
        return 0;
    }
    FUZZ_CHECK(url == text || url + "/" == text);
    FUZZ_CHECK(!url.empty() && url.back() != '/');
    FUZZ_CHECK(starts_with(url, "https://") || loopback_http(url));
    FUZZ_CHECK(url.find_first_of("?#@\\ \t\r\n") == std::string::npos);
    FUZZ_CHECK(qg::normalise_base_url(url.c_str()) == url);
    return 0;
}
