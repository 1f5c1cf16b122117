#include "signin/callback_query.h"

#include <algorithm>
#include <map>
#include <string_view>

#include <openssl/crypto.h>

#include "core/ascii.h"
#include "core/failure.h"
#include "transport/checks.h"

namespace qg {
namespace {

// Decoded name to decoded value; names are unique.
using query_map = std::map<std::string, std::string>;

// Form decoding: '+' is a space, "%XX" one byte. NUL, LF and CR are refused
// however they are written.
std::string decode_component(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            c = ' ';
        } else if (c == '%') {
            if (text.size() - i < 3) refuse("callback_url", "has a cut-off percent escape");
            const int high = ascii::hex_value(text[i + 1]);
            const int low = ascii::hex_value(text[i + 2]);
            if (high < 0 || low < 0) refuse("callback_url", "has a percent escape that is not hexadecimal");
            c = static_cast<char>(high * 16 + low);
            i += 2;
        }
        if (c == '\0' || c == '\n' || c == '\r') refuse("callback_url", "has a NUL, CR or LF in its query");
        out += c;
    }
    return out;
}

// Splits at '&' into name=value segments. Every segment must be non-empty
// (one trailing '&' is allowed) and any name given twice is refused, so a
// second "state" or "code" cannot slip past the checks.
query_map read_query(std::string_view query) {
    query_map map;
    size_t start = 0;
    do {
        const size_t end = std::min(query.find('&', start), query.size());
        const std::string_view segment = query.substr(start, end - start);
        const size_t equals = segment.find('=');
        if (equals == std::string_view::npos || equals == 0) refuse("callback_url", "has a query part without a name");
        std::string value = decode_component(segment.substr(equals + 1));
        std::string name = decode_component(segment.substr(0, equals));
        if (!map.emplace(std::move(name), std::move(value)).second) {
            refuse("callback_url", "names a query parameter twice");
        }
        start = end + 1;
    } while (start < query.size());
    return map;
}

bool same_state(const std::string& received, const std::string& expected) {
    return received.size() == expected.size() &&
           CRYPTO_memcmp(received.data(), expected.data(), expected.size()) == 0;
}

}  // namespace

bool has_login_state(const qg_login& login, std::string_view query) noexcept {
    try {
        const query_map decoded = read_query(query);
        const auto state = decoded.find("state");
        return state != decoded.end() && same_state(state->second, login.state);
    } catch (...) {
        return false;  // a query accept_callback would refuse, or no memory to read it
    }
}

std::string accept_callback(qg_login* login, const char* callback_url) {
    if (login == nullptr) refuse("login", "is NULL");
    if (login->finished) refuse("login", "is already finished");
    check_present(callback_url, "callback_url");
    const std::string_view callback(callback_url);
    const size_t question = callback.find('?');
    if (question == std::string_view::npos) refuse("callback_url", "has no query");
    if (callback.find('#') != std::string_view::npos) refuse("callback_url", "has a fragment");
    if (callback.substr(0, question) != login->redirect_uri) {
        refuse("callback_url", "does not begin with the login's redirect URI");
    }
    query_map query = read_query(callback.substr(question + 1));

    const auto state = query.find("state");
    if (state == query.end()) refuse("callback_url", "has no state");
    if (!same_state(state->second, login->state)) refuse("callback_url", "has a state that is not this login's");

    // The state matched: this attempt is used up, whatever follows.
    login->finished = true;
    if (query.count("error") != 0) fail(QG_UNAUTHENTICATED, "the sign-in was refused: callback_url carries an error");
    const auto code = query.find("code");
    if (code == query.end()) refuse("callback_url", "has no code");
    if (code->second.empty()) refuse("callback_url", "has an empty code");
    return std::move(code->second);
}

}  // namespace qg
