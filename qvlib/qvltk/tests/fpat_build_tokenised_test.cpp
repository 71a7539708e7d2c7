// Tests of fpat_build_tokenised: class lists, extended class lists, class strings and entry
// files with escapes, from their normal forms to matchers checked against a naive search.
#include "qvltk/fpat_build_tokenised.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "qvfs/algo/at_l13_dict.h"
#include "qvfs/core/fso.h"
#include "qvltk/fpat.h"
#include "qvltk/fpat_info.h"
#include "qvltk/fpat_match.h"
#include "qvltk/fpat_result.h"
#include "qvltk/qvltk_kinds.h"
#include "qvltk/tests/fpat_match_test_support.h"
#include "qvltk/tests/fpat_test_support.h"
#include "qvltk/tests/fpat_tokenised_test_support.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"

namespace {

using fpat_match_test::WordTables;
using fpat_test::matcher_guard;
using fpat_test::d_string_guard;
using fpat_test::files_in;

using fpat_tokenised_test::naive_occurrences;
using fpat_tokenised_test::pairs_of;
using fpat_tokenised_test::tokenizer_guard;

// Each test gets a new fixture, hence an empty scratch directory and a tokenizer of its own. The
// tests that count files in the directory rely on this: what they find is their own inputs and
// whatever a build left behind.
class FpatTokenised : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(register_qvltk_kinds(), 1);
        set_no_dicnum_trace(1);
    }
    qv_test::ScratchDir dir;
    tokenizer_guard tk;
};

// Reads in binary mode so that the comparison is on exact bytes. A file that cannot be opened
// gives the empty string, the same as an empty file.
std::string read_file(const std::string &path)
{
    std::string text;
    if (FILE *f = fopen(path.c_str(), "rb")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
            text.append(buffer, n);
        fclose(f);
    }
    return text;
}

struct LineCase {
    const char *line;
    const char *normal;   // null: the line gives nothing
};

// ---------------------------------------------------------------------------------------
// Normal forms

const LineCase kClassLines[] = {
    {"New York , 7", "/New/York/,7"},
    {"New York, 7 more", "/New/York/,7"},     // the word after the comma word is the information
    {"and/or , 3", "/and sor/,3"},           // a slash inside a word
    {"New York", "/New/York/,"},              // no comma word: the whole line, no information
    {", 7", nullptr},                         // no word before the comma
    {"a , ", "/a/,"},
};

// In the normal form each word is followed by a slash, one more slash leads the entry, and a comma
// introduces the information. A slash inside a word is written as a space and an s, so that a bare
// slash is left to mean a separator: "and/or" becomes "/and sor/".
TEST_F(FpatTokenised, ClassListLinesTakeTheWordsBeforeTheFirstCommaWord)
{
    for (const LineCase &c : kClassLines) {
        SCOPED_TRACE(c.line);
        d_string_guard out;
        const int got = normalize_cl_line_fpat(out.s, c.line, tk.tk);
        EXPECT_EQ(got, c.normal != nullptr ? 1 : 0);
        if (c.normal != nullptr) {
            EXPECT_EQ(out.text(), c.normal);
        }
    }
}

// The information follows the last comma here, so a comma inside the entry is written as the word
// "\c" and cannot be taken for the one before the information. A line without a comma is still an
// entry and gets the information 0.
const LineCase kExtendedLines[] = {
    {"new york,3", "/new/york/,3"},
    {"*new york,3", "new/york/,3"},            // a leading anchor: no leading separator
    {"new york*,3", "/new/york,3"},            // a trailing anchor: no trailing separator
    {"*new york*,3", "new/york,3"},            // both
    {"abc?,2", "/abc\x1F/,2"},                 // "?" glued to a word stays inside it
    {"abc ? def,2", "/abc/\x1F/def/,2"},       // "?" alone is a word of its own
    {"a\\?b,1", "/a/?/b/,1"},                  // "\?" is a literal question mark
    {"x,y,4", "/x/\\c/y/,4"},                  // the last comma ends the entry; others are escaped
    {"no comma", "/no/comma/,0"},
    {"*,5", nullptr},                          // only "/" would be written
    {"and/or,6", "/and sor/,6"},
    {"a\\b,1", "/a/\\/b/,1"},                  // another backslash is copied
};

