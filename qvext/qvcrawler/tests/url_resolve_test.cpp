/*
 * Checks, table by table, how the text of a link or a redirect becomes an absolute URL, and the
 * helpers that decode entities, extract hosts, name unsafe bytes and tell URL kinds apart. Links
 * and redirects share one row type, but their functions follow different rules and take their
 * arguments in a different order. Where no URL can be made, both return 0 and leave the output
 * string empty.
 */
#include "qvcrawler/url_resolve.h"

#include <string>

#include <gtest/gtest.h>

#include "qvstd/d_string.h"

namespace {

struct ResolveCase {
    const char *base;
    const char *link;
    const char *want;   // "" for no URL
};

// The last part of the base path is dropped and the link put in its place: /a/c.html with
// ../x.html gives /x.html. A link that climbs above the root, such as ../../x here, gives no URL.
// A slash in the query of the base does not start a directory, so /s?q=a/b resolves x.html to
// /x.html.
const ResolveCase kLinks[] = {
    {"http://h.com/a/b/c.html", "../x.html", "http://h.com/a/x.html"},
    {"http://h.com/a/c.html", "../x.html", "http://h.com/x.html"},
    {"http://h.com/a/c.html", "/../x", ""},
    {"http://h.com/a/c.html", "../../x", ""},
    {"http://h.com/a/c.html", "x/..", "http://h.com/a/"},
    {"http://h.com/a/c.html", "/a/b/..", "http://h.com/a/"},
    {"http://h.com/a/c.html", "./x//y/./z", "http://h.com/a/x/y/z"},
    {"http://h.com/a/c.html", "mailto:a@b.org", ""},
    {"http://h.com/a/c.html", "javascript:go()", ""},
    {"http://h.com/a/c.html", "#top", ""},
    {"http://h.com/a/c.html", "HTTP://WWW.Example.COM/Path/X.html", "http://www.example.com/Path/X.html"},
    {"http://h.com/a/c.html", "HTTPS://A.B/C", "https://a.b/C"},
    {"http://h.com/a/c.html", "http://a.org", "http://a.org/"},
    {"http://h.com/a/c.html", "http://a.org?x=1", "http://a.org/?x=1"},
    {"http://h.com/a/c.html", "http:///x", ""},
    {"http://h.com/a/c.html", "http:x.html", "http://h.com/a/x.html"},
    {"https://H.com/a/c.html", "x.html", "https://h.com/a/x.html"},
    {"http://h.com", "x.html", "http://h.com/x.html"},
    {"http://h.com/a/c.html", "x%41.html", "http://h.com/a/x%41.html"},
    {"http://h.com/a/c.html", "x%4.html", ""},
    {"http://h.com/a/c.html", "x%", ""},
    {"http://h.com/a/c.html", "//cdn.X.org/s.js", "http://cdn.x.org/s.js"},
    {"https://h.com/a/c.html", "//cdn.x.org/s.js", "https://cdn.x.org/s.js"},
    {"http://h.com/a/b.html?p=1", "?p=2", "http://h.com/a/b.html?p=2"},
    {"http://h.com/s?q=a/b", "x.html", "http://h.com/x.html"},
    {"http://h.com/a/c.html", "a b.html", "http://h.com/a/a%20b.html"},
    {"http://h.com/a/c.html", "x\r\ny", "http://h.com/a/x%0D%0Ay"},
    {"ftp://h.com/a/", "x.html", ""},
    {"h.com/a/", "x.html", ""},
    {"http://h.com/a/c.html", "q.html?u=/a/../b#f", "http://h.com/a/q.html?u=/b#f"},
};

TEST(UrlResolveTest, LinksBecomeAbsoluteWithTheirPathNormalised)
{
    d_string *out = init_d_string(8);
    for (const ResolveCase &c : kLinks) {
        SCOPED_TRACE(std::string(c.base) + " + " + c.link);
        EXPECT_EQ(resolve_link(out, c.link, c.base), c.want[0] != '\0' ? 1 : 0);
        // The string is reused for each row, so an empty want also checks that a failure clears
        // the URL of the row before.
        EXPECT_STREQ(get_buff_d_string(out), c.want);
    }
    free_d_string(out);
}

const ResolveCase kRedirects[] = {
    {"http://h.com/a/b.html", "/login", "http://h.com/login"},
    {"http://h.com/a/b.html", "https://s.h.com/x", "https://s.h.com/x"},
    {"http://h.com/a/b.html", "HTTP://X.org/Y", "HTTP://X.org/Y"},
    {"http://h.com/a/b.html", "ftp://x.org/y", ""},
    {"http://h.com/a/b.html", "javascript:x()", ""},
    {"http://h.com/a/b.html", "#a", ""},
    {"http://h.com/a/b.html", "MAILTO:a@b", ""},
    {"http://h.com/a?x#f", "?q=1", "http://h.com/a?q=1"},
    {"http://h.com/a", "//o.org/p", "http://o.org/p"},
    {"https://h.com/a", "//o.org/p", "https://o.org/p"},
    {"http://h.com/a/b.html;s?y/z", "c.html", "http://h.com/a/c.html"},
    {"http://h.com", "c.html", "http://h.com/c.html"},
    {"http://h.com?x", "c.html", "http://h.com/c.html"},
    {"https://h.com/a/b", "c", "https://h.com/a/c"},
    {"http://h.com/a/b", "/x\r\nSet-Cookie: a", "http://h.com/x%0D%0ASet-Cookie:%20a"},
    {"ftp://h.com/a/b", "c", ""},
};

TEST(UrlResolveTest, RedirectLocationsOfAnyHttpSchemeAreAbsolute)
{
    d_string *out = init_d_string(8);
    for (const ResolveCase &c : kRedirects) {
        SCOPED_TRACE(std::string(c.base) + " + " + c.link);
        EXPECT_EQ(resolve_redirect(c.base, c.link, out), c.want[0] != '\0' ? 1 : 0);
        EXPECT_STREQ(get_buff_d_string(out), c.want);
    }
    free_d_string(out);
}

struct EntityCase {
    std::string text;
    std::string want;
};

// Numbers of two to four digits are decoded and cut to one byte: 321 - 256 = 65 is "A", and 256
// gives a zero byte. The rows with one digit and with five stay as written, as does a name that is
// too long or lacks its semicolon, while &nbsp; and &copy; vanish.
const EntityCase kEntities[] = {
    {"a.html?x=1&amp;y=2", "a.html?x=1&y=2"},
    {"&#65;&#66;", "AB"},
    {"&amp;#65;", "&#65;"},          // decoded once: the result is not read again
    {"&amp;lt;", "&lt;"},
    {"&quot;&apos;&lt;&gt;", "\"'<>"},
    {"&nbsp;x&copy;", "x"},
    {"&#5;&#12345;", "&#5;&#12345;"},
    {"&#321;", "A"},                 // modulo 256
    {"&#256;", std::string("\0", 1)},
    {"&", "&"},
    {"&amp", "&amp"},
    {"x&toolongname;", "x&toolongname;"},
    {"", ""},
};

TEST(UrlResolveTest, EntitiesAreDecodedOnce)
{
    d_string *s = init_d_string(8);
    for (const EntityCase &c : kEntities) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(memcpy_d_string(s, c.text.data(), c.text.size()), 1);
        decode_entities(s);
        // Compared by length, since the row for 256 yields a zero byte at which a C string
        // comparison would stop.
        EXPECT_EQ(std::string(get_buff_d_string(s), last_c_d_string(s)), c.want);
    }
    free_d_string(s);
}

