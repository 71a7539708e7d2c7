// The TLS client against a loopback TLS server thread whose certificates the test makes:
// a verified exchange (lines, buffers, read to the close), the refusals that keep it fail-
// closed (wrong name, unknown authority, expired, no name given, a peer that is not TLS),
// and the process-wide context's life cycle.
#include "qvhttp/qvssl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvhttp/tests/http_test_support.h"
#include "qvskt/skt.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"

using http_test::ScriptedServer;
using http_test::TestPki;
using http_test::TlsServer;

namespace {

class QvsslTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(qvssl_init(nullptr, nullptr), 1); }

    // A client that trusts the test authority only.
    qvssl_client *trusting_client(const TestPki &pki, const char *host)
    {
        http_test::write_pem(ca_path_, pki.ca.get());
        qvssl_client *client = init_qvssl_client();
        EXPECT_NE(client, nullptr);
        EXPECT_EQ(set_trust_file_qvssl_client(client, ca_path_.c_str()), 1);
        EXPECT_EQ(set_host_qvssl_client(client, host), 1);
        set_timeout_qvssl_client(client, 5);
        return client;
    }

    qv_test::ScratchDir scratch_;
    std::string ca_path_ = scratch_.at("ca.pem");
};

TEST_F(QvsslTest, ExchangesLinesBuffersAndTheRestWithAVerifiedServer)
{
    TestPki pki;
    TlsServer tls(pki);
    std::string request;
    ScriptedServer server([&](int socket) {
        SSL *ssl = tls.accept(socket);
        ASSERT_NE(ssl, nullptr);
        request = http_test::tls_read_head(ssl);
        const std::string reply = "HTTP/1.0 200 OK\r\nX: 1\r\n\r\n0123456789tail of the body";
        SSL_write(ssl, reply.data(), static_cast<int>(reply.size()));
        http_test::tls_close(ssl);
    });
    const int socket = skt_open_with_timeout("127.0.0.1", server.port(), http_test::kOneSecond);
    qvssl_client *client = trusting_client(pki, "qvtest.example");
    ASSERT_EQ(connect_server_qvssl_client(client, socket), 1);
    const std::string sent = "GET / HTTP/1.0\r\nHost: qvtest.example\r\n\r\n";
    EXPECT_EQ(write_qvssl_client(client, sent.data(), sent.size()), 1);

    d_string *line = init_d_string(16);
    EXPECT_EQ(read_line_qvssl_client(line, client), 1);
    EXPECT_EQ(http_test::text_of(line), "HTTP/1.0 200 OK\r\n");
    EXPECT_EQ(read_line_qvssl_client(line, client), 1);
    EXPECT_EQ(http_test::text_of(line), "X: 1\r\n");
    EXPECT_EQ(read_line_qvssl_client(line, client), 1);
    EXPECT_EQ(http_test::text_of(line), "\r\n");
    char ten[10];
    EXPECT_EQ(read_buff_qvssl_client(ten, sizeof ten, client), 10);
    EXPECT_EQ(std::string(ten, 10), "0123456789");
    strcpy_d_string(line, ">");
    EXPECT_EQ(read_fully_qvssl_client(line, client), 16);
    EXPECT_EQ(http_test::text_of(line), ">tail of the body");   // appended
    EXPECT_EQ(read_line_qvssl_client(line, client), 0);          // the end
    close_qvssl_client(client);
    server.join();
    EXPECT_EQ(request, sent);

    EXPECT_GE(skt_close(socket), 0);   // the socket stayed ours
    free_d_string(line);
    free_qvssl_client(client);
}

TEST_F(QvsslTest, ALineWithoutEndIsAnErrorNotAGrowingString)
{
    TestPki pki;
    TlsServer tls(pki);
    ScriptedServer server([&](int socket) {
        SSL *ssl = tls.accept(socket);
        ASSERT_NE(ssl, nullptr);
        const std::string endless(QVSSL_MAX_LINE + 100, 'a');
        SSL_write(ssl, endless.data(), static_cast<int>(endless.size()));
        http_test::tls_close(ssl);
    });
    const int socket = skt_open_with_timeout("127.0.0.1", server.port(), http_test::kOneSecond);
    qvssl_client *client = trusting_client(pki, "qvtest.example");
    ASSERT_EQ(connect_server_qvssl_client(client, socket), 1);
    d_string *line = init_d_string(16);
    EXPECT_EQ(read_line_qvssl_client(line, client), 0);
    EXPECT_LE(last_c_d_string(line), QVSSL_MAX_LINE);
    char rest[8];
    EXPECT_EQ(read_buff_qvssl_client(rest, sizeof rest, client), 0);   // the stream is out of step: no more
    close_qvssl_client(client);
    skt_close(socket);
    server.join();
    free_d_string(line);
    free_qvssl_client(client);
}