TEST_F(FpatTokenised, ExtendedClassListLinesFollowAnchorsAndWildcards)
{
    for (const LineCase &c : kExtendedLines) {
        SCOPED_TRACE(c.line);
        d_string_guard out;
        // Passing null for the anchor string makes "*" the anchor, as the lines of the table
        // expect.
        const int got = normalize_ecl_line_fpat(out.s, c.line, tk.tk, nullptr);
        EXPECT_EQ(got, c.normal != nullptr ? 1 : 0);
        if (c.normal != nullptr) {
            EXPECT_EQ(out.text(), c.normal);
        }
    }
    d_string_guard other;
    // With "@@" as the anchor string the leading "@@" is dropped together with the leading
    // separator, while "*" loses its meaning and becomes a word of its own.
    ASSERT_EQ(normalize_ecl_line_fpat(other.s, "@@new*,1", tk.tk, "@@"), 1);   // the anchor string is the caller's
    EXPECT_EQ(other.text(), "new/*/,1");
}

// A result of 1 means that the line was written, 0 that it has no comma and gives nothing, and -1
// that an escape is wrong. The normal form and the information are compared for result 1 alone, so
// they are null in the other rows.
struct EscapedCase {
    const char *line;
    int result;
    const char *normal;
    const char *info;
    const char *marked;   // bytes marked as words of their own
};

// A punctuation byte or an escape splits the word around it and becomes a word itself. Here the
// information goes to a string of its own, so a comma inside the entry can stay a plain word.
// "\x2f" names the slash and gives the same output as a slash typed directly.
const EscapedCase kEscapedLines[] = {
    {"new/york,7", 1, "/new/ s/york/", "7", "/"},
    {"new york,a,b", 1, "/new/york/,/a/", "b", ""},   // the last comma separates
    {"tab\\there,2", 1, "/tab/\\t/here/", "2", "\t"},
    {"\\x41b,3", 1, "/\\x41/b/", "3", "A"},
    {"a\\x2fb,1", 1, "/a/ s/b/", "1", "/"},
    {"back\\\\slash,4", 1, "/back/\\\\/slash/", "4", "\\"},
    {"line\\n\\r,5", 1, "/line/\\n/\\r/", "5", "\n\r"},
    {"a\\qb,1", -1, nullptr, nullptr, ""},           // an unknown escape fails
    {"a\\x4,1", -1, nullptr, nullptr, ""},           // "\x" needs two hex digits
    {"a\\xzz,1", -1, nullptr, nullptr, ""},
    {"a\\,1", -1, nullptr, nullptr, ""},             // a backslash ending the entry
    {"no comma", 0, nullptr, nullptr, ""},
};

TEST_F(FpatTokenised, EscapedEntriesMakeTheirSpecialItemsWordsOfTheirOwn)
{
    for (const EscapedCase &c : kEscapedLines) {
        SCOPED_TRACE(c.line);
        d_string_guard out, info;
        // The table is cleared for each line, because marks left by an earlier line would be
        // counted for this one.
        unsigned char marks[256] = {};
        ASSERT_EQ(normalize_escaped_line_fpat(out.s, info.s, marks, c.line, tk.tk, 0), c.result);
        if (c.result != 1)
            continue;
        EXPECT_EQ(out.text(), c.normal);
        EXPECT_EQ(info.text(), c.info);
        std::string marked;
        // Going through the table yields the marked bytes in ascending order, so the expected
        // bytes are sorted before the two strings are compared.
        for (int b = 0; b < 256; b++)
            if (marks[b] != 0)
                marked.push_back(static_cast<char>(b));
        std::string want = c.marked;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(marked, want);
    }
    d_string_guard lowered;
    // Null is accepted for the information and the marks when the caller wants the entry alone.
    // The last argument asks for lower case, which turns "New" and "York" into "new" and "york".
    ASSERT_EQ(normalize_escaped_line_fpat(lowered.s, nullptr, nullptr, "New\\x41York,1", tk.tk, 1), 1);
    EXPECT_EQ(lowered.text(), "/new/\\x41/york/");   // special items are not lowered
}

TEST_F(FpatTokenised, EscapedReversalKeepsEscapesInTheirOrder)
{
    // The reversal works on items and not on single bytes: a space with its s, a backslash with
    // the byte after it, and "\x" with its two digits each move as one piece. That is why "/\/a/"
    // becomes "/a\//", with the pair of backslash and slash kept together. Reversed byte by byte,
    // "\t" would turn into "t\".
    const std::pair<const char *, const char *> cases[] = {
        {"/new/ s/york/", "/kroy/s /wen/"}, {"/\\x41/b/", "/b/\\x41/"}, {"/\\t/a\\\\/", "/\\\\a/\\t/"},
        {"/\\/a/", "/a\\//"},               {"", ""},
    };
    for (const auto &[entry, reversed] : cases) {
        // Items change places but keep their length, so the output needs exactly the input's size
        // plus a terminator.
        std::string out(std::string(entry).size() + 1, 'z');
        reverse_escaped_entry_fpat(out.data(), entry, std::string(entry).size());
        EXPECT_STREQ(out.c_str(), reversed) << entry;
    }
}