TEST(UrlResolveTest, HostsOfHttpUrlsOnly)
{
    d_string *out = init_d_string(8);
    // The port stays part of the host and capitals are kept. A slash, a question mark or the end
    // of the text closes the host.
    EXPECT_EQ(get_host_of_url(out, "http://Host.org:8080/x"), 1);
    EXPECT_STREQ(get_buff_d_string(out), "Host.org:8080");
    EXPECT_EQ(get_host_of_url(out, "HTTPS://h.org"), 1);
    EXPECT_STREQ(get_buff_d_string(out), "h.org");
    EXPECT_EQ(get_host_of_url(out, "http://h.org?x"), 1);
    EXPECT_STREQ(get_buff_d_string(out), "h.org");
    EXPECT_EQ(get_host_of_url(out, "ftp://h.org/"), 0);
    EXPECT_EQ(get_host_of_url(out, "h.org/x"), 0);
    free_d_string(out);
}

TEST(UrlResolveTest, UnsafeBytesAreTheListedOnes)
{
    std::string unsafe;
    // The counter is an int because an unsigned char could never reach 256 and the loop would not
    // end. Control bytes are kept out of the collected string and checked separately below.
    for (int c = 0; c < 256; c++)
        if (is_url_unsafe_char(static_cast<unsigned char>(c)) && c > 31)
            unsafe += static_cast<char>(c);
    EXPECT_EQ(unsafe, std::string(" \"<>[]^`{|}\x7f"));
    for (int c = 0; c <= 30; c++)
        EXPECT_EQ(is_url_unsafe_char(static_cast<unsigned char>(c)), 1);
    EXPECT_EQ(is_url_unsafe_char(31), 0);
}

TEST(UrlResolveTest, KindsOfTextStarts)
{
    // The scheme is matched without regard to case. "http:" is enough for its kind, but "https:"
    // needs a slash after it.
    EXPECT_EQ(get_url_kind("hTTp:x"), URL_KIND_HTTP);
    EXPECT_EQ(get_url_kind("HTTPS:/"), URL_KIND_HTTPS);
    EXPECT_EQ(get_url_kind("https:"), URL_KIND_OTHER);
    EXPECT_EQ(get_url_kind("ftp2:x"), URL_KIND_OTHER);
    // A colon makes a scheme only after a plain name: the dot in "a.html" and the empty name
    // before ":x" leave both texts relative.
    EXPECT_EQ(get_url_kind("a.html:x"), URL_KIND_RELATIVE);
    EXPECT_EQ(get_url_kind(":x"), URL_KIND_RELATIVE);
}

}  // namespace
