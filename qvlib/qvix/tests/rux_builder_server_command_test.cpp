// The builder-server command: every kind written and read back equal (from a file and over
// a socket), the exact wire text, the merge of repeated URLs, and malformed, truncated or
// stalled input refused with 0 rather than a crash or a wait.
#include "qvix/build/rux_builder_server_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "qvix/tests/rux_builder_server_command_fixture.h"
#include "qvskt/tests/skt_test_support.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"

using bsc_test::Doc;
using bsc_test::make_command;
using bsc_test::plain_of;
using bsc_test::Plain;
using bsc_test::read_from_bytes;
using bsc_test::wire_of;

namespace {

constexpr uint32_t kOneSecond = 1000000;   // only a hang reaches it

// A literal's bytes, NULs included.
template <size_t N> std::string bytes(const char (&text)[N])
{
    // N counts the NUL the compiler appends, hence N - 1. The length is passed on because a string
    // built from the pointer alone would stop at the first NUL: for "a\0b" N is 4 and the result
    // has 3 bytes, not 1.
    return std::string(text, N - 1);
}

// Frees its record at the end of the scope, also when an ASSERT leaves the test early. Copying is
// deleted because two owners would free the same record twice.
struct Owned {
    rux_builder_server_command *c;
    explicit Owned(rux_builder_server_command *command) : c(command) {}
    ~Owned() { free_rux_builder_server_command(c); }
    Owned(const Owned &) = delete;
    Owned &operator=(const Owned &) = delete;
};

struct KindCase {
    const char *name;
    int32_t kind;
    std::vector<Doc> docs;
    std::string query;
};

// The documents are chosen for what could be lost on the way: line ends inside a body, an empty
// body, blanks in a URL, and a URL repeated in an add, which must come back as three documents.
// The repeat is kept out of the update case, where reading would merge it and the comparison would
// fail.
const std::vector<KindCase> &kind_cases()
{
    static const std::vector<KindCase> cases = {
        {"add", RUX_BSC_ADD_DOCS,
         {{"http://a/1", "html", "<p>one</p>"}, {"http://a/2", "text", "two\nlines\r\n"}, {"http://a/1", "text", ""}},
         ""},
        {"add_none", RUX_BSC_ADD_DOCS, {}, ""},
        {"update", RUX_BSC_UPDATE_DOCS, {{"u1", "xml", "<a>b</a>"}, {"u2", "text", "second body"}}, ""},
        {"del", RUX_BSC_DEL_DOCS, {{"http://x/1", "", ""}, {"http://x/2 with blanks", "", ""}}, ""},
        {"del_by_query", RUX_BSC_DEL_DOCS_BY_QUERY, {}, "title:(old OR stale) AND NOT keep"},
        {"union", RUX_BSC_UNION, {}, ""},
        {"del_index", RUX_BSC_DEL_INDEX, {}, ""},
        {"stop", RUX_BSC_STOP, {}, ""},
    };
    return cases;
}

TEST(RuxBuilderServerCommand, EveryKindReadsBackEqualFromAFileAndASocket)
{
    for (const KindCase &k : kind_cases()) {
        SCOPED_TRACE(k.name);
        // STOP gets an empty prefix because its wire text carries none: a prefix set here would be
        // missing after the read and the records would differ.
        Owned sent(make_command(k.kind, k.kind == RUX_BSC_STOP ? "" : "/idx/main prefix", k.docs, k.query));
        const std::string wire = wire_of(sent.c);
        Owned got(init_rux_builder_server_command());

        ASSERT_EQ(read_from_bytes(got.c, wire), 1) << wire;
        EXPECT_EQ(plain_of(got.c), plain_of(sent.c));

        skt_test::SocketPair pair;
        pair.feed_and_close(wire);
        // A second, fresh record, so a socket read that stored nothing could not pass on the
        // values the file read left behind.
        Owned over_socket(init_rux_builder_server_command());
        ASSERT_EQ(read_rux_builder_server_command(over_socket.c, pair.mine(), kOneSecond, nullptr, nullptr), 1);
        EXPECT_EQ(plain_of(over_socket.c), plain_of(sent.c));
    }
}

TEST(RuxBuilderServerCommand, WritersProduceTheExactWireText)
{
    // DOC_LEN counts the body alone, 4 for "body"; the line feed after it is not included. An
    // empty body therefore still leaves an empty line after DOC_LEN=0.
    Owned add(make_command(RUX_BSC_ADD_DOCS, "p", {{"u", "html", "body"}, {"v", "text", ""}}));
    EXPECT_EQ(wire_of(add.c), "COMMAND=ADD_DOCS\nINDEX_PREFIX=p\nNB_DOCS=2\n"
                              "DOC_URL=u\nDOC_TYPE=html\nDOC_LEN=4\nbody\n"
                              "DOC_URL=v\nDOC_TYPE=text\nDOC_LEN=0\n\n"
                              "END_COMMAND\n");
    Owned del(make_command(RUX_BSC_DEL_DOCS, "p", {{"u", "", ""}}));
    EXPECT_EQ(wire_of(del.c), "COMMAND=DEL_DOCS\nINDEX_PREFIX=p\nNB_DOCS=1\nDOC_URL=u\nEND_COMMAND\n");
    // The query stands on a line of its own without a key, so its position after the prefix is
    // what identifies it.
    Owned query(make_command(RUX_BSC_DEL_DOCS_BY_QUERY, "p", {}, "a b"));
    EXPECT_EQ(wire_of(query.c), "COMMAND=DEL_DOCS_BY_QUERY\nINDEX_PREFIX=p\na b\nEND_COMMAND\n");
    Owned stop(make_command(RUX_BSC_STOP, "ignored"));
    EXPECT_EQ(wire_of(stop.c), "COMMAND=STOP\nEND_COMMAND\n");
    // A record without a kind writes no text and still reports success: wire_of expects 1 from the
    // writer.
    Owned none(make_command(RUX_BSC_NONE, "p"));
    EXPECT_EQ(wire_of(none.c), "");
}

TEST(RuxBuilderServerCommand, WritersRefuseValuesThatWouldForgeLines)
{
    struct Case {
        const char *name;
        int32_t kind;
        std::string prefix;
        std::vector<Doc> docs;
        std::string query;
    };
    // Keys and values share a line, so a line end inside a value would start a new line of the
    // sender's choosing: the URL "a\nEND_COMMAND" would end the command before its time. An empty
    // query is refused as well, as its line would be empty and a reader skips empty lines between
    // parts.
    const Case cases[] = {
        {"line feed in a URL", RUX_BSC_DEL_DOCS, "p", {{"a\nEND_COMMAND", "", ""}}, ""},
        {"carriage return in a type", RUX_BSC_ADD_DOCS, "p", {{"u", "t\rDOC_LEN=0", "b"}}, ""},
        {"line feed in the prefix", RUX_BSC_UNION, "p\nq", {}, ""},
        {"line feed in the query", RUX_BSC_DEL_DOCS_BY_QUERY, "p", {}, "a\nEND_COMMAND"},
        {"empty query", RUX_BSC_DEL_DOCS_BY_QUERY, "p", {}, ""},
    };
    // One text serves all cases, and the result code alone is checked, not what a refused write
    // leaves in it.
    d_string *text = init_d_string(16);
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        Owned c(make_command(k.kind, k.prefix, k.docs, k.query));
        EXPECT_EQ(to_string_rux_builder_server_command(text, c.c), 0);
    }
    free_d_string(text);
    // A body may hold any line ends: its length carries it.
    Owned body(make_command(RUX_BSC_ADD_DOCS, "p", {{"u", "t", "x\nEND_COMMAND\r\n"}}));
    // The body holds a full END_COMMAND line. It comes back whole because the reader takes as many
    // bytes as DOC_LEN says and does not look for lines inside them.
    Owned back(init_rux_builder_server_command());
    ASSERT_EQ(read_from_bytes(back.c, wire_of(body.c)), 1);
    EXPECT_EQ(plain_of(back.c), plain_of(body.c));
}

