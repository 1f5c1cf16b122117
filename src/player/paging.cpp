/*
 * Adds the cursor to a list request's path and checks the entry array of the reply before a caller
 * walks it.
 */
#include "player/paging.h"

#include <string_view>

#include "core/failure.h"
#include "transport/checks.h"
#include "transport/readers.h"
#include "transport/url.h"

namespace qg {
namespace {

constexpr std::size_t kMaxCursorBytes = 2048;

}  // namespace

bool append_cursor_query(std::string& path, const char* cursor) {
    if (cursor == nullptr) return false;
    // Checked before the path is touched, so a refused cursor leaves it unchanged.
    const std::string_view text = check_length(cursor, kMaxCursorBytes, "cursor");
    path += "?cursor=";
    append_percent_encoded(path, text);
    return true;
}

nlohmann::json& read_page_entries(nlohmann::json& object, const char* name) {
    nlohmann::json& entries = read_member(object, name);
    // Type before size: size() of a JSON object counts its members and that of null is 0, so
    // either could pass the limit.
    if (!entries.is_array()) reject_member(name, "is not an array");
    if (entries.size() > kMaxPageEntries) reject_member(name, "has more than 50 entries");
    return entries;
}

}  // namespace qg
