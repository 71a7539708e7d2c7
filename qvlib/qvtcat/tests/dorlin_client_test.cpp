// The categories and concepts server client's handle against a scripted server: the
// connection of every protocol version, the liveness check of a kept connection, server
// choice, the error query, malformed and silent servers, and the servers file.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "dorlin_exchange_fixture.h"
#include "fake_dorlin_server.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_diag.h"
#include "qvtcat/dorlin_client/dorlin_client.h"
#include "qvtest/qv_test_support.h"

namespace {

namespace fds = fake_dorlin_server;
using strings = std::vector<std::string>;
using dorlin_exchange_fixture::ErrorCapture;

// A client of one fake server; short read time-outs so that a silent server ends a test
// quickly (the fake server itself waits for seconds).
struct Client {
    // Runs before the constructor body, so the handle exists when the servers and time-outs are
    // set on it. The struct owns the handle, and copying is deleted below so that two objects
    // cannot free the same one.
    dorlin_client *c = init_dorlin_client();
    explicit Client(int port = 0, int32_t keep = 0)
    {
        // Port 0 leaves the server list empty, for tests that add servers themselves or expect an
        // operation without one to fail.
        if (port > 0)
            add_server_dorlin_client(c, "127.0.0.1", port);
        set_keep_connection_dorlin_client(c, keep);
        set_timeout_dorlin_client(c, 2000000);
        set_read_timeout_dorlin_client(c, 2000000);
    }
    ~Client() { free_dorlin_client(c); }
    Client(const Client &) = delete;
    Client &operator=(const Client &) = delete;
    // Lets a Client be passed straight to the C-style functions, while operator-> below reaches
    // the handle's own fields such as socket and minor_version.
    operator dorlin_client *() const { return c; }
    dorlin_client *operator->() const { return c; }
};

// Collects the first n names through one of the indexed getters. n must not exceed the number of
// names held: past the end a getter returns null, and building a std::string from null is
// undefined.
strings projects(uint32_t n, const char *(*get)(const dorlin_client *, uint32_t), const dorlin_client *c)
{
    strings names;
    for (uint32_t i = 0; i < n; i++)
        names.push_back(get(c, i));
    return names;
}

const strings MCAT = {"news", "sport"};
const strings CONCEPTS = {"people"};
// Three names, so index 2 is the last valid one and index 3 is the first past the end, which the
// version test relies on.
const strings KOWA = {"facts", "events", "dates"};

// ---------------------------------------------------------------- connection by version

struct VersionCase {
    int major, minor;
    // False up to 3.6 and true from 3.7 on, 4.x included.
    bool kowa;   // the rule-language list is asked for
};
// The rows sit on both sides of the steps in behaviour, 3.4 and 3.5 for the version check, 3.6 and
// 3.7 for the third list. 3.10 shows that the minor version is a whole number, ten, and not a
// decimal fraction below 3.9.
const VersionCase kVersions[] = {
    {2, 9, false},  {3, 4, false},  {3, 5, false},  {3, 6, false}, {3, 7, true},  {3, 9, true},
    {3, 10, true},  {3, 13, true},  {3, 14, true},  {3, 15, true}, {4, 0, true},  {4, 2, true},
};

TEST(DorlinClient, ConnectsAndListsProjectsAtEveryVersion)
{
    for (const VersionCase &v : kVersions) {
        SCOPED_TRACE(std::to_string(v.major) + "." + std::to_string(v.minor));
        fds::server server({fds::connection(v.major, v.minor, MCAT, CONCEPTS, KOWA)});
        Client client(server.port());
        ASSERT_EQ(load_all_projects_dorlin_client(client), 0);
        strings want = {"LIST_MCAT_PROJECTS", "LIST_CONCEPTS_PROJECTS"};
        if (v.kowa)
            want.push_back("LIST_KOWA_PROJECTS");
        // Compares the full sequence, so a list asked for out of order, twice, or from a server
        // too old for it fails the test.
        EXPECT_EQ(server.commands(0), want);
        EXPECT_EQ(client->major_version, v.major);
        EXPECT_EQ(client->minor_version, v.minor);
        EXPECT_EQ(projects(get_number_of_mcat_projects_dorlin_client(client), get_mcat_project_dorlin_client, client),
                  MCAT);
        EXPECT_EQ(projects(get_number_of_concepts_projects_dorlin_client(client), get_concepts_project_dorlin_client,
                           client),
                  CONCEPTS);
        EXPECT_EQ(get_number_of_kowa_projects_dorlin_client(client), v.kowa ? KOWA.size() : 0u);
        if (v.kowa) {
            EXPECT_STREQ(get_kowa_project_dorlin_client(client, 2), "dates");
        }
        // Null for both kinds of server: index 3 is one past the three names, and for an older
        // server the list is empty.
        EXPECT_EQ(get_kowa_project_dorlin_client(client, 3), nullptr);
        EXPECT_EQ(client->socket, -1);   // not kept: closed at the end
        // The conditional operator binds more loosely than ||, so the whole version test selects 1
        // or 0. 4.0 gives 1 through its major version alone, although its minor version is below
        // 5; 3.4 gives 0.
        EXPECT_EQ(is_version_3_5_dorlin_client(client), v.major > 3 || (v.major == 3 && v.minor >= 5) ? 1 : 0);
    }
}

TEST(DorlinClient, StartsAtVersion315WithNothingOpen)
{
    Client client;
    EXPECT_EQ(client->major_version, 3);
    EXPECT_EQ(client->minor_version, 15);
    // A handle that has never connected holds 0, whereas one whose connection was closed, or whose
    // attempt failed, holds -1.
    EXPECT_EQ(client->socket, 0);
    EXPECT_EQ(client->timeout, 2000000u);
    EXPECT_EQ(get_number_of_mcat_projects_dorlin_client(client), 0u);
    // A bare handle is needed to see the defaults, because the Client constructor overwrites both
    // time-outs.
    dorlin_client *fresh = init_dorlin_client();
    EXPECT_EQ(fresh->timeout, DORLIN_DEFAULT_TIMEOUT);
    EXPECT_EQ(fresh->read_timeout, DORLIN_DEFAULT_TIMEOUT);
    EXPECT_EQ(fresh->keep_connection, 0);
    free_dorlin_client(fresh);
}

TEST(DorlinClient, NumberedNamesMayOmitTheBlankAndKeepTheirOwnBlanks)
{
    // The first entry has no blank after its dot, the second has blanks before its number and
    // several after the dot, and the third has a negative number. All three are accepted. The
    // current project, x, is not among the names, and that does not make the list fail.
    const std::string mcat = "NB_MCAT_PROJECTS: 3\n1.first\n 2.   second one \n-3. third\nCURRENT_MCAT_PROJECT: x\nOK\n";
    fds::server server({{fds::greeting(3, 6),
                         {{"LIST_MCAT_PROJECTS", mcat},
                          {"LIST_CONCEPTS_PROJECTS", fds::project_list("CONCEPTS", {}, "OK\n")}}}});
    Client client(server.port());
    ASSERT_EQ(load_all_projects_dorlin_client(client), 0);
    // Blanks between the dot and the name are dropped, but the one after "second one" belongs to
    // the name and stays.
    EXPECT_EQ(projects(3, get_mcat_project_dorlin_client, client), (strings{"first", "second one ", "third"}));
    EXPECT_EQ(get_number_of_concepts_projects_dorlin_client(client), 0u);
}

TEST(DorlinClient, ListsAreFetchedOnceWhileTheServerListsACategoriser)
{
    // The second session has a greeting and no steps, so a client that asked for the lists again
    // would find no scripted reply.
    fds::server server({fds::connection(3, 15, MCAT, CONCEPTS, KOWA), {fds::greeting(3, 15), {}}});
    Client client(server.port());
    ASSERT_EQ(load_all_projects_dorlin_client(client), 0);
    ASSERT_EQ(load_all_projects_dorlin_client(client), 0);
    EXPECT_EQ(server.connections(), 2);
    EXPECT_TRUE(server.commands(1).empty());   // greeting only
    // Still three, not six: the second load neither emptied the list nor appended to it.
    EXPECT_EQ(get_number_of_kowa_projects_dorlin_client(client), 3u);
}

TEST(DorlinClient, ListsAreFetchedAgainWhileNoCategoriserIsListed)
{
    // The rule-language list of the first connection goes before the second fills it.
    fds::server server({fds::connection(3, 15, {}, CONCEPTS, {"old"}), fds::connection(3, 15, {}, {}, KOWA)});
    Client client(server.port());
    ASSERT_EQ(load_all_projects_dorlin_client(client), 0);
    EXPECT_EQ(get_number_of_kowa_projects_dorlin_client(client), 1u);
    ASSERT_EQ(load_all_projects_dorlin_client(client), 0);
    EXPECT_EQ(server.commands(1), (strings{"LIST_MCAT_PROJECTS", "LIST_CONCEPTS_PROJECTS", "LIST_KOWA_PROJECTS"}));
    // Had "old" survived, it would come first here and push "dates" out of the three names
    // compared.
    EXPECT_EQ(projects(3, get_kowa_project_dorlin_client, client), KOWA);
    // The list went from one name to none, so a refetch that returns nothing also clears what was
    // there.
    EXPECT_EQ(get_number_of_concepts_projects_dorlin_client(client), 0u);
}

TEST(DorlinClient, SkipsLinesBeforeTheOkThatEndsGreetingAndLists)
{
    // At 3.6 the rule-language list is not asked for, so the concepts list is the last one and its
    // reply has to carry the closing OK.
    fds::session s = fds::connection(3, 6, MCAT, CONCEPTS, {});
    // An empty line comes before the greeting text, some lines end in CR LF and others in LF
    // alone, and "motd" stands between the version and the OK.
    s.greeting = "\r\n" + std::string(DORLIN_GREETING) + "\r\nProtocol version 3.6\nmotd\nOK\n";
    // Step 0 answers the categoriser list and step 1 the concepts list, in the order the client
    // asks.
    s.steps[1].reply = fds::project_list("CONCEPTS", CONCEPTS, "some\nthing\nOK\n");
    fds::server server({s});
    Client client(server.port());
    EXPECT_EQ(load_all_projects_dorlin_client(client), 0);
}

TEST(DorlinClient, VersionQueriesConnectAndCloseUnlessKept)
{
    // The two sessions report different versions, 3.12 and 4.1, so the values returned show which
    // greeting each query read.
    fds::server server({fds::connection(3, 12, MCAT, CONCEPTS, KOWA), {fds::greeting(4, 1), {}}});
    Client client(server.port());
    EXPECT_EQ(get_major_version_dorlin_client(client), 3);
    EXPECT_EQ(client->socket, -1);
    // With keep off the major version query has already closed its connection, so this one opens
    // another and gets 1, not the 12 that went with the 3 above. Two separate queries may
    // therefore describe two different greetings.
    EXPECT_EQ(get_minor_version_dorlin_client(client), 1);   // the second greeting's
    EXPECT_EQ(client->major_version, 4);
    EXPECT_EQ(get_major_version_dorlin_client(client), -1);  // no third session: the server closes
}

// ---------------------------------------------------------------- keep-connection and liveness

struct PingCase {
    const char *name;
    const char *reply;   // to PING; null: the server has shut its side by then
    int connections;     // after the second operation
};
// Only an OK lets the connection be reused, and lines in front of it are skipped. An ERROR or the
// end of the stream leads to a second connection, not to a failed operation.
const PingCase kPings[] = {
    {"ok reuses the connection", "OK\n", 1},
    {"stale lines are skipped", "NB_MCAT_PROJECTS: 1\n1. x\nEND_MSG\nOK\n", 1},
    {"error reconnects", "ERROR\n", 2},
    {"end reconnects", nullptr, 2},
};

TEST(DorlinClient, KeptConnectionIsCheckedWithPingBeforeReuse)
{
    for (const PingCase &p : kPings) {
        SCOPED_TRACE(p.name);
        std::vector<fds::step> more;
        if (p.reply != nullptr)
            more.push_back({"PING", p.reply});
        // A session that is to answer PING must stay open after its last step. Without a PING
        // reply the server closes instead, and the client meets the end of the stream on its kept
        // connection.
        const fds::session_end end = p.reply != nullptr ? fds::session_end::hold : fds::session_end::close;
        // The second session greets as 3.14, so minor_version tells afterwards whether the client
        // reused the 3.15 connection or opened a new one.
        fds::server server({fds::connection(3, 15, MCAT, CONCEPTS, KOWA, more, end),
                            {fds::greeting(3, 14), {}, fds::session_end::hold}});
        Client client(server.port(), 1);
        ASSERT_EQ(load_all_projects_dorlin_client(client), 0);
        EXPECT_GT(client->socket, 0);   // kept
        ASSERT_EQ(load_all_projects_dorlin_client(client), 0);
        EXPECT_EQ(server.connections(), p.connections);
        EXPECT_EQ(client->minor_version, p.connections == 1 ? 15 : 14);   // a new greeting only on reconnection
        EXPECT_GT(client->socket, 0);
        // Holds for the closed session too: the client sends PING before it learns that the other
        // side has gone.
        EXPECT_EQ(server.commands(0).back(), "PING");
        // Empty in both outcomes, either because there was no second connection or because the
        // lists already held were not fetched again.
        EXPECT_TRUE(server.commands(1).empty());
    }
}

TEST(DorlinClient, WithoutKeepEveryOperationConnectsAfresh)
{
    fds::server server({fds::connection(3, 15, MCAT, CONCEPTS, KOWA), {fds::greeting(3, 15), {}}});
    Client client(server.port());
    ASSERT_EQ(load_all_projects_dorlin_client(client), 0);
    EXPECT_EQ(client->socket, -1);
    ASSERT_EQ(load_all_projects_dorlin_client(client), 0);
    // The totals are read once the server has stopped, so no command can be added to them
    // afterwards.
    server.stop();
    EXPECT_EQ(server.connections(), 2);
    EXPECT_EQ(server.all_commands().size(), 3u);   // the lists; never a PING
}

TEST(DorlinClient, SwitchingKeepOffClosesAtTheNextOperation)
{
    // The one scripted PING serves the second load, which still finds the connection open and
    // checks it although keep is off by then.
    fds::server server({fds::connection(3, 15, MCAT, CONCEPTS, KOWA, {{"PING", "OK\n"}}, fds::session_end::hold)});
    Client client(server.port(), 1);
    ASSERT_EQ(load_all_projects_dorlin_client(client), 0);
    set_keep_connection_dorlin_client(client, 0);
    ASSERT_EQ(load_all_projects_dorlin_client(client), 0);   // reuses, then closes
    EXPECT_EQ(client->socket, -1);
    EXPECT_EQ(server.connections(), 1);
}

// ---------------------------------------------------------------- server choice

TEST(DorlinClient, ChoosesOneOfSeveralServersPerOperation)
{
    // The three scripts are identical, so the operation succeeds whichever server is chosen.
    fds::server a({fds::connection(3, 15, MCAT, CONCEPTS, KOWA)});
    fds::server b({fds::connection(3, 15, MCAT, CONCEPTS, KOWA)});
    fds::server c({fds::connection(3, 15, MCAT, CONCEPTS, KOWA)});
    fds::server *servers[] = {&a, &b, &c};
    Client client;
    for (fds::server *one : servers)
        ASSERT_EQ(add_server_dorlin_client(client, "127.0.0.1", one->port()), 0);
    EXPECT_EQ(client->nb_servers, 3u);
    ASSERT_EQ(load_all_projects_dorlin_client(client), 0);
    ASSERT_LT(client->last_server, 3u);
    // The choice is not fixed in advance, so the test takes the index from last_server and
    // requires one connection there and none at the other two.
    for (uint32_t i = 0; i < 3; i++)
        EXPECT_EQ(servers[i]->connections(), i == client->last_server ? 1 : 0) << i;
}

TEST(DorlinClient, TriesOnlyTheChosenServer)
{
    Client client;
    add_server_dorlin_client(client, "127.0.0.1", fds::closed_port());
    EXPECT_EQ(load_all_projects_dorlin_client(client), -1);
    EXPECT_EQ(client->socket, -1);
    // An empty server list makes both the load and the version query return -1, the same result as
    // a refused connection.
    Client none;
    EXPECT_EQ(load_all_projects_dorlin_client(none), -1);
    EXPECT_EQ(get_major_version_dorlin_client(none), -1);
}

// A loopback listener that never accepts and whose queue of connections is full: the
// kernel then drops further connection requests, so a connect to it only ever waits.
struct FullListener {
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    std::vector<int> queued;
    int port = -1;
    // EXPECT is used here because the ASSERT macros return from the function, which a constructor
    // does not allow. A failed setup is caught by the test's own checks on port and queued.
    FullListener()
    {
        // Value-initialised, so the port is 0 and the kernel picks a free one, which
        // skt_local_port reads back after the bind.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(bind(listener, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
        EXPECT_EQ(listen(listener, 0), 0);
        port = skt_local_port(listener);
        // Fill the queue: connections go in until one is left waiting (or is refused).
        for (int i = 0; i < 8; i++) {
            const int one = skt_open_with_timeout("127.0.0.1", port, 100000);
            // A failed connect is the sign that the queue is full, and the loop ends with fewer
            // than eight sockets held.
            if (one < 0)
                break;
            queued.push_back(one);
        }
    }
    // The queued sockets must stay open until the test is over, since they are what keeps the
    // queue full.
    ~FullListener()
    {
        for (const int one : queued)
            skt_close(one);
        skt_close(listener);
    }
    FullListener(const FullListener &) = delete;
    FullListener &operator=(const FullListener &) = delete;
};

TEST(DorlinClient, AServerThatNeverAcceptsFailsWithinTheGreetingTimeOut)
{
    FullListener full;
    ASSERT_GT(full.port, 0);
    // Eight would mean that every attempt got through, and then the client's connect below might
    // succeed and show nothing about waiting.
    ASSERT_LT(full.queued.size(), 8u);   // the queue did fill up
    Client client(full.port, 1);
    // Only the connection time-out is shortened. The read time-out keeps the Client's 2000000, so
    // the quick failure comes from this setting.
    set_timeout_dorlin_client(client, 200000);
    EXPECT_EQ(load_all_projects_dorlin_client(client), -1);
    EXPECT_EQ(client->socket, -1);
}

// ---------------------------------------------------------------- the error query

TEST(DorlinClient, ErrorQueryCollectsLinesUpToEndMsg)
{
    struct Case {
        const char *reply;
        int reported;
        const char *text;
    };
    // Lines are joined with nothing between them, so "Unknown project" and "number 7" give
    // "Unknown projectnumber 7". The end mark is matched by its first characters: "END_MSG
    // trailing" and "END_MSGS" both end the text. An empty line before "only" adds nothing, and an
    // immediate end mark means no error.
    const Case cases[] = {
        {"END_MSG\n", 0, ""},
        {"Unknown project\nnumber 7\nEND_MSG trailing\n", 1, "Unknown projectnumber 7"},
        {"\r\nonly\r\nEND_MSGS\n", 1, "only"},
    };
    for (const Case &one : cases) {
        SCOPED_TRACE(one.reply);
        fds::server server(
            {fds::connection(3, 5, MCAT, CONCEPTS, {}, {{"GET_ERROR", one.reply}, {"PING", "OK\n"}}, fds::session_end::hold)});
        Client client(server.port(), 1);
        ASSERT_EQ(load_all_projects_dorlin_client(client), 0);
        // Set up after the load, so it holds just what the error query itself reports.
        ErrorCapture errors;
        EXPECT_EQ(get_error_message_from_server_dorlin_client(client), one.reported);
        EXPECT_STREQ(get_latest_error_message_dorlin_client(client), one.text);
        // The query stores the text in the handle and raises no diagnostic of its own.
        // check_server_error_dorlin_client, tested next, is the call that passes the text on.
        EXPECT_EQ(errors.text(), "");
        EXPECT_EQ(load_all_projects_dorlin_client(client), 0);   // still in step: PING answered
        EXPECT_EQ(server.connections(), 1);
    }
}

TEST(DorlinClient, ExchangesReportTheServerErrorAndFail)
{
    fds::server server({fds::connection(3, 9, MCAT, CONCEPTS, KOWA, {{"GET_ERROR", "bad doc\nEND_MSG\n"}},
                                        fds::session_end::hold)});
    Client client(server.port(), 1);
    ASSERT_EQ(load_all_projects_dorlin_client(client), 0);
    ErrorCapture errors;
    // Runs the same query, but turns a non-empty answer into -1 and a diagnostic carrying the
    // server's text.
    EXPECT_EQ(check_server_error_dorlin_client(client), -1);
    EXPECT_EQ(errors.text(), "bad doc");
}

TEST(DorlinClient, OlderServersHaveNoErrorQuery)
{
    // 3.4 is the last version in the table before the error query exists.
    fds::server server({fds::connection(3, 4, MCAT, CONCEPTS, {}, {}, fds::session_end::hold)});
    Client client(server.port(), 1);
    ASSERT_EQ(load_all_projects_dorlin_client(client), 0);
    ErrorCapture errors;
    // 0 means that nothing was reported. On a server this old it does not mean that the server was
    // asked.
    EXPECT_EQ(get_error_message_from_server_dorlin_client(client), 0);
    EXPECT_EQ(check_server_error_dorlin_client(client), 0);
    EXPECT_EQ(get_latest_error_message_dorlin_client(client), nullptr);
    EXPECT_EQ(errors.text(), "get_latest_error_message_dorlin_client() requires version 3.5 or above of Dorlin Server");
    close_connection_dorlin_client(client);
    server.stop();
    // The two commands are the categoriser and concepts lists of the load.
    EXPECT_EQ(server.commands(0).size(), 2u);   // no GET_ERROR went out
}

TEST(DorlinClient, ACutErrorReplyClosesTheConnection)
{
    // The later operation must not read the stale rest of the reply as the answer to PING.
    fds::server server({fds::connection(3, 15, MCAT, CONCEPTS, KOWA, {{"GET_ERROR", "half a text\n"}},
                                        fds::session_end::hold),
                        {fds::greeting(3, 15), {}, fds::session_end::hold}});
    Client client(server.port(), 1);
    // The reply has no END_MSG and the session stays open, so only the time-out ends the read, and
    // a short one keeps the test quick.
    set_read_timeout_dorlin_client(client, 200000);
    ASSERT_EQ(load_all_projects_dorlin_client(client), 0);
    // The half text is not reported as an error: a reply without its end mark counts as no answer,
    // and the closed socket below is the trace it leaves.
    EXPECT_EQ(get_error_message_from_server_dorlin_client(client), 0);
    EXPECT_EQ(client->socket, -1);
    ASSERT_EQ(load_all_projects_dorlin_client(client), 0);
    EXPECT_EQ(server.connections(), 2);
    // GET_ERROR is still the last command of the first session, so no PING went out on the
    // connection that was out of step.
    EXPECT_EQ(server.commands(0).back(), "GET_ERROR");
}

// ---------------------------------------------------------------- malformed and silent servers

std::string long_name(size_t n) { return std::string(n, 'x'); }

// Used to pass a byte limit with short lines. With a limit of 1000, for example, 1000 / 5 + 1
// gives 201 copies of the five-byte "motd\n", or 1005 bytes.
std::string repeat(const std::string &text, size_t n)
{
    std::string all;
    for (size_t i = 0; i < n; i++)
        all += text;
    return all;
}

// A literal's bytes, NULs inside included.
template <size_t N>
std::string bytes_of(const char (&text)[N])
{
    // N counts the literal's closing NUL, so N - 1 is the text alone. The explicit length matters,
    // because a constructor given only the pointer would stop at the first NUL inside.
    return std::string(text, N - 1);
}

struct BadCase {
    const char *name;
    fds::session session;
};

std::vector<BadCase> bad_cases()
{
    const std::string lists_ok = fds::project_list("MCAT", MCAT);
    const std::string greet = fds::greeting(3, 15);
    // Puts a faulty categoriser list behind a good greeting, so the list is the only thing that
    // can fail. It captures by reference, so it must not outlive this function.
    const auto with_mcat = [&](const std::string &reply) {
        return fds::session{greet, {{"LIST_MCAT_PROJECTS", reply}}};
    };
    // The entries fail at successive points: the greeting, the first list, the closing OK, and
    // silence. With a count of 3 and two names, the CURRENT line stands where a third name is due;
    // with a count of 1, "2. b" stands where the CURRENT line is due. The silent entries hold the
    // connection open, so they end by time-out and not by a close.
    return {
        {"wrong greeting", {"CORVANE categories/concepts server 2\nProtocol version 3.15\nOK\n", {}}},
        {"greeting cut", {"CORVANE categories", {}}},
        {"no minor version", {std::string(DORLIN_GREETING) + "\nProtocol version 3\nOK\n", {}}},
        {"version not a number", {std::string(DORLIN_GREETING) + "\nProtocol version three.1\nOK\n", {}}},
        {"version out of range", {std::string(DORLIN_GREETING) + "\nProtocol version 3.99999999999\nOK\n", {}}},
        {"no version line", {std::string(DORLIN_GREETING) + "\nOK\n", {}}},
        {"error after greeting", {std::string(DORLIN_GREETING) + "\nProtocol version 3.15\nERROR\n", {}}},
        {"greeting without ok", {std::string(DORLIN_GREETING) + "\nProtocol version 3.15\n", {}}},
        {"count missing", with_mcat("NB_MCAT: 2\n1. a\n2. b\nCURRENT_MCAT_PROJECT: a\nOK\n")},
        {"fewer names than the count", with_mcat("NB_MCAT_PROJECTS: 3\n1. a\n2. b\nCURRENT_MCAT_PROJECT: a\nOK\n")},
        {"more names than the count", with_mcat("NB_MCAT_PROJECTS: 1\n1. a\n2. b\nCURRENT_MCAT_PROJECT: a\nOK\n")},
        {"name without number", with_mcat("NB_MCAT_PROJECTS: 1\na\nCURRENT_MCAT_PROJECT: a\nOK\n")},
        {"no current project", with_mcat("NB_MCAT_PROJECTS: 1\n1. a\nOK\n")},
        {"list without ok", with_mcat("NB_MCAT_PROJECTS: 1\n1. a\nCURRENT_MCAT_PROJECT: a\nDONE\n")},
        {"list cut", with_mcat("NB_MCAT_PROJECTS: 2\n1. a\n")},
        {"count past the range", with_mcat("NB_MCAT_PROJECTS: 99999999999\n1. a\n")},
        {"line past the limit", with_mcat("NB_MCAT_PROJECTS: 1\n1. " + long_name(DORLIN_MAX_LINE + 10) + "\n")},
        {"no ok before the rule-language list",
         {greet,
          {{"LIST_MCAT_PROJECTS", lists_ok}, {"LIST_CONCEPTS_PROJECTS", fds::project_list("CONCEPTS", CONCEPTS)}}}},
        {"error at the end",
         {fds::greeting(3, 6),
          {{"LIST_MCAT_PROJECTS", lists_ok}, {"LIST_CONCEPTS_PROJECTS", fds::project_list("CONCEPTS", {}, "ERROR\n")}}}},
        // Skipped lines are bounded: past DORLIN_MAX_LINE bytes of them the "OK" comes too late.
        {"endless chatter before the ok",
         {std::string(DORLIN_GREETING) + "\nProtocol version 3.15\n" + repeat("motd\n", DORLIN_MAX_LINE / 5 + 1) + "OK\n",
          {}}},
        {"silent before the greeting", {"", {}, fds::session_end::hold}},
        {"silent after the greeting", {greet, {}, fds::session_end::hold}},
        {"silent inside a list", {greet, {{"LIST_MCAT_PROJECTS", "NB_MCAT_PROJECTS: 2\n1. a"}}, fds::session_end::hold}},
    };
}

TEST(DorlinClient, MalformedOrSilentServersFailTheConnectionAndCloseIt)
{
    for (const BadCase &bad : bad_cases()) {
        SCOPED_TRACE(bad.name);
        fds::server server({bad.session});
        // Keep is on, so the closed socket checked below results from the failure and not from the
        // normal close after an operation.
        Client client(server.port(), 1);
        set_timeout_dorlin_client(client, 200000);
        set_read_timeout_dorlin_client(client, 200000);
        EXPECT_EQ(load_all_projects_dorlin_client(client), -1);
        EXPECT_EQ(client->socket, -1);   // never kept after a failure, whatever the flag
    }
}

TEST(DorlinClient, LongLinesUpToTheLimitAreRead)
{
    // "1. " takes three characters, so the whole line is exactly DORLIN_MAX_LINE long and is
    // accepted. The "line past the limit" case above makes the same line thirteen characters
    // longer than this and fails.
    const std::string name = long_name(DORLIN_MAX_LINE - 3);
    fds::server server({{fds::greeting(3, 6),
                         {{"LIST_MCAT_PROJECTS", "NB_MCAT_PROJECTS: 1\n1. " + name + "\nCURRENT_MCAT_PROJECT: 1\nOK\n"},
                          {"LIST_CONCEPTS_PROJECTS", fds::project_list("CONCEPTS", {}, "OK\n")}}}});
    Client client(server.port());
    ASSERT_EQ(load_all_projects_dorlin_client(client), 0);
    EXPECT_EQ(get_mcat_project_dorlin_client(client, 0), name);
}

// ---------------------------------------------------------------- commands and reply lines

TEST(DorlinClient, CommandsWithALineBreakInAValueAreNeverSent)
{
    // Only one CATEGORIZE is scripted, so a refused command that went out after all would use up
    // its reply or appear in the recorded commands.
    fds::server server({fds::connection(3, 15, MCAT, CONCEPTS, KOWA, {{"CATEGORIZE 1 doc", "OK\n"}},
                                        fds::session_end::hold)});
    Client client(server.port(), 1);
    ASSERT_EQ(load_all_projects_dorlin_client(client), 0);
    // The break stands in the middle, at the end or alone, as LF or CR. Sent as it is, "doc\nPING"
    // would reach the server as two commands, and its replies would no longer match the requests.
    for (const char *value : {"doc\nPING", "doc\r", "\n", "a\rb"}) {
        SCOPED_TRACE(value);
        EXPECT_EQ(has_line_break_dorlin_client(value), 1);
        EXPECT_EQ(sprintf_command_dorlin_client(client, "CATEGORIZE 1 %s\n", value), 0);
    }
    // The formatted command must end in one LF and contain no other. Without it the server would
    // go on waiting for the rest of the line.
    EXPECT_EQ(sprintf_command_dorlin_client(client, "CATEGORIZE 1 doc"), 0);      // no line end
    EXPECT_EQ(sprintf_command_dorlin_client(client, "CATEGORIZE 1 doc\n\n"), 0);  // two lines
    EXPECT_EQ(has_line_break_dorlin_client("plain text"), 0);
    EXPECT_EQ(has_line_break_dorlin_client(nullptr), 0);
    ASSERT_EQ(sprintf_command_dorlin_client(client, "CATEGORIZE %d %s\n", 1, "doc"), 1);
    ASSERT_EQ(read_line_dorlin_client(client), 1);
    EXPECT_STREQ(line_dorlin_client(client), "OK");
    close_connection_dorlin_client(client);
    server.stop();
    EXPECT_EQ(server.commands(0).back(), "CATEGORIZE 1 doc");
    // Three lists and the one accepted CATEGORIZE; none of the refused commands was sent.
    EXPECT_EQ(server.commands(0).size(), 4u);
}

TEST(DorlinClient, DocumentsGoAsOneCountedFrame)
{
    // Eighteen bytes: 8 for "line one", 1 for LF, 4 for "line", 1 each for CR and NUL, and 3 for
    // "two". This is the number in the scripted DOCUMENT$ command. Because the frame is counted,
    // line breaks and NULs may stand in a document although commands refuse line breaks.
    const std::string body = bytes_of("line one\nline\r\0two");
    fds::server server({fds::connection(3, 15, MCAT, CONCEPTS, KOWA,
                                        {{"DOCUMENT$ 18", "OK\n"}, {"DOCUMENT$ 0", "OK\n"}}, fds::session_end::hold)});
    Client client(server.port(), 1);
    ASSERT_EQ(load_all_projects_dorlin_client(client), 0);
    ASSERT_EQ(send_document_dorlin_client(client, body.data(), body.size()), 1);
    ASSERT_EQ(read_line_dorlin_client(client), 1);
    // An empty document still goes out as a frame with count 0 and gets its own reply, which has
    // to be read to stay in step.
    ASSERT_EQ(send_document_dorlin_client(client, "", 0), 1);
    ASSERT_EQ(read_line_dorlin_client(client), 1);
    EXPECT_STREQ(line_dorlin_client(client), "OK");
    EXPECT_EQ(server.documents(), (strings{body, ""}));
}

// The readers over a connected pair, the far end written by the test.
struct Pair {
    // ends[0] goes to the client, which closes it. ends[1] stays with the test.
    int ends[2] = {-1, -1};
    Client client;
    Pair()
    {
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
        // Put straight into the handle, so no connection is opened and no greeting is read; the
        // readers start on the test's own bytes.
        client->socket = ends[0];
        skt_set_nonblocking(ends[0], 1);   // as a connection the client opened
        set_read_timeout_dorlin_client(client, 100000);
    }
    // This body runs before the client member is destroyed, so the handle is still valid when its
    // connection is closed.
    ~Pair()
    {
        close_connection_dorlin_client(client);
        close(ends[1]);
    }
    // Expects one write to take everything, which suits the short texts sent here.
    void send(const std::string &bytes) { EXPECT_EQ(write(ends[1], bytes.data(), bytes.size()), (ssize_t)bytes.size()); }
};

TEST(DorlinClient, TheTwoReadersSplitLinesAsTheProtocolSays)
{
    Pair pair;
    // The blank-skipping reader passes over the leading CR, LF and NUL and stops at the CR after
    // OK, leaving its LF unread. The two readers share the input, so each call below starts where
    // the one before it stopped, whichever reader that was.
    pair.send(bytes_of("\r\n\0OK\r\nA\0B\n\nraw\r\n\nlast"));
    dorlin_client *c = pair.client;
    ASSERT_EQ(read_line_dorlin_client(c), 1);
    EXPECT_STREQ(line_dorlin_client(c), "OK");
    ASSERT_EQ(read_raw_line_dorlin_client(c), 1);   // the LF after the CR that ended "OK"
    EXPECT_STREQ(line_dorlin_client(c), "");
    ASSERT_EQ(read_line_dorlin_client(c), 1);
    EXPECT_STREQ(line_dorlin_client(c), "A");       // NUL ends a line of the blank-skipping reader
    ASSERT_EQ(read_line_dorlin_client(c), 1);
    EXPECT_STREQ(line_dorlin_client(c), "B");
    ASSERT_EQ(read_raw_line_dorlin_client(c), 1);
    EXPECT_STREQ(line_dorlin_client(c), "");        // an empty line
    ASSERT_EQ(read_raw_line_dorlin_client(c), 1);
    EXPECT_STREQ(line_dorlin_client(c), "raw\r");  // the raw reader keeps the CR
    ASSERT_EQ(read_raw_line_dorlin_client(c), 1);
    EXPECT_STREQ(line_dorlin_client(c), "");
    // The result is 0, yet the part received so far stays in the line buffer, so a caller must
    // check the result before using the line.
    EXPECT_EQ(read_line_dorlin_client(c), 0);       // "last" never ends: the time-out
    EXPECT_STREQ(line_dorlin_client(c), "last");
}

TEST(DorlinClient, ReadersFailAtTheEndAndWithoutConnection)
{
    Pair pair;
    // Two line ends and no text: the blank-skipping reader passes over both and reaches the end of
    // the stream without a line to return.
    pair.send("\n\n");
    // Ends the stream for the client while the descriptor stays open for the destructor to close.
    shutdown(pair.ends[1], SHUT_WR);
    EXPECT_EQ(read_line_dorlin_client(pair.client), 0);
    // Its socket field is still 0, not -1, so the readers and writers have to treat 0 as no
    // connection as well. 0 is also a valid descriptor number, usually standard input.
    Client closed;
    EXPECT_EQ(read_line_dorlin_client(closed), 0);
    EXPECT_EQ(read_raw_line_dorlin_client(closed), 0);
    EXPECT_EQ(sprintf_command_dorlin_client(closed, "PING\n"), 0);
    EXPECT_EQ(send_document_dorlin_client(closed, "x", 1), 0);
    // An empty string and not null, so the result can be used as text even without a handle.
    EXPECT_STREQ(line_dorlin_client(nullptr), "");
}

TEST(DorlinClient, WritesToAServerThatStopsReadingEndAtTheTimeOut)
{
    // Nothing reads the far end, so its buffers fill up. The client's end was made non-blocking by
    // Pair, which lets a write return when there is no room.
    Pair pair;
    // Far more than the pair's buffers hold: the write must give up, not block.
    const std::string big(8u << 20, 'd');
    EXPECT_EQ(send_document_dorlin_client(pair.client, big.data(), big.size()), 0);
}

TEST(DorlinClient, WipingTheLineClearsItsWholeBuffer)
{
    Client client;
    strcpy_d_string(client->line, "UPLOAD user secret");
    wipe_line_dorlin_client(client);
    const d_string *line = client->line;
    EXPECT_EQ(line->length, 0u);
    // Compares the full capacity and not just the length: setting the length to 0 alone would
    // leave the old text in the buffer.
    EXPECT_EQ(std::string(line->buff, line->capacity), std::string(line->capacity, '\0'));
}

TEST(DorlinFakeServer, StopsWhileAClientLeavesALongReplyUnread)
{
    // A greeting of 8388608 bytes, more than the socket buffers are expected to take, so the
    // server is still writing when it is told to stop.
    fds::server server({{std::string(8u << 20, 'g'), {}}});
    const int socket = skt_open_with_timeout("127.0.0.1", server.port(), 2000000);
    ASSERT_GT(socket, 0);
    char first;
    uint32_t budget = 2000000;
    // Waits for data before the read, so a server that sends nothing fails the test at the
    // time-out instead of leaving it blocked.
    ASSERT_EQ(skt_wait(socket, SKT_READABLE, &budget), 1);
    ASSERT_EQ(read(socket, &first, 1), 1);   // the server is writing the greeting
    server.stop();                           // and gives up at once, its buffers full
    EXPECT_EQ(server.connections(), 1);
    skt_close(socket);
}

// ---------------------------------------------------------------- the servers file and settings

TEST(DorlinClient, ServersFileKeepsOnlyHostColonPortEntries)
{
    qv_test::ScratchDir dir;
    // 128 characters is the longest host name accepted; the entry with 129 is dropped.
    const std::string host128 = long_name(128), host129 = long_name(129);
    // A line past 1023 characters is read in chunks: its tail is a chunk of its own.
    const std::string split = long_name(1023) + long_name(40) + ":55\n";
    // Dropped are lines without a colon, with an empty host, or with a port that is zero, negative
    // or not a number. Blanks before the port and text after it are ignored, but a blank in front
    // of the host stays part of it. The split line gives 1023 characters without a colon, which
    // are dropped, and then forty x's with port 55, which count as an entry. The last line needs
    // no line end.
    const std::string path = dir.write("servers", "alpha:7001\nno colon here\nzero:0\nneg:-4\n:90\n" + host129 +
                                                      ":80\n" + host128 + ":81\nspaced:  82 tail\n two words:83\n" +
                                                      "nodigits:x\n" + split + "last:84");
    Client client;
    // Dropped lines do not make the load fail; -1 is for a file that cannot be opened or an absent
    // argument.
    ASSERT_EQ(load_config_dorlin_client(client, path.c_str()), 0);
    const strings hosts = {"alpha", host128, "spaced", " two words", long_name(40), "last"};
    const std::vector<int32_t> ports = {7001, 81, 82, 83, 55, 84};
    // ASSERT, because the loop below indexes the client's tables by the expected size.
    ASSERT_EQ(client->nb_servers, hosts.size());
    for (uint32_t i = 0; i < hosts.size(); i++) {
        EXPECT_STREQ(get_at_d_strings(nullptr, client->hosts, i), hosts[i].c_str()) << i;
        EXPECT_EQ(get_at_dl_tab(client->ports, i), ports[i]) << i;
    }
    EXPECT_EQ(load_config_dorlin_client(client, dir.at("missing").c_str()), -1);
    EXPECT_EQ(load_config_dorlin_client(client, nullptr), -1);
    EXPECT_EQ(load_config_dorlin_client(nullptr, path.c_str()), -1);
}

TEST(DorlinClient, AbsentArgumentsAndRefusedSettings)
{
    Client client;
    EXPECT_EQ(add_server_dorlin_client(client, nullptr, 80), -1);
    EXPECT_EQ(add_server_dorlin_client(client, "h", 0), -1);
    EXPECT_EQ(add_server_dorlin_client(client, "h", -1), -1);
    EXPECT_EQ(add_server_dorlin_client(nullptr, "h", 80), -1);
    EXPECT_EQ(client->nb_servers, 0u);
    EXPECT_EQ(set_timeout_dorlin_client(client, 0), -1);
    EXPECT_EQ(set_read_timeout_dorlin_client(client, 0), -1);
    EXPECT_EQ(set_timeout_dorlin_client(nullptr, 5), -1);
    EXPECT_EQ(set_keep_connection_dorlin_client(nullptr, 1), -1);
    // The refused 0 left the earlier setting in place.
    EXPECT_EQ(client->timeout, 2000000u);
    // An absent handle gives QV_NONE, which a caller can tell from the 0 of an empty list.
    EXPECT_EQ(get_number_of_mcat_projects_dorlin_client(nullptr), QV_NONE);
    EXPECT_EQ(get_number_of_concepts_projects_dorlin_client(nullptr), QV_NONE);
    EXPECT_EQ(get_number_of_kowa_projects_dorlin_client(nullptr), QV_NONE);
    EXPECT_EQ(get_mcat_project_dorlin_client(nullptr, 0), nullptr);
    // Here the handle is valid and its list empty, so index 0 is already past the end.
    EXPECT_EQ(get_concepts_project_dorlin_client(client, 0), nullptr);
    EXPECT_EQ(soft_open_socket_connection_dorlin_client(nullptr), -1);
    EXPECT_EQ(get_minor_version_dorlin_client(nullptr), -1);
    EXPECT_EQ(get_latest_error_message_dorlin_client(nullptr), nullptr);
    EXPECT_EQ(get_error_message_from_server_dorlin_client(nullptr), 0);
    EXPECT_EQ(free_dorlin_client(nullptr), -1);
}

}  // namespace
