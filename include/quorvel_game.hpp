/*
 * quorvel_game.hpp: a header-only C++17 layer over the C interface of
 * quorvel_game.h.
 *
 * It adds ownership and types, nothing else: every handle and result here
 * releases itself, texts come back as std::string_view (std::optional where
 * the C field may be NULL), lists as small read-only views, and categories as
 * enum classes. Every call goes straight to the matching qg_ function, so
 * behaviour, checks and errors are exactly those of the C interface; each
 * also has a queued form on quorvel::queue (the library's qg_queue) that a
 * frame loop polls. Nothing throws (except std::bad_alloc when a
 * std::string_view argument is copied); nothing is exported from the library
 * for this header, and it starts no thread.
 *
 * Views returned by a result point into it and stay valid until the result is
 * destroyed or assigned to; the payload accessors refuse to run on a
 * temporary result so that a view cannot outlive its storage by accident,
 * and give an optional_view whose * is the view itself, so that
 * `for (auto& r : *result.rankings())` is safe.
 */
#ifndef QUORVEL_GAME_HPP
#define QUORVEL_GAME_HPP

#include "quorvel_game.h"

#if !(__cplusplus >= 201703L || (defined(_MSVC_LANG) && _MSVC_LANG >= 201703L))
#error "quorvel_game.hpp needs C++17; from C or older C++ use quorvel_game.h"
#endif

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quorvel {

// ---------------------------------------------------------------------------
// Small vocabulary
// ---------------------------------------------------------------------------

/// Outcome category of a call; the values are those of qg_error.
enum class error_category : int {
    ok = QG_OK,
    invalid_request = QG_INVALID_REQUEST,
    unauthenticated = QG_UNAUTHENTICATED,
    forbidden = QG_FORBIDDEN,
    not_found = QG_NOT_FOUND,
    conflict = QG_CONFLICT,
    rate_limited = QG_RATE_LIMITED,
    server = QG_SERVER,
    protocol = QG_PROTOCOL,
    transport = QG_TRANSPORT,
    cancelled = QG_CANCELLED,
    timeout = QG_TIMEOUT
};

/// The library's name of a category ("ok", "rate_limited", ...).
inline std::string_view to_string(error_category category) noexcept {
    return qg_error_name(static_cast<int>(category));
}

/// Kinds of playtime event (qg_play_event).
enum class play_event : int {
    start = QG_PLAY_START,
    heartbeat = QG_PLAY_HEARTBEAT,
    end = QG_PLAY_END
};

/// Reasons of a conduct report (qg_report_reason).
enum class report_reason : int {
    harassment = QG_REPORT_REASON_HARASSMENT,
    hate_speech = QG_REPORT_REASON_HATE_SPEECH,
    threats = QG_REPORT_REASON_THREATS,
    sexual_content = QG_REPORT_REASON_SEXUAL_CONTENT,
    spam = QG_REPORT_REASON_SPAM,
    cheating = QG_REPORT_REASON_CHEATING,
    impersonation = QG_REPORT_REASON_IMPERSONATION,
    illegal_content = QG_REPORT_REASON_ILLEGAL_CONTENT,
    other = QG_REPORT_REASON_OTHER
};

/// Which token qg_revoke is given.
enum class token_kind : int { access = 0, refresh = 1 };

/// Per-call options, the C structure itself: timeout and cancel function.
using call_options = qg_call_options;

/// qg_reporter_report's capacity value for "not reported".
inline constexpr int capacity_not_reported = -1;

/// The options argument of every call: nothing (the defaults), a pointer to
/// call_options, a call_options value (a temporary is fine: it lives until
/// the call returns), or just a time limit such as std::chrono::seconds(5).
class options_arg {
public:
    constexpr options_arg() noexcept = default;
    constexpr options_arg(std::nullptr_t) noexcept {}
    constexpr options_arg(const call_options* options) noexcept : given_(options) {}
    constexpr options_arg(const call_options& options) noexcept : given_(&options) {}
    template <class Rep, class Period>
    options_arg(std::chrono::duration<Rep, Period> timeout) noexcept : own_(true) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(timeout).count();
        // A negative limit stays negative so that the library refuses it.
        value_.timeout_ms = ms > 2147483647 ? 2147483647 : ms < -1 ? -1 : static_cast<int>(ms);
    }
    options_arg(const options_arg& other) noexcept : value_(other.value_), given_(other.given_), own_(other.own_) {}
    options_arg& operator=(const options_arg&) = delete;

    /// What the C function is given.
    const call_options* get() const noexcept { return own_ ? &value_ : given_; }

private:
    call_options value_{0, nullptr, nullptr};
    const call_options* given_ = nullptr;
    bool own_ = false;
};

/// A text argument: a NUL-terminated string or NULL. It only borrows a
/// literal, a const char* or a std::string, so build it in the call. A
/// std::string_view (such as a view this layer returns) is copied, since it
/// need not end in NUL; std::nullopt of an optional view passes NULL, so a
/// page's next_cursor() can be passed back as it is.
class text_arg {
public:
    text_arg() noexcept = default;
    text_arg(std::nullptr_t) noexcept {}
    text_arg(const char* text) noexcept : text_(text) {}
    text_arg(const std::string& text) noexcept : text_(text.c_str()) {}
    text_arg(std::string_view text) : copy_(text), text_(copy_.c_str()) {}
    text_arg(std::optional<std::string_view> text) {
        if (text) {
            copy_.assign(text->data(), text->size());
            text_ = copy_.c_str();
        }
    }
    text_arg(const text_arg&) = delete;
    text_arg& operator=(const text_arg&) = delete;

    const char* c_str() const noexcept { return text_; }

private:
    std::string copy_;
    const char* text_ = nullptr;
};

/// A text field that is never NULL in the C view, as a view (empty if it were).
inline std::string_view text(const char* value) noexcept {
    return value == nullptr ? std::string_view() : std::string_view(value);
}

/// A text field that may be NULL: std::nullopt for NULL, else the view.
inline std::optional<std::string_view> optional_text(const char* value) noexcept {
    if (value == nullptr) return std::nullopt;
    return std::string_view(value);
}

/// A read-only contiguous view (C++17 has no std::span).
template <class T>
class span {
public:
    using element_type = T;
    using value_type = std::remove_cv_t<T>;
    using size_type = std::size_t;
    using iterator = T*;

    constexpr span() noexcept = default;
    constexpr span(T* data, size_type size) noexcept : data_(size == 0 ? nullptr : data), size_(data_ ? size : 0) {}

