/* Runs a small one-purpose HTTP server that waits for a single matching GET and hands its URL
   back. redirect_listener_open must succeed first, since the port it stores goes into the callback
   URL that redirect_listener_wait builds. The wait takes connections one at a time, reads each
   request's headers, and answers and closes it before it accepts another. The listening socket
   stays open until redirect_listener_close. */
#define _POSIX_C_SOURCE 200809L

#include "redirect_listener.h"

#include <stdio.h>
#include <string.h>
#include <time.h>

#include "sockets.h"

#define REQUEST_LIMIT 8192 /* a redirect's request line and headers fit easily */

static const char kSignedInPage[] = "Signed in. You can close this page and go back to the game.\n";

static const char kNotFound[] =
    "HTTP/1.1 404 Not Found\r\n"
    "Content-Length: 0\r\n"
    "Connection: close\r\n"
    "\r\n";

int redirect_listener_open(redirect_listener* listener) {
    struct sockaddr_in address;
    socklen_t length = sizeof address;
    ex_socket fd;

    listener->fd = EX_NO_SOCKET;
    listener->port = 0;
    if (!ex_sockets_start()) return 0;
    fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd == EX_NO_SOCKET) return 0;
    memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    /* Binding to port 0 lets the system choose, so getsockname has to follow bind to learn the
       number. Once listen succeeds, the system can queue connections before anyone calls accept. */
    if (bind(fd, (struct sockaddr*)&address, sizeof address) != 0 || listen(fd, 4) != 0 ||
        getsockname(fd, (struct sockaddr*)&address, &length) != 0) {
        ex_close_socket(fd);
        return 0;
    }
    listener->fd = fd;
    listener->port = ntohs(address.sin_port);
    return 1;
}

void redirect_listener_close(redirect_listener* listener) {
    if (listener->fd != EX_NO_SOCKET) ex_close_socket(listener->fd);
    listener->fd = EX_NO_SOCKET;
}

/* Loops because one send may take only part of the data. A failed send is dropped silently, so a
   browser that hangs up early doesn't spoil a callback already received. */
static void send_all(ex_socket fd, const char* data, size_t size) {
    while (size > 0) {
        const long sent = ex_send(fd, data, size);
        if (sent <= 0) return;
        data += sent;
        size -= (size_t)sent;
    }
}

static void answer_signed_in(ex_socket fd) {
    char head[256];
    const int length = snprintf(head, sizeof head,
                                "HTTP/1.1 200 OK\r\n"
                                "Content-Type: text/plain; charset=utf-8\r\n"
                                "Cache-Control: no-store\r\n"
                                "Connection: close\r\n"
                                "Content-Length: %zu\r\n\r\n",
                                sizeof kSignedInPage - 1);
    send_all(fd, head, (size_t)length);
    send_all(fd, kSignedInPage, sizeof kSignedInPage - 1);
}

/* Reads up to the end of the request's headers; the length read, or 0. */
static size_t read_request_head(ex_socket fd, char* buffer, size_t size) {
    size_t used = 0;
    /* One byte is kept for the terminator strstr needs. The search covers the whole buffer each
       time because the blank line can be split between two reads; headers that fill the buffer
       without it count as failure. */
    while (used + 1 < size) {
        const long got = ex_recv(fd, buffer + used, size - 1 - used);
        if (got <= 0) break;
        used += (size_t)got;
        buffer[used] = '\0';
        if (strstr(buffer, "\r\n\r\n") != NULL) return used;
    }
    return 0;
}

/*
 * The target of "GET <target> HTTP/1.x" when it is `path` or `path?query`
 * and holds only visible ASCII; NULL otherwise. Cuts the line in buffer.
 */
static const char* callback_target(char* request, const char* path) {
    const size_t path_length = strlen(path);
    char* target;
    char* end;
    char* p;

    if (strncmp(request, "GET /", 5) != 0) return NULL;
    target = request + 4;
    end = strchr(target, ' ');
    if (end == NULL || strncmp(end, " HTTP/1.", 8) != 0) return NULL;
    *end = '\0';
    for (p = target; *p != '\0'; ++p) {
        /* Where char is signed, bytes from 0x80 up are negative and fail the first test; where it
           is unsigned, they fail the second. */
        if (*p <= 0x20 || *p >= 0x7F) return NULL;
    }
    if (strncmp(target, path, path_length) != 0) return NULL;
    /* With path "/callback" this takes "/callback" and "/callback?code=1" but refuses
       "/callbacks". */
    if (target[path_length] != '\0' && target[path_length] != '?') return NULL;
    return target;
}

int redirect_listener_wait(const redirect_listener* listener, const char* path, int timeout_s, char* out,
                           size_t out_size) {
    const time_t deadline = time(NULL) + timeout_s;
    char request[REQUEST_LIMIT];

    for (;;) {
        /* Recomputed on each pass, so stray requests use up the same time budget instead of
           restarting it. */
        const long left = (long)(deadline - time(NULL));
        const char* target;
        ex_socket client;

        if (left <= 0) return 0;
        if (!ex_wait_readable(listener->fd, (int)(left * 1000))) return 0;
        client = accept(listener->fd, NULL, NULL);
        if (client == EX_NO_SOCKET) continue;
        ex_socket_timeouts(client, 10);
        /* target points into request, which the next pass overwrites, so it is copied to out
           before returning. */
        target = read_request_head(client, request, sizeof request) > 0 ? callback_target(request, path) : NULL;
        if (target == NULL) {
            send_all(client, kNotFound, sizeof kNotFound - 1);
            ex_close_socket(client);
            continue;
        }
        answer_signed_in(client);
        ex_close_socket(client);
        /* A URL that doesn't fit in out_size with its terminator gives 0. */
        return snprintf(out, out_size, "http://127.0.0.1:%d%s", listener->port, target) < (int)out_size;
    }
}