TEST(RuxBuilderServerCommand, UpdateMergesRepeatedUrlsKeepingTheFirstPlace)
{
    // The third block has the URL of the first, so its type and body replace those at index 0
    // while b stays at index 1: three blocks are announced and read, and nb_docs ends at 2.
    Owned c(init_rux_builder_server_command());
    const std::string text = "COMMAND=UPDATE_DOCS\nINDEX_PREFIX=p\nNB_DOCS=3\n"
                             "DOC_URL=a\nDOC_TYPE=t1\nDOC_LEN=5\nfirst\n"
                             "DOC_URL=b\nDOC_TYPE=t2\nDOC_LEN=1\nb\n"
                             "DOC_URL=a\nDOC_TYPE=t3\nDOC_LEN=11\nthird block\n"
                             "END_COMMAND\n";
    ASSERT_EQ(read_from_bytes(c.c, text), 1);
    EXPECT_EQ(c.c->nb_docs, 2u);
    const Plain p = plain_of(c.c);
    EXPECT_EQ(p.urls, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(p.types, (std::vector<std::string>{"t3", "t2"}));
    EXPECT_EQ(p.contents, (std::vector<std::string>{"third block", "b"}));

    // ADD keeps every block, repeats included.
    std::string add = text;
    // The 19 characters replaced are "COMMAND=UPDATE_DOCS"; the rest of the text, its line end
    // included, stays. The same record is read into again, so the merged result must not show
    // through.
    add.replace(0, 19, "COMMAND=ADD_DOCS");
    ASSERT_EQ(read_from_bytes(c.c, add), 1);
    EXPECT_EQ(plain_of(c.c).urls, (std::vector<std::string>{"a", "b", "a"}));
}

TEST(RuxBuilderServerCommand, AcceptsTheTolerableVariations)
{
    struct Case {
        const char *name;
        std::string text;
        uint32_t nb_docs;
        const char *first_body;
    };
    // The case with the NUL has to stay last: the check after the loop writes the record out again
    // and expects the body of that case. Its six bytes a, b, NUL, c, d, NUL become "ab cd " with
    // the length unchanged.
    const Case cases[] = {
        {"no documents", "COMMAND=ADD_DOCS\nINDEX_PREFIX=p\nNB_DOCS=0\nEND_COMMAND\n", 0, nullptr},
        {"empty lines between parts", "\n\r\nCOMMAND=ADD_DOCS\r\n\nINDEX_PREFIX=p\n\n\nNB_DOCS=1\nDOC_URL=u\n\r\n"
                                      "DOC_TYPE=t\nDOC_LEN=2\nab\n\n\nEND_COMMAND\n", 1, "ab"},
        {"no line end after the last line", "COMMAND=UNION\nINDEX_PREFIX=p\nEND_COMMAND", 0, nullptr},
        {"empty prefix", "COMMAND=DEL_INDEX\nINDEX_PREFIX=\nEND_COMMAND\n", 0, nullptr},
        {"NUL in a body kept as a blank", bytes("COMMAND=ADD_DOCS\nINDEX_PREFIX=p\nNB_DOCS=1\nDOC_URL=u\nDOC_TYPE=t\n"
                                                "DOC_LEN=6\nab\0cd\0\nEND_COMMAND\n"), 1, "ab cd "},
    };
    Owned c(init_rux_builder_server_command());
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_EQ(read_from_bytes(c.c, k.text), 1);
        EXPECT_EQ(c.c->nb_docs, k.nb_docs);
        // Cases without documents have no entry 0 to look at, so they give a null first_body.
        if (k.first_body != nullptr) {
            EXPECT_STREQ(get_at_d_strings(nullptr, c.c->contents, 0), k.first_body);
        }
    }
    // Written again, the body keeps its length: nothing after the NUL was lost.
    EXPECT_NE(wire_of(c.c).find("DOC_LEN=6\nab cd \n"), std::string::npos);
}