    constexpr T* data() const noexcept { return data_; }
    constexpr size_type size() const noexcept { return size_; }
    constexpr bool empty() const noexcept { return size_ == 0; }
    constexpr T& operator[](size_type i) const noexcept { return data_[i]; }
    constexpr iterator begin() const noexcept { return data_; }
    constexpr iterator end() const noexcept { return data_ + size_; }

private:
    T* data_ = nullptr;
    size_type size_ = 0;
};

/// A read-only list of C elements seen through a view type: View is built
/// from `const Element&` when an element is read.
namespace detail {
// How an element of a C array reads: a view is built from it, a text is a
// std::string_view (empty for NULL).
template <class Value, class Element>
Value read_element(const Element& element) noexcept {
    return Value(element);
}
template <>
inline std::string_view read_element<std::string_view, const char*>(const char* const& element) noexcept {
    return text(element);
}
}  // namespace detail

/// A read-only list of C elements, each read as a Value (a view type, or
/// std::string_view for texts). Elements are read by value and handed out
/// as const values, so `for (auto& e : list)` binds each to a temporary that
/// lives through its turn of the loop; the views point into the result, not
/// into the list or its iterator.
template <class Element, class Value>
class list_view {
public:
    using value_type = Value;
    using size_type = std::size_t;

    class iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Value;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = const Value;

        constexpr iterator() noexcept = default;
        constexpr explicit iterator(const Element* at) noexcept : at_(at) {}
        const Value operator*() const noexcept { return detail::read_element<Value>(*at_); }
        iterator& operator++() noexcept {
            ++at_;
            return *this;
        }
        iterator operator++(int) noexcept {
            iterator before = *this;
            ++at_;
            return before;
        }
        friend bool operator==(iterator a, iterator b) noexcept { return a.at_ == b.at_; }
        friend bool operator!=(iterator a, iterator b) noexcept { return a.at_ != b.at_; }

    private:
        const Element* at_ = nullptr;
    };

    constexpr list_view() noexcept = default;
    constexpr list_view(const Element* data, size_type size) noexcept
        : data_(size == 0 ? nullptr : data), size_(data_ ? size : 0) {}

    constexpr size_type size() const noexcept { return size_; }
    constexpr bool empty() const noexcept { return size_ == 0; }
    const Value operator[](size_type i) const noexcept { return detail::read_element<Value>(data_[i]); }
    iterator begin() const noexcept { return iterator(data_); }
    iterator end() const noexcept { return iterator(data_ + size_); }
    /// The C array itself.
    constexpr span<const Element> raw() const noexcept { return {data_, size_}; }

private:
    const Element* data_ = nullptr;
    size_type size_ = 0;
};

/// A list of texts (friend ids): each element reads as a std::string_view.
using text_list = list_view<const char*, std::string_view>;

/// What a result's accessor gives for a payload it may lack: a view, or
/// nothing. Unlike std::optional, `*` gives the view itself (a copy: it
/// points into the result, not into this object), so a range-for may start
/// from `*result.rankings()` although the optional_view is a temporary.
template <class View>
class optional_view {
public:
    using value_type = View;

    constexpr optional_view() noexcept = default;
    constexpr optional_view(std::nullopt_t) noexcept {}
    constexpr optional_view(View view) noexcept : view_(view) {}

    constexpr bool has_value() const noexcept { return view_.has_value(); }
    constexpr explicit operator bool() const noexcept { return view_.has_value(); }
    /// The view; only when has_value().
    constexpr const View operator*() const noexcept { return *view_; }
    constexpr const View* operator->() const noexcept { return &*view_; }
    /// As a std::optional, for code that stores one.
    operator std::optional<View>() const noexcept { return view_; }

    friend constexpr bool operator==(const optional_view& a, std::nullopt_t) noexcept { return !a.has_value(); }
    friend constexpr bool operator!=(const optional_view& a, std::nullopt_t) noexcept { return a.has_value(); }

private:
    std::optional<View> view_;
};

namespace detail {
template <class View, class CView>
optional_view<View> view_or_none(const CView* payload) noexcept {
    if (payload == nullptr) return std::nullopt;
    return View(*payload);
}
}  // namespace detail

// ---------------------------------------------------------------------------
// Payload views: each wraps one C view of a result and reads its fields.
// ---------------------------------------------------------------------------

/// What every payload view shares: it points at one C structure inside a
/// result; raw() gives the structure itself.
template <class C>
class view {
public:
    using c_type = C;
    explicit view(const C& v) noexcept : v_(&v) {}
    const C& raw() const noexcept { return *v_; }

protected:
    const C* v_;
};

/// Game ids, as a view of ints.
using game_ids = span<const int>;

inline game_ids ids_of(const qg_game_id_list& list) noexcept { return {list.ids, list.count}; }

class tokens_view : public view<qg_tokens> {
public:
    using view::view;
    std::string_view access_token() const noexcept { return text(v_->access_token); }
    std::optional<std::string_view> refresh_token() const noexcept { return optional_text(v_->refresh_token); }
    /// Lifetime in seconds, as the service sent it.
    std::int64_t expires_in() const noexcept { return v_->expires_in; }
};

class membership_view : public view<qg_membership> {
public:
    using view::view;
    std::optional<std::string_view> offer_id() const noexcept { return optional_text(v_->offer_id); }
    bool active() const noexcept { return v_->active != 0; }
    std::string_view as_of() const noexcept { return text(v_->as_of); }
    std::optional<std::string_view> valid_until() const noexcept { return optional_text(v_->valid_until); }
};

class beta_access_view : public view<qg_beta_access> {
public:
    using view::view;
    int game_id() const noexcept { return v_->game_id; }
    /// 0 when the player is in no beta programme.
    int program_id() const noexcept { return v_->program_id; }
    std::string_view state() const noexcept { return text(v_->state); }
    std::optional<std::string_view> expires_at_utc() const noexcept { return optional_text(v_->expires_at_utc); }
};

class player_record_view : public view<qg_player_record> {
public:
    using view::view;
    int game_id() const noexcept { return v_->game_id; }
    std::string_view subject() const noexcept { return text(v_->subject); }
    bool entitled() const noexcept { return v_->entitled != 0; }
    game_ids content_game_ids() const noexcept { return ids_of(v_->content_game_ids); }
    game_ids expansion_game_ids() const noexcept { return ids_of(v_->expansion_game_ids); }
    membership_view membership() const noexcept { return membership_view(v_->membership); }
    std::int64_t total_seconds() const noexcept { return v_->total_seconds; }
    beta_access_view beta_access() const noexcept { return beta_access_view(v_->beta_access); }
};

