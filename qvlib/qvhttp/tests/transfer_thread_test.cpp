// Both transfer engines against a scripted loopback server thread: what goes on the wire,
// bodies whose framing must end the read while the server keeps the connection open (a
// wrong reader would hang to its time-out and fail the body check), the local failure
// statuses and log messages, https to a TLS server the test certifies, and CONNECT
// through a fake proxy (a 200 tunnel, then TLS; a 407 refusal).
#include "qvhttp/transfer.h"

#include <gtest/gtest.h>

#include <netdb.h>
#include <poll.h>
#include <string>

#include "qvhttp/headers_http.h"
#include "qvhttp/qvssl.h"
#include "qvhttp/request.h"
#include "qvhttp/tests/http_test_support.h"
#include "qvhttp/tests/tls_test_support.h"
#include "qvhttp/url.h"
#include "qvlog/unilog.h"
#include "qvskt/skt.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"

using http_test::ScriptedServer;
using http_test::text_of;

namespace {

// Whether the name resolves here: a minimal system may have no hosts file, and then even
// "localhost" is unknown.
bool name_resolves(const char *name)
{
    addrinfo *found = nullptr;
    const bool known = getaddrinfo(name, nullptr, nullptr, &found) == 0;
    if (found != nullptr)
        freeaddrinfo(found);
    return known;
}

// Waits until the client closes (or 5 s pass): the server keeps the connection open.
void hold_open(int socket)
{
    char byte;
    uint32_t budget = 5 * http_test::kOneSecond;
    while (skt_wait(socket, POLLIN, &budget) == 1 && skt_read_some(socket, &byte, 1) == 1) {
    }
}

// A server answering one request with canned bytes; the head it received is kept.
struct Canned {
    std::string reply;
    bool keep_open = false;
    std::string received;
    ScriptedServer server{[this](int socket) {
        received = http_test::read_head(socket);
        http_test::send_all(socket, reply);
        if (keep_open)
            hold_open(socket);
    }};
    Canned(std::string bytes, bool open) : reply(std::move(bytes)), keep_open(open) {}
    std::string url(const std::string &path = "/p") const
    {
        return "http://127.0.0.1:" + std::to_string(server.port()) + path;
    }
};

class TransferTest : public ::testing::Test {
  protected:
    TransferTest() { skt_init(); }
    ~TransferTest() override
    {
        free_request_http(request_);
        free_response_http(response_);
    }
    std::string body() const { return text_of(get_content_response_http(response_)); }
    std::string field(const char *name) const
    {
        d_string *value = init_d_string(8);
        std::string text = get_headers_http(get_headers_response_http(response_), name, value) ? text_of(value) : "-";
        free_d_string(value);
        return text;
    }

