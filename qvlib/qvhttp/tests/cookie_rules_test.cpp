// The rules both cookie stores share, as tables: domain matching on label boundaries,
// public suffixes from the system list (plain, wildcard and exception rules), addresses,
// Domain attributes a host may set, path matching at '/' boundaries and the Expires dates.
#include "qvhttp/cookie_rules.h"

#include <cstdint>

#include <gtest/gtest.h>

namespace {

struct PairCase {
    const char *a;
    const char *b;
    int want;
};

TEST(CookieRules, HostsDomainMatchOnLabelBoundaries)
{
    for (const PairCase &c : {PairCase{"example.com", "example.com", 1}, PairCase{"www.example.com", "example.com", 1},
                              PairCase{"www.example.com", ".example.com", 1}, PairCase{"WWW.Example.COM", "example.com", 1},
                              PairCase{"badexample.com", "example.com", 0}, PairCase{"example.com", "www.example.com", 0},
                              PairCase{"example.com.evil", "example.com", 0}, PairCase{"example.com", "", 0},
                              PairCase{"", "example.com", 0}, PairCase{"1.2.3.4", "1.2.3.4", 1},
                              PairCase{"1.2.3.4", "2.3.4", 0}, PairCase{"[::1]", "::1]", 0}})
        EXPECT_EQ(domain_match_cookie_rules(c.a, c.b), c.want) << c.a << " / " << c.b;
}

TEST(CookieRules, PublicSuffixesComeFromTheSystemList)
{
    struct SuffixCase { const char *domain; int want; };
    for (const SuffixCase &c : {SuffixCase{"com", 1}, SuffixCase{".com", 1}, SuffixCase{"co.uk", 1}, SuffixCase{"CO.UK", 1},
                                SuffixCase{"example.co.uk", 0}, SuffixCase{"example.com", 0}, SuffixCase{"anything.ck", 1},
                                SuffixCase{"www.ck", 0}, SuffixCase{"x.kawasaki.jp", 1}, SuffixCase{"city.kawasaki.jp", 0},
                                SuffixCase{"localhost", 1}, SuffixCase{"", 1}})
        EXPECT_EQ(is_public_suffix_cookie_rules(c.domain), c.want) << c.domain;
}

TEST(CookieRules, DomainAttributesRefuseAddressesAndPublicSuffixes)
{
    for (const PairCase &c : {PairCase{"www.example.com", "example.com", 1}, PairCase{"www.example.com", ".example.com", 1},
                              PairCase{"www.example.com", "com", 0}, PairCase{"www.example.co.uk", "co.uk", 0},
                              PairCase{"co.uk", "co.uk", 1}, PairCase{"www.example.com", "other.com", 0},
                              PairCase{"1.2.3.4", "1.2.3.4", 1}, PairCase{"1.2.3.4", "3.4", 0},
                              PairCase{"a.b.ck", "b.ck", 0}, PairCase{"a.www.ck", "www.ck", 1}})
        EXPECT_EQ(is_domain_allowed_cookie_rules(c.a, c.b), c.want) << c.a << " / " << c.b;
    // IPv6 addresses count with and without their brackets.
    for (const char *address : {"1.2.3.4", "::1", "[::1]", "fe80::1"})
        EXPECT_EQ(is_ip_address_cookie_rules(address), 1) << address;
    // Too few or too many numbers make a name, not an address.
    for (const char *name : {"1.2.3", "example.com", "1.2.3.4.5", ""})
        EXPECT_EQ(is_ip_address_cookie_rules(name), 0) << name;
}

TEST(CookieRules, PathsMatchByPrefixAtSlashBoundaries)
{
    // The request path comes first and the cookie path second. An empty request path counts as
    // '/', an empty cookie path matches /x, and letter case matters, unlike in domains.
    for (const PairCase &c : {PairCase{"/a", "/a", 1}, PairCase{"/a/b", "/a", 1}, PairCase{"/ab", "/a", 0},
                              PairCase{"/a/b", "/a/", 1}, PairCase{"/a", "/a/", 0}, PairCase{"/anything", "/", 1},
                              PairCase{"", "/", 1}, PairCase{"/x", "", 1}, PairCase{"/A/b", "/a", 0}})
        EXPECT_EQ(path_match_cookie_rules(c.a, c.b), c.want) << c.a << " / " << c.b;
}

TEST(CookieRules, ExpiresDatesReadInTheirFourLayouts)
{
    // With anchored set to 1 the date has to reach the end of the text; with 0 something like ";
    // Path=/" may follow. That is why the same text appears twice with opposite results.
    struct DateCase { const char *text; int anchored; int parsed; int64_t seconds; };
    for (const DateCase &c : {DateCase{"Sun, 06 Nov 1994 08:49:37 GMT", 0, 1, 784111777},
                              DateCase{"Sunday, 06-Nov-94 08:49:37 GMT", 0, 0, 0},   // five letters at most
                              DateCase{"Sun, 06-Nov-94 08:49:37 GMT", 0, 1, 784111777},
                              DateCase{"Sun Nov 06 08:49:37 1994 GMT", 0, 1, 784111777},
                              DateCase{"Sun, 06-Nov-1994 08:49:37 GMT; Path=/", 0, 1, 784111777},
                              DateCase{"Sun, 06-Nov-1994 08:49:37 GMT; Path=/", 1, 0, 0},
                              DateCase{"Fri, 01-Jan-1960 00:00:00 GMT", 0, 1, -315619200},
                              DateCase{"06 Nov 1994", 0, 0, 0}, DateCase{"", 0, 0, 0}}) {
        // Starts at -1, while failing rows expect 0, so the parser must write the result even when
        // it refuses the text. A date before 1970 is a success with a negative number.
        int64_t seconds = -1;
        EXPECT_EQ(parse_date_cookie_rules(c.text, c.anchored, &seconds), c.parsed) << c.text;
        EXPECT_EQ(seconds, c.seconds) << c.text;
    }
}

}  // namespace
