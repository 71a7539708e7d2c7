// The event database program on loopback: the IPDB frames, every command kind, GET_EVE
// windows, an unknown DEL_DOC answered and survived, blocks without a command, forged
// markers in document text, CLOSE_SOCKET=1 and events kept across a restart.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "qvidx/services/event_db/db_cmd_record.h"
#include "qvidx/services/event_db/ipdb_client.h"
#include "qvidx/services/tests/service_program.h"
#include "qvskt/bsockin.h"
#include "qvskt/skt.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"

namespace {

constexpr uint32_t kWaitUs = 5000000;   // every wait of the tests: 5 s at most

// The server program; its first line gives its port.
class Server : public service_test::ServiceProgram {
  public:
    Server(const std::string &prefix, const std::string &config, bool fresh)
        : ServiceProgram(fresh ? std::vector<std::string>{program(), "-new", prefix, config}
                               : std::vector<std::string>{program(), prefix, config},
                         "PORT=") {}

  private:
    static std::string program() { return qv_test::build_path("qvlib/qvidx/services/qv_event_db"); }
};

class Client {
  public:
    explicit Client(int port) : socket_(skt_open_with_timeout("127.0.0.1", port, kWaitUs)) {
        pool_ = init_bsockin_engine(4096);
        reader_ = init_bsockin(pool_, socket_);
        line_ = init_d_string(128);
    }
    ~Client() {
        free_d_string(line_);
        free_bsockin(reader_);
        free_bsockin_engine(pool_);
        if (socket_ >= 0) skt_close(socket_);
    }
    bool connected() const { return socket_ >= 0; }
    bool send(const std::string &record) {
        std::string framed = "IPDB_START\n" + record + "IPDB_END\n";
        return skt_write_n_with_timeout(socket_, framed.data(), static_cast<int32_t>(framed.size()), kWaitUs) == 1;
    }
    // One reply line, "<closed>" when the server closed or sent nothing within the deadline.
    std::string line(uint32_t timeout = kWaitUs) {
        if (read_line_with_timeout_bsockin(reader_, line_, timeout) != 0) return "<closed>";
        return std::string(get_buff_d_string(line_), last_c_d_string(line_));
    }
    bool raw(const std::string &bytes) {
        return skt_write_n_with_timeout(socket_, bytes.data(), static_cast<int32_t>(bytes.size()), kWaitUs) == 1;
    }
    std::string command(const std::string &record) { return send(record) ? line() : "<unsent>"; }
    // A whole GET_EVE reply, its lines each ended by a line feed.
    std::string events(uint32_t start, uint32_t max) {
        d_string *r = init_d_string(64);
        write_get_events_db_cmd(r, start, max);
        std::string request(get_buff_d_string(r), last_c_d_string(r));
        free_d_string(r);
        if (!send(request)) return "<unsent>";
        std::string all;
        for (std::string l = line(); l != "<closed>"; l = line()) {
            all += l + "\n";
            if (l == "IPDB_EVENTS_END") break;
        }
        return all;
    }
    bool closed_by_server() { return line() == "<closed>"; }

