// The full transfer's steps as the HTTP manager drives them, over one connected socket
// whose peer the test plays: two exchanges on one kept connection (the first must leave
// the second's bytes unread), the chunk reader on its own, and the refusals of each step.
#include "qvhttp/transfer.h"

#include <gtest/gtest.h>

#include <string>

#include "qvhttp/headers_http.h"
#include "qvhttp/request.h"
#include "qvhttp/url.h"
#include "qvskt/tests/skt_test_support.h"
#include "qvstd/d_string.h"

namespace {

std::string text_of(const d_string *s)
{
    return std::string(get_buff_d_string(s), last_c_d_string(s));
}

class TransferSteps : public ::testing::Test {
  protected:
    ~TransferSteps() override
    {
        free_request_http(request_);
        free_response_http(response_);
    }
    request_http *request_ = init_request_http();
    response_http *response_ = init_response_http();
    skt_test::SocketPair pair_;
};

TEST_F(TransferSteps, TwoExchangesOnOneKeptConnection)
{
    set_url_request_http(request_, "http://kept.example/first");
    add_headers_http(get_headers_request_http(request_), "Connection", "Keep-Alive");
    const http_connection handle = http_connect(request_, response_, nullptr, 0, pair_.mine());
    ASSERT_EQ(handle, static_cast<http_connection>(pair_.mine()));   // plain: the socket itself

    ASSERT_EQ(http_send_request(request_, response_, handle), 1);
    EXPECT_EQ(pair_.received_by_peer(),
              "GET /first HTTP/1.0\r\nConnection: Keep-Alive\r\nHost: kept.example\r\n\r\n");
    pair_.feed("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok"
               "HTTP/1.1 201 Created\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nnew\r\n0\r\n\r\n");
    EXPECT_EQ(http_read_response(request_, response_, handle), 200);
    EXPECT_EQ(text_of(get_content_response_http(response_)), "ok");

    clear_response_http(response_);
    set_url_request_http(request_, "http://kept.example/second");
    ASSERT_EQ(http_send_request(request_, response_, handle), 1);
    EXPECT_EQ(http_read_response_header(request_, response_, handle), 1);
    EXPECT_EQ(get_code_response_http(response_), 201);
    EXPECT_EQ(http_read_response_body(request_, response_, handle), 201);
    EXPECT_EQ(text_of(get_content_response_http(response_)), "new");
    EXPECT_EQ(get_content_length_response_http(response_), 3u);
    http_close(request_, response_, handle);   // plain: the socket stays open
    pair_.feed("x");
    EXPECT_NE(skt_is_connected(pair_.mine()), 0);
}

TEST_F(TransferSteps, ChunkReaderOnItsOwn)
{
    pair_.feed_and_close("5\r\nhello\r\n6\r\n world\r\n0\r\nX-Sum: 11\r\n\r\n");
    EXPECT_EQ(read_chunk_body_http(response_, static_cast<http_connection>(pair_.mine()), skt_test::kStall, URL_HTTP),
              11u);
    EXPECT_EQ(text_of(get_content_response_http(response_)), "hello world");
    d_string *value = init_d_string(8);
    EXPECT_EQ(get_headers_http(get_headers_response_http(response_), "X-Sum", value), 1);
    EXPECT_EQ(text_of(value), "11");
    free_d_string(value);
}

TEST_F(TransferSteps, AMalformedChunkSizeStoresNothing)
{
    pair_.feed_and_close("5\r\nhello\r\nnot-a-size\r\nmore\r\n0\r\n\r\n");
    EXPECT_EQ(read_chunk_body_http(response_, static_cast<http_connection>(pair_.mine()), skt_test::kStall, URL_HTTP),
              0u);
    EXPECT_EQ(text_of(get_content_response_http(response_)), "");
}

TEST_F(TransferSteps, StepsWithoutAConnectionFail)
{
    set_url_request_http(request_, "http://h.example/");
    EXPECT_EQ(http_connect(request_, response_, nullptr, 0, -1), 0u);
    EXPECT_EQ(http_connect(nullptr, response_, nullptr, 0, pair_.mine()), 0u);
    EXPECT_EQ(http_send_request(request_, response_, 0), 0);
    EXPECT_EQ(http_read_response(request_, response_, 0), 0);
    EXPECT_EQ(http_read_response_body(request_, response_, 0), 0);
    EXPECT_EQ(read_chunk_body_http(response_, 0, skt_test::kStall, URL_HTTP), 0u);
    http_close(request_, response_, 0);
    // A method that renders nothing sends nothing.
    set_method_request_http(request_, 42);
    EXPECT_EQ(http_send_request(request_, response_, static_cast<http_connection>(pair_.mine())), 0);
    EXPECT_EQ(issue_request_http(request_, 0), 400);
    EXPECT_EQ(pair_.received_by_peer(), "");
}

}  // namespace
