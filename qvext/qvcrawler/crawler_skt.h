// crawler_skt: the socket operations the crawler does differently from qvskt. Every other
// socket call of the crawler (reads with time-outs, lines, network longs, reading counted
// strings, accepting) is qvskt's own.
#pragma once

#include <cstdint>

// A client connection as skt_open_with_timeout makes it (getaddrinfo, each connect bounded
// by the time-out, 0: blocking), or without a host a listening socket on every address. A
// host name that cannot be resolved raises the warning "Socket error: <host>:<port>\n"
// and gives -1, as any other failure does; a refused connection gives -1 silently.
int crawler_open_with_timeout(const char *host, int port, uint32_t timeout);

// The n bytes within timeout microseconds as a whole (0: no limit): a peer that takes
// nothing cannot hold the caller past it, as one wait before a blocking send would. 1 when
// all went, 0 otherwise.
int crawler_write_n_with_timeout(int socket, const void *bytes, uint64_t n, uint32_t timeout);
// A counted string as qvskt writes it (network long length, 0 for none, then the bytes),
// within timeout microseconds as a whole: 1, or 0.
int crawler_write_string_with_length_with_timeout(int socket, const char *text, uint32_t timeout);
