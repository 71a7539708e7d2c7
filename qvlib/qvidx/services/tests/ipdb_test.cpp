// The event database's store: event numbering, the records kept, reloading, and the
// commands it refuses without storing anything.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

#include "qvidx/services/event_db/ipdb.h"
#include "qvidx/bundle_collection/doc_bundle.h"
#include "qvskt/skt.h"
#include "qvskt/tests/skt_test_support.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"

namespace {

std::vector<std::string> events(ipdb *db, uint32_t start, uint32_t max) {
    std::vector<std::string> list;
    EXPECT_GE(get_events_ipdb(&list, db, start, max), 0);
    return list;
}

std::string document(ipdb *db, const char *url) {
    d_string *out = init_d_string(64);
    const char *text = get_doc_doc_bundle(out, db->documents, url);
    std::string s = text == nullptr ? "<none>" : std::string(text, last_c_d_string(out));
    free_d_string(out);
    return s;
}

TEST(Ipdb, NumbersEventsFromZeroAndKeepTheirRecords) {
    qv_test::ScratchDir dir;
    const std::string prefix = dir.at("db");
    ipdb *db = init_ipdb(prefix.c_str(), 0);
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(0, add_doc_ipdb(db, "u1", "first\nsecond", "txt"));
    EXPECT_EQ(1, add_bool_ipdb(db, "u1", "topic", "sport"));
    EXPECT_EQ(2, del_bool_ipdb(db, "u1", "topic", "sport"));
    EXPECT_EQ(3, add_doc_ipdb(db, "u1", "replaced", "xml"));
    EXPECT_EQ(4, del_doc_ipdb(db, "u1"));
    EXPECT_EQ("<none>", document(db, "u1"));

    std::vector<std::string> all = events(db, 0, 0);
    ASSERT_EQ(5u, all.size());
    EXPECT_EQ("DB_CMD=ADD_DOC\nDB_DOC_URL=u1\nDB_DOC_TYPE=txt\nDB_DOC_TEXT\nfirst\nsecond\nDB_END_DOC_TEXT\n", all[0]);
    EXPECT_EQ("DB_CMD=ADD_BOOL\nDB_DOC_URL=u1\nDB_BOOL_FIELD=topic\nDB_BOOL_TERM=sport\n", all[1]);
    EXPECT_EQ("DB_CMD=DEL_BOOL\nDB_DOC_URL=u1\nDB_BOOL_FIELD=topic\nDB_BOOL_TERM=sport\n", all[2]);
    EXPECT_EQ("DB_CMD=DEL_DOC\nDB_DOC_URL=u1\n", all[4]);

    // start and max window the log; nothing past the last event, nothing from the end on
    EXPECT_EQ((std::vector<std::string>{all[1], all[2]}), events(db, 1, 2));
    EXPECT_EQ((std::vector<std::string>{all[3], all[4]}), events(db, 3, 100));
    EXPECT_TRUE(events(db, 5, 0).empty());
    EXPECT_TRUE(events(db, 4000000000u, 4000000000u).empty());
    free_ipdb(db);

    // Reloaded, the numbering goes on without a gap and the documents are as they were.
    db = load_ipdb(prefix.c_str(), 0);
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(5, db->next_event);
    EXPECT_EQ(5, add_doc_ipdb(db, "u2", "two", "txt"));
    EXPECT_EQ("two", document(db, "u2"));
    EXPECT_EQ(6u, events(db, 0, 0).size());
    free_ipdb(db);
}

TEST(Ipdb, RefusesWithoutStoring) {
    qv_test::ErrorRecorder errors;
    qv_test::ScratchDir dir;
    ipdb *db = init_ipdb(dir.at("db").c_str(), 0);
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(IPDB_REFUSED, del_doc_ipdb(db, "never-added"));
    EXPECT_TRUE(errors.any_starts_with("unknown document never-added"));
    EXPECT_EQ(IPDB_REFUSED, add_doc_ipdb(db, "u\nDB_CMD=DEL_DOC", "t", "txt"));
    EXPECT_EQ(IPDB_REFUSED, add_bool_ipdb(db, "u", "f\n", "t"));
    EXPECT_EQ(IPDB_REFUSED, add_doc_ipdb(db, "", "t", "txt"));        // a key never found again
    EXPECT_EQ(IPDB_REFUSED, add_doc_ipdb(db, "\x01u", "t", "txt"));
    EXPECT_EQ(0, db->next_event);
    EXPECT_EQ(0, add_doc_ipdb(db, "u", "t", "txt"));   // and the database goes on
    free_ipdb(db);
}

TEST(Ipdb, ConfigurationKeysAtLineStarts) {
    qv_test::ScratchDir dir;
    const std::string path = dir.write("ipdb.cfg", "PORT=4711\n # PORT=1\nNB_THREADS=3x\nCLOSE_SOCKET=1\r\n"
                                                   "BIND_ADDRESS=0.0.0.0\nALLOWED_PEERS=10.0.0.0/8\nIDLE_TIMEOUT_MS=0\n");
    ipdb_config *c = load_config_ipdb(path.c_str());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(4711, c->port);
    EXPECT_EQ(3, c->nb_threads);
    EXPECT_EQ(1, c->close_socket);
    EXPECT_EQ("0.0.0.0", c->bind_address);
    EXPECT_EQ("10.0.0.0/8", c->allowed_peers);
    EXPECT_EQ(IPDB_DEFAULT_IDLE_TIMEOUT_MS, c->idle_timeout_ms);   // no deadline is not a choice
    free_ipdb_config(c);
    c = load_config_ipdb(dir.at("missing.cfg").c_str());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(0, c->port);
    EXPECT_EQ(0, c->nb_threads);
    EXPECT_EQ(0, c->close_socket);
    EXPECT_TRUE(c->bind_address.empty());
    free_ipdb_config(c);
}

// Out of descriptors, a worker cannot take the waiting client: it rests between tries
// (counted here instead of slept) rather than spinning on the ready listener, and serves
// the client once a descriptor is free. A loop that spins never reaches the count and the
// child is killed at its deadline.
TEST(Ipdb, AWorkerRestsWhileDescriptorsRunShortThenServes) {
    qv_test::ScratchDir dir;
    const std::string prefix = dir.at("db");
    const int result = skt_test::run_in_child(
        [&prefix] {
            ipdb *db = init_ipdb(prefix.c_str(), 0);
            if (db == nullptr || listen_ipdb(db) != 0) return 10;
            struct Rests {
                std::atomic<int> count{0};
                rlimit saved{};
            } rests;
            db->accept_rest.context = &rests;
            db->accept_rest.rest = [](void *context, uint32_t) {
                auto *r = static_cast<Rests *>(context);
                if (++r->count == 3) setrlimit(RLIMIT_NOFILE, &r->saved);
            };
            const int client = skt_open_with_timeout("127.0.0.1", db->port.load(), 5000000);
            const char command[] = "IPDB_START\nDB_CMD=ADD_BOOL\nDB_DOC_URL=u\nDB_BOOL_FIELD=f\nDB_BOOL_TERM=t\nIPDB_END\n";
            if (client < 0 || skt_write(client, command) != 1) return 11;
            skt_shutdown(client, SKT_SHUT_WR);
            rests.saved = skt_test::exhaust_descriptors();
            std::thread worker([db] { thread_main_ipdb(db); });
            d_string *reply = init_d_string(16);
            skt_read_fully(reply, client, 10000000);
            const std::string got(get_buff_d_string(reply), last_c_d_string(reply));
            stop_server_ipdb(db);
            worker.join();
            free_d_string(reply);
            free_ipdb(db);
            return got == "0\n" && rests.count.load() == 3 ? 0 : 12;
        },
        20000);
    EXPECT_EQ(result, 0);
}

}  // namespace