class friends_page_view : public view<qg_friends_page> {
public:
    using view::view;
    std::optional<std::string_view> self() const noexcept { return optional_text(v_->self); }
    text_list friends() const noexcept { return {v_->friends, v_->count}; }
    /// The next page's cursor; std::nullopt on the last page. The C string
    /// (NUL-terminated, to pass back) is raw().next_cursor.
    std::optional<std::string_view> next_cursor() const noexcept { return optional_text(v_->next_cursor); }
};

class ranking_view : public view<qg_ranking> {
public:
    using view::view;
    std::string_view code() const noexcept { return text(v_->code); }
    std::string_view title() const noexcept { return text(v_->title); }
    std::string_view order() const noexcept { return text(v_->order); }
    std::optional<std::string_view> unit() const noexcept { return optional_text(v_->unit); }
};

/// The game's ranking definitions.
using rankings_view = list_view<qg_ranking, ranking_view>;

class standing_view : public view<qg_standing> {
public:
    using view::view;
    int rank() const noexcept { return v_->rank; }
    /// May be present and empty; std::nullopt when the service has none.
    std::optional<std::string_view> display_name() const noexcept { return optional_text(v_->display_name); }
    /// May be present and empty; std::nullopt when the service has none.
    std::optional<std::string_view> handle() const noexcept { return optional_text(v_->handle); }
    std::int64_t score() const noexcept { return v_->score; }
    bool is_viewer() const noexcept { return v_->is_viewer != 0; }
};

class viewer_standing_view : public view<qg_viewer_standing> {
public:
    using view::view;
    std::string_view state() const noexcept { return text(v_->state); }
    /// 0 when the viewer has no place.
    int rank() const noexcept { return v_->rank; }
    /// 0 when the viewer has no place.
    std::int64_t score() const noexcept { return v_->score; }
};

class standings_view : public view<qg_standings> {
public:
    using view::view;
    int game_id() const noexcept { return v_->game_id; }
    ranking_view category() const noexcept { return ranking_view(v_->category); }
    list_view<qg_standing, standing_view> entries() const noexcept { return {v_->entries, v_->count}; }
    /// The next page's cursor; std::nullopt on the last page (C string: raw().next_cursor).
    std::optional<std::string_view> next_cursor() const noexcept { return optional_text(v_->next_cursor); }
    viewer_standing_view viewer() const noexcept { return viewer_standing_view(v_->viewer); }
};

class play_session_view : public view<qg_play_session> {
public:
    using view::view;
    std::string_view session_id() const noexcept { return text(v_->session_id); }
    int game_id() const noexcept { return v_->game_id; }
    std::int64_t total_seconds() const noexcept { return v_->total_seconds; }
    bool active() const noexcept { return v_->active != 0; }
    bool preview() const noexcept { return v_->preview != 0; }
};

class redemption_view : public view<qg_redemption> {
public:
    using view::view;
    int game_id() const noexcept { return v_->game_id; }
    int build_id() const noexcept { return v_->build_id; }
    std::string_view subject() const noexcept { return text(v_->subject); }
    std::string_view purpose() const noexcept { return text(v_->purpose); }
    bool preview() const noexcept { return v_->preview != 0; }
    game_ids content_game_ids() const noexcept { return ids_of(v_->content_game_ids); }
    game_ids expansion_game_ids() const noexcept { return ids_of(v_->expansion_game_ids); }
    optional_view<membership_view> membership() const noexcept {
        return detail::view_or_none<membership_view>(v_->membership);
    }
    optional_view<beta_access_view> beta_access() const noexcept {
        return detail::view_or_none<beta_access_view>(v_->beta_access);
    }
};

class ban_record_view : public view<qg_ban_record> {
public:
    using view::view;
    std::string_view ban_id() const noexcept { return text(v_->ban_id); }
    int game_id() const noexcept { return v_->game_id; }
    std::string_view reason_code() const noexcept { return text(v_->reason_code); }
    std::string_view state() const noexcept { return text(v_->state); }
    std::string_view issued_at_utc() const noexcept { return text(v_->issued_at_utc); }
    /// std::nullopt while the ban stands.
    std::optional<std::string_view> removed_at_utc() const noexcept { return optional_text(v_->removed_at_utc); }
    int revision() const noexcept { return v_->revision; }
};

class ban_view : public view<qg_ban> {
public:
    using view::view;
    ban_record_view record() const noexcept { return ban_record_view(v_->record); }
    std::string_view subject() const noexcept { return text(v_->subject); }
    std::string_view outcome() const noexcept { return text(v_->outcome); }
};

class player_ban_view : public view<qg_player_ban> {
public:
    using view::view;
    int game_id() const noexcept { return v_->game_id; }
    std::string_view subject() const noexcept { return text(v_->subject); }
    bool banned() const noexcept { return v_->banned != 0; }
    /// std::nullopt when the player has no ban record.
    optional_view<ban_record_view> ban() const noexcept { return detail::view_or_none<ban_record_view>(v_->ban); }
};

class conduct_report_view : public view<qg_conduct_report> {
public:
    using view::view;
    std::string_view report_id() const noexcept { return text(v_->report_id); }
    std::string_view state() const noexcept { return text(v_->state); }
    /// std::nullopt until the report is decided.
    std::optional<std::string_view> outcome() const noexcept { return optional_text(v_->outcome); }
};

class score_view : public view<qg_score> {
public:
    using view::view;
    int game_id() const noexcept { return v_->game_id; }
    std::string_view category() const noexcept { return text(v_->category); }
    std::int64_t score() const noexcept { return v_->score; }
    std::int64_t best_score() const noexcept { return v_->best_score; }
    bool improved() const noexcept { return v_->improved != 0; }
    std::string_view submitted_at_utc() const noexcept { return text(v_->submitted_at_utc); }
};

class award_view : public view<qg_award> {
public:
    using view::view;
    int game_id() const noexcept { return v_->game_id; }
    std::string_view code() const noexcept { return text(v_->code); }
    std::string_view unlocked_at_utc() const noexcept { return text(v_->unlocked_at_utc); }
};

class server_report_view : public view<qg_server_report> {
public:
    using view::view;
    int game_id() const noexcept { return v_->game_id; }
    int server_id() const noexcept { return v_->server_id; }
    std::uint64_t generation() const noexcept { return v_->generation; }
    std::uint64_t sequence() const noexcept { return v_->sequence; }
    std::string_view received_at_utc() const noexcept { return text(v_->received_at_utc); }
};

