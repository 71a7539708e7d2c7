// The crawler's exchange: the response reader over bytes in memory (head and body rules,
// caps), then whole exchanges against a scripted loopback peer.
#include "qvcrawler/http_client.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvhttp/headers_http.h"
#include "qvhttp/request.h"
#include "qvhttp/transfer_read.h"
#include "qvhttp/url.h"
#include "qvstd/d_string.h"

namespace {

struct CookieLog {
    std::vector<std::string> values;
    std::vector<std::string> paths;
};

int record_cookie(url_http *url, const char *value, void *data)
{
    auto *log = static_cast<CookieLog *>(data);
    log->values.emplace_back(value);
    log->paths.emplace_back(get_uri_url_http(url));
    return 1;
}

class HttpClientReader : public ::testing::Test {
protected:
    void SetUp() override
    {
        request_ = init_request_http();
        response_ = init_response_http();
        value_ = init_d_string(64);
        ASSERT_TRUE(request_ != nullptr && response_ != nullptr && value_ != nullptr);
        ASSERT_EQ(set_url_request_http(request_, "http://127.0.0.2/page.html"), 1);
    }
    void TearDown() override
    {
        free_d_string(value_);
        free_response_http(response_);
        free_request_http(request_);
    }

    int read(const std::string &bytes)
    {
        clear_response_http(response_);
        http_memory_source source{reinterpret_cast<const unsigned char *>(bytes.data()),
                                  reinterpret_cast<const unsigned char *>(bytes.data()) + bytes.size()};
        http_reader reader = memory_http_reader(&source);
        return read_response_http_client(&reader, request_, response_);
    }
    std::string field(const char *name)
    {
        return get_headers_http(response_->headers, name, value_) ? get_buff_d_string(value_) : "<absent>";
    }
    std::string content() const
    {
        uint64_t length = 0;
        const char *bytes = get_content_and_length_response_http(response_, &length);
        return {bytes, length};
    }

    request_http *request_ = nullptr;
    response_http *response_ = nullptr;
    d_string *value_ = nullptr;
};

struct BodyCase {
    const char *name;
    std::string bytes;
    int want_status;
    std::string want_content;
    const char *want_length_field;
};

TEST_F(HttpClientReader, BodiesFollowTheirAnnouncedLength)
{
    const std::string thousand(1000, 'x');
    const std::string binary("\x89PNG\0\0\x01\0tail", 12);
    const std::string big(300, 'b');
    const BodyCase cases[] = {
        {"exact", "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello", 200, "hello", "5"},
        {"short", "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nabc", 500, "abc", "5"},
        {"short large", "HTTP/1.0 200 OK\r\nContent-Length: 400\r\n\r\n" + big, 500, big, "400"},
        {"large exact", "HTTP/1.0 200 OK\r\nContent-Length: 300\r\n\r\n" + big + "trailing", 200, big, "300"},
        {"to the close", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n" + thousand, 200, thousand, "1000"},
        {"binary unframed", "HTTP/1.0 200 OK\r\n\r\n" + binary, 200, binary, "12"},
        {"binary framed", "HTTP/1.0 200 OK\r\nContent-Length: 12\r\n\r\n" + binary, 200, binary, "12"},
        {"small length overrun", "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nmore than two", 200, "more than two", "13"},
        {"unreadable length", "HTTP/1.0 404 Not Found\r\nContent-Length: many\r\n\r\nnope", 404, "nope", "4"},
        {"no colon blank", "HTTP/1.0 200 OK\r\nContent-Length:7\r\n\r\n1234567", 200, "1234567", "7"},
        {"empty", "HTTP/1.0 204 No Content\r\n\r\n", 204, "", "0"},
    };
    for (const BodyCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read(c.bytes), c.want_status);
        EXPECT_EQ(response_->code, c.want_status);
        EXPECT_EQ(content(), c.want_content);
        EXPECT_EQ(field("Content-Length"), c.want_length_field);
    }
}

TEST_F(HttpClientReader, HeaderValuesSkipOptionalBlanksAndRepeatsReplace)
{
    ASSERT_EQ(read("junk\r\nHTTP/1.0 301 Moved\r\nLocation:http://127.0.0.3/\r\nX-Tab:\tv\r\n"
                   "no colon here\r\nx-repeat: one\r\nX-Repeat: two\r\n\r\n"),
              301);
    EXPECT_EQ(field("Location"), "http://127.0.0.3/");
    EXPECT_EQ(field("X-Tab"), "v");
    EXPECT_EQ(field("X-Repeat"), "two");
    EXPECT_EQ(get_nb_fields_headers_http(response_->headers), 4u);   // with the Content-Length written back
}

TEST_F(HttpClientReader, SetCookieGoesToTheHandlerOnly)
{
    CookieLog log;
    set_cookie_handler_response_http(response_, record_cookie, &log);
    ASSERT_EQ(read("HTTP/1.0 200 OK\r\nSet-Cookie: a=1; Path=/\r\nset-cookie:b=2\r\nContent-Length: 2\r\n\r\nok"), 200);
    EXPECT_EQ(log.values, (std::vector<std::string>{"a=1; Path=/", "b=2"}));
    EXPECT_EQ(log.paths, (std::vector<std::string>{"/page.html", "/page.html"}));
    EXPECT_EQ(field("Set-Cookie"), "<absent>");
    // Without a handler the values are dropped.
    set_cookie_handler_response_http(response_, nullptr, nullptr);
    ASSERT_EQ(read("HTTP/1.0 200 OK\r\nSet-Cookie: c=3\r\n\r\n"), 200);
    EXPECT_EQ(field("Set-Cookie"), "<absent>");
}

TEST_F(HttpClientReader, CutHeadsTimeOutAndHugeLengthsAreRefused)
{
    EXPECT_EQ(read(""), HTTP_CLIENT_TIMED_OUT);
    EXPECT_EQ(read("HTTP/1.0 200 OK\r\nContent-Length: 5\r\n"), HTTP_CLIENT_TIMED_OUT);
    EXPECT_EQ(read("HTTP/1.0 200 OK\r\nX-Long: " + std::string(HTTP_MAX_HEAD_LINE + 10, 'v') + "\r\n\r\n"),
              HTTP_CLIENT_TIMED_OUT);
    EXPECT_EQ(read("HTTP/1.0 200 OK\r\nContent-Length: 10000000\r\n\r\nabc"), HTTP_CLIENT_BAD_REQUEST);
    EXPECT_EQ(response_->code, HTTP_CLIENT_BAD_REQUEST);
    EXPECT_EQ(read("HTTP/1.0 200 OK\r\nContent-Length: 9999999\r\n\r\nabc"), HTTP_CLIENT_SHORT_BODY);
}

TEST_F(HttpClientReader, UnframedBodyStopsAtTheCap)
{
    std::string bytes = "HTTP/1.0 200 OK\r\n\r\n";
    bytes.append(HTTP_CLIENT_MAX_BODY + 5000, 'z');
    ASSERT_EQ(read(bytes), 200);
    EXPECT_EQ(get_content_length_response_http(response_), HTTP_CLIENT_MAX_BODY);
    EXPECT_EQ(field("Content-Length"), std::to_string(HTTP_CLIENT_MAX_BODY));
}

TEST_F(HttpClientReader, HeadAnswersKeepTheirFieldsAndReadNoBody)
{
    set_method_request_http(request_, HTTP_HEAD);
    ASSERT_EQ(read("HTTP/1.0 200 OK\r\nContent-Length: 5120\r\n\r\n"), 200);
    EXPECT_EQ(field("Content-Length"), "5120");
    EXPECT_EQ(content(), "");
}

}   // namespace
