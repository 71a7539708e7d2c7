// rux_peer_access: which peers may send commands to a server that changes indexes (the
// builder server and the virtual builder server), and the listening socket such a server
// opens. Every command of theirs changes or stops something, so a peer off the list is
// refused before its command runs. The list holds addresses and CIDR blocks of both
// families; an absent list means loopback peers only.
#pragma once

#include <cstdint>

// The address a changing server binds to unless one is configured: loopback only.
constexpr const char RUX_PEER_ACCESS_DEFAULT_BIND[] = "127.0.0.1";

struct rux_peer_access_rule {
    int32_t family;               // SKT_FAMILY_IPV4 or SKT_FAMILY_IPV6
    int32_t prefix_bits;          // leading bits that must match: 0..32 or 0..128
    unsigned char address[16];    // network order; 4 bytes used for IPv4
};

struct rux_peer_access {
    int32_t nb_rules;
    rux_peer_access_rule *rules;
};

// Life cycle. allow_list is comma-separated entries, each an IPv4 or IPv6 address
// optionally followed by "/bits" (spaces around entries are ignored; an IPv4-mapped IPv6
// entry counts as IPv4). Null or empty (only spaces): loopback peers only (127.0.0.0/8 and
// ::1). A new record; null after a raised error for a malformed entry, or when memory ran out.
rux_peer_access *init_rux_peer_access(const char *allow_list);
void free_rux_peer_access(rux_peer_access *access);   // null passes

// The check, on what skt_accept_client gives back: family SKT_FAMILY_IPV4 with 4 bytes or
// SKT_FAMILY_IPV6 with 16 (an IPv4-mapped IPv6 address is checked as the IPv4 one).
// 1 when the peer may send commands; 0 otherwise, for a null record or address, and for
// any other family.
int is_allowed_rux_peer_access(const rux_peer_access *access, int family, const unsigned char *raw_address);
// The same check on a connected socket's peer (getpeername); 0 when the peer is unknown.
// For workers handed a socket by an accept loop that kept no address.
int is_allowed_socket_rux_peer_access(const rux_peer_access *access, int socket);
// The peer's address as text into out (at least SKT_ADDRESS_TEXT_SIZE bytes), for log lines;
// "unknown" when it cannot be had.
void peer_text_rux_peer_access(int socket, char *out, int out_size);

// The listening socket of a changing server: port on bind_address (null or empty:
// RUX_PEER_ACCESS_DEFAULT_BIND), through skt_listen; port 0 lets the kernel choose.
// The descriptor, or a negative value when nothing could be bound.
int listen_rux_peer_access(const char *bind_address, int port);