TEST(RuxBuilderServerCommand, RefusesMalformedCommands)
{
    struct Case {
        const char *name;
        std::string text;
    };
    // Stops right before DOC_LEN, so a case that starts with it differs from a valid command in
    // the length or the body alone.
    const std::string add_head = "COMMAND=ADD_DOCS\nINDEX_PREFIX=p\nNB_DOCS=1\nDOC_URL=u\nDOC_TYPE=t\n";
    // Several cases look valid up to one detail. With DOC_LEN=2 and "abcd" the body is "ab" and
    // "cd" stands where END_COMMAND is due. 2147483648 is one more than an int32 can hold.
    // "COMMAND=UNION" followed by a NUL would equal the plain word if compared as a C string. The
    // long prefix alone has RUX_BSC_MAX_LINE characters, and its key comes on top.
    const Case cases[] = {
        {"nothing", ""},
        {"only empty lines", "\n\r\n\n"},
        {"unknown command", "COMMAND=MERGE\nINDEX_PREFIX=p\nEND_COMMAND\n"},
        {"lower case command", "command=union\nINDEX_PREFIX=p\nEND_COMMAND\n"},
        {"blank after the command", "COMMAND=UNION \nINDEX_PREFIX=p\nEND_COMMAND\n"},
        {"NUL inside the command line", bytes("COMMAND=UNION\0x\nINDEX_PREFIX=p\nEND_COMMAND\n")},
        {"stop followed by a prefix", "COMMAND=STOP\nINDEX_PREFIX=p\nEND_COMMAND\n"},
        {"missing prefix", "COMMAND=UNION\nEND_COMMAND\n"},
        {"misspelled prefix key", "COMMAND=UNION\nINDEX_PREFIX:p\nEND_COMMAND\n"},
        {"missing END_COMMAND", "COMMAND=UNION\nINDEX_PREFIX=p\n"},
        {"END_COMMAND with a tail", "COMMAND=UNION\nINDEX_PREFIX=p\nEND_COMMAND.\n"},
        {"count above the blocks", "COMMAND=DEL_DOCS\nINDEX_PREFIX=p\nNB_DOCS=2\nDOC_URL=a\nEND_COMMAND\n"},
        {"count below the blocks", "COMMAND=DEL_DOCS\nINDEX_PREFIX=p\nNB_DOCS=1\nDOC_URL=a\nDOC_URL=b\nEND_COMMAND\n"},
        {"count past the int32 range", "COMMAND=DEL_DOCS\nINDEX_PREFIX=p\nNB_DOCS=99999999999\nEND_COMMAND\n"},
        {"count with a tail", "COMMAND=DEL_DOCS\nINDEX_PREFIX=p\nNB_DOCS=1abc\nDOC_URL=a\nEND_COMMAND\n"},
        {"count without digits", "COMMAND=DEL_DOCS\nINDEX_PREFIX=p\nNB_DOCS=none\nEND_COMMAND\n"},
        {"empty count", "COMMAND=DEL_DOCS\nINDEX_PREFIX=p\nNB_DOCS=\nEND_COMMAND\n"},
        {"negative count", "COMMAND=DEL_DOCS\nINDEX_PREFIX=p\nNB_DOCS=-1\nEND_COMMAND\n"},
        {"missing count", "COMMAND=ADD_DOCS\nINDEX_PREFIX=p\nDOC_URL=u\nEND_COMMAND\n"},
        {"type before url", "COMMAND=ADD_DOCS\nINDEX_PREFIX=p\nNB_DOCS=1\nDOC_TYPE=t\nDOC_URL=u\nDOC_LEN=0\n\nEND_COMMAND\n"},
        {"negative length", add_head + "DOC_LEN=-1\nx\nEND_COMMAND\n"},
        {"length without digits", add_head + "DOC_LEN=abc\nEND_COMMAND\n"},
        {"empty length", add_head + "DOC_LEN=\nEND_COMMAND\n"},
        {"length with a tail", add_head + "DOC_LEN=1x\na\nEND_COMMAND\n"},
        {"length past the int32 range", add_head + "DOC_LEN=2147483648\nEND_COMMAND\n"},
        {"huge length, short body", add_head + "DOC_LEN=2147483647\nabc\nEND_COMMAND\n"},
        {"short body", add_head + "DOC_LEN=10\nabc\n"},
        {"body longer than its length", add_head + "DOC_LEN=2\nabcd\nEND_COMMAND\n"},
        {"query missing", "COMMAND=DEL_DOCS_BY_QUERY\nINDEX_PREFIX=p\n"},
        {"NUL in the prefix", bytes("COMMAND=UNION\nINDEX_PREFIX=good\0/../x\nEND_COMMAND\n")},
        {"NUL in a URL", bytes("COMMAND=DEL_DOCS\nINDEX_PREFIX=p\nNB_DOCS=1\nDOC_URL=a\0b\nEND_COMMAND\n")},
        {"over-long line", "COMMAND=UNION\nINDEX_PREFIX=" + std::string(RUX_BSC_MAX_LINE, 'a') + "\nEND_COMMAND\n"},
    };
    // One record goes through all the refusals, so a read that failed halfway must leave it fit
    // for the next read and for the final free.
    Owned c(init_rux_builder_server_command());
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(read_from_bytes(c.c, k.text), 0);
    }
    // Neither a socket (-1) nor a file (null) is given: the read has no source and must report
    // failure.
    EXPECT_EQ(read_rux_builder_server_command(c.c, -1, kOneSecond, nullptr, nullptr), 0);
}