// ---------------------------------------------------------------------------
// The result of a service call
// ---------------------------------------------------------------------------

/// The error part of a result, copied out of it (the code stays a view into
/// the result).
struct error_info {
    error_category category = error_category::ok;
    int http_status = 0;                          ///< 0 when no response arrived
    std::optional<std::chrono::seconds> retry_after;  ///< from Retry-After, when sent
    std::optional<std::string_view> code;         ///< the server's error code, when sent
    /// What failed, for people and logs, not for parsing (qg_result_detail);
    /// a view into the result; empty for success and for an empty result.
    std::string_view detail;
};

namespace detail {
struct result_free {
    void operator()(qg_result* r) const noexcept { qg_result_free(r); }
};
struct player_close {
    void operator()(qg_player* h) const noexcept { qg_player_close(h); }
};
struct publisher_close {
    void operator()(qg_publisher* h) const noexcept { qg_publisher_close(h); }
};
struct reporter_close {
    void operator()(qg_reporter* h) const noexcept { qg_reporter_close(h); }
};
struct login_close {
    void operator()(qg_login* h) const noexcept { qg_login_close(h); }
};

}  // namespace detail

/// Owns one qg_result and frees it. Move-only. An empty result (moved from,
/// or a call that ran out of memory) reads as the C accessors read NULL:
/// category transport, no payload.
class result {
public:
    result() noexcept = default;
    /// Takes ownership of a result returned by a qg_ function.
    explicit result(qg_result* adopted) noexcept : r_(adopted) {}

    /// True when the call succeeded.
    bool ok() const noexcept { return category() == error_category::ok; }
    explicit operator bool() const noexcept { return ok(); }
    /// True when there is no result object (memory ran out, or moved from).
    bool empty() const noexcept { return r_ == nullptr; }

    error_category category() const noexcept { return static_cast<error_category>(qg_result_error(r_.get())); }
    /// Requests the call sent or began, the queue's repeats included; 0 when
    /// it was refused before sending (qg_result_attempts).
    int attempts() const noexcept { return qg_result_attempts(r_.get()); }
    /// HTTP status of the response received; 0 when none arrived.
    int http_status() const noexcept { return qg_http_status(r_.get()); }
    /// The error response's Retry-After hint, when it sent one.
    std::optional<std::chrono::seconds> retry_after() const noexcept {
        const int seconds = qg_retry_after(r_.get());
        if (seconds < 0) return std::nullopt;
        return std::chrono::seconds(seconds);
    }
    /// The server's error code, when it sent one; a view into this result.
    std::optional<std::string_view> error_code() const& noexcept { return optional_text(qg_error_code(r_.get())); }
    void error_code() const&& = delete;
    /// Category, status, retry-after, code and detail together.
    error_info error() const& noexcept {
        const char* said = qg_result_detail(r_.get());
        return {category(), http_status(), retry_after(), error_code(), said ? said : std::string_view()};
    }
    void error() const&& = delete;

    // Payloads: the view when the call succeeded with that payload, else
    // std::nullopt. Views point into this result.
    optional_view<tokens_view> tokens() const& noexcept {
        return detail::view_or_none<tokens_view>(qg_result_tokens(r_.get()));
    }
    optional_view<player_record_view> player() const& noexcept {
        return detail::view_or_none<player_record_view>(qg_result_player(r_.get()));
    }
    /// The player record's ban flag; std::nullopt unless this is a player record.
    std::optional<bool> player_banned() const noexcept {
        const int banned = qg_result_player_banned(r_.get());
        if (banned < 0) return std::nullopt;
        return banned != 0;
    }
    optional_view<membership_view> membership() const& noexcept {
        return detail::view_or_none<membership_view>(qg_result_membership(r_.get()));
    }
    optional_view<beta_access_view> beta() const& noexcept {
        return detail::view_or_none<beta_access_view>(qg_result_beta(r_.get()));
    }
    optional_view<play_session_view> play() const& noexcept {
        return detail::view_or_none<play_session_view>(qg_result_play(r_.get()));
    }
    optional_view<award_view> award() const& noexcept {
        return detail::view_or_none<award_view>(qg_result_award(r_.get()));
    }
    optional_view<redemption_view> redemption() const& noexcept {
        return detail::view_or_none<redemption_view>(qg_result_redemption(r_.get()));
    }
    optional_view<server_report_view> server() const& noexcept {
        return detail::view_or_none<server_report_view>(qg_result_server(r_.get()));
    }
    optional_view<friends_page_view> friends() const& noexcept {
        return detail::view_or_none<friends_page_view>(qg_result_friends(r_.get()));
    }
    optional_view<rankings_view> rankings() const& noexcept {
        const qg_rankings* list = qg_result_rankings(r_.get());
        if (list == nullptr) return std::nullopt;
        return rankings_view(list->rankings, list->count);
    }
    optional_view<standings_view> standings() const& noexcept {
        return detail::view_or_none<standings_view>(qg_result_standings(r_.get()));
    }
    optional_view<score_view> score() const& noexcept {
        return detail::view_or_none<score_view>(qg_result_score(r_.get()));
    }
    optional_view<conduct_report_view> conduct_report() const& noexcept {
        return detail::view_or_none<conduct_report_view>(qg_result_conduct_report(r_.get()));
    }
    optional_view<ban_view> ban() const& noexcept { return detail::view_or_none<ban_view>(qg_result_ban(r_.get())); }
    optional_view<player_ban_view> player_ban() const& noexcept {
        return detail::view_or_none<player_ban_view>(qg_result_player_ban(r_.get()));
    }

    // A view of a temporary result would dangle at once: keep the result.
    void tokens() const&& = delete;
    void player() const&& = delete;
    void membership() const&& = delete;
    void beta() const&& = delete;
    void play() const&& = delete;
    void award() const&& = delete;
    void redemption() const&& = delete;
    void server() const&& = delete;
    void friends() const&& = delete;
    void rankings() const&& = delete;
    void standings() const&& = delete;
    void score() const&& = delete;
    void conduct_report() const&& = delete;
    void ban() const&& = delete;
    void player_ban() const&& = delete;

    /// The C result, still owned by this object.
    qg_result* get() const noexcept { return r_.get(); }
    /// Gives up ownership; the caller frees the result with qg_result_free.
    qg_result* release() noexcept { return r_.release(); }

private:
    std::unique_ptr<qg_result, detail::result_free> r_;
};

