// The TLS client against a loopback TLS server thread whose certificates the test makes:
// a verified exchange (lines, buffers, read to the close), the refusals that keep it fail-
// closed (wrong name, unknown authority, expired, no name given, a peer that is not TLS),
// the system trust store as the default, the process-wide life cycle, and the libraries
// that cannot be loaded: then no client exists, https is refused and http still works.
#include "qvhttp/qvssl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvhttp/request.h"
#include "qvhttp/tests/http_test_support.h"
#include "qvhttp/tests/tls_test_support.h"
#include "qvhttp/transfer.h"
#include "qvlog/unilog.h"
#include "qvskt/skt.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"

using http_test::ScriptedServer;
using tls_test::Pki;
using tls_test::ServerSsl;
using tls_test::TlsServer;

namespace {

class QvsslTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_EQ(qvssl_init(nullptr, nullptr), 1);
        ASSERT_TRUE(pki_.ok());
        identity_ = pki_.server("server");
    }

    // A client that trusts the test authority only.
    qvssl_client *trusting_client(const char *host)
    {
        qvssl_client *client = init_qvssl_client();
        EXPECT_NE(client, nullptr);
        EXPECT_EQ(set_trust_file_qvssl_client(client, pki_.ca().c_str()), 1);
        EXPECT_EQ(set_host_qvssl_client(client, host), 1);
        set_timeout_qvssl_client(client, 5);
        return client;
    }

    Pki pki_;
    std::string identity_;
};

TEST_F(QvsslTest, ExchangesLinesBuffersAndTheRestWithAVerifiedServer)
{
    TlsServer tls(identity_);
    std::string request;
    ScriptedServer server([&](int socket) {
        ServerSsl ssl = tls.accept(socket);
        ASSERT_NE(ssl, nullptr);
        request = tls.read_head(ssl);
        tls.write(ssl, "HTTP/1.0 200 OK\r\nX: 1\r\n\r\n0123456789tail of the body");
        tls.close(ssl);
    });
    const int socket = skt_open_with_timeout("127.0.0.1", server.port(), http_test::kOneSecond);
    qvssl_client *client = trusting_client("qvtest.example");
    ASSERT_EQ(connect_server_qvssl_client(client, socket), 1);
    const std::string sent = "GET / HTTP/1.0\r\nHost: qvtest.example\r\n\r\n";
    EXPECT_EQ(write_qvssl_client(client, sent.data(), sent.size()), static_cast<int64_t>(sent.size()));

    d_string *line = init_d_string(16);
    EXPECT_EQ(read_line_qvssl_client(line, client), 17);   // a status line of 15, CR and LF
    EXPECT_EQ(http_test::text_of(line), "HTTP/1.0 200 OK\r\n");
    EXPECT_EQ(read_line_qvssl_client(line, client), 6);    // appended
    EXPECT_EQ(http_test::text_of(line), "HTTP/1.0 200 OK\r\nX: 1\r\n");
    clear_d_string(line);
    EXPECT_EQ(read_line_qvssl_client(line, client), 2);
    EXPECT_EQ(http_test::text_of(line), "\r\n");
    char ten[10];
    EXPECT_EQ(read_buff_qvssl_client(ten, sizeof ten, client), 10);
    EXPECT_EQ(std::string(ten, 10), "0123456789");
    strcpy_d_string(line, "replaced");
    EXPECT_EQ(read_fully_qvssl_client(line, client), 16);
    EXPECT_EQ(http_test::text_of(line), "tail of the body");   // from the start of the text
    clear_d_string(line);
    EXPECT_EQ(read_line_qvssl_client(line, client), 0);      // the end
    close_qvssl_client(client);
    server.join();
    EXPECT_EQ(request, sent);

    EXPECT_GE(skt_close(socket), 0);   // the socket stayed ours
    free_d_string(line);
    free_qvssl_client(client);
}