TEST_F(FpatTokenised, NormalisersWriteWholeFiles)
{
    const std::string in = dir.write("cl.txt", "New York , 7\n\n, 9\nParis , 8\n");
    const std::string out = dir.at("cl.out");
    ASSERT_EQ(normalizes_entries_fpat(out.c_str(), in.c_str(), tk.tk, nullptr), 1);
    EXPECT_EQ(read_file(out), "/New/York/,7\n/Paris/,8\n");
    // The entry ends at the first comma here, and each written entry carries 5 in place of the
    // rest of its line. "nocomma" has no comma and ",x" has nothing before it, so neither reaches
    // the output.
    const std::string strings = dir.write("cls.txt", "abc,def,g\nnocomma\n,x\nb c,1\n");
    ASSERT_EQ(normalizes_cl_strings_fpat(out.c_str(), strings.c_str()), 1);
    EXPECT_EQ(read_file(out), "abc,5\nb c,5\n");
    // The output path is reused, so this call has to replace the earlier contents. The extended
    // form copies what follows the comma as it stands, which keeps the blank in ", 7".
    ASSERT_EQ(normalizes_entries_ecl_fpat(out.c_str(), in.c_str(), tk.tk, nullptr, nullptr), 1);
    EXPECT_EQ(read_file(out), "/New/York/, 7\n/Paris/, 8\n");   // ", 9" has no word
}

TEST_F(FpatTokenised, NormalisersFailWhenTheirFilesCannotBeOpened)
{
    const std::string in = dir.write("cl.txt", "a , 1\n");
    // The parent directory does not exist, so opening the output fails although the input is
    // readable. Each of the three calls must return 0 and report one error that names the path.
    const std::string no_dir = dir.at("missing/out.txt");
    {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(normalizes_entries_fpat(no_dir.c_str(), in.c_str(), tk.tk, nullptr), 0);
        EXPECT_EQ(normalizes_entries_ecl_fpat(no_dir.c_str(), in.c_str(), tk.tk, nullptr, nullptr), 0);
        EXPECT_EQ(normalizes_cl_strings_fpat(no_dir.c_str(), in.c_str()), 0);
        ASSERT_EQ(errors.count(), 3u);
        EXPECT_EQ(errors.raised()[0].text, "Unable to open " + no_dir + ".");
    }
    {
        qv_test::ErrorRecorder errors;
        const std::string missing = dir.at("none.txt");
        EXPECT_EQ(normalizes_entries_fpat(dir.at("o").c_str(), missing.c_str(), tk.tk, nullptr), 0);
        ASSERT_EQ(errors.count(), 1u);
        EXPECT_EQ(errors.raised()[0].text, "Unable to open " + missing + ".");
        // The builders pass the failure on as null, and the error names the user's input file and
        // not an intermediate one.
        EXPECT_EQ(build_cl_fpat(missing.c_str(), tk.tk, nullptr, 0), nullptr);
        EXPECT_EQ(build_fpat_with_tokenizer(missing.c_str(), tk.tk, 0, 1, 0, 0), nullptr);
        EXPECT_EQ(errors.last(), "Unable to open " + missing + ".");
    }
}

// ---------------------------------------------------------------------------------------
// Built matchers against a naive search

struct random_lists {
    // entries and infos run in parallel: entry k, counted from 0, has the information 3(k + 1),
    // from 3 up to 75 for the 25 entries.
    std::vector<std::vector<std::string>> entries;
    std::vector<int> infos;
    std::vector<std::vector<std::string>> texts;
};

const char *const kVocabulary[] = {"new", "york", "paris", "city", "of", "light", "big", "apple"};

random_lists make_lists(unsigned seed)
{
    std::mt19937 rng(seed);
    random_lists r;
    std::set<std::vector<std::string>> seen;
    // Repeated entries are drawn again, so the 25 are distinct. The loop can end because eight
    // words give 8 + 64 + 512 = 584 possible entries of one to three words.
    while (r.entries.size() < 25) {
        std::vector<std::string> e(1 + rng() % 3);
        for (std::string &w : e)
            w = kVocabulary[rng() % 8];
        if (seen.insert(e).second) {
            r.entries.push_back(e);
            r.infos.push_back(static_cast<int>(r.entries.size()) * 3);
        }
    }
    for (int k = 0; k < 20; k++) {
        // A text has 0 to 29 words, so the matchers may also be given an empty one.
        std::vector<std::string> t(rng() % 30);
        for (std::string &w : t)
            w = kVocabulary[rng() % 8];
        r.texts.push_back(t);
    }
    return r;
}

