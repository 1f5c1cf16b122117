/*
 * Tests caller arguments before they are used: the check_ functions raise a failure naming the
 * argument, the is_ functions only answer yes or no. The checks that return a view build on
 * check_length and point into the caller's text, which must outlive the view; check_uuid returns
 * its own copy.
 */
#include "transport/checks.h"

#include <cstring>

#include "core/ascii.h"
#include "core/failure.h"

namespace qg {

const char* check_present(const char* text, const char* name) {
    if (text == nullptr) refuse(name, "is NULL");
    if (*text == '\0') refuse(name, "is empty");
    return text;
}

std::string_view check_length(const char* text, size_t max_bytes, const char* name) {
    if (text == nullptr) refuse(name, "is NULL");
    // With a limit of 64, a text of 64 bytes gives 64 and passes; one of 70 gives 65, enough to
    // refuse it.
    const std::string_view view(text, strnlen(text, max_bytes + 1));
    if (view.empty()) refuse(name, "is empty");
    if (view.size() > max_bytes) refuse(name, "is longer than ", max_bytes, " bytes");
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
    // With a 3-byte prefix the text must be 35 bytes long; testing the size first keeps the substr
    // calls within range.
    if (text.size() != prefix.size() + 32 || text.substr(0, prefix.size()) != prefix) return false;
    for (char c : text.substr(prefix.size())) {
        if (!ascii::is_lower_hex(c)) return false;
    }
    return true;
}

std::string check_uuid(const char* text, const char* name) {
    // Must come first: is_uuid takes a string_view, which cannot be built from NULL.
    check_present(text, name);
    if (!is_uuid(text)) refuse(name, "is not a non-nil UUID (8-4-4-4-12 hexadecimal digits)");
    std::string lowered(text);
    for (char& c : lowered) c = ascii::to_lower(c);
    return lowered;
}

std::string_view check_text(const char* text, const char* name) {
    const std::string_view view = check_length(text, 128, name);
    for (char c : view) {
        if (ascii::is_control(c)) refuse(name, "has a control byte");
    }
    return view;
}

std::string_view check_slug(const char* text, const char* name) {
    const std::string_view view = check_length(text, 64, name);
    for (char c : view) {
        if (!(ascii::is_lower(c) || ascii::is_digit(c) || c == '_' || c == '-')) {
            refuse(name, "has a byte outside [a-z0-9_-]");
        }
    }
    return view;
}

bool is_header_value(std::string_view text) noexcept {
    if (text.empty()) return false;
    for (char c : text) {
        // Line breaks are control bytes, so an accepted value cannot end its header line and begin
        // another.
        if (ascii::is_control(c)) return false;
    }
    return true;
}

}  // namespace qg
