#include "token_endpoint.h"

#include "../core/failure.h"
#include "../core/result.h"
#include "../transport/readers.h"
#include "../transport/url.h"

namespace qg {
namespace {

bool is_bearer(std::string_view token_type) {
    constexpr std::string_view kBearer = "bearer";
    if (token_type.size() != kBearer.size()) return false;
    for (size_t i = 0; i < kBearer.size(); ++i) {
        const auto c = static_cast<unsigned char>(token_type[i]);
        const char folded = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
        if (folded != kBearer[i]) return false;
    }
    return true;
}

}  // namespace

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
    if (!is_bearer(read_string(reply, "token_type"))) reject_member("token_type", "is not Bearer");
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