TEST(RuxBuilderServerCommand, EveryCutOfAValidCommandIsRefused)
{
    Owned sent(make_command(RUX_BSC_UPDATE_DOCS, "p", {{"u", "html", "<b>x</b>"}, {"v", "t", "yz"}}));
    const std::string wire = wire_of(sent.c);
    // The longest cut tried is wire.size() - 2, which ends in "END_COMMAN". One byte more would be
    // the whole command without its last line end, which a file read accepts. Writing cut + 1 on
    // the left also keeps the unsigned size from wrapping if the wire were empty.
    Owned c(init_rux_builder_server_command());
    // The last line end is optional in a file; every shorter cut loses a needed part.
    for (size_t cut = 0; cut + 1 < wire.size(); cut++) {
        SCOPED_TRACE(cut);
        EXPECT_EQ(read_from_bytes(c.c, wire.substr(0, cut)), 0);
    }
}

TEST(RuxBuilderServerCommand, SocketBodiesSkipLineEndsAndRefuseStalledOrClosedPeers)
{
    const std::string head = "COMMAND=ADD_DOCS\nINDEX_PREFIX=p\nNB_DOCS=1\nDOC_URL=u\nDOC_TYPE=t\n";
    struct Case {
        const char *name;
        std::string text;
        bool close;
        int want;
        const char *body;
    };
    // Line ends after the DOC_LEN line are skipped before the body is counted. With DOC_LEN=4 and
    // two leading line feeds the body becomes "ab", a line feed and the E of END_COMMAND; what
    // remains is "ND_COMMAND", so the command is refused.
    const Case cases[] = {
        {"empty body", head + "DOC_LEN=0\n\nEND_COMMAND\n", true, 1, ""},
        {"CRLF after the length", head + "DOC_LEN=3\r\nabc\r\nEND_COMMAND\r\n", true, 1, "abc"},
        // The line end after the body moves into it; two leading ones put the parser out of step.
        {"body starting with a line feed", head + "DOC_LEN=3\n\nab\nEND_COMMAND\n", true, 1, "ab\n"},
        {"body starting with two line feeds", head + "DOC_LEN=4\n\n\nab\nEND_COMMAND\n", true, 0, nullptr},
        {"peer closes inside the body", head + "DOC_LEN=9\nabc", true, 0, nullptr},
        {"peer closes inside a line", "COMMAND=UNION\nINDEX_PREFIX=p\nEND_COMM", true, 0, nullptr},
        {"peer stalls inside a line", "COMMAND=UNION\nINDEX_PREF", false, 0, nullptr},
        {"peer stalls inside the body", head + "DOC_LEN=9\nabc", false, 0, nullptr},
        {"peer stalls before END_COMMAND", "COMMAND=UNION\nINDEX_PREFIX=p\n", false, 0, nullptr},
    };
    Owned c(init_rux_builder_server_command());
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // A new pair for each case: bytes left unread by a refused command would otherwise be the
        // start of the next one.
        skt_test::SocketPair pair;
        if (k.close)
            pair.feed_and_close(k.text);
        else
            pair.feed(k.text);
        // A closed peer ends the read by itself, so its timeout is just a guard. A peer that stays
        // open gives no such sign, and the read returns when kStall has run out.
        const uint32_t timeout = k.close ? kOneSecond : skt_test::kStall;
        ASSERT_EQ(read_rux_builder_server_command(c.c, pair.mine(), timeout, nullptr, nullptr), k.want);
        if (k.body != nullptr) {
            EXPECT_STREQ(get_at_d_strings(nullptr, c.c->contents, 0), k.body);
        }
    }
}

