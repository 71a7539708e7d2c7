// The authenticator against authorisation servers on loopback: one POST per server with
// the exact bytes, verdicts read back, and servers that fail or answer badly refusing only
// their own documents. Every exchange runs over both editions' transports, our own HTTP
// client and the host kernel's "vxhttp", and must decide the same; the kernel edition runs
// where our kernel image is built. Each edition words its failures in its own lines.
#include "qvrux/rux_authenticator.h"
#include "qvrux/rux_authenticator_kernel.h"

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "qvhttp/tests/http_test_support.h"
#include "qvix/query/rux_constraints.h"
#include "qvix/query/rux_result.h"
#include "qvskt/skt.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvtest/qv_test_support.h"

namespace {

enum class Edition { plain, kernel };

std::vector<Edition> editions()
{
#ifdef QV_VXMK_DIR
    return {Edition::plain, Edition::kernel};
#else
    return {Edition::plain};
#endif
}

std::string edition_name(const testing::TestParamInfo<Edition> &info)
{
    return info.param == Edition::plain ? "Plain" : "Kernel";
}

// The kernel image is found through VXMK, set once before any thread starts: the boot
// loader writes the environment without locks.
class KernelPlace : public testing::Environment {
  public:
    void SetUp() override
    {
#ifdef QV_VXMK_DIR
        setenv("VXMK", QV_VXMK_DIR, 1);
#endif
    }
};
[[maybe_unused]] testing::Environment *const kKernelPlace = testing::AddGlobalTestEnvironment(new KernelPlace);

// The error-log lines of each edition: no reply, and a status other than 200.
std::string unreachable_line(Edition edition)
{
    return edition == Edition::plain ? "Fail to authenticate, unable to connect authorization server\n"
                                     : "Unable to connect auth server\n";
}

std::string status_line(Edition edition, int status)
{
    return (edition == Edition::plain ? "Fail to authenticate, authorization server return "
                                      : "Fail to authenticate, auth server return ") +
           std::to_string(status) + "\n";
}

rux_authenticator *make_authenticator(Edition edition, const std::string &servers)
{
    return edition == Edition::plain ? from_string_plain_rux_authenticator(servers.c_str())
                                     : from_string_rux_authenticator(servers.c_str());
}

std::string word(uint32_t v)
{
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
}

struct Seen {
    std::string head;
    std::string body;
};

// Answers every request with the status and body given, after reading it whole.
struct AuthServer {
    std::vector<Seen> seen;
    http_test::ScriptedServer server;
    AuthServer(int status, std::string reply, int clients = 1)
        : server(
              [this, status, reply](int socket) {
                  Seen s;
                  s.head = http_test::read_head(socket);
                  const size_t at = s.head.find("Content-Length: ");
                  const size_t length = at == std::string::npos ? 0 : std::strtoul(s.head.c_str() + at + 16, nullptr, 10);
                  s.body.resize(length);
                  if (length > 0) {
                      EXPECT_EQ(read_skt(socket, s.body.data(), static_cast<int32_t>(length)), static_cast<int32_t>(length));
                  }
                  seen.push_back(s);
                  http_test::send_all(socket, "HTTP/1.0 " + std::to_string(status) + " X\r\nContent-Length: " +
                                                  std::to_string(reply.size()) + "\r\n\r\n" + reply);
              },
              clients)
    {
    }
    std::string url(const std::string &path) const { return "http://127.0.0.1:" + std::to_string(server.port()) + path; }
};

struct Doc {
    int32_t vdoc;
    int32_t server;
    const char *token;
};

struct Run : testing::TestWithParam<Edition> {
    rux_auth_constraint *auth = init_rux_auth_constraint();
    rux_result *result = init_rux_result();
    rux_authenticator *authenticator = nullptr;

