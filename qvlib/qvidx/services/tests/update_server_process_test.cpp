// The update server program on loopback: events go on from the stored ids after a restart.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "qvskt/skt.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"

namespace {

using qv_test::ScratchDir;

struct Program {
    pid_t pid = -1;
    int out = -1;
    int port = 0;

    explicit Program(const std::string &config, const std::string &errors = "/dev/null") {
        int fds[2];
        if (pipe(fds) != 0) return;
        std::string path = qv_test::build_path("qvlib/qvidx/services/qv_update_server");
        pid = fork();
        if (pid == 0) {
            dup2(fds[1], 1);
            close(fds[0]);
            int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (err >= 0) dup2(err, 2);
            execl(path.c_str(), path.c_str(), config.c_str(), (char *)nullptr);
            _exit(127);
        }
        close(fds[1]);
        out = fds[0];
        // The first line says where it listens; the wait has a deadline.
        std::string line;
        char ch;
        pollfd p{out, POLLIN, 0};
        while (line.find('\n') == std::string::npos && poll(&p, 1, 20000) == 1 && read(out, &ch, 1) == 1) line += ch;
        if (line.rfind("update_port=", 0) == 0) port = atoi(line.c_str() + 12);
    }
    int stop() {
        int status = -1;
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, &status, 0);
            pid = -1;
        }
        if (out >= 0) close(out);
        out = -1;
        return status;
    }
    ~Program() { stop(); }
};

std::string slurp(const std::string &path) {
    std::string s;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) return s;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    fclose(f);
    return s;
}

std::string ask(int port, const std::string &text) {
    int s = skt_open_with_timeout("127.0.0.1", port, 5000000);
    if (s < 0) return "no connection";
    skt_write_n_with_timeout(s, text.data(), int32_t(text.size()), 5000000);
    d_string *reply = init_d_string(100);
    skt_read_fully(reply, s, 10000000);
    std::string r = get_buff_d_string(reply);
    free_d_string(reply);
    skt_close(s);
    return r;
}

TEST(UpdateServerProgram, IdsContinueAcrossARestart) {
    ScratchDir dir;
    std::string cfg = dir.write("up.cfg", "pdb_home=" + dir.path() +
                                              "\npdb_prefix=ev\npdb_mode=master\npdb_update_port=0\n"
                                              "pdb_nb_update_thread=1\npdb_sz_update_skt_queue=8\n");
    {
        Program server(cfg);
        ASSERT_GT(server.port, 0);
        EXPECT_EQ(ask(server.port, "IDX_CMD=ADD_DOC\na\nEND_IDX_CMD\n"), "OK EVENTID=1\n");
        EXPECT_EQ(ask(server.port, "IDX_CMD=ADD_DOC\nb\nEND_IDX_CMD\n"), "OK EVENTID=2\n");
    }
    Program again(cfg);
    ASSERT_GT(again.port, 0);
    EXPECT_EQ(ask(again.port, "IDX_CMD=GET_LAST_EVENTID\nEND_IDX_CMD\n"), "OK EVENTID=2\n");
    EXPECT_EQ(ask(again.port, "IDX_CMD=ADD_DOC\nc\nEND_IDX_CMD\n"), "OK EVENTID=3\n");
}

TEST(UpdateServerProgram, ADamagedStoreEndsItWithStatusOne) {
    ScratchDir dir;
    dir.write("ev.dbx", "1,0,500\n");
    std::string cfg = dir.write("up.cfg", "pdb_home=" + dir.path() + "\npdb_prefix=ev\npdb_mode=master\n");
    Program server(cfg, dir.at("errors"));
    EXPECT_EQ(server.port, 0);
    int status = server.stop();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    // The one message that says what is wrong, not a second one that says something else.
    EXPECT_EQ(slurp(dir.at("errors")), "db data corrupt\n");
}

TEST(UpdateServerProgram, AMasterForwardsItsEventsToASecondServerInOrder) {
    ScratchDir dir;
    const std::string common = "pdb_home=" + dir.path() + "\npdb_mode=master\npdb_update_port=0\npdb_nb_update_thread=2\n"
                               "pdb_sz_update_skt_queue=8\npdb_forward_interval_ms=20\n";
    Program down(dir.write("down.cfg", common + "pdb_prefix=down\n"));
    ASSERT_GT(down.port, 0);
    Program master(dir.write("master.cfg", common + "pdb_prefix=master\npdb_update_servers=127.0.0.1\nupdater_port=" +
                                               std::to_string(down.port) + "\n"));
    ASSERT_GT(master.port, 0);
    std::string want;
    for (int i = 1; i <= 120; i++) {
        std::string body = "text " + std::to_string(i) + "\n\n";
        ASSERT_EQ(ask(master.port, "IDX_CMD=ADD_DOC\n" + body + "END_IDX_CMD\n"), "OK EVENTID=" + std::to_string(i) + "\n");
        want += "IDX_CMD=ADD_DOC\nEVENTID=" + std::to_string(i) + "\n" + body + "END_IDX_CMD\n";
    }
    // Forwarding runs on its own cycle: ask the second server until it has them all.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::string last;
    while ((last = ask(down.port, "IDX_CMD=GET_LAST_EVENTID\nEND_IDX_CMD\n")) != "OK EVENTID=120\n" &&
           std::chrono::steady_clock::now() < deadline) {
    }
    EXPECT_EQ(last, "OK EVENTID=120\n");
    EXPECT_EQ(slurp(dir.at("down.db")), want);   // each once, in order, bodies unchanged
}

}  // namespace
