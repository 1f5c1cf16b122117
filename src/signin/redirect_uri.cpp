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

// RFC 3986 path characters (besides "%XX" escapes) that were not refused
// above. An authorization server rewrites any other byte into an escape, so
// its callback would never match the redirect URI byte for byte.
constexpr std::string_view kPathCharacters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._~!$&'()+,;=:/";

constexpr std::string_view kHexDigits = "0123456789abcdefABCDEF";

// A server drops a default port written out; the callback then lacks it.
constexpr struct {
    std::string_view scheme;
    std::string_view port;
} kDefaultPorts[] = {
    {"http", "80"},
    {"https", "443"},
};

// The store's own applications; a game must not receive their callbacks.
constexpr std::string_view kReservedSchemes[] = {
    "com.quorvel.gamestore.desktop",
    "com.quorvel.gamestore.mobile",
};

bool is_dot_segment(std::string_view segment) {
    // "%2e" is a dot to URL parsers, which remove such segments too.
    std::string folded;
    for (size_t i = 0; i < segment.size(); ++i) {
        if (segment.substr(i, 3) == "%2e" || segment.substr(i, 3) == "%2E") {
            folded += '.';
            i += 2;
        } else {
            folded += segment[i];
        }
    }
    return folded == "." || folded == "..";
}

// Everything after the authority (or after the colon of a private-use URI)
// must already be in the form a server writes back: no byte it would escape,
// only complete escapes, and no "." or ".." segment it would remove.
void check_normal_path(std::string_view path) {
    for (size_t i = 0; i < path.size(); ++i) {
        if (path[i] == '%') {
            if (path.size() - i < 3 || kHexDigits.find(path[i + 1]) == std::string_view::npos ||
                kHexDigits.find(path[i + 2]) == std::string_view::npos) {
                refuse("redirect_uri", "has a \"%\" not followed by two hex digits");
            }
        } else if (kPathCharacters.find(path[i]) == std::string_view::npos) {
            refuse("redirect_uri", "has a byte a server would escape (outside RFC 3986's path characters)");
        }
    }
    size_t start = 0;
    for (;;) {
        const size_t end = path.find('/', start);
        if (is_dot_segment(path.substr(start, end == std::string_view::npos ? end : end - start))) {
            refuse("redirect_uri", "has a \".\" or \"..\" path segment");
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
}

// Servers compare and write hosts in lower case, and ports without the
// scheme's default.
void check_normal_authority(std::string_view scheme, std::string_view authority) {
    for (char c : authority) {
        if ((c >= 'A' && c <= 'Z') || static_cast<unsigned char>(c) >= 0x80) {
            refuse("redirect_uri", "has a host not in lower-case ASCII");
        }
    }
    const size_t colon = authority.rfind(':');
    if (colon == std::string_view::npos || authority.back() == ']') return;
    const std::string_view port = authority.substr(colon + 1);
    for (const auto& fixed : kDefaultPorts) {
        if (scheme == fixed.scheme && port == fixed.port) refuse("redirect_uri", "writes out its scheme's default port");
    }
}

void check_web_redirect(std::string_view uri, std::string_view scheme) {
    const size_t colon = scheme.size();
    if (uri.substr(colon + 1, 2) != "//") refuse("redirect_uri", "has no \"//\" after its scheme");
    const size_t path = uri.find('/', colon + 3);
    if (path == std::string_view::npos || path + 1 >= uri.size()) {
        refuse("redirect_uri", "has no path of at least one character after its \"/\"");
    }
    // Scheme and authority follow the base URL rules (http only on loopback);
    // the normalised form is a test only.
    try {
        normalise_base_url(std::string(uri.substr(0, path)).c_str());
    } catch (const failure&) {
        refuse("redirect_uri", "has a scheme and authority a base URL may not have");
    }
    check_normal_authority(scheme, uri.substr(colon + 3, path - colon - 3));
    check_normal_path(uri.substr(path));
}

void check_private_scheme(std::string_view scheme) {
    if (scheme.find('.') == std::string_view::npos) refuse("redirect_uri", "has a private-use scheme without a \".\"");
    for (std::string_view reserved : kReservedSchemes) {
        if (scheme == reserved) refuse("redirect_uri", "has a scheme reserved for the store's own applications");
    }
    if (scheme.find_first_not_of(kSchemeCharacters) != std::string_view::npos) {
        refuse("redirect_uri", "has a scheme with a byte outside [a-z0-9.+-]");
    }
}

}  // namespace

void check_redirect_uri(const char* text) {
    const std::string_view uri(check_present(text, "redirect_uri"));
    if (uri.find_first_of(kRefusedCharacters) != std::string_view::npos) {
        refuse("redirect_uri", "has a query, fragment, user information, wildcard, backslash or white space");
    }
    const size_t colon = uri.find(':');
    if (colon == std::string_view::npos || colon == 0) refuse("redirect_uri", "has no scheme");
    // Compared exactly: "HTTP" is judged, and refused, as a private-use scheme.
    const std::string_view scheme = uri.substr(0, colon);
    if (scheme == "http" || scheme == "https") {
        check_web_redirect(uri, scheme);
    } else {
        check_private_scheme(scheme);
        check_normal_path(uri.substr(colon + 1));
    }
}

}  // namespace qg
