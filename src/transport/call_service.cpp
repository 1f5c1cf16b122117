#include "transport/call_service.h"

#include "core/failure.h"
#include "transport/http_exchange.h"

namespace qg {

std::string serialise_body(const nlohmann::json& body) {
    try {
        return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
    } catch (const nlohmann::json::type_error&) {
        fail(QG_INVALID_REQUEST);
    }
}

owned_json call_service(qg_result& result, const client_handle& handle,
                        const std::string& path, const char* auth_prefix,
                        const qg_call_options* options, const nlohmann::json* body) {
    const call_limits limits = make_call_limits(options);
    std::string serialised;
    if (body != nullptr) serialised = serialise_body(*body);
    const std::string url = handle.base_url + path;
    const exchange_request request{url,
                                   auth_prefix,
                                   handle.credential,
                                   body != nullptr ? &serialised : nullptr,
                                   "application/json",
                                   /*envelope=*/true,
                                   /*allow_empty=*/false};
    return http_exchange(result, request, limits);
}

}  // namespace qg
