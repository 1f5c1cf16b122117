// Result accessors: every one accepts NULL, and a payload view is handed out
// only for a successful result of the view's own kind.
#include "core/result.h"

#include <iterator>

#include "core/wipe.h"

namespace {

using qg::result_kind;

// Said when the failure named no cause of its own; indexed by qg_error.
constexpr const char* kCategoryDetails[] = {
    "",
    "the request was refused before sending",
    "the credential was not accepted",
    "the credential lacks the right",
    "the resource does not exist",
    "the request conflicts with the resource's state",
    "too many requests",
    "the service failed",
    "the reply is not in the form the call expects",
    "no usable HTTP exchange took place",
    "the cancel function asked to stop",
    "the call's time budget ran out",
};

// Picks one payload through a pointer to member, so the accessors below differ only in the kind
// and field they pass. The pointer returned leads into the result itself and is good until
// qg_result_free. Asking a tokens result for its player gives NULL.
template <typename View>
const View* view_of(const qg_result* r, result_kind kind, View qg_result::*member) {
    // The NULL test must come first, since the other two read through `r`. The views exist in
    // every result, zeroed from the start, so without the kind test a caller would get an empty
    // record instead of NULL.
    if (r == nullptr || r->error != QG_OK || r->kind != kind) return nullptr;
    return &(r->*member);
}

}  // namespace

namespace qg {

// A negative category turns into a huge index in the cast, so one comparison guards both ends. The
// table has 12 lines: 11 finds the last, 12 gives an empty text.
std::string_view category_detail(qg_error category) noexcept {
    const auto index = static_cast<size_t>(category);
    return index < std::size(kCategoryDetails) ? kCategoryDetails[index] : "";
}

// `result.error` must be set before the call, as run_in_frame does, because an empty text is
// replaced by that category's line.
bool keep_detail(qg_result& result, std::string_view text) noexcept {
    if (text.empty()) text = category_detail(result.error);
    try {
        result.detail.assign(text);
        return true;
    } catch (...) {
        // An exception leaving a noexcept function would end the process. False instead makes
        // run_service_call delete the result and return NULL.
        return false;
    }
}

}  // namespace qg

// The body runs before the members are destroyed, so the strings are still whole when they are
// overwritten.
qg_result::~qg_result() {
    for (std::string& text : strings) qg::wipe(text);
}

extern "C" {

// run_service_call returns NULL when memory ran out, and that reads here as a transport failure.
QG_API qg_error QG_CALL qg_result_error(const qg_result* r) { return r ? r->error : QG_TRANSPORT; }
QG_API int QG_CALL qg_http_status(const qg_result* r) { return r ? r->http_status : 0; }
QG_API int QG_CALL qg_retry_after(const qg_result* r) { return r ? r->retry_after : -1; }
QG_API int QG_CALL qg_result_attempts(const qg_result* r) { return r ? r->attempts : 0; }

QG_API const char* QG_CALL qg_error_code(const qg_result* r) {
    return (r == nullptr || r->error_code.empty()) ? nullptr : r->error_code.c_str();
}

QG_API const char* QG_CALL qg_result_detail(const qg_result* r) {
    // A failed result gives a pointer even when its detail is empty.
    return (r == nullptr || r->error == QG_OK) ? nullptr : r->detail.c_str();
}

QG_API void QG_CALL qg_result_free(qg_result* r) { delete r; }

// Three answers: 1 banned, 0 not banned, -1 when the result is no successful player result.
QG_API int QG_CALL qg_result_player_banned(const qg_result* r) {
    if (r == nullptr || r->error != QG_OK || r->kind != result_kind::player) return -1;
    return r->banned ? 1 : 0;
}

QG_API const qg_tokens* QG_CALL qg_result_tokens(const qg_result* r) {
    return view_of(r, result_kind::tokens, &qg_result::tokens);
}
QG_API const qg_player_record* QG_CALL qg_result_player(const qg_result* r) {
    return view_of(r, result_kind::player, &qg_result::player);
}
QG_API const qg_membership* QG_CALL qg_result_membership(const qg_result* r) {
    return view_of(r, result_kind::membership, &qg_result::membership);
}
QG_API const qg_beta_access* QG_CALL qg_result_beta(const qg_result* r) {
    return view_of(r, result_kind::beta, &qg_result::beta);
}
QG_API const qg_play_session* QG_CALL qg_result_play(const qg_result* r) {
    return view_of(r, result_kind::play, &qg_result::play);
}
QG_API const qg_award* QG_CALL qg_result_award(const qg_result* r) {
    return view_of(r, result_kind::award, &qg_result::award);
}
QG_API const qg_redemption* QG_CALL qg_result_redemption(const qg_result* r) {
    return view_of(r, result_kind::redemption, &qg_result::redemption);
}
QG_API const qg_server_report* QG_CALL qg_result_server(const qg_result* r) {
    return view_of(r, result_kind::server, &qg_result::server);
}
QG_API const qg_friends_page* QG_CALL qg_result_friends(const qg_result* r) {
    return view_of(r, result_kind::friends, &qg_result::friends);
}
// A ranking without entries still gives a view; NULL depends on error and kind alone.
QG_API const qg_rankings* QG_CALL qg_result_rankings(const qg_result* r) {
    return view_of(r, result_kind::rankings, &qg_result::rankings);
}
QG_API const qg_standings* QG_CALL qg_result_standings(const qg_result* r) {
    return view_of(r, result_kind::standings, &qg_result::standings);
}
QG_API const qg_score* QG_CALL qg_result_score(const qg_result* r) {
    return view_of(r, result_kind::score, &qg_result::score);
}
QG_API const qg_conduct_report* QG_CALL qg_result_conduct_report(const qg_result* r) {
    return view_of(r, result_kind::conduct_report, &qg_result::conduct_report);
}
QG_API const qg_ban* QG_CALL qg_result_ban(const qg_result* r) {
    return view_of(r, result_kind::ban, &qg_result::ban);
}
// The ban record this view points to lies in the same result and goes with it.
QG_API const qg_player_ban* QG_CALL qg_result_player_ban(const qg_result* r) {
    return view_of(r, result_kind::player_ban, &qg_result::player_ban);
}

}  // extern "C"
