#include "transport/checks.h"

#include <cstring>

#include "core/ascii.h"
#include "core/failure.h"

namespace qg {

const char* check_present(const char* text) {
    if (text == nullptr || *text == '\0') fail(QG_INVALID_REQUEST);
    return text;
}

std::string_view check_length(const char* text, size_t max_bytes) {
    if (text == nullptr) fail(QG_INVALID_REQUEST);
    const std::string_view view(text, strnlen(text, max_bytes + 1));
    if (view.empty() || view.size() > max_bytes) fail(QG_INVALID_REQUEST);
    return view;
}

bool is_uuid(std::string_view text) noexcept {
    if (text.size() != 36) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool dash_position = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash_position ? text[i] != '-' : !ascii::is_hex(text[i])) return false;
    }
    return text != "00000000-0000-0000-0000-000000000000";
}

bool is_prefixed_id(std::string_view text, std::string_view prefix) noexcept {
    if (text.size() != prefix.size() + 32 || text.substr(0, prefix.size()) != prefix) return false;
    for (char c : text.substr(prefix.size())) {
        if (!ascii::is_lower_hex(c)) return false;
    }
    return true;
}

std::string check_uuid(const char* text) {
    if (text == nullptr || !is_uuid(text)) fail(QG_INVALID_REQUEST);
    std::string lowered(text);
    for (char& c : lowered) c = ascii::to_lower(c);
    return lowered;
}

std::string_view check_text(const char* text) {
    const std::string_view view = check_length(text, 128);
    for (char c : view) {
        if (ascii::is_control(c)) fail(QG_INVALID_REQUEST);
    }
    return view;
}

std::string_view check_slug(const char* text) {
    const std::string_view view = check_length(text, 64);
    for (char c : view) {
        if (!(ascii::is_lower(c) || ascii::is_digit(c) || c == '_' || c == '-')) fail(QG_INVALID_REQUEST);
    }
    return view;
}

bool is_header_value(std::string_view text) noexcept {
    if (text.empty()) return false;
    for (char c : text) {
        if (ascii::is_control(c)) return false;
    }
    return true;
}

}  // namespace qg