    void SetUp() override
    {
        ASSERT_NE(auth, nullptr);
        ASSERT_NE(result, nullptr);
    }
    void TearDown() override
    {
        free_rux_authenticator(authenticator);
        rm_rux_result(result, 0);
        free_rux_auth_constraint(auth);
    }
    void make(const std::string &servers)
    {
        authenticator = make_authenticator(GetParam(), servers);
        ASSERT_NE(authenticator, nullptr) << servers;
        ASSERT_EQ(get_kernel_rux_authenticator(authenticator) != nullptr, GetParam() == Edition::kernel);
        set_timeout_rux_authenticator(authenticator, 5);
    }
    void fill(const std::vector<Doc> &docs)
    {
        for (uint32_t i = 0; i < docs.size(); i++) {
            set_at_dl_tab(result->doc_id, i, docs[i].vdoc);
            set_at_dl_tab(result->auth_value, i, docs[i].server);
            set_at_d_strings(result->auth, i, docs[i].token);
        }
        result->nb_doc_returned = static_cast<uint32_t>(docs.size());
    }
    int allowed(int32_t vdoc) const { return authenticate_rux_auth_constraint(auth, static_cast<uint32_t>(vdoc)); }
};

TEST_P(Run, GroupsByServerAndSendsTheExactBytes)
{
    AuthServer five(200, word(1) + word(0));
    AuthServer seven(200, word(1));
    make("5 " + five.url("/auth") + " 7 " + seven.url("/check/*"));
    fill({{30, 5, "t1"}, {31, 7, "tok2"}, {32, 5, "t3"}});
    testing::internal::CaptureStderr();
    EXPECT_EQ(authenticate_rux_authenticator(authenticator, auth, "bob x", result), 2u);
    const std::string log = testing::internal::GetCapturedStderr();
    five.server.join();
    seven.server.join();
    EXPECT_EQ(log, "");

    ASSERT_EQ(five.seen.size(), 1u);
    EXPECT_EQ(five.seen[0].head.rfind("POST /auth HTTP/1.0\r\n", 0), 0u) << five.seen[0].head;
    EXPECT_NE(five.seen[0].head.find("Content-Type: application/octet-stream\r\n"), std::string::npos);
    EXPECT_EQ(five.seen[0].body, word(0) + word(5) + "bob x" + word(2) + word(2) + "t1" + word(2) + "t3");
    ASSERT_EQ(seven.seen.size(), 1u);
    EXPECT_EQ(seven.seen[0].head.rfind("POST /check/bob%20x HTTP/1.0\r\n", 0), 0u) << seven.seen[0].head;
    EXPECT_EQ(seven.seen[0].body, word(0) + word(5) + "bob x" + word(1) + word(4) + "tok2");

    EXPECT_EQ(auth->valid, 1);
    EXPECT_EQ(allowed(30), 1);
    EXPECT_EQ(allowed(31), 1);
    EXPECT_EQ(allowed(32), 0);
}

// A server that fails or answers badly refuses its own documents only; the message names
// the status but never the user.
struct BadReply {
    int status;
    std::string reply;   // for the failing server's one document... and one more
    bool logged;         // the status line is written
};

const BadReply kBadReplies[] = {
    {503, word(1) + word(1), true},
    {200, word(1), false},                         // short
    {200, word(1) + word(1) + "x", false},         // long
    {200, "", false},                              // no body
    {200, word(2) + word(0x01000000), false},      // garbled verdicts
};

TEST_P(Run, BadRepliesRefuseOnlyThatServersDocuments)
{
    for (const BadReply &c : kBadReplies) {
        SCOPED_TRACE(c.status);
        SCOPED_TRACE(c.reply.size());
        AuthServer bad(c.status, c.reply);
        AuthServer good(200, word(1));
        free_rux_authenticator(authenticator);
        make("1 " + bad.url("/*") + " 2 " + good.url("/"));
        fill({{1, 1, "a"}, {2, 1, "b"}, {3, 2, "c"}});
        testing::internal::CaptureStderr();
        EXPECT_EQ(authenticate_rux_authenticator(authenticator, auth, "secret-user", result), 1u);
        const std::string log = testing::internal::GetCapturedStderr();
        bad.server.join();
        good.server.join();
        EXPECT_EQ(log, c.logged ? status_line(GetParam(), c.status) : "");
        EXPECT_EQ(log.find("secret-user"), std::string::npos);
        EXPECT_EQ(allowed(1), 0);
        EXPECT_EQ(allowed(2), 0);
        EXPECT_EQ(allowed(3), 1);
        EXPECT_EQ(auth->valid, 1);
    }
}

TEST_P(Run, UnreachableServerRefusesItsDocuments)
{
    int port = 0;
    {
        http_test::ScriptedServer gone([](int) {}, 0);   // a port that was just closed
        port = gone.port();
    }
    make("4 http://127.0.0.1:" + std::to_string(port) + "/");
    fill({{8, 4, "x"}});
    testing::internal::CaptureStderr();
    EXPECT_EQ(authenticate_rux_authenticator(authenticator, auth, "u", result), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), unreachable_line(GetParam()));
    EXPECT_EQ(allowed(8), 0);
    EXPECT_EQ(auth->valid, 1);
}

