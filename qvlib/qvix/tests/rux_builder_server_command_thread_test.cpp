// The builder-server client against a loopback server thread (127.0.0.1, port 0) that reads
// one command with the parser, keeps it and answers a chosen word: each call delivers its
// command intact and maps the reply words to 0, -2 and -1.
#include "qvix/build/rux_builder_server_command.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qvix/tests/rux_builder_server_command_fixture.h"
#include "qvskt/skt.h"

using bsc_test::plain_of;
using bsc_test::Plain;

namespace {

constexpr uint32_t kOneSecond = 1000000;   // only a hang reaches it

// Accepts one client, reads its command and writes reply (the parser's failure word when
// reading fails and reply is null), then closes.
class CommandServer {
  public:
    explicit CommandServer(const char *reply)
    {
        // The socket listens and its port is known before the thread starts, so a client may
        // connect as soon as the constructor returns; it then waits in the queue until the thread
        // accepts it.
        skt_init();
        listener_ = skt_open(nullptr, 0);
        EXPECT_GE(listener_, 0);
        port_ = skt_local_port(listener_);
        // The thread keeps the reply pointer, not a copy of the text, so the text has to outlive
        // the thread. The tests pass string literals or null.
        thread_ = std::thread([this, reply] {
            // The timeout, ten seconds, lets the thread end when no client comes. Without it the
            // join in the destructor would wait for good. In that case read_ok_ stays at -1.
            const int client = skt_accept_with_timeout(listener_, 10 * kOneSecond);
            if (client < 0)
                return;
            rux_builder_server_command *c = init_rux_builder_server_command();
            read_ok_ = read_rux_builder_server_command(c, client, 10 * kOneSecond, nullptr, nullptr);
            // Written by the thread without a lock. The join is what makes this and read_ok_
            // visible to the test, so both must be stored before the thread ends and read after
            // join. The copy is taken first because the record is freed next.
            received_ = plain_of(c);
            free_rux_builder_server_command(c);
            const char *word = reply != nullptr ? reply : read_ok_ ? RUX_BS_REPLY_OK : RUX_BS_REPLY_PROTOCOL_ERROR;
            skt_write(client, word);
            skt_close(client);
        });
    }
    ~CommandServer()
    {
        // Joined before the listener is closed, because the thread may still be accepting on it. A
        // std::thread destroyed while joinable would also end the program.
        join();
        skt_close(listener_);
    }
    CommandServer(const CommandServer &) = delete;
    CommandServer &operator=(const CommandServer &) = delete;

    void join()
    {
        // A test may join early to read the results, and the destructor joins again; the check
        // turns the second call into nothing.
        if (thread_.joinable())
            thread_.join();
    }
    int port() const { return port_; }
    // Read after join.
    int read_ok() const { return read_ok_; }
    // A reference into the server object, valid as long as that object lives.
    const Plain &received() const { return received_; }

