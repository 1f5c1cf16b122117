// Percent-encoding of URL parts, both ways.
#pragma once

#include <optional>
#include <string>

namespace sim {

// RFC 3986 unreserved bytes stay, every other byte becomes %XX.
std::string percent_encode(const std::string& text);
// Decodes %XX (and '+' as a space when asked); nothing for a broken escape.
std::optional<std::string> percent_decode(const std::string& text, bool plus_is_space);

}  // namespace sim