/// What an open function gives back: the category and, when it is ok, the
/// handle. Suits structured bindings: auto [error, player] = player::open(...).
template <class Handle>
struct opened {
    error_category error = error_category::ok;
    Handle handle;
};

// ---------------------------------------------------------------------------
// Call queue: calls that never block the game (qg_queue)
// ---------------------------------------------------------------------------

/// How often and how long the queue tries a call (qg_queue_set_retry). What
/// may be repeated is the library's rule for each kind of call: reads and
/// writes that carry their own ids after every failure that may pass, an
/// unlock or a redemption only after 429 and 503, token calls as each allows.
struct retry_policy {
    int max_attempts = 4;                        ///< attempts in all, the first included; 1 never repeats
    std::chrono::milliseconds base_delay{250};   ///< the first back-off's upper bound
    std::chrono::milliseconds max_delay{20000};  ///< cap of a back-off drawn by the policy
    std::chrono::milliseconds budget{60000};     ///< the whole run: attempts and waits

    /// The library's form. A zero there is the field's default, so a zero
    /// here becomes 1 and keeps its meaning (one attempt, no wait, no budget).
    qg_retry_policy c_policy() const noexcept {
        const auto at_least_one = [](std::int64_t value) {
            return static_cast<int>(value < 1 ? 1 : value > 2147483647 ? 2147483647 : value);
        };
        return {at_least_one(max_attempts), at_least_one(base_delay.count()), at_least_one(max_delay.count()),
                at_least_one(budget.count())};
    }
};

namespace detail {
struct queue_free {
    void operator()(qg_queue* q) const noexcept { qg_queue_free(q); }
};

// One started call, shared by the queue until it finishes and by the game's
// call object. The thread that runs the queue hands the result over; the
// call object may be read on another.
struct call_slot {
    std::atomic<qg_queue*> queue{nullptr};  // nullptr once the queue is gone
    qg_call_id id = 0;
    std::mutex mutex;  // guards what follows
    bool done = false;
    result value;
    std::function<void(const result&)> settle;  // a step once it finished, or empty
};
}  // namespace detail

/// A call started on a queue: the frame loop asks take() for its result.
/// Move-only. Dropping it neither waits for nor cancels the call; the queue
/// frees the result of a call nobody holds.
class call {
public:
    call() noexcept = default;
    call(call&& other) noexcept
        : slot_(std::move(other.slot_)), refused_(std::exchange(other.refused_, false)) {}
    call& operator=(call&& other) noexcept {
        slot_ = std::move(other.slot_);
        refused_ = std::exchange(other.refused_, false);
        return *this;
    }

    /// False for a default-made, moved-from or taken call.
    bool valid() const noexcept { return slot_ != nullptr || refused_; }
    /// The queue's id of the call; 0 when it could not be started.
    qg_call_id id() const noexcept { return slot_ ? slot_->id : 0; }
    /// True once take() gives the result: the call finished and the queue ran since.
    bool ready() const noexcept {
        if (refused_) return true;
        if (!slot_) return false;
        std::lock_guard<std::mutex> lock(slot_->mutex);
        return slot_->done;
    }

    /// The result once ready(), once; std::nullopt before, and after it was
    /// taken. A call the queue could not start (a queue in use on another
    /// thread, memory run out) gives an empty result, read as transport.
    std::optional<result> take() noexcept {
        if (refused_) {
            refused_ = false;
            return result();
        }
        if (!slot_) return std::nullopt;
        std::optional<result> out;
        {
            std::lock_guard<std::mutex> lock(slot_->mutex);
            if (!slot_->done) return std::nullopt;
            out.emplace(std::move(slot_->value));
        }
        slot_.reset();
        return out;
    }

    /// A call that is ready at once with `value` (a refusal made before
    /// anything could be queued). Throws std::bad_alloc.
    static call done(result value) {
        auto slot = std::make_shared<detail::call_slot>();
        slot->value = std::move(value);
        slot->done = true;
        return call(std::move(slot));
    }

    /// Runs `step(result)` in the queue's run() when the call finishes,
    /// before take() gives the result (at once, here, for a call already
    /// ready); what it throws is dropped, and it must not use this call. One
    /// step per call: a later one replaces it. The layer's helpers use it to
    /// act on their calls' outcome.
    template <class Step>
    void then(Step&& step) {
        if (refused_ || slot_ == nullptr) return;
        std::lock_guard<std::mutex> lock(slot_->mutex);
        if (slot_->done) {
            run_step(step, slot_->value);
            return;
        }
        slot_->settle = std::forward<Step>(step);
    }

    /// Asks the queue to end the call with cancelled at its next run
    /// (qg_queue_cancel). Any thread, while the queue lives.
    void cancel() const noexcept {
        if (slot_) qg_queue_cancel(slot_->queue.load(std::memory_order_acquire), slot_->id);
    }

private:
    friend class queue;
    template <class Step>
    static void run_step(Step& step, const result& value) noexcept {
        try {
            step(value);
        } catch (...) {
            // A callback of the game's behind the step threw: the result still goes to the call.
        }
    }
    explicit call(std::shared_ptr<detail::call_slot> slot) noexcept : slot_(std::move(slot)), refused_(!slot_) {}
    std::shared_ptr<detail::call_slot> slot_;
    bool refused_ = false;
};

/// The library's call queue (qg_queue) and the results of the calls started
/// on it. Every handle's call has a queued form: the same member with the
/// queue first (player.read(queue), publisher.unlock(queue, ...)), which
/// returns a call at once. The calls progress only in run(): from the frame
/// loop with no limit (the default), or from a thread of the game's with a
/// limit. Move-only; one thread at a time, like the C queue; a call's
/// cancel() and wake() from any thread.
class queue {
public:
    queue() noexcept = default;

    /// A queue that makes one attempt per call; transport when memory ran
    /// out or libcurl could not be set up.
    static opened<queue> create() noexcept {
        opened<queue> out{error_category::transport, {}};
        qg_queue* made = nullptr;
        out.error = static_cast<error_category>(qg_queue_create(&made));
        out.handle.q_.reset(made);
        return out;
    }

    queue(queue&& other) noexcept : q_(std::move(other.q_)), calls_(std::move(other.calls_)) {}
    queue& operator=(queue&& other) noexcept {
        if (this != &other) {
            close();
            q_ = std::move(other.q_);
            calls_ = std::move(other.calls_);
        }
        return *this;
    }

