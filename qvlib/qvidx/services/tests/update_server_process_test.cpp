// The update server program on loopback: events go on from the stored ids after a restart.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <string>

#include "qvidx/services/tests/service_program.h"
#include "qvtest/qv_test_support.h"

namespace {

using qv_test::ScratchDir;

using qv_test::bytes_of_file;
using service_test::ask;

const std::string kProgram = qv_test::build_path("qvlib/qvidx/services/qv_update_server");

// The update server with the configuration; its first line gives its port.
struct Program : service_test::ServiceProgram {
    explicit Program(const std::string &config, const std::string &errors = "/dev/null")
        : ServiceProgram({kProgram, config}, "update_port=", errors) {}
};

TEST(UpdateServerProgram, IdsContinueAcrossARestart) {
    ScratchDir dir;
    std::string cfg = dir.write("up.cfg", "pdb_home=" + dir.path() +
                                              "\npdb_prefix=ev\npdb_mode=master\npdb_update_port=0\n"
                                              "pdb_nb_update_thread=1\npdb_sz_update_skt_queue=8\n");
    {
        Program server(cfg);
        ASSERT_GT(server.port(), 0);
        EXPECT_EQ(ask(server.port(), "IDX_CMD=ADD_DOC\na\nEND_IDX_CMD\n"), "OK EVENTID=1\n");
        EXPECT_EQ(ask(server.port(), "IDX_CMD=ADD_DOC\nb\nEND_IDX_CMD\n"), "OK EVENTID=2\n");
    }
    Program again(cfg);
    ASSERT_GT(again.port(), 0);
    EXPECT_EQ(ask(again.port(), "IDX_CMD=GET_LAST_EVENTID\nEND_IDX_CMD\n"), "OK EVENTID=2\n");
    EXPECT_EQ(ask(again.port(), "IDX_CMD=ADD_DOC\nc\nEND_IDX_CMD\n"), "OK EVENTID=3\n");
}

TEST(UpdateServerProgram, ADamagedStoreEndsItWithStatusOne) {
    ScratchDir dir;
    dir.write("ev.dbx", "1,0,500\n");
    std::string cfg = dir.write("up.cfg", "pdb_home=" + dir.path() + "\npdb_prefix=ev\npdb_mode=master\n");
    Program server(cfg, dir.at("errors"));
    EXPECT_EQ(server.port(), -1);   // no port announced
    int status = server.stop();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    // The one message that says what is wrong, not a second one that says something else.
    EXPECT_EQ(bytes_of_file(dir.at("errors")), "db data corrupt\n");
}

TEST(UpdateServerProgram, AMasterForwardsItsEventsToASecondServerInOrder) {
    ScratchDir dir;
    const std::string common = "pdb_home=" + dir.path() + "\npdb_mode=master\npdb_update_port=0\npdb_nb_update_thread=2\n"
                               "pdb_sz_update_skt_queue=8\npdb_forward_interval_ms=20\n";
    Program down(dir.write("down.cfg", common + "pdb_prefix=down\n"));
    ASSERT_GT(down.port(), 0);
    Program master(dir.write("master.cfg", common + "pdb_prefix=master\npdb_update_servers=127.0.0.1\nupdater_port=" +
                                               std::to_string(down.port()) + "\n"));
    ASSERT_GT(master.port(), 0);
    std::string want;
    for (int i = 1; i <= 120; i++) {
        std::string body = "text " + std::to_string(i) + "\n\n";
        ASSERT_EQ(ask(master.port(), "IDX_CMD=ADD_DOC\n" + body + "END_IDX_CMD\n"), "OK EVENTID=" + std::to_string(i) + "\n");
        want += "IDX_CMD=ADD_DOC\nEVENTID=" + std::to_string(i) + "\n" + body + "END_IDX_CMD\n";
    }
    // Forwarding runs on its own cycle: ask the second server until it has them all.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::string last;
    while ((last = ask(down.port(), "IDX_CMD=GET_LAST_EVENTID\nEND_IDX_CMD\n")) != "OK EVENTID=120\n" &&
           std::chrono::steady_clock::now() < deadline) {
    }
    EXPECT_EQ(last, "OK EVENTID=120\n");
    EXPECT_EQ(bytes_of_file(dir.at("down.db")), want);   // each once, in order, bodies unchanged
}

}  // namespace
