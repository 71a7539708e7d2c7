// Which peers may command an index-changing server, and the socket such a server listens on.
#include "qvix/serve/rux_peer_access.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qvmemd/mem.h"
#include "qvskt/skt.h"
#include "qvstd/pup_exception.h"

namespace {

constexpr unsigned char kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
constexpr size_t kMaxEntryLength = 64;   // longer than any address text with its "/bits"

// Looks at the first 12 bytes only, so address must be the 16-byte IPv6 form. The IPv4 address is
// what follows, and callers take it from offset 12.
int is_mapped_ipv4(const unsigned char *address)
{
    return std::memcmp(address, kMappedPrefix, sizeof kMappedPrefix) == 0 ? 1 : 0;
}

std::string trim(const std::string &text)
{
    const size_t first = text.find_first_not_of(" \t");
    // Text of blanks alone has no first character to cut from, so it becomes empty.
    // init_rux_peer_access uses that to recognise a blank list.
    if (first == std::string::npos)
        return std::string();
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Only digits, and at most three of them: "/+8", "/ 8" and "/0x8" are not CIDR lengths.
int parse_prefix_bits(const std::string &text, int32_t limit, int32_t *bits)
{
    // Three digits keep value at 999 or less, so the sum below cannot overflow. Empty text, as
    // left by an entry ending in "/", is refused.
    if (text.empty() || text.size() > 3)
        return 0;
    int32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return 0;
        value = value * 10 + (c - '0');
    }
    if (value > limit)
        return 0;
    *bits = value;
    return 1;
}

int parse_rule(const std::string &entry, rux_peer_access_rule *rule)
{
    if (entry.size() > kMaxEntryLength)
        return 0;
    // Without a slash, find gives npos and the substr below takes the whole entry as the address.
    const size_t slash = entry.find('/');
    const std::string address = entry.substr(0, slash);
    // inet_pton fills only 4 bytes for IPv4, so the other 12 stay 0 from here.
    std::memset(rule, 0, sizeof *rule);
    int32_t limit;
    if (inet_pton(AF_INET, address.c_str(), rule->address) == 1) {
        rule->family = SKT_FAMILY_IPV4;
        limit = 32;
    } else if (inet_pton(AF_INET6, address.c_str(), rule->address) == 1) {
        rule->family = SKT_FAMILY_IPV6;
        limit = 128;
    } else {
        return 0;
    }
    // An entry without "/bits" names a single host: all 32 or 128 bits have to match. A given
    // length replaces this value.
    rule->prefix_bits = limit;
    if (slash != std::string::npos && !parse_prefix_bits(entry.substr(slash + 1), limit, &rule->prefix_bits))
        return 0;
    // A mapped entry is an IPv4 rule: accept hands such peers over as IPv4.
    if (rule->family == SKT_FAMILY_IPV6 && is_mapped_ipv4(rule->address) && rule->prefix_bits >= 96) {
        // A mapped entry with /104 becomes an IPv4 rule with /8, since the 96 bits of the prefix
        // drop out. The ranges overlap in neither direction, but the tail has to be cleared after
        // the move. A mapped address with fewer than 96 bits reaches beyond the mapped range and
        // stays an IPv6 rule.
        std::memmove(rule->address, rule->address + 12, 4);
        std::memset(rule->address + 4, 0, 12);
        rule->family = SKT_FAMILY_IPV4;
        rule->prefix_bits -= 96;
    }
    return 1;
}

// Compares whole bytes first, then the bits left over. For /20 that is 2 bytes and then the upper
// 4 bits of the third, with mask 0xf0. A length of 0 compares nothing and matches every peer of
// the family.
int matches(const rux_peer_access_rule &rule, int family, const unsigned char *address)
{
    if (rule.family != family)
        return 0;
    const int32_t whole = rule.prefix_bits / 8;
    if (std::memcmp(rule.address, address, static_cast<size_t>(whole)) != 0)
        return 0;
    const int32_t rest = rule.prefix_bits % 8;
    // Needed for more than speed: at /32 or /128 whole is already the length of the address, and
    // the comparison below would read one byte past its end.
    if (rest == 0)
        return 1;
    const auto mask = static_cast<unsigned char>(0xff << (8 - rest));
    return (rule.address[whole] & mask) == (address[whole] & mask) ? 1 : 0;
}

}  // namespace