std::string joined(const std::vector<std::string> &words, const char *between)
{
    std::string s;
    for (size_t i = 0; i < words.size(); i++)
        s += (i == 0 ? "" : between) + words[i];
    return s;
}

// Every text matched (all occurrences) gives exactly the naive occurrences.
void expect_naive_occurrences(fpat *m, const random_lists &r)
{
    WordTables t;
    for (const auto &words : r.texts) {
        // Two blanks separate the words, while the expected pairs come from the vector of words.
        // The comparison is therefore on word positions, and the width of the gaps must not
        // matter.
        const std::string text = joined(words, "  ");
        SCOPED_TRACE(text);
        const uint32_t n =
            match_word_string_fpat(t.words, t.chars, nullptr, t.infos, text.c_str(), FPAT_MATCH_ALL, m, t.engine);
        EXPECT_EQ(pairs_of(t.words, n), naive_occurrences(r.entries, words));
    }
}

TEST_F(FpatTokenised, EachBuildFindsExactlyItsEntriesOnRandomTexts)
{
    for (unsigned seed = 1; seed <= 3; seed++) {
        SCOPED_TRACE(seed);
        const random_lists r = make_lists(seed);
        std::string cl, ecl, escaped;
        for (size_t k = 0; k < r.entries.size(); k++) {
            // The same entries are written in three syntaxes: a comma as a word of its own for
            // class lists, a bare comma for extended ones, and doubled blanks between words for
            // escaped entries, which must not change the entry.
            cl += joined(r.entries[k], " ") + " , " + std::to_string(r.infos[k]) + "\n";
            ecl += joined(r.entries[k], " ") + "," + std::to_string(r.infos[k]) + "\n";
            escaped += joined(r.entries[k], "  ") + "," + std::to_string(r.infos[k]) + "\n";
        }
        const std::string cl_path = dir.write("cl.txt", cl);
        const std::string ecl_path = dir.write("ecl.txt", ecl);
        const std::string esc_path = dir.write("esc.txt", escaped);
        matcher_guard built_cl(build_cl_fpat(cl_path.c_str(), tk.tk, nullptr, 0));
        matcher_guard built_ecl(build_ecl_fpat(ecl_path.c_str(), tk.tk, nullptr, 1));
        matcher_guard built_std(build_fpat_with_tokenizer(esc_path.c_str(), tk.tk, 0, 0, 0, 0));
        matcher_guard built_tr(build_fpat_with_tokenizer(esc_path.c_str(), tk.tk, 0, 1, 1, 0));
        // The two split builds spread the entries over three and two members, and they must still
        // report together what a single matcher reports.
        matcher_guard built_split(build_multiple_cl_fpat(cl_path.c_str(), tk.tk, nullptr, 0, 3, 1));
        matcher_guard built_ecl_split(build_multiple_ecl_fpat(ecl_path.c_str(), tk.tk, nullptr, 0, 2, 1));
        for (fpat *m : {built_cl.m, built_ecl.m, built_std.m, built_tr.m, built_split.m, built_ecl_split.m}) {
            ASSERT_NE(m, nullptr);
            expect_naive_occurrences(m, r);
        }
        EXPECT_EQ(built_split.m->member_count, 3u);
        // The three input names are the same for each seed, so the files are overwritten and the
        // count stays 3. A larger number would mean that a build left something beside them.
        EXPECT_EQ(files_in(dir.path()).size(), 3u);   // nothing beside the inputs
    }
}

