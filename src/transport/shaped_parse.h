// Strict parse of a reply into only what its readers read (reply_shape.h):
// every byte is checked as the JSON library checks it, with the same
// outcome, but members and elements the shape leaves out are never built,
// and their strings are checked in place instead of being copied.
#pragma once

#include <cstddef>
#include <string_view>

#include "transport/owned_json.h"
#include "transport/reply_shape.h"

namespace qg {

// The text is `count` blocks read one after the other. NULL `shape` builds
// the whole value. A malformed text raises the JSON library's parse error,
// exactly where parse_json would.
owned_json parse_shaped(const std::string_view* blocks, size_t count, const reply_shape* shape);

// As parse_shaped; false, and a value that must not be used, for a malformed text.
bool parse_shaped_lenient(const std::string_view* blocks, size_t count, const reply_shape* shape,
                          owned_json& value);

}  // namespace qg
