#ifdef _WIN32

#include "platform/socket_system.h"
#include "platform/wake_signal.h"

namespace qg::platform {

// A datagram socket on 127.0.0.1 connected to itself: what it sends, it reads.
bool wake_signal::open() noexcept {
    // INVALID_SOCKET is kNoSocket: an empty owner.
    read_end_ = socket_owner(static_cast<socket_handle>(::WSASocketW(
        AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT)));
    if (!read_end_) return false;
    const SOCKET s = static_cast<SOCKET>(read_end_.get());
    loopback_address address(false);
    u_long on = 1;
    return ::bind(s, address.get(), address.size) == 0 && ::getsockname(s, address.get(), &address.size) == 0 &&
           ::connect(s, address.get(), address.size) == 0 && ::ioctlsocket(s, FIONBIO, &on) == 0;
}

void wake_signal::raise() noexcept {
    const char byte = 1;
    ::send(static_cast<SOCKET>(read_end_.get()), &byte, 1, 0);
}

void wake_signal::drain() noexcept {
    char bytes[64];
    while (::recv(static_cast<SOCKET>(read_end_.get()), bytes, sizeof bytes, 0) > 0) {
    }
}

}  // namespace qg::platform

#endif  // _WIN32
