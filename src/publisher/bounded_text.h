// Optional free texts with a length limit, as bans and conduct reports send
// them: NULL travels as null, anything else must be a non-blank text whose
// UTF-16 length stays within the limit.
#pragma once

#include <cstddef>

#include <nlohmann/json.hpp>

namespace qg {

// null for NULL; otherwise the text unchanged as a JSON string, or failure
// {invalid_request} naming `name`, the argument. Only lead-byte classes are
// checked here; the strict UTF-8 check of the body serialiser refuses what
// slips through.
nlohmann::json bounded_text_or_null(const char* text, size_t limit, const char* name);

}  // namespace qg
