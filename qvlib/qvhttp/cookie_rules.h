// cookie_rules: what both cookie stores (cookie_jar.h, http_cookies.h) decide the same way:
// whether a host domain-matches a cookie domain (on label boundaries, IP hosts only by
// equality), whether a Domain attribute may be taken from a host (never an IP address or a
// public suffix other than the host itself), whether a cookie path covers a request path
// (prefix at '/' boundaries), the dates of Expires attributes, and the clock they compare
// with. The public suffix list is read once, on first use, and shared read-only.
#pragma once

#include <cstdint>

// Bounds both stores keep on what servers send.
constexpr uint64_t COOKIE_MAX_NAME_VALUE = 4096;   // bytes of name and value together
constexpr uint64_t COOKIE_JAR_MAX_COOKIES = 3000;

// The Debian public suffix list.
inline constexpr char COOKIE_PUBLIC_SUFFIX_FILE[] = "/usr/share/publicsuffix/public_suffix_list.dat";

// Matching. Texts are compared without regard to ASCII case; one leading "." of a cookie
// domain is ignored.
int is_ip_address_cookie_rules(const char *host);   // 1 for an IPv4 or IPv6 literal (brackets allowed)
// 1 when the domain (one leading "." ignored) is a public suffix: a rule of the list, a
// wildcard rule's child that no exception names, or a single label. Thread-safe.
int is_public_suffix_cookie_rules(const char *domain);
// 1 when host equals the domain, or (host not an IP address) host ends with "." + domain.
int domain_match_cookie_rules(const char *host, const char *domain);
// 1 when a stored cookie goes to host: a stored domain with a leading "." (one taken from a
// Domain attribute) domain-matches, one without (a host-only cookie) must equal the host.
int stored_domain_match_cookie_rules(const char *host, const char *stored_domain);
// 1 when a server at host may set a cookie for the Domain attribute value: the host
// domain-matches it and it is neither a public suffix nor an IP address, unless it is the
// host itself.
int is_domain_allowed_cookie_rules(const char *host, const char *domain);
// 1 when the cookie path covers the request path: equal, or a prefix that ends with "/" or
// is followed by "/" in the request path. An empty request path reads as "/".
int path_match_cookie_rules(const char *request_path, const char *cookie_path);

// Dates. The four Expires layouts (GMT), tried in order; anchored also requires "GMT" to end
// the text. 1 with the seconds since the epoch (negative before 1970), 0 when none fits.
int parse_date_cookie_rules(const char *text, int anchored, int64_t *seconds);

// The clock of both stores: seconds since the epoch. A test may install its own (null puts
// the system clock back); set before any store is used by another thread.
using cookie_clock = int64_t (*)();
void set_clock_cookie_rules(cookie_clock clock);
int64_t now_cookie_rules();
