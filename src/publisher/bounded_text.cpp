/*
 * Checks an optional text in one pass over its UTF-8 bytes, adding up the UTF-16 length without
 * converting anything.
 */
#include "publisher/bounded_text.h"

#include <cstring>
#include <string_view>

#include "core/ascii.h"
#include "core/failure.h"

namespace qg {
namespace {

// Length of the sequence a lead byte starts; 0 for a byte that cannot lead.
size_t sequence_length(unsigned char lead) {
    if (lead < 0x80) return 1;
    // Each mask keeps a lead byte's marker bits: 0xC3 & 0xE0 is 0xC0, so two bytes. A stray
    // continuation byte such as 0x80 matches no form and gives 0.
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 0;
}

bool is_blank(std::string_view text) {
    for (char c : text) {
        if (!ascii::is_space(c)) return false;
    }
    return true;
}

}  // namespace

nlohmann::json bounded_text_or_null(const char* text, size_t limit, const char* name) {
    if (text == nullptr) return nullptr;
    const std::string_view bytes(text, std::strlen(text));
    size_t units = 0;
    for (size_t at = 0; at < bytes.size();) {
        const size_t length = sequence_length(static_cast<unsigned char>(bytes[at]));
        // Must come before the loop below, which would otherwise read past the end of a text cut
        // off inside a sequence.
        if (length == 0 || length > bytes.size() - at) refuse(name, "is not valid UTF-8");
        for (size_t i = 1; i < length; ++i) {
            if ((static_cast<unsigned char>(bytes[at + i]) & 0xC0) != 0x80) refuse(name, "is not valid UTF-8");
        }
        units += length == 4 ? 2 : 1;  // a four-byte sequence is a surrogate pair
        if (units > limit) refuse(name, "is longer than ", limit, " UTF-16 code units");
        at += length;
    }
    // An empty text counts as blank and is refused too; only NULL stands for no text.
    if (is_blank(bytes)) refuse(name, "is blank");
    return std::string(bytes);
}

}  // namespace qg
