// The update server under bad clients and a short system: a command whose answer raises an
// error gets "ERR" and the next is served; an accept loop out of descriptors rests between
// tries instead of spinning.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include <sys/resource.h>

#include "qvidx/services/update_server/idx_pdb.h"
#include "qvskt/skt.h"
#include "qvskt/tests/skt_test_support.h"
#include "qvstd/qv_diag.h"
#include "qvtest/qv_test_support.h"

namespace {

using qv_test::ScratchDir;

constexpr uint32_t kWaitUs = 5000000;

idx_pdb *load(const ScratchDir &dir, const std::string &extra) {
    const std::string cfg = dir.write("up.cfg", "pdb_home=" + dir.path() + "\npdb_prefix=up\npdb_update_port=0\n" + extra);
    return load_idx_pdb(cfg.c_str());
}

// Sends text, half-closes, gives everything the server answers.
std::string ask(int port, const std::string &text) {
    const int s = skt_open_with_timeout("127.0.0.1", port, kWaitUs);
    if (s < 0) return "<no connection>";
    std::string reply;
    if (skt_write_n_with_timeout(s, text.data(), int32_t(text.size()), kWaitUs) == 1) {
        skt_shutdown(s, SKT_SHUT_WR);
        d_string *got = init_d_string(64);
        skt_read_fully(got, s, 2 * kWaitUs);
        reply.assign(get_buff_d_string(got), last_c_d_string(got));
        free_d_string(got);
    }
    skt_close(s);
    return reply;
}

// The warnings the server reports, kept while it lives.
struct Warnings {
    qv_diag_sink previous = get_qv_diag_sink();
    static std::string &text() {
        static std::string kept;
        return kept;
    }
    Warnings() {
        text().clear();
        set_qv_diag_sink([](uint32_t kind, const char *t, size_t n) {
            if (kind == QV_DIAG_WARNING) text().append(t, n);
        });
    }
    ~Warnings() { set_qv_diag_sink(previous); }
};

// A write from a peer off the allow list raises inside the command: it is that command's
// "ERR" and a warning, and the server, not ended by it, answers the next command.
TEST(UpdateServerRequest, AnErrorRaisedByOneCommandIsItsReplyAndTheServerGoesOn) {
    ScratchDir dir;
    Warnings warnings;
    for (bool single : {true, false}) {
        SCOPED_TRACE(single ? "single-threaded" : "threaded");
        idx_pdb *pdb = load(dir, "pdb_mode=master\npdb_nb_update_thread=1\npdb_sz_update_skt_queue=4\npdb_allow=10.1.2.3\n");
        ASSERT_NE(pdb, nullptr);
        std::thread runner([pdb, single] { single ? start_update_idx_pdb(pdb) : start_server_idx_pdb(pdb); });
        const int port = wait_port_idx_pdb(pdb, 20000);
        EXPECT_GT(port, 0);
        EXPECT_EQ(ask(port, "IDX_CMD=ADD_DOC\nx\nEND_IDX_CMD\n"), "ERR\n");
        EXPECT_EQ(ask(port, "IDX_CMD=GET_LAST_EVENTID\nEND_IDX_CMD\n"), "OK EVENTID=0\n");
        stop_server_idx_pdb(pdb);
        runner.join();
        free_idx_pdb(pdb);
        EXPECT_NE(Warnings::text().find("update server: command failed: update server: this peer may not add events"),
                  std::string::npos)
            << Warnings::text();
        Warnings::text().clear();
    }
}

// Out of descriptors, the accept loop cannot take the waiting client: it rests between tries
// (counted here instead of slept) and serves the client once a descriptor is free. A loop
// that spins never reaches the count, and the child is killed at its deadline.
TEST(UpdateServerRequest, TheAcceptLoopRestsWhileDescriptorsRunShortThenServes) {
    ScratchDir dir;
    const int result = skt_test::run_in_child(
        [&dir] {
            idx_pdb *pdb = load(dir, "");
            if (pdb == nullptr) return 10;
            struct Rests {
                std::atomic<int> count{0};
                rlimit saved{};
            } rests;
            pdb->accept_rest.context = &rests;
            pdb->accept_rest.rest = [](void *context, uint32_t) {
                auto *r = static_cast<Rests *>(context);
                if (++r->count == 3) setrlimit(RLIMIT_NOFILE, &r->saved);
            };
            std::thread runner([pdb] { start_update_idx_pdb(pdb); });
            const int port = wait_port_idx_pdb(pdb, 20000);
            rests.saved = skt_test::exhaust_descriptors(1);   // the client's socket, and no more
            const std::string got = port > 0 ? ask(port, "IDX_CMD=ADD_DOC\nx\nEND_IDX_CMD\n") : "";
            stop_server_idx_pdb(pdb);
            runner.join();
            free_idx_pdb(pdb);
            return got == "OK EVENTID=1\n" && rests.count.load() == 3 ? 0 : 11;
        },
        20000);
    EXPECT_EQ(result, 0);
}

}  // namespace
