// Overwriting credentials (tokens, codes, verifiers, keys) before the memory
// that held them goes back to the allocator, so that no copy lingers in a
// freed block. OPENSSL_cleanse is a write the compiler may not drop.
#pragma once

#include <string>

namespace qg {

// Overwrites the text's bytes with zeros and empties it (its capacity stays).
void wipe(std::string& text) noexcept;

// A text that holds a credential: wiped when it goes.
struct secret_text {
    std::string value;

    secret_text() = default;
    // Moving takes the text over and leaves no byte of it behind, not even
    // in the short-string buffer of the one moved from.
    secret_text(secret_text&& other) noexcept {
        value.swap(other.value);
        other.value.resize(other.value.capacity());
        wipe(other.value);
    }
    secret_text(const secret_text&) = delete;
    secret_text& operator=(const secret_text&) = delete;
    ~secret_text() { wipe(value); }
};

}  // namespace qg
