#include "error_mapping.h"

#include <climits>
#include <cstdint>

#include "../transport/owned_json.h"

namespace {

constexpr const char* kErrorNames[] = {
    "ok",       "invalid_request", "unauthenticated", "forbidden", "not_found", "conflict",
    "rate_limited", "server",      "protocol",        "transport", "cancelled", "timeout",
};

struct status_category {
    int status;
    qg_error category;
};

constexpr status_category kStatusCategories[] = {
    {400, QG_INVALID_REQUEST}, {401, QG_UNAUTHENTICATED}, {403, QG_FORBIDDEN},
    {404, QG_NOT_FOUND},       {409, QG_CONFLICT},        {422, QG_INVALID_REQUEST},
    {429, QG_RATE_LIMITED},
};

bool is_header_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

char lower_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

extern "C" QG_API const char* QG_CALL qg_error_name(int error) {
    if (error < 0 || error >= static_cast<int>(sizeof kErrorNames / sizeof kErrorNames[0])) {
        return "unknown";
    }
    return kErrorNames[error];
}

namespace qg {

qg_error error_from_status(int status) noexcept {
    for (const auto& entry : kStatusCategories) {
        if (entry.status == status) return entry.category;
    }
    if (status >= 500 && status <= 599) return QG_SERVER;
    return QG_PROTOCOL;
}

void parse_retry_after(std::string_view line, int& seconds) noexcept {
    static constexpr std::string_view kName = "retry-after:";
    if (line.size() < kName.size()) return;
    for (size_t i = 0; i < kName.size(); ++i) {
        if (lower_ascii(line[i]) != kName[i]) return;
    }
    std::string_view value = line.substr(kName.size());
    while (!value.empty() && is_header_space(value.front())) value.remove_prefix(1);
    while (!value.empty() && is_header_space(value.back())) value.remove_suffix(1);

    bool negative = false;
    if (!value.empty() && value.front() == '-') {
        negative = true;
        value.remove_prefix(1);
    }
    if (value.empty()) return;
    int64_t number = 0;
    for (char c : value) {
        if (c < '0' || c > '9') return;
        number = number * 10 + (c - '0');
        if (number > static_cast<int64_t>(INT_MAX) + 1) return;  // beyond any 32-bit value
    }
    if (negative) number = -number;
    if (number < 0 || number > INT_MAX) {
        // "-0" is 0 and accepted; anything else negative or too large is ignored.
        return;
    }
    seconds = static_cast<int>(number);
}

std::string read_error_code(std::string_view body) noexcept {
    try {
        owned_json reply;
        if (!parse_json_lenient(body, reply) || !reply.is_object()) return {};
        const auto errors = reply.find("errors");
        if (errors == reply.end() || !errors->is_array() || errors->empty()) return {};
        const auto& first = errors->front();
        if (!first.is_string()) return {};
        const auto& code = first.get_ref<const std::string&>();
        if (code.empty() || code.size() > 64 || code[0] < 'a' || code[0] > 'z') return {};
        for (char c : code) {
            const bool allowed = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
            if (!allowed) return {};
        }
        return code;
    } catch (...) {
        return {};
    }
}

}  // namespace qg