    /// Cancels the calls not finished: their call objects read cancelled
    /// (empty, read as transport, for a session's refresh already sent,
    /// whose reply the library still waits for).
    ~queue() { close(); }

    explicit operator bool() const noexcept { return q_ != nullptr; }

    /// How the calls started from now on are repeated; std::nullopt: once.
    error_category set_retry(std::optional<retry_policy> policy) noexcept {
        if (!policy) return static_cast<error_category>(qg_queue_set_retry(q_.get(), nullptr));
        const qg_retry_policy limits = policy->c_policy();
        return static_cast<error_category>(qg_queue_set_retry(q_.get(), &limits));
    }

    /// Lets the calls progress, then hands each finished call's result to
    /// its call object. With no limit it does what is ready and returns at
    /// once; with one it waits until a call finished, the limit, or wake().
    error_category run(std::chrono::milliseconds limit = std::chrono::milliseconds(0)) noexcept {
        const auto ms = limit.count() > 2147483647 ? 2147483647 : limit.count() < 0 ? -1 : limit.count();
        const int error = qg_queue_run(q_.get(), static_cast<int>(ms));
        hand_out();
        return static_cast<error_category>(error);
    }

    /// Calls started and not yet finished.
    std::size_t pending() const noexcept {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_.size();
    }
    /// Cancels every call started so far (qg_queue_cancel_all).
    void cancel_all() const noexcept { qg_queue_cancel_all(q_.get()); }
    /// Ends a run's wait under way on another thread (qg_queue_wake).
    void wake() const noexcept { qg_queue_wake(q_.get()); }

    /// Starts a call with a C start form: `start(qg_queue*)` returns its id.
    /// Every call on this queue must come through here, since run() hands
    /// out every result; the layer's handles do.
    template <class Start>
    call start(Start&& start) noexcept {
        std::lock_guard<std::mutex> lock(mutex_);  // a run on another thread hands nothing out meanwhile
        return adopt_locked(start(q_.get()));
    }

    /// Takes over a call started on get() with a C start form, on the thread
    /// that runs the queue (another thread's run might finish it first).
    call adopt(qg_call_id id) noexcept {
        std::lock_guard<std::mutex> lock(mutex_);
        return adopt_locked(id);
    }

    qg_queue* get() const noexcept { return q_.get(); }

private:
    call adopt_locked(qg_call_id id) noexcept {
        if (id == 0) return call(nullptr);
        try {
            auto slot = std::make_shared<detail::call_slot>();
            slot->queue.store(q_.get(), std::memory_order_release);
            slot->id = id;
            calls_.emplace(id, slot);
            return call(std::move(slot));
        } catch (...) {
            qg_queue_cancel(q_.get(), id);  // out of memory: nobody could take it
            return call(nullptr);
        }
    }

    // Gives each finished result to its call; the steps run outside the
    // queue's lock, so that a step may start another call.
    void hand_out() noexcept {
        try {
            std::vector<std::pair<std::shared_ptr<detail::call_slot>, result>> finished;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                qg_call_id id = 0;
                while (qg_result* next = qg_queue_next(q_.get(), &id)) {
                    result value(next);
                    const auto found = calls_.find(id);
                    if (found == calls_.end()) continue;  // adopt() ran out of memory
                    finished.emplace_back(std::move(found->second), std::move(value));
                    calls_.erase(found);
                }
            }
            for (auto& [slot, value] : finished) settle(*slot, std::move(value));
        } catch (...) {
            // Out of memory for the list: the results stay in the C queue for the next run.
        }
    }

    static void settle(detail::call_slot& slot, result value) noexcept {
        std::lock_guard<std::mutex> lock(slot.mutex);
        if (slot.settle) call::run_step(slot.settle, value);
        slot.settle = nullptr;
        slot.value = std::move(value);
        slot.done = true;
    }

    void close() noexcept {
        if (!q_) return;
        qg_queue_cancel_all(q_.get());
        qg_queue_run(q_.get(), 0);  // the cancelled calls finish at once
        hand_out();
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto& left : calls_) {
            left.second->queue.store(nullptr, std::memory_order_release);
            settle(*left.second, result());
        }
        calls_.clear();
        q_.reset();
    }

    std::unique_ptr<qg_queue, detail::queue_free> q_;
    mutable std::mutex mutex_;  // guards calls_; each queue object has its own
    std::unordered_map<qg_call_id, std::shared_ptr<detail::call_slot>> calls_;
};

// ---------------------------------------------------------------------------
// Handles
// ---------------------------------------------------------------------------

/// A player handle: base URL, game id and the player's access token. Closes
/// itself; move-only. Calls may run on several threads at once.
class player {
public:
    player() noexcept = default;
    explicit player(qg_player* adopted) noexcept : h_(adopted) {}

    static opened<player> open(text_arg base_url, int game_id, text_arg access_token) noexcept {
        qg_player* out = nullptr;
        const int error = qg_player_open(base_url.c_str(), game_id, access_token.c_str(), &out);
        return {static_cast<error_category>(error), player(out)};
    }

    explicit operator bool() const noexcept { return h_ != nullptr; }

