// Encoding names: lookup (case ignored, nothing trimmed), names by id, the printed list
// that the lookup must accept, quotation marks, UTF-8 offsets to character numbers.
#include "qvstd/qv_encoding.h"

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvtest/qv_test_support.h"

namespace {

std::vector<std::string> listed_names()
{
    // The list is written to a FILE, so a temporary one collects it; fclose also deletes it.
    FILE *stream = tmpfile();
    list_all_qv_encoding(stream);
    std::istringstream text(qv_test::bytes_of_stream(stream));
    fclose(stream);
    std::vector<std::string> names;
    // Splits at line ends, one name per line, so a blank line in the output would count as a name
    // and fail the tests below.
    for (std::string line; std::getline(text, line);)
        names.push_back(line);
    return names;
}

}  // namespace

TEST(QvEncoding, NamesAreLookedUpWithoutRegardToCase)
{
    struct Case {
        const char *name;
        int32_t id;
    };
    // 0 means the name is unknown, which covers null and the empty name. Several spellings share
    // an id, as with koi8 and KOI8-R at 54. The whole name has to match: "utf" is too short and
    // "cp1252x" has one character too many.
    const Case cases[] = {
        {"ARABIC", 13},      {"TIS620", 23},     {"KS", 79},          {"Unicode", 84},     {"UTF-8", 85},
        {"Utf8", 85},        {"utf8", 85},       {"latin-7", 25},     {"Latin1", 3},       {"windows-1252", 4},
        {"KOI8-R", 54},      {"koi8", 54},       {"koi8-u", 89},      {"cp878", 12},       {"windows-932", 77},
        {"cp10004", 15},     {"CP037", 28},      {"sjs", 76},         {"euc-cn", 59},      {"cns", 63},
        {"latin10", 0},      {"Latin-10", 0},    {"", 0},             {nullptr, 0},        {" utf8", 0},
        {"utf8 ", 0},        {"utf", 0},         {"iso8859-12", 0},   {"cp1252x", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        EXPECT_EQ(str_to_id_qv_encoding(c.name), c.id);
    }
}

TEST(QvEncoding, EveryListedNameIsAccepted)
{
    const std::vector<std::string> names = listed_names();
    // The exact count must be changed together with the list. As an ASSERT it also protects
    // front() and back() from an empty vector.
    ASSERT_EQ(names.size(), 79u);
    EXPECT_EQ(names.front(), "ASCII");
    EXPECT_EQ(names.back(), "UTF-8");
    // Asks only that each name is known; which id it gives is checked for selected names in the
    // table above.
    for (const std::string &name : names)
        EXPECT_NE(str_to_id_qv_encoding(name.c_str()), 0) << name;
}

TEST(QvEncoding, IdsGiveTheirNamesOrXx)
{
    struct Case {
        int32_t id;
        const char *name;
    };
    // The two directions are not symmetric: "cp878" looks up to 12, yet 12 has no name to give
    // back and yields "xx". Numbers outside the table, such as -1 and 100000000, yield "xx" too
    // instead of being used as an index.
    const Case cases[] = {
        {0, "xx"},   {1, "ascii"},    {2, "xx"},     {3, "iso8859-1"}, {12, "xx"},     {28, "xx"},  {54, "koi8r"},
        {63, "xx"},  {77, "xx"},      {80, "euckr"}, {81, "euckr"},    {82, "euckr"},  {85, "utf8"}, {89, "koi8u"},
        {90, "xx"},  {-1, "xx"},      {100000000, "xx"},
    };
    for (const Case &c : cases)
        EXPECT_STREQ(id_to_iso_char_qv_encoding(c.id), c.name) << c.id;
    // Starts with a longer text, so the check for length 4 fails if the name is appended or the
    // old length of 8 stays.
    d_string *out = strdup_d_string("previous");
    EXPECT_EQ(id_to_iso_qv_encoding(out, 84), 1);
    EXPECT_STREQ(out->buff, "ucs2");
    EXPECT_EQ(out->length, 4u);
    free_d_string(out);
}

TEST(QvEncoding, EveryNameOfAnIdLooksUpToThatId)
{
    // Runs up to and including QV_ENCODING_MAX_ID, so a newly named id is checked without changing
    // this test.
    for (int32_t id = 1; id <= QV_ENCODING_MAX_ID; id++) {
        const std::string name = id_to_iso_char_qv_encoding(id);
        if (name == "xx")
            continue;
        // For id 81 the name is "euckr", which looks up to 79, the first of the four ids that
        // share it.
        const int32_t back = str_to_id_qv_encoding(name.c_str());
        // 80 to 82 share euckr's name.
        EXPECT_EQ(back, id >= 80 && id <= 82 ? 79 : id) << name;
    }
}

TEST(QvEncoding, QuotationMarksPerEncoding)
{
    struct Case {
        int32_t id;
        std::vector<std::string> marks;
    };
    // Id 0, the result for an unknown name, gets the two ASCII marks just as id 1 does. The
    // guillemets are single bytes in 3 and 4 but two bytes each in 85, so the marks are compared
    // as byte strings.
    const Case cases[] = {
        {1, {"\"", "'"}},
        {0, {"\"", "'"}},
        {3, {"\"", "'", "\xAB", "\xBB"}},
        {4, {"\"", "'", "\xAB", "\xBB"}},
        {85,
         {"\"", "'", "\xC2\xAB", "\xC2\xBB", "\xE2\x80\xB9", "\xE2\x80\xBA", "\xE2\x80\x9C", "\xE2\x80\x9D",
          "\xE2\x80\x98", "\xE2\x80\x99", "\xE2\x80\x9A", "\xE2\x80\x9E"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        d_strings *quotes = init_d_strings(4);
        // The return value has to agree with the number of strings actually stored.
        EXPECT_EQ(generate_quote_strs_encoding(quotes, c.id), c.marks.size());
        // Stops here on a mismatch, since the loop below reads by index.
        ASSERT_EQ(get_nb_strings_d_strings(quotes), c.marks.size());
        for (uint32_t i = 0; i < c.marks.size(); i++)
            EXPECT_EQ(get_at_d_strings(nullptr, quotes, i), c.marks[i]) << i;
        rm_d_strings(quotes, 0);
    }
}

TEST(QvEncoding, ByteOffsetsMapToCharacterNumbers)
{
    struct Case {
        const char *text;
        std::vector<int32_t> entries;   // offsets 0 to the NUL's
        uint32_t characters;
    };
    // Each entry gives the number of the character that the byte at that offset belongs to. For
    // "a\xC3\xA9" offset 0 gives 0, offsets 1 and 2 both give 1, and the NUL at offset 3 gives 2,
    // the character count. The third literal is split because "b" is a hex digit and would
    // otherwise be read as part of the escape.
    const Case cases[] = {
        {"", {0}, 0},
        {"a\xC3\xA9", {0, 1, 1, 2}, 2},
        {"\xE2\x82\xAC" "b", {0, 0, 0, 1, 2}, 2},
        {"\xF0\x9F\x98\x80", {0, 0, 0, 0, 1}, 1},
        {"\x80\x80", {0, 1, 2}, 2},                  // stray continuation bytes count one each
        {"\xFE\xFF", {0, 1, 2}, 2},
        {"a\xE2\x82", {0, 1, 1, 2}, 2},              // cut by the NUL: ends there
        {"\xFC\x80", {0, 0, 1}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        dl_tab *table = init_dl_tab(4);
        // Offset 40 lies far beyond the texts above, so only a full clearing of the table can turn
        // this 99 into 0.
        set_at_dl_tab(table, 40, 99);   // stale entries are cleared
        EXPECT_EQ(generate_utf8_byte_offset_to_abstract_character_position_table(c.text, table), c.characters);
        // Includes the NUL's own entry, which lets a caller map an end offset as well.
        for (uint32_t i = 0; i < c.entries.size(); i++)
            EXPECT_EQ(get_at_dl_tab(table, i), c.entries[i]) << i;
        EXPECT_EQ(get_at_dl_tab(table, 40), 0);
        free_dl_tab(table);
    }
}
