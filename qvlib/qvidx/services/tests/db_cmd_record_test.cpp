// DB_CMD records: the reader's rules, the writer's layout, and the round trip that keeps
// texts exact however often a record is stored and forwarded.
#include <gtest/gtest.h>

#include <string>

#include "qvidx/services/event_db/db_cmd_record.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "qvtest/qv_test_support.h"

namespace {

// Owns one parser command, which a test may parse into several times. The ASSERT in parse returns
// from parse alone: after a failed parse the test is marked failed but runs on, with whatever the
// command then holds.
struct Command {
    ipdb_command *c = init_ipdb_command();
    ~Command() { free_ipdb_command(c); }
    void parse(const std::string &text) { ASSERT_EQ(1, parse_n_command_ipdb(c, text.data(), text.size())); }
    static std::string str(const d_string *s) { return std::string(get_buff_d_string(s), last_c_d_string(s)); }
};

struct Out {
    d_string *s = init_d_string(64);
    ~Out() { free_d_string(s); }
    std::string str() const { return std::string(get_buff_d_string(s), last_c_d_string(s)); }
};

TEST(DbCmdRecord, WritersLayOutEveryKindInOrder) {
    Out o;
    ASSERT_EQ(1, write_add_doc_db_cmd(o.s, "http://x/a", "one\ntwo", "txt"));
    EXPECT_EQ("DB_CMD=ADD_DOC\nDB_DOC_URL=http://x/a\nDB_DOC_TYPE=txt\nDB_DOC_TEXT\none\ntwo\nDB_END_DOC_TEXT\n", o.str());
    clear_d_string(o.s);
    ASSERT_EQ(1, write_del_doc_db_cmd(o.s, "u"));
    EXPECT_EQ("DB_CMD=DEL_DOC\nDB_DOC_URL=u\n", o.str());
    clear_d_string(o.s);
    ASSERT_EQ(1, write_add_bool_db_cmd(o.s, "u", "f", "t"));
    // The buffer is not cleared between these two calls, and the expected string holds both
    // records: the writers append to what is there.
    ASSERT_EQ(1, write_del_bool_db_cmd(o.s, "u", "f", "t"));
    EXPECT_EQ("DB_CMD=ADD_BOOL\nDB_DOC_URL=u\nDB_BOOL_FIELD=f\nDB_BOOL_TERM=t\n"
              "DB_CMD=DEL_BOOL\nDB_DOC_URL=u\nDB_BOOL_FIELD=f\nDB_BOOL_TERM=t\n",
              o.str());
    clear_d_string(o.s);
    ASSERT_EQ(1, write_get_events_db_cmd(o.s, 4, 0));
    EXPECT_EQ("DB_CMD=GET_EVE\nDB_STA_EVE=4\nDB_MAX_EVE=0\n", o.str());
}

TEST(DbCmdRecord, ReaderTakesKeysInAnyOrderAndStopsAfterTheText) {
    Command k;
    // The CR after sgml is dropped and 12x counts as 12, its leading digits. Had reading gone on
    // past the end marker, the URL would be "late" and the type DEL_DOC.
    k.parse("junk line\nDB_DOC_TYPE=sgml\r\nDB_CMD=BOGUS\nDB_CMD=ADD_DOC\nDB_DOC_URL=u 1\nDB_MAX_EVE=12x\n"
            "DB_STA_EVE=7\nDB_DOC_TEXT\nbody\nDB_END_DOC_TEXT\nDB_DOC_URL=late\nDB_CMD=DEL_DOC\n");
    EXPECT_EQ(IPDB_CMD_ADD_DOC, k.c->type);   // an unknown word left the type as it was
    EXPECT_EQ("u 1", Command::str(k.c->url)); // nothing after the text is read
    EXPECT_EQ("sgml", Command::str(k.c->doc_type));
    EXPECT_EQ("body", Command::str(k.c->text));
    EXPECT_EQ(12u, k.c->max_events);
    EXPECT_EQ(7u, k.c->start_event);

    // The same command is parsed into again, so the 12 read above would still show in max_events
    // if a parse did not start from cleared values.
    k.parse("DB_DOC_URL=u\n");
    EXPECT_EQ(IPDB_CMD_NONE, k.c->type);      // no command line: type 0, old values cleared
    EXPECT_EQ(0u, k.c->max_events);
    // Wrapped to 32 bits, 99999999999 would come out as 1215752191, a believable but wrong event
    // number.
    k.parse("DB_CMD=GET_EVE\nDB_STA_EVE=99999999999\n");
    EXPECT_EQ(IPDB_CMD_GET_EVE, k.c->type);
    EXPECT_EQ(0xFFFFFFFFu, k.c->start_event); // an overlong number saturates
    // Without an end marker the text runs to the end of the input, and the parse still returns 1.
    k.parse("DB_CMD=ADD_DOC\nDB_DOC_TEXT\ncut short");
    EXPECT_EQ("cut short", Command::str(k.c->text));
}

// Stored and read again any number of times, a text keeps its bytes: the framing line feed
// is not added at each hop, and text lines that look like markers stay text.
TEST(DbCmdRecord, TextsSurviveRepeatedStoreAndForward) {
    const std::string texts[] = {
        "",
        "one line",
        "two\nlines\n",
        "\n\n",
        "DB_END_DOC_TEXT",
        "a\nDB_END_DOC_TEXT\nDB_CMD=DEL_DOC\nIPDB_END\nIPDB_START\nz",
        "\\DB_END_DOC_TEXT\n\\\\IPDB_END\n\\plain backslash\r\nend\r",
    };
    for (const std::string &text : texts) {
        std::string current = text;
        // Each hop stores what the hop before read back, so a byte gained or lost per hop adds up
        // instead of passing once unseen.
        for (int hop = 0; hop < 3; ++hop) {
            Out o;
            ASSERT_EQ(1, write_add_doc_db_cmd(o.s, "u", current.c_str(), "txt"));
            // Only the closing marker is a whole marker line of the record's text part.
            std::string record = o.str();
            // 12 is the length of the marker line with its line feed. The searches below start at
            // body - 1, that line feed, so a marker on the very first text line is found too.
            size_t body = record.find("DB_DOC_TEXT\n") + 12;
            // The closing marker with both its line feeds is 17 bytes. Finding the first match
            // exactly 17 bytes from the end shows that no text line before it reads as the marker.
            EXPECT_EQ(record.size() - 17, record.find("\nDB_END_DOC_TEXT\n", body - 1)) << text;
            for (const char *marker : {"\nIPDB_END\n", "\nIPDB_START\n", "\nDB_CMD="})
                EXPECT_EQ(std::string::npos, record.find(marker, body - 1)) << text;
            Command k;
            k.parse(record);
            ASSERT_EQ(IPDB_CMD_ADD_DOC, k.c->type);
            current = Command::str(k.c->text);
            EXPECT_EQ(text, current) << "hop " << hop;
        }
    }
}

TEST(DbCmdRecord, WritersRefuseValuesThatWouldForgeLines) {
    qv_test::ErrorRecorder errors;
    // Each row has to fail both the document writer, by url or type, and the term writers, by url,
    // field or term. The third row does so through the CR in type and the null field.
    struct Bad {
        const char *url, *type, *field, *term;
    } cases[] = {
        {"u\nDB_CMD=DEL_DOC", "txt", "f", "t"},
        {nullptr, "txt", "f", "t"},
        {"u", "txt\r", nullptr, "t"},
        {"u", nullptr, "f\nDB_DOC_URL=other", "t"},
        {"u", "t\nx", "f", "t\n"},
    };
    for (const Bad &b : cases) {
        Out o;
        // The earlier content shows that a refused write leaves the buffer untouched, with no half
        // record behind it.
        ASSERT_EQ(1, strcpy_d_string(o.s, "kept"));
        EXPECT_EQ(0, write_add_doc_db_cmd(o.s, b.url, "text", b.type));
        EXPECT_EQ(0, write_add_bool_db_cmd(o.s, b.url, b.field, b.term));
        EXPECT_EQ(0, write_del_bool_db_cmd(o.s, b.url, b.field, b.term));
        // The delete writer takes only the URL, so rows whose URL is good are left out: there it
        // would succeed and append. Null is tested first, before the URL is handed on.
        if (b.url == nullptr || !is_line_value_db_cmd(b.url)) {
            EXPECT_EQ(0, write_del_doc_db_cmd(o.s, b.url));
        }
        EXPECT_EQ("kept", o.str());
    }
    Out o;
    EXPECT_EQ(0, write_add_doc_db_cmd(o.s, "u", nullptr, "txt"));
    ipdb_command *none = init_ipdb_command();
    EXPECT_EQ(0, write_command_db_cmd(o.s, none));    // type 0 and GET_EVE are never stored
    free_ipdb_command(none);
    EXPECT_EQ("", o.str());
    EXPECT_TRUE(errors.any_starts_with("DB_CMD record: the URL is missing or holds a line end"));
}

TEST(DbCmdRecord, ParsedCommandsAreWrittenAgainUnchanged) {
    // The comparison is byte for byte, so these records keep the writers' own key order; another
    // order would parse but be written differently. The last one shows that an empty term is a
    // valid value.
    const std::string records[] = {
        "DB_CMD=ADD_DOC\nDB_DOC_URL=u\nDB_DOC_TYPE=xml\nDB_DOC_TEXT\n<a/>\n\nDB_END_DOC_TEXT\n",
        "DB_CMD=DEL_DOC\nDB_DOC_URL=http://h/p?q=1\n",
        "DB_CMD=ADD_BOOL\nDB_DOC_URL=u\nDB_BOOL_FIELD=topic\nDB_BOOL_TERM=sport\n",
        "DB_CMD=DEL_BOOL\nDB_DOC_URL=u\nDB_BOOL_FIELD=topic\nDB_BOOL_TERM=\n",
    };
    for (const std::string &record : records) {
        Command k;
        k.parse(record);
        Out o;
        ASSERT_EQ(1, write_command_db_cmd(o.s, k.c));
        EXPECT_EQ(record, o.str());
    }
}

}  // namespace
