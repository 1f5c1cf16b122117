/* Performs one plain HTTP exchange with a loopback server, split into a sending and a reading
   half. browser_send_get takes the URL apart, refuses non-loopback hosts, builds the whole request
   before it connects, and sends it. The socket it returns is the only state that passes to
   browser_read_reply, which collects the reply, closes the socket and picks out the status and
   Location. Redirects are not followed here: the caller gets the Location and decides. */
#define _POSIX_C_SOURCE 200809L

#include "loopback_browser.h"

#include <ctype.h>
#include <stdio.h>
#include <string.h>

#define REPLY_LIMIT 16384 /* a redirect's headers and short body */

static const char* const kLoopbackHosts[] = {"127.0.0.1", "localhost", "[::1]"};

typedef struct url_parts {
    char authority[64]; /* host and port, as the Host header wants them */
    char host[64];      /* for getaddrinfo: without IPv6 brackets */
    char port[8];
    const char* target; /* path and query, pointing into the URL */
} url_parts;

static int is_loopback(const char* host) {
    size_t i;
    for (i = 0; i < sizeof kLoopbackHosts / sizeof kLoopbackHosts[0]; ++i) {
        if (strcmp(host, kLoopbackHosts[i]) == 0) return 1;
    }
    return 0;
}

static int split_url(const char* url, url_parts* parts) {
    static const char scheme[] = "http://";
    const char* authority = url + sizeof scheme - 1;
    const size_t length = strcspn(authority, "/?#");
    const char* port;
    size_t host_length;

    if (strncmp(url, scheme, sizeof scheme - 1) != 0 || length == 0 || length >= sizeof parts->authority) return 0;
    if (authority[length] != '/') return 0; /* the URLs here always have a path */
    memcpy(parts->authority, authority, length);
    parts->authority[length] = '\0';
    parts->target = authority + length;

    /* An IPv6 address has colons of its own, so the search for the port's colon starts at the
       closing bracket. Without a bracket to start from, port stays NULL and the host check below
       refuses the text. */
    port = parts->authority[0] == '[' ? strchr(parts->authority, ']') : parts->authority;
    port = port != NULL ? strchr(port, ':') : NULL;
    host_length = port != NULL ? (size_t)(port - parts->authority) : length;
    memcpy(parts->host, parts->authority, host_length);
    parts->host[host_length] = '\0';
    if (!is_loopback(parts->host)) return 0;
    if (parts->host[0] == '[') { /* "[::1]" -> "::1" */
        memmove(parts->host, parts->host + 1, host_length - 2);
        parts->host[host_length - 2] = '\0';
    }
    /* An explicit port needs 1 to 7 characters to fit with its terminator; AI_NUMERICSERV later
       makes getaddrinfo refuse one that isn't numeric. */
    if (port == NULL) {
        strcpy(parts->port, "80");
    } else if (strlen(port + 1) == 0 || strlen(port + 1) >= sizeof parts->port) {
        return 0;
    } else {
        strcpy(parts->port, port + 1);
    }
    return 1;
}

/* 1 when text begins with prefix, in any case (ASCII). */
static int starts_with_nocase(const char* text, const char* prefix) {
    for (; *prefix != '\0'; ++text, ++prefix) {
        if (tolower((unsigned char)*text) != tolower((unsigned char)*prefix)) return 0;
    }
    return 1;
}

static ex_socket connect_to(const url_parts* parts) {
    struct addrinfo hints;
    struct addrinfo* found = NULL;
    struct addrinfo* candidate;
    ex_socket fd = EX_NO_SOCKET;

    memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    if (!ex_sockets_start() || getaddrinfo(parts->host, parts->port, &hints, &found) != 0) return EX_NO_SOCKET;
    for (candidate = found; candidate != NULL && fd == EX_NO_SOCKET; candidate = candidate->ai_next) {
        fd = socket(candidate->ai_family, candidate->ai_socktype, candidate->ai_protocol);
        if (fd != EX_NO_SOCKET && connect(fd, candidate->ai_addr, (socklen_t)candidate->ai_addrlen) != 0) {
            ex_close_socket(fd);
            fd = EX_NO_SOCKET;
        }
    }
    freeaddrinfo(found);
    if (fd != EX_NO_SOCKET) ex_socket_timeouts(fd, 10);
    return fd;
}

ex_socket browser_send_get(const char* url) {
    url_parts parts;
    char request[4096];
    int length;
    ex_socket fd;
    size_t sent = 0;

    if (!split_url(url, &parts)) return EX_NO_SOCKET;
    length = snprintf(request, sizeof request, "GET %s HTTP/1.1\r\nHost: %s\r\nConnection: close\r\n\r\n",
                      parts.target, parts.authority);
    /* snprintf returns the length it needed, so 4096 or more means a truncated request, which is
       dropped before connecting. */
    if (length < 0 || (size_t)length >= sizeof request) return EX_NO_SOCKET;
    fd = connect_to(&parts);
    if (fd == EX_NO_SOCKET) return EX_NO_SOCKET;
    while (sent < (size_t)length) {
        const long n = ex_send(fd, request + sent, (size_t)length - sent);
        if (n <= 0) {
            ex_close_socket(fd);
            return EX_NO_SOCKET;
        }
        sent += (size_t)n;
    }
    return fd;
}

/* Copies the value of the Location header into location; empty when it has none or it is too long. */
static void find_location(const char* headers, char* location, size_t size) {
    const char* line = strstr(headers, "\r\n");
    location[0] = '\0';
    /* line stays on the CRLF that ends the previous line; two in a row mark the end of the
       headers, so a "Location:" in the body is not picked up. */
    while (line != NULL && strncmp(line, "\r\n\r\n", 4) != 0) {
        line += 2;
        if (starts_with_nocase(line, "Location:")) {
            const char* value = line + 9 + strspn(line + 9, " \t");
            const size_t length = strcspn(value, " \t\r\n");
            if (length < size) {
                memcpy(location, value, length);
                location[length] = '\0';
            }
            return;
        }
        line = strstr(line, "\r\n");
    }
}

int browser_read_reply(ex_socket fd, int* status, char* location, size_t location_size) {
    char reply[REPLY_LIMIT];
    size_t used = 0;
    int ok;

    for (;;) {
        const long got = ex_recv(fd, reply + used, sizeof reply - 1 - used);
        if (got <= 0) break;
        used += (size_t)got;
        /* A full buffer ends the read like a close or an error does; what has arrived by then is
           still parsed. */
        if (used == sizeof reply - 1) break;
    }
    ex_close_socket(fd);
    reply[used] = '\0';
    *status = 0;
    location[0] = '\0';
    /* The starred conversion accepts HTTP/1.0 and 1.1 without being counted, so a result of 1
       means the status itself was read. */
    ok = sscanf(reply, "HTTP/1.%*1[01] %3d", status) == 1;
    if (ok) find_location(reply, location, location_size);
    return ok;
}
