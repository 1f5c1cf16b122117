// The redirect URI check, through qg_login_begin: every refusal is
// invalid_request; an accepted URI holds none of the refused characters, has
// a scheme, and when that scheme is http its host is a loopback host; the
// authorization URL carries it percent-encoded.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "quorvel_game.h"
#include "transport/url.h"

namespace {

bool starts_with(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string uri(input.c_str());
    qg_login* login = nullptr;
    const int outcome = qg_login_begin("https://store.example", "client", input.c_str(), static_cast<int>(size & 1),
                                       &login);
    if (outcome != QG_OK) {
        FUZZ_CHECK(outcome == QG_INVALID_REQUEST);
        FUZZ_CHECK(login == nullptr);
        return 0;
    }
    FUZZ_CHECK(login != nullptr);
    FUZZ_CHECK(uri.find_first_of("?#@*\\\r\n\t ") == std::string::npos);
    const size_t colon = uri.find(':');
    FUZZ_CHECK(colon != std::string::npos && colon > 0);
    if (starts_with(uri, "http:")) {
        FUZZ_CHECK(starts_with(uri, "http://127.0.0.1") || starts_with(uri, "http://[::1]") ||
                   starts_with(uri, "http://localhost"));
    }
    const std::string url = qg_login_url(login);
    FUZZ_CHECK(url.find("&redirect_uri=" + qg::percent_encode(uri) + "&scope=") != std::string::npos);
    qg_login_close(login);
    return 0;
}
