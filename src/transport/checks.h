// Argument checks shared by every service: each returns the accepted text or
// raises failure {invalid_request} whose detail names `name`, the argument.
#pragma once

#include <string>
#include <string_view>

namespace qg {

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

}  // namespace qg
