#include "signin/token_endpoint.h"

#include "core/ascii.h"
#include "core/failure.h"
#include "core/result.h"
#include "transport/readers.h"
#include "transport/url.h"

namespace qg {
std::string form_body(std::initializer_list<form_field> fields) {
    std::string body;
    for (const form_field& field : fields) {
        if (!body.empty()) body += '&';
        body += field.name;
        body += '=';
        append_percent_encoded(body, field.value);
    }
    return body;
}

owned_json post_form(qg_result& result, const std::string& url, const std::string& form,
                     const call_limits& limits, bool allow_empty) {
    const exchange_request request{url,
                                   /*auth_prefix=*/nullptr,
                                   {},
                                   &form,
                                   "application/x-www-form-urlencoded",
                                   /*envelope=*/false,
                                   allow_empty};
    return http_exchange(result, request, limits);
}

void read_token_reply(qg_result& result, const nlohmann::json& reply) {
    // The token type is case-insensitive.
    if (!ascii::equals_folded(read_string(reply, "token_type"), "bearer")) {
        reject_member("token_type", "is not Bearer");
    }
    const char* access_token = keep_string_member(result, reply, "access_token");
    const int64_t expires_in = read_int(reply, "expires_in", 0, kMaxInt64);
    const char* refresh_token =
        has_member(reply, "refresh_token") ? keep_string_member(result, reply, "refresh_token") : nullptr;
    result.tokens = qg_tokens{access_token, refresh_token, expires_in};
    result.kind = result_kind::tokens;
}

void request_tokens(qg_result& result, const std::string& url, const std::string& form,
                    const qg_call_options* options) {
    const call_limits limits = make_call_limits(options);
    read_token_reply(result, post_form(result, url, form, limits, /*allow_empty=*/false));
}

}  // namespace qg
