// Several workers and clients at once: every stored command gets its own event number, the
// numbers have no gap, and each event's record is the command that got its number.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "qvidx/services/event_db/db_cmd_record.h"
#include "qvidx/services/event_db/ipdb.h"
#include "qvskt/bsockin.h"
#include "qvskt/skt.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"

namespace {

// Five seconds in microseconds, allowed for each connect, write and read, not for the test as a
// whole.
constexpr uint32_t kWaitUs = 5000000;

TEST(EventDbThreads, ParallelClientsGetDistinctGaplessNumbers) {
    qv_test::ScratchDir dir;
    ipdb *db = init_ipdb(dir.at("db").c_str(), 0);
    ASSERT_NE(db, nullptr);
    db->config->nb_threads = 3;
    // The clients do not wait for the server thread to run, so listening, and the port they read,
    // must be in place before the threads start.
    ASSERT_EQ(0, listen_ipdb(db));
    std::thread server([db] { start_server_ipdb(db); });

    constexpr int kClients = 4, kCommands = 10;
    // Sized before the threads start and never resized after. Each client appends only to got[t],
    // so no lock is needed.
    std::vector<std::vector<std::pair<int, std::string>>> got(kClients);
    std::vector<std::thread> clients;
    for (int t = 0; t < kClients; ++t) {
        // t is captured by value because the loop goes on changing it; what is captured by
        // reference outlives the joins below.
        clients.emplace_back([&, t] {
            int s = skt_open_with_timeout("127.0.0.1", db->port.load(), kWaitUs);
            bsockin_engine *pool = init_bsockin_engine(4096);
            bsockin *reader = init_bsockin(pool, s);
            d_string *line = init_d_string(64), *record = init_d_string(128);
            for (int i = 0; i < kCommands; ++i) {
                const std::string url = "u" + std::to_string(t) + "-" + std::to_string(i);
                clear_d_string(record);
                write_add_doc_db_cmd(record, url.c_str(), "text", "txt");
                std::string framed = "IPDB_START\n" + std::string(get_buff_d_string(record), last_c_d_string(record)) + "IPDB_END\n";
                // A failure leaves the loop, not the thread, so the cleanup still runs. The
                // shorter list is caught by the size check after the joins.
                if (skt_write_n_with_timeout(s, framed.data(), static_cast<int32_t>(framed.size()), kWaitUs) != 1) break;
                if (read_line_with_timeout_bsockin(reader, line, kWaitUs) != 0) break;
                got[t].emplace_back(atoi(get_buff_d_string(line)), url);
            }
            free_d_string(record);
            free_d_string(line);
            free_bsockin(reader);
            free_bsockin_engine(pool);
            skt_close(s);
        });
    }
    for (std::thread &c : clients) c.join();
    // The server is stopped once the clients are done, and joined before the events are read and
    // db is freed.
    stop_server_ipdb(db);
    server.join();

    std::set<int> numbers;
    std::vector<std::string> events;
    ASSERT_EQ(kClients * kCommands, get_events_ipdb(&events, db, 0, 0));
    ipdb_command *k = init_ipdb_command();
    for (const auto &mine : got) {
        ASSERT_EQ(static_cast<size_t>(kCommands), mine.size());
        for (const auto &[n, url] : mine) {
            // The range is checked before n is used as an index into events.
            ASSERT_GE(n, 0);
            ASSERT_LT(n, kClients * kCommands);
            numbers.insert(n);
            parse_command_ipdb(k, events[static_cast<size_t>(n)].c_str());
            EXPECT_EQ(url, get_buff_d_string(k->url));
        }
    }
    free_ipdb_command(k);
    // The set drops duplicates: 40 different numbers, all from 0 to 39, leave no gap.
    EXPECT_EQ(static_cast<size_t>(kClients * kCommands), numbers.size());
    free_ipdb(db);
}

}  // namespace
