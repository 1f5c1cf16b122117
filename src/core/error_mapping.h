// Error categories: names, the mapping from HTTP statuses, and what is read
// out of an error response (Retry-After and the server's error code).
#pragma once

#include <string>
#include <string_view>

#include "quorvel_game.h"

namespace qg {

// Category of a status outside 200 to 299.
qg_error error_from_status(int status) noexcept;

// Reads one response header line; replaces `seconds` when the line is a valid
// Retry-After in delta-seconds form, otherwise leaves it as it is.
void parse_retry_after(std::string_view line, int& seconds) noexcept;

// The server's error code from an error body, or an empty text.
std::string read_error_code(std::string_view body) noexcept;

}  // namespace qg
