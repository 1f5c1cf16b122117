/* Gives the example program one form of start, close, timeout, send and receive over Winsock or
   POSIX sockets, chosen by _WIN32. On Windows ex_sockets_start must succeed before the other
   calls. The macro stands before the includes because the system headers read it to decide what
   they declare. */
#define _POSIX_C_SOURCE 200809L

#include "sockets.h"

#ifdef _WIN32

int ex_sockets_start(void) {
    static int started = 0;
    WSADATA data;
    /* WSAStartup gives 0 on success, so a failure leaves started at 0 and the next call tries
       again. */
    if (!started) started = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    return started;
}

void ex_close_socket(ex_socket fd) { closesocket(fd); }

void ex_socket_timeouts(ex_socket fd, int seconds) {
    const DWORD limit = (DWORD)seconds * 1000; /* Winsock takes milliseconds */
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, (const char*)&limit, sizeof limit);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, (const char*)&limit, sizeof limit);
}

long ex_send(ex_socket fd, const char* data, size_t size) {
    /* Winsock takes an int length: a larger size is cut to 2147483647 and the caller sends the
       rest. */
    return send(fd, data, size > 0x7fffffff ? 0x7fffffff : (int)size, 0);
}

long ex_recv(ex_socket fd, char* buffer, size_t size) {
    return recv(fd, buffer, size > 0x7fffffff ? 0x7fffffff : (int)size, 0);
}

#else

#include <sys/time.h>
#include <unistd.h>

int ex_sockets_start(void) { return 1; }

void ex_close_socket(ex_socket fd) { close(fd); }

void ex_socket_timeouts(ex_socket fd, int seconds) {
    struct timeval limit;
    limit.tv_sec = seconds;
    limit.tv_usec = 0;
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

long ex_send(ex_socket fd, const char* data, size_t size) { return (long)send(fd, data, size, 0); }

long ex_recv(ex_socket fd, char* buffer, size_t size) { return (long)recv(fd, buffer, size, 0); }

#endif