// The information of each entry, through the occurrence of the entry alone.
TEST_F(FpatTokenised, EachBuildKeepsTheInformationOfItsEntries)
{
    const std::string cl = dir.write("cl.txt", "new york , 7\nparis , 12\n");
    const std::string esc = dir.write("esc.txt", "new york,7\nparis,12\n");
    const std::string ecl = dir.write("ecl.txt", "new york,7\nparis,12\n");
    // The fourth argument of build_fpat_with_tokenizer selects where the information is kept. With
    // 1, as in a class list, a match gives a key that get_num_info_fpat turns into 7. With 0, as
    // in an extended list, the match itself carries the number plus one, so 7 is reported as 8 and
    // 12 as 13.
    matcher_guard by_table(build_cl_fpat(cl.c_str(), tk.tk, nullptr, 0));
    matcher_guard by_escaped_table(build_fpat_with_tokenizer(esc.c_str(), tk.tk, 0, 1, 0, 0));
    matcher_guard by_type(build_fpat_with_tokenizer(esc.c_str(), tk.tk, 0, 0, 0, 0));
    matcher_guard by_ecl(build_ecl_fpat(ecl.c_str(), tk.tk, nullptr, 0));
    WordTables t;
    for (const auto &[text, want] : {std::pair<const char *, int32_t>{"new york", 7}, {"paris", 12}}) {
        SCOPED_TRACE(text);
        for (fpat *m : {by_table.m, by_escaped_table.m}) {
            ASSERT_NE(m, nullptr);
            // The count is asserted first, because cell 0 of the tables has a meaning for this
            // text only when the match has filled it.
            ASSERT_EQ(match_word_string_fpat(t.words, t.chars, nullptr, t.infos, text, 0, m, t.engine), 1u);
            EXPECT_EQ(get_num_info_fpat(static_cast<uint32_t>(get_at_dl_tab(t.infos, 0)), m), want);
        }
        for (fpat *m : {by_type.m, by_ecl.m}) {
            ASSERT_NE(m, nullptr);
            ASSERT_EQ(match_word_string_fpat(t.words, t.chars, nullptr, t.infos, text, 0, m, t.engine), 1u);
            EXPECT_EQ(get_at_dl_tab(t.infos, 0), want + 1);   // the standard form keeps the number plus one
        }
    }
}

TEST_F(FpatTokenised, SpecialItemsMatchTheirBytesAsWords)
{
    // "\x3b" is the semicolon. The build marks both special bytes in char_words, which lets the
    // matcher split a text at them in the same way as the entry was split.
    const std::string esc = dir.write("esc.txt", "and/or,1\nsemi\\x3bcolon,2\n");
    matcher_guard m(build_fpat_with_tokenizer(esc.c_str(), tk.tk, 0, 0, 0, 0));
    ASSERT_NE(m.m, nullptr);
    EXPECT_EQ(m.m->char_words_used, 1);
    EXPECT_EQ(m.m->char_words['/'], 1);
    EXPECT_EQ(m.m->char_words[';'], 1);
    WordTables t;
    EXPECT_EQ(match_word_string_fpat(t.words, t.chars, nullptr, t.infos, "this and/or that", 0, m.m, t.engine), 1u);
    // The character positions are byte offsets with the end included: "this " takes bytes 0 to 4,
    // so "and/or" covers 5 to 10.
    EXPECT_EQ(get_at_dl_tab(t.chars, 0), 5);
    EXPECT_EQ(get_at_dl_tab(t.chars, 1), 10);
    EXPECT_EQ(match_word_string_fpat(t.words, t.chars, nullptr, t.infos, "a semi;colon", 0, m.m, t.engine), 1u);
    EXPECT_EQ(match_word_string_fpat(t.words, t.chars, nullptr, t.infos, "a semicolon", 0, m.m, t.engine), 0u);
}

TEST_F(FpatTokenised, AQuestionMarkInAnEscapedEntryStandsForOneLetter)
{
    const std::string esc = dir.write("esc.txt", "new ? york,1\n");
    // The third argument turns "?" into a wildcard. Although the fourth asks for a table, the
    // information then comes back in the standard form, so the entry's 1 is read as 2 below.
    matcher_guard m(build_fpat_with_tokenizer(esc.c_str(), tk.tk, 1, 1, 0, 0));
    ASSERT_NE(m.m, nullptr);
    WordTables t;
    EXPECT_EQ(match_word_string_fpat(t.words, t.chars, nullptr, t.infos, "new x york", 0, m.m, t.engine), 1u);
    EXPECT_EQ(get_at_dl_tab(t.infos, 0), 2);   // the standard form: the number plus one
    EXPECT_EQ(match_word_string_fpat(t.words, t.chars, nullptr, t.infos, "new xy york", 0, m.m, t.engine), 0u);
    // The wildcard takes exactly one letter: "xy" is too long and "1" is a digit, so neither text
    // matches.
    EXPECT_EQ(match_word_string_fpat(t.words, t.chars, nullptr, t.infos, "new 1 york", 0, m.m, t.engine), 0u);
}

