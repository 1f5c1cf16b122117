// The one exception the library raises itself. Thrown by value, caught by
// reference, and only ever caught by the call frames and the open functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "quorvel_game.h"

namespace qg {

// What failed, for people reading logs (qg_result_detail). Composed where the
// failure is raised, in place: raising never allocates. Only names and rules
// of the library's own go in, never a value the caller or the service gave.
class detail_text {
public:
    static constexpr size_t kCapacity = 240;

    void append(std::string_view text) noexcept {
        const size_t room = kCapacity - 1 - size_;
        const size_t n = text.size() < room ? text.size() : room;
        for (size_t i = 0; i < n; ++i) text_[size_ + i] = text[i];
        size_ += n;
        text_[size_] = '\0';
    }
    void append(const char* text) noexcept { append(std::string_view(text == nullptr ? "" : text)); }
    void append(long long number) noexcept {
        char digits[24];
        size_t at = sizeof digits;
        unsigned long long magnitude =
            number < 0 ? 0ULL - static_cast<unsigned long long>(number) : static_cast<unsigned long long>(number);
        do {
            digits[--at] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (number < 0) digits[--at] = '-';
        append(std::string_view(digits + at, sizeof digits - at));
    }
    template <typename Number, typename = std::enable_if_t<std::is_integral_v<Number>>>
    void append(Number number) noexcept {
        append(static_cast<long long>(number));
    }

    bool empty() const noexcept { return size_ == 0; }
    std::string_view view() const noexcept { return std::string_view(text_, size_); }
    const char* c_str() const noexcept { return text_; }

private:
    char text_[kCapacity] = {};
    size_t size_ = 0;
};

struct failure {
    qg_error category;
    int http_status;
    int retry_after;
    detail_text detail{};  // empty: the call frame names the category instead
};

// Raises a failure that did not come from an HTTP response.
[[noreturn]] inline void fail(qg_error category) { throw failure{category, 0, -1}; }

// The same, with its detail composed of the given texts and numbers.
template <typename... Parts>
[[noreturn]] void fail(qg_error category, const Parts&... parts) {
    failure raised{category, 0, -1};
    (raised.detail.append(parts), ...);
    throw raised;
}

// An argument broke its rule: "<argument> <rule>", invalid_request.
template <typename... Parts>
[[noreturn]] void refuse(const char* argument, const Parts&... rule) {
    fail(QG_INVALID_REQUEST, argument, " ", rule...);
}

// A reply member broke its rule: "member \"<name>\" <rule>", protocol.
template <typename... Parts>
[[noreturn]] void reject_member(const char* member, const Parts&... rule) {
    fail(QG_PROTOCOL, "member \"", member, "\" ", rule...);
}

}  // namespace qg
