// The updater: its configuration and counter file, the records of an answer written to the
// event file (texts that never grow, markers only as whole lines), the lock files against a
// scheduler and an updater in other processes, live and dead, and cycles against a loopback
// database stub: a first run, a restart from the counter, a dropped connection and an event
// file that cannot be opened.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "qvidx/bundle_collection/bundle_collection.h"
#include "qvidx/flatsite_collection/flatsite_reader.h"
#include "qvidx/services/event_db/db_cmd_record.h"
#include "qvidx/services/event_db/ipdb.h"
#include "qvidx/services/event_reduce/event_reduce.h"
#include "qvidx/services/updater/updater.h"
#include "qvidx/services/updater/updater_events.h"
#include "qvskt/skt.h"
#include "qvstd/d_string.h"
#include "qvstd/flock.h"
#include "qvtest/qv_test_support.h"

namespace {

constexpr uint32_t STUB_WAIT_US = 10u * 1000u * 1000u;

// Records as the database stores them.
std::string stored_add(const std::string &url, const std::string &text)
{
    d_string *out = init_d_string(64);
    EXPECT_EQ(write_add_doc_db_cmd(out, url.c_str(), text.c_str(), "txt"), 1);
    std::string record(get_buff_d_string(out), last_c_d_string(out));
    free_d_string(out);
    return record;
}

std::string stored_del(const std::string &url)
{
    return "DB_CMD=DEL_DOC\nDB_DOC_URL=" + url + "\n";
}

std::string answer_of(const std::vector<std::string> &records)
{
    std::string answer;
    for (const std::string &r : records)
        answer += "IPDB_START\n" + r + "IPDB_END\n";
    return answer;
}

std::string appended(const std::string &answer, int64_t *count = nullptr)
{
    FILE *out = tmpfile();
    const int64_t n = append_answer_updater(out, answer.data(), answer.size(), nullptr, nullptr);
    if (count != nullptr)
        *count = n;
    rewind(out);
    std::string bytes = qv_test::rest_of_stream(out);
    fclose(out);
    return bytes;
}

TEST(Updater, ConfigurationAndCounterFile)
{
    qv_test::ScratchDir dir;
    const std::string config = dir.write(
        "u.cfg", "# comment\nHOST=127.0.0.1\r\nPORT=4321x\nCLOSE_SOCKET=1\n CYCLE_INTERVAL=9\nCYCLE_INTERVAL=7\n"
                 "DB_PREFIX=" + dir.at("ev") + "\nMAX=5\n");
    dir.write("ev.evt", "12\n");
    updater *u = init_updater(config.c_str());
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->host, "127.0.0.1");
    EXPECT_EQ(u->port, 4321);
    EXPECT_EQ(u->close_socket, 1);
    EXPECT_EQ(u->cycle_interval, 7);
    EXPECT_EQ(u->db_prefix, dir.at("ev"));
    EXPECT_EQ(u->next_event, 12);
    EXPECT_EQ(u->max_events, 0);
    u->next_event = 40;
    EXPECT_EQ(save_next_event_updater(u), 1);
    EXPECT_EQ(qv_test::bytes_of_file(dir.at("ev.evt")), "40\n");
    free_updater(u);

    updater *defaults = init_updater(dir.at("missing.cfg").c_str());
    ASSERT_NE(defaults, nullptr);
    EXPECT_EQ(defaults->host, "");
    EXPECT_EQ(defaults->port, 0);
    EXPECT_EQ(defaults->next_event, 0);
    defaults->db_prefix = dir.at("nowhere/ev");
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(save_next_event_updater(defaults), 0);
    EXPECT_EQ(errors.last(), "can't write " + dir.at("nowhere/ev.evt"));
    free_updater(defaults);
}