TEST_F(FpatTokenised, ExtendedClassListAnchorsAndWildcardsMatch)
{
    const std::string ecl = dir.write("ecl.txt", "*york,1\nparis*,2\nb\\?g,3\n");
    matcher_guard m(build_ecl_fpat(ecl.c_str(), tk.tk, nullptr, 0));
    ASSERT_NE(m.m, nullptr);
    WordTables t;
    // "york/" without its leading separator ends any word in york.
    EXPECT_EQ(match_word_string_fpat(t.words, t.chars, nullptr, t.infos, "newyork", 0, m.m, t.engine), 1u);
    // The separator that remains on the side without an anchor still has to match: "yorkshire" has
    // no word end after "york", and "xparis" has no word start before "paris".
    EXPECT_EQ(match_word_string_fpat(t.words, t.chars, nullptr, t.infos, "yorkshire", 0, m.m, t.engine), 0u);
    EXPECT_EQ(match_word_string_fpat(t.words, t.chars, nullptr, t.infos, "parisian", 0, m.m, t.engine), 1u);
    EXPECT_EQ(match_word_string_fpat(t.words, t.chars, nullptr, t.infos, "xparis", 0, m.m, t.engine), 0u);
}

TEST_F(FpatTokenised, ClassStringsMatchBytesWithTheInformationOfTheirLine)
{
    // The entry is what precedes the first comma and the information is all the rest, so "abc"
    // carries "first,x" with its inner comma. In the text below "abc" covers 1 to 3, "bc" ends
    // with it at 2 to 3, and "b c" covers 5 to 7. The line without a comma gives no entry,
    // although its word is in the text.
    const std::string path = dir.write("cls.txt", "abc,first,x\nnocomma\nb c,second\nbc,third\n");
    for (int compressed : {0, 1}) {
        SCOPED_TRACE(compressed);
        matcher_guard m(build_cl_strings_fpat(path.c_str(), compressed, 0));
        ASSERT_NE(m.m, nullptr);
        ASSERT_NE(m.m->info, nullptr);
        dl_tab *occ = init_dl_tab(4), *infos = init_dl_tab(4);
        const uint32_t n = match_string_fpat(occ, nullptr, infos, "xabc b c nocomma", m.m, FPAT_MATCH_ALL);
        std::set<std::pair<std::pair<int32_t, int32_t>, std::string>> got;
        d_string_guard info;
        for (uint32_t k = 0; k < n; k++) {
            // The match reports a key, and get_info_fpat turns it into the text of the line. The
            // same buffer is used for each occurrence, so its contents are copied into the set
            // before the next call.
            ASSERT_EQ(get_info_fpat(info.s, static_cast<uint32_t>(get_at_dl_tab(infos, k)), m.m), 1);
            got.insert({{get_at_dl_tab(occ, 2 * k), get_at_dl_tab(occ, 2 * k + 1)}, info.text()});
        }
        EXPECT_EQ(got, (std::set<std::pair<std::pair<int32_t, int32_t>, std::string>>{
                           {{1, 3}, "first,x"}, {{2, 3}, "third"}, {{5, 7}, "second"}}));
        free_dl_tab(occ);
        free_dl_tab(infos);
    }
    matcher_guard split(build_multiple_cl_strings_fpat(path.c_str(), 0, 0, 2, 1));
    ASSERT_NE(split.m, nullptr);
    EXPECT_EQ(split.m->member_count, 2u);
}

TEST_F(FpatTokenised, InsensitiveClassListsFoldEntries)
{
    const std::string cl = dir.write("cl.txt", "New York , 7\n");
    matcher_guard m(build_cl_fpat_insensitive(cl.c_str(), tk.tk, nullptr, 0));
    ASSERT_NE(m.m, nullptr);
    EXPECT_EQ(m.m->case_insensitive, 1);
    WordTables t;
    // Entry and text are written in different cases, so the match needs both sides folded: the
    // entry by the build and the text by the insensitive matching call.
    EXPECT_EQ(match_word_string_fpat_insensitive(t.words, t.chars, nullptr, t.infos, "in NEW york", 0, m.m, t.engine),
              1u);
}

TEST_F(FpatTokenised, TheMatcherAndTheCallerEachHoldAUseOfTheTokenizer)
{
    const std::string cl = dir.write("cl.txt", "a , 1\n");
    tokenizer_o *own = fpat_tokenised_test::punctuation_tokenizer();
    fpat *m = build_cl_fpat(cl.c_str(), own, nullptr, 0);
    ASSERT_NE(m, nullptr);
    // One use is the caller's and the other the matcher's. The build adds its own, so the caller
    // still has to release the tokenizer and may do so before the matcher is gone.
    EXPECT_EQ(own->count, 2);
    rm_tokenizer_o(own, 0);        // the caller's use
    EXPECT_EQ(m->tokenizer, own);  // still alive for the matcher
    rm_fpat(m, m->top.owner);      // frees it (a leak or a double free shows under the sanitizers)
}

