// Malformed and hostile commands sent to a builder server serving in this process: each one
// is refused with the reply its fault calls for ("ERROR in protocol" when the text is not a
// command, "ERROR in do the command" when the command may not run), nothing is written
// outside the index root or left behind in it, and the server goes on serving.
#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "qvix/bserver/rux_builder_server.h"
#include "qvix/build/rux_builder_server_command.h"
#include "qvix/index/rux_index_prefix.h"
#include "qvix/tests/rux_builder_fixture.h"
#include "qvix/tests/rux_builder_server_fixture.h"
#include "qvskt/skt.h"
#include "qvtest/qv_test_support.h"

namespace {

using bs_test::Options;
using bs_test::RunningServer;

// Writes the bytes, ends the sending side (the server sees the end at once instead of waiting
// out its time-out) and gives the reply up to the server's close.
std::string send_and_close(int port, const std::string &bytes)
{
    // Each call opens a connection of its own, so the bytes of one case cannot run into the next.
    // The same wait, kReplyWait, is given for opening and for reading the reply.
    const int socket = skt_open_with_timeout("127.0.0.1", port, bs_test::kReplyWait);
    // EXPECT rather than ASSERT: a fatal assertion returns without a value, which a function
    // giving a string cannot do. Hence the separate test for a failed open below.
    EXPECT_GE(socket, 0);
    // The text given here equals neither error reply nor the OK one, so the caller's comparison
    // fails as well.
    if (socket < 0)
        return "<no connection>";
    // An empty command writes nothing, and the server sees only the end of the stream. The result
    // of the write is not checked.
    if (!bytes.empty())
        write_n_skt_size_t(socket, bytes.data(), bytes.size());   // the server may refuse before the end
    // Only the sending side is shut down; the socket must stay open for reading, since the reply
    // is still to come.
    skt_shutdown(socket, SHUT_WR);
    d_string *reply = init_d_string(64);
    skt_read_fully(reply, socket, bs_test::kReplyWait);
    // The string copies the whole range between the two pointers, so a NUL in the reply would show
    // in the comparison. The copy has to be made before the buffer is freed.
    std::string text(get_buff_d_string(reply), last_c_d_string(reply));
    free_d_string(reply);
    skt_close(socket);
    return text;
}

// One document block. With len empty, DOC_LEN is the true body size, without the line feed that
// follows the body; otherwise len is written as it stands, even if it is wrong. So block("u", "x")
// declares 1, while block("u", "short", "40") declares 40 for a body of 5 bytes.
std::string block(const std::string &url, const std::string &body, const std::string &len = "")
{
    return "DOC_URL=" + url + "\nDOC_TYPE=xml\nDOC_LEN=" + (len.empty() ? std::to_string(body.size()) : len) + "\n" +
           body + "\n";
}

// A whole ADD_DOCS command. nb is written without being compared with the blocks, which lets a
// case declare 2 documents and send one, or declare 6 and send none.
std::string add(const std::string &prefix, const std::string &blocks, int nb)
{
    return "COMMAND=ADD_DOCS\nINDEX_PREFIX=" + prefix + "\nNB_DOCS=" + std::to_string(nb) + "\n" + blocks +
           "END_COMMAND\n";
}

// A command without documents. Both arguments are pasted in unchanged, so a blank at the end of
// kind ends up on the command line, and an empty kind gives "COMMAND=".
std::string bare(const std::string &kind, const std::string &prefix)
{
    return "COMMAND=" + kind + "\nINDEX_PREFIX=" + prefix + "\nEND_COMMAND\n";
}

// The names in dir (links not followed).
std::set<std::string> names_under(const std::string &dir)
{
    // A set, because readdir gives names in no fixed order and the callers compare whole listings.
    // Subdirectories are not entered.
    std::set<std::string> names;
    DIR *d = opendir(dir.c_str());
    // A directory that cannot be opened gives the same empty set as one without entries.
    if (d == nullptr)
        return names;
    // The name is copied into the set at once, as the next readdir may overwrite the entry.
    while (const dirent *entry = readdir(d))
        if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
            names.insert(entry->d_name);
    closedir(d);
    return names;
}

struct Malformed {
    const char *name;
    // A std::string carries its own length, so a case can hold NUL bytes, which would end a C
    // string.
    std::string bytes;
    const char *reply;
};

// All the cases go to one server, so whatever a refused command left behind would be met by the
// later ones. The directory checks come after the last refusal, and a valid addition and a STOP
// close the test.
TEST(RuxBuilderServerMalformed, EveryKindIsRefusedAndTheServerGoesOn)
{
    // dir is the index root and outside is where the links planted in it lead. Both are declared
    // first, so they are destroyed after the server and the builder.
    qv_test::ScratchDir dir, outside;
    const bs_test::ServersInProcess servers(dir.path());
    builder_test::Builder shared = builder_test::make_builder(dir.at("unused"), 0, 2, 1, 0);
    // Limits low enough to pass with small input: 6 documents against 5, a length of 1001 against
    // 1000. The byte limit is tested alone: five bodies of 900 bytes keep to both other limits,
    // but their 4500 bytes exceed 4000.
    Options options{{"-tbs_max_nb_docs", "5"}, {"-tbs_max_doc_len", "1000"}, {"-tbs_max_command_bytes", "4000"}};
    RunningServer server(shared.get(), options.map, 0, 200000, 1);
    // ASSERT for the set-up: without the links, the refusals of linked prefixes would prove
    // nothing.
    ASSERT_EQ(symlink(outside.path().c_str(), dir.at("ln").c_str()), 0);
    ASSERT_EQ(mkdir(dir.at("ix").c_str(), 0700), 0);
    // The link's target does not exist. A server that created the file through it would leave
    // "stolen" in outside, where the later checks look.
    ASSERT_EQ(symlink(outside.at("stolen").c_str(), dir.at("ix/b.sidx").c_str()), 0);
    // Taken after the set-up, so "ln", "ix" and anything the builder made count as present. It
    // holds top-level names only, which is why ix is listed separately below.
    const std::set<std::string> root_before = names_under(dir.path());

    const std::string doc = "<doc><body>alpha</body></doc>";
    // A valid block, declaring the 29 bytes of doc. The additions expected to be refused use it
    // with a count of 1, so that the prefix is their only fault.
    const std::string ok_block = block("u", doc);
    // Stops just before DOC_LEN, so that a case can supply its own length line, body and ending.
    const std::string head = "COMMAND=ADD_DOCS\nINDEX_PREFIX=ix/a\nNB_DOCS=1\nDOC_URL=u\nDOC_TYPE=xml\n";
    const char *protocol = RUX_BS_REPLY_PROTOCOL_ERROR;
    const char *refused = RUX_BS_REPLY_COMMAND_ERROR;
    // Some numbers sit where a narrower integer would hide the fault. 4294967297 cut to 32 bits is
    // 1, which would match the one block sent; 2147483648 is one more than an int32 holds. A
    // length of 40 over the 5 bytes of "short" would swallow the start of the next block.
    const std::vector<Malformed> cases = {
        // the command line
        {"nothing at all", "", protocol},
        {"only line ends", "\r\n\n\r\r\n", protocol},
        {"unknown command", bare("MERGE", "ix/a"), protocol},
        {"lower-case command", "command=union\nINDEX_PREFIX=ix/a\nEND_COMMAND\n", protocol},
        {"blank after the command", bare("UNION ", "ix/a"), protocol},
        {"blank before the command", " " + bare("UNION", "ix/a"), protocol},
        {"longer command word", bare("UNIONS", "ix/a"), protocol},
        {"empty command word", bare("", "ix/a"), protocol},
        {"no equals sign", "COMMAND UNION\nINDEX_PREFIX=ix/a\nEND_COMMAND\n", protocol},
        {"NUL in the command line", std::string("COMMAND=UNION\0\nINDEX_PREFIX=ix/a\nEND_COMMAND\n", 43), protocol},
        {"binary bytes", std::string("\xff\xfe\x00\x01\x80\n", 6) + "END_COMMAND\n", protocol},
        {"an HTTP request", "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", protocol},
        {"a query request", "FSEARCH QUERY=\"x\" ENDRQ\n", protocol},
        {"STOP with a prefix", "COMMAND=STOP\nINDEX_PREFIX=ix/a\nEND_COMMAND\n", protocol},
        {"STOP without END_COMMAND", "COMMAND=STOP\n", protocol},
        // the prefix line
        {"no prefix line", "COMMAND=UNION\nEND_COMMAND\n", protocol},
        {"misspelled prefix key", "COMMAND=UNION\nINDEX_PREFIX:ix/a\nEND_COMMAND\n", protocol},
        {"lower-case prefix key", "COMMAND=UNION\nindex_prefix=ix/a\nEND_COMMAND\n", protocol},
        {"NUL in the prefix", std::string("COMMAND=UNION\nINDEX_PREFIX=ix/a\0/../../x\nEND_COMMAND\n", 49), protocol},
        {"oversized prefix line", bare("UNION", std::string(RUX_BSC_MAX_LINE, 'p')), protocol},
        // END_COMMAND
        {"no END_COMMAND", "COMMAND=UNION\nINDEX_PREFIX=ix/a\n", protocol},
        {"END_COMMAND cut", "COMMAND=UNION\nINDEX_PREFIX=ix/a\nEND_COMM", protocol},
        {"END_COMMAND with a tail", "COMMAND=UNION\nINDEX_PREFIX=ix/a\nEND_COMMANDS\n", protocol},
        {"END_COMMAND with a blank", "COMMAND=UNION\nINDEX_PREFIX=ix/a\nEND_COMMAND \n", protocol},
        {"lower-case END_COMMAND", "COMMAND=UNION\nINDEX_PREFIX=ix/a\nend_command\n", protocol},
        {"a line too many", "COMMAND=UNION\nINDEX_PREFIX=ix/a\nEXTRA\nEND_COMMAND\n", protocol},
        // NB_DOCS
        {"no count", "COMMAND=ADD_DOCS\nINDEX_PREFIX=ix/a\n" + ok_block + "END_COMMAND\n", protocol},
        {"empty count", "COMMAND=ADD_DOCS\nINDEX_PREFIX=ix/a\nNB_DOCS=\n" + ok_block + "END_COMMAND\n", protocol},
        {"count without digits", "COMMAND=ADD_DOCS\nINDEX_PREFIX=ix/a\nNB_DOCS=one\n" + ok_block + "END_COMMAND\n",
         protocol},
        {"count with a tail", "COMMAND=ADD_DOCS\nINDEX_PREFIX=ix/a\nNB_DOCS=1abc\n" + ok_block + "END_COMMAND\n",
         protocol},
        {"negative count", "COMMAND=ADD_DOCS\nINDEX_PREFIX=ix/a\nNB_DOCS=-1\n" + ok_block + "END_COMMAND\n", protocol},
        {"signed count", "COMMAND=ADD_DOCS\nINDEX_PREFIX=ix/a\nNB_DOCS=+1\n" + ok_block + "END_COMMAND\n", protocol},
        {"count after a blank", "COMMAND=ADD_DOCS\nINDEX_PREFIX=ix/a\nNB_DOCS= 1\n" + ok_block + "END_COMMAND\n",
         protocol},
        {"count past 64 bits", "COMMAND=ADD_DOCS\nINDEX_PREFIX=ix/a\nNB_DOCS=99999999999999999999999\nEND_COMMAND\n",
         protocol},
        {"count 2^32 + 1", "COMMAND=ADD_DOCS\nINDEX_PREFIX=ix/a\nNB_DOCS=4294967297\n" + ok_block + "END_COMMAND\n",
         protocol},
        {"count past the server's limit", add("ix/a", "", 6), protocol},
        {"count above the blocks", add("ix/a", ok_block, 2), protocol},
        {"count below the blocks", add("ix/a", ok_block + ok_block, 1), protocol},
        {"deletion count above the URLs", "COMMAND=DEL_DOCS\nINDEX_PREFIX=ix/a\nNB_DOCS=2\nDOC_URL=u\nEND_COMMAND\n",
         protocol},
        {"deletion with a type line", "COMMAND=DEL_DOCS\nINDEX_PREFIX=ix/a\nNB_DOCS=1\nDOC_TYPE=xml\nEND_COMMAND\n",
         protocol},
        // the document blocks
        {"type before URL", add("ix/a", "DOC_TYPE=xml\nDOC_URL=u\nDOC_LEN=1\nx\n", 1), protocol},
        {"no type", add("ix/a", "DOC_URL=u\nDOC_LEN=1\nx\n", 1), protocol},
        {"no length", add("ix/a", "DOC_URL=u\nDOC_TYPE=xml\nx\n", 1), protocol},
        {"empty length", head + "DOC_LEN=\nx\nEND_COMMAND\n", protocol},
        {"negative length", head + "DOC_LEN=-1\nx\nEND_COMMAND\n", protocol},
        {"length without digits", head + "DOC_LEN=ten\nx\nEND_COMMAND\n", protocol},
        {"length with a tail", head + "DOC_LEN=1x\nx\nEND_COMMAND\n", protocol},
        {"length after a blank", head + "DOC_LEN= 1\nx\nEND_COMMAND\n", protocol},
        {"length past the int32 range", head + "DOC_LEN=2147483648\nx\nEND_COMMAND\n", protocol},
        {"length past 64 bits", head + "DOC_LEN=999999999999999999999999\nx\nEND_COMMAND\n", protocol},
        {"length past the server's limit", head + "DOC_LEN=1001\n" + std::string(1001, 'x') + "\nEND_COMMAND\n",
         protocol},
        {"length beyond the body", head + "DOC_LEN=500\nshort\nEND_COMMAND\n", protocol},
        {"length beyond the body, more blocks after", add("ix/a", block("u", "short", "40") + ok_block, 2), protocol},
        {"body longer than its length", add("ix/a", block("u", "a much longer body", "3"), 1), protocol},
        // line ends before a body are skipped: one that begins with them puts the reader out of step
        {"body beginning with line feeds", add("ix/a", "DOC_URL=u\nDOC_TYPE=xml\nDOC_LEN=5\n\n\nabc\n", 1), protocol},
        {"oversized URL line", add("ix/a", block(std::string(RUX_BSC_MAX_LINE, 'u'), "x"), 1), protocol},
        {"command past the server's byte limit",
         add("ix/a", block("u1", std::string(900, 'x')) + block("u2", std::string(900, 'x')) +
                         block("u3", std::string(900, 'x')) + block("u4", std::string(900, 'x')) +
                         block("u5", std::string(900, 'x')),
             5),
         protocol},
        {"NUL in a URL", add("ix/a", std::string("DOC_URL=u\0v\nDOC_TYPE=xml\nDOC_LEN=1\nx\n", 35), 1), protocol},
        // DEL_DOCS_BY_QUERY
        {"query without END_COMMAND", "COMMAND=DEL_DOCS_BY_QUERY\nINDEX_PREFIX=ix/a\nFSEARCH QUERY=\"x\" ENDRQ\n",
         protocol},
        {"no query", "COMMAND=DEL_DOCS_BY_QUERY\nINDEX_PREFIX=ix/a\nEND_COMMAND\n", protocol},
        // well-formed, but the prefix may not be used
        {"parent component", add("../escape", ok_block, 1), refused},
        {"parents leading out", add("ix/../../escape", ok_block, 1), refused},
        {"absolute prefix", add(outside.at("abs"), ok_block, 1), refused},
        {"empty component", add("ix//a", ok_block, 1), refused},
        {"dot component", add("./ix/a", ok_block, 1), refused},
        {"trailing slash", add("ix/", ok_block, 1), refused},
        {"backslash", add("ix\\..\\a", ok_block, 1), refused},
        {"control character", add("ix/a\x01", ok_block, 1), refused},
        {"over-long prefix", add(std::string(RUX_INDEX_PREFIX_MAX + 1, 'p'), ok_block, 1), refused},
        {"empty prefix, addition", add("", ok_block, 1), refused},
        {"empty prefix, deletion of the index", bare("DEL_INDEX", ""), refused},
        {"through a linked directory", add("ln/a", ok_block, 1), refused},
        {"deletion through a linked directory", bare("DEL_INDEX", "ln/a"), refused},
        {"an index name that is a link", add("ix/b", ok_block, 1), refused},
        {"merge of an index that does not exist", bare("UNION", "ix/none"), refused},
        {"deletion of an index that does not exist", bare("DEL_INDEX", "none/a"), refused},
        {"query of an index that does not exist",
         "COMMAND=DEL_DOCS_BY_QUERY\nINDEX_PREFIX=none/a\nFSEARCH QUERY=\"x\" ENDRQ\nEND_COMMAND\n", refused},
    };
    for (const Malformed &c : cases) {
        // The cases share one assertion line, so the name is what tells a failure apart.
        SCOPED_TRACE(c.name);
        // EXPECT lets the remaining cases run after a failure.
        EXPECT_EQ(send_and_close(server.port(), c.bytes), c.reply);
    }
    // A peer that stops sending is answered when its time-out ends.
    EXPECT_EQ(bs_test::exchange(server.port(), "COMMAND=UNION\nINDEX_PREFIX=ix/a\n"), RUX_BS_REPLY_PROTOCOL_ERROR);

    // Two of the cases are malformed STOP commands; neither may have set the flag.
    EXPECT_EQ(stop_rux_builder_server.load(), 0);
    EXPECT_TRUE(names_under(outside.path()).empty());
    // Equality catches a name that was removed as well as one that was added.
    EXPECT_EQ(names_under(dir.path()), root_before);
    // The planted link must still be there, with no index file or lock directory for ix/a beside
    // it.
    EXPECT_EQ(names_under(dir.at("ix")), std::set<std::string>({"b.sidx"}));
    // Many refused commands named this same prefix. Its success now shows that none of them left
    // it blocked, and that the block used in the refused additions is acceptable.
    EXPECT_EQ(send_and_close(server.port(), add("ix/a", ok_block, 1)), RUX_BS_REPLY_OK);
    // Checked again because this time an addition has really written files.
    EXPECT_TRUE(names_under(outside.path()).empty());
    EXPECT_TRUE(qv_test::exists(dir.at("ix/a.sidx")));
    // join waits for the server to end, so the STOP has to be accepted first.
    EXPECT_EQ(send_and_close(server.port(), "COMMAND=STOP\nEND_COMMAND\n"), RUX_BS_REPLY_OK);
    server.join();
    // The root is changed only after the join, when no command can still be running against it.
    set_index_root_rux("");
}

}  // namespace