    request_http *request_ = init_request_http();
    response_http *response_ = init_response_http();
};

// ---------------------------------------------------------------- full transfer
TEST_F(TransferTest, FullTransferEndsEachFramingWithoutWaitingForTheClose)
{
    struct Case {
        const char *name;
        const char *reply;
        int32_t method;
        int code;
        const char *body;
    };
    const Case cases[] = {
        {"ContentLength", "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello", HTTP_GET, 200, "hello"},
        {"ZeroLength", "HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n", HTTP_GET, 200, ""},
        {"Chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n",
         HTTP_GET, 200, "hello world"},
        {"NoContent", "HTTP/1.0 204 No Content\r\n\r\n", HTTP_GET, 204, ""},
        {"NotModified", "HTTP/1.0 304 Not Modified\r\n\r\n", HTTP_GET, 304, ""},
        {"Head", "HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\n", HTTP_HEAD, 200, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // What follows the response stays unread by a reader that frames it right; one
        // that read to the close would take it in (after the server's patience ran out).
        Canned canned(std::string(c.reply) + "NEXT", true);
        set_url_request_http(request_, canned.url().c_str());
        set_method_request_http(request_, c.method);
        set_timeout_request_http(request_, 20);   // far beyond the server's own patience
        EXPECT_EQ(http_transfer(request_, response_, nullptr, nullptr), c.code);
        EXPECT_EQ(body(), c.body);
        canned.server.join();
        const std::string method = c.method == HTTP_HEAD ? "HEAD" : "GET";
        EXPECT_EQ(canned.received,
                  method + " /p HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(canned.server.port()) + "\r\n\r\n");
    }
    EXPECT_EQ(field("Content-Length"), "100");   // HEAD: the announced length stays as sent
}

TEST_F(TransferTest, FullTransferFailuresAreZeroWithTheirStatus)
{
    {
        Canned canned("HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\nabcd", false);
        set_url_request_http(request_, canned.url().c_str());
        EXPECT_EQ(http_transfer(request_, response_, nullptr, nullptr), 0);
        EXPECT_EQ(get_code_response_http(response_), 500);
        EXPECT_EQ(body(), "");
        EXPECT_EQ(get_content_length_response_http(response_), 0u);
    }
    {
        Canned canned("HTTP/1.1 404 Not Found\r\nX: 1\r\n", false);   // the head never ends
        set_url_request_http(request_, canned.url().c_str());
        EXPECT_EQ(http_transfer(request_, response_, nullptr, nullptr), 0);
    }
    {
        Canned canned("HTTP/1.0 200 OK\r\nContent-Length: 4294967301\r\n\r\nhello", true);
        set_url_request_http(request_, canned.url().c_str());
        EXPECT_EQ(http_transfer(request_, response_, nullptr, nullptr), 0);
        EXPECT_EQ(get_code_response_http(response_), 400);
    }
}

TEST_F(TransferTest, FullTransferLogsWhyItCouldNotStart)
{
    qv_test::ScratchDir scratch;
    const std::string log = scratch.at("unilog");
    ASSERT_EQ(open_unilog(log.c_str(), "w"), 1);

    int closed_port;
    {
        const int listener = skt_open(nullptr, 0);
        closed_port = skt_local_port(listener);
        skt_close(listener);
    }
    set_url_request_http(request_, ("http://127.0.0.1:" + std::to_string(closed_port) + "/").c_str());
    EXPECT_EQ(http_transfer(request_, response_, nullptr, nullptr), 0);
    set_url_request_http(request_, "https://127.0.0.1/");
    EXPECT_EQ(http_transfer(request_, response_, nullptr, nullptr), 0);
    request_->url->protocol = URL_FTPS;
    EXPECT_EQ(http_transfer(request_, response_, nullptr, nullptr), 0);
    set_url_request_http(request_, "https://127.0.0.1/");
    EXPECT_EQ(http_connect(request_, response_, nullptr, 0, 5), 0u);
    close_unilog();

    FILE *in = fopen(log.c_str(), "r");
    ASSERT_NE(in, nullptr);
    const std::string text = qv_test::rest_of_stream(in);
    fclose(in);
    EXPECT_EQ(text, "failed to connect http proxy 127.0.0.1:" + std::to_string(closed_port) +
                        "\nHTTPS is not supported.\nInput URL is not http or https protocol.\n"
                        "Cannot download HTTPS URL without penssl dlls.\n");
}

TEST_F(TransferTest, PlainRequestsThroughAProxyNameTheAbsoluteUrl)
{
    Canned proxy("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok", false);
    set_url_request_http(request_, "http://origin.example:8080/a?b=1");
    const std::string proxy_url = "http://127.0.0.1:" + std::to_string(proxy.server.port());
    EXPECT_EQ(http_transfer(request_, response_, nullptr, proxy_url.c_str()), 200);
    EXPECT_EQ(body(), "ok");
    proxy.server.join();
    EXPECT_EQ(proxy.received, "GET http://origin.example:8080/a?b=1 HTTP/1.0\r\nHost: origin.example:8080\r\n\r\n");
}

// ---------------------------------------------------------------- simple exchange
TEST_F(TransferTest, SimpleExchangeSendsReadsAndClosesItsSocket)
{
    Canned canned("HTTP/1.1 404 Not Found\r\nVary: a\r\nVary: b\r\n\r\nnot here", false);
    set_url_request_http(request_, canned.url("/missing").c_str());
    add_headers_http(get_headers_request_http(request_), "Accept", "*/*");
    EXPECT_EQ(http_http(request_, response_), 404);
    EXPECT_EQ(body(), "not here");
    EXPECT_EQ(field("Vary"), "b");
    EXPECT_EQ(field("Content-Length"), "8");   // read to the close, then recorded
    EXPECT_EQ(request_->socket, -1);
    canned.server.join();
    EXPECT_EQ(canned.received, "GET /missing HTTP/1.0\r\nAccept: */*\r\nHost: 127.0.0.1:" +
                                   std::to_string(canned.server.port()) + "\r\n\r\n");
}

TEST_F(TransferTest, SimpleExchangeStatuses)
{
    {
        Canned canned("HTTP/1.0 200 OK\r\nX: 1\r\n", false);   // the head never ends
        set_url_request_http(request_, canned.url().c_str());
        EXPECT_EQ(http2_http(request_, response_, 1), 408);
        EXPECT_EQ(request_->socket, -1);
    }
    {
        Canned canned("HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\nabcd", false);
        set_url_request_http(request_, canned.url().c_str());
        EXPECT_EQ(http_http(request_, response_), 500);
        EXPECT_EQ(body(), "abcd");   // the short body is kept
    }
    {
        Canned canned("HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello", true);
        set_url_request_http(request_, canned.url().c_str());
        set_max_body_request_http(request_, 4);
        EXPECT_EQ(http_http(request_, response_), 400);
        set_max_body_request_http(request_, 0);
    }
    EXPECT_EQ(issue_request_http(nullptr, 0), 400);
    EXPECT_EQ(get_response_http(nullptr, response_, 0), 400);
    set_url_request_http(request_, "https://127.0.0.1/");
    EXPECT_EQ(http_http(request_, response_), 400);
    int closed_port;
    {
        const int listener = skt_open(nullptr, 0);
        closed_port = skt_local_port(listener);
        skt_close(listener);
    }
    set_url_request_http(request_, ("http://127.0.0.1:" + std::to_string(closed_port) + "/").c_str());
    EXPECT_EQ(http_http(request_, response_), 400);
    EXPECT_EQ(request_->socket, -1);
    request_->socket = -1;
    EXPECT_EQ(get_response_http(request_, response_, 0), 400);
}

// ---------------------------------------------------------------- https and tunnels
class HttpsTransferTest : public TransferTest {
  protected:
    void SetUp() override
    {
        ASSERT_EQ(qvssl_init(nullptr, nullptr), 1);
        ASSERT_TRUE(pki_.ok());
        tls_ = init_qvssl_client();
        ASSERT_NE(tls_, nullptr);
        ASSERT_EQ(set_trust_file_qvssl_client(tls_, pki_.ca().c_str()), 1);
    }
    void TearDown() override { free_qvssl_client(tls_); }

    // Answers one request over TLS with a chunked body; the request head is kept.
    void serve_tls(int socket)
    {
        tls_test::ServerSsl ssl = tls_server_.accept(socket);
        if (ssl == nullptr)
            return;
        origin_received_ = tls_server_.read_head(ssl);
        tls_server_.write(ssl, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n6\r\nsecure\r\n0\r\n\r\n");
        tls_server_.close(ssl);
    }

    tls_test::Pki pki_;
    tls_test::TlsServer tls_server_{pki_.server("server")};
    qvssl_client *tls_ = nullptr;
    std::string origin_received_;
};

TEST_F(HttpsTransferTest, FetchesFromAVerifiedServer)
{
    ScriptedServer server([this](int socket) { serve_tls(socket); });
    set_url_request_http(request_, ("https://127.0.0.1:" + std::to_string(server.port()) + "/s").c_str());
    EXPECT_EQ(http_transfer(request_, response_, tls_, nullptr), 200);
    EXPECT_EQ(body(), "secure");
    EXPECT_EQ(field("Content-Length"), "6");
    server.join();
    EXPECT_EQ(origin_received_, "GET /s HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(server.port()) + "\r\n\r\n");
}

TEST_F(HttpsTransferTest, RefusesAServerThatCannotProveTheHost)
{
    if (!name_resolves("localhost"))
        GTEST_SKIP() << "\"localhost\" does not resolve on this machine (no hosts entry)";
    ScriptedServer server([this](int socket) { serve_tls(socket); });
    // The certificate names qvtest.example and 127.0.0.1, not localhost.
    set_url_request_http(request_, ("https://localhost:" + std::to_string(server.port()) + "/s").c_str());
    EXPECT_EQ(http_transfer(request_, response_, tls_, nullptr), 0);
    server.join();
    EXPECT_EQ(origin_received_, "");   // not a byte of the request went out
}

TEST_F(HttpsTransferTest, TunnelsThroughAProxyBeforeAnyTlsByte)
{
    std::string connect_head;
    ScriptedServer proxy([&](int socket) {
        connect_head = http_test::read_head(socket);
        http_test::send_all(socket, "HTTP/1.0 200 Connection established\r\nProxy-agent: test\r\n\r\n");
        serve_tls(socket);
    });
    set_url_request_http(request_, "https://qvtest.example/s");
    headers_http *headers = get_headers_request_http(request_);
    add_headers_http(headers, "Cookie", "session=secret");
    add_headers_http(headers, "Authorization", "Basic b3JpZ2lu");
    add_headers_http(headers, "Proxy-Authorization", "Basic cHJveHk=");
    const std::string proxy_url = "http://127.0.0.1:" + std::to_string(proxy.port());
    EXPECT_EQ(http_transfer(request_, response_, tls_, proxy_url.c_str()), 200);
    EXPECT_EQ(body(), "secure");
    proxy.join();
    // Credentials for the origin travel inside the tunnel only.
    EXPECT_EQ(connect_head, "CONNECT qvtest.example:443 HTTP/1.0\r\nProxy-Authorization: Basic cHJveHk=\r\n"
                            "Host: qvtest.example:443\r\n\r\n");
    // And the proxy's stay outside it.
    EXPECT_EQ(origin_received_, "GET /s HTTP/1.0\r\nCookie: session=secret\r\nAuthorization: Basic b3JpZ2lu\r\n"
                                "Host: qvtest.example:443\r\n\r\n");
    EXPECT_EQ(get_method_request_http(request_), HTTP_GET);
}

TEST_F(HttpsTransferTest, AProxyRefusalEndsTheConnect)
{
    std::string connect_head;
    ScriptedServer proxy([&](int socket) {
        connect_head = http_test::read_head(socket);
        http_test::send_all(socket, "HTTP/1.0 407 Proxy Authentication Required\r\n\r\n");
    });
    set_url_request_http(request_, "https://qvtest.example/s");
    const int socket = skt_open_with_timeout("127.0.0.1", proxy.port(), http_test::kOneSecond);
    set_request_absolute_url_request_http(request_, 1);
    EXPECT_EQ(http_connect(request_, response_, tls_, 1, socket), 0u);
    skt_close(socket);
    proxy.join();
    EXPECT_EQ(connect_head.rfind("CONNECT qvtest.example:443 HTTP/1.0\r\n", 0), 0u);
}

}  // namespace
