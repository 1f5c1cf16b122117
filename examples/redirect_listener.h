/*
 * The loopback listener that receives the browser's redirect at the end of a
 * sign-in: one socket on 127.0.0.1 (never on every interface) with a port
 * the system picks, and a single request read from it.
 */
#ifndef EXAMPLES_REDIRECT_LISTENER_H
#define EXAMPLES_REDIRECT_LISTENER_H

#include <stddef.h>

#include "sockets.h"

typedef struct redirect_listener {
    ex_socket fd; /* the listening socket, or EX_NO_SOCKET */
    int port; /* the port the system chose */
} redirect_listener;

/* Listens on 127.0.0.1 with a free port; 1 on success. */
int redirect_listener_open(redirect_listener* listener);

/*
 * Waits up to timeout_s seconds for the browser's "GET <path>?...". Answers
 * it with a short page and writes the callback URL, "http://127.0.0.1:PORT"
 * and the request target exactly as received, into out. Requests for other
 * paths (a browser may ask for /favicon.ico) get 404 and the wait goes on.
 * 1 on success, 0 on time-out or error.
 */
int redirect_listener_wait(const redirect_listener* listener, const char* path, int timeout_s, char* out,
                           size_t out_size);

/* Stops listening; safe to call twice. */
void redirect_listener_close(redirect_listener* listener);

#endif /* EXAMPLES_REDIRECT_LISTENER_H */
