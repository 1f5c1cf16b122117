// A reply member that holds a whole record: it must be an object; null, a
// missing member and any other type end the call as protocol.
#pragma once

#include <nlohmann/json.hpp>

#include "../core/failure.h"

namespace qg {

inline const nlohmann::json& read_object(const nlohmann::json& object, const char* name) {
    const nlohmann::json& value = object.at(name);
    if (!value.is_object()) fail(QG_PROTOCOL);
    return value;
}

}  // namespace qg