// A null or blank list means loopback peers only. One malformed entry rejects the whole list with
// null, so a caller never gets a partly read set of rules. The result is freed with
// free_rux_peer_access.
rux_peer_access *init_rux_peer_access(const char *allow_list)
{
    std::string list = allow_list != nullptr ? allow_list : "";
    if (trim(list).empty())
        list = "127.0.0.0/8,::1";
    // One more than the commas, which is exactly how many entries the loop below cuts out, so
    // rules[nb_rules] stays inside the array.
    int32_t nb_entries = 1;
    for (char c : list)
        nb_entries += c == ',' ? 1 : 0;
    auto *access = static_cast<rux_peer_access *>(qv_alloc0(sizeof(rux_peer_access)));
    if (access == nullptr)
        return nullptr;
    access->rules = static_cast<rux_peer_access_rule *>(
        qv_alloc0(sizeof(rux_peer_access_rule) * static_cast<uint64_t>(nb_entries)));
    if (access->rules == nullptr) {
        free_rux_peer_access(access);
        return nullptr;
    }
    size_t start = 0;
    // The <= matters for a trailing comma: there start equals the size, and one more, empty entry
    // is read and refused. After a normal last entry start is size + 1 and the loop ends.
    while (start <= list.size()) {
        size_t end = list.find(',', start);
        if (end == std::string::npos)
            end = list.size();
        const std::string entry = trim(list.substr(start, end - start));
        // An empty entry is a typing slip in a security setting: refuse it rather than guess.
        if (!parse_rule(entry, &access->rules[access->nb_rules])) {
            QV_RAISE(QV_ERR_ERROR, "Malformed peer address (%s)", entry.c_str());
            free_rux_peer_access(access);
            return nullptr;
        }
        access->nb_rules++;
        start = end + 1;
    }
    return access;
}

void free_rux_peer_access(rux_peer_access *access)
{
    if (access == nullptr)
        return;
    qv_free(access->rules);
    qv_free(access);
}

// Refuses unless a rule matches; the order of the rules has no effect. raw_address must hold 4
// bytes for IPv4 and 16 for IPv6, in network order.
int is_allowed_rux_peer_access(const rux_peer_access *access, int family, const unsigned char *raw_address)
{
    if (access == nullptr || raw_address == nullptr)
        return 0;
    if (family == SKT_FAMILY_IPV6 && is_mapped_ipv4(raw_address)) {
        family = SKT_FAMILY_IPV4;
        raw_address += 12;
    } else if (family != SKT_FAMILY_IPV4 && family != SKT_FAMILY_IPV6) {
        return 0;
    }
    for (int32_t i = 0; i < access->nb_rules; i++)
        if (matches(access->rules[i], family, raw_address))
            return 1;
    return 0;
}

namespace {

// The peer of a socket as accept reports it: family id and raw bytes.
int peer_of_socket(int socket, int *family, unsigned char *address)
{
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    // Also fails when the socket is not connected; both callers then treat the peer as unknown.
    if (socket < 0 || getpeername(socket, reinterpret_cast<sockaddr *>(&peer), &length) != 0)
        return 0;
    if (peer.ss_family == AF_INET) {
        *family = SKT_FAMILY_IPV4;
        std::memcpy(address, &reinterpret_cast<const sockaddr_in *>(&peer)->sin_addr, 4);
        return 1;
    }
    if (peer.ss_family == AF_INET6) {
        *family = SKT_FAMILY_IPV6;
        std::memcpy(address, &reinterpret_cast<const sockaddr_in6 *>(&peer)->sin6_addr, 16);
        return 1;
    }
    return 0;
}

}  // namespace

// A peer whose address cannot be read, or that is neither IPv4 nor IPv6, is refused.
int is_allowed_socket_rux_peer_access(const rux_peer_access *access, int socket)
{
    int family = SKT_FAMILY_OTHER;
    unsigned char address[16] = {};
    if (!peer_of_socket(socket, &family, address))
        return 0;
    return is_allowed_rux_peer_access(access, family, address);
}

void peer_text_rux_peer_access(int socket, char *out, int out_size)
{
    if (out == nullptr || out_size <= 0)
        return;
    int family = SKT_FAMILY_OTHER;
    unsigned char address[16] = {};
    const char *text = nullptr;
    if (peer_of_socket(socket, &family, address))
        text = inet_ntop(family == SKT_FAMILY_IPV4 ? AF_INET : AF_INET6, address, out, static_cast<socklen_t>(out_size));
    // Covers an unreadable peer and an out too small for the address. snprintf cuts the word to
    // fit and still ends it with a zero, so out is a valid string whenever out_size is above 0.
    if (text == nullptr)
        std::snprintf(out, static_cast<size_t>(out_size), "unknown");
}

int listen_rux_peer_access(const char *bind_address, int port)
{
    // Null and empty both select the default address, so an unset option never reaches skt_listen
    // as an empty string.
    if (bind_address == nullptr || bind_address[0] == 0)
        bind_address = RUX_PEER_ACCESS_DEFAULT_BIND;
    return skt_listen(bind_address, port);
}
