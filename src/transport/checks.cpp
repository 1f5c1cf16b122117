#include "checks.h"

#include <cstring>

#include "../core/failure.h"

namespace qg {
namespace {

bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool is_control(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

}  // namespace

bool is_uuid(std::string_view text) noexcept {
    if (text.size() != 36) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool dash_position = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash_position ? text[i] != '-' : !is_hex_digit(text[i])) return false;
    }
    return text != "00000000-0000-0000-0000-000000000000";
}

std::string check_uuid(const char* text) {
    if (text == nullptr || !is_uuid(text)) fail(QG_INVALID_REQUEST);
    std::string lowered(text);
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    }
    return lowered;
}

std::string_view check_text(const char* text) {
    if (text == nullptr) fail(QG_INVALID_REQUEST);
    const std::string_view view(text, strnlen(text, 129));
    if (view.empty() || view.size() > 128) fail(QG_INVALID_REQUEST);
    for (char c : view) {
        if (is_control(c)) fail(QG_INVALID_REQUEST);
    }
    return view;
}

std::string_view check_slug(const char* text) {
    if (text == nullptr) fail(QG_INVALID_REQUEST);
    const std::string_view view(text, strnlen(text, 65));
    if (view.empty() || view.size() > 64) fail(QG_INVALID_REQUEST);
    for (char c : view) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!allowed) fail(QG_INVALID_REQUEST);
    }
    return view;
}

bool is_header_value(std::string_view text) noexcept {
    if (text.empty()) return false;
    for (char c : text) {
        if (is_control(c)) return false;
    }
    return true;
}

}  // namespace qg