TEST(RuxBuilderServerCommand, ReadingEmptiesTheRecordFirst)
{
    // Fills the prefix, the query and all three lists, so whatever the read fails to empty shows
    // up in the comparison.
    Owned c(make_command(RUX_BSC_ADD_DOCS, "old", {{"u", "t", "b"}}, "q"));
    ASSERT_EQ(read_from_bytes(c.c, "COMMAND=STOP\nEND_COMMAND\n"), 1);
    EXPECT_EQ(plain_of(c.c), (Plain{RUX_BSC_STOP, "", {}, {}, {}, ""}));
    // plain_of lists no more than nb_docs entries, so a URL left in the list behind a count of 0
    // would not be seen there. The list itself is asked.
    EXPECT_EQ(get_nb_strings_d_strings(c.c->urls), 0u);
}

// The limits a server puts on one command: each number is checked before anything is read
// for it, one past a limit is refused and the limit itself passes.
TEST(RuxBuilderServerCommand, LimitsRefuseLargerCommands)
{
    const std::string head = "COMMAND=ADD_DOCS\nINDEX_PREFIX=p\n";
    // Builds one document block whose DOC_LEN is taken from the body, so a refusal comes from the
    // limit under test and not from a wrong length.
    const auto block = [](const std::string &url, const std::string &body) {
        return "DOC_URL=" + url + "\nDOC_TYPE=t\nDOC_LEN=" + std::to_string(body.size()) + "\n" + body + "\n";
    };
    struct Case {
        const char *name;
        uint32_t max_doc_len;
        uint32_t max_nb_docs;
        uint64_t max_command_bytes;
        std::string text;
        int want;
    };
    // A case sets one limit and passes 0 for the others, which leaves them at their defaults. In
    // the last case a URL takes 2 bytes with its NUL: the first fits into 3, the second brings the
    // sum to 4 and the command is refused.
    const Case cases[] = {
        {"body at the length limit", 4, 0, 0, head + "NB_DOCS=1\n" + block("u", "abcd") + "END_COMMAND\n", 1},
        {"body past the length limit", 4, 0, 0, head + "NB_DOCS=1\n" + block("u", "abcde") + "END_COMMAND\n", 0},
        {"count at the limit", 0, 2, 0, head + "NB_DOCS=2\n" + block("u", "a") + block("v", "b") + "END_COMMAND\n", 1},
        {"count past the limit", 0, 2, 0, head + "NB_DOCS=3\n" + block("u", "a") + block("v", "b") + block("w", "c") +
                                               "END_COMMAND\n", 0},
        {"deleted URLs count too", 0, 1, 0, "COMMAND=DEL_DOCS\nINDEX_PREFIX=p\nNB_DOCS=2\nDOC_URL=a\nDOC_URL=b\nEND_COMMAND\n", 0},
        // "u" + NUL, "t" + NUL and 4 body bytes: 8 stored bytes per document
        {"command at the byte limit", 0, 0, 16, head + "NB_DOCS=2\n" + block("u", "abcd") + block("v", "efgh") +
                                                    "END_COMMAND\n", 1},
        {"command past the byte limit", 0, 0, 15, head + "NB_DOCS=2\n" + block("u", "abcd") + block("v", "efgh") +
                                                      "END_COMMAND\n", 0},
        {"URLs alone past the byte limit", 0, 0, 3, "COMMAND=DEL_DOCS\nINDEX_PREFIX=p\nNB_DOCS=2\nDOC_URL=a\nDOC_URL=b\nEND_COMMAND\n", 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // A new record per case, so no limit is carried over from the case before.
        Owned c(init_rux_builder_server_command());
        set_limits_rux_builder_server_command(c.c, k.max_doc_len, k.max_nb_docs, k.max_command_bytes);
        // The limits are set before this read and looked at again after it. A length limit given
        // as 0 must read as RUX_BSC_DEFAULT_MAX_DOC_LEN, not as 0.
        EXPECT_EQ(read_from_bytes(c.c, k.text), k.want);
        // reading empties the record but keeps its limits
        EXPECT_EQ(c.c->max_doc_len, k.max_doc_len != 0 ? k.max_doc_len : RUX_BSC_DEFAULT_MAX_DOC_LEN);
    }
}

TEST(RuxBuilderServerCommand, DefaultLimitsRefuseWhatPassesThemByOne)
{
    Owned c(init_rux_builder_server_command());
    // 64u << 20 is 67108864 bytes for one body, and 256ull << 20 is 268435456 bytes for a whole
    // command.
    EXPECT_EQ(c.c->max_doc_len, 64u << 20);
    EXPECT_EQ(c.c->max_nb_docs, 100000u);
    EXPECT_EQ(c.c->max_command_bytes, 256ull << 20);
    const std::string add_head = "COMMAND=ADD_DOCS\nINDEX_PREFIX=p\nNB_DOCS=1\nDOC_URL=u\nDOC_TYPE=t\n";
    // The first text claims 67108865 body bytes and the second 100001 documents, both one past the
    // default.
    EXPECT_EQ(read_from_bytes(c.c, add_head + "DOC_LEN=" + std::to_string((64u << 20) + 1) + "\nx\nEND_COMMAND\n"), 0);
    EXPECT_EQ(read_from_bytes(c.c, "COMMAND=DEL_DOCS\nINDEX_PREFIX=p\nNB_DOCS=100001\nEND_COMMAND\n"), 0);
}

// A peer's DOC_LEN is a claim: the body buffer grows with the bytes that came, so a large
// claim followed by a few bytes and silence costs no large block.
TEST(RuxBuilderServerCommand, ClaimedLengthsAllocateOnlyWhatArrives)
{
    Owned c(init_rux_builder_server_command());
    skt_test::SocketPair pair;
    // The claimed 60000000 is below the default limit of 67108864, so the limit does not refuse it
    // and the read goes on to the body. The peer sends 3 bytes of it and stays open, which makes
    // the read end at the timeout.
    pair.feed("COMMAND=ADD_DOCS\nINDEX_PREFIX=p\nNB_DOCS=1\nDOC_URL=u\nDOC_TYPE=t\nDOC_LEN=60000000\nabc");
    uint64_t largest = 0;
    {
        // The sizes are fetched while record is alive, and the inner block ends it before the
        // check below, so what the test framework allocates there is not counted.
        qv_test::FailNthAllocation record(0);
        EXPECT_EQ(read_rux_builder_server_command(c.c, pair.mine(), skt_test::kStall, nullptr, nullptr), 0);
        for (uint64_t size : qv_test::requested_sizes())
            largest = std::max(largest, size);
    }
    // The bound is 1 MiB, 1048576 bytes. A buffer made for the full claim would be about 57 times
    // as large.
    EXPECT_LT(largest, uint64_t{1} << 20);
}

}  // namespace
