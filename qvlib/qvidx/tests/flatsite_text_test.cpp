// The flat file's escape of text lines: lines through the writer and then the reader come
// back byte for byte under the update tags and other tag sets, a line end the reader drops
// never hides a boundary, and failed writes are reported.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvidx/flatsite_collection/flatsite_reader.h"
#include "qvstd/flatsite_text.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"

namespace {

struct Read {
    int records = 0;
    std::string url, text;
};

// A record holding the URL "u" and the lines, each written through the escape, read back
// with the same tags.
Read through_writer_and_reader(const std::vector<std::string> &lines, const flatsite_text_tags &tags)
{
    const std::string doc_start(tags.doc_start), doc_end(tags.doc_end), url_start(tags.url_start),
        type_start(tags.type_start);
    const std::string bytes = qv_test::bytes_written_by([&](FILE *out) {
        bool ok = fprintf(out, "%s\n%su\n", doc_start.c_str(), url_start.c_str()) > 0;
        for (const std::string &line : lines)
            ok = ok && write_line_flatsite_text(out, line, tags) == 1;
        ok = ok && fprintf(out, "%s\n", doc_end.c_str()) > 0;
        EXPECT_TRUE(ok);
    });
    Read read;
    FILE *file = qv_test::stream_of(bytes);
    d_string *url = init_d_string(8), *text = init_d_string(8), *type = init_d_string(8);
    while (get_next_doc_flatsite0(url, text, type, file, doc_start.c_str(), doc_end.c_str(), url_start.c_str(), "",
                                  type_start.c_str(), "", "") == 1) {
        if (read.records++ == 0) {
            read.url.assign(get_buff_d_string(url), last_c_d_string(url));
            read.text.assign(get_buff_d_string(text), last_c_d_string(text));
        }
    }
    free_d_string(url);
    free_d_string(text);
    free_d_string(type);
    fclose(file);
    return read;
}

std::string written(const std::string &line, const flatsite_text_tags &tags)
{
    return qv_test::bytes_written_by([&](FILE *out) { EXPECT_EQ(write_line_flatsite_text(out, line, tags), 1); });
}

struct LineCase {
    std::string line;      // as the document holds it
    std::string stored;    // as the flat file holds it, without its line feed
};

TEST(FlatsiteText, TextLinesComeBackByteForByteUnderTheUpdateTags)
{
    const std::vector<LineCase> cases = {
        {"plain text", "plain text"},
        {"", ""},
        {"FLATSITE_END", "\\FLATSITE_END"},
        {"FLATSITE_START", "\\FLATSITE_START"},
        {"\\FLATSITE_END", "\\\\FLATSITE_END"},
        {"\\\\\\FLATSITE_START", "\\\\\\\\FLATSITE_START"},
        {"DB_DOC_URL=http://evil/", "\\DB_DOC_URL=http://evil/"},
        {"DB_DOC_URL=", "\\DB_DOC_URL="},
        {"\\DB_DOC_URL=x", "\\\\DB_DOC_URL=x"},
        {"\\\\DB_DOC_TYPE=html", "\\\\\\DB_DOC_TYPE=html"},
        // Near misses stay as they are.
        {"FLATSITE_ENDS", "FLATSITE_ENDS"},
        {" FLATSITE_END", " FLATSITE_END"},
        {"FLATSITE_END ", "FLATSITE_END "},
        {"DB_DOC_URL", "DB_DOC_URL"},
        {"x DB_DOC_URL=y", "x DB_DOC_URL=y"},
        {"DB_CMD=ADD_DOC", "DB_CMD=ADD_DOC"},
        {"\\", "\\"},
        {"\\\\", "\\\\"},
        {"\\plain", "\\plain"},
        {"\\\\FLATSITE_", "\\\\FLATSITE_"},
    };
    std::vector<std::string> all;
    std::string want_all;
    for (const LineCase &c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(written(c.line, FLATSITE_UPDATE_TAGS), c.stored + "\n");
        const Read read = through_writer_and_reader({c.line}, FLATSITE_UPDATE_TAGS);
        EXPECT_EQ(read.records, 1);
        EXPECT_EQ(read.url, "u");
        EXPECT_EQ(read.text, c.line + "\n");
        all.push_back(c.line);
        want_all += c.line + "\n";
    }
    // All of them in one record: none ends it early or replaces its URL.
    const Read read = through_writer_and_reader(all, FLATSITE_UPDATE_TAGS);
    EXPECT_EQ(read.records, 1);
    EXPECT_EQ(read.url, "u");
    EXPECT_EQ(read.text, want_all);
}

TEST(FlatsiteText, TheReadersTagsDecideWhichLinesAreEscaped)
{
    struct TagCase {
        const char *name;
        flatsite_text_tags tags;
        std::vector<LineCase> lines;
    };
    const std::vector<TagCase> cases = {
        {"other tags",
         {"#DOC", "#END", "<url>", "<type>"},
         {{"#END", "\\#END"}, {"\\#DOC", "\\\\#DOC"}, {"<url>x", "\\<url>x"}, {"<type>", "\\<type>"},
          {"FLATSITE_END", "FLATSITE_END"}, {"DB_DOC_URL=x", "DB_DOC_URL=x"}, {"\\FLATSITE_END", "\\FLATSITE_END"}}},
        {"empty boundaries are the empty line",
         {"", "", "U", "T"},
         {{"", "\\"}, {"\\", "\\\\"}, {"\\\\", "\\\\\\"}, {"Ux", "\\Ux"}, {"x", "x"}}},
        {"tags beginning with a backslash",
         {"\\S", "\\E", "\\u", "\\t"},
         {{"\\E", "\\\\E"}, {"E", "E"}, {"\\\\E", "\\\\\\E"}, {"\\ux", "\\\\ux"}, {"ux", "ux"}}},
        {"one tag the start of another",
         {"<", "<<", "<u", "<u<"},
         {{"<", "\\<"}, {"<<", "\\<<"}, {"<u<t", "\\<u<t"}, {"<x", "<x"}}},
    };
    for (const TagCase &c : cases) {
        SCOPED_TRACE(c.name);
        for (const LineCase &l : c.lines) {
            SCOPED_TRACE(l.line);
            EXPECT_EQ(written(l.line, c.tags), l.stored + "\n");
            const Read read = through_writer_and_reader({"before", l.line, "after"}, c.tags);
            EXPECT_EQ(read.records, 1);
            EXPECT_EQ(read.url, "u");
            EXPECT_EQ(read.text, "before\n" + l.line + "\nafter\n");
        }
    }
}

// The reader drops a line's trailing CRs before it compares, so the writer looks at the line
// the same way: a CR cannot carry a boundary or a tag past the escape.
TEST(FlatsiteText, ALineEndTheReaderDropsHidesNoBoundary)
{
    const std::vector<LineCase> cases = {
        {"FLATSITE_END\r", "\\FLATSITE_END\r"},
        {"FLATSITE_START\r\r", "\\FLATSITE_START\r\r"},
        {"\\FLATSITE_END\r", "\\\\FLATSITE_END\r"},
        {"DB_DOC_URL=x\r", "\\DB_DOC_URL=x\r"},
        {"text\r", "text\r"},
    };
    for (const LineCase &c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(written(c.line, FLATSITE_UPDATE_TAGS), c.stored + "\n");
        const Read read = through_writer_and_reader({c.line, "after"}, FLATSITE_UPDATE_TAGS);
        EXPECT_EQ(read.records, 1);
        EXPECT_EQ(read.url, "u");
        std::string line = c.line;
        while (line.back() == '\r')
            line.pop_back();
        EXPECT_EQ(read.text, line + "\nafter\n");
    }
}

TEST(FlatsiteText, FailedWritesAreReported)
{
    if (!qv_test::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full here";
    FILE *full = fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    setvbuf(full, nullptr, _IONBF, 0);   // each write meets the full device at once
    EXPECT_EQ(write_line_flatsite_text(full, "FLATSITE_END", FLATSITE_UPDATE_TAGS), 0);
    EXPECT_EQ(write_line_flatsite_text(full, "plain", FLATSITE_UPDATE_TAGS), 0);
    EXPECT_EQ(write_line_flatsite_text(full, "", FLATSITE_UPDATE_TAGS), 0);
    fclose(full);
}

}   // namespace
