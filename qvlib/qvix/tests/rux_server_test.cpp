// The query server record: the ring of recent queries, credential redaction of what it keeps,
// the per-thread logs and the stop of the connections workers serve.
#include "qvix/serve/rux_protocol.h"
#include "qvix/serve/rux_server.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "qvstd/d2_strings.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"
#include "qvthread/qvlock.h"

namespace {

// The text is copied into a std::string before the d_string is freed, since the buffer belongs to
// the d_string. A redaction that fails shows up as a failed expectation here, not in the caller.
std::string redacted(const char *line)
{
    d_string *out = init_d_string(10);
    EXPECT_TRUE(redact_request_rux_protocol(out, line));
    std::string text = get_buff_d_string(out);
    free_d_string(out);
    return text;
}

TEST(RuxServerStatistics, EleventhEntryOfTenOverwritesTheFirstAndWraps)
{
    rux_server_statistics *ring = init_rux_server_statistics(10);
    ASSERT_NE(ring, nullptr);
    // The flag is checked before each add, so it is still 0 with nine entries held. The tenth add
    // fills slot 9, moves next from 9 back to 0 and sets wrapped, though no entry has been
    // overwritten yet.
    for (int i = 0; i < 10; i++) {
        EXPECT_EQ(ring->wrapped, 0);
        ASSERT_TRUE(add_entry_rux_server_statistics(ring, ("PING " + std::to_string(i)).c_str(), i));
    }
    EXPECT_EQ(ring->wrapped, 1);
    EXPECT_EQ(ring->next, 0);
    ASSERT_TRUE(add_entry_rux_server_statistics(ring, "PING 10", 10));
    // The eleventh entry replaces request and count together in slot 0, while slot 1 still holds
    // the second entry. With wrapped set, next is therefore also the oldest entry: slot 1, "PING
    // 1".
    EXPECT_STREQ(get_at_dd_string(ring->requests, 0), "PING 10");
    EXPECT_EQ(ring->nb_docs[0], 10);
    EXPECT_STREQ(get_at_dd_string(ring->requests, 1), "PING 1");
    EXPECT_EQ(ring->next, 1);
    EXPECT_GT(ring->times[0], 0);
    free_rux_server_statistics(ring);
}

// With one slot, next goes from 0 straight back to 0, so the first add already sets wrapped.
TEST(RuxServerStatistics, ARingOfOneWrapsOnEveryEntryAndNoneIsRefused)
{
    rux_server_statistics *one = init_rux_server_statistics(1);
    ASSERT_NE(one, nullptr);
    ASSERT_TRUE(add_entry_rux_server_statistics(one, "a", 1));
    EXPECT_EQ(one->next, 0);
    EXPECT_EQ(one->wrapped, 1);
    free_rux_server_statistics(one);

    // The recorder has to be in place before the call, as a size of 0 raises an error as well as
    // returning null.
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(init_rux_server_statistics(0), nullptr);
    EXPECT_EQ(errors.count(), 1u);
}

// Masking happens when the entry is added, so the ring itself never holds the secret. The quotes
// and the fields on either side stay as they were sent.
TEST(RuxServerStatistics, KeepsNoCredentialOfARequest)
{
    rux_server_statistics *ring = init_rux_server_statistics(2);
    ASSERT_NE(ring, nullptr);
    ASSERT_TRUE(add_entry_rux_server_statistics(
        ring, "FSEARCH FROM=0 TO=9 SESSION_KEY=\"alice:secret\" SORT=0 ENDRQ", 3));
    const std::string kept = get_at_dd_string(ring->requests, 0);
    EXPECT_EQ(kept.find("secret"), std::string::npos) << kept;
    EXPECT_EQ(kept, "FSEARCH FROM=0 TO=9 SESSION_KEY=\"*\" SORT=0 ENDRQ");
    free_rux_server_statistics(ring);
}

struct RedactCase {
    const char *line;
    const char *want;
};
// The mask replaces the value but keeps its delimiters, whether quotes, braces or none. Nested
// braces are counted: in {a {b} c} the first closing brace does not end the value. Field names
// match in lower case too, as api_key shows.
const RedactCase kRedact[] = {
    {"", ""},
    {"PING ENDRQ", "PING ENDRQ"},
    {"FSEARCH SESSION_KEY=\"k\" ENDRQ", "FSEARCH SESSION_KEY=\"*\" ENDRQ"},
    // A quote escaped inside the value does not end it early and leak the rest.
    {"X PASSWORD=\"a\\\"b c\" Y=1", "X PASSWORD=\"*\" Y=1"},
    {"X AUTH_TOKEN={a {b} c} Y=1", "X AUTH_TOKEN={*} Y=1"},
    {"X api_key=abc Y=1", "X api_key=* Y=1"},
    // An unterminated value is masked to the end of the line.
    {"X SESSION_KEY=\"never closed", "X SESSION_KEY=\"*\""},
    {"QUERY={SESSION}", "QUERY={SESSION}"},   // a name inside a value is not a field
    {"SORT=2 TO=9", "SORT=2 TO=9"},
};

TEST(RuxServerRedaction, MasksCredentialValuesOnly)
{
    for (const RedactCase &c : kRedact) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(redacted(c.line), c.want);
    }
}