  private:
    int listener_ = -1;
    int port_ = -1;
    // -1 means that no command was read at all, apart from the parser's own 0 and 1.
    int read_ok_ = -1;
    Plain received_;
    std::thread thread_;
};

// Owns a client set up for one loopback port and frees it at the end of the scope; copying is
// deleted because it would free the client twice.
struct Client {
    rux_builder_server_client *c = init_rux_builder_server_client();
    explicit Client(int port) { add_server_rux_builder_server_client(c, "127.0.0.1", port); }
    ~Client() { free_rux_builder_server_client(c); }
    Client(const Client &) = delete;
    Client &operator=(const Client &) = delete;
};

TEST(RuxBuilderServerClient, EveryCallDeliversItsCommand)
{
    // The third entries lie past the counts the calls pass, 2 or 1. If a call went on beyond its
    // count, they would turn up in the received command.
    const char *urls[] = {"http://a/1", "http://a/2", "not sent"};
    const char *types[] = {"html", "text", "x"};
    const char *contents[] = {"<p>one</p>", "two\nlines", "x"};
    struct Case {
        const char *name;
        // One signature for all calls, so that the loop can treat them alike. The lambdas capture
        // nothing, which is what lets them convert to this pointer type.
        int (*call)(rux_builder_server_client *, const char *const *, const char *const *, const char *const *);
        Plain want;
    };
    const Case cases[] = {
        {"add", [](rux_builder_server_client *c, const char *const *u, const char *const *t, const char *const *b) {
             return add_docs_rux_builder_server_client(c, "/i/p", u, t, b, 2);
         }, {RUX_BSC_ADD_DOCS, "/i/p", {"http://a/1", "http://a/2"}, {"html", "text"}, {"<p>one</p>", "two\nlines"}, ""}},
        {"update", [](rux_builder_server_client *c, const char *const *u, const char *const *t, const char *const *b) {
             return update_docs_rux_builder_server_client(c, "/i/p", u, t, b, 1);
         }, {RUX_BSC_UPDATE_DOCS, "/i/p", {"http://a/1"}, {"html"}, {"<p>one</p>"}, ""}},
        {"del", [](rux_builder_server_client *c, const char *const *u, const char *const *, const char *const *) {
             return del_docs_rux_builder_server_client(c, "/i/p", u, 2);
         }, {RUX_BSC_DEL_DOCS, "/i/p", {"http://a/1", "http://a/2"}, {}, {}, ""}},
        {"del_by_query", [](rux_builder_server_client *c, const char *const *, const char *const *, const char *const *) {
             return del_docs_by_query_rux_builder_server_client(c, "/i/p", "site:old");
         }, {RUX_BSC_DEL_DOCS_BY_QUERY, "/i/p", {}, {}, {}, "site:old"}},
        {"union", [](rux_builder_server_client *c, const char *const *, const char *const *, const char *const *) {
             return union_rux_builder_server_client(c, "/i/p");
         }, {RUX_BSC_UNION, "/i/p", {}, {}, {}, ""}},
        {"del_index", [](rux_builder_server_client *c, const char *const *, const char *const *, const char *const *) {
             return del_index_rux_builder_server_client(c, "/i/p");
         }, {RUX_BSC_DEL_INDEX, "/i/p", {}, {}, {}, ""}},
        {"stop", [](rux_builder_server_client *c, const char *const *, const char *const *, const char *const *) {
             return stop_rux_builder_server_client(c);
         }, {RUX_BSC_STOP, "", {}, {}, {}, ""}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // With a null reply the server answers by its own parse result, so the 0 expected from the
        // call also depends on the command having been understood.
        CommandServer server(nullptr);
        Client client(server.port());
        EXPECT_EQ(k.call(client.c, urls, types, contents), 0);
        // The call can return while the thread is still closing its socket; the results may be
        // read once the thread has been joined.
        server.join();
        EXPECT_EQ(server.read_ok(), 1);
        EXPECT_EQ(server.received(), k.want);
    }
}

TEST(RuxBuilderServerClient, MapsReplyWords)
{
    struct Case {
        const char *reply;
        int want;
    };
    // The reply is compared as a whole word: "FULLER" starts with FULL and "OK\n" with OK, yet
    // both give -1, as does an empty reply.
    const Case cases[] = {
        {"OK", 0}, {"FULL", -2}, {"ERROR in protocol", -1}, {"ERROR in do the command", -1},
        {"ERROR", -1}, {"OK\n", -1}, {"FULLER", -1}, {"", -1},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.reply);
        CommandServer server(k.reply);
        Client client(server.port());
        EXPECT_EQ(union_rux_builder_server_client(client.c, "p"), k.want);
    }
}

TEST(RuxBuilderServerClient, NoServerGivesMinusOne)
{
    // No CommandServer is made in this test, so the socket library has to be started here.
    skt_init();
    // A port that was just free: nothing listens on it once the listener is closed.
    const int listener = skt_open(nullptr, 0);
    ASSERT_GE(listener, 0);
    const int port = skt_local_port(listener);
    skt_close(listener);
    Client client(port);
    EXPECT_EQ(stop_rux_builder_server_client(client.c), -1);
    rux_builder_server_client *unset = init_rux_builder_server_client();
    EXPECT_EQ(union_rux_builder_server_client(unset, "p"), -1) << "no server added";
    // The URL would add an END_COMMAND line of its own to the command, so the client has to report
    // failure for it.
    const char *forged[] = {"a\nEND_COMMAND"};
    EXPECT_EQ(del_docs_rux_builder_server_client(client.c, "p", forged, 1), -1) << "refused before connecting";
    free_rux_builder_server_client(unset);
}

TEST(RuxBuilderServerClient, ServerThatNeverAnswersEndsAtTheReplyTimeout)
{
    skt_init();
    // The listener stays open until the call has returned. Closed earlier, it would have the
    // connection refused, and -1 would say nothing about the wait for a reply.
    const int listener = skt_open(nullptr, 0);
    ASSERT_GE(listener, 0);
    // The kernel completes the connection from the listen queue; nobody ever answers.
    Client client(skt_local_port(listener));
    set_reply_timeout_rux_builder_server_client(client.c, 3000);
    EXPECT_EQ(union_rux_builder_server_client(client.c, "p"), -1);
    skt_close(listener);
}

}  // namespace