TEST(Updater, AnswerRecordsBecomeEventFileRecords)
{
    const std::string bool_add = "DB_CMD=ADD_BOOL\nDB_DOC_URL=u\nDB_BOOL_FIELD=f\nDB_BOOL_TERM=t\n";
    const std::string bool_del = "DB_BOOL_TERM=t\nDB_DOC_URL=u\nDB_CMD=DEL_BOOL\nDB_BOOL_FIELD=f\n";
    int64_t count = 0;
    const std::string out = appended("noise\n" + answer_of({stored_add("u", "one\n\nthree"), stored_del("u"), bool_add,
                                                            bool_del, "DB_CMD=GET_EVE\n", "DB_CMD=OTHER\n"}),
                                     &count);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(out, stored_add("u", "one\n\nthree") + stored_del("u") + bool_add +
                       "DB_CMD=DEL_BOOL\nDB_DOC_URL=u\nDB_BOOL_FIELD=f\nDB_BOOL_TERM=t\n");

    // Copied from store to store, a text keeps its size.
    std::string hop = stored_add("v", "a\nb\n");
    for (int i = 0; i < 3; ++i)
        hop = appended(answer_of({hop}));
    EXPECT_EQ(hop, stored_add("v", "a\nb\n"));

    // Marker lines inside a text stay text, escaped, and frames count only as whole lines;
    // an unterminated record is not written.
    const std::string forging = "x IPDB_END y\nIPDB_END\nDB_END_DOC_TEXT\nDB_CMD=DEL_DOC\nDB_DOC_URL=w";
    EXPECT_EQ(appended(answer_of({stored_add("w", forging)})), stored_add("w", forging));
    EXPECT_NE(stored_add("w", forging).find("\n\\IPDB_END\n"), std::string::npos);
    EXPECT_EQ(appended("IPDB_START\n" + stored_del("cut")), "");
    EXPECT_EQ(appended("IPDB_END\n" + stored_del("stray") + "IPDB_END\n"), "");
}

