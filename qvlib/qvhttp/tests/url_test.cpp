#include "qvhttp/url.h"

#include <string>

#include <gtest/gtest.h>

#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"

namespace {

struct Url {
    url_http *url = init_url_http();
    d_string *out = init_d_string(16);
    ~Url()
    {
        free_url_http(url);
        free_d_string(out);
    }
    std::string text()
    {
        to_string_url_http(out, url);
        return get_buff_d_string(out);
    }
};

struct ParseCase {
    const char *text;
    int32_t protocol;
    const char *host;
    int32_t port;
    const char *path;
    const char *rendered;
};

TEST(UrlHttp, ParsesProtocolHostPortAndPath)
{
    static const ParseCase kCases[] = {
        {"HTTPS://Example:8443/a?b#c", URL_HTTPS, "Example", 8443, "/a?b#c", "https://Example:8443/a?b#c"},
        {"example/x", URL_HTTP, "example", 80, "/x", "http://example/x"},
        {"http://h:80", URL_HTTP, "h", 80, "/", "http://h/"},
        {"ftp://h:21/f", URL_FTP, "h", 21, "/f", "ftp://h/f"},
        {"ftp://h:80/f", URL_FTP, "h", 80, "/f", "ftp://h:80/f"},
        {"http://h:8a/x", URL_HTTP, "h", 8, "/x", "http://h:8/x"},        // no check of the digits
        {"http://h:99999999999/", URL_HTTP, "h", 0, "/", "http://h:0/"},   // no wrapped port
        {"http://h:65535/", URL_HTTP, "h", 65535, "/", "http://h:65535/"},
        {"http://u:p@h/", URL_HTTP, "u", 0, "/", "http://u:0/"},        // user information is not recognised
        {"http://h", URL_HTTP, "h", 80, "/", "http://h/"},
        // Line breaks never reach the request line.
        {"http://h/a\r\nHost: evil", URL_HTTP, "h", 80, "/a%0D%0AHost: evil", "http://h/a%0D%0AHost: evil"},
        {"h\n.x/", URL_HTTP, "h%0A.x", 80, "/", "http://h%0A.x/"},
    };
    for (const ParseCase &c : kCases) {
        SCOPED_TRACE(c.text);
        Url u;
        EXPECT_EQ(parse_url_http(u.url, c.text), 1);
        EXPECT_EQ(get_protocol_url_http(u.url), c.protocol);
        EXPECT_STREQ(get_remote_host_url_http(u.url), c.host);
        EXPECT_EQ(get_port_url_http(u.url), c.port);
        EXPECT_STREQ(get_uri_url_http(u.url), c.path);
        EXPECT_EQ(u.text(), c.rendered);
    }
}

TEST(UrlHttp, OtherSchemesAndNullObjectsAreRefusedLeavingTheObject)
{
    Url u;
    parse_url_http(u.url, "https://keep:444/k");
    for (const char *text : {"gopher://h/", "mailto://x", "x?u=http://y", static_cast<const char *>(nullptr)})
        EXPECT_EQ(parse_url_http(u.url, text), 0) << (text != nullptr ? text : "(null)");
    EXPECT_EQ(u.text(), "https://keep:444/k");
    EXPECT_EQ(parse_url_http(nullptr, "http://h/"), 0);
    EXPECT_EQ(to_string_url_http(u.out, nullptr), 0);
}

TEST(UrlHttp, RendersEveryProtocolAndRefusesIncompleteObjects)
{
    Url u;
    EXPECT_EQ(to_string_url_http(u.out, u.url), 0);   // no host yet
    parse_url_http(u.url, "h/p");
    u.url->protocol = URL_FTPS;
    EXPECT_EQ(u.text(), "ftps://h:80/p");
    u.url->port = 990;
    EXPECT_EQ(u.text(), "ftps://h/p");
    u.url->protocol = 7;
    EXPECT_EQ(to_string_url_http(u.out, u.url), 0);
    EXPECT_STREQ(get_buff_d_string(u.out), "");
    u.url->protocol = URL_HTTP;
    set_uri_url_http(u.url, "");
    EXPECT_EQ(to_string_url_http(u.out, u.url), 0);
    set_uri_url_http(u.url, "/q?x=1\r\n");
    EXPECT_STREQ(get_uri_url_http(u.url), "/q?x=1%0D%0A");
    set_uri_url_http(u.url, get_uri_url_http(u.url));   // its own path
    EXPECT_STREQ(get_uri_url_http(u.url), "/q?x=1%0D%0A");
}

TEST(UrlHttp, CopyAndClearCarryEveryField)
{
    Url a, b;
    parse_url_http(a.url, "https://h:8443/p");
    strcpy_d_string(a.url->spare[2], "kept");
    copy_url_url_http(b.url, a.url);
    EXPECT_EQ(b.text(), "https://h:8443/p");
    EXPECT_STREQ(get_buff_d_string(b.url->spare[2]), "kept");
    clear_url_http(b.url);
    EXPECT_EQ(get_protocol_url_http(b.url), URL_HTTP);
    EXPECT_EQ(get_port_url_http(b.url), 80);
    EXPECT_STREQ(get_remote_host_url_http(b.url), "");
    EXPECT_STREQ(get_buff_d_string(b.url->spare[2]), "");
}

struct List {
    url_list_http *list = init_url_list_http();
    d_string *out = init_d_string(16);
    ~List()
    {
        free_url_list_http(list);
        free_d_string(out);
    }
};

TEST(UrlList, HandsOutIdsInOrderWithStatuses)
{
    List l;
    EXPECT_EQ(add_url_list_http(l.list, "http://a/"), 0u);
    EXPECT_EQ(add_url_list_http(l.list, "http://b/"), 1u);
    EXPECT_EQ(add_url_list_http(l.list, "http://c/"), 2u);
    for (uint32_t want : {0u, 1u, 2u, URL_LIST_END, URL_LIST_END})
        EXPECT_EQ(get_next_url_list_http(l.list), want);
    EXPECT_EQ(get_url_status_url_list_http(l.list, 5), URL_NOT_FOUND);
    EXPECT_EQ(get_url_status_url_list_http(l.list, 1), URL_PENDING);
    EXPECT_EQ(set_url_status_url_list_http(l.list, 1, URL_VISITED), 1);
    EXPECT_EQ(set_url_status_url_list_http(l.list, 3, URL_VISITED), 0);
    EXPECT_EQ(set_url_status_url_list_http(l.list, 2, 256), 0);
    EXPECT_EQ(get_url_status_url_list_http(l.list, 1), URL_VISITED);
    EXPECT_EQ(get_url_id_url_list_http(l.list, 2, l.out), 1);
    EXPECT_STREQ(get_buff_d_string(l.out), "http://c/");
    EXPECT_EQ(get_url_id_url_list_http(l.list, 3, l.out), 0);
    EXPECT_EQ(get_id_url_url_list_http(l.list, "http://b/"), 1u);
    EXPECT_EQ(get_id_url_url_list_http(l.list, "http://z/"), QV_NONE);
    // No duplicate check: the newest id wins the lookup.
    EXPECT_EQ(add_url_list_http(l.list, "http://b/"), 3u);
    EXPECT_EQ(get_id_url_url_list_http(l.list, "http://b/"), 3u);
    EXPECT_EQ(get_num_urls_url_list_http(l.list), 4u);
    EXPECT_EQ(get_next_url_list_http(l.list), 3u);
    // The empty text is a text like any other.
    EXPECT_EQ(add_url_list_http(l.list, ""), 4u);
    EXPECT_EQ(get_id_url_url_list_http(l.list, ""), 4u);
    EXPECT_EQ(add_url_list_http(l.list, nullptr), QV_NONE);
}

TEST(UrlList, GrowsAndClears)
{
    List l;
    std::string last;
    for (uint32_t i = 0; i < 500; i++) {
        last = "http://host/" + std::to_string(i) + std::string(i % 37, 'x');
        ASSERT_EQ(add_url_list_http(l.list, last.c_str()), i);
    }
    get_url_id_url_list_http(l.list, 499, l.out);
    EXPECT_EQ(get_buff_d_string(l.out), last);
    EXPECT_EQ(get_id_url_url_list_http(l.list, "http://host/0"), 0u);
    // A text taken from the list itself is added safely while the buffer grows.
    get_url_id_url_list_http(l.list, 7, l.out);
    EXPECT_EQ(add_url_list_http(l.list, l.list->texts->buff + get_at_dl_tab(l.list->offsets, 7)), 500u);
    EXPECT_EQ(get_id_url_url_list_http(l.list, get_buff_d_string(l.out)), 500u);
    clear_url_list_http(l.list);
    EXPECT_EQ(get_num_urls_url_list_http(l.list), 0u);
    EXPECT_EQ(get_next_url_list_http(l.list), URL_LIST_END);
    EXPECT_EQ(get_id_url_url_list_http(l.list, "http://host/0"), QV_NONE);
    EXPECT_EQ(add_url_list_http(l.list, "http://again/"), 0u);
}

TEST(UrlList, PrintsStatusWordsAndHidesPasswords)
{
    List l;
    EXPECT_EQ(print_url_list_http(l.out, l.list), 0u);
    EXPECT_STREQ(get_buff_d_string(l.out), "URL_LIST contains 0 URL(s):\n");
    const char *texts[] = {"http://a/", "http://u:secret@b/", "c", "d", "e", "f"};
    for (const char *text : texts)
        add_url_list_http(l.list, text);
    for (uint32_t status = 1; status <= 5; status++)
        set_url_status_url_list_http(l.list, status, status);
    EXPECT_EQ(print_url_list_http(l.out, l.list), 6u);
    EXPECT_STREQ(get_buff_d_string(l.out), "URL_LIST contains 6 URL(s):\n"
                                           "http://a/: PENDING\n"
                                           "http://u:***@b/: VISITED\n"
                                           "c: URL ERROR\n"
                                           "d: UNWANTED\n"
                                           "e: NOT FOUND\n"
                                           "f: UNKNOWN\n");
}

TEST(UrlHttp, ConstructorsSurviveEveryAllocationFailure)
{
    qv_test::run_fault_loop([] { return init_url_http(); }, [](url_http *u) { free_url_http(u); });
    qv_test::run_fault_loop([] { return init_url_list_http(); }, [](url_list_http *l) { free_url_list_http(l); });
}

}  // namespace
