// What the exchange reads out of a reply whose status is outside 200 to 299:
// the Retry-After header and the server's error code.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qg {

// Reads one response header line; replaces `seconds` when the line is a valid
// Retry-After in delta-seconds form, otherwise leaves it as it is.
void parse_retry_after(std::string_view line, int& seconds) noexcept;

// The server's error code from an error body, or an empty text.
std::string read_error_code(std::string_view body) noexcept;
// The same for a body in blocks.
std::string read_error_code(const std::string_view* blocks, size_t count) noexcept;

}  // namespace qg
