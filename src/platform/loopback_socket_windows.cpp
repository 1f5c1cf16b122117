#ifdef _WIN32

#include "platform/socket_system.h"

#include <windows.h>

#include "platform/loopback_socket.h"

namespace qg::platform {
namespace {

SOCKET native(socket_handle socket) noexcept { return static_cast<SOCKET>(socket); }

socket_handle handle_of(SOCKET socket) noexcept {
    return socket == INVALID_SOCKET ? kNoSocket : static_cast<socket_handle>(socket);
}

}  // namespace

socket_library::socket_library() noexcept {
    WSADATA data;
    // WSAStartup returns its error code directly, so 0 is success; the version asked for is 2.2.
    started_ = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

socket_library::~socket_library() {
    // Each successful start needs one matching cleanup; after a failed start there is nothing to
    // undo.
    if (started_) ::WSACleanup();
}

void close_socket(socket_handle socket) noexcept { ::closesocket(native(socket)); }

bool make_private(socket_handle socket) noexcept {
    u_long on = 1;
    // The second argument selects the bit to change and the 0 clears it, leaving the handle's
    // other flags alone.
    return ::SetHandleInformation(reinterpret_cast<HANDLE>(native(socket)), HANDLE_FLAG_INHERIT, 0) != 0 &&
           ::ioctlsocket(native(socket), FIONBIO, &on) == 0;
}

socket_owner listen_on_loopback(bool ipv6, int backlog, int& port) noexcept {
    // Made not inheritable: no moment in which a process started meanwhile gets it.
    socket_owner socket(handle_of(::WSASocketW(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                                               WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT)));
    if (!socket) return socket;
    const SOCKET s = native(socket.get());
    // No other program may bind the same port over it; a listener without
    // that guarantee is none.
    const BOOL exclusive = TRUE;
    if (::setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive), sizeof exclusive) != 0) {
        return socket_owner();
    }
    loopback_address address(ipv6);
    u_long on = 1;
    if (::bind(s, address.get(), address.size) != 0 || ::listen(s, backlog) != 0 || ::ioctlsocket(s, FIONBIO, &on) != 0) {
        return socket_owner();
    }
    address.size = sizeof address.storage;
    if (::getsockname(s, address.get(), &address.size) != 0) return socket_owner();
    port = port_of(address.storage);
    return socket;
}

// Windows has no accept that makes the new socket non-inheritable at once
// (only AcceptEx into a socket made so, which needs overlapped I/O the wait
// does not use): it is inheritable until make_private, a window the header
// documents.
socket_owner accept_connection(socket_handle listener) noexcept {
    socket_owner socket(handle_of(::accept(native(listener), nullptr, nullptr)));
    // accept takes no flags on Windows, so both properties are set afterwards; a connection that
    // cannot be given them is closed.
    if (socket && !make_private(socket.get())) socket.reset();
    return socket;
}

long receive_some(socket_handle socket, char* buffer, size_t size) noexcept {
    // recv takes an int, so a larger size is capped at the greatest int instead of turning
    // negative.
    const int got = ::recv(native(socket), buffer, static_cast<int>(size > 0x7FFFFFFF ? 0x7FFFFFFF : size), 0);
    if (got >= 0) return got;
    const int error = ::WSAGetLastError();
    return error == WSAEWOULDBLOCK || error == WSAEINTR ? kNothingYet : kReceiveFailed;
}

void send_best_effort(socket_handle socket, std::string_view data) noexcept {
    while (!data.empty()) {
        // With 3,000,000,000 bytes the first call offers 2,147,483,647; the loop then goes on from
        // however many were really taken.
        const int sent = ::send(native(socket), data.data(), static_cast<int>(data.size() > 0x7FFFFFFF ? 0x7FFFFFFF : data.size()), 0);
        if (sent <= 0) return;
        data.remove_prefix(static_cast<size_t>(sent));
    }
}

bool wait_readable(wait_entry* entries, size_t count, int timeout_ms) noexcept {
    if (count > kMostWaitEntries) return false;
    WSAPOLLFD polled[kMostWaitEntries] = {};
    for (size_t i = 0; i < count; ++i) {
        polled[i].fd = native(entries[i].socket);
        polled[i].events = POLLRDNORM;  // WSAPoll refuses POLLIN's priority band
    }
    const int ready = ::WSAPoll(polled, static_cast<ULONG>(count), timeout_ms);
    // The error is read at once, before another Winsock call can replace it. An interrupted wait
    // counts as a success.
    if (ready < 0) return ::WSAGetLastError() == WSAEINTR;
    for (size_t i = 0; i < count; ++i) {
        // Any returned event counts, so a hang-up or error wakes the caller although only readable
        // data was asked for.
        entries[i].ready = polled[i].revents != 0;
        entries[i].failed = (polled[i].revents & (POLLERR | POLLNVAL)) != 0;
    }
    return true;
}

}  // namespace qg::platform

#endif  // _WIN32
