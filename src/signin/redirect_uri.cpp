#include "signin/redirect_uri.h"

#include <string>
#include <string_view>

#include "core/failure.h"
#include "transport/checks.h"
#include "transport/url.h"

namespace qg {
namespace {

// Query, fragment, user information, wildcards and whitespace have no place
// in a redirect that is compared byte for byte with the callback.
constexpr std::string_view kRefusedCharacters = "?#@*\\\r\n\t ";

constexpr std::string_view kSchemeCharacters = "abcdefghijklmnopqrstuvwxyz0123456789.+-";

// The store's own applications; a game must not receive their callbacks.
constexpr std::string_view kReservedSchemes[] = {
    "com.quorvel.gamestore.desktop",
    "com.quorvel.gamestore.mobile",
};

void check_web_redirect(std::string_view uri, size_t colon) {
    if (uri.substr(colon + 1, 2) != "//") fail(QG_INVALID_REQUEST);
    const size_t path = uri.find('/', colon + 3);
    if (path == std::string_view::npos || path + 1 >= uri.size()) fail(QG_INVALID_REQUEST);
    // Scheme and authority follow the base URL rules (http only on loopback);
    // the normalised form is a test only.
    normalise_base_url(std::string(uri.substr(0, path)).c_str());
}

void check_private_scheme(std::string_view scheme) {
    if (scheme.find('.') == std::string_view::npos) fail(QG_INVALID_REQUEST);
    for (std::string_view reserved : kReservedSchemes) {
        if (scheme == reserved) fail(QG_INVALID_REQUEST);
    }
    if (scheme.find_first_not_of(kSchemeCharacters) != std::string_view::npos) fail(QG_INVALID_REQUEST);
}

}  // namespace

void check_redirect_uri(const char* text) {
    const std::string_view uri(check_present(text, "redirect_uri"));
    if (uri.find_first_of(kRefusedCharacters) != std::string_view::npos) fail(QG_INVALID_REQUEST);
    const size_t colon = uri.find(':');
    if (colon == std::string_view::npos || colon == 0) fail(QG_INVALID_REQUEST);
    // Compared exactly: "HTTP" is judged, and refused, as a private-use scheme.
    const std::string_view scheme = uri.substr(0, colon);
    if (scheme == "http" || scheme == "https") {
        check_web_redirect(uri, colon);
    } else {
        check_private_scheme(scheme);
    }
}

}  // namespace qg