    result read(options_arg options = {}) const noexcept {
        return result(qg_player_read(h_.get(), options.get()));
    }
    call read(queue& q, options_arg options = {}) const noexcept {
        return q.start([&](qg_queue* c) { return qg_player_read_start(c, h_.get(), options.get()); });
    }
    result membership(options_arg options = {}) const noexcept {
        return result(qg_player_membership(h_.get(), options.get()));
    }
    call membership(queue& q, options_arg options = {}) const noexcept {
        return q.start([&](qg_queue* c) { return qg_player_membership_start(c, h_.get(), options.get()); });
    }
    result beta(options_arg options = {}) const noexcept {
        return result(qg_player_beta(h_.get(), options.get()));
    }
    call beta(queue& q, options_arg options = {}) const noexcept {
        return q.start([&](qg_queue* c) { return qg_player_beta_start(c, h_.get(), options.get()); });
    }
    /// cursor: nullptr for the first page, else a page's raw().next_cursor.
    result friends(text_arg cursor = nullptr, options_arg options = {}) const noexcept {
        return result(qg_player_friends(h_.get(), cursor.c_str(), options.get()));
    }
    call friends(queue& q, text_arg cursor = nullptr, options_arg options = {}) const noexcept {
        return q.start(
            [&](qg_queue* c) { return qg_player_friends_start(c, h_.get(), cursor.c_str(), options.get()); });
    }
    result rankings(options_arg options = {}) const noexcept {
        return result(qg_player_rankings(h_.get(), options.get()));
    }
    call rankings(queue& q, options_arg options = {}) const noexcept {
        return q.start([&](qg_queue* c) { return qg_player_rankings_start(c, h_.get(), options.get()); });
    }
    /// page_size: 0 for the service's default, else 1 to 50.
    result standings(text_arg code, text_arg cursor = nullptr, int page_size = 0,
                     options_arg options = {}) const noexcept {
        return result(qg_player_standings(h_.get(), code.c_str(), cursor.c_str(), page_size, options.get()));
    }
    call standings(queue& q, text_arg code, text_arg cursor = nullptr, int page_size = 0,
                   options_arg options = {}) const noexcept {
        return q.start([&](qg_queue* c) {
            return qg_player_standings_start(c, h_.get(), code.c_str(), cursor.c_str(), page_size, options.get());
        });
    }
    result playtime(text_arg session_id, play_event kind, std::uint64_t sequence,
                    options_arg options = {}) const noexcept {
        return result(
            qg_player_playtime(h_.get(), session_id.c_str(), static_cast<int>(kind), sequence, options.get()));
    }
    call playtime(queue& q, text_arg session_id, play_event kind, std::uint64_t sequence,
                  options_arg options = {}) const noexcept {
        return q.start([&](qg_queue* c) {
            return qg_player_playtime_start(c, h_.get(), session_id.c_str(), static_cast<int>(kind), sequence,
                                            options.get());
        });
    }
    result report_player(text_arg request_id, text_arg subject, report_reason reason, text_arg explanation = nullptr,
                         options_arg options = {}) const noexcept {
        return result(qg_player_report_player(h_.get(), request_id.c_str(), subject.c_str(), static_cast<int>(reason),
                                              explanation.c_str(), options.get()));
    }
    call report_player(queue& q, text_arg request_id, text_arg subject, report_reason reason,
                       text_arg explanation = nullptr, options_arg options = {}) const noexcept {
        return q.start([&](qg_queue* c) {
            return qg_player_report_player_start(c, h_.get(), request_id.c_str(), subject.c_str(),
                                                 static_cast<int>(reason), explanation.c_str(), options.get());
        });
    }

    qg_player* get() const noexcept { return h_.get(); }
    qg_player* release() noexcept { return h_.release(); }

private:
    std::unique_ptr<qg_player, detail::player_close> h_;
};

/// A publisher handle: base URL, game id and the publisher's API key. Closes
/// itself; move-only. Calls may run on several threads at once.
class publisher {
public:
    publisher() noexcept = default;
    explicit publisher(qg_publisher* adopted) noexcept : h_(adopted) {}

    static opened<publisher> open(text_arg base_url, int game_id, text_arg api_key) noexcept {
        qg_publisher* out = nullptr;
        const int error = qg_publisher_open(base_url.c_str(), game_id, api_key.c_str(), &out);
        return {static_cast<error_category>(error), publisher(out)};
    }

    explicit operator bool() const noexcept { return h_ != nullptr; }

    result read(text_arg subject, options_arg options = {}) const noexcept {
        return result(qg_publisher_read(h_.get(), subject.c_str(), options.get()));
    }
    call read(queue& q, text_arg subject, options_arg options = {}) const noexcept {
        return q.start(
            [&](qg_queue* c) { return qg_publisher_read_start(c, h_.get(), subject.c_str(), options.get()); });
    }
    result friends(text_arg subject, text_arg cursor = nullptr, options_arg options = {}) const noexcept {
        return result(qg_publisher_friends(h_.get(), subject.c_str(), cursor.c_str(), options.get()));
    }
    call friends(queue& q, text_arg subject, text_arg cursor = nullptr, options_arg options = {}) const noexcept {
        return q.start([&](qg_queue* c) {
            return qg_publisher_friends_start(c, h_.get(), subject.c_str(), cursor.c_str(), options.get());
        });
    }
    result redeem(text_arg ticket, options_arg options = {}) const noexcept {
        return result(qg_publisher_redeem(h_.get(), ticket.c_str(), options.get()));
    }
    call redeem(queue& q, text_arg ticket, options_arg options = {}) const noexcept {
        return q.start(
            [&](qg_queue* c) { return qg_publisher_redeem_start(c, h_.get(), ticket.c_str(), options.get()); });
    }
    result ban_player(text_arg command_id, text_arg subject, text_arg reason_code, text_arg explanation = nullptr,
                      text_arg report_id = nullptr, options_arg options = {}) const noexcept {
        return result(qg_publisher_ban_player(h_.get(), command_id.c_str(), subject.c_str(), reason_code.c_str(),
                                              explanation.c_str(), report_id.c_str(), options.get()));
    }
    call ban_player(queue& q, text_arg command_id, text_arg subject, text_arg reason_code,
                    text_arg explanation = nullptr, text_arg report_id = nullptr,
                    options_arg options = {}) const noexcept {
        return q.start([&](qg_queue* c) {
            return qg_publisher_ban_player_start(c, h_.get(), command_id.c_str(), subject.c_str(), reason_code.c_str(),
                                                 explanation.c_str(), report_id.c_str(), options.get());
        });
    }
    result player_ban(text_arg subject, options_arg options = {}) const noexcept {
        return result(qg_publisher_player_ban(h_.get(), subject.c_str(), options.get()));
    }
    call player_ban(queue& q, text_arg subject, options_arg options = {}) const noexcept {
        return q.start(
            [&](qg_queue* c) { return qg_publisher_player_ban_start(c, h_.get(), subject.c_str(), options.get()); });
    }
    result report_player(text_arg request_id, text_arg subject, report_reason reason, text_arg explanation = nullptr,
                         text_arg reporter_subject = nullptr, text_arg evidence = nullptr,
                         options_arg options = {}) const noexcept {
        return result(qg_publisher_report_player(h_.get(), request_id.c_str(), subject.c_str(),
                                                 static_cast<int>(reason), explanation.c_str(),
                                                 reporter_subject.c_str(), evidence.c_str(), options.get()));
    }
    call report_player(queue& q, text_arg request_id, text_arg subject, report_reason reason,
                       text_arg explanation = nullptr, text_arg reporter_subject = nullptr, text_arg evidence = nullptr,
                       options_arg options = {}) const noexcept {
        return q.start([&](qg_queue* c) {
            return qg_publisher_report_player_start(c, h_.get(), request_id.c_str(), subject.c_str(),
                                                    static_cast<int>(reason), explanation.c_str(),
                                                    reporter_subject.c_str(), evidence.c_str(), options.get());
        });
    }
    result report_status(text_arg report_id, options_arg options = {}) const noexcept {
        return result(qg_publisher_report_status(h_.get(), report_id.c_str(), options.get()));
    }
    call report_status(queue& q, text_arg report_id, options_arg options = {}) const noexcept {
        return q.start([&](qg_queue* c) {
            return qg_publisher_report_status_start(c, h_.get(), report_id.c_str(), options.get());
        });
    }
    result submit_score(text_arg subject, text_arg category, std::int64_t score, text_arg request_id,
                        options_arg options = {}) const noexcept {
        return result(qg_publisher_submit_score(h_.get(), subject.c_str(), category.c_str(), score,
                                                request_id.c_str(), options.get()));
    }
    call submit_score(queue& q, text_arg subject, text_arg category, std::int64_t score, text_arg request_id,
                      options_arg options = {}) const noexcept {
        return q.start([&](qg_queue* c) {
            return qg_publisher_submit_score_start(c, h_.get(), subject.c_str(), category.c_str(), score,
                                                   request_id.c_str(), options.get());
        });
    }
    result unlock(int game_id, text_arg subject, text_arg code, options_arg options = {}) const noexcept {
        return result(qg_publisher_unlock(h_.get(), game_id, subject.c_str(), code.c_str(), options.get()));
    }
    call unlock(queue& q, int game_id, text_arg subject, text_arg code, options_arg options = {}) const noexcept {
        return q.start([&](qg_queue* c) {
            return qg_publisher_unlock_start(c, h_.get(), game_id, subject.c_str(), code.c_str(), options.get());
        });
    }

