// The crawler's exchange: the response reader over bytes in memory (head and body rules,
// caps), then whole exchanges against a scripted loopback peer.
#include "qvcrawler/http_client.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "qvhttp/headers_http.h"
#include "qvhttp/request.h"
#include "qvhttp/transfer_read.h"
#include "qvhttp/url.h"
#include "qvskt/skt.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"
#include "scripted_peer.h"

namespace {

// Tests the crawler's HTTP exchange in two layers that share one request, one response and the
// same helpers. The first layer feeds response bytes from memory to read_response_http_client and
// checks status, fields and content; the second sends real requests to peers on loopback addresses
// that follow a script. In both, failures come back as HTTP status numbers, which the tests
// compare with the HTTP_CLIENT constants. The response is reused between exchanges, and Set-Cookie
// values leave through a handler that appends them to a log.
struct CookieLog {
    std::vector<std::string> values;
    std::vector<std::string> paths;
};

// The data pointer is the one registered along with the handler, here a CookieLog. Value and path
// are copied into strings, so the log stays valid after the response is cleared.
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

    // Clears the response first, so that one test can read several answers in a row without fields
    // or content carrying over. The source only points into the given bytes and lives on this
    // stack frame, so the reader must not be used after the call.
    int read(const std::string &bytes)
    {
        clear_response_http(response_);
        http_memory_source source{reinterpret_cast<const unsigned char *>(bytes.data()),
                                  reinterpret_cast<const unsigned char *>(bytes.data()) + bytes.size()};
        http_reader reader = memory_http_reader(&source);
        return read_response_http_client(&reader, request_, response_);
    }
    // The marker text keeps a field that is missing apart from one that is present with an empty
    // value.
    std::string field(const char *name)
    {
        return get_headers_http(response_->headers, name, value_) ? get_buff_d_string(value_) : "<absent>";
    }
    // The string is built from pointer and length, so NUL bytes inside a body survive the
    // comparison.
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

// The announced length decides when a body is complete, and the length field is rewritten when the
// body proves different. Too few bytes answer 500 but keep the partial body and the announced
// field. A large body stops at its length, so "trailing" is dropped after 300 bytes. A small one
// takes what follows too: a length of 2 with "more than two" ends as 13 bytes and a field of "13".
// A missing or unreadable length means reading to the close.
TEST_F(HttpClientReader, BodiesFollowTheirAnnouncedLength)
{
    const std::string thousand(1000, 'x');
    // The length is given explicitly because the literal contains NUL bytes: 4 for the signature,
    // 4 more up to the last NUL and 4 for "tail" make 12.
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

// Lines before the status line and lines without a colon are skipped. Names match whatever their
// case, so the second repeat replaces the first. That leaves Location, X-Tab and X-Repeat, plus
// the length field added for the empty body, which makes four.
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
    // The second header has another case and no blank after the colon, and must still reach the
    // handler. The handler gets the request's own URL, so both paths are /page.html whatever the
    // cookie's Path attribute says.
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
    // The blank line that ends a head never comes, so even a readable status line and a complete
    // field are not enough for an answer.
    EXPECT_EQ(read("HTTP/1.0 200 OK\r\nContent-Length: 5\r\n"), HTTP_CLIENT_TIMED_OUT);
    EXPECT_EQ(read("HTTP/1.0 200 OK\r\nX-Long: " + std::string(HTTP_MAX_HEAD_LINE + 10, 'v') + "\r\n\r\n"),
              HTTP_CLIENT_TIMED_OUT);
    // The head as a whole is bounded, which bounds the number of fields too.
    std::string many = "HTTP/1.0 200 OK\r\n";
    // Each of these lines is short, so the limit on a single line cannot be what stops them; only
    // the limit on the total can.
    for (int i = 0; many.size() < HTTP_CLIENT_MAX_HEAD + 100; i++)
        many += "f" + std::to_string(i) + ":\r\n";
    EXPECT_EQ(read(many + "\r\n"), HTTP_CLIENT_TIMED_OUT);
    // The other side of that bound: the status line, field name and line ends add 28 bytes to the
    // value, so the whole head is 72 bytes below the limit and is accepted.
    EXPECT_EQ(read("HTTP/1.0 200 OK\r\nX-Big: " + std::string(HTTP_CLIENT_MAX_HEAD - 100, 'v') + "\r\n\r\n"), 200);
    // The refusal starts at exactly 10000000. One less is accepted as a length, and the three
    // bytes that arrive then make it an ordinary short body.
    EXPECT_EQ(read("HTTP/1.0 200 OK\r\nContent-Length: 10000000\r\n\r\nabc"), HTTP_CLIENT_BAD_REQUEST);
    EXPECT_EQ(response_->code, HTTP_CLIENT_BAD_REQUEST);
    EXPECT_EQ(read("HTTP/1.0 200 OK\r\nContent-Length: 9999999\r\n\r\nabc"), HTTP_CLIENT_SHORT_BODY);
}

// A body without a length has nothing to fall short of, so reaching the cap still answers 200. The
// last 5000 bytes are left out and the length field states what was kept.
TEST_F(HttpClientReader, UnframedBodyStopsAtTheCap)
{
    std::string bytes = "HTTP/1.0 200 OK\r\n\r\n";
    bytes.append(HTTP_CLIENT_MAX_BODY + 5000, 'z');
    ASSERT_EQ(read(bytes), 200);
    EXPECT_EQ(get_content_length_response_http(response_), HTTP_CLIENT_MAX_BODY);
    EXPECT_EQ(field("Content-Length"), std::to_string(HTTP_CLIENT_MAX_BODY));
}

// Fails the first allocation, then the second and so on, until a read finishes with no allocation
// refused. That run must give the complete answer. The earlier ones may end as 200, timed out or
// bad request, but nothing else.
TEST_F(HttpClientReader, RefusedAllocationsNeverCrashOrLeak)
{
    const std::string bytes = "HTTP/1.0 200 OK\r\nSet-Cookie: a=1\r\nX-Field: value\r\n\r\n" + std::string(5000, 'b');
    for (uint64_t nth = 1; nth < 1000; nth++) {
        SCOPED_TRACE(nth);
        int status = 0;
        bool failed = false;
        {
            // The inner scope ends the injection before the checks run, and failed() has to be
            // asked while the guard still exists.
            qv_test::FailNthAllocation failing(nth);
            status = read(bytes);
            failed = failing.failed();
        }
        if (!failed) {
            EXPECT_EQ(status, 200);
            EXPECT_EQ(get_content_length_response_http(response_), 5000u);
            EXPECT_GT(nth, 1u);   // the loop did reach allocations
            break;
        }
        EXPECT_TRUE(status == 200 || status == HTTP_CLIENT_TIMED_OUT || status == HTTP_CLIENT_BAD_REQUEST) << status;
    }
}

// A HEAD answer announces a body that never follows. The 5120 must not turn it into a short body
// with status 500, nor be rewritten to 0 to match the empty content.
TEST_F(HttpClientReader, HeadAnswersKeepTheirFieldsAndReadNoBody)
{
    set_method_request_http(request_, HTTP_HEAD);
    ASSERT_EQ(read("HTTP/1.0 200 OK\r\nContent-Length: 5120\r\n\r\n"), 200);
    EXPECT_EQ(field("Content-Length"), "5120");
    EXPECT_EQ(content(), "");
}

// Bytes in memory that go quiet once: the first part, then one read that gives nothing (a
// wait that ran out), then the rest.
struct PausingSource {
    http_memory_source first;
    http_memory_source rest;
    // The slots of the ordinary in-memory reader, borrowed so that the two functions below only
    // have to choose which part to read from.
    const http_reader_slots *memory;
    bool paused = false;
};

// Lines come from the first part alone, so the complete head has to be in it.
int pausing_line(void *source, d_string *out, uint64_t max, uint32_t timeout)
{
    auto *s = static_cast<PausingSource *>(source);
    return s->memory->readLine(&s->first, out, max, timeout);
}

// Once the first part is used up, its read gives 0. That 0 is passed on to the caller, and only
// then does paused switch later reads to the rest. The quiet wait is therefore seen exactly once:
// "abc", 0, "def".
int64_t pausing_some(void *source, void *buffer, uint64_t n, uint32_t timeout)
{
    auto *s = static_cast<PausingSource *>(source);
    const int64_t got = s->memory->readSome(s->paused ? &s->rest : &s->first, buffer, n, timeout);
    if (got == 0 && !s->paused)
        s->paused = true;
    return got;
}

// A small body is not taken as finished at the first quiet read, even when its announced length of
// 3 is already met, so "def" is still added and the field becomes 6. With 300 bytes already there,
// the quiet read ends the body and "def" is never taken.
TEST_F(HttpClientReader, SmallUnframedBodiesGetASecondWait)
{
    struct PauseCase {
        const char *name;
        std::string first;
        std::string rest;
        std::string want;
    };
    const std::string large(300, 'L');
    const PauseCase cases[] = {
        {"small rest comes after a quiet wait", "HTTP/1.0 200 OK\r\n\r\nabc", "def", "abcdef"},
        {"small length, rest after the wait", "HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\nabc", "def", "abcdef"},
        {"large first part needs no second wait", "HTTP/1.0 200 OK\r\n\r\n" + large, "def", large},
    };
    static const http_reader_slots slots{pausing_line, pausing_some};
    for (const PauseCase &c : cases) {
        SCOPED_TRACE(c.name);
        clear_response_http(response_);
        // An empty source that is never read; it is needed only to get at the slots of the
        // in-memory reader.
        http_memory_source probe{nullptr, nullptr};
        const auto *first = reinterpret_cast<const unsigned char *>(c.first.data());
        const auto *rest = reinterpret_cast<const unsigned char *>(c.rest.data());
        PausingSource source{{first, first + c.first.size()}, {rest, rest + c.rest.size()},
                             memory_http_reader(&probe).slots};
        http_reader reader{&slots, &source, 0, HTTP_MAX_HEAD};
        EXPECT_EQ(read_response_http_client(&reader, request_, response_), 200);
        EXPECT_EQ(content(), c.want);
        EXPECT_EQ(field("Content-Length"), std::to_string(c.want.size()));
    }
}

// ---------------------------------------------------------------- whole exchanges
using crawler_test::peer_script;
using crawler_test::scripted_peer;

constexpr uint32_t kTestTimeout = 2000000;    // microseconds: well inside the peer's own waits
constexpr uint32_t kStallTimeout = 200000;    // how long a stalled peer is given

// The same request, response and helpers, answered by a peer over a socket.
class HttpClientExchange : public HttpClientReader {
protected:
    // A failed URL is reported with EXPECT because the ASSERT macros return without a value and
    // cannot be used in a function returning int.
    int get(const std::string &url, const char *proxy = nullptr, uint32_t timeout = kTestTimeout)
    {
        EXPECT_EQ(set_url_request_http(request_, url.c_str()), 1);
        return perform_request_with_timeout_http_client(request_, response_, proxy, timeout);
    }