// Our own transport passes no TLS connection: an https server is never contacted and
// counts as unreachable, whoever listens there.
TEST(PlainEdition, AnHttpsServerCountsAsUnreachable)
{
    skt_init();
    const int listener = skt_listen("127.0.0.1", 0);
    ASSERT_GE(listener, 0);
    rux_authenticator *a = from_string_plain_rux_authenticator(
        ("1 https://127.0.0.1:" + std::to_string(skt_local_port(listener)) + "/").c_str());
    ASSERT_NE(a, nullptr);
    set_timeout_rux_authenticator(a, 5);
    rux_auth_constraint *auth = init_rux_auth_constraint();
    rux_result *result = init_rux_result();
    set_at_dl_tab(result->doc_id, 0, 3);
    set_at_dl_tab(result->auth_value, 0, 1);
    set_at_d_strings(result->auth, 0, "t");
    result->nb_doc_returned = 1;
    testing::internal::CaptureStderr();
    EXPECT_EQ(authenticate_rux_authenticator(a, auth, "u", result), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), unreachable_line(Edition::plain));
    EXPECT_EQ(authenticate_rux_auth_constraint(auth, 3), 0);
    EXPECT_LT(skt_accept_with_timeout(listener, 0), 0);   // no connection is waiting
    skt_close(listener);
    rm_rux_result(result, 0);
    free_rux_auth_constraint(auth);
    free_rux_authenticator(a);
}

TEST_P(Run, TypeZeroIsPublicOnlyWhenConfiguredAndGarbledTypesAreDenied)
{
    // No server at 0 and type 0 not public: refused; server 3 has no URL: refused unasked.
    make("1 http://127.0.0.1:1/");
    fill({{1, 0, "p"}, {2, -7, "g"}, {3, 3, "n"}});
    EXPECT_EQ(authenticate_rux_authenticator(authenticator, auth, "u", result), 0u);
    EXPECT_EQ(allowed(1), 0);
    EXPECT_EQ(allowed(2), 0);
    EXPECT_EQ(allowed(3), 0);

    set_public_type0_rux_authenticator(authenticator, 1);
    EXPECT_EQ(authenticate_rux_authenticator(authenticator, auth, "u", result), 1u);
    EXPECT_EQ(allowed(1), 1);
    EXPECT_EQ(allowed(2), 0);
    EXPECT_EQ(auth->nb_slots, 1u);   // only server 3 was grouped; nobody was asked
}

