// The updater program against the event database program on loopback: events stored in the
// database reach the event file, and a second run of the updater continues from the number
// the first left in "%s.evt"; an event file that cannot be opened ends it with status 1.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "qvidx/services/event_db/db_cmd_record.h"
#include "qvidx/services/tests/service_program.h"
#include "qvskt/bsockin.h"
#include "qvskt/skt.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"

namespace {

constexpr uint32_t WAIT_US = 5000000;   // every wait of these tests: 5 s at most

// Waits for the child within the deadline; kills it when it overruns. Its exit status, or
// -1 when killed or not ended normally.
int wait_child(pid_t pid)
{
    const int status = service_test::reap_within(pid);
    return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs a program with the arguments, its output to /dev/null; its exit status.
int run_program(const std::vector<std::string> &args)
{
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 1);
            dup2(null, 2);
        }
        service_test::exec_args(args);
    }
    return pid < 0 ? -1 : wait_child(pid);
}

// The event database program, its port read from its first output line.
class Database : public service_test::ServiceProgram {
  public:
    Database(const std::string &prefix, const std::string &config)
        : ServiceProgram({qv_test::build_path("qvlib/qvidx/services/qv_event_db"), "-new", prefix, config}, "PORT=")
    {
    }

    // Stores a record; the reply line ("<closed>" when none came in time).
    std::string store(const std::string &record)
    {
        const int socket = skt_open_with_timeout("127.0.0.1", port(), WAIT_US);
        if (socket < 0)
            return "<unconnected>";
        const std::string framed = "IPDB_START\n" + record + "IPDB_END\n";
        std::string reply = "<closed>";
        if (skt_write_n_with_timeout(socket, framed.data(), static_cast<int32_t>(framed.size()), WAIT_US) == 1) {
            bsockin_engine *pool = init_bsockin_engine(4096);
            bsockin *reader = init_bsockin(pool, socket);
            d_string *line = init_d_string(64);
            if (read_line_with_timeout_bsockin(reader, line, WAIT_US) == 0)
                reply.assign(get_buff_d_string(line), last_c_d_string(line));
            free_d_string(line);
            free_bsockin(reader);
            free_bsockin_engine(pool);
        }
        skt_close(socket);
        return reply;
    }
};

std::string add_record(const std::string &url, const std::string &text)
{
    d_string *out = init_d_string(64);
    write_add_doc_db_cmd(out, url.c_str(), text.c_str(), "txt");
    std::string record(get_buff_d_string(out), last_c_d_string(out));
    free_d_string(out);
    return record;
}

TEST(UpdaterProcess, CopiesEventsAndContinuesAfterARestart)
{
    qv_test::ScratchDir dir;
    Database db(dir.at("db"), dir.write("db.cfg", "PORT=0\n"));
    ASSERT_GT(db.port(), 0);
    ASSERT_EQ(db.store(add_record("http://h/1", "first\nIPDB_END")), "0");
    ASSERT_EQ(db.store("DB_CMD=DEL_DOC\nDB_DOC_URL=http://h/1\n"), "1");

    const std::string program = qv_test::build_path("qvlib/qvidx/services/qv_updater");
    const std::string config = dir.write("u.cfg", "HOST=127.0.0.1\nPORT=" + std::to_string(db.port()) +
                                                      "\nCLOSE_SOCKET=1\nDB_PREFIX=" + dir.at("up") + "\n");
    ASSERT_EQ(run_program({program, config, "1"}), 0);
    EXPECT_EQ(qv_test::bytes_of_file(dir.at("up.evt")), "2\n");
    const std::string first = add_record("http://h/1", "first\nIPDB_END") + "DB_CMD=DEL_DOC\nDB_DOC_URL=http://h/1\n";
    EXPECT_EQ(qv_test::bytes_of_file(dir.at("up.db")), first);

    ASSERT_EQ(db.store(add_record("http://h/2", "second")), "2");
    ASSERT_EQ(run_program({program, config, "2"}), 0);   // the second cycle finds nothing new
    EXPECT_EQ(qv_test::bytes_of_file(dir.at("up.evt")), "3\n");
    EXPECT_EQ(qv_test::bytes_of_file(dir.at("up.db")), first + add_record("http://h/2", "second"));
    EXPECT_FALSE(qv_test::exists(dir.at("up.ulock")));

    ASSERT_EQ(mkdir(dir.at("bad.db").c_str(), 0700), 0);
    const std::string bad = dir.write("bad.cfg", "HOST=127.0.0.1\nPORT=" + std::to_string(db.port()) +
                                                     "\nDB_PREFIX=" + dir.at("bad") + "\n");
    EXPECT_EQ(run_program({program, bad, "1"}), 1);
}

// The database answers a page of two events at a time and closes every connection after its
// answer: one cycle still copies all five, in order, asking again on a new connection from
// where each page ended.
TEST(UpdaterProcess, OneCycleCopiesEveryPageOfABoundedDatabase)
{
    qv_test::ScratchDir dir;
    Database db(dir.at("db"), dir.write("db.cfg", "PORT=0\nMAX_REPLY_EVENTS=2\nCLOSE_SOCKET=1\n"));
    ASSERT_GT(db.port(), 0);
    std::string expected;
    for (int i = 0; i < 5; ++i) {
        const std::string record = add_record("http://h/" + std::to_string(i), "text " + std::to_string(i));
        ASSERT_EQ(db.store(record), std::to_string(i));
        expected += record;
    }
    const std::string program = qv_test::build_path("qvlib/qvidx/services/qv_updater");
    const std::string config = dir.write("u.cfg", "HOST=127.0.0.1\nPORT=" + std::to_string(db.port()) +
                                                      "\nDB_PREFIX=" + dir.at("up") + "\n");
    ASSERT_EQ(run_program({program, config, "1"}), 0);
    EXPECT_EQ(qv_test::bytes_of_file(dir.at("up.evt")), "5\n");
    EXPECT_EQ(qv_test::bytes_of_file(dir.at("up.db")), expected);
}

}   // namespace
