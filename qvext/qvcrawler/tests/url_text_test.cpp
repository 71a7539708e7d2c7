// The site root of boxed URLs.
#include "qvcrawler/url_text.h"

#include <gtest/gtest.h>

#include <string>

#include "qvstd/d_string.h"

namespace {

// Checks how the site root, scheme and host without the path, is cut out of a URL. A table pairs
// each URL with the expected answer, 0 or -1, and the expected out string, and one loop runs them
// all through a single reused d_string. Separate tests cover the length limit and null arguments.
struct RootCase {
    const char *url;
    int want_result;
    const char *want_root;   // the out string after the call
};

// The refused rows show that the scheme match is case-sensitive, that a scheme without "//" is not
// enough and that a bare host has no root.
const RootCase kRoots[] = {
    {"http://www.example.com/a/b.html", 0, "http://www.example.com"},
    {"http://www.example.com", 0, "http://www.example.com"},
    {"http://host:8080/x?y=/z", 0, "http://host:8080"},
    {"https://secure.example/", 0, "https://secure.example"},
    {"ftp://files.example/pub", 0, "ftp://files.example"},
    {"ftp://a/bcdef", 0, "ftp://a"},            // a one-letter host still ends at its slash
    {"http://ab/", 0, "http://ab"},             // exactly 10 characters
    {"http://a/", -1, "untouched"},             // 9 characters: too short
    {"mailto:someone@example.com", -1, "untouched"},
    {"HTTP://www.example.com/", -1, "untouched"},
    {"www.example.com/index.html", -1, "untouched"},
    {"", -1, "untouched"},
};

TEST(UrlText, SiteRootTable)
{
    d_string *out = init_d_string(16);
    for (const RootCase &c : kRoots) {
        SCOPED_TRACE(c.url);
        url_text *url = init_url_text(c.url);
        ASSERT_NE(url, nullptr);
        // Refilled before each call, so a refused URL must leave exactly this text and not the
        // root of the row before.
        strcpy_d_string(out, "untouched");
        EXPECT_EQ(get_site_root_url_text(out, url), c.want_result);
        EXPECT_STREQ(get_buff_d_string(out), c.want_root);
        free_url_text(url);
    }
    free_d_string(out);
}

TEST(UrlText, SiteRootIsCutAt1023Characters)
{
    // The host alone is longer than the limit, so the cut falls inside it and neither the slash
    // nor "page" can appear in the result.
    std::string long_url = "http://" + std::string(2000, 'h') + "/page";
    url_text *url = init_url_text(long_url.c_str());
    // Starts far smaller than the root it receives, so the call also has to grow it.
    d_string *out = init_d_string(16);
    EXPECT_EQ(get_site_root_url_text(out, url), 0);
    EXPECT_EQ(last_c_d_string(out), URL_TEXT_MAX_SITE_ROOT);
    EXPECT_EQ(std::string(get_buff_d_string(out)), long_url.substr(0, URL_TEXT_MAX_SITE_ROOT));
    free_d_string(out);
    free_url_text(url);
}

TEST(UrlText, NullsAreRefusedOrPassed)
{
    // A null text still gives an object, one with an empty text, so it can be handed on and freed
    // like any other.
    url_text *empty = init_url_text(nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(last_c_d_string(empty->text), 0u);
    EXPECT_EQ(get_site_root_url_text(nullptr, empty), -1);
    d_string *out = init_d_string(4);
    EXPECT_EQ(get_site_root_url_text(out, nullptr), -1);
    free_d_string(out);
    free_url_text(empty);
    free_url_text(nullptr);
}

}   // namespace