TEST_P(Run, TypeZeroWithAServerIsAskedLikeAnyOther)
{
    AuthServer zero(200, word(0) + word(1));
    make("0 " + zero.url("/z"));
    fill({{5, 0, "a"}, {6, 0, "b"}});
    EXPECT_EQ(authenticate_rux_authenticator(authenticator, auth, "", result), 1u);
    zero.server.join();
    ASSERT_EQ(zero.seen.size(), 1u);
    EXPECT_EQ(zero.seen[0].body, word(0) + word(0) + word(2) + word(1) + "a" + word(1) + "b");
    EXPECT_EQ(allowed(5), 0);
    EXPECT_EQ(allowed(6), 1);
}

TEST_P(Run, ThroughAProxyTheRequestLineNamesTheServer)
{
    AuthServer proxy(200, word(1));
    make("2 http://auth.invalid:81/ok/*");
    ASSERT_EQ(set_proxy_rux_authenticator(authenticator, proxy.url("/").c_str()), 1);
    fill({{9, 2, "z"}});
    EXPECT_EQ(authenticate_rux_authenticator(authenticator, auth, "u 1", result), 1u);
    proxy.server.join();
    ASSERT_EQ(proxy.seen.size(), 1u);
    EXPECT_EQ(proxy.seen[0].head.rfind("POST http://auth.invalid:81/ok/u%201 HTTP/1.0\r\n", 0), 0u)
        << proxy.seen[0].head;
    EXPECT_EQ(allowed(9), 1);
}

// An index that keeps no authorisation types: its restricted documents go to the one
// server there is, and with several servers nobody is guessed at.
TEST_P(Run, DocumentsWithoutAStoredTypeGoToTheOnlyServer)
{
    {
        AuthServer only(200, word(1) + word(0));
        make("3 " + only.url("/only"));
        fill({{4, RUX_AUTH_TYPE_NOT_STORED, "a"}, {5, RUX_AUTH_TYPE_NOT_STORED, "b"}});
        EXPECT_EQ(authenticate_rux_authenticator(authenticator, auth, "u", result), 1u);
        only.server.join();
        ASSERT_EQ(only.seen.size(), 1u);
        EXPECT_EQ(only.seen[0].body, word(0) + word(1) + "u" + word(2) + word(1) + "a" + word(1) + "b");
        EXPECT_EQ(allowed(4), 1);
        EXPECT_EQ(allowed(5), 0);
    }
    free_rux_authenticator(authenticator);
    AuthServer first(200, word(1), 0), second(200, word(1), 0);   // must not be asked
    make("1 " + first.url("/") + " 2 " + second.url("/"));
    EXPECT_EQ(authenticate_rux_authenticator(authenticator, auth, "u", result), 0u);
    EXPECT_EQ(allowed(4), 0);
    EXPECT_EQ(allowed(5), 0);
    EXPECT_EQ(auth->nb_slots, 0u);
    EXPECT_EQ(auth->valid, 1);
}

INSTANTIATE_TEST_SUITE_P(Editions, Run, testing::ValuesIn(editions()), edition_name);

// Query workers share one authenticator; each writes only its own query's constraint.
class SharedAuthenticator : public testing::TestWithParam<Edition> {};

TEST_P(SharedAuthenticator, WorkersAuthoriseAtOnce)
{
    constexpr int kWorkers = 4;
    AuthServer server(200, word(0) + word(1), kWorkers);
    rux_authenticator *authenticator = make_authenticator(GetParam(), "1 " + server.url("/a"));
    ASSERT_NE(authenticator, nullptr);
    set_timeout_rux_authenticator(authenticator, 5);
    uint32_t allowed[kWorkers] = {};
    int32_t decisions[kWorkers][2] = {};
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; w++)
        workers.emplace_back([&, w] {
            rux_auth_constraint *auth = init_rux_auth_constraint();
            rux_result *result = init_rux_result();
            for (uint32_t i = 0; i < 2; i++) {
                set_at_dl_tab(result->doc_id, i, static_cast<int32_t>(10 * w + i));
                set_at_dl_tab(result->auth_value, i, 1);
                set_at_d_strings(result->auth, i, "t");
            }
            result->nb_doc_returned = 2;
            allowed[w] = authenticate_rux_authenticator(authenticator, auth, "u", result);
            for (uint32_t i = 0; i < 2; i++)
                decisions[w][i] = authenticate_rux_auth_constraint(auth, static_cast<uint32_t>(10 * w + i));
            rm_rux_result(result, 0);
            free_rux_auth_constraint(auth);
        });
    for (std::thread &t : workers)
        t.join();
    server.server.join();
    EXPECT_EQ(server.seen.size(), static_cast<size_t>(kWorkers));
    for (int w = 0; w < kWorkers; w++) {
        EXPECT_EQ(allowed[w], 1u) << w;
        EXPECT_EQ(decisions[w][0], 0) << w;
        EXPECT_EQ(decisions[w][1], 1) << w;
    }
    free_rux_authenticator(authenticator);
}

