// The command reader fed in pieces: any cut of the bytes gives the command a whole read gives,
// it stops at the command's end, and it tells a begun command from line ends alone.
#include "qvix/bserver/rux_builder_server_command_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvix/build/rux_builder_server_command.h"
#include "qvix/tests/rux_builder_server_command_fixture.h"

using bsc_test::Doc;
using bsc_test::make_command;
using bsc_test::plain_of;
using bsc_test::Plain;

namespace {

// Owns a record and the reader that fills it. Members are set up in declaration order, so command
// has to stand above reader, whose initializer takes it.
struct Reading {
    rux_builder_server_command *command = init_rux_builder_server_command();
    rux_bsc_reader *reader = init_rux_bsc_reader(command, RUX_BSC_FROM_SOCKET);
    ~Reading()
    {
        // The reader was built on the command, so it is freed first, while the record it was given
        // still exists.
        free_rux_bsc_reader(reader);
        free_rux_builder_server_command(command);
    }
    // Feeds the pieces in turn; the status after the last and the bytes taken in all.
    int32_t feed(const std::vector<std::string> &pieces, uint64_t *taken)
    {
        *taken = 0;
        // The status an empty list of pieces gives. The loop goes on after a piece that finished
        // or failed the command, so a later piece also shows what an ended reader does with more
        // bytes.
        int32_t status = RUX_BSC_READ_MORE;
        for (const std::string &piece : pieces) {
            uint64_t n = 0;
            status = feed_rux_bsc_reader(reader, piece.data(), piece.size(), &n);
            *taken += n;
        }
        return status;
    }
};

std::vector<rux_builder_server_command *> sent_commands()
{
    // The caller owns these records and frees them one by one.
    return {
        make_command(RUX_BSC_ADD_DOCS, "idx/a", {{"u1", "txt", "one\ntwo"}, {"u2", "xml", ""}}),
        make_command(RUX_BSC_UPDATE_DOCS, "idx/a", {{"u1", "txt", "x"}, {"u1", "txt", "y"}}),
        make_command(RUX_BSC_DEL_DOCS, "idx/a", {{"u1", "", ""}}),
        make_command(RUX_BSC_DEL_DOCS_BY_QUERY, "idx/a", {}, "FSEARCH QUERY=\"x\""),
        make_command(RUX_BSC_STOP, ""),
    };
}

TEST(RuxBscReader, AnyCutOfTheBytesReadsTheSameCommandAndStopsAtItsEnd)
{
    const std::string after = "COMMAND=STOP\nEND_COMMAND\n";   // the next command, not taken
    const std::vector<rux_builder_server_command *> commands = sent_commands();
    for (rux_builder_server_command *sent : commands) {
        const std::string wire = bsc_test::wire_of(sent);
        SCOPED_TRACE(wire);
        // The reference is a whole read, not the sent record: the update with u1 twice is read
        // back as one document, so it differs from what was sent.
        Plain whole;
        {
            Reading r;
            uint64_t taken = 0;
            ASSERT_EQ(r.feed({wire + after}, &taken), RUX_BSC_READ_DONE);
            EXPECT_EQ(taken, wire.size());
            whole = plain_of(r.command);
        }
        // Both ends are included. With cut 0 the first piece is empty; with cut equal to
        // wire.size() the first piece completes the command, and the second must then leave the
        // status at done and add nothing to taken.
        for (size_t cut = 0; cut <= wire.size(); cut++) {
            SCOPED_TRACE(cut);
            Reading r;
            uint64_t taken = 0;
            ASSERT_EQ(r.feed({wire.substr(0, cut), wire.substr(cut) + after}, &taken), RUX_BSC_READ_DONE);
            EXPECT_EQ(taken, wire.size());
            EXPECT_EQ(plain_of(r.command), whole);
        }
        // Pieces of one byte put a boundary at every place at once: inside keys, numbers, bodies
        // and line ends.
        std::vector<std::string> bytes;
        for (char c : wire)
            bytes.emplace_back(1, c);
        Reading r;
        uint64_t taken = 0;
        EXPECT_EQ(r.feed(bytes, &taken), RUX_BSC_READ_DONE);
        EXPECT_EQ(plain_of(r.command), whole);
    }
    for (rux_builder_server_command *sent : commands)
        free_rux_builder_server_command(sent);
}

TEST(RuxBscReader, TellsABegunCommandFromLineEndsAndEndsUnfinishedOnesAsFailures)
{
    Reading r;
    uint64_t taken = 0;
    EXPECT_EQ(r.feed({"\r\n\n"}, &taken), RUX_BSC_READ_MORE);
    EXPECT_EQ(has_begun_rux_bsc_reader(r.reader), 0);
    EXPECT_EQ(r.feed({"COMMAND=UN"}, &taken), RUX_BSC_READ_MORE);
    EXPECT_EQ(has_begun_rux_bsc_reader(r.reader), 1);
    EXPECT_EQ(end_rux_bsc_reader(r.reader), RUX_BSC_READ_FAILED);
    // These bytes would have completed COMMAND=UN to COMMAND=UNION, but the end came first and the
    // failure sticks until a restart.
    EXPECT_EQ(r.feed({"ION\nINDEX_PREFIX=p\nEND_COMMAND\n"}, &taken), RUX_BSC_READ_FAILED);
    EXPECT_EQ(taken, 0u);   // a failed reader takes nothing more

    restart_rux_bsc_reader(r.reader);
    EXPECT_EQ(r.feed({"COMMAND=UNION\nINDEX_PREFIX=p\nEND_COMMAND\n"}, &taken), RUX_BSC_READ_DONE);
    EXPECT_EQ(plain_of(r.command), (Plain{RUX_BSC_UNION, "p", {}, {}, {}, ""}));
    // The count starts again at a restart: the text just fed is 14 + 15 + 12 = 41 bytes, and the
    // 13 bytes fed before the restart are not in it.
    EXPECT_EQ(held_bytes_rux_bsc_reader(r.reader), taken);
}

// Without a line end at the very end, only a file finishes the last line.
TEST(RuxBscReader, OnlyAFileEndsALastLineWithoutItsLineEnd)
{
    for (int32_t source : {RUX_BSC_FROM_SOCKET, RUX_BSC_FROM_FILE}) {
        rux_builder_server_command *c = init_rux_builder_server_command();
        rux_bsc_reader *r = init_rux_bsc_reader(c, source);
        const std::string text = "COMMAND=UNION\nINDEX_PREFIX=p\nEND_COMMAND";
        // Both sources answer alike here, since the reader cannot know yet whether more bytes
        // follow. The source matters when the end is announced.
        EXPECT_EQ(feed_rux_bsc_reader(r, text.data(), text.size(), nullptr), RUX_BSC_READ_MORE);
        EXPECT_EQ(end_rux_bsc_reader(r), source == RUX_BSC_FROM_FILE ? RUX_BSC_READ_DONE : RUX_BSC_READ_FAILED);
        free_rux_bsc_reader(r);
        free_rux_builder_server_command(c);
    }
}

}  // namespace
