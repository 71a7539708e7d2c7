// The flat-file collection: the record reader over tag cases, long lines, line ends and a
// cut last record; the collection over the generated flat file (golden pass), its skips,
// its default type, a replaced reader and a file that cannot be opened.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvidx/collection_context/collection_context.h"
#include "qvidx/collection_context/collection_o.h"
#include "qvidx/collection_context/document_o.h"
#include "qvidx/flatsite_collection/flatsite_collection.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"

namespace {

struct Tags {
    const char *doc_start = "#DOC";
    const char *doc_end = "#END";
    const char *url_start = "<url>";
    const char *url_end = "</url>";
    const char *type_start = "<type>";
    const char *type_end = "</type>";
    const char *default_type = "";
};

struct Record {
    std::string url, text, type;
};

// Every record the reader gives from the bytes, in order.
std::vector<Record> read_all(const std::string &bytes, const Tags &tags = {})
{
    std::vector<Record> records;
    FILE *file = qv_test::stream_of(bytes);
    d_string *url = init_d_string(10), *text = init_d_string(10), *type = init_d_string(10);
    while (get_next_doc_flatsite0(url, text, type, file, tags.doc_start, tags.doc_end, tags.url_start, tags.url_end,
                                  tags.type_start, tags.type_end, tags.default_type) == 1)
        records.push_back({get_buff_d_string(url), get_buff_d_string(text), get_buff_d_string(type)});
    free_d_string(url);
    free_d_string(text);
    free_d_string(type);
    fclose(file);
    return records;
}

struct ReaderCase {
    const char *name;
    std::string bytes;
    Tags tags;
    std::vector<Record> want;
};

const std::vector<ReaderCase> &reader_cases()
{
    Tags default_txt;
    default_txt.default_type = "txt";
    Tags no_url_tag;
    no_url_tag.url_start = "";
    Tags null_tags;
    null_tags.url_end = nullptr;
    null_tags.type_end = nullptr;
    null_tags.default_type = nullptr;
    static const std::vector<ReaderCase> cases = {
        {"url between its tags", "#DOC\n<url>http://a/b</url>\nhello\n#END\n", {}, {{"http://a/b", "hello\n", ""}}},
        {"url end tag followed by more text keeps the whole rest",
         "#DOC\n<url>http://a/b</url> more\nx\n#END\n", {}, {{"http://a/b</url> more", "x\n", ""}}},
        {"type line replaces the default", "#DOC\n<type>html</type>\nx\n#END\n", default_txt, {{"", "x\n", "html"}}},
        {"no type line takes the default with a dot", "#DOC\nx\n#END\n", default_txt, {{"", "x\n", ".txt"}}},
        {"no type line and no default gives an empty type", "#DOC\nx\n#END\n", {}, {{"", "x\n", ""}}},
        {"an empty url start tag makes every line a url line", "#DOC\n<url>u</url>\nsecond\n#END\n", no_url_tag,
         {{"second", "", ""}}},
        {"lines outside records are ignored", "before\n#DOC\na\n#END\nbetween\n#DOC\nb\n#END\nafter\n", {},
         {{"", "a\n", ""}, {"", "b\n", ""}}},
        {"a url line is not a type line", "#DOC\n<url><type>t</url>\n#END\n", {}, {{"<type>t", "", ""}}},
        {"CR LF line ends are removed", "#DOC\r\n<url>u</url>\r\nwin\r\n#END\r\n", {}, {{"u", "win\n", ""}}},
        {"an unterminated last record is dropped", "#DOC\na\n#END\n#DOC\ncut\n", {}, {{"", "a\n", ""}}},
        {"an end line without its newline ends the record", "#DOC\na\n#END", {}, {{"", "a\n", ""}}},
        {"empty text lines are kept", "#DOC\n\n\n#END\n", {}, {{"", "\n\n", ""}}},
        {"null tags read as empty", "#DOC\n<url>u</url>\n<type>t\n#END\n", null_tags, {{"u</url>", "", "t"}}},
        {"a record with no url does not keep the previous one", "#DOC\n<url>u</url>\n#END\n#DOC\nx\n#END\n", {},
         {{"u", "", ""}, {"", "x\n", ""}}},
        {"nothing at all", "", {}, {}},
    };
    return cases;
}

TEST(FlatsiteReader, ReadsRecordsAsTheTagsSay)
{
    for (const ReaderCase &c : reader_cases()) {
        SCOPED_TRACE(c.name);
        const std::vector<Record> got = read_all(c.bytes, c.tags);
        ASSERT_EQ(got.size(), c.want.size());
        for (size_t i = 0; i < got.size(); i++) {
            EXPECT_EQ(got[i].url, c.want[i].url) << i;
            EXPECT_EQ(got[i].text, c.want[i].text) << i;
            EXPECT_EQ(got[i].type, c.want[i].type) << i;
        }
    }
}

TEST(FlatsiteReader, TakesLinesLongerThanAnyBuffer)
{
    const std::string long_url(70000, 'u'), long_line(300000, 'w');
    const std::vector<Record> got =
        read_all("#DOC\n<url>" + long_url + "</url>\n" + long_line + "\n#END\n");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].url, long_url);
    EXPECT_EQ(got[0].text, long_line + "\n");
}

TEST(FlatsiteReader, NullFileGivesNoRecord)
{
    d_string *url = init_d_string(10), *text = init_d_string(10), *type = init_d_string(10);
    EXPECT_EQ(get_next_doc_flatsite0(url, text, type, nullptr, "#DOC", "#END", "u", "", "t", "", "txt"), 0);
    free_d_string(url);
    free_d_string(text);
    free_d_string(type);
}

}   // namespace