INSTANTIATE_TEST_SUITE_P(Editions, SharedAuthenticator, testing::ValuesIn(editions()), edition_name);

#ifdef QV_VXMK_DIR
// Without a kernel image there is no kernel edition: the error names it, the loader's
// reason goes to the error log, and nothing is made (with a handler that returns).
TEST(KernelEdition, AKernelThatCannotBeFoundIsTheError)
{
    qv_test::ScratchDir nowhere;
    qv_test::EnvGuard place("VXMK", nowhere.path().c_str());
    qv_test::ErrorRecorder errors;
    testing::internal::CaptureStderr();
    EXPECT_EQ(init_rux_authenticator(), nullptr);
    EXPECT_EQ(from_string_rux_authenticator("1 http://127.0.0.1:1/"), nullptr);
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_EQ(errors.count(), 2u);
    EXPECT_EQ(errors.raised()[0].code, static_cast<uint32_t>(QV_ERR_ERROR));
    EXPECT_EQ(errors.last(), RUX_AUTH_NO_KERNEL);
    EXPECT_EQ(errors.last(), "Unable to load vx");
    EXPECT_NE(log.find(" Cannot Locate [vxmk.so] in ["), std::string::npos) << log;

    // A malformed table is refused before any boot: no error raised for it.
    EXPECT_EQ(from_string_rux_authenticator("1"), nullptr);
    EXPECT_EQ(errors.count(), 2u);
}

// Parameters reach the kernel converted, as defined-then-set pairs; the plain edition has none.
TEST(KernelEdition, ParametersAreDefinedAndSetInTheKernel)
{
    rux_authenticator *a = init_rux_authenticator();
    ASSERT_NE(a, nullptr);
    vx_kernel *kernel = get_kernel_rux_authenticator(a);
    ASSERT_NE(kernel, nullptr);
    const auto get = [&](const std::u32string &name) {
        VXChar value[32] = {};
        const int64_t n = kernel->get_parameter(kernel, reinterpret_cast<const VXChar *>(name.data()), name.size(),
                                                value, sizeof value);
        return n < 0 ? std::u32string(U"(absent)") : std::u32string(value, value + n);
    };
    EXPECT_EQ(add_param_rux_authenticator(a, "realm", "caf\xC3\xA9"), 1);
    EXPECT_EQ(add_param_rux_authenticator(a, "", "x"), 1);
    EXPECT_EQ(add_param_rux_authenticator(a, "realm", "two"), 1);   // a later value replaces
    EXPECT_EQ(add_param_rux_authenticator(a, "bad", "\xFF"), 0);    // not UTF-8: not converted
    EXPECT_EQ(get(U"realm"), U"two");
    EXPECT_EQ(get(U""), U"x");
    EXPECT_EQ(get(U"bad"), U"(absent)");
    free_rux_authenticator(a);

    rux_authenticator *plain = init_plain_rux_authenticator();
    EXPECT_EQ(add_param_rux_authenticator(plain, "realm", "x"), 1);
    EXPECT_EQ(get_kernel_rux_authenticator(plain), nullptr);
    free_rux_authenticator(plain);
}
#endif

}  // namespace
