// Page cursors of the store's lists (friends, standings). A cursor names
// its list and the offset of the next page; the caller treats it as opaque.
#pragma once

#include <optional>
#include <string>

namespace sim {

std::string make_cursor(const std::string& list, size_t offset);
// The offset a cursor names: 0 without a cursor; 400 "invalid_cursor" for a
// cursor of another list or past the end.
size_t cursor_offset(const std::optional<std::string>& cursor, const std::string& list, size_t size);

}  // namespace sim