    // The environment's proxy would win over every test's choice.
    qv_test::EnvGuard no_proxy_{"HTTP_PROXY", nullptr};
};

TEST_F(HttpClientExchange, RequestGoesOutWithHostAndTheAnswerComesBack)
{
    // The head arrives one byte at a time, so the reader has to put lines together from many
    // reads.
    scripted_peer peer("127.0.0.2", {peer_script().expect("\r\n\r\n").send_bytewise("HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\n")
                                         .send("hello")});
    ASSERT_TRUE(peer.ok());
    EXPECT_EQ(get(peer.url("/dir/page.html?q=1")), 200);
    EXPECT_EQ(content(), "hello");
    const std::string sent = peer.received(0);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    // It also shows that the request line holds path and query without scheme or host.
    EXPECT_EQ(sent.rfind("GET /dir/page.html?q=1 HTTP/1.0\r\n", 0), 0u) << sent;
    EXPECT_NE(sent.find("\r\nHost: 127.0.0.2:" + std::to_string(peer.port()) + "\r\n"), std::string::npos) << sent;
}

TEST_F(HttpClientExchange, ShortBodyAnswers500)
{
    scripted_peer peer("127.0.0.2", {peer_script().expect("\r\n\r\n").send("HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nabc")});
    ASSERT_TRUE(peer.ok());
    EXPECT_EQ(get(peer.url()), HTTP_CLIENT_SHORT_BODY);
    EXPECT_EQ(response_->code, HTTP_CLIENT_SHORT_BODY);
    EXPECT_EQ(content(), "abc");
}

TEST_F(HttpClientExchange, BodyToTheCloseGetsItsLengthAndKeepsNulBytes)
{
    const std::string thousand(1000, 'k');
    // Nearly all bytes are NUL, including the first, so any step that treated the body as a C
    // string would lose it. The scattered other values show that the bytes keep their places.
    std::string binary(600, '\0');
    for (size_t i = 0; i < binary.size(); i += 7)
        binary[i] = static_cast<char>(i);
    // Each script serves one connection, in order. The first body has no length and ends when the
    // peer closes; the second is framed by its length.
    scripted_peer peer("127.0.0.3", {peer_script().expect("\r\n\r\n").send("HTTP/1.0 200 OK\r\n\r\n").send(thousand),
                                     peer_script().expect("\r\n\r\n").send("HTTP/1.0 200 OK\r\nContent-Length: 600\r\n\r\n" + binary)});
    ASSERT_TRUE(peer.ok());
    EXPECT_EQ(get(peer.url("/a")), 200);
    EXPECT_EQ(content(), thousand);
    EXPECT_EQ(field("Content-Length"), "1000");
    EXPECT_EQ(get(peer.url("/b")), 200);
    EXPECT_EQ(get_content_length_response_http(response_), 600u);
    EXPECT_EQ(content(), binary);
}

TEST_F(HttpClientExchange, SetCookieReachesTheHandlerWithTheRequestUrl)
{
    CookieLog log;
    set_cookie_handler_response_http(response_, record_cookie, &log);
    scripted_peer peer("127.0.0.4", {peer_script().expect("\r\n\r\n").send(
                                         "HTTP/1.0 200 OK\r\nSet-Cookie: id=7; Path=/\r\nContent-Length: 2\r\n\r\nok")});
    ASSERT_TRUE(peer.ok());
    EXPECT_EQ(get(peer.url("/login")), 200);
    EXPECT_EQ(log.values, (std::vector<std::string>{"id=7; Path=/"}));
    EXPECT_EQ(log.paths, (std::vector<std::string>{"/login"}));
    EXPECT_EQ(field("Set-Cookie"), "<absent>");
}

// A peer that stays silent, one that stops inside the head and one that closes in the middle of a
// field name all give the same 408. In the fourth case the head is complete, so its length is
// judged and refused with 400 instead of waiting for a body.
TEST_F(HttpClientExchange, StalledOrCutHeadsAnswer408AndHugeLengths400)
{
    scripted_peer peer("127.0.0.5", {
        peer_script().expect("\r\n\r\n").stall(),
        peer_script().expect("\r\n\r\n").send("HTTP/1.0 200 OK\r\nX-Part: 1\r\n").stall(),
        peer_script().expect("\r\n\r\n").send("HTTP/1.0 200 OK\r\nContent-Le").close(),
        peer_script().expect("\r\n\r\n").send("HTTP/1.0 200 OK\r\nContent-Length: 20000000\r\n\r\nabc").stall(),
    });
    ASSERT_TRUE(peer.ok());
    EXPECT_EQ(get(peer.url("/1"), nullptr, kStallTimeout), HTTP_CLIENT_TIMED_OUT);
    EXPECT_EQ(get(peer.url("/2"), nullptr, kStallTimeout), HTTP_CLIENT_TIMED_OUT);
    EXPECT_EQ(get(peer.url("/3"), nullptr, kStallTimeout), HTTP_CLIENT_TIMED_OUT);
    EXPECT_EQ(get(peer.url("/4"), nullptr, kStallTimeout), HTTP_CLIENT_BAD_REQUEST);
    EXPECT_EQ(response_->code, HTTP_CLIENT_BAD_REQUEST);
}

// The peer has a single script, so a connection made by one of the refused calls would use it up
// and leave none for the plain request at the end.
TEST_F(HttpClientExchange, HttpsAndBadArgumentsAnswer400WithoutConnecting)
{
    scripted_peer peer("127.0.0.6", {peer_script().expect("\r\n\r\n").send("HTTP/1.0 204 No Content\r\n\r\n")});
    ASSERT_TRUE(peer.ok());
    const std::string port = std::to_string(peer.port());
    EXPECT_EQ(get("https://127.0.0.6:" + port + "/secret"), HTTP_CLIENT_BAD_REQUEST);
    EXPECT_EQ(get("ftp://127.0.0.6:" + port + "/file"), HTTP_CLIENT_BAD_REQUEST);
    EXPECT_EQ(perform_request_http_client(nullptr, response_, nullptr), HTTP_CLIENT_BAD_REQUEST);
    EXPECT_EQ(perform_request_http_client(request_, nullptr, nullptr), HTTP_CLIENT_BAD_REQUEST);
    // Had either refused URL connected, this exchange would not be the peer's first.
    EXPECT_EQ(get(peer.url("/plain")), 204);
    EXPECT_TRUE(peer.wait_received(0, "GET /plain HTTP/1.0"));
}

TEST_F(HttpClientExchange, RefusedConnectionAnswers400)
{
    // Binding to port 0 lets the system pick a free port. Closing the listener once the number is
    // known leaves a port where a connection is refused.
    const int listener = skt_listen("127.0.0.7", 0);
    ASSERT_GE(listener, 0);
    const int port = skt_local_port(listener);
    skt_close(listener);
    EXPECT_EQ(get("http://127.0.0.7:" + std::to_string(port) + "/"), HTTP_CLIENT_BAD_REQUEST);
}

TEST_F(HttpClientExchange, PeerThatTakesNothingCannotHoldTheSendPastTheTimeOut)
{
    // Connections complete in the listener's backlog, but nobody ever reads them.
    const int listener = skt_listen("127.0.0.11", 0);
    ASSERT_GE(listener, 0);
    const std::string url = "http://127.0.0.11:" + std::to_string(skt_local_port(listener)) + "/upload";
    ASSERT_EQ(set_url_request_http(request_, url.c_str()), 1);
    set_method_request_http(request_, HTTP_POST);
    // Far more than both sides' socket buffers hold.
    const std::string body(64u << 20, 'p');
    set_content_request_http(request_, body.data(), static_cast<uint32_t>(body.size()));
    // The time-out strikes while sending, before any answer is awaited, so the result is 400 and
    // not the 408 of a stalled head. The listener stays open until afterwards, since closing it
    // earlier would end the connection and test something else.
    EXPECT_EQ(perform_request_with_timeout_http_client(request_, response_, nullptr, kStallTimeout),
              HTTP_CLIENT_BAD_REQUEST);
    skt_close(listener);
}

TEST_F(HttpClientExchange, ProxyGetsTheAbsoluteUrlAndTheEnvironmentWins)
{
    const char *reply = "HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\nvia";
    scripted_peer argument_proxy("127.0.0.8", {peer_script().expect("\r\n\r\n").send(reply)});
    scripted_peer environment_proxy("127.0.0.9", {peer_script().expect("\r\n\r\n").send(reply)});
    ASSERT_TRUE(argument_proxy.ok() && environment_proxy.ok());
    // The argument is a bare host and port, while the environment variable set further down holds
    // a full URL; both forms have to be understood.
    const std::string argument = "127.0.0.8:" + std::to_string(argument_proxy.port());
    // Port 1 of this host has no server: only a proxy can answer.
    EXPECT_EQ(get("http://127.0.0.10:1/page?q=1", argument.c_str()), 200);
    EXPECT_EQ(content(), "via");
    EXPECT_EQ(argument_proxy.received(0).rfind("GET http://127.0.0.10:1/page?q=1 HTTP/1.0\r\n", 0), 0u);

    ASSERT_EQ(setenv("HTTP_PROXY", environment_proxy.url("/").c_str(), 1), 0);
    EXPECT_EQ(get("http://127.0.0.10/other", argument.c_str()), 200);
    EXPECT_EQ(environment_proxy.received(0).rfind("GET http://127.0.0.10/other HTTP/1.0\r\n", 0), 0u);
    // Still the one connection from the first request: the second went to the environment's proxy
    // although the argument was passed again.
    EXPECT_EQ(argument_proxy.connections(), 1u);
    // The variable has to go before the last request, which would otherwise be sent to the
    // environment's proxy instead of the direct peer.
    unsetenv("HTTP_PROXY");

    // Without any proxy the request line is the path again.
    scripted_peer direct("127.0.0.10", {peer_script().expect("\r\n\r\n").send(reply)});
    ASSERT_TRUE(direct.ok());
    EXPECT_EQ(get(direct.url("/again")), 200);
    EXPECT_EQ(direct.received(0).rfind("GET /again HTTP/1.0\r\n", 0), 0u);
}

}   // namespace
