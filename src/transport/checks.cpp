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

std::string check_uuid(const char* text, const char* name) {
    if (text == nullptr) refuse(name, "is NULL");
    if (*text == '\0') refuse(name, "is empty");
    if (!is_uuid(text)) refuse(name, "is not a non-nil UUID (8-4-4-4-12 hexadecimal digits)");
    std::string lowered(text);
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    }
    return lowered;
}

std::string_view check_text(const char* text, const char* name) {
    if (text == nullptr) refuse(name, "is NULL");
    const std::string_view view(text, strnlen(text, 129));
    if (view.empty()) refuse(name, "is empty");
    if (view.size() > 128) refuse(name, "is longer than 128 bytes");
    for (char c : view) {
        if (is_control(c)) refuse(name, "has a control byte");
    }
    return view;
}

std::string_view check_slug(const char* text, const char* name) {
    if (text == nullptr) refuse(name, "is NULL");
    const std::string_view view(text, strnlen(text, 65));
    if (view.empty()) refuse(name, "is empty");
    if (view.size() > 64) refuse(name, "is longer than 64 bytes");
    for (char c : view) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!allowed) refuse(name, "has a byte outside [a-z0-9_-]");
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
