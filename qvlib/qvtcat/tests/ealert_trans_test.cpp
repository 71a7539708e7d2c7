// Transaction lines, their rule data strings, documents behind "DOC=" and the batch of a file.
#include "qvtcat/alerts/ealert_trans.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/plmr.h"
#include "qvtest/qv_test_support.h"

namespace {

using qv_test::ErrorRecorder;
using qv_test::ScratchDir;

// Feeds literal transaction lines to the parser and compares the return value, error code, stored
// fields and built rule string with fixed expectations. One transaction and one field list serve
// all the parses of a fixture test, so a value surviving from an earlier line would show up in a
// later check. The article fixture adds a scratch directory whose path is passed as the document
// prefix, with readable and refused documents in and beside it. The last test takes whole files
// through the batch functions, which have their own file checks and their own table of
// transactions.
struct TransFixture : ::testing::Test {
    // Members are initialised in declaration order, so the region must stay above the transaction
    // that is built from it.
    plmr *region = init_plmr(EA_TRANS_BLOCK);
    ealert_trans *t = init_ealert_trans(region);
    d_strings *fields = init_d_strings(10);
    ~TransFixture() override
    {
        free_ealert_trans(t);
        rm_d_strings(fields, 0);
        // The region goes last, since the transaction was made from it.
        free_plmr(region);
    }
    // The defaults mean no document prefix and articles refused. The line is often a temporary
    // that dies once the checked statement ends, so whatever a test reads from t later must not
    // point into it.
    int parse(const std::string &line, const char *prefix = nullptr, int articles = 0)
    {
        return parse_ealert_trans(t, line.c_str(), prefix, articles, fields);
    }
    // Built from the stored length, so a zero byte inside a value would not cut the comparison
    // short.
    std::string text(const d_string *s) const { return std::string(s->buff, s->length); }
};

TEST_F(TransFixture, AddUserLine)
{
    ASSERT_EQ(parse(R"(EA_ADD_USER: STRINGID="u1" EMAIL="x@y.org" INFO="i" ENDRQ)"), 1);
    EXPECT_EQ(t->operation, EA_OP_ADD_USER);
    EXPECT_EQ(t->error, 0);
    EXPECT_EQ(text(t->string_id), "u1");
    EXPECT_EQ(text(t->email), "x@y.org");
    EXPECT_EQ(text(t->info), "i");

    // The first line again without its closing word. The transaction has just held a success, so
    // both the flag and the code have to be set anew.
    EXPECT_EQ(parse(R"(EA_ADD_USER: STRINGID="u1" EMAIL="x@y.org" INFO="i")"), 0);
    EXPECT_EQ(t->error, 1);
    EXPECT_EQ(t->error_code, EA_ERR_NO_END);

    // Parsing the same transaction after a refusal must work without any reset by the caller.
    ASSERT_EQ(parse(R"(EA_ADD_USER: STRINGID="u1" EMAIL="x@y.org" PASSWD="s3cret" INFO="i" ENDRQ)"), 1);
    EXPECT_EQ(text(t->password), "s3cret");
    // Items may also follow each other directly.
    ASSERT_EQ(parse(R"(EA_UPDATE_USER:STRINGID="u1"NEW_EMAIL="n@y.org"NEW_INFO="j"EVENTID=42ENDRQ)"), 1);
    EXPECT_EQ(t->operation, EA_OP_UPDATE_USER);
    EXPECT_EQ(text(t->new_email), "n@y.org");
    EXPECT_EQ(text(t->new_info), "j");
    // The number stops at its first non-digit, so "42ENDRQ" gives 42 and still leaves the closing
    // word to be found.
    EXPECT_EQ(t->event_id, 42);
}

TEST_F(TransFixture, RefusedLines)
{
    // Nearly every row breaks one rule. With articles off, both the article keyword and a DOC item
    // in a rule line are refused, under different codes. The event id 99999999999 is all digits
    // but exceeds 32 bits, and counts as a bad item rather than a bad value.
    struct Case {
        const char *line;
        int32_t code;
    } cases[] = {
        {R"( EA_ADD_USER: STRINGID="u1" ENDRQ)", EA_ERR_BAD_KEYWORD},
        {R"(EA_ADD_PERSON: STRINGID="u1" ENDRQ)", EA_ERR_BAD_KEYWORD},
        {R"(EA_ADD_ARTICLE: STRINGID="u1" RULENAME="r" ENDRQ)", EA_ERR_BAD_KEYWORD},   // articles not allowed
        {R"(EA_ADD_USER: STRINGID="u1" COLOR="red" ENDRQ)", EA_ERR_BAD_ITEM},
        {R"(EA_ADD_USER: STRINGID="u1" garbage ENDRQ)", EA_ERR_BAD_ITEM},
        {R"(EA_ADD_RULE: STRINGID="u1" RULENAME="r" DOC="a.xml" ENDRQ)", EA_ERR_BAD_ITEM},   // no articles
        {R"(EA_ADD_USER: STRINGID="u1" ENDRQ trailing)", EA_ERR_BAD_ITEM},
        {R"(EA_ADD_USER: STRINGID="u1" EVENTID=x ENDRQ)", EA_ERR_BAD_ITEM},
        {R"(EA_ADD_USER: STRINGID="u1" EVENTID=99999999999 ENDRQ)", EA_ERR_BAD_ITEM},
        {R"(EA_ADD_USER: STRINGID="u1 ENDRQ)", EA_ERR_NO_END},   // unclosed quote swallows the end
        {"EA_ADD_USER: STRINGID=\"u\x01\" ENDRQ", EA_ERR_BAD_VALUE},
        {"EA_ADD_RULE: STRINGID=\"u1\" RULENAME=\"r\tx\" ENDRQ", EA_ERR_BAD_VALUE},
        {R"(EA_ADD_USER: STRINGID="u1" EMAIL="a@b.org, c@d.org" ENDRQ)", EA_ERR_BAD_VALUE},
        {R"(EA_ADD_USER: STRINGID="u1" EMAIL="<a@b.org>" ENDRQ)", EA_ERR_BAD_VALUE},
        {R"(EA_UPDATE_USER: STRINGID="u1" NEW_EMAIL="a@b.org;x" ENDRQ)", EA_ERR_BAD_VALUE},
        {R"(EA_ADD_RULE: STRINGID="u1" RULENAME="r" PTIME="DAY-2599" ENDRQ)", EA_ERR_BAD_VALUE},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(parse(c.line), 0) << c.line;
        EXPECT_EQ(t->error, 1) << c.line;
        EXPECT_EQ(t->error_code, c.code) << c.line;
    }
}

TEST_F(TransFixture, RuleStrings)
{
    struct Case {
        const char *line;
        // The first digit is 1 only for STATUS=1, so 2 or no status gives 0; the second is 1 for
        // FORMAT html in either case. The quoted PTIME follows, empty when absent. In the
        // expression several categories share an OR, one category beside other terms stands bare,
        // PTERMS go straight under AND and MTERMS under NOT. A RULE item is taken as written.
        const char *rule_string;
    } cases[] = {
        {R"(EA_ADD_RULE: STRINGID="u1" RULENAME="r" STATUS=1 FORMAT="HTML" PTIME="d" CAT="c1","c2" PTERMS="t" MTERMS="m" ENDRQ)",
         R"(11"d"(AND,(OR,_des:"c1",_des:"c2"),"t",(NOT,"m")))"},
        {R"(EA_ADD_RULE: STRINGID="u1" RULENAME="r" PTIME="IMMEDIATE" CAT="c1" ENDRQ)", R"(00"IMMEDIATE"(OR,_des:"c1"))"},
        {R"(EA_ADD_RULE: STRINGID="u1" RULENAME="r" STATUS=1 FORMAT="html" CAT="c1" PTERMS="t" ENDRQ)",
         R"(11""(AND,_des:"c1","t"))"},
        {R"(EA_ADD_RULE: STRINGID="u1" RULENAME="r" STATUS=2 FORMAT="TEXT" PTERMS="a","b" MTERMS="m" ENDRQ)",
         R"(00""(AND,"a","b",(NOT,"m")))"},
        {R"(EA_ADD_RULE: STRINGID="u1" RULENAME="r" STATUS=1 RULE=(AND,"x","y") PTIME="WEEK-MON" ENDRQ)",
         R"(10"WEEK-MON"(AND,"x","y"))"},
        // A rule text that ends the line stops before the closing word.
        {R"(EA_ADD_RULE: STRINGID="u1" RULENAME="r" RULE=(OR,"a b","c") ENDRQ)", R"(00""(OR,"a b","c"))"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(parse(c.line), 1) << c.line;
        EXPECT_EQ(text(t->rule_string), c.rule_string) << c.line;
    }
    // A user line never gets a rule string.
    EXPECT_EQ(parse(R"(EA_ADD_RULE: STRINGID="u1" RULENAME="r" RULE=(OR,"a b","c") ENDRQ)"), 1);
    EXPECT_EQ(text(t->rule_text), R"((OR,"a b","c"))");
    // The line before left a rule string in the transaction, so the empty result shows that
    // parsing a user line clears it.
    parse(R"(EA_ADD_USER: STRINGID="u1" ENDRQ)");
    EXPECT_EQ(text(t->rule_string), "");
}

TEST_F(TransFixture, AnyFieldExpansion)
{
    d_string *out = init_d_string(10);
    expand_any_field_ealert_trans(out, R"((AND,_any:"x","y"))", fields);
    EXPECT_STREQ(out->buff, R"((AND,_any:"x","y"))");   // no fields, unchanged
    // Fields expand in the order they are added. The list belongs to the fixture, so these two
    // names also apply to the parse at the end of this test.
    d_strings_add_str(fields, "title");
    d_strings_add_str(fields, "body");
    expand_any_field_ealert_trans(out, R"((AND,_any:"x","y"))", fields);
    EXPECT_STREQ(out->buff, R"((AND,(OR,_title:"x",_body:"x"),"y"))");
    expand_any_field_ealert_trans(out, R"(_any:"a",_any:"b")", fields);
    EXPECT_STREQ(out->buff, R"((OR,_title:"a",_body:"a"),(OR,_title:"b",_body:"b"))");
    // The quote never closes, so there is no whole term to expand and the text comes out
    // unchanged.
    expand_any_field_ealert_trans(out, R"((OR,_any:"open)", fields);
    EXPECT_STREQ(out->buff, R"((OR,_any:"open)");
    free_d_string(out);

    // The parser applies the same expansion to a RULE item, using the field list it is given.
    ASSERT_EQ(parse(R"(EA_ADD_RULE: STRINGID="u1" RULENAME="r" RULE=(AND,_any:"x","y") PTIME="IMMEDIATE" ENDRQ)"), 1);
    EXPECT_EQ(text(t->rule_text), R"((AND,(OR,_title:"x",_body:"x"),"y"))");
}

TEST(EalertDescriptors, MinCount)
{
    // The larger counts follow 67 percent rounded down: 5 gives 3.35, so 3, and 1000 gives 670
    // where two thirds would give 666. For 1 and 2 that would yield 0 and 1, but there every
    // descriptor is required.
    struct Case {
        int32_t n, min;
    } cases[] = {{1, 1}, {2, 2}, {3, 2}, {5, 3}, {100, 67}, {1000, 670}};
    for (const Case &c : cases)
        EXPECT_EQ(descriptor_min_ealert_trans(c.n), c.min) << c.n;
}

struct ArticleFixture : TransFixture {
    ScratchDir dir;
    // Initialised from dir, so it must be declared after it. The closing slash lets a file name be
    // appended directly.
    std::string docs = dir.at("docs") + "/";
    ArticleFixture()
    {
        mkdir(docs.c_str(), 0700);
        dir.write("docs/a.xml", "<doc>\n<des>\nSports; Golf\n\n;Tennis;TEAM\nNews;Extra\n</des>\nBall\n");
        dir.write("docs/two.xml", "<des>\nA;B\n</des>\n");
        dir.write("docs/none.xml", "<doc>nothing</doc>\n");
        dir.write("docs/cut.xml", "<des>\nA;B\nbody text\n");
        // A well-formed block outside the prefix, so a refusal can only come from where the file
        // lies.
        dir.write("secret.xml", "<des>\nx;y\n</des>\n");
    }
};

TEST_F(ArticleFixture, DescriptorsFromDocument)
{
    d_string *des = init_d_string(10);
    EXPECT_EQ(put_topics_into_trans(des, (docs + "a.xml").c_str()), 1);
    // Lines are joined with nothing between them: "TEAM" and "News" merge because neither line has
    // a semicolon there, and "Ball" lies after the block.
    EXPECT_STREQ(des->buff, "Sports; Golf;Tennis;TEAMNews;Extra");
    EXPECT_EQ(put_topics_into_trans(des, (docs + "missing.xml").c_str()), 0);
    // A block cut off before its closing line takes nothing of the body after it.
    EXPECT_EQ(put_topics_into_trans(des, (docs + "cut.xml").c_str()), 0);
    EXPECT_STREQ(des->buff, "Sports; Golf;Tennis;TEAMNews;Extra");
    free_d_string(des);

    ASSERT_EQ(parse(R"(EA_ADD_ARTICLE: STRINGID="u1" RULENAME="r" DOC="a.xml" PTIME="IMMEDIATE" ENDRQ)",
                    docs.c_str(), 1), 1);
    EXPECT_EQ(t->operation, EA_OP_ADD_ARTICLE);
    // Five descriptors ask for three of them; they are lowered.
    EXPECT_EQ(text(t->rule_string),
              R"(00"IMMEDIATE"(MIN_3,_des:"sports",_des:"golf",_des:"tennis",_des:"teamnews",_des:"extra"))");
    ASSERT_EQ(parse(R"(EA_ADD_ARTICLE: STRINGID="u1" RULENAME="r" DOC="two.xml" ENDRQ)", docs.c_str(), 1), 1);
    EXPECT_EQ(text(t->rule_string), R"(00""(MIN_2,_des:"a",_des:"b"))");
}

TEST_F(ArticleFixture, DocumentsOutsideThePrefixRefused)
{
    // The link's own name lies inside the prefix, so looking at the text of the path alone would
    // accept it.
    ASSERT_EQ(symlink((dir.path() + "/secret.xml").c_str(), (docs + "link.xml").c_str()), 0);
    // A FIFO would block the parser for ever; a directory is no document either.
    ASSERT_EQ(mkfifo((docs + "fifo.xml").c_str(), 0600), 0);
    ASSERT_EQ(mkdir((docs + "dir.xml").c_str(), 0700), 0);
    const char *values[] = {"none.xml", "missing.xml", "../secret.xml", "/etc/passwd", "sub/../../secret.xml",
                            "link.xml", "",         "fifo.xml",      "dir.xml",     "cut.xml",
                            "a.xml\" ENDRQ"};
    for (const char *v : values) {
        std::string line = std::string("EA_ADD_ARTICLE: STRINGID=\"u1\" RULENAME=\"r\" DOC=\"") + v + "\" ENDRQ";
        EXPECT_EQ(parse(line, docs.c_str(), 1), 0) << v;
        // Only the last value starts with "a". Its embedded quote ends DOC at a valid name and its
        // ENDRQ closes the line, so the leftover text is a bad item, not a bad document.
        EXPECT_EQ(t->error_code, v[0] == 'a' ? EA_ERR_BAD_ITEM : EA_ERR_BAD_DOCUMENT) << v;
    }
    // An unclosed value is refused as a document.
    EXPECT_EQ(parse(R"(EA_ADD_ARTICLE: STRINGID="u1" RULENAME="r" DOC="a.xml)", docs.c_str(), 1), 0);
    EXPECT_EQ(t->error_code, EA_ERR_BAD_DOCUMENT);
}

TEST_F(TransFixture, ErrorReportHidesPasswords)
{
    // The stray word makes the parse fail after both passwords have been read, so the report is
    // made from a transaction that holds them.
    parse(R"(EA_ADD_USER: STRINGID="u1" PASSWD="hunter2" NEW_PASSWD="opensesame" junk ENDRQ)");
    d_string *message = init_d_string(10);
    dsprint_error_ealert_trans(message, t);
    std::string m = message->buff;
    EXPECT_NE(m.find("u1"), std::string::npos) << m;
    EXPECT_NE(m.find("PASSWD=***"), std::string::npos) << m;
    EXPECT_EQ(m.find("hunter2"), std::string::npos) << m;
    EXPECT_EQ(m.find("opensesame"), std::string::npos) << m;
    // A refused id's control bytes (an escape sequence here) are shown escaped.
    parse("EA_ADD_USER: STRINGID=\"u\x1b[2Jx\" ENDRQ");
    EXPECT_EQ(t->error_code, EA_ERR_BAD_VALUE);
    dsprint_error_ealert_trans(message, t);
    m = message->buff;
    EXPECT_EQ(m.find('\x1b'), std::string::npos) << m;
    // In a raw string the backslash is literal, so this looks for the four characters \x1B in
    // place of the single byte.
    EXPECT_NE(m.find(R"(STRINGID="u\x1B[2Jx")"), std::string::npos) << m;
    // The build's own refusals are named too, the password still hidden.
    ASSERT_EQ(parse(R"(EA_UPDATE_USER: STRINGID="u1" PASSWD="hunter2" INFO="i" ENDRQ)"), 1);
    // The line itself parses, so the refusal is set by hand to reach this part of the report.
    t->error = 1;
    t->error_code = EA_ERR_WRONG_PASSWORD;
    dsprint_error_ealert_trans(message, t);
    m = message->buff;
    EXPECT_NE(m.find("(wrong password)"), std::string::npos) << m;
    EXPECT_EQ(m.find("hunter2"), std::string::npos) << m;
    free_d_string(message);
    parse(R"(EA_ADD_USER: STRINGID="u1" PASSWD="hunter2" NEW_PASSWD="opensesame" junk ENDRQ)");
    // Clearing wipes the bytes, not just the length.
    const char *bytes = t->password->buff;
    clear_ealert_trans(t);
    // The pointer was taken before clearing, so this relies on the buffer staying allocated. The
    // explicit count of 7, the length of "hunter2", reads past a leading zero byte that would
    // otherwise hide leftover text.
    EXPECT_EQ(std::string(bytes, 7).find("hunter2"), std::string::npos);
}

TEST(EalertTransactions, FileBatch)
{
    ScratchDir dir;
    std::string path = dir.write("t.txt", "EA_ADD_USER: STRINGID=\"u1\" EMAIL=\"a@b.org\" PASSWD=\"pw1\" ENDRQ\r\n"
                                          "\n"
                                          "EA_ADD_USER: STRINGID=\"u2\" PASSWD=\"pw2\"\n"
                                          "EA_ADD_RULE: STRINGID=\"u1\" RULENAME=\"r\" CAT=\"c\" ENDRQ\n"
                                          "EA_NOTHING: ENDRQ\n");
    ealert_transactions *b = init_ealert_transactions();
    ASSERT_NE(b, nullptr);
    // Of the five lines two count: the CRLF ending is accepted, while the blank line, the one
    // without ENDRQ and the unknown keyword are not.
    EXPECT_EQ(parse_transactions_file_ealert(b, path.c_str(), nullptr, 0, nullptr), 2u);
    EXPECT_EQ(b->nb_parsed, 2u);
    EXPECT_EQ(get_parsed_ealert_transactions(b, 0)->operation, EA_OP_ADD_USER);
    EXPECT_EQ(get_parsed_ealert_transactions(b, 1)->operation, EA_OP_ADD_RULE);
    EXPECT_EQ(get_parsed_ealert_transactions(b, 2), nullptr);
    // The invalid lines leave nothing behind, their passwords least of all.
    auto *spare = static_cast<ealert_trans *>(get_at_dp_tab(b->parsed, 2));
    // Read straight from the table, because the accessor answers null for any index from nb_parsed
    // on.
    ASSERT_NE(spare, nullptr);
    EXPECT_EQ(spare->operation, 0);
    EXPECT_EQ(spare->password->length, 0u);

    // Parsing again starts from an empty batch.
    std::string one = dir.write("one.txt", "EA_DELETE_USER: STRINGID=\"u1\" ENDRQ\n");
    EXPECT_EQ(parse_transactions_file_ealert(b, one.c_str(), nullptr, 0, nullptr), 1u);
    EXPECT_EQ(get_parsed_ealert_transactions(b, 0)->operation, EA_OP_DELETE_USER);

    ErrorRecorder errors;
    EXPECT_EQ(parse_transactions_file_ealert(b, dir.at("missing").c_str(), nullptr, 0, nullptr), 0u);
    EXPECT_TRUE(errors.any_starts_with("Unable to open ")) << errors.last();
    // The batch held one transaction before this call, so zero shows that a failed open empties it
    // too.
    EXPECT_EQ(b->nb_parsed, 0u);

    // Only a file its owner alone can write is a channel of transactions.
    for (mode_t mode : {0620, 0602, 0666}) {
        // Group write, other write, then both; either bit alone is enough for refusal.
        ASSERT_EQ(chmod(one.c_str(), mode), 0);
        EXPECT_EQ(parse_transactions_file_ealert(b, one.c_str(), nullptr, 0, nullptr), 0u) << std::oct << mode;
        EXPECT_NE(errors.last().find("no one else can write"), std::string::npos) << errors.last();
    }
    ASSERT_EQ(chmod(one.c_str(), 0600), 0);
    // The same file is accepted once its mode is restored, so the refusals above came from the
    // mode alone.
    EXPECT_EQ(parse_transactions_file_ealert(b, one.c_str(), nullptr, 0, nullptr), 1u);
    EXPECT_EQ(parse_transactions_file_ealert(b, dir.path().c_str(), nullptr, 0, nullptr), 0u);
    EXPECT_NE(errors.last().find("regular file"), std::string::npos) << errors.last();
    rm_ealert_transactions(b, 0);
}

}   // namespace
