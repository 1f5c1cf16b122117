/*
 * Pulls two values out of response data: a retry delay from a header line and an error code from a
 * JSON body. Both readers treat their input as untrusted text and give up quietly: a bad header
 * leaves the caller's seconds alone, a bad body yields an empty string.
 */
#include "transport/error_reply.h"

#include <climits>
#include <cstdint>

#include "core/ascii.h"
#include "transport/owned_json.h"
#include "transport/shaped_parse.h"

namespace qg {

void parse_retry_after(std::string_view line, int& seconds) noexcept {
    static constexpr std::string_view kName = "retry-after:";
    if (line.size() < kName.size() || !ascii::equals_folded(line.substr(0, kName.size()), kName)) return;
    std::string_view value = line.substr(kName.size());
    while (!value.empty() && ascii::is_space(value.front())) value.remove_prefix(1);
    while (!value.empty() && ascii::is_space(value.back())) value.remove_suffix(1);

    bool negative = false;
    if (!value.empty() && value.front() == '-') {
        negative = true;
        value.remove_prefix(1);
    }
    // An empty value or a lone "-" ends here, with seconds unchanged.
    if (value.empty()) return;
    int64_t number = 0;
    for (char c : value) {
        // The date form of Retry-After also stops here, at its first letter.
        if (!ascii::is_digit(c)) return;
        number = number * 10 + (c - '0');
        // Tested after each digit, so no digit run can overflow int64_t; 2147483648 still passes
        // here and is dropped by the range test below.
        if (number > static_cast<int64_t>(INT_MAX) + 1) return;  // beyond any 32-bit value
    }
    if (negative) number = -number;
    if (number < 0 || number > INT_MAX) {
        // "-0" is 0 and accepted; anything else negative or too large is ignored.
        return;
    }
    seconds = static_cast<int>(number);
}

namespace {

// Of an error reply only the first of its "errors" is read.
constexpr member_read kErrorReplyMembers[] = {{"errors", &kFirstOfList}};
constexpr reply_shape kErrorReply = record_of(kErrorReplyMembers);

}  // namespace

std::string read_error_code(std::string_view body) noexcept { return read_error_code(&body, 1); }

std::string read_error_code(const std::string_view* blocks, size_t count) noexcept {
    try {
        owned_json reply;
        if (!parse_shaped_lenient(blocks, count, &kErrorReply, reply) || !reply.is_object()) return {};
        const auto errors = reply.find("errors");
        if (errors == reply.end() || !errors->is_array() || errors->empty()) return {};
        const auto& first = errors->front();
        if (!first.is_string()) return {};
        const auto& code = first.get_ref<const std::string&>();
        // The size test comes before code[0] is read; "9abc" is refused for its leading digit.
        if (code.empty() || code.size() > 64 || !ascii::is_lower(code[0])) return {};
        for (char c : code) {
            if (!(ascii::is_lower(c) || ascii::is_digit(c) || c == '_')) return {};
        }
        return code;
    } catch (...) {
        // An exception leaving a noexcept function would end the process, so even a failed
        // allocation becomes an empty code.
        return {};
    }
}

}  // namespace qg
