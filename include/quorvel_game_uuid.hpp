/*
 * quorvel_game_uuid.hpp: new ids for the calls that take a caller's id (a
 * ban's command id, a report's or a score's request id, a play session id).
 *
 * The library itself never makes ids; this header draws them from the
 * operating system's cryptographic generator: BCryptGenRandom on Windows
 * (link bcrypt; the CMake package does it), getrandom or /dev/urandom
 * elsewhere.
 */
#ifndef QUORVEL_GAME_UUID_HPP
#define QUORVEL_GAME_UUID_HPP

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#if defined(_WIN32)
/* Lean: a full windows.h brings in the old winsock.h, which clashes with the
 * winsock2.h of quorvel_game_redirect.hpp (or of the game) included later. */
#  ifndef NOMINMAX
#    define NOMINMAX
#    define QUORVEL_GAME_UUID_NOMINMAX
#  endif
#  ifndef WIN32_LEAN_AND_MEAN
#    define WIN32_LEAN_AND_MEAN
#    define QUORVEL_GAME_UUID_LEAN
#  endif
#  include <windows.h>
#  include <bcrypt.h>
#  ifdef QUORVEL_GAME_UUID_NOMINMAX
#    undef NOMINMAX
#    undef QUORVEL_GAME_UUID_NOMINMAX
#  endif
#  ifdef QUORVEL_GAME_UUID_LEAN
#    undef WIN32_LEAN_AND_MEAN
#    undef QUORVEL_GAME_UUID_LEAN
#  endif
#  if defined(_MSC_VER)
#    pragma comment(lib, "bcrypt")
#  endif
#elif defined(__linux__)
#  include <cerrno>
#  include <sys/random.h>
#endif

namespace quorvel {

namespace detail {

// Fills `out` from the system's cryptographic generator; false when it fails.
inline bool system_random(unsigned char* out, std::size_t size) noexcept {
#if defined(_WIN32)
    return BCryptGenRandom(nullptr, out, static_cast<ULONG>(size), BCRYPT_USE_SYSTEM_PREFERRED_RNG) == 0;
#else
#  if defined(__linux__)
    std::size_t filled = 0;
    while (filled < size) {
        const ssize_t got = getrandom(out + filled, size - filled, 0);
        if (got > 0) {
            filled += static_cast<std::size_t>(got);
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            break;  // ENOSYS on an old kernel: the device below
        }
    }
    if (filled == size) return true;
#  endif
    std::FILE* device = std::fopen("/dev/urandom", "rb");
    if (device == nullptr) return false;
    const bool read = std::fread(out, 1, size, device) == size;
    std::fclose(device);
    return read;
#endif
}

}  // namespace detail

/// A new random UUID (version 4) in lower case, 36 characters, such as
/// "3f1c9a52-7d0e-4b8a-9c61-0a2f5e7d9b34"; empty in the unlikely case that
/// the system's generator fails (the library then refuses the empty id).
inline std::string new_uuid() {
    unsigned char bytes[16];
    if (!detail::system_random(bytes, sizeof bytes)) return std::string();
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 0x0F]);
    }
    return text;
}

}  // namespace quorvel

#endif /* QUORVEL_GAME_UUID_HPP */
