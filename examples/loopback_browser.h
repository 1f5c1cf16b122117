/*
 * Just enough of a browser for `sign_in --auto`: a plain HTTP GET to a
 * loopback host and the status and Location header of the reply. It talks
 * only to 127.0.0.1, localhost or [::1], so it serves the local simulator
 * and the game's own redirect listener, nothing else.
 */
#ifndef EXAMPLES_LOOPBACK_BROWSER_H
#define EXAMPLES_LOOPBACK_BROWSER_H

#include <stddef.h>

#include "sockets.h"

/*
 * Sends "GET" for url ("http://" with a loopback host) and returns the
 * connected socket, or EX_NO_SOCKET. The reply is read separately so that the request
 * can go to a listener that the same thread serves in between.
 */
ex_socket browser_send_get(const char* url);

/*
 * Reads the reply on a socket from browser_send_get and closes it: the
 * status and the Location header (empty when there is none). 1 when a status
 * line was read, 0 otherwise.
 */
int browser_read_reply(ex_socket fd, int* status, char* location, size_t location_size);

#endif /* EXAMPLES_LOOPBACK_BROWSER_H */