    qg_publisher* get() const noexcept { return h_.get(); }
    qg_publisher* release() noexcept { return h_.release(); }

private:
    std::unique_ptr<qg_publisher, detail::publisher_close> h_;
};

/// A game server's status reporter. Closes itself; move-only. Reports may
/// run on several threads at once.
class reporter {
public:
    reporter() noexcept = default;
    explicit reporter(qg_reporter* adopted) noexcept : h_(adopted) {}

    static opened<reporter> open(text_arg base_url, int game_id, int server_id, text_arg api_key) noexcept {
        qg_reporter* out = nullptr;
        const int error = qg_reporter_open(base_url.c_str(), game_id, server_id, api_key.c_str(), &out);
        return {static_cast<error_category>(error), reporter(out)};
    }

    explicit operator bool() const noexcept { return h_ != nullptr; }

    /// capacity: capacity_not_reported (-1), or players to 1000000.
    result report(std::uint64_t generation, std::uint64_t sequence, bool online, int players, int capacity,
                  options_arg options = {}) const noexcept {
        return result(
            qg_reporter_report(h_.get(), generation, sequence, online ? 1 : 0, players, capacity, options.get()));
    }
    call report(queue& q, std::uint64_t generation, std::uint64_t sequence, bool online, int players, int capacity,
                options_arg options = {}) const noexcept {
        return q.start([&](qg_queue* c) {
            return qg_reporter_report_start(c, h_.get(), generation, sequence, online ? 1 : 0, players, capacity,
                                            options.get());
        });
    }

    qg_reporter* get() const noexcept { return h_.get(); }
    qg_reporter* release() noexcept { return h_.release(); }

private:
    std::unique_ptr<qg_reporter, detail::reporter_close> h_;
};

/// One sign-in attempt. Closes itself; move-only; one thread at a time.
class login {
public:
    login() noexcept = default;
    explicit login(qg_login* adopted) noexcept : h_(adopted) {}

    static opened<login> begin(text_arg base_url, text_arg client_id, text_arg redirect_uri,
                               bool offline_access) noexcept {
        qg_login* out = nullptr;
        const int error =
            qg_login_begin(base_url.c_str(), client_id.c_str(), redirect_uri.c_str(), offline_access ? 1 : 0, &out);
        return {static_cast<error_category>(error), login(out)};
    }

    explicit operator bool() const noexcept { return h_ != nullptr; }

    /// The authorization URL to open in the browser; valid while this login lives.
    std::string_view url() const noexcept { return text(qg_login_url(h_.get())); }
    /// Hands over the full callback URL; success carries tokens().
    result finish(text_arg callback_url, options_arg options = {}) noexcept {
        return result(qg_login_finish(h_.get(), callback_url.c_str(), options.get()));
    }
    /// finish on a queue; keep this login until the call has finished.
    call finish(queue& q, text_arg callback_url, options_arg options = {}) noexcept {
        return q.start(
            [&](qg_queue* c) { return qg_login_finish_start(c, h_.get(), callback_url.c_str(), options.get()); });
    }

    qg_login* get() const noexcept { return h_.get(); }
    qg_login* release() noexcept { return h_.release(); }

private:
    std::unique_ptr<qg_login, detail::login_close> h_;
};

/// New tokens for a refresh token; success carries tokens().
inline result refresh(text_arg base_url, text_arg client_id, text_arg refresh_token,
                      options_arg options = {}) noexcept {
    return result(qg_refresh(base_url.c_str(), client_id.c_str(), refresh_token.c_str(), options.get()));
}

/// Revokes an access or a refresh token; success carries no payload.
inline result revoke(text_arg base_url, text_arg client_id, text_arg token, token_kind kind,
                     options_arg options = {}) noexcept {
    return result(qg_revoke(base_url.c_str(), client_id.c_str(), token.c_str(),
                            kind == token_kind::refresh ? 1 : 0, options.get()));
}

/// refresh on a queue; the token is copied when the call starts.
inline call refresh(queue& q, text_arg base_url, text_arg client_id, text_arg refresh_token,
                    options_arg options = {}) noexcept {
    return q.start([&](qg_queue* c) {
        return qg_refresh_start(c, base_url.c_str(), client_id.c_str(), refresh_token.c_str(), options.get());
    });
}

/// revoke on a queue; the token is copied when the call starts.
inline call revoke(queue& q, text_arg base_url, text_arg client_id, text_arg token, token_kind kind,
                   options_arg options = {}) noexcept {
    return q.start([&](qg_queue* c) {
        return qg_revoke_start(c, base_url.c_str(), client_id.c_str(), token.c_str(),
                               kind == token_kind::refresh ? 1 : 0, options.get());
    });
}

}  // namespace quorvel

#endif /* QUORVEL_GAME_HPP */
