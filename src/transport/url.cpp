/*
 * Turns caller text into the parts of a request URL: a base URL accepted in one normal form, and
 * request paths built from ids and percent-encoded player names. normalise_base_url refuses
 * unwanted characters before libcurl parses the text, then rebuilds the URL from the parsed parts
 * and demands an exact match. Because that leaves no odd spellings, has_loopback_host can find the
 * host by plain string search.
 */
#include "transport/url.h"

#include <memory>

#include <curl/curl.h>

#include "core/ascii.h"
#include "core/failure.h"
#include "transport/checks.h"
#include "transport/http_exchange.h"

namespace qg {
namespace {

struct url_deleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct curl_text_deleter {
    void operator()(char* text) const { curl_free(text); }
};
using curl_text = std::unique_ptr<char, curl_text_deleter>;

// One part of a parsed URL; empty when the parser has none.
std::string url_part(CURLU* url, CURLUPart part, bool& present) {
    char* raw = nullptr;
    present = curl_url_get(url, part, &raw, 0) == CURLUE_OK && raw != nullptr;
    // Takes ownership before the copy below, which may throw, so libcurl's string is freed either
    // way.
    curl_text owned(raw);
    return present ? std::string(owned.get()) : std::string();
}

// RFC 3986 unreserved.
bool is_unreserved(char c) {
    return ascii::is_alpha(c) || ascii::is_digit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

}  // namespace

std::string normalise_base_url(const char* text) {
    std::string url(check_present(text, "base_url"));
    ensure_http_library();
    if (url.find_first_of("?#@\\\r\n\t ") != std::string::npos) {
        refuse("base_url", "has a query, fragment, user information, backslash or white space");
    }

    std::unique_ptr<CURLU, url_deleter> parsed(curl_url());
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
        refuse("base_url", "is not an absolute URL of a supported scheme");
    }
    bool has_scheme = false, has_host = false, has_port = false, has_path = false;
    const std::string scheme = url_part(parsed.get(), CURLUPART_SCHEME, has_scheme);
    const std::string host = url_part(parsed.get(), CURLUPART_HOST, has_host);
    const std::string port = url_part(parsed.get(), CURLUPART_PORT, has_port);
    const std::string path = url_part(parsed.get(), CURLUPART_PATH, has_path);

    if (host.empty()) refuse("base_url", "has no host");
    if (!(scheme == "https" || (scheme == "http" && is_loopback_host(host)))) {
        refuse("base_url", "is neither https nor http to a loopback host");
    }
    if (path != "/") refuse("base_url", "has a path");

    if (!url.empty() && url.back() == '/') url.pop_back();
    std::string composed = scheme + "://" + host;
    if (has_port) composed += ":" + port;
    if (composed != url) refuse("base_url", "is not written as scheme://host[:port] in its normal form");
    return url;
}

bool is_loopback_host(std::string_view host) {
    return host == "127.0.0.1" || host == "[::1]" || host == "localhost";
}

bool has_loopback_host(std::string_view url) {
    const size_t start = url.find("://");
    if (start == std::string_view::npos) return false;
    std::string_view authority = url.substr(start + 3);
    authority = authority.substr(0, authority.find('/'));
    const size_t port = authority.rfind(':');
    if (port != std::string_view::npos && authority.back() != ']') authority = authority.substr(0, port);
    return is_loopback_host(authority);
}

void append_percent_encoded(std::string& out, std::string_view bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (char c : bytes) {
        // A signed char of 0xE9 would be negative and index before the table; as 233 it gives 'E'
        // and '9', so "%E9".
        const auto byte = static_cast<unsigned char>(c);
        if (is_unreserved(c)) {
            out += c;
        } else {
            const char escape[3] = {'%', kHex[byte >> 4], kHex[byte & 0x0F]};
            out.append(escape, 3);
        }
    }
}

std::string percent_encode(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    append_percent_encoded(out, bytes);
    return out;
}

std::string runtime_path(int game_id) {
    return "/api/store/game-runtime/v1/" + std::to_string(game_id);
}

std::string game_access_player_path(int game_id, const char* player) {
    // The length rule of check_text without its control-byte rule: the text is
    // percent-encoded, so any byte may travel.
    const std::string_view text = check_length(player, 128, "subject");
    // Dots are unreserved, so encoding would leave these as dot segments, which URL handling
    // removes, changing the path.
    if (text == "." || text == "..") refuse("subject", "is \".\" or \"..\"");
    std::string path = "/api/store/game-access/v1/" + std::to_string(game_id) + "/players/";
    append_percent_encoded(path, text);
    return path;
}

}  // namespace qg
