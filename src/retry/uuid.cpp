// Version 4 UUIDs for the ids that make a repeated write recognisable, drawn
// from OpenSSL's generator, the one the sign-in already draws from.
#include <openssl/rand.h>

#include <cstddef>

#include "quorvel_game.h"

namespace {

constexpr size_t kUuidChars = 36;

}  // namespace

extern "C" QG_API int QG_CALL qg_uuid_new(char* buffer, size_t size) {
    if (buffer == nullptr || size == 0) return QG_INVALID_REQUEST;
    buffer[0] = '\0';
    if (size < kUuidChars + 1) return QG_INVALID_REQUEST;

    unsigned char bytes[16];
    if (RAND_bytes(bytes, static_cast<int>(sizeof bytes)) != 1) return QG_PROTOCOL;
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant

    static const char digits[] = "0123456789abcdef";
    char* out = buffer;
    for (size_t i = 0; i < sizeof bytes; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) *out++ = '-';
        *out++ = digits[bytes[i] >> 4];
        *out++ = digits[bytes[i] & 0x0F];
    }
    *out = '\0';
    return QG_OK;
}
