// Responses read through a connection's buffer over a socket pair: a head and body in one
// segment, a head split at every byte across two segments, body bytes that came with the
// head, a second response on the same connection left for the next reader, and a peer
// that sends part of a head and stops.
#include "qvhttp/transfer_read.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>

#include "qvhttp/headers_http.h"
#include "qvhttp/request.h"
#include "qvskt/skt.h"
#include "qvstd/d_string.h"

namespace {

constexpr uint32_t kWait = 5000000;   // only a hang reaches it

std::string text_of(const d_string *s)
{
    return std::string(get_buff_d_string(s), last_c_d_string(s));
}

bool write_all(int socket, const std::string &bytes)
{
    return write_n_skt(socket, bytes.data(), static_cast<int32_t>(bytes.size())) ==
           static_cast<int32_t>(bytes.size());
}

// Until the reading end holds nothing unread: the reader has taken the last segment.
void wait_drained(int reading_end)
{
    int unread = 1;
    while (ioctl(reading_end, FIONREAD, &unread) == 0 && unread > 0)
        std::this_thread::yield();
}

class BufferedRead : public ::testing::Test {
  protected:
    BufferedRead()
    {
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends_), 0);
        reset_http_socket_source(source_.get(), ends_[0]);
    }
    ~BufferedRead() override
    {
        skt_close(ends_[0]);
        if (ends_[1] >= 0)
            skt_close(ends_[1]);
        free_request_http(request_);
        free_response_http(response_);
    }

    // One response through the buffer: the head reader's result, then the body reader's.
    int read_response(int *body_result)
    {
        http_reader reader = buffered_socket_http_reader(source_.get(), kWait);
        clear_response_http(response_);
        const int head = read_head_http_reader(&reader, request_, response_, 1);
        *body_result = head ? read_body_http_reader(&reader, request_, response_) : 0;
        return head;
    }
    std::string body() const { return text_of(get_content_response_http(response_)); }
    std::string field(const char *name) const
    {
        d_string *value = init_d_string(16);
        const std::string text = get_headers_http(get_headers_response_http(response_), name, value) ? text_of(value)
                                                                                                     : "(none)";
        free_d_string(value);
        return text;
    }

    int ends_[2] = {-1, -1};
    std::unique_ptr<http_socket_source> source_ = std::make_unique<http_socket_source>();
    request_http *request_ = init_request_http();
    response_http *response_ = init_response_http();
};

const std::string kLengthResponse = "HTTP/1.1 200 OK\r\nX-A: 1\r\nContent-Length: 5\r\n\r\nhello";
const std::string kChunkedResponse = "HTTP/1.1 201 Made\r\nTransfer-Encoding: chunked\r\n\r\n"
                                     "3\r\nabc\r\n2\r\nde\r\n0\r\nX-T: t\r\n\r\n";

TEST_F(BufferedRead, HeadAndBodyInOneSegmentAndANextResponseLeftForTheNextReader)
{
    // Both responses in one write: the first head's read takes them all.
    ASSERT_TRUE(write_all(ends_[1], kLengthResponse + kChunkedResponse + "HTTP/1.0 404 X\r\n\r\nto the close"));
    skt_close(ends_[1]);
    ends_[1] = -1;
    int result = 0;
    ASSERT_EQ(read_response(&result), 1);
    EXPECT_EQ(result, 200);
    EXPECT_EQ(body(), "hello");
    EXPECT_EQ(field("X-A"), "1");
    EXPECT_GT(held_http_socket_source(source_.get()), 0u);   // the next response waits in the buffer
    ASSERT_EQ(read_response(&result), 1);
    EXPECT_EQ(result, 201);
    EXPECT_EQ(body(), "abcde");
    EXPECT_EQ(field("X-T"), "t");
    ASSERT_EQ(read_response(&result), 1);
    EXPECT_EQ(result, 404);
    EXPECT_EQ(body(), "to the close");
    EXPECT_EQ(held_http_socket_source(source_.get()), 0u);
}

TEST_F(BufferedRead, AHeadSplitAtEveryByteAcrossTwoSegments)
{
    for (const std::string &whole : {kLengthResponse, kChunkedResponse}) {
        const size_t head_end = whole.find("\r\n\r\n") + 4;
        for (size_t split = 1; split < head_end + 3 && split < whole.size(); split++) {
            SCOPED_TRACE(std::to_string(split));
            // The second segment leaves only once the reader has taken the first.
            std::thread writer([&] {
                write_all(ends_[1], whole.substr(0, split));
                wait_drained(ends_[0]);
                write_all(ends_[1], whole.substr(split));
            });
            int result = 0;
            EXPECT_EQ(read_response(&result), 1);
            writer.join();
            EXPECT_EQ(result, whole == kLengthResponse ? 200 : 201);
            EXPECT_EQ(body(), whole == kLengthResponse ? "hello" : "abcde");
            EXPECT_EQ(held_http_socket_source(source_.get()), 0u);
        }
    }
}

TEST_F(BufferedRead, ABodyPartlyReadWithTheHeadIsCompletedFromTheSocket)
{
    const std::string body_text(100000, 'b');
    const std::string response = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + body_text + "NEXT";
    std::thread writer([&] {
        // The head with the body's first bytes, then the rest once they were taken.
        write_all(ends_[1], response.substr(0, 100));
        wait_drained(ends_[0]);
        write_all(ends_[1], response.substr(100));
    });
    int result = 0;
    EXPECT_EQ(read_response(&result), 1);
    writer.join();
    EXPECT_EQ(result, 200);
    EXPECT_EQ(body(), body_text);
    // What followed the body was not taken from the socket.
    char rest[8] = {};
    EXPECT_EQ(held_http_socket_source(source_.get()), 0u);
    EXPECT_EQ(skt_read_some(ends_[0], rest, sizeof rest), 4);
    EXPECT_EQ(std::string(rest, 4), "NEXT");
}

TEST_F(BufferedRead, APeerThatStopsMidHeadOrMidBodyEndsTheRead)
{
    struct Case {
        const char *name;
        std::string bytes;
        int head;
        int result;
    };
    const Case cases[] = {
        {"MidStatusLine", "HTTP/1.1 20", 0, 0},
        {"MidField", "HTTP/1.1 200 OK\r\nContent-Len", 0, 0},
        {"ShortBody", "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nabc", 1, 0},
        {"LineTooLong", "HTTP/1.1 200 OK\r\nX: " + std::string(HTTP_MAX_HEAD_LINE, 'x') + "\r\n\r\n", 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        reset_http_socket_source(source_.get(), pair[0]);
        std::thread writer([&] {
            write_all(pair[1], c.bytes);
            skt_close(pair[1]);
        });
        int result = -1;
        EXPECT_EQ(read_response(&result), c.head);
        writer.join();
        EXPECT_EQ(result, c.result);
        skt_close(pair[0]);
    }
}

}  // namespace