TEST_F(FpatTokenised, ABadEscapeFailsTheBuildAndLeavesNoIntermediateFile)
{
    qv_test::ScratchDir tmp;
    // The body below runs as an ordinary user. These modes let other users read the inputs without
    // creating files beside them, while the directory named by TMPDIR is open to all for the
    // intermediate files.
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(tmp.path().c_str(), 0777), 0);
    const std::string good = dir.write("good.txt", "new york,7\n");
    const std::string bad = dir.write("bad.txt", "new york,7\na\\qb,2\n");
    const std::string cl = dir.write("cl.txt", "new york , 7\n");
    ASSERT_EQ(chmod(good.c_str(), 0644), 0);
    ASSERT_EQ(chmod(bad.c_str(), 0644), 0);
    ASSERT_EQ(chmod(cl.c_str(), 0644), 0);
    qv_test::EnvGuard tmpdir("TMPDIR", tmp.path().c_str());
    // The body reports through its return value: 1 for a wrong entry file that was accepted, 2 for
    // a file left after that failure, 3 and 4 for a good file that gave no matcher, 5 for
    // unexpected errors, and 6 for files left at the end. The value 0 means that all steps passed.
    const int status = qv_test::status_as_ordinary_user([&] {
        qv_test::ErrorRecorder errors;
        tokenizer_guard own;
        for (int translation : {0, 1}) {
            if (build_fpat_with_tokenizer(bad.c_str(), own.tk, 0, translation, 0, 0) != nullptr)
                return 1;
            if (!files_in(tmp.path()).empty())
                return 2;
            // The good file is built right after the failed one with the same tokenizer, so the
            // failure must not have spoiled it for later builds.
            fpat *m = build_fpat_with_tokenizer(good.c_str(), own.tk, 0, translation, translation, 0);
            if (m == nullptr)
                return 3;
            rm_fpat(m, m->top.owner);
        }
        for (fpat *m : {build_cl_fpat(cl.c_str(), own.tk, nullptr, 1), build_ecl_fpat(cl.c_str(), own.tk, nullptr, 0),
                        build_cl_strings_fpat(good.c_str(), 1, 0)}) {
            if (m == nullptr)
                return 4;
            rm_fpat(m, m->top.owner);
        }
        // The wrong file is built once for each value of translation, hence two errors, and the
        // good builds must add none.
        if (errors.count() != 2 || errors.raised()[0].text != "Incorrect escape in the entry line [a\\qb,2]")
            return 5;
        return files_in(tmp.path()).empty() ? 0 : 6;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(files_in(dir.path()).size(), 3u);   // nothing beside the inputs
}

}  // namespace

