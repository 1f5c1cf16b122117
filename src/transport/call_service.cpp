/*
 * Serialises request bodies strictly and offers a call that returns the reply's JSON instead of
 * filling the result's payload. call_service goes through the same plan and run_plan as other
 * calls, and serialise_body is what prepare_request uses to write the body.
 */
#include "transport/call_service.h"

#include <optional>

#include "core/failure.h"
#include "transport/http_exchange.h"

namespace qg {

namespace {

std::string dump_strict(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
}

// Names the first member that cannot be written; the serialiser's own message
// quotes the offending bytes, so it is not used.
[[noreturn]] void refuse_body(const nlohmann::json& body) {
    if (body.is_object()) {
        // Dumps each top-level member alone to find the bad one: invalid text nested under "a" is
        // reported as "a". If only a key is invalid, no value fails and the general message below
        // is used.
        for (const auto& member : body.items()) {
            try {
                dump_strict(member.value());
            } catch (const nlohmann::json::type_error&) {
                fail(QG_INVALID_REQUEST, "request member \"", member.key(), "\" is not valid UTF-8");
            }
        }
    }
    fail(QG_INVALID_REQUEST, "the request body is not valid UTF-8");
}

}  // namespace

std::string serialise_body(const nlohmann::json& body) {
    try {
        return dump_strict(body);
    } catch (const nlohmann::json::type_error&) {
        refuse_body(body);
    }
}

owned_json call_service(qg_result& result, const client_handle& handle,
                        const std::string& path, const char* auth_prefix,
                        const qg_call_options* options, const nlohmann::json* body) {
    const call_limits limits = make_call_limits(options);
    nlohmann::json copy;
    // service_plan moves from the body it is given, so the caller's const one is copied first.
    if (body != nullptr) copy = *body;
    call_plan plan = service_plan(handle, path, auth_prefix, repeat_class::read, body != nullptr ? &copy : nullptr);
    std::optional<owned_json> data;
    plan.read = [&data](qg_result&, owned_json& reply) { data.emplace(std::move(reply)); };
    run_plan(result, plan, limits);
    // The reader set above fills data whenever run_plan returns normally; if it raises, this line
    // is not reached.
    return std::move(*data);
}

}  // namespace qg
