#include "signin/token_endpoint.h"

#include <cstring>

#include "core/ascii.h"
#include "core/failure.h"
#include "core/result.h"
#include "transport/checks.h"
#include "transport/readers.h"
#include "transport/url.h"

namespace qg {
void form_body(secret_text& body, std::initializer_list<form_field> fields) {
    size_t most = 0;  // percent-encoding at most triples a value
    // The 2 covers '=' and '&'. A field named "code" with a 10-byte value counts 4 + 2 + 30 = 36.
    for (const form_field& field : fields) most += std::strlen(field.name) + 2 + 3 * field.value.size();
    std::string& text = body.value;
    wipe(text);
    // Reserving the upper bound once keeps the text from growing later; a reallocation would leave
    // an unwiped copy of the secrets in freed memory.
    text.reserve(most);
    for (const form_field& field : fields) {
        if (!text.empty()) text += '&';
        text += field.name;
        text += '=';
        append_percent_encoded(text, field.value);
    }
}

void read_token_reply(qg_result& result, const nlohmann::json& reply) {
    // The token type is case-insensitive.
    if (!ascii::equals_folded(read_string(reply, "token_type"), "bearer")) {
        reject_member("token_type", "is not Bearer");
    }
    // Sent as a header on every call: one with CR or LF would be taken and
    // then refused locally by each call until it is due.
    if (!is_header_value(read_string(reply, "access_token"))) reject_member("access_token", "has a control byte");
    const char* access_token = keep_string_member(result, reply, "access_token");
    const int64_t expires_in = read_int(reply, "expires_in", 0, kMaxInt64);
    const char* refresh_token =
        has_member(reply, "refresh_token") ? keep_string_member(result, reply, "refresh_token") : nullptr;
    result.tokens = qg_tokens{access_token, refresh_token, expires_in};
    result.kind = result_kind::tokens;
}

namespace {

// A token reply whose member texts (the tokens) are wiped when it goes.
struct token_reply {
    owned_json value;
    ~token_reply() {
        if (!value.is_object()) return;
        for (auto& member : value.items()) {
            if (member.value().is_string()) wipe(member.value().get_ref<std::string&>());
        }
    }
};

}  // namespace

constexpr member_read kTokenReplyMembers[] = {{"token_type"}, {"access_token"}, {"expires_in"}, {"refresh_token"}};
constexpr reply_shape kTokenReplyReads = record_of(kTokenReplyMembers);

call_plan token_plan(std::string url, repeat_class repeat) {
    call_plan plan = form_plan(std::move(url), repeat, /*allow_empty=*/false);
    plan.reads = &kTokenReplyReads;
    plan.read = [](qg_result& result, owned_json& reply) {
        const token_reply owned{std::move(reply)};
        read_token_reply(result, owned.value);
    };
    return plan;
}

call_plan revoke_plan(const std::string& base_url, std::string_view client_id, std::string_view token,
                      bool token_is_refresh) {
    call_plan plan = form_plan(base_url + "/connect/revoke", repeat_class::revoke, /*allow_empty=*/true);
    plan.reads = &kNothingRead;
    form_body(plan.form, {
        {"client_id", client_id},
        {"token", token},
        {"token_type_hint", token_is_refresh ? "refresh_token" : "access_token"},
    });
    return plan;
}

}  // namespace qg