// Larger than one library chunk both ways, and a body delivered in many records.
TEST_F(QvsslTest, TransfersMoreThanOneChunkEachWay)
{
    TlsServer tls(identity_);
    const std::string upload(20000, 'u');
    std::string received;
    ScriptedServer server([&](int socket) {
        ServerSsl ssl = tls.accept(socket);
        ASSERT_NE(ssl, nullptr);
        received = tls.read_head(ssl);
        for (int i = 0; i < 10; i++)
            tls.write(ssl, std::string(1000, static_cast<char>('a' + i)));
        tls.close(ssl);
    });
    const int socket = skt_open_with_timeout("127.0.0.1", server.port(), http_test::kOneSecond);
    qvssl_client *client = trusting_client("qvtest.example");
    ASSERT_EQ(connect_server_qvssl_client(client, socket), 1);
    const std::string sent = "PUT / HTTP/1.0\r\n" + upload + "\r\n\r\n";
    EXPECT_EQ(write_qvssl_client(client, sent.data(), sent.size()), static_cast<int64_t>(sent.size()));
    d_string *all = init_d_string(16);
    EXPECT_EQ(read_fully_qvssl_client(all, client), 10000);
    EXPECT_EQ(http_test::text_of(all).substr(9000), std::string(1000, 'j'));
    close_qvssl_client(client);
    server.join();
    EXPECT_EQ(received, sent);
    skt_close(socket);
    free_d_string(all);
    free_qvssl_client(client);
}

