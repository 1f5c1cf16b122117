// Argument checks shared by every service: each returns the accepted text or
// raises failure {invalid_request} whose detail names `name`, the argument.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qg {

// Texts that are only required to be there: NULL or empty is refused.
const char* check_present(const char* text, const char* name);

// NULL, empty or longer than `max_bytes`: refused. The scan stops after
// max_bytes + 1 bytes, so an over-long text is never read to its end.
std::string_view check_length(const char* text, size_t max_bytes, const char* name);

// Caller-chosen request, command and session ids: a non-nil UUID text,
// returned in lower case.
std::string check_uuid(const char* text, const char* name);

// Short caller texts such as player subjects: 1 to 128 bytes, no control byte.
std::string_view check_text(const char* text, const char* name);

// Codes sent unencoded: 1 to 64 bytes of [a-z0-9_-].
std::string_view check_slug(const char* text, const char* name);

// True for a non-empty text without a byte below 0x20 or 0x7F: what may follow
// a header name (credentials).
bool is_header_value(std::string_view text) noexcept;

// True when `text` is a UUID in the 8-4-4-4-12 layout, any case, and not nil.
bool is_uuid(std::string_view text) noexcept;

// True for the service's prefixed ids: the 3-byte `prefix` ("rp_", "gb_")
// and 32 lower-case hex digits. Callers choose the category of a refusal.
bool is_prefixed_id(std::string_view text, std::string_view prefix) noexcept;

// The same rule where the text must be one: `raise` gets the broken rule, to
// follow the text's name ("report_id", member "banId") in the detail.
template <typename Raise>
void require_prefixed_id(std::string_view text, std::string_view prefix, Raise&& raise) {
    if (text.size() != prefix.size() + 32 || text.substr(0, prefix.size()) != prefix) {
        raise("is not \"", prefix, "\" and 32 hexadecimal digits");
    } else if (!is_prefixed_id(text, prefix)) {
        raise("has a digit outside [0-9a-f]");
    }
}

}  // namespace qg
