/*
 * Zeroes a string's bytes while its size still covers them, then empties it.
 */
#include "core/wipe.h"

#include <openssl/crypto.h>

namespace qg {

void wipe(std::string& text) noexcept {
    if (!text.empty()) OPENSSL_cleanse(&text[0], text.size());
    text.clear();
}

}  // namespace qg