TEST_F(QvsslTest, ALineWithoutEndIsAnErrorNotAGrowingString)
{
    TlsServer tls(identity_);
    ScriptedServer server([&](int socket) {
        ServerSsl ssl = tls.accept(socket);
        ASSERT_NE(ssl, nullptr);
        tls.write(ssl, std::string(QVSSL_MAX_LINE + 100, 'a'));
        tls.close(ssl);
    });
    const int socket = skt_open_with_timeout("127.0.0.1", server.port(), http_test::kOneSecond);
    qvssl_client *client = trusting_client("qvtest.example");
    ASSERT_EQ(connect_server_qvssl_client(client, socket), 1);
    d_string *line = init_d_string(16);
    EXPECT_LE(read_line_qvssl_client(line, client), static_cast<int64_t>(QVSSL_MAX_LINE));
    EXPECT_LE(last_c_d_string(line), QVSSL_MAX_LINE);
    EXPECT_NE(get_at_d_string(line, last_c_d_string(line) - 1), '\n');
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
    TlsServer tls(identity_);
    ScriptedServer server([&](int socket) { tls.close(tls.accept(socket)); }, 2);
    for (const char *host : {"127.0.0.1", "127.0.0.2"}) {
        SCOPED_TRACE(host);
        const int socket = skt_open_with_timeout("127.0.0.1", server.port(), http_test::kOneSecond);
        qvssl_client *client = trusting_client(host);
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
    int days;                // the server certificate's validity from now (negative: expired)
    bool plain_peer;         // the peer answers in clear text instead of TLS
};

const RefusalCase kRefusals[] = {
    {"WrongName", "other.example", true, 2, false},
    {"NameWithSuffix", "qvtest.example.evil", true, 2, false},
    {"UnknownAuthority", "qvtest.example", false, 2, false},
    {"Expired", "qvtest.example", true, -1, false},
    {"NoHostGiven", nullptr, true, 2, false},
    {"PlainTextPeer", "qvtest.example", true, 2, true},
};

class QvsslRefusal : public QvsslTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(QvsslRefusal, HandshakeFailsClosed)
{
    const RefusalCase &c = GetParam();
    TlsServer tls(pki_.server("refused", "DNS:qvtest.example", c.days));
    ScriptedServer server([&](int socket) {
        if (c.plain_peer)
            http_test::send_all(socket, "HTTP/1.0 200 OK\r\n\r\nnot a handshake");
        else
            tls.close(tls.accept(socket));
    });
    const int socket = skt_open_with_timeout("127.0.0.1", server.port(), http_test::kOneSecond);
    qvssl_client *client = init_qvssl_client();
    ASSERT_NE(client, nullptr);
    set_timeout_qvssl_client(client, 5);
    if (c.trust_test_ca) {
        ASSERT_EQ(set_trust_file_qvssl_client(client, pki_.ca().c_str()), 1);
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

// Without a trust file the context's default locations decide: set up while SSL_CERT_FILE
// names the test authority, it trusts that authority and nothing else.
TEST_F(QvsslTest, TheDefaultCertificateLocationsAreTheTrustStore)
{
    qv_test::ScratchDir empty;
    {
        qvssl_free();
        qv_test::EnvGuard file("SSL_CERT_FILE", pki_.ca().c_str());
        qv_test::EnvGuard dir("SSL_CERT_DIR", empty.path().c_str());
        ASSERT_EQ(qvssl_init(nullptr, nullptr), 1);
    }
    Pki other;
    ASSERT_TRUE(other.ok());
    const std::string foreign = other.server("foreign");
    for (const std::string &identity : {identity_, foreign}) {
        SCOPED_TRACE(identity);
        TlsServer tls(identity);
        ScriptedServer server([&](int socket) { tls.close(tls.accept(socket)); });
        const int socket = skt_open_with_timeout("127.0.0.1", server.port(), http_test::kOneSecond);
        qvssl_client *client = init_qvssl_client();
        ASSERT_NE(client, nullptr);
        set_timeout_qvssl_client(client, 5);
        set_host_qvssl_client(client, "qvtest.example");
        EXPECT_EQ(connect_server_qvssl_client(client, socket), identity == identity_ ? 1 : 0);
        close_qvssl_client(client);
        skt_close(socket);
        server.join();
        free_qvssl_client(client);
    }
    qvssl_free();   // the next set-up reads the system store again
    ASSERT_EQ(qvssl_init(nullptr, nullptr), 1);
}

TEST_F(QvsslTest, HostNamesThatCannotBeVerifiedAreRefused)
{
    qvssl_client *client = init_qvssl_client();
    for (const char *bad : {"", "a b", "a\r\nHost: x", "[]"})
        EXPECT_EQ(set_host_qvssl_client(client, bad), 0) << bad;
    EXPECT_EQ(set_host_qvssl_client(client, nullptr), 0);
    EXPECT_EQ(set_host_qvssl_client(client, "[::1]"), 1);
    qv_test::ScratchDir scratch;
    EXPECT_EQ(set_trust_file_qvssl_client(client, scratch.write("empty.pem", "").c_str()), 0);
    EXPECT_EQ(set_trust_file_qvssl_client(client, scratch.at("missing.pem").c_str()), 0);
    EXPECT_EQ(connect_server_qvssl_client(client, -1), 0);
    free_qvssl_client(client);
}

TEST_F(QvsslTest, ClientsOutliveTheReleaseThatUnloadsTheLibraries)
{
    qvssl_client *before = init_qvssl_client();
    ASSERT_NE(before, nullptr);
    qvssl_free();
    EXPECT_EQ(init_qvssl_client(), nullptr);   // https requests then fail
    // The client made before still holds what it needs.
    TlsServer tls(identity_);
    ScriptedServer server([&](int socket) { tls.close(tls.accept(socket)); });
    const int socket = skt_open_with_timeout("127.0.0.1", server.port(), http_test::kOneSecond);
    ASSERT_EQ(set_trust_file_qvssl_client(before, pki_.ca().c_str()), 1);
    set_host_qvssl_client(before, "qvtest.example");
    set_timeout_qvssl_client(before, 5);
    EXPECT_EQ(connect_server_qvssl_client(before, socket), 1);
    close_qvssl_client(before);
    skt_close(socket);
    server.join();
    free_qvssl_client(before);   // the last one: the libraries go with it
    free_qvssl_client(nullptr);
    EXPECT_EQ(qvssl_init(nullptr, nullptr), 1);
    EXPECT_EQ(qvssl_init("/ignored/once/set/up", "/ignored"), 1);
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

// ---------------------------------------------------------------- libraries that do not load

// What the process-wide log says while the block runs.
template <class Block> std::string logged_by(Block block)
{
    qv_test::ScratchDir scratch;
    const std::string log = scratch.at("unilog");
    EXPECT_EQ(open_unilog(log.c_str(), "w"), 1);
    block();
    close_unilog();
    FILE *in = fopen(log.c_str(), "r");
    return in != nullptr ? qv_test::rest_of_stream(in) : "(no log)";
}

struct UnloadableCase {
    const char *name;
    std::string ssl, crypto;
    bool opens = false;   // the TLS library loads: the entry points are what is missing
};

class QvsslUnloadable : public ::testing::TestWithParam<UnloadableCase> {
  protected:
    void SetUp() override { qvssl_free(); }
    void TearDown() override { qvssl_free(); }
};

// No client, https refused with the HTTP client's message, plain http as before; a later
// set-up from good paths still works (nothing was left half-loaded).
TEST_P(QvsslUnloadable, HttpsFailsCleanlyAndPlainHttpStillWorks)
{
    const UnloadableCase &c = GetParam();
    if (c.opens) {
        void *library = dlopen(c.ssl.c_str(), RTLD_LAZY | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        EXPECT_NE(dlsym(library, "SSL_CTX_set_default_verify_paths"), nullptr);
        EXPECT_EQ(dlsym(library, "SSL_CTX_set_timeout"), nullptr);
        dlclose(library);
    }
    const std::string log = logged_by([&] {
        EXPECT_EQ(qvssl_init(c.ssl.c_str(), c.crypto.c_str()), 0);
        EXPECT_EQ(init_qvssl_client(), nullptr);
    });
    EXPECT_EQ(log, "Fail to load Openssl DLLs: " + c.ssl + ", " + c.crypto + "\n");

    request_http *request = init_request_http();
    response_http *response = init_response_http();
    const std::string refused = logged_by([&] {
        set_url_request_http(request, "https://127.0.0.1:1/");
        EXPECT_EQ(http_transfer(request, response, init_qvssl_client(), nullptr), 0);
    });
    EXPECT_EQ(refused, "HTTPS is not supported.\n");
    ScriptedServer server([](int socket) {
        http_test::read_head(socket);
        http_test::send_all(socket, "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nplain");
    });
    clear_request_http(request);
    set_url_request_http(request, ("http://127.0.0.1:" + std::to_string(server.port()) + "/").c_str());
    EXPECT_EQ(http_transfer(request, response, nullptr, nullptr), 200);
    EXPECT_EQ(http_test::text_of(get_content_response_http(response)), "plain");
    server.join();
    free_request_http(request);
    free_response_http(response);

    ASSERT_EQ(qvssl_init(nullptr, nullptr), 1);
    qvssl_client *client = init_qvssl_client();
    EXPECT_NE(client, nullptr);
    free_qvssl_client(client);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QvsslUnloadable,
    ::testing::Values(UnloadableCase{"MissingTlsLibrary", "/nonexistent/libssl.so.3", QVSSL_DEBIAN_CRYPTO_LIBRARY},
                      UnloadableCase{"MissingCryptoLibrary", QVSSL_DEBIAN_SSL_LIBRARY, "/nonexistent/libcrypto.so.3"},
                      // Loaded from wherever the current directory is: refused unopened.
                      UnloadableCase{"RelativePath", "libssl.so.3", QVSSL_DEBIAN_CRYPTO_LIBRARY},
                      // Every entry point up to SSL_CTX_set_timeout, but not that one.
                      UnloadableCase{"MissingEntryPoint", qv_test::program_dir() + "/qvssl_partial_tls.so",
                                     QVSSL_DEBIAN_CRYPTO_LIBRARY, true}),
    [](const ::testing::TestParamInfo<UnloadableCase> &info) { return info.param.name; });

}  // namespace
