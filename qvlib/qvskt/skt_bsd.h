// What the POSIX and the Winsock forms of the socket layer share: code over the Berkeley
// socket names that both systems' headers declare. Included only by those two forms, after
// their system headers (<netdb.h> and <netinet/tcp.h>, or <winsock2.h> and <ws2tcpip.h>).
#pragma once

#include <cstdio>

#include "qvskt/skt.h"

namespace skt_bsd {

// host and port (written in decimal) resolved for a TCP stream socket of any family:
// getaddrinfo's code, the answers in *found.
inline int resolve(const char *host, int port, int flags, addrinfo **found)
{
    char service[16];
    snprintf(service, sizeof service, "%d", port);
    addrinfo hints{};
    hints.ai_flags = flags;
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    *found = nullptr;
    return getaddrinfo(host, service, &hints, found);
}

inline void option_name(skt_option option, int *level, int *name)
{
    switch (option) {
    case SKT_OPTION_NODELAY: *level = IPPROTO_TCP; *name = TCP_NODELAY; return;
    case SKT_OPTION_KEEPALIVE: *level = SOL_SOCKET; *name = SO_KEEPALIVE; return;
    case SKT_OPTION_SEND_BUFFER: *level = SOL_SOCKET; *name = SO_SNDBUF; return;
    case SKT_OPTION_RECV_BUFFER: *level = SOL_SOCKET; *name = SO_RCVBUF; return;
    }
    *level = SOL_SOCKET;
    *name = -1;
}

// An accepted peer's address into skt_accept_client's optional outputs.
inline void describe_peer(const sockaddr_storage &peer, int *family, unsigned char *address, d_string *text)
{
    if (peer.ss_family == AF_INET)
        skt_report_peer(SKT_FAMILY_IPV4, reinterpret_cast<const unsigned char *>(&reinterpret_cast<const sockaddr_in *>(&peer)->sin_addr),
                        family, address, text);
    else if (peer.ss_family == AF_INET6)
        skt_report_peer(SKT_FAMILY_IPV6, reinterpret_cast<const sockaddr_in6 *>(&peer)->sin6_addr.s6_addr, family, address, text);
    else
        skt_report_peer(SKT_FAMILY_OTHER, nullptr, family, address, text);
}

// The port of a bound address, -1 for a family other than IPv4 and IPv6.
inline int port_of(const sockaddr_storage &address)
{
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6 *>(&address)->sin6_port);
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in *>(&address)->sin_port);
    return -1;
}

}  // namespace skt_bsd