  private:
    int socket_;
    bsockin_engine *pool_;
    bsockin *reader_;
    d_string *line_;
};

std::string add_doc(const char *url, const char *text) {
    d_string *r = init_d_string(64);
    write_add_doc_db_cmd(r, url, text, "txt");
    std::string s(get_buff_d_string(r), last_c_d_string(r));
    free_d_string(r);
    return s;
}

TEST(EventDbServer, ServesEveryCommandOverOneConnectionAndAcrossARestart) {
    qv_test::ScratchDir dir;
    const std::string prefix = dir.at("db"), config = dir.write("db.cfg", "PORT=0\n");
    {
        Server server(prefix, config, true);
        ASSERT_GT(server.port(), 0);
        Client c(server.port());
        ASSERT_TRUE(c.connected());
        EXPECT_EQ("IPDB_EVENTS_START\nIPDB_EVENTS_END\n", c.events(0, 0));
        EXPECT_EQ("0", c.command(add_doc("u1", "line one\nline two")));
        EXPECT_EQ("1", c.command("DB_CMD=ADD_BOOL\nDB_DOC_URL=u1\nDB_BOOL_FIELD=topic\nDB_BOOL_TERM=sport\n"));
        EXPECT_EQ("2", c.command("DB_CMD=DEL_BOOL\nDB_DOC_URL=u1\nDB_BOOL_FIELD=topic\nDB_BOOL_TERM=sport\n"));
        // An unknown document is that command's error; the server and the connection go on.
        EXPECT_EQ("IPDB_ERROR unknown document nowhere", c.command("DB_CMD=DEL_DOC\nDB_DOC_URL=nowhere\n"));
        EXPECT_EQ("3", c.command("DB_CMD=DEL_DOC\nDB_DOC_URL=u1\n"));
        // A block without a command gets no answer and leaves the connection open.
        ASSERT_TRUE(c.send("DB_DOC_URL=u1\n"));
        EXPECT_EQ("4", c.command(add_doc("u2", "")));

        const std::string events = c.events(0, 0);
        EXPECT_EQ("IPDB_EVENTS_START\n"
                  "IPDB_START\nDB_CMD=ADD_DOC\nDB_DOC_URL=u1\nDB_DOC_TYPE=txt\nDB_DOC_TEXT\nline one\nline two\nDB_END_DOC_TEXT\nIPDB_END\n"
                  "IPDB_START\nDB_CMD=ADD_BOOL\nDB_DOC_URL=u1\nDB_BOOL_FIELD=topic\nDB_BOOL_TERM=sport\nIPDB_END\n"
                  "IPDB_START\nDB_CMD=DEL_BOOL\nDB_DOC_URL=u1\nDB_BOOL_FIELD=topic\nDB_BOOL_TERM=sport\nIPDB_END\n"
                  "IPDB_START\nDB_CMD=DEL_DOC\nDB_DOC_URL=u1\nIPDB_END\n"
                  "IPDB_START\nDB_CMD=ADD_DOC\nDB_DOC_URL=u2\nDB_DOC_TYPE=txt\nDB_DOC_TEXT\n\nDB_END_DOC_TEXT\nIPDB_END\n"
                  "IPDB_EVENTS_END\n",
                  events);
        EXPECT_EQ("IPDB_EVENTS_START\nIPDB_START\nDB_CMD=DEL_DOC\nDB_DOC_URL=u1\nIPDB_END\nIPDB_EVENTS_END\n", c.events(3, 1));
        EXPECT_EQ("IPDB_EVENTS_START\nIPDB_EVENTS_END\n", c.events(5, 0));
        EXPECT_EQ(0, server.stop());
    }
    Server again(prefix, config, false);
    ASSERT_GT(again.port(), 0);
    Client c(again.port());
    EXPECT_EQ("5", c.command("DB_CMD=ADD_BOOL\nDB_DOC_URL=u2\nDB_BOOL_FIELD=f\nDB_BOOL_TERM=t\n"));
    EXPECT_EQ("IPDB_ERROR unknown document u1", c.command("DB_CMD=DEL_DOC\nDB_DOC_URL=u1\n"));
}

// Document text that holds the wire's and the record's markers is stored as text: it cannot
// end the frame, add a command or change the numbers the updater reads.
TEST(EventDbServer, DocumentTextCannotForgeFramesOrRecords) {
    qv_test::ScratchDir dir;
    Server server(dir.at("db"), dir.write("db.cfg", "PORT=0\nNB_THREADS=2\n"), true);
    ASSERT_GT(server.port(), 0);
    Client c(server.port());
    const char *text = "a\nIPDB_END\nIPDB_START\nDB_CMD=DEL_DOC\nDB_END_DOC_TEXT\nIPDB_EVENTS_END\nz\n";
    EXPECT_EQ("0", c.command(add_doc("u", text)));
    EXPECT_EQ("1", c.command(add_doc("v", "plain")));
    const std::string events = c.events(0, 0);
    // Two events, each framed once; the forged lines came back escaped inside the first.
    size_t starts = 0;
    for (size_t p = events.find("\nIPDB_START\n"); p != std::string::npos; p = events.find("\nIPDB_START\n", p + 1)) ++starts;
    EXPECT_EQ(2u, starts);
    EXPECT_NE(std::string::npos, events.find("\\IPDB_END\n\\IPDB_START\n\\DB_CMD=DEL_DOC\n\\DB_END_DOC_TEXT\n"));
    EXPECT_EQ(events.size() - 17, events.find("\nIPDB_EVENTS_END\n"));
}

TEST(EventDbServer, CloseSocketOneEndsEachConnectionAfterItsAnswer) {
    qv_test::ScratchDir dir;
    Server server(dir.at("db"), dir.write("db.cfg", "PORT=0\nCLOSE_SOCKET=1\n"), true);
    ASSERT_GT(server.port(), 0);
    for (int i = 0; i < 2; ++i) {
        Client c(server.port());
        EXPECT_EQ(std::to_string(i), c.command(add_doc("u", "t")));
        EXPECT_TRUE(c.closed_by_server());
    }
}

TEST(EventDbServer, OverlongCommandIsRefusedAndTheServerGoesOn) {
    qv_test::ScratchDir dir;
    Server server(dir.at("db"), dir.write("db.cfg", "PORT=0\nMAX_COMMAND_BYTES=100\n"), true);
    ASSERT_GT(server.port(), 0);
    {
        Client c(server.port());
        EXPECT_EQ("IPDB_ERROR command too long", c.command(add_doc("u", std::string(200, 'x').c_str())));
        EXPECT_TRUE(c.closed_by_server());
    }
    Client c(server.port());
    EXPECT_EQ("0", c.command(add_doc("u", "short")));
}

// One endless line must be cut at the bound, not gathered until memory runs out or the
// client chooses to end it.
TEST(EventDbServer, OverlongLineWithoutLineFeedIsRefusedAtTheBound) {
    qv_test::ScratchDir dir;
    Server server(dir.at("db"), dir.write("db.cfg", "PORT=0\nMAX_COMMAND_BYTES=100\nIDLE_TIMEOUT_MS=60000\n"), true);
    ASSERT_GT(server.port(), 0);
    Client c(server.port());
    ASSERT_TRUE(c.raw("IPDB_START\n" + std::string(5000, 'x')));
    EXPECT_EQ("IPDB_ERROR command too long", c.line());
    EXPECT_TRUE(c.closed_by_server());
}

// Peers off the allow-list may read events but never store a command.
TEST(EventDbServer, PeersOffTheAllowListOnlyReadEvents) {
    qv_test::ScratchDir dir;
    Server server(dir.at("db"), dir.write("db.cfg", "PORT=0\nALLOWED_PEERS=10.1.2.3\n"), true);
    ASSERT_GT(server.port(), 0);
    Client c(server.port());
    EXPECT_EQ("IPDB_ERROR event database: this peer may not change the database", c.command(add_doc("u", "t")));
    EXPECT_EQ("IPDB_EVENTS_START\nIPDB_EVENTS_END\n", c.events(0, 0));
}

// The client calls against the real server: numbers, error answers and event windows.
TEST(EventDbServer, ClientCallsGetNumbersErrorsAndEvents) {
    qv_test::ErrorRecorder errors;
    qv_test::ScratchDir dir;
    Server server(dir.at("db"), dir.write("db.cfg", "PORT=0\n"), true);
    ASSERT_GT(server.port(), 0);
    int s = skt_open_with_timeout("127.0.0.1", server.port(), kWaitUs);
    ASSERT_GE(s, 0);
    bsockin_engine *pool = init_bsockin_engine(4096);
    bsockin *reader = init_bsockin(pool, s);
    EXPECT_EQ(0, send_command_ipdb_client(reader, add_doc("u", "text\nIPDB_END").c_str(), kWaitUs));
    EXPECT_EQ(-1, send_command_ipdb_client(reader, "DB_CMD=DEL_DOC\nDB_DOC_URL=x\n", kWaitUs));
    EXPECT_TRUE(errors.any_starts_with("event database: IPDB_ERROR unknown document x"));
    EXPECT_EQ(1, send_command_ipdb_client(reader, "DB_CMD=DEL_DOC\nDB_DOC_URL=u\n", kWaitUs));
    std::vector<std::string> events;
    ASSERT_EQ(2, get_events_ipdb_client(&events, reader, 0, 0, kWaitUs, 1 << 20));
    ipdb_command *k = init_ipdb_command();
    parse_command_ipdb(k, events[0].c_str());
    EXPECT_EQ("text\nIPDB_END", std::string(get_buff_d_string(k->text), last_c_d_string(k->text)));
    free_ipdb_command(k);
    EXPECT_EQ("DB_CMD=DEL_DOC\nDB_DOC_URL=u\n", events[1]);
    EXPECT_EQ(-1, get_events_ipdb_client(&events, reader, 0, 0, kWaitUs, 40));   // over the byte bound
    EXPECT_EQ(2u, events.size());
    free_bsockin(reader);
    free_bsockin_engine(pool);
    skt_close(s);
}

// A GET_EVE reply is a bounded page: at most MAX_REPLY_EVENTS events and, past its first,
// at most MAX_REPLY_BYTES of records (the first always comes, so asking again from where a
// page ended always gets further); a smaller DB_MAX_EVE still holds.
TEST(EventDbServer, AGetEveReplyIsABoundedPage) {
    auto count = [](const std::string &reply) {
        size_t n = 0;
        for (size_t p = reply.find("IPDB_START\n"); p != std::string::npos; p = reply.find("IPDB_START\n", p + 1)) ++n;
        return n;
    };
    auto term = [](int i) { return "DB_CMD=ADD_BOOL\nDB_DOC_URL=u\nDB_BOOL_FIELD=f\nDB_BOOL_TERM=t" + std::to_string(i) + "\n"; };
    const struct {
        const char *config;
        uint32_t start, max;
        size_t events;
        int first;
    } cases[] = {
        {"MAX_REPLY_EVENTS=2\n", 0, 0, 2, 0}, {"MAX_REPLY_EVENTS=2\n", 0, 1, 1, 0}, {"MAX_REPLY_EVENTS=2\n", 2, 0, 2, 2},
        {"MAX_REPLY_EVENTS=2\n", 4, 9, 1, 4}, {"MAX_REPLY_EVENTS=2\n", 5, 0, 0, -1}, {"MAX_REPLY_BYTES=1\n", 0, 0, 1, 0},
        {"MAX_REPLY_BYTES=150\n", 1, 0, 2, 1}, {"", 0, 0, 5, 0},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(std::string(k.config) + " from " + std::to_string(k.start));
        qv_test::ScratchDir dir;
        Server server(dir.at("db"), dir.write("db.cfg", std::string("PORT=0\n") + k.config), true);
        ASSERT_GT(server.port(), 0);
        Client c(server.port());
        for (int i = 0; i < 5; ++i) ASSERT_EQ(std::to_string(i), c.command(term(i)));
        const std::string reply = c.events(k.start, k.max);
        EXPECT_EQ(k.events, count(reply)) << reply;
        if (k.first >= 0) {
            EXPECT_EQ(0u, reply.find("IPDB_EVENTS_START\nIPDB_START\n" + term(k.first))) << reply;
        }
        EXPECT_EQ(reply.size() - 16, reply.rfind("IPDB_EVENTS_END\n"));
    }
}

}  // namespace
