/*
 * Turns error values into names and HTTP statuses into error values, both from constant tables, so
 * no state is shared.
 */
#include "core/error_mapping.h"

namespace {

// Indexed by the error value itself, so the order must follow qg_error.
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

}  // namespace

extern "C" QG_API const char* QG_CALL qg_error_name(int error) {
    if (error < 0 || error >= static_cast<int>(sizeof kErrorNames / sizeof kErrorNames[0])) {
        return "unknown";
    }
    return kErrorNames[error];
}

namespace qg {

// The table is searched first, then the 5xx range: 422 gives QG_INVALID_REQUEST, 503 QG_SERVER,
// and 302 or 418 QG_PROTOCOL.
qg_error error_from_status(int status) noexcept {
    for (const auto& entry : kStatusCategories) {
        if (entry.status == status) return entry.category;
    }
    if (status >= 500 && status <= 599) return QG_SERVER;
    return QG_PROTOCOL;
}

}  // namespace qg
