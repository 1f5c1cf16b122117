// The store's rules for values that callers send: identifiers, codes and
// texts. Each answers yes or no; the body readers turn a no into a refusal.
#pragma once

#include <cstddef>
#include <string>

namespace sim {

// 8-4-4-4-12 hexadecimal digits (either case), not the nil identifier.
bool is_uuid(const std::string& text);
std::string lower_ascii(std::string text);
// 1 to 64 bytes of "abcdefghijklmnopqrstuvwxyz0123456789_-".
bool is_slug(const std::string& text);
// 1 to 128 bytes, no byte below 0x20 and no 0x7F.
bool is_short_text(const std::string& text);
// Valid UTF-8 text of at most `limit` UTF-16 units that is not blank.
bool is_bounded_text(const std::string& text, size_t limit);
// The prefix followed by 32 lower-case hexadecimal digits.
bool is_prefixed_id(const std::string& text, const char* prefix);
// An error code the store may send: [a-z][a-z0-9_]{0,63}.
bool is_error_code(const std::string& text);
// "someName" -> "some_name", for error codes named after a member.
std::string snake_case(const std::string& name);

}  // namespace sim
