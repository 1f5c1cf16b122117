// Paged lists (friends, standings): the service's opaque cursor going out and
// the page's entry array coming back.
#pragma once

#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

#include "transport/reply_shape.h"

namespace qg {

// Most entries a page may hold, and the largest page size a caller may ask for.
inline constexpr std::size_t kMaxPageEntries = 50;

// NULL adds nothing and returns false. Otherwise the cursor (1 to 2048 bytes,
// else invalid_request) is appended percent-encoded as "?cursor=..." and the
// call returns true, so that a further parameter knows its separator.
bool append_cursor_query(std::string& path, const char* cursor);

// What read_page_entries reads of a page's entries, each read by `entry`
// (NULL: plain values): one more than a page holds is enough to refuse it.
constexpr reply_shape page_entries(const reply_shape* entry) { return list_of(entry, kMaxPageEntries); }

// The array under `name`, at most kMaxPageEntries long; anything else is protocol.
nlohmann::json& read_page_entries(nlohmann::json& object, const char* name);

}  // namespace qg
