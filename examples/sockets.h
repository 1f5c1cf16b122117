/*
 * The socket calls of the scripted browser behind --auto on POSIX and on
 * Winsock: the system headers, a socket type and the few calls whose form
 * differs. The games themselves need none: the library receives the redirect.
 */
#ifndef EXAMPLES_SOCKETS_H
#define EXAMPLES_SOCKETS_H

#include <stddef.h>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
typedef SOCKET ex_socket;
#define EX_NO_SOCKET INVALID_SOCKET
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
typedef int ex_socket;
#define EX_NO_SOCKET (-1)
#endif

/* Starts the socket library once (Winsock needs it); 1 on success. */
int ex_sockets_start(void);

void ex_close_socket(ex_socket fd);

/* Limits every later send and receive on fd to `seconds`. */
void ex_socket_timeouts(ex_socket fd, int seconds);

/* send and recv with size_t lengths: bytes moved, 0 at the peer's end, negative on error. */
long ex_send(ex_socket fd, const char* data, size_t size);
long ex_recv(ex_socket fd, char* buffer, size_t size);

#endif /* EXAMPLES_SOCKETS_H */
