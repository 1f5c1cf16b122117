// The common driver of every REST call: the handle's base URL and credential,
// a compact JSON body (POST) or none (GET), the envelope unwrapped.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "core/client_handle.h"
#include "transport/call_plan.h"
#include "transport/owned_json.h"
#include "quorvel_game.h"

namespace qg {

// Serialises a request body compactly, members in name order, raw UTF-8;
// text that is not valid UTF-8 is invalid_request.
std::string serialise_body(const nlohmann::json& body);

// One blocking exchange of a service plan made here: returns the reply's
// "data" or raises failure. `body` NULL sends a GET.
owned_json call_service(qg_result& result, const client_handle& handle,
                        const std::string& path, const char* auth_prefix,
                        const qg_call_options* options,
                        const nlohmann::json* body = nullptr);

}  // namespace qg
