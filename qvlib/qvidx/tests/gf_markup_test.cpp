// What the tagged-file and XML collections share: file kinds, file numbers, element values,
// fields, the tag configuration and description lines with their errors, the word-pair
// hash and the markup blanking.
#include "qvidx/gf_collection/gf_markup.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "qvidx/gf_collection/bigram_to_num.h"
#include "qvidx/gf_collection/gf_state.h"
#include "qvstd/d2_strings.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"

namespace {

// The caller owns the returned table and releases it with rm_dd_string(table, 0). Texts are stored
// at indexes 0, 1, 2 and so on in the order given, so tests can pair two tables by position.
dd_string *table_of(std::initializer_list<const char *> texts)
{
    dd_string *table = init_dd_string(10);
    uint32_t i = 0;
    for (const char *t : texts)
        set_at_dd_string(table, i++, t);
    return table;
}

struct KindCase {
    const char *path;
    int32_t want;
};

// A type must equal the whole extension, case included, before the extension's first four bytes
// choose the kind. "a/12.html" equals ".html" and then counts as HTML through ".htm", while
// "a/12.htm" is skipped because no entry is exactly ".htm".
TEST(GfMarkup, FileKindsFollowTheWholeExtensionThenItsFirstFourBytes)
{
    dd_string *types = table_of({".sgm", ".txt", ".html", ".xml", ".sgml", ""});
    static const KindCase cases[] = {
        {"a/12.sgm", GF_FILE_SGML}, {"a/12.txt", GF_FILE_TEXT}, {"a/12.SGM", GF_FILE_SKIPPED},
        {"a/12", GF_FILE_SKIPPED},  {"a/12.html", GF_FILE_HTML}, {"a/12.htm", GF_FILE_SKIPPED},
        {"a/12.xml", GF_FILE_XML},  {"a/12.sgml", GF_FILE_SGML}, {"b.d/12", GF_FILE_SKIPPED},
        {"x.tar.txt", GF_FILE_TEXT},
    };
    for (const KindCase &c : cases) {
        SCOPED_TRACE(c.path);
        // The count of 5 hides the sixth, empty type from these cases; the check below passes 6 to
        // bring it in.
        EXPECT_EQ(check_file_type_gf_collection(c.path, 5, types), c.want);
    }
    // An empty type matches no extension: every extension holds at least its dot.
    EXPECT_EQ(check_file_type_gf_collection("a/12.", 6, types), GF_FILE_SKIPPED);
    // With a count of zero no entry is looked at, so the file is skipped whatever the table holds.
    EXPECT_EQ(check_file_type_gf_collection("a/12.htm", 0, types), GF_FILE_SKIPPED);
    rm_dd_string(types, 0);
}

// Digits are read from the start of the name after the last slash and stop at the first other
// byte, so "00042-x.htm" gives 42. A name without leading digits, or an empty name, gives 0, and
// digits in a directory name do not count.
TEST(GfMarkup, FileNumberIsTheBaseNamesLeadingDigits)
{
    EXPECT_EQ(file_number_gf_markup("dir/00042-x.htm"), 42u);
    EXPECT_EQ(file_number_gf_markup("dir/x42.htm"), 0u);
    EXPECT_EQ(file_number_gf_markup("7.xml"), 7u);
    EXPECT_EQ(file_number_gf_markup("12/a.txt"), 0u);
    EXPECT_EQ(file_number_gf_markup("a/"), 0u);
}

// When found is 0, value is empty: a miss has to clear the output string as well as return 0.
struct TagCase {
    const char *markup;
    const char *tag;
    int found;
    const char *value;
};

// The opening tag must match byte for byte, so attributes, longer names and other case do not
// count. The value ends at the next tag of whatever name, which is why the first case stops at
// "<B>". Leading blanks and punctuation are dropped, a newline becomes a space, and trailing bytes
// stay, as "end. " shows. A value with nothing but blanks and dots counts as not found.
TEST(GfMarkup, ElementValueIsTheFirstExactElementUpToTheNextTag)
{
    static const TagCase cases[] = {
        {"<TITLE>  Big news\nagain<B>x</B></TITLE>", "TITLE", 1, "Big news again"},
        {"<TITLE a=\"1\">Big</TITLE>", "TITLE", 0, ""},
        {"<TITLEX>no</TITLEX><TITLE>yes</TITLE>", "TITLE", 1, "yes"},
        {"<TIT>no</TIT><TITLE>yes</TITLE>", "TITLE", 1, "yes"},
        {"<title>lower</title>", "TITLE", 0, ""},
        {"<TITLE>first</TITLE><TITLE>second</TITLE>", "TITLE", 1, "first"},
        {"<TITLE>  ...  </TITLE>", "TITLE", 0, ""},
        {"<TITLE>", "TITLE", 0, ""},
        {"<TITLE>-- end. ", "TITLE", 1, "end. "},
        {"", "TITLE", 0, ""},
        {"<<TITLE>x", "TITLE", 1, "x"},
        {"<PDATE>20050317 10:45</PDATE>", "PDATE", 1, "20050317 10:45"},
        {"<TAG> value</TAG>", " TAG", 0, ""},
    };
    // One string serves all cases, so a value left over from the case before would show up as a
    // failure in a case that expects a miss.
    d_string *out = init_d_string(10);
    for (const TagCase &c : cases) {
        SCOPED_TRACE(c.markup);
        EXPECT_EQ(get_tag_in_file(c.tag, out, c.markup), c.found);
        EXPECT_STREQ(get_buff_d_string(out), c.value);
    }
    free_d_string(out);
}

// Values are stored at the index of their tag, not in the order of the markup: AUTHOR comes first
// in the text but lands at index 1. The empty TITLE element and the absent PDATE both end as the
// text "NULL".
TEST(GfMarkup, ParserGivesNullForMissingElements)
{
    dd_string *tags = table_of({"TITLE", "AUTHOR", "PDATE"});
    dd_string *values = init_dd_string(10);
    ASSERT_EQ(parser(values, tags, 3, "<AUTHOR>Ann</AUTHOR><TITLE></TITLE>"), 1);
    EXPECT_STREQ(get_at_dd_string(values, 0), "NULL");
    EXPECT_STREQ(get_at_dd_string(values, 1), "Ann");
    EXPECT_STREQ(get_at_dd_string(values, 2), "NULL");
    rm_dd_string(tags, 0);
    rm_dd_string(values, 0);
}

// The date is the number at the start of the value, so "20050317 10:45" gives 20050317 and "7x"
// gives 7. Text without leading digits gives 0.
struct InfoCase {
    const char *date_value;
    int32_t want_date;
};

TEST(GfMarkup, FieldsFillDateTitleAndInformationText)
{
    static const InfoCase dates[] = {
        {"20050317 10:45", 20050317}, {"NULL", 0}, {"", 0}, {"19991231", 19991231}, {"7x", 7},
    };
    d_string *info = init_d_string(10);
    d_string *title = init_d_string(10);
    dd_string *names = table_of({"TITLE", "PDATE", "SRC"});
    for (const InfoCase &c : dates) {
        SCOPED_TRACE(c.date_value);
        dd_string *values = table_of({"Big news again", c.date_value, "wire"});
        // Starting from QV_NONE makes a written 0 distinguishable from a date that was never set.
        int32_t date = static_cast<int32_t>(QV_NONE);
        ASSERT_EQ(put_info_gf_markup(info, &date, title, 3, names, values), 1);
        EXPECT_EQ(date, c.want_date);
        // The same info string is passed on every round, so this equality also shows that each
        // call replaces the old text. PDATE goes to the date alone and adds no line here.
        EXPECT_STREQ(get_buff_d_string(info), "\nTITLE:Big news again\nSRC:wire");
        EXPECT_STREQ(get_buff_d_string(title), "Big news again");
        rm_dd_string(values, 0);
    }
    // Without a PDATE line the date is left alone; without a title string TITLE is info only.
    dd_string *values = table_of({"NULL"});
    int32_t date = static_cast<int32_t>(QV_NONE);
    strcpy_d_string(title, "kept");
    // Only the first name is used because the count is 1, although the names table still holds
    // three.
    ASSERT_EQ(put_info_gf_markup(info, &date, nullptr, 1, names, values), 1);
    EXPECT_EQ(date, static_cast<int32_t>(QV_NONE));
    EXPECT_STREQ(get_buff_d_string(info), "\nTITLE:NULL");
    EXPECT_STREQ(get_buff_d_string(title), "kept");
    rm_dd_string(values, 0);
    rm_dd_string(names, 0);
    free_d_string(info);
    free_d_string(title);
}

// The lengths sit on both sides of the limit: 169 and 170 bytes pass whole, while 171 and 400 are
// cut to 170. The limit covers the value only, so the longest text here is 173 bytes with "\nA:"
// in front.
TEST(GfMarkup, InformationValuesAreCutAt170Bytes)
{
    d_string *info = init_d_string(10);
    dd_string *names = table_of({"A"});
    for (size_t n : {169u, 170u, 171u, 400u}) {
        SCOPED_TRACE(n);
        const std::string value(n, 'v');
        dd_string *values = table_of({value.c_str()});
        int32_t date = 0;
        ASSERT_EQ(put_info_gf_markup(info, &date, nullptr, 1, names, values), 1);
        EXPECT_EQ(std::string(get_buff_d_string(info)), "\nA:" + value.substr(0, 170));
        rm_dd_string(values, 0);
    }
    rm_dd_string(names, 0);
    free_d_string(info);
}

// Each line is split at its colon, field name to the left and tag to the right, and the "\r" of
// the first line does not reach the tag. The line without a colon raises no error here because
// reading has already ended at the empty line.
TEST(GfMarkup, TagConfigurationStopsAtTheFirstEmptyLine)
{
    qv_test::ScratchDir dir;
    const std::string path = dir.write("tags.cfg", "TITLE:TITLE\r\nSRC: SOURCE\n\nLATE:LATE\nno colon\n");
    dd_string *fields = init_dd_string(10);
    dd_string *tags = init_dd_string(10);
    // A start value of 99 shows that the loader sets the count itself; the error test below relies
    // on the same trick to see it reset to 0.
    uint32_t count = 99;
    ASSERT_EQ(load_tag_config_gf_markup(path.c_str(), &count, fields, tags), 1);
    EXPECT_EQ(count, 2u);
    EXPECT_STREQ(get_at_dd_string(fields, 0), "TITLE");
    EXPECT_STREQ(get_at_dd_string(tags, 0), "TITLE");
    EXPECT_STREQ(get_at_dd_string(fields, 1), "SRC");
    EXPECT_STREQ(get_at_dd_string(tags, 1), " SOURCE");   // nothing trimmed
    rm_dd_string(fields, 0);
    rm_dd_string(tags, 0);
}

// A failure on a later line also discards the lines before it: the first line of bad.cfg is valid,
// yet the count is 0 and the first field is empty afterwards.
TEST(GfMarkup, TagConfigurationErrorsLoadNothing)
{
    qv_test::ScratchDir dir;
    const std::string bad = dir.write("bad.cfg", "TITLE:TITLE\nno colon\n");
    const std::string missing = dir.at("missing.cfg");
    dd_string *fields = init_dd_string(10);
    dd_string *tags = init_dd_string(10);
    uint32_t count = 99;
    {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(load_tag_config_gf_markup(bad.c_str(), &count, fields, tags), 0);
        ASSERT_EQ(errors.count(), 1u);
        EXPECT_EQ(errors.raised()[0].code, QV_ERR_ERROR);
        EXPECT_TRUE(errors.any_starts_with("[gf_markup,"));
        EXPECT_TRUE(errors.last().ends_with("] error 0.\nError in configuration file syntax\n")) << errors.last();
        EXPECT_EQ(count, 0u);
        EXPECT_STREQ(get_at_dd_string(fields, 0), "");
    }
    {
        // A new recorder for the second failure keeps its count at 1, apart from the syntax error
        // above.
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(load_tag_config_gf_markup(missing.c_str(), &count, fields, tags), 0);
        ASSERT_EQ(errors.count(), 1u);
        EXPECT_TRUE(errors.last().ends_with("] error 0.\n" + missing + ": cannot open file\n")) << errors.last();
    }
    rm_dd_string(fields, 0);
    rm_dd_string(tags, 0);
}

// Successive calls read successive lines from the same open file, so the order of the checks must
// follow the order of the lines. A return of 0 stands for a refused line, an empty line or the end
// of the file, and reading can go on after the first two.
TEST(GfMarkup, DescriptionLinesGiveDirectoryAndEveryTypeItem)
{
    qv_test::ScratchDir dir;
    const std::string path =
        dir.write("desc", dir.path() + ":.sgm,,.htm\r\n" + dir.path() + ":\nno types here\n\nlater:.txt\n");
    FILE *file = fopen(path.c_str(), "r");
    gf_state *walker = init_gf_state();
    d_string *directory = init_d_string(10);
    dd_string *types = init_dd_string(10);
    uint32_t count = 0;
    ASSERT_EQ(take_description_line_gf_markup(file, walker, directory, &count, types), 1);
    EXPECT_EQ(std::string(get_buff_d_string(directory)), dir.path());
    // Splitting ".sgm,,.htm" at its commas keeps the empty item in the middle, which makes three
    // types rather than two.
    ASSERT_EQ(count, 3u);
    EXPECT_STREQ(get_at_dd_string(types, 0), ".sgm");
    EXPECT_STREQ(get_at_dd_string(types, 1), "");
    EXPECT_STREQ(get_at_dd_string(types, 2), ".htm");
    ASSERT_EQ(take_description_line_gf_markup(file, walker, directory, &count, types), 1);
    EXPECT_EQ(count, 1u);   // a line ending in ":" has one empty type
    EXPECT_STREQ(get_at_dd_string(types, 0), "");
    {
        qv_test::ErrorRecorder errors;
        // The refused line is consumed, so the next call sees the empty line after it. The
        // directory still holds its earlier value, as the check after that call shows.
        EXPECT_EQ(take_description_line_gf_markup(file, walker, directory, &count, types), 0);
        EXPECT_EQ(errors.last(), "No file types specifed for directory no types here\n");
        EXPECT_EQ(count, 0u);
    }
    EXPECT_EQ(take_description_line_gf_markup(file, walker, directory, &count, types), 0);   // empty line
    EXPECT_EQ(std::string(get_buff_d_string(directory)), dir.path());                      // unchanged
    ASSERT_EQ(take_description_line_gf_markup(file, walker, directory, &count, types), 1);
    EXPECT_STREQ(get_buff_d_string(directory), "later");
    EXPECT_EQ(take_description_line_gf_markup(file, walker, directory, &count, types), 0);   // end of file
    fclose(file);
    free_gf_state(walker);
    free_d_string(directory);
    rm_dd_string(types, 0);
}

TEST(GfMarkup, LongDescriptionLineErrorIsCut)
{
    qv_test::ScratchDir dir;
    const std::string path = dir.write("desc", std::string(5000, 'd') + "\n");
    FILE *file = fopen(path.c_str(), "r");
    gf_state *walker = init_gf_state();
    d_string *directory = init_d_string(10);
    dd_string *types = init_dd_string(10);
    uint32_t count = 0;
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(take_description_line_gf_markup(file, walker, directory, &count, types), 0);
    EXPECT_EQ(errors.last().size(), 1000u);
    // The fixed text takes 37 bytes and the newline 1, which leaves 1000 - 38 = 962 of the 5000
    // name bytes. The cut shortens the name and keeps the closing newline.
    EXPECT_EQ(errors.last(), "No file types specifed for directory " + std::string(1000 - 38, 'd') + "\n");
    fclose(file);
    free_gf_state(walker);
    free_d_string(directory);
    rm_dd_string(types, 0);
}

TEST(GfMarkup, ReadFileRefusesWhatIsNotARegularFile)
{
    qv_test::ScratchDir dir;
    d_string *bytes = init_d_string(10);
    // The explicit length of 3 keeps the zero byte and the "b" after it; the count below shows
    // that reading does not stop at a zero byte.
    const std::string path = dir.write("f.txt", std::string("a\0b", 3));
    EXPECT_EQ(read_file_gf_markup(path.c_str(), bytes), GF_READ_DONE);
    EXPECT_EQ(last_c_d_string(bytes), 3u);
    EXPECT_EQ(read_file_gf_markup(dir.at("none").c_str(), bytes), GF_READ_NO_OPEN);
    EXPECT_EQ(read_file_gf_markup(dir.path().c_str(), bytes), GF_READ_NO_OPEN);
    free_d_string(bytes);
}

// Each step multiplies by 1999, adds the next byte with letters in lower case, and keeps the
// remainder by 1000000. For "a b", 193935 × 1999 + 98 = 387676163, which leaves 676163.
TEST(GfMarkup, BigramHashFollowsItsRecurrence)
{
    EXPECT_EQ(bigram_to_num("a"), 97u);
    EXPECT_EQ(bigram_to_num("a "), 193935u);   // 97 × 1999 + 32
    EXPECT_EQ(bigram_to_num("a b"), 676163u);
    EXPECT_EQ(bigram_to_num("A B"), 676163u);
    EXPECT_EQ(bigram_to_num("big red"), 988177u);
    EXPECT_EQ(bigram_to_num("BIG RED"), 988177u);
    EXPECT_EQ(bigram_to_num(""), 0u);
    EXPECT_EQ(bigram_to_num(nullptr), 0u);
    // Bytes of 255 would be negative as signed chars; the result must still stay below 1000000.
    EXPECT_LT(bigram_to_num("\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff"), 1000000u);
}

// Blanking works in place and keeps the length. It runs from the end of the opening tag to the
// next closing tag, so the ten bytes "drop <i>me" become ten spaces, while "</i> x" survives
// although it is still inside head.
TEST(GfMarkup, BlankingKeepsBodyLikeElementsOnly)
{
    std::string markup = "<head>drop <i>me</i> x</head><body>keep</body><btdesc>k2</btdesc><tdir>k3</tdir><o>z";
    cleanup_unused_field(markup.data());
    EXPECT_EQ(markup, "<head>          </i> x</head><body>keep</body><btdesc>k2</btdesc><tdir>k3</tdir><o>z");
    cleanup_unused_field(nullptr);
}

}  // namespace
