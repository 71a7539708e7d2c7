// The field map (sources in order, defaults, duplicates) and the text parser of document
// files (XML by exact extension, raw text otherwise, files that cannot be opened, external
// entities left unread).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"
#include "qvzp/tests/xml_dump.h"
#include "qvzp/xml_fields.h"
#include "qvzp/xml_parser.h"

namespace {

using xml_test::dump_table;

// Checks how tagged input becomes a flat list of output fields, and how document files become
// plain text. A field map is filled with pairs of source tag and target field plus optional
// defaults; applying it reads the parsed input, writes tags to the table of output and uses the
// engine during the run. The fixture creates all four objects anew for each test and frees them
// afterwards. The text parser tests go through real files in a scratch directory, since the
// extension, the permissions and the entity paths decide the result.
struct FieldMapFixture : testing::Test {
    xml_field_map *map = init_xml_field_map();
    xml_field_map_engine *engine = init_xml_field_map_engine();
    doc_xml *input = init_doc_xml();
    doc_xml *output = init_doc_xml();

    ~FieldMapFixture() override
    {
        free_xml_field_map(map);
        free_xml_field_map_engine(engine);
        free_doc_xml(input);
        free_doc_xml(output);
    }

    void parse(const char *body)
    {
        // An ASSERT in a helper returns from the helper only, so after a parse error the test body
        // still runs on.
        ASSERT_EQ(parse_xml(input, (std::string("<?xml version=\"1.0\"?>") + body).c_str()), 1);
    }
};

TEST_F(FieldMapFixture, EachSourceWithTextGivesOneTagInSourceOrder)
{
    parse("<doc><headline>H</headline><TITLE>T1</TITLE><title>T2</title><body>B</body></doc>");
    ASSERT_EQ(add_field_xml_field_map(map, "title", "title"), 1);
    ASSERT_EQ(add_field_xml_field_map(map, "headline", "title"), 1);
    ASSERT_EQ(add_field_xml_field_map(map, "body", "text"), 1);
    ASSERT_EQ(apply_xml_field_map(map, input, output, engine), 1);
    // The order is that of the map, not of the document: headline comes first in the input, yet H
    // follows T1T2. One source joins all its matches in one tag, regardless of case, while a
    // second source for the same field gives a tag of its own.
    EXPECT_EQ(dump_table(output), "title \"T1T2\" title \"H\" text \"B\"");
    // The output is a table without a tree, so it has to be read by element and not from the top.
    EXPECT_EQ(get_doc_top_xml(output), nullptr);
    EXPECT_EQ(output->parsed, 1);
}

TEST_F(FieldMapFixture, DefaultsFillFieldsNoSourceFilled)
{
    parse("<doc><title></title><date>D</date></doc>");
    add_field_xml_field_map(map, "title", "title");
    add_field_xml_field_map(map, "subject", "title");
    ASSERT_EQ(set_default_value_xml_field_map(map, "title", "untitled"), 1);
    ASSERT_EQ(set_default_value_xml_field_map(map, "title", "no title"), 1);   // replaces
    add_field_xml_field_map(map, "date", "date");
    set_default_value_xml_field_map(map, "date", "never used");
    add_field_xml_field_map(map, "author", "author");                           // no text, no default
    set_default_value_xml_field_map(map, "lang", "en");                         // a field with no source
    ASSERT_EQ(apply_xml_field_map(map, input, output, engine), 1);
    // title has two sources, one empty and one absent, so its latest default is used, once. date
    // has text and ignores its default, author has neither and gives no tag, and lang comes from
    // its default alone.
    EXPECT_EQ(dump_table(output), "title \"no title\" date \"D\" lang \"en\"");
}

TEST_F(FieldMapFixture, ASourceAddedTwiceIsListedOnceAndOutputIsCleared)
{
    parse("<doc><a>x</a></doc>");
    add_field_xml_field_map(map, "a", "f");
    add_field_xml_field_map(map, "a", "f");
    add_field_xml_field_map(map, "A", "f");   // names compare exactly
    // Counts target fields, not sources: a and A are two sources of the single field f.
    EXPECT_EQ(map->field_count, 1u);
    ASSERT_EQ(apply_xml_field_map(map, input, output, engine), 1);
    // Sources compare by exact case but find elements in any case, so a and A both match <a> and
    // give x twice. The second "a" was dropped, or there would be three.
    EXPECT_EQ(dump_table(output), "f \"x\" f \"x\"");
    // A second run into the same output gives the same table, because earlier results are cleared
    // and not added to.
    ASSERT_EQ(apply_xml_field_map(map, input, output, engine), 1);
    EXPECT_EQ(dump_table(output), "f \"x\" f \"x\"");
}

TEST_F(FieldMapFixture, BuildingUnderAllocationFailureNeverClaimsSuccess)
{
    qv_test::ErrorRecorder errors;   // string vectors also raise "Can't allocate more memory."
    for (uint64_t nth = 1; nth < 500; nth++) {
        SCOPED_TRACE(nth);
        bool failed;
        int added = 1;
        {
            qv_test::FailNthAllocation failing(nth);
            // Created while the injector is active, so a failure in the constructor is tested as
            // well and shows as null.
            xml_field_map *m = init_xml_field_map();
            if (m == nullptr) {
                added = 0;
            } else {
                // Forty sources over twenty fields make the lists grow, and each field gets a
                // second source and its default set again. The loop stops at the first refusal,
                // and the partly built map must still be freeable.
                for (int i = 0; i < 40 && added == 1; i++) {
                    const std::string field = "field" + std::to_string(i % 20);
                    added = add_field_xml_field_map(m, ("source" + std::to_string(i)).c_str(), field.c_str());
                    if (added == 1)
                        added = set_default_value_xml_field_map(m, field.c_str(), "default");
                }
                if (added == 1) {
                    EXPECT_EQ(m->field_count, 20u);
                }
                free_xml_field_map(m);
            }
            failed = failing.failed();
        }
        if (!failed) {
            EXPECT_EQ(added, 1);
            return;
        }
        // Once an allocation has been refused, some step must have answered 0; a 1 here would be a
        // map that silently lacks an entry.
        EXPECT_EQ(added, 0);
    }
    FAIL() << "never completed";
}

struct TxtCase {
    const char *file;
    std::string content;
    int result;
    std::string want;
};

TEST(TxtParser, XmlByExactExtensionOtherFilesRaw)
{
    qv_test::ScratchDir dir;
    const std::string xml = "<?xml version=\"1.0\"?>\r\n<root><p>a</p><q>b<![CDATA[c]]></q></root>\r\n";
    // .xml and .XML are parsed, and .Xml is read as raw text, with CRLF turned into LF. Parsed
    // text gets a space and two newlines after every node, and CDATA is a node of its own, hence b
    // and c apart. The dot in v1.2 belongs to the folder and is no extension. An empty file is
    // valid raw text but not valid XML.
    const TxtCase cases[] = {
        {"notes.XML", xml, 0, "a \n\nb \n\nc \n\n"},
        {"notes.xml", "<r>one&amp;two</r>", 0, "one&two \n\n"},
        {"notes.Xml", xml, 0, "<?xml version=\"1.0\"?>\n<root><p>a</p><q>b<![CDATA[c]]></q></root>\n"},
        {"notes", "line one\r\nline two\r\n", 0, "line one\nline two\n"},
        {"notes.txt", "text\r\n", 0, "text\n"},
        {"v1.2/notes", "raw", 0, "raw"},
        {"empty.txt", "", 0, ""},
        {"empty.xml", "", -1, ""},
    };
    // The folder must exist before the loop writes v1.2/notes into it.
    mkdir(dir.at("v1.2").c_str(), 0700);
    d_string *out = init_d_string(10);
    for (const TxtCase &c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = dir.write(c.file, c.content);
        strcpy_d_string(out, "stale");
        EXPECT_EQ(parse_file_txt_parser(out, path.c_str()), c.result);
        // Compares by the stored length, so a zero byte within the text or a wrong length would
        // show.
        EXPECT_EQ(std::string(get_buff_d_string(out), out->length), c.want);
    }
    // A reading error fails, keeping whatever text came before it.
    const std::string broken = dir.write("broken.xml", "<r>a<b>b</r>");
    EXPECT_EQ(parse_file_txt_parser(out, broken.c_str()), -1);
    // rfind with position 0 tests for a prefix: the output may stop anywhere within the expected
    // text, even at its start, but may not contain anything else.
    EXPECT_EQ(std::string("a \n\nb \n\n").rfind(get_buff_d_string(out), 0), 0u);
    free_d_string(out);
}

TEST(TxtParser, AFileThatCannotBeOpenedFails)
{
    qv_test::ScratchDir dir;
    d_string *out = init_d_string(10);
    strcpy_d_string(out, "stale");
    EXPECT_EQ(parse_file_txt_parser(out, dir.at("missing.txt").c_str()), -1);
    // The failure also empties the buffer, so stale text can't be taken for the contents of the
    // file.
    EXPECT_EQ(out->length, 0u);
    EXPECT_EQ(parse_file_txt_parser(out, dir.at("missing.xml").c_str()), -1);
    // A directory with an XML name must fail like a missing file.
    mkdir(dir.at("folder.xml").c_str(), 0700);
    EXPECT_EQ(parse_file_txt_parser(out, dir.at("folder.xml").c_str()), -1);
    const std::string locked = dir.write("locked.txt", "secret");
    chmod(locked.c_str(), 0);
    // As an ordinary user, so the permission binds the superuser too.
    ASSERT_EQ(chmod(dir.path().c_str(), 0711), 0);
    // The superuser could read the file in spite of mode 0, hence the change of user. Mode 0711
    // lets that user pass through the directory, so the refusal comes from the file itself. The
    // lambda answers 0 for the expected failure, like an exit status.
    EXPECT_EQ(qv_test::status_as_ordinary_user([&] { return parse_file_txt_parser(out, locked.c_str()) == -1 ? 0 : 1; }),
              0);
    free_d_string(out);
}

TEST(TxtParser, ExternalEntitiesAreNotRead)
{
    qv_test::ScratchDir dir;
    const std::string secret = dir.write("secret.txt", "MARKER-FILE");
    const std::string pe = dir.write("pe.dtd", "<!ENTITY leak \"MARKER-PE\">");
    // The entity points at a real, readable file, so missing text shows that it was not loaded
    // rather than not found.
    const std::string general =
        dir.write("general.xml", "<!DOCTYPE a [<!ENTITY loc SYSTEM \"file://" + secret + "\">]>\n<a>x&loc;y</a>\n");
    // Had pe.dtd been loaded, leak would be declared and its marker would appear between x and y.
    const std::string parameter = dir.write(
        "parameter.xml", "<!DOCTYPE a [<!ENTITY % pe SYSTEM \"file://" + pe + "\"> %pe;]>\n<a>x&leak;y</a>\n");
    d_string *out = init_d_string(10);
    // The reference is a node of its own, skipped: the text around it stays.
    EXPECT_EQ(parse_file_txt_parser(out, general.c_str()), 0);
    EXPECT_EQ(std::string(get_buff_d_string(out), out->length), "x \n\ny \n\n");
    // Unread, the parameter entity leaves leak undeclared, which the reader reports.
    EXPECT_EQ(parse_file_txt_parser(out, parameter.c_str()), -1);
    // A failed parse may still leave text in the buffer, so the marker is searched for after the
    // error too.
    EXPECT_EQ(std::string(get_buff_d_string(out), out->length).find("MARKER"), std::string::npos);
    free_d_string(out);
}

TEST(TxtParser, ParserAndContextAreEmptyHolders)
{
    txt_parser *parser = init_txt_parser();
    txt_parser_context *context = init_txt_parser_context();
    // Stops the test here on a null holder, since the checks below read through both pointers.
    ASSERT_NE(parser, nullptr);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(parser->unused, 0);
    EXPECT_EQ(context->unused, 0);
    free_txt_parser(parser);
    free_txt_parser_context(context);
}

}  // namespace
