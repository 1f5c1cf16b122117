/*
 * Works on bytes with explicit ranges and keeps no state, so the answers depend on neither the
 * locale nor earlier calls. The rules with a fixed alphabet share all_of_set, while
 * is_bounded_text walks UTF-8 sequences itself.
 */
#include "field_rules.h"

#include <cstring>

namespace sim {
namespace {

bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool is_blank_byte(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// An empty text passes, so callers check the length themselves. The test for '\0' is needed
// because strchr also finds the terminator of the set and would accept a zero byte.
bool all_of_set(const std::string& text, const char* set) {
    for (char c : text) {
        if (c == '\0' || std::strchr(set, c) == nullptr) return false;
    }
    return true;
}

}  // namespace

bool is_uuid(const std::string& text) {
    if (text.size() != 36) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool dash_place = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash_place ? text[i] != '-' : !is_hex(text[i])) return false;
    }
    return text != "00000000-0000-0000-0000-000000000000";
}

std::string lower_ascii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

bool is_slug(const std::string& text) {
    return !text.empty() && text.size() <= 64 && all_of_set(text, "abcdefghijklmnopqrstuvwxyz0123456789_-");
}

bool is_short_text(const std::string& text) {
    if (text.empty() || text.size() > 128) return false;
    // Read as unsigned so that bytes from 0x80 up, as in UTF-8 letters, pass; as negative chars
    // they would fall below 0x20.
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) return false;
    }
    return true;
}

// The lead byte gives the length of each sequence. An empty text is refused because blank is still
// true at the end.
bool is_bounded_text(const std::string& text, size_t limit) {
    size_t units = 0;
    bool blank = true;
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        size_t length = 0;
        if (lead < 0x80) {
            length = 1;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
        } else {
            return false;
        }
        // Must come before the loop below, which would otherwise read past a sequence cut off at
        // the end.
        if (i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        // Only ASCII white space counts as blank; any longer sequence makes the text not blank.
        if (length != 1 || !is_blank_byte(lead)) blank = false;
        // A four-byte sequence is a surrogate pair in UTF-16. One ASCII letter plus one such
        // character is 5 bytes but 3 units, so it passes a limit of 3 and fails a limit of 2.
        units += length == 4 ? 2 : 1;
        i += length;
    }
    return !blank && units <= limit;
}

bool is_prefixed_id(const std::string& text, const char* prefix) {
    const size_t prefix_length = std::strlen(prefix);
    if (text.size() != prefix_length + 32 || text.compare(0, prefix_length, prefix) != 0) return false;
    return all_of_set(text.substr(prefix_length), "0123456789abcdef");
}

bool is_error_code(const std::string& text) {
    return !text.empty() && text.size() <= 64 && text[0] >= 'a' && text[0] <= 'z' &&
           all_of_set(text, "abcdefghijklmnopqrstuvwxyz0123456789_");
}

std::string snake_case(const std::string& name) {
    std::string out;
    for (char c : name) {
        if (c >= 'A' && c <= 'Z') {
            out += '_';
            out += static_cast<char>(c - 'A' + 'a');
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace sim
