// The query-server client handle against scripted loopback servers: the servers file, the
// rotation, the three failure codes with their texts, keep-connection and its stale
// connections, ping, GETDOC, requests with line ends refused; and the in-memory mode over a
// small index built here.
#include "qvix/client/rux_client_handle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "qvix/build/rux_build.h"
#include "qvix/index/rux.h"
#include "qvix/index/rux_image.h"
#include "qvix/serve/rux_client_query.h"
#include "qvix/serve/rux_client_query_result.h"
#include "qvix/tests/default_protocol_fixture.h"
#include "qvix/tests/fake_query_server.h"
#include "qvix/tests/rux_builder_fixture.h"
#include "qvltk/qvltk_kinds.h"
#include "qvskt/skt.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/character_normalizer.h"

namespace {

using fake_query_server::answer;
using fake_query_server::closed_port;
using fake_query_server::close_unread;
using fake_query_server::hang_up;
using fake_query_server::pause;
using fake_query_server::session;
using fake_query_server::stall;

// Short enough that a time-out path costs little, long enough for loopback under ASan.
constexpr int32_t SHORT_TIMEOUT = 300000;

// The deleters in this file release what a test holds even when an ASSERT_ macro returns from the
// test body early.
struct HandleFree {
    void operator()(rux_client_handle *h) const { rm_rux_client_handle(h, 0); }
};
using Handle = std::unique_ptr<rux_client_handle, HandleFree>;
struct ResultFree {
    void operator()(rux_client_query_result *r) const { rm_rux_client_query_result(r, 0); }
};
using Result = std::unique_ptr<rux_client_query_result, ResultFree>;
struct TextFree {
    void operator()(d_string *s) const { free_d_string(s); }
};
using Text = std::unique_ptr<d_string, TextFree>;

// Builds a handle with one slot per port, in the order given, so slot i of the handle is ports[i];
// the tests below rely on that when they set last_server or read sockets[i]. An empty list gives a
// handle without servers.
Handle handle_on(const std::vector<int> &ports)
{
    Handle h(init_rux_client_handle());
    // EXPECT_ and not ASSERT_ here: an ASSERT_ macro returns without a value, which does not
    // compile in a function that returns a Handle.
    EXPECT_NE(h, nullptr);
    for (const int port : ports)
        EXPECT_EQ(add_server_rux_client_handle(h.get(), "127.0.0.1", port), 1);
    set_timeout_rux_client_handle(h.get(), SHORT_TIMEOUT);
    return h;
}

// The seconds of the local clock, against which the start of the rotation is checked. localtime_r
// fills the caller's own struct, so no buffer is shared with other threads.
int seconds_now()
{
    const time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    return local.tm_sec;
}

// Every open slot has its reader, every closed one none.
void expect_slots_sound(const rux_client_handle *h)
{
    // The sizes are asserted first because the loop indexes both vectors up to nb_servers. A
    // failure here leaves this helper only; the calling test goes on.
    ASSERT_EQ(h->sockets.size(), h->nb_servers);
    ASSERT_EQ(h->readers.size(), h->nb_servers);
    for (uint32_t i = 0; i < h->nb_servers; i++)
        EXPECT_EQ(h->sockets[i] < 0, h->readers[i] == nullptr) << i;
}

// NB_DOC gives the total, each url= line opens a document and OK ends the reply, so a search that
// reads this whole returns 2.
const char TWO_DOCS[] = "NB_DOC=2\nurl=a\nrel=1.0\nurl=b\ncnt=3\nOK\n";

class RuxClientHandle : public ::testing::Test {
  protected:
    // Runs once, before the first test of the suite, since the tests open loopback sockets.
    static void SetUpTestSuite() { skt_init(); }
    // gtest builds the fixture anew for each test, but within one test the exchanges share this
    // result. What an exchange left behind is therefore still there when the next one starts, and
    // several checks depend on it being replaced.
    Result result{init_rux_client_query_result()};
};

TEST_F(RuxClientHandle, ServersFileGivesHostAndPortPerLine)
{
    qv_test::ScratchDir dir;
    // Four lines give three servers: the empty one is skipped, the CR after "b" is dropped, and
    // both a missing port ("b") and one that is not a number ("c:x") read as 0.
    Handle h(load_rux_client_handle(dir.write("servers", "a:1\n\nb\r\nc:x\n").c_str()));
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(h->nb_servers, 3u);
    EXPECT_EQ(h->hosts, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(h->ports, (std::vector<int32_t>{1, 0, 0}));
    EXPECT_STREQ(get_server_rux_client_handle(h.get()), "a");
    EXPECT_EQ(get_server_port_rux_client_handle(h.get()), 1);
    // Asking for the server's host and port above did not move the rotation: last_server stays at
    // -1 until a server is chosen for an exchange.
    EXPECT_EQ(h->last_server, -1);
    EXPECT_EQ(h->timeout, RUX_CLIENT_DEFAULT_TIMEOUT);
    expect_slots_sound(h.get());

    // Removal: by name wherever the server stands, by index past the list does nothing.
    rm_server_by_name_rux_client_handle(h.get(), "a", 2);
    // Name and port must both match. "a" stands with port 1, so the call with port 2 removed
    // nothing.
    EXPECT_EQ(h->nb_servers, 3u);
    rm_server_by_name_rux_client_handle(h.get(), "a", 1);
    EXPECT_STREQ(get_server_rux_client_handle(h.get()), "b");
    EXPECT_EQ(get_server_port_rux_client_handle(h.get()), 0);
    // The list is now b, c with indexes 0 and 1, so 2 is the first index past its end.
    rm_server_rux_client_handle(h.get(), 2);
    EXPECT_EQ(h->nb_servers, 2u);
    // Taken from the back, because removing slot 0 first would move c down to 0 and leave nothing
    // at index 1.
    rm_server_rux_client_handle(h.get(), 1);
    rm_server_rux_client_handle(h.get(), 0);
    // An empty list shows in the null host. The port alone cannot tell it, since a server listed
    // without a port gives 0 too, as "b" did above.
    EXPECT_EQ(get_server_rux_client_handle(h.get()), nullptr);
    EXPECT_EQ(get_server_port_rux_client_handle(h.get()), 0);
    expect_slots_sound(h.get());

    Handle none(load_rux_client_handle(dir.at("missing").c_str()));
    // A servers file that cannot be read still gives a handle, with no servers in it, so a caller
    // has to look at nb_servers and not at the pointer.
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->nb_servers, 0u);
}

TEST_F(RuxClientHandle, WithoutServersEveryExchangeFailsAtOnce)
{
    Handle h = handle_on({});
    rux_client_query *query = init_rux_client_query();
    // The three ways to start an exchange, wrapped to one signature so that one loop checks them
    // alike. The lambdas hold references to h, query and result, which outlive the loop.
    const std::vector<std::pair<const char *, std::function<int32_t()>>> exchanges = {
        {"query", [&] { return query_rux_client_handle(result.get(), query, h.get()); }},
        {"raw", [&] { return raw_query_rux_client_handle(result.get(), "PING ENDRQ", h.get()); }},
        {"ping", [&] { return ping_rux_client_handle(result.get(), h.get()); }},
    };
    for (const auto &[name, run] : exchanges) {
        SCOPED_TRACE(name);
        // Old text is put in first, so the check below passes only if the failing exchange writes
        // its own.
        result->exception = "left from before";
        EXPECT_EQ(run(), RUX_CLIENT_NO_SERVER);
        EXPECT_EQ(result->exception, "NO SERVER CONNECTION");
    }
    // With no servers there is no index to wrap to, and the rotation answers -1.
    EXPECT_EQ(get_next_server_rux_client_handle(h.get()), -1);
    rm_rux_client_query(query);
}

TEST_F(RuxClientHandle, RotationStartsAtTheSecondsAndWrapsRound)
{
    // Nothing connects to these ports: only the rotation itself is asked, so the numbers merely
    // fill three slots.
    Handle h = handle_on({1, 2, 3});
    // The clock is read before and after because the second may change in between. With 14 before
    // and 15 after, the first server may be 14 % 3 = 2 or 15 % 3 = 0, and both are accepted.
    const int before = seconds_now();
    const int32_t first = get_next_server_rux_client_handle(h.get());
    const int after = seconds_now();
    EXPECT_TRUE(first == before % 3 || first == after % 3) << first;
    // One step per call, round the end: a first server of 2 is followed by 0, 1, 2, 0.
    for (int i = 1; i <= 4; i++)
        EXPECT_EQ(get_next_server_rux_client_handle(h.get()), (first + i) % 3);

    // Exchanges follow the same order: each server tells itself by its total.
    std::vector<std::unique_ptr<fake_query_server::server>> servers;
    std::vector<int> ports;
    for (int k = 0; k < 3; k++) {
        const std::string reply = "NB_DOC=" + std::to_string(k) + "\nOK\n";
        // Four exchanges over three servers visit one of them twice, and which one depends on the
        // clock, so each server is given two sessions.
        servers.push_back(std::make_unique<fake_query_server::server>(
            std::vector<session>{answer({reply}), answer({reply})}));
        ports.push_back(servers.back()->port());
    }
    Handle exchanging = handle_on(ports);
    std::vector<int32_t> totals;
    for (int i = 0; i < 4; i++) {
        // The return value counts the documents read. These replies have no url= line, so it is 0
        // on each server, and only the total tells which server answered.
        ASSERT_EQ(raw_query_rux_client_handle(result.get(), "PING ENDRQ", exchanging.get()), 0);
        totals.push_back(result->total);
    }
    // Compared with the first total, as the starting server is not known: a start at 1 must give
    // 1, 2, 0, 1.
    for (int i = 1; i < 4; i++)
        EXPECT_EQ(totals[static_cast<size_t>(i)], (totals[0] + i) % 3) << i;
    expect_slots_sound(exchanging.get());
}

TEST_F(RuxClientHandle, RefusedServerCostsOneAttemptAndMovesTheRotationOn)
{
    fake_query_server::server live({answer({TWO_DOCS})});
    Handle h = handle_on({closed_port(), live.port()});
    h->last_server = 1;   // the refused server comes next
    // One call gets past the refused connection by itself: it tries server 0, is refused, goes on
    // to server 1 and returns that server's two documents.
    EXPECT_EQ(raw_query_rux_client_handle(result.get(), "FSEARCH x ENDRQ", h.get()), 2);
    // The refused attempt used up a turn as well: last_server went from 1 to 0 and back to 1.
    EXPECT_EQ(h->last_server, 1);
    EXPECT_EQ(live.requests(), std::vector<std::string>{"FSEARCH x ENDRQ"});
    expect_slots_sound(h.get());

    // With every server refusing, the call has to end and not go round again. The caller gets the
    // same code and text as for a handle without servers.
    Handle refused = handle_on({closed_port(), closed_port()});
    EXPECT_EQ(raw_query_rux_client_handle(result.get(), "FSEARCH x ENDRQ", refused.get()), RUX_CLIENT_NO_SERVER);
    EXPECT_EQ(result->exception, "NO SERVER CONNECTION");
    expect_slots_sound(refused.get());
}

TEST_F(RuxClientHandle, FailuresGiveTheirCodeAndText)
{
    // Bigger than every socket buffer between the two ends, so a server that reads nothing
    // holds the write.
    const std::string big = "FSEARCH " + std::string(8u << 20, 'x') + " ENDRQ";
    // One scripted session and what the caller must see of it: the return value, the exception
    // text and the number of documents left in the result.
    struct Case {
        const char *name;
        session step;
        std::string request;
        int32_t code;
        const char *text;
        int32_t nb_results;   // documents kept from what came
    };
    // Only the stalled write gives the time-out code. A server that goes quiet in the middle of
    // its reply gives a socket error, just like one that closes the connection. In both cases the
    // documents already begun are kept: "NB_DOC=5" followed by one url= line leaves nb_results at
    // 1, although the exchange failed.
    const std::vector<Case> cases = {
        {"reply", answer({TWO_DOCS}), "FSEARCH x ENDRQ", 2, "", 2},
        {"stalled write", stall(), big, RUX_CLIENT_TIMEOUT, "SERVER TIMEOUT", 0},
        {"close unread", close_unread(), "FSEARCH x ENDRQ", RUX_CLIENT_SOCKET_ERROR, "SOCKET ERROR", 0},
        {"hang up after the request", hang_up(), "FSEARCH x ENDRQ", RUX_CLIENT_SOCKET_ERROR, "SOCKET ERROR", 0},
        {"reply cut short", answer({"NB_DOC=5\nurl=a\nrel=2\n"}), "FSEARCH x ENDRQ", RUX_CLIENT_SOCKET_ERROR,
         "SOCKET ERROR", 1},
        {"reply paused", pause("NB_DOC=5\nurl=a\n"), "FSEARCH x ENDRQ", RUX_CLIENT_SOCKET_ERROR, "SOCKET ERROR", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Server and handle are new for each case, but the result is carried over. The 2 documents
        // of the first case must be gone when the stalled write expects 0, and the text of one
        // failure must not show in the next.
        fake_query_server::server server({c.step});
        Handle h = handle_on({server.port()});
        EXPECT_EQ(raw_query_rux_client_handle(result.get(), c.request.c_str(), h.get()), c.code);
        EXPECT_EQ(result->exception, c.text);
        EXPECT_EQ(result->nb_results, c.nb_results);
        // Keep-connection is off by default, so the slot is closed after the good reply as well as
        // after the failures.
        EXPECT_EQ(h->sockets[0], -1);
        expect_slots_sound(h.get());
    }
}

TEST_F(RuxClientHandle, PingReturnsTheProtocolVersion)
{
    struct Case {
        const char *reply;
        int32_t version;
        const char *text;
    };
    // The version counts only if OK follows: "ping_version=7" without it is a socket error and the
    // 7 is not returned. A complete reply without a version line gives -1 with an empty text, so
    // the text shows that the exchange itself went through.
    for (const Case &c : {Case{"ping_version=1\nOK\n", 1, ""}, Case{"OK\n", -1, ""},
                          Case{"ping_version=7\n", RUX_CLIENT_SOCKET_ERROR, "SOCKET ERROR"}}) {
        SCOPED_TRACE(c.reply);
        fake_query_server::server server({answer({c.reply})});
        Handle h = handle_on({server.port()});
        EXPECT_EQ(ping_rux_client_handle(result.get(), h.get()), c.version);
        EXPECT_EQ(result->exception, c.text);
        EXPECT_EQ(server.requests(), std::vector<std::string>{"PING ENDRQ"});
    }
}

TEST_F(RuxClientHandle, KeepConnectionSendsOnTheOpenConnection)
{
    const std::string one = "NB_DOC=1\nurl=a\nOK\n";
    {
        // The outer list holds one session per connection, the strings inside answer() are the
        // replies given on that connection. Here each request has to come on a connection of its
        // own.
        fake_query_server::server server({answer({one}), answer({one})});
        Handle h = handle_on({server.port()});
        for (int i = 0; i < 2; i++) {
            EXPECT_EQ(raw_query_rux_client_handle(result.get(), "FSEARCH a ENDRQ", h.get()), 1);
            EXPECT_EQ(h->sockets[0], -1);
        }
        EXPECT_EQ(server.connections(), 2);
    }
    // Two exchanges on one connection; the server then closes it, which the third exchange
    // finds out (-3, slot closed); the fourth connects anew.
    fake_query_server::server server({answer({one, TWO_DOCS}), answer({one})});
    Handle h = handle_on({server.port()});
    set_keep_connection_rux_client_handle(h.get(), 1);
    EXPECT_EQ(raw_query_rux_client_handle(result.get(), "FSEARCH a ENDRQ", h.get()), 1);
    // The descriptor is remembered so that the second exchange can be seen to use the same one.
    const int32_t socket = h->sockets[0];
    EXPECT_GT(socket, 0);
    EXPECT_EQ(raw_query_rux_client_handle(result.get(), "FSEARCH b ENDRQ", h.get()), 2);
    EXPECT_EQ(h->sockets[0], socket);
    // The equal descriptor is not proof enough, because a closed number is often handed out again
    // for the next socket. The server's own count shows that there was no second connection.
    EXPECT_EQ(server.connections(), 1);
    expect_slots_sound(h.get());
    EXPECT_EQ(raw_query_rux_client_handle(result.get(), "FSEARCH c ENDRQ", h.get()), RUX_CLIENT_SOCKET_ERROR);
    EXPECT_EQ(h->sockets[0], -1);
    expect_slots_sound(h.get());
    // The slot closed by the failure is what lets this exchange connect again; the handle needs no
    // reset in between.
    EXPECT_EQ(raw_query_rux_client_handle(result.get(), "FSEARCH d ENDRQ", h.get()), 1);
    EXPECT_EQ(server.connections(), 2);
    // "FSEARCH c" is missing: the request that met the closed connection is not sent again by the
    // handle, so a caller who still wants the answer must repeat it.
    EXPECT_EQ(server.requests(), (std::vector<std::string>{"FSEARCH a ENDRQ", "FSEARCH b ENDRQ", "FSEARCH d ENDRQ"}));

    // Removing a server with an open connection closes it and moves the later slots down.
    fake_query_server::server other({answer({one})});
    ASSERT_EQ(add_server_rux_client_handle(h.get(), "127.0.0.1", other.port()), 1);
    // Makes slot 1, the server just added, the next in turn.
    h->last_server = 0;
    EXPECT_EQ(raw_query_rux_client_handle(result.get(), "FSEARCH e ENDRQ", h.get()), 1);
    EXPECT_GT(h->sockets[1], 0);
    rm_server_rux_client_handle(h.get(), 0);
    ASSERT_EQ(h->nb_servers, 1u);
    // Port, socket and reader move down together. The connection opened in slot 1 is still open in
    // slot 0, so the removal closed only the removed server's own.
    EXPECT_EQ(h->ports[0], other.port());
    EXPECT_GT(h->sockets[0], 0);
    expect_slots_sound(h.get());
}

TEST_F(RuxClientHandle, GetDocReadsUpToTheEndLine)
{
    // One text serves all cases. It is filled with "old" before each fetch, which shows that a
    // fetch replaces the content even when it reads nothing, as after the hang-up.
    Text text(init_d_string(10));
    struct Case {
        const char *name;
        session step;
        int ok;
        const char *text;
    };
    // A whole document ends at the _END_DOC line, which is not part of the text, and "after" is
    // not read into it. Empty lines stay and CR LF becomes LF. Without the end line the fetch
    // returns 0 but leaves the lines it got, so the text alone does not tell a cut document from a
    // whole one.
    const std::vector<Case> cases = {
        {"whole", answer({"line one\n\nline two\r\n_END_DOC\nafter\n"}), 1, "line one\n\nline two\n"},
        {"cut short", answer({"line one\n"}), 0, "line one\n"},
        {"paused", pause("line one\n"), 0, "line one\n"},
        {"hang up", hang_up(), 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fake_query_server::server server({c.step});
        Handle h = handle_on({server.port()});
        strcpy_d_string(text.get(), "old");
        EXPECT_EQ(get_doc_from_url_rux_client_handle(text.get(), "http://x/1", h.get()), c.ok);
        EXPECT_STREQ(get_buff_d_string(text.get()), c.text);
        // The request is the word GETDOC and the url as given, without the ENDRQ that ends a
        // search or a ping.
        EXPECT_EQ(server.requests(), std::vector<std::string>{"GETDOC http://x/1"});
        EXPECT_EQ(h->sockets[0], -1);
    }
    // Keep-connection keeps it after a whole document only.
    fake_query_server::server server({answer({"a\n_END_DOC\n", "b\n_END_DOC\n"})});
    Handle h = handle_on({server.port()});
    set_keep_connection_rux_client_handle(h.get(), 1);
    EXPECT_EQ(get_doc_from_url_rux_client_handle(text.get(), "u1", h.get()), 1);
    EXPECT_GT(h->sockets[0], 0);
    EXPECT_EQ(get_doc_from_url_rux_client_handle(text.get(), "u2", h.get()), 1);
    EXPECT_STREQ(get_buff_d_string(text.get()), "b\n");
    EXPECT_EQ(server.connections(), 1);

    // Keep-connection with the chosen server's slot closed: the fetch moves on to the next
    // server before it connects.
    fake_query_server::server first({answer({"a\n_END_DOC\n"})});
    fake_query_server::server second({answer({"b\n_END_DOC\n"})});
    Handle moving = handle_on({first.port(), second.port()});
    set_keep_connection_rux_client_handle(moving.get(), 1);
    moving->last_server = 1;   // server 0 comes next, with no open connection
    EXPECT_EQ(get_doc_from_url_rux_client_handle(text.get(), "u3", moving.get()), 1);
    EXPECT_STREQ(get_buff_d_string(text.get()), "b\n");
    // Server 0 was chosen and then passed over, so the rotation stands at 1 and the text is the
    // "b" of the second server. The first server saw no connection attempt.
    EXPECT_EQ(moving->last_server, 1);
    EXPECT_EQ(first.connections(), 0);
    EXPECT_GT(moving->sockets[1], 0);
    expect_slots_sound(moving.get());

    Handle none = handle_on({});
    // A fetch answers only 1 or 0 here: having no servers and being refused by the only one look
    // the same to the caller.
    EXPECT_EQ(get_doc_from_url_rux_client_handle(text.get(), "u", none.get()), 0);
    Handle refused = handle_on({closed_port()});
    EXPECT_EQ(get_doc_from_url_rux_client_handle(text.get(), "u", refused.get()), 0);
}

TEST_F(RuxClientHandle, RequestsWithLineEndsAreNeverSent)
{
    // There is one session only. Had a refused line been sent, it would have used that up and the
    // valid request at the end would go unanswered.
    fake_query_server::server server({answer({TWO_DOCS})});
    Handle h = handle_on({server.port()});
    Text text(init_d_string(10));
    // A request is one line on the connection, so a line feed inside it would split it in two and
    // the rest would be read as a request of its own. A carriage return is refused as well.
    for (const char *line : {"FSEARCH a ENDRQ\nGETDOC /etc/passwd", "FSEARCH a\r ENDRQ"}) {
        // The code is the one for having no server, although a live one is listed; only the text
        // "INVALID REQUEST" tells the two apart.
        EXPECT_EQ(raw_query_rux_client_handle(result.get(), line, h.get()), RUX_CLIENT_NO_SERVER);
        EXPECT_EQ(result->exception, "INVALID REQUEST");
        EXPECT_EQ(get_doc_from_url_rux_client_handle(text.get(), line, h.get()), 0);
    }
    // The line is checked before a server is chosen, so a refused request takes no turn in the
    // rotation.
    EXPECT_EQ(h->last_server, -1);
    EXPECT_EQ(raw_query_rux_client_handle(result.get(), "FSEARCH a ENDRQ", h.get()), 2);
    EXPECT_EQ(server.connections(), 1);
}

TEST_F(RuxClientHandle, QuerySendsItsRenderingAndReadsInterimTermsToTheEnd)
{
    rux_client_query *query = init_rux_client_query();
    ASSERT_EQ(add_query_rux_client_query(query, "cats", nullptr, 0, nullptr, 0, 1), 1);
    Text line(init_d_string(100));
    // The expected line is rendered by the same function a caller would use. The test thus holds
    // the handle to sending exactly this rendering and does not depend on how the rendering is
    // spelled.
    ASSERT_EQ(to_string_rux_client_query(line.get(), query), 1);
    {
        fake_query_server::server server({answer({TWO_DOCS})});
        Handle h = handle_on({server.port()});
        EXPECT_EQ(query_rux_client_handle(result.get(), query, h.get()), 2);
        EXPECT_EQ(server.requests(), std::vector<std::string>{get_buff_d_string(line.get())});
    }
    // An interim-search reply ends with END_INFO and no OK: the exchange reads to the end of
    // the stream, and succeeds only when END_INFO came last.
    ASSERT_EQ(set_isearch_terms_rux_client_query(query, "ca,do"), 1);
    struct Case {
        const char *reply;
        int32_t code;
        const char *info;
    };
    // END_INFO is not stored with the terms. A term after it is still kept but makes the exchange
    // fail, as in the second case. The third shows that an OK line ends the reply with success
    // too. The terms are not documents, so success returns 0.
    for (const Case &c : {Case{"cat 3\ndog 1\nEND_INFO\n", 0, "cat 3\ndog 1\n"},
                          Case{"cat 3\nEND_INFO\ndog 1\n", RUX_CLIENT_SOCKET_ERROR, "cat 3\ndog 1\n"},
                          Case{"cat 3\nOK\n", 0, "cat 3\n"}}) {
        SCOPED_TRACE(c.reply);
        fake_query_server::server server({answer({c.reply})});
        Handle h = handle_on({server.port()});
        EXPECT_EQ(query_rux_client_handle(result.get(), query, h.get()), c.code);
        EXPECT_EQ(result->isearch_info, c.info);
        EXPECT_EQ(result->nb_results, 0);
    }
    rm_rux_client_query(query);
}

// In-memory mode over an index built here: the reply the server's own writer gives, read
// back, with no socket.
class RuxClientHandleInMemory : public default_protocol_fixture::DefaultProtocolTest {
  protected:
    void SetUp() override
    {
        ASSERT_EQ(register_qvltk_kinds(), 1);
        // The normalizer is global to the process. It is cleared before and after each test so
        // that no test works with one left by another.
        set_global_character_normalizer(nullptr);
    }
    void TearDown() override { set_global_character_normalizer(nullptr); }

    // Builds an index over docs, writes it under the returned prefix and frees it, so the handles
    // under test load it from its files and share nothing with the build.
    std::string build(const std::vector<builder_test::Doc> &docs)
    {
        const std::string prefix = dir.at("idx");
        builder_test::Source source{docs};
        builder_test::Builder b = builder_test::make_builder(prefix);
        // The builder is given the address of the local source, which therefore has to live until
        // build_rux has returned.
        set_callback_coll_callback_rux_builder(b.get(), builder_test::Source::serve, &source);
        // Keeps the build's standard output out of the test log. Each capture must be closed by
        // GetCapturedStdout before another can start.
        testing::internal::CaptureStdout();
        rux *index = build_rux(b.get(), nullptr);
        testing::internal::GetCapturedStdout();
        EXPECT_NE(index, nullptr);
        // The two calls report success differently: save_rux with 0, create_mmap_rux with 1.
        EXPECT_EQ(save_rux(prefix.c_str(), index), 0);
        EXPECT_EQ(create_mmap_rux(index, prefix.c_str()), 1);   // P.sidx and P.salph for level 2
        rm_rux(index, 0);
        return prefix;
    }

    qv_test::ScratchDir dir;
    Result result{init_rux_client_query_result()};
};

// The word is put between the quotes as it stands, so it must not contain a quote itself.
std::string search_line(const std::string &word)
{
    return "FSEARCH FROM=0 TO=99 FROMDATE=0 TODATE=99999999 SORT=0 BLNDISP=0 TYPE=\"body\" QUERY=\"" + word +
           "\" ENDTYPE ENDRQ";
}

TEST_F(RuxClientHandleInMemory, AnswersFromItsOwnIndexAndEmptiesTheResult)
{
    using builder_test::xml_doc;
    // "cats" is in the body of u1 and u2, "birds" in that of u3 only, which gives the counts of 2
    // and 1 below.
    const std::string prefix = build({xml_doc("u1", "One", "cats and dogs", "en"),
                                      xml_doc("u2", "Two", "only cats", "fr"),
                                      xml_doc("u3", "Three", "birds", "en")});
    const std::string salph = prefix + ".salph";
    struct Case {
        int32_t level;
        const char *salph;
    };
    // Level 2 maps P.sidx, whose word table is mapped from P.salph.
    for (const Case &c : {Case{0, nullptr}, Case{2, salph.c_str()}}) {
        SCOPED_TRACE(c.level);
        SCOPED_TRACE(c.salph != nullptr ? "mapped word table" : "word table read");
        Handle h(init_rux_client_handle());
        ASSERT_EQ(set_in_memory_rux_client_handle(h.get(), prefix.c_str(), c.level, nullptr, c.salph, 1), 1);
        EXPECT_EQ(h->in_memory, 1);
        // The index pool exists only at level 2 and the word table's pool only when a .salph path
        // was given; at level 0 without a path both stay null.
        EXPECT_EQ(h->index_pool != nullptr, c.level == 2);
        EXPECT_EQ(h->alph_pool != nullptr, c.salph != nullptr);
        // A handle already in memory mode refuses to be set up again, and the searches below show
        // that it still answers from its first index.
        EXPECT_EQ(set_in_memory_rux_client_handle(h.get(), prefix.c_str(), c.level, nullptr, nullptr, 1), 0);
        // The second round must again give 2 and not 4, as the result is reused.
        for (int round = 0; round < 2; round++) {
            EXPECT_EQ(raw_query_rux_client_handle(result.get(), search_line("cats").c_str(), h.get()), 2);
            EXPECT_EQ(result->total, 2);
            EXPECT_EQ(result->nb_results, 2);
        }
        Text url(init_d_string(10));
        std::vector<std::string> urls;
        for (int32_t i = 0; i < result->nb_results; i++) {
            ASSERT_EQ(get_info_field_value_rux_client_query_result(result.get(), i, "url", url.get()), 1);
            urls.emplace_back(get_buff_d_string(url.get()));
        }
        // Sorted because the test is about which documents are found, not about their order.
        std::sort(urls.begin(), urls.end());
        EXPECT_EQ(urls, (std::vector<std::string>{"u1", "u2"}));

        rux_client_query *query = init_rux_client_query();
        const char *body[] = {"body"};
        ASSERT_EQ(add_query_rux_client_query(query, "birds", body, 1, nullptr, 0, 1), 1);
        EXPECT_EQ(query_rux_client_handle(result.get(), query, h.get()), 1);
        rm_rux_client_query(query);
        // A request that does not parse runs nothing, and nothing of the last reply stays.
        EXPECT_EQ(raw_query_rux_client_handle(result.get(), "NOT A REQUEST", h.get()), 0);
        // A line that does not parse returns 0, the same as a search without hits, and not a
        // failure code.
        EXPECT_EQ(result->nb_results, 0);
        EXPECT_EQ(ping_rux_client_handle(result.get(), h.get()), -1);
    }
    Handle missing(init_rux_client_handle());
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(set_in_memory_rux_client_handle(missing.get(), dir.at("absent").c_str(), 0, nullptr, nullptr, 1), 0);
    // A failed load leaves the handle outside memory mode and without an engine, not half set up.
    EXPECT_EQ(missing->in_memory, 0);
    EXPECT_EQ(missing->engine, nullptr);
}


// Refused requests leave an in-memory handle's result as empty as a socket handle's: no
// documents of the last reply stay beside the -1, and a line with a line end is not run.
TEST_F(RuxClientHandleInMemory, RefusedRequestsEmptyTheResult)
{
    Handle h(init_rux_client_handle());
    // No index is named. None is needed, because the requests below are refused before a search
    // would run.
    ASSERT_EQ(set_in_memory_rux_client_handle(h.get(), nullptr, 0, nullptr, nullptr, 1), 1);
    const std::string stale = TWO_DOCS;
    const std::vector<std::pair<const char *, std::function<int32_t()>>> refused = {
        {"no query", [&] { return query_rux_client_handle(result.get(), nullptr, h.get()); }},
        {"no line", [&] { return raw_query_rux_client_handle(result.get(), nullptr, h.get()); }},
        {"line feed", [&] { return raw_query_rux_client_handle(result.get(), (search_line("a") + "\nPING ENDRQ").c_str(), h.get()); }},
        {"carriage return", [&] { return raw_query_rux_client_handle(result.get(), "FSEARCH a\r ENDRQ", h.get()); }},
    };
    for (const auto &[name, run] : refused) {
        SCOPED_TRACE(name);
        // Gives each case the same start: the exception text of the case before is gone, then two
        // documents are read in.
        clear_rux_client_query_result(result.get());
        ASSERT_EQ(parse_lines_rux_client_query_result(result.get(), stale.data(), stale.size()), 1);
        // Without documents present beforehand, the zeros checked after the refusal would prove
        // nothing.
        ASSERT_EQ(result->nb_results, 2);
        EXPECT_EQ(run(), RUX_CLIENT_NO_SERVER);
        EXPECT_EQ(result->exception, "INVALID REQUEST");
        EXPECT_EQ(result->nb_results, 0);
        EXPECT_EQ(result->total, 0);
    }
}

}  // namespace
