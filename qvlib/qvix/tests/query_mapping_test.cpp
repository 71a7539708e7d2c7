// The query mapping: its text file and the lookup of incoming query texts.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "qvix/qlang/query_mapping.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"

namespace {

// Each test writes a small mapping file into a scratch directory, loads it and looks texts up in
// the result. The lookup works on the caller's own string, so a test sees both the replacement and
// what became of the text. The mapping and the output buffer live for one test and are freed in
// TearDown.
class QueryMapping : public ::testing::Test {
protected:
    void load(const std::string &content)
    {
        const std::string path = dir.path() + "/mapping.txt";
        // The temporary stream closes at the end of this statement, so the content is written out
        // before the load reads it. Binary mode keeps "\r\n" as given.
        std::ofstream(path, std::ios::binary) << content;
        mapping = load_txt_query_mapping(path.c_str());
        ASSERT_NE(mapping, nullptr);
    }
    void TearDown() override
    {
        rm_query_mapping(mapping);
        free_d_string(output);
    }
    // The replacement the text maps to, or "<none>"; text becomes what the lookup left.
    std::string check(std::string &text)
    {
        const int mapped = check_query_mapping(output, text.data(), mapping);
        // The output buffer is reused between lookups, so it is read only when the lookup reports
        // 1.
        return mapped == 1 ? std::string(get_buff_d_string(output)) : "<none>";
    }

    qv_test::ScratchDir dir;
    query_mapping *mapping = nullptr;
    d_string *output = init_d_string(10);
};

TEST_F(QueryMapping, MapsTextsWithoutCaseInsideOnePairOfCaretsOrQuotes)
{
    // The replacement is expected without the "\r", so both characters of the line end must be
    // dropped.
    load("Cheap Flights|low cost airline\r\n");
    struct {
        const char *text;
        const char *replacement;
        const char *left;
    } cases[] = {
        {"cheap flights", "low cost airline", "cheap flights"},
        {"CHEAP FLIGHTS", "low cost airline", "cheap flights"},
        {"^cheap flights^", "low cost airline", "^cheap flights^"},
        {"\"Cheap Flights\"", "low cost airline", "\"cheap flights\""},
        {"^cheap flights", "<none>", "^cheap flights"},
        {"^cheap flights\"", "<none>", "^cheap flights\""},
        {"cheap", "<none>", "cheap"},
        {"", "<none>", ""},
    };
    // The text is lowered in place and keeps its enclosing marks. An unpaired or mixed pair of
    // marks is not taken off, so the key does not match.
    for (const auto &c : cases) {
        std::string text = c.text;
        EXPECT_EQ(check(text), c.replacement) << c.text;
        EXPECT_EQ(text, c.left) << c.text;
    }
}

TEST_F(QueryMapping, FileLinesKeysAndTheLastLineWins)
{
    load("a|one\n"
         "no bar here\n"
         "\n"
         "B|x|y\n"
         "a|two\n"
         "|empty key\n"
         "c|\n");
    std::string text = "a";
    EXPECT_EQ(check(text), "two");
    text = "b";
    EXPECT_EQ(check(text), "x|y");   // further bars belong to the replacement
    text = "no bar here";
    EXPECT_EQ(check(text), "<none>");
    text = "c";
    EXPECT_EQ(check(text), "");   // mapped, to an empty replacement
    // A lone caret encloses nothing: the empty key.
    text = "^";
    EXPECT_EQ(check(text), "empty key");
    EXPECT_EQ(text, "^");
    // The five lines with a bar are counted, the repeated "a" included. The line without a bar and
    // the blank line are not.
    EXPECT_EQ(mapping->count, 5u);
}

TEST_F(QueryMapping, MissingFileGivesAnEmptyMapping)
{
    mapping = load_txt_query_mapping((dir.path() + "/absent.txt").c_str());
    ASSERT_NE(mapping, nullptr);
    EXPECT_EQ(mapping->count, 0u);
    // The same lone caret that found the empty key above finds nothing here.
    std::string text = "^";
    EXPECT_EQ(check(text), "<none>");
}

}   // namespace
