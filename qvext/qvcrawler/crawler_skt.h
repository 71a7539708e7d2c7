// crawler_skt: the one socket operation the crawler does differently from qvskt. Every
// other socket call of the crawler (reads and writes with time-outs, lines, network longs,
// counted strings, accepting) is qvskt's own.
#pragma once

#include <cstdint>

// A client connection as skt_open_with_timeout makes it (getaddrinfo, each connect bounded
// by the time-out, 0: blocking), or without a host a listening socket on every address. A
// host name that cannot be resolved raises the warning "Socket error: <host>:<port>\n"
// and gives -1, as any other failure does; a refused connection gives -1 silently.
int crawler_open_with_timeout(const char *host, int port, uint32_t timeout);