namespace {

// The number of occurrences of "new york" the matcher finds in a text holding it once.
uint32_t new_york_count(fpat *m)
{
    WordTables t;
    return match_word_string_fpat(t.words, t.chars, nullptr, t.infos, "in new york now", 0, m, t.engine);
}

using tokenised_build = fpat *(*)(const std::string &dir, tokenizer_o *tk);

// The lambdas capture nothing, so they convert to the plain function pointer type. Both list
// builders read cl.txt and both escaped ones esc.txt, so a test that goes through this table has
// to write the two files first.
const std::pair<const char *, tokenised_build> kBuilds[] = {
    {"class list", [](const std::string &d, tokenizer_o *tk) {
         return build_cl_fpat((d + "/cl.txt").c_str(), tk, nullptr, 0);
     }},
    {"extended", [](const std::string &d, tokenizer_o *tk) {
         return build_ecl_fpat((d + "/cl.txt").c_str(), tk, nullptr, 0);
     }},
    {"escaped", [](const std::string &d, tokenizer_o *tk) {
         return build_fpat_with_tokenizer((d + "/esc.txt").c_str(), tk, 0, 1, 0, 0);
     }},
    {"escaped standard", [](const std::string &d, tokenizer_o *tk) {
         return build_fpat_with_tokenizer((d + "/esc.txt").c_str(), tk, 0, 0, 0, 0);
     }},
};

TEST_F(FpatTokenised, RefusedAllocationsGiveNullOrASoundMatcher)
{
    dir.write("cl.txt", "new york , 7\nparis , 12\n");
    dir.write("esc.txt", "new york,7\nand/or,12\n");
    qv_test::ErrorRecorder errors;
    qv_test::ScratchDir scratch;   // where the intermediate files go
    qv_test::EnvGuard tmpdir("TMPDIR", scratch.path().c_str());
    // Taken before the first build, so that a descriptor left open on some failure path shows as a
    // higher number afterwards.
    const int descriptors = fpat_tokenised_test::open_descriptor_count();
    for (const auto &[name, build] : kBuilds) {
        SCOPED_TRACE(name);
        uint64_t calls = 0;
        {
            // This first build runs with no allocation refused and gives the number of calls to
            // spread the refusals over. The number is read before rm_fpat and inside the block,
            // while the counter is still in force.
            qv_test::FailNthAllocation counting(0);
            fpat *m = build(dir.path(), tk.tk);
            calls = qv_test::alloc_calls();
            ASSERT_NE(m, nullptr);
            rm_fpat(m, m->top.owner);
        }
        const int32_t held = tk.tk->count;   // the caller's use, once a build has shared it
        for (uint64_t point : qv_test::failure_points(calls, 24)) {
            SCOPED_TRACE(point + 1);
            fpat *m = nullptr;
            {
                // The refusal covers the build alone, so the match and the directory listings
                // below can allocate freely. Points count from 0 and refusals from 1, hence the
                // point + 1.
                qv_test::FailNthAllocation failing(point + 1);
                m = build(dir.path(), tk.tk);
            }
            if (m != nullptr) {
                EXPECT_EQ(new_york_count(m), 1u);
                rm_fpat(m, m->top.owner);
            }
            EXPECT_EQ(files_in(dir.path()).size(), 2u);
            EXPECT_TRUE(files_in(scratch.path()).empty());
            EXPECT_EQ(fpat_tokenised_test::open_descriptor_count(), descriptors);
            EXPECT_EQ(tk.tk->count, held);   // a failed build keeps no use of the tokenizer
        }
    }
}

// A disk that fills up under an intermediate file: the build fails with an error instead of
// giving a matcher that lacks the entries which did not reach the file.
TEST_F(FpatTokenised, IntermediateFileThatCannotBeWrittenFailsTheBuild)
{
    // More entries than a stream buffer holds, so a write fails before the close does.
    constexpr int kEntries = 400;
    std::string cl, esc;
    // Each entry begins with a word of its own, so a single lost line can be noticed. In the class
    // list's normal form a line such as "/w123/new/york/,123" takes 20 bytes with its newline, and
    // the 400 lines together 7780. A limit of 6000 bytes thus cuts such a file short, while 1 <<
    // 20 leaves room for it.
    for (int i = 0; i < kEntries; i++) {
        cl += "w" + std::to_string(i) + " new york , " + std::to_string(i) + "\n";
        esc += "w" + std::to_string(i) + " new york," + std::to_string(i) + "\n";
    }
    dir.write("cl.txt", cl);
    dir.write("esc.txt", esc);
    qv_test::ErrorRecorder errors;
    qv_test::ScratchDir scratch;   // where the intermediate files go
    qv_test::EnvGuard tmpdir("TMPDIR", scratch.path().c_str());
    const int descriptors = fpat_tokenised_test::open_descriptor_count();
    for (const auto &[name, build] : kBuilds)
        for (uint64_t limit : {0, 7, 64, 200, 300, 6000, 1 << 20}) {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(limit));
            fpat *m = nullptr;
            // The recorder serves all rounds, so it is emptied here to make the count below speak
            // for this build alone.
            errors.raised().clear();
            {
                // The limit lasts for the build only. The input files were written before it, so
                // it affects just what the build itself writes.
                qv_test::FileSizeLimit full(limit);
                m = build(dir.path(), tk.tk);
            }
            // Whatever the outcome, the intermediate files are gone and closed.
            EXPECT_TRUE(files_in(scratch.path()).empty());
            EXPECT_EQ(fpat_tokenised_test::open_descriptor_count(), descriptors);
            if (m == nullptr) {
                EXPECT_GT(errors.count(), 0u);   // reported, not silent
                continue;
            }
            WordTables t;
            // A matcher that was returned has to be complete: each of the 400 entries is looked up
            // by its own text, as a truncated intermediate file would lose the last ones.
            for (int i = 0; i < kEntries; i++) {
                const std::string text = "w" + std::to_string(i) + " new york";
                EXPECT_EQ(match_word_string_fpat(t.words, t.chars, nullptr, t.infos, text.c_str(), 0, m, t.engine), 1u)
                    << text;
            }
            rm_fpat(m, m->top.owner);
        }
}

}  // namespace