// Text lines shaped like markers are escaped once in the database and come back as the
// document held them wherever the text is read: the bundle collection's content, and the
// reduced flat file of added documents the index is built from, whose own boundaries and tags
// in the text are escaped there and unescaped by its reader.
TEST(Updater, MarkerShapedTextLinesComeBackUnchangedDownstream)
{
    const std::string text = "top\nDB_x\n\\DB_y\nIPDB_END\n\\\\IPDB_z\nFLATSITE_END\nDB_DOC_URL=x\n"
                             "\\FLATSITE_START\nend";
    qv_test::ScratchDir dir;
    ipdb *db = init_ipdb(dir.at("db").c_str(), 0);
    ASSERT_NE(db, nullptr);
    ASSERT_EQ(add_doc_ipdb(db, "http://h/p", text.c_str(), "txt"), 0);
    std::vector<std::string> stored;
    ASSERT_EQ(get_events_ipdb(&stored, db, 0, 0), 1);
    free_ipdb(db);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_NE(stored[0].find("\n\\DB_x\n\\\\DB_y\n"), std::string::npos);

    const doc_bundle_event event = scan_event_doc_bundle_collection(stored[0].data(), stored[0].size());
    d_string *content = init_d_string(64);
    ASSERT_EQ(unescape_content_doc_bundle_collection(content, event.content, event.content_length), 1);
    EXPECT_EQ(std::string(get_buff_d_string(content), last_c_d_string(content)), text);
    free_d_string(content);

    // Through the updater's event file, copied twice, and its reduction.
    dir.write("ev.db", appended(answer_of({appended(answer_of(stored))})));
    ASSERT_EQ(process_idx_trans(dir.at("ev").c_str()), 1);
    FILE *file = fopen(dir.at("ev.doc.add").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    d_string *url = init_d_string(16), *got = init_d_string(16), *type = init_d_string(16);
    ASSERT_NE(get_next_doc_flatsite0(url, got, type, file, "FLATSITE_START", "FLATSITE_END", "DB_DOC_URL=", "",
                                     "DB_DOC_TYPE=", "", ""),
              0);
    EXPECT_EQ(std::string(url->buff), "http://h/p");
    EXPECT_EQ(std::string(got->buff, last_c_d_string(got)), text + "\n");
    // The whole text was one record: nothing in it started another.
    EXPECT_EQ(get_next_doc_flatsite0(url, got, type, file, "FLATSITE_START", "FLATSITE_END", "DB_DOC_URL=", "",
                                     "DB_DOC_TYPE=", "", ""),
              0);
    fclose(file);
    free_d_string(url);
    free_d_string(got);
    free_d_string(type);
}

// The counter is written beside and renamed over: a write that fails on the device keeps
// the old number and leaves no temporary behind.
TEST(Updater, FailedCounterWriteKeepsTheOldNumber)
{
    if (!qv_test::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    qv_test::ScratchDir dir;
    const std::string config = dir.write("u.cfg", "DB_PREFIX=" + dir.at("ev") + "\n");
    dir.write("ev.evt", "12\n");
    ASSERT_EQ(symlink("/dev/full", dir.at("ev.evt.tmp").c_str()), 0);
    updater *u = init_updater(config.c_str());
    ASSERT_NE(u, nullptr);
    u->next_event = 40;
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(save_next_event_updater(u), 0);
    EXPECT_EQ(errors.last(), "can't write " + dir.at("ev.evt"));
    EXPECT_EQ(qv_test::bytes_of_file(dir.at("ev.evt")), "12\n");
    EXPECT_FALSE(qv_test::exists(dir.at("ev.evt.tmp")));
    free_updater(u);
}

TEST(Updater, FailedEventWritesAreReported)
{
    if (!qv_test::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    FILE *full = fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    qv_test::ErrorRecorder errors;
    const std::string answer = answer_of({stored_del("u")});
    EXPECT_EQ(append_answer_updater(full, answer.data(), answer.size(), nullptr, nullptr), -1);
    EXPECT_EQ(errors.last(), "can't write db file");
    fclose(full);
}

// A scheduler in another process: holds "%s.slock" as the scheduler does (made alone,
// record-locked, its line written) until told to go, then leaves without removing it.
class SchedulerHolder {
  public:
    explicit SchedulerHolder(const std::string &path)
    {
        int ready[2], go[2];
        if (pipe(ready) != 0 || pipe(go) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            close(go[1]);
            const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            const bool held = fd >= 0 && qv_lock_fd(fd, QV_LOCK_EXCLUSIVE_NOWAIT) == 0 &&
                              write(fd, "locked by scheduler\n", 20) == 20;
            if (write(ready[1], held ? "1" : "0", 1) != 1)
                _exit(1);
            pollfd wait_go{go[0], POLLIN, 0};
            poll(&wait_go, 1, 10000);   // the parent's word, or its end, within 10 s
            _exit(0);
        }
        close(ready[1]);
        close(go[0]);
        go_ = go[1];
        pollfd p{ready[0], POLLIN, 0};
        char c = 0;
        held_ = poll(&p, 1, 10000) == 1 && read(ready[0], &c, 1) == 1 && c == '1';
        close(ready[0]);
    }
    ~SchedulerHolder() { release(); }
    bool held() const { return held_; }
    // Tells the holder to end and waits for it.
    void release()
    {
        if (go_ >= 0)
            close(go_);
        go_ = -1;
        if (pid_ > 0)
            waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
    int go_ = -1;
    bool held_ = false;
};

TEST(Updater, LockWaitsForTheSchedulerAndTakesOverDeadHolders)
{
    qv_test::ScratchDir dir;
    updater *u = init_updater(nullptr);
    ASSERT_NE(u, nullptr);
    u->db_prefix = dir.at("ev");
    {
        SchedulerHolder scheduler(dir.at("ev.slock"));
        ASSERT_TRUE(scheduler.held());
        EXPECT_EQ(lock_db_updater(u, 0), 0);
        EXPECT_EQ(lock_db_updater(u, 20), 0);
        EXPECT_FALSE(qv_test::exists(dir.at("ev.ulock")));
        EXPECT_EQ(cycle_updater(u, 0), 0);
        EXPECT_FALSE(qv_test::exists(dir.at("ev.db")));   // nothing written while the scheduler holds it
        scheduler.release();
    }
    // The scheduler ended without removing its file: a dead holder's lock does not bind.
    EXPECT_TRUE(qv_test::exists(dir.at("ev.slock")));
    EXPECT_EQ(lock_db_updater(u, 0), 1);
    EXPECT_FALSE(qv_test::exists(dir.at("ev.slock")));
    EXPECT_EQ(qv_test::bytes_of_file(dir.at("ev.ulock")), "locked by updater\n");
    EXPECT_EQ(lock_db_updater(u, 0), 1);
    EXPECT_EQ(unlock_db_updater(u), 1);
    EXPECT_FALSE(qv_test::exists(dir.at("ev.ulock")));
    EXPECT_EQ(unlock_db_updater(u), 0);

    // An updater process that dies holding the lock leaves it to be taken over.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(lock_db_updater(u, 0) == 1 ? 0 : 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(qv_test::exists(dir.at("ev.ulock")));
    EXPECT_EQ(lock_db_updater(u, 0), 1);
    EXPECT_EQ(unlock_db_updater(u), 1);

    // A lock that cannot be made is an error, not a wait.
    u->db_prefix = dir.at("nowhere/ev");
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(lock_db_updater(u, 0), -1);
    EXPECT_EQ(errors.last(), "can't create " + dir.at("nowhere/ev.ulock"));
    free_updater(u);
}

// A loopback database: serves one connection, answering each GET_EVE with the stored
// events from the asked number on; with drop set it closes instead of answering.
class DatabaseStub {
  public:
    DatabaseStub() : listener_(skt_listen("127.0.0.1", 0)) { port_ = skt_local_port(listener_); }
    ~DatabaseStub()
    {
        finish();
        skt_close(listener_);
    }
    // Waits for the served connection to end; what it recorded may be read after.
    void finish()
    {
        if (server_.joinable())
            server_.join();
    }
    int port() const { return port_; }
    std::vector<std::string> events;
    std::vector<std::string> requests;
    bool drop = false;
    std::string error_line;   // sent before the answer when set

    void serve_one_connection()
    {
        server_ = std::thread([this] {
            const int client = skt_accept_with_timeout(listener_, STUB_WAIT_US);
            if (client < 0)
                return;
            std::string pending;
            char chunk[4096];
            while (skt_is_ready_to_read(client, STUB_WAIT_US) != 0) {
                const ssize_t n = recv(client, chunk, sizeof chunk, 0);
                if (n <= 0)
                    break;
                pending.append(chunk, static_cast<size_t>(n));
                size_t end;
                while ((end = pending.find("IPDB_END\n")) != std::string::npos) {
                    const std::string request = pending.substr(0, end + 9);
                    pending.erase(0, end + 9);
                    requests.push_back(request);
                    if (drop) {
                        skt_close(client);
                        return;
                    }
                    const size_t at = request.find("DB_STA_EVE=");
                    const size_t start = at == std::string::npos ? 0 : std::stoul(request.substr(at + 11));
                    std::string reply = error_line + "IPDB_EVENTS_START\n";
                    for (size_t i = start; i < events.size(); ++i)
                        reply += "IPDB_START\n" + events[i] + "IPDB_END\n";
                    reply += "IPDB_EVENTS_END\n";
                    write_n_skt(client, reply.data(), static_cast<int32_t>(reply.size()));
                }
            }
            skt_close(client);
        });
    }

  private:
    int listener_;
    int port_ = -1;
    std::thread server_;
};

updater *updater_for(const qv_test::ScratchDir &dir, int port)
{
    const std::string config = dir.write("u.cfg", "HOST=127.0.0.1\nPORT=" + std::to_string(port) +
                                                      "\nCLOSE_SOCKET=1\nDB_PREFIX=" + dir.at("ev") + "\n");
    updater *u = init_updater(config.c_str());
    if (u != nullptr)
        u->io_timeout = STUB_WAIT_US;
    return u;
}

TEST(Updater, CyclesCopyNewEventsAndContinueAfterARestart)
{
    qv_test::ScratchDir dir;
    const std::vector<std::string> events = {stored_add("u", "text"), stored_del("u"), stored_add("u", "again")};
    {
        DatabaseStub stub;
        ASSERT_GT(stub.port(), 0);
        stub.events = {events[0], events[1]};
        stub.serve_one_connection();
        updater *u = updater_for(dir, stub.port());
        ASSERT_NE(u, nullptr);
        EXPECT_EQ(cycle_updater(u, 0), 2);
        EXPECT_EQ(u->next_event, 2);
        EXPECT_EQ(u->socket, -1);   // CLOSE_SOCKET=1
        free_updater(u);
        stub.finish();
        // Asked again from where the answer ended, until an answer brings nothing.
        ASSERT_EQ(stub.requests.size(), 2u);
        EXPECT_EQ(stub.requests[0], "IPDB_START\nDB_CMD=GET_EVE\nDB_STA_EVE=0\nDB_MAX_EVE=0\nIPDB_END\n");
        EXPECT_EQ(stub.requests[1], "IPDB_START\nDB_CMD=GET_EVE\nDB_STA_EVE=2\nDB_MAX_EVE=0\nIPDB_END\n");
    }
    EXPECT_EQ(qv_test::bytes_of_file(dir.at("ev.evt")), "2\n");
    EXPECT_FALSE(qv_test::exists(dir.at("ev.ulock")));
    {
        DatabaseStub stub;
        stub.events = events;
        stub.serve_one_connection();
        updater *u = updater_for(dir, stub.port());
        ASSERT_NE(u, nullptr);
        EXPECT_EQ(u->next_event, 2);
        EXPECT_EQ(cycle_updater(u, 0), 1);
        free_updater(u);
        stub.finish();
        ASSERT_EQ(stub.requests.size(), 2u);
        EXPECT_NE(stub.requests[0].find("DB_STA_EVE=2\n"), std::string::npos);
        EXPECT_NE(stub.requests[1].find("DB_STA_EVE=3\n"), std::string::npos);
    }
    EXPECT_EQ(qv_test::bytes_of_file(dir.at("ev.evt")), "3\n");
    EXPECT_EQ(qv_test::bytes_of_file(dir.at("ev.db")), events[0] + events[1] + events[2]);

    // The event file reduces to the last add.
    ASSERT_EQ(process_idx_trans(dir.at("ev").c_str()), 1);
    EXPECT_EQ(qv_test::bytes_of_file(dir.at("ev.doc.add")),
              "FLATSITE_START\nDB_DOC_URL=u\nDB_DOC_TYPE=txt\nagain\nFLATSITE_END\n");
    EXPECT_EQ(qv_test::bytes_of_file(dir.at("ev.doc.del")), "");
}

TEST(Updater, UnreachableOrDroppingDatabaseCostsOneCycle)
{
    qv_test::ScratchDir dir;
    {
        DatabaseStub stub;
        stub.events = {stored_del("u")};
        stub.drop = true;
        stub.serve_one_connection();
        updater *u = updater_for(dir, stub.port());
        ASSERT_NE(u, nullptr);
        EXPECT_EQ(cycle_updater(u, 0), 0);
        EXPECT_EQ(u->next_event, 0);
        EXPECT_EQ(u->socket, -1);
        free_updater(u);
    }
    {
        // An error line is the whole answer: the cycle copies nothing and leaves the
        // connection at once, whatever the database sends after it.
        DatabaseStub stub;
        stub.events = {stored_del("u")};
        stub.error_line = "IPDB_ERROR event database: the events lock could not be taken\n";
        stub.serve_one_connection();
        updater *u = updater_for(dir, stub.port());
        ASSERT_NE(u, nullptr);
        u->close_socket = 0;
        EXPECT_EQ(cycle_updater(u, 0), 0);
        EXPECT_EQ(u->next_event, 0);
        EXPECT_EQ(u->socket, -1);
        free_updater(u);
    }
    int closed_port = 0;
    {
        DatabaseStub gone;
        closed_port = gone.port();
    }
    updater *u = updater_for(dir, closed_port);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(cycle_updater(u, 0), 0);
    EXPECT_EQ(qv_test::bytes_of_file(dir.at("ev.db")), "");
    EXPECT_FALSE(qv_test::exists(dir.at("ev.evt")));

    // An event file that cannot be opened stops the updater, its lock released.
    ASSERT_EQ(mkdir(dir.at("bad.db").c_str(), 0700), 0);
    u->db_prefix = dir.at("bad");
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(cycle_updater(u, 0), -1);
    EXPECT_EQ(errors.last(), "can't open db file");
    EXPECT_FALSE(qv_test::exists(dir.at("bad.ulock")));
    EXPECT_EQ(start_server_updater(u, nullptr), 0);
    free_updater(u);
}

}   // namespace