TEST(RuxServerRecord, StartsWithItsDefaultsAndCutsALongLogPrefix)
{
    rux_server *server = init_rux_server();
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(server->use_concordance, 1);
    EXPECT_EQ(server->max_wildcard_expansions, 50);
    EXPECT_EQ(server->wildcard_distance, 0);
    EXPECT_EQ(server->listen_socket, -1);
    EXPECT_EQ(last_c_d_string(server->log_prefix), 0u);
    EXPECT_EQ(open_log_rux_server(server), nullptr);   // no log without level and prefix
    // Too long a prefix is cut, not refused: of 300 characters 99 are kept and the call still
    // succeeds.
    ASSERT_TRUE(set_log_prefix_rux_server(server, std::string(300, 'p').c_str()));
    EXPECT_EQ(last_c_d_string(server->log_prefix), 99u);
    rm_rux_server(server, 0);
}

TEST(RuxServerRecord, PerThreadLogsAreNewPrivateFiles)
{
    qv_test::ScratchDir dir;
    rux_server *server = init_rux_server();
    ASSERT_NE(server, nullptr);
    server->log_level = 1;
    const std::string prefix = dir.path() + "/q";
    ASSERT_TRUE(set_log_prefix_rux_server(server, prefix.c_str()));
    FILE *a = open_log_rux_server(server);
    FILE *b = open_log_rux_server(server);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    struct stat sa {}, sb {};
    ASSERT_EQ(fstat(fileno(a), &sa), 0);
    ASSERT_EQ(fstat(fileno(b), &sb), 0);
    // Both files lie in one scratch directory, so different inode numbers mean different files.
    EXPECT_NE(sa.st_ino, sb.st_ino);   // two threads never share one log
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(sa.st_mode & 0777, 0600u);
    fclose(a);
    fclose(b);
    rm_rux_server(server, 0);
}

TEST(RuxServerRecordDeathTest, ALogThatCannotBeMadeEndsTheProcess)
{
    rux_server *server = init_rux_server();
    ASSERT_NE(server, nullptr);
    server->log_level = 2;
    ASSERT_TRUE(set_log_prefix_rux_server(server, "/nonexistent-dir-for-logs/q"));
    // The statement runs in a child process, so the exit does not end the test, and the parent's
    // record is still there to be removed.
    EXPECT_EXIT(open_log_rux_server(server), testing::ExitedWithCode(1), "can't open error log");
    rm_rux_server(server, 0);
}

TEST(RuxServerStop, ShutsDownServedConnectionsAndRefusesNewOnes)
{
    rux_server *server = init_rux_server();
    ASSERT_NE(server, nullptr);
    // No thread runs here: the lock, the worker count and the one slot are set by hand. A slot of
    // -1 means that the worker serves no connection.
    server->stop_lock = init_qvlock();
    server->nb_workers = 1;
    int32_t serving = -1;
    server->serving = &serving;
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    ASSERT_TRUE(serve_socket_rux_server(server, 0, pair[0]));
    stop_rux_server(server);
    EXPECT_TRUE(is_stopping_rux_server(server));
    char byte;
    EXPECT_EQ(read(pair[0], &byte, 1), 0);   // a worker's waiting read returns
    // Passing -1 empties the worker's slot, which succeeds even while the server is stopping, so a
    // worker can still let go of its connection.
    EXPECT_TRUE(serve_socket_rux_server(server, 0, -1));

    int late[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, late), 0);
    // The refused socket is closed by the call, which its peer sees as end of file. Only late[1]
    // is closed below, as a second close of late[0] could hit a descriptor reused since. The
    // served pair[0] was merely shut down, so it still needs its close.
    EXPECT_FALSE(serve_socket_rux_server(server, 0, late[0]));   // closed, not served
    EXPECT_EQ(read(late[1], &byte, 1), 0);
    EXPECT_EQ(serving, -1);
    close(pair[0]);
    close(pair[1]);
    close(late[1]);
    // The slot is a local variable of this test, so it is detached before the record is removed.
    server->serving = nullptr;
    rm_rux_server(server, 0);
}

}  // namespace
