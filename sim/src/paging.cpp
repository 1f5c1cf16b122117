/*
 * Writes and reads list cursors as the list name, '~' and a decimal offset, so make_cursor("x",
 * 50) gives "x~50" and cursor_offset turns that back into 50 for the same list.
 */
#include "paging.h"

#include "reply.h"

namespace sim {

std::string make_cursor(const std::string& list, size_t offset) { return list + "~" + std::to_string(offset); }

size_t cursor_offset(const std::optional<std::string>& cursor, const std::string& list, size_t size) {
    if (!cursor) return 0;
    const std::string prefix = list + "~";
    const std::string& text = *cursor;
    // At most nine digits may follow the prefix, so the offset cannot overflow.
    if (text.size() <= prefix.size() || text.size() > prefix.size() + 9 || text.compare(0, prefix.size(), prefix) != 0) {
        refuse(400, "invalid_cursor", "the cursor does not belong to this list");
    }
    size_t offset = 0;
    for (size_t i = prefix.size(); i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') refuse(400, "invalid_cursor", "the cursor does not belong to this list");
        offset = offset * 10 + static_cast<size_t>(text[i] - '0');
    }
    // Zero is refused, as the first page is asked for without a cursor.
    if (offset == 0 || offset >= size) refuse(400, "invalid_cursor", "the cursor is past the end of the list");
    return offset;
}

}  // namespace sim