TEST_F(QvsslTest, AnAddressLiteralIsCheckedAgainstTheCertificatesAddresses)
{
    TestPki pki;
    TlsServer tls(pki);
    ScriptedServer server([&](int socket) { http_test::tls_close(tls.accept(socket)); }, 2);
    for (const char *host : {"127.0.0.1", "127.0.0.2"}) {
        SCOPED_TRACE(host);
        const int socket = skt_open_with_timeout("127.0.0.1", server.port(), http_test::kOneSecond);
        qvssl_client *client = trusting_client(pki, host);
        EXPECT_EQ(connect_server_qvssl_client(client, socket), std::string(host) == "127.0.0.1" ? 1 : 0);
        close_qvssl_client(client);
        free_qvssl_client(client);
        skt_close(socket);
    }
}

// Every way a server can fail to prove itself ends in 0 (never -1), and nothing is sent.
struct RefusalCase {
    const char *name;
    const char *host;        // null: no host set
    bool trust_test_ca;      // false: the system store, which does not know the test authority
    long not_after;          // seconds from now the server's certificate ends
    bool plain_peer;         // the peer answers in clear text instead of TLS
};

const RefusalCase kRefusals[] = {
    {"WrongName", "other.example", true, 86400, false},
    {"NameWithSuffix", "qvtest.example.evil", true, 86400, false},
    {"UnknownAuthority", "qvtest.example", false, 86400, false},
    {"Expired", "qvtest.example", true, -60, false},
    {"NoHostGiven", nullptr, true, 86400, false},
    {"PlainTextPeer", "qvtest.example", true, 86400, true},
};

class QvsslRefusal : public QvsslTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(QvsslRefusal, HandshakeFailsClosed)
{
    const RefusalCase &c = GetParam();
    TestPki pki("DNS:qvtest.example", -3600, c.not_after);
    TlsServer tls(pki);
    ScriptedServer server([&](int socket) {
        if (c.plain_peer)
            http_test::send_all(socket, "HTTP/1.0 200 OK\r\n\r\nnot a handshake");
        else
            http_test::tls_close(tls.accept(socket));
    });
    const int socket = skt_open_with_timeout("127.0.0.1", server.port(), http_test::kOneSecond);
    http_test::write_pem(ca_path_, pki.ca.get());
    qvssl_client *client = init_qvssl_client();
    ASSERT_NE(client, nullptr);
    set_timeout_qvssl_client(client, 5);
    if (c.trust_test_ca) {
        ASSERT_EQ(set_trust_file_qvssl_client(client, ca_path_.c_str()), 1);
    }
    if (c.host != nullptr)
        set_host_qvssl_client(client, c.host);
    EXPECT_EQ(connect_server_qvssl_client(client, socket), 0);
    EXPECT_EQ(write_qvssl_client(client, "GET", 3), 0);
    skt_close(socket);   // lets a server waiting in its handshake go
    server.join();
    free_qvssl_client(client);
}

INSTANTIATE_TEST_SUITE_P(Cases, QvsslRefusal, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<RefusalCase> &info) { return info.param.name; });

TEST_F(QvsslTest, HostNamesThatCannotBeVerifiedAreRefused)
{
    qvssl_client *client = init_qvssl_client();
    for (const char *bad : {"", "a b", "a\r\nHost: x", "[]"})
        EXPECT_EQ(set_host_qvssl_client(client, bad), 0) << bad;
    EXPECT_EQ(set_host_qvssl_client(client, nullptr), 0);
    EXPECT_EQ(set_host_qvssl_client(client, "[::1]"), 1);
    EXPECT_EQ(set_trust_file_qvssl_client(client, scratch_.write("empty.pem", "").c_str()), 0);
    EXPECT_EQ(set_trust_file_qvssl_client(client, scratch_.at("missing.pem").c_str()), 0);
    EXPECT_EQ(connect_server_qvssl_client(client, -1), 0);
    free_qvssl_client(client);
}

TEST_F(QvsslTest, ClientsExistOnlyWhileTheContextIsSetUp)
{
    qvssl_client *before = init_qvssl_client();
    ASSERT_NE(before, nullptr);
    qvssl_free();
    EXPECT_EQ(init_qvssl_client(), nullptr);   // https requests then fail
    free_qvssl_client(before);                 // its own reference to the old context
    free_qvssl_client(nullptr);
    EXPECT_EQ(qvssl_init("ignored", "ignored"), 1);
    EXPECT_EQ(qvssl_init(nullptr, nullptr), 1);
    qvssl_client *after = init_qvssl_client();
    EXPECT_NE(after, nullptr);
    free_qvssl_client(after);
}

TEST_F(QvsslTest, UnattachedClientsReadAndWriteNothing)
{
    qvssl_client *client = init_qvssl_client();
    d_string *out = init_d_string(8);
    char buffer[4];
    EXPECT_EQ(write_qvssl_client(client, "x", 1), 0);
    EXPECT_EQ(read_line_qvssl_client(out, client), 0);
    EXPECT_EQ(read_buff_qvssl_client(buffer, sizeof buffer, client), 0);
    EXPECT_EQ(read_fully_qvssl_client(out, client), 0);
    close_qvssl_client(client);
    free_d_string(out);
    free_qvssl_client(client);
}

}  // namespace
