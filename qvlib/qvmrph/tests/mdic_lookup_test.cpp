// Tests of the dictionary lookups against a brute-force reference over a random dictionary,
// and of roots, tags, generation, fixed buffers, the prefix and UTF-8 paths and cut errors.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "qvcl/qvcl_kinds.h"
#include "qvmrph/mdic/mdic.h"
#include "qvmrph/mdic/mdic_lookup.h"
#include "qvmrph/mrph_engine.h"
#include "qvmemd/mem.h"
#include "qvmrph/tests/mdic_test_support.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"

namespace {

using mdic_test::code_file;
using mdic_test::make_mdic;
using mdic_test::mdic_holder;
using mdic_test::word_codes;
using qv_test::ErrorRecorder;

// Frees the string when the scope ends, so an ASSERT that returns early leaves nothing behind.
// text() copies only up to the first zero byte, so a result that holds zero bytes has to be read
// through its end pointer instead.
struct string_holder {
    d_string *s = init_d_string(8);
    ~string_holder() { free_d_string(s); }
    std::string text() const { return get_buff_d_string(s); }
};

struct engine_holder {
    mrph_engine *e = init_mrph_engine();
    ~engine_holder() { rm_mrph_engine(e, 0); }
};

// A code as parts of (cut, text), and what the lookup must give for a word.
using code_parts = std::vector<std::pair<unsigned, std::string>>;

// The comma depends on the line still being empty, which holds only for the first part because
// each part writes at least the digits of its cut. {0,"a:N"} and {2,":V"} give "0a:N,2:V".
std::string code_line(const code_parts &parts)
{
    std::string line;
    for (const auto &[cut, text] : parts)
        line += (line.empty() ? "" : ",") + std::to_string(cut) + text;
    return line;
}

// Needs every cut to be at most the word's length: a larger one would wrap the unsigned
// subtraction and keep the whole word. With "abca", a cut of 2 and "c:N" the result is "abc:N".
std::vector<std::string> reference_analyses(const std::string &word, const code_parts &parts)
{
    std::vector<std::string> out;
    for (const auto &[cut, text] : parts)
        out.push_back(word.substr(0, word.size() - cut) + text);
    return out;
}

// between stands only between items, while after follows each one, the last included. Roots a and
// b with after "|" give "a|b|", the form in which roots and tags are listed.
std::string joined(const std::vector<std::string> &items, const std::string &between, const std::string &after = "")
{
    std::string out;
    for (size_t i = 0; i < items.size(); i++)
        out += (i == 0 ? "" : between) + items[i] + after;
    return out;
}

// Without a colon find gives npos, and substr then returns the whole analysis as the root.
std::string root_of(const std::string &analysis)
{
    return analysis.substr(0, analysis.find(':'));
}
std::string tag_of(const std::string &analysis)
{
    const size_t colon = analysis.find(':');
    return colon == std::string::npos ? "" : analysis.substr(colon + 1);
}

// Keeps the order of first appearance, which matters because the joined list is compared with the
// lookup's text character by character.
void add_distinct(std::vector<std::string> &list, const std::string &item)
{
    if (std::find(list.begin(), list.end(), item) == list.end())
        list.push_back(item);
}

TEST(MdicLookup, RandomDictionaryAnswersAsTheReference)
{
    ASSERT_EQ(register_qvcl_kinds(), 1);
    // The constant seed repeats the same dictionary on each run of a build, so a failing word can
    // be reproduced.
    std::mt19937 random(65);
    const char *const tags[] = {"N", "V", "ADJ", "N.PL"};
    std::vector<code_parts> codes;
    for (int c = 0; c < 12; c++) {
        code_parts parts;
        const int n = 1 + static_cast<int>(random() % 3);
        for (int p = 0; p < n; p++) {
            // Zero to two copies of one letter from a to c; draws of 2 and 1 give "bb", and a
            // first draw of 0 leaves just the tag after the cut.
            std::string ending(random() % 3, static_cast<char>('a' + random() % 3));
            // Cuts stay within 0 to 2 and words have at least two letters, so no cut here exceeds
            // its word, as reference_analyses requires.
            parts.push_back({static_cast<unsigned>(random() % 3), ending + ":" + tags[random() % 4]});
        }
        codes.push_back(parts);
    }
    word_codes words;
    std::vector<std::string> seen;
    // Words have 2 to 6 letters out of four, 5456 possible ones, so 60 distinct words are always
    // within reach and the loop ends. Fewer letters or shorter words could make it run forever.
    while (words.size() < 60) {
        std::string w;
        for (int i = 0, n = 2 + static_cast<int>(random() % 5); i < n; i++)
            w.push_back(static_cast<char>('a' + random() % 4));
        if (std::find(seen.begin(), seen.end(), w) != seen.end())
            continue;
        seen.push_back(w);
        // Codes are numbered from 1, so the draw gives 1 to 12 and the reference below reads
        // codes[code - 1].
        words.push_back({w, 1 + static_cast<uint32_t>(random() % codes.size())});
    }
    std::vector<std::string> lines;
    for (const code_parts &c : codes)
        lines.push_back(code_line(c));
    for (auto kind : {mdic_test::words_kind::at_l13, mdic_test::words_kind::at_dir_13}) {
        mdic_holder dic(make_mdic(words, code_file(lines), kind));
        ASSERT_NE(dic.md, nullptr);
        string_holder out, scratch, roots, pps;
        engine_holder engine;
        for (const auto &[word, code] : words) {
            SCOPED_TRACE(word);
            const std::vector<std::string> expect = reference_analyses(word, codes[code - 1]);
            EXPECT_EQ(isin_mdic(word.c_str(), dic.md), 1);
            ASSERT_EQ(lookup_word_mdic(out.s, word.c_str(), dic.md), expect.size());
            EXPECT_EQ(out.text(), joined(expect, ","));
            char buffer[256];
            EXPECT_EQ(lookup_word_str_mdic(buffer, sizeof buffer, word.c_str(), dic.md), expect.size());
            EXPECT_EQ(std::string(buffer), joined(expect, ","));
            // The count is 1 however many analyses the word has, since only the root of the first
            // is written.
            EXPECT_EQ(lookup_word_nogermanic_mdic_words_only(out.s, word.c_str(), dic.md, 0), 1u);
            EXPECT_EQ(out.text(), root_of(expect[0]));
            // Also writes only the first root, but returns the number of all analyses.
            EXPECT_EQ(get_single_root_mdic(out.s, word.c_str(), dic.md), expect.size());
            EXPECT_EQ(out.text(), root_of(expect[0]));

            std::vector<std::string> distinct_roots, distinct_tags;
            for (const std::string &a : expect) {
                add_distinct(distinct_roots, root_of(a));
                add_distinct(distinct_tags, tag_of(a));
            }
            EXPECT_EQ(get_can_mdic(roots.s, word.c_str(), dic.md, '|', scratch.s), distinct_roots.size());
            EXPECT_EQ(roots.text(), joined(distinct_roots, "", "|"));
            // The count and the text differ on purpose: repeated tags are written once, yet every
            // analysis is counted. get_can_mdic above counts only the distinct roots it writes.
            EXPECT_EQ(get_pps_mdic(pps.s, word.c_str(), dic.md, '|', scratch.s), expect.size());
            EXPECT_EQ(pps.text(), joined(distinct_tags, "", "|"));

            // Generation from each tag gives back the roots of the analyses with that very tag.
            for (const std::string &tag : distinct_tags) {
                // Equal forms are not merged: two analyses that share both root and tag are
                // generated twice and counted twice.
                std::vector<std::string> forms;
                for (const std::string &a : expect)
                    if (tag_of(a) == tag)
                        forms.push_back(root_of(a));
                const std::string request = word + ":" + tag;
                EXPECT_EQ(generate_with_pps_mdic(out.s, request.c_str(), dic.md, engine.e), forms.size());
                EXPECT_EQ(out.text(), joined(forms, ","));
            }
        }
        // Words not in the list are unknown and leave the output as it was.
        strcpy_d_string(out.s, "kept");
        // None of these can be drawn above: they are empty, too short, too long or hold a z. The
        // test against seen matters only if the generator changes.
        for (const char *unknown : {"", "z", "abcdabcdabcd", "aaaaaaaaz"}) {
            if (std::find(seen.begin(), seen.end(), unknown) != seen.end())
                continue;
            EXPECT_EQ(isin_mdic(unknown, dic.md), 0) << unknown;
            EXPECT_EQ(lookup_word_mdic(out.s, unknown, dic.md), 0u) << unknown;
            // Writes to roots, so the check of out below speaks for lookup_word_mdic alone.
            EXPECT_EQ(get_can_mdic(roots.s, unknown, dic.md, '|', scratch.s), 0u);
            EXPECT_EQ(out.text(), "kept");
        }
    }
}

TEST(MdicLookup, DistinctRootsAndTagsOfSharedAnalyses)
{
    // A cut as long as the word writes the part text alone.
    mdic_holder dic(make_mdic({{"x", 1}}, code_file({"1a:N,1a:V,1b:N"})));
    ASSERT_NE(dic.md, nullptr);
    string_holder out, scratch;
    EXPECT_EQ(lookup_word_mdic(out.s, "x", dic.md), 3u);
    EXPECT_EQ(out.text(), "a:N,a:V,b:N");
    EXPECT_EQ(get_can_mdic(out.s, "x", dic.md, '|', scratch.s), 2u);
    EXPECT_EQ(out.text(), "a|b|");
    // The tags are N, V, N: three analyses are counted but the second N is not written again.
    EXPECT_EQ(get_pps_mdic(out.s, "x", dic.md, '|', scratch.s), 3u);
    EXPECT_EQ(out.text(), "N|V|");
    EXPECT_EQ(get_single_root_mdic(out.s, "x", dic.md), 3u);
    EXPECT_EQ(out.text(), "a");
}

TEST(MdicLookup, AnalysisWithoutColonIsItsOwnRootWithAnEmptyTag)
{
    // The part "0" cuts nothing and adds nothing, giving "ab" with no colon; "1c:N" gives "ac:N".
    // The empty tag still gets its separator, hence "|N|".
    mdic_holder dic(make_mdic({{"ab", 1}}, code_file({"0,1c:N"})));
    ASSERT_NE(dic.md, nullptr);
    string_holder out, scratch;
    EXPECT_EQ(get_can_mdic(out.s, "ab", dic.md, '|', scratch.s), 2u);
    EXPECT_EQ(out.text(), "ab|ac|");
    EXPECT_EQ(get_pps_mdic(out.s, "ab", dic.md, '|', scratch.s), 2u);
    EXPECT_EQ(out.text(), "|N|");
}

TEST(MdicLookup, GenerationMatchesWholeTagTexts)
{
    // V.PAST and V.PTCP build the same form, so a count of 1 for V.PAST shows that the tag was
    // compared and not just the form.
    mdic_holder dic(make_mdic({{"walk", 1}}, code_file({"0ed:V.PAST,0s:V.PRES3,0ed:V.PTCP"})));
    ASSERT_NE(dic.md, nullptr);
    string_holder out;
    engine_holder engine;
    struct row {
        const char *request;
        uint32_t forms;
        std::string text;
    };
    const row rows[] = {
        {"walk:V.PAST", 1, "walked"},
        {"walk:V.PRES3", 1, "walks"},
        {"walk:V", 0, ""},   // a proper prefix of a tag text matches nothing
        {"walk:V.PAST.X", 0, ""},
        {"walk", 0, ""},     // no ':'
        {"run:V.PAST", 0, ""},
    };
    for (const row &r : rows) {
        // Cleared for each row, or the "walks" of the second row could still stand in out when the
        // third expects an empty text.
        strcpy_d_string(out.s, "");
        // A copy taken before the call, to show that splitting the request at its colon leaves the
        // caller's bytes unchanged.
        const std::string before = r.request;
        EXPECT_EQ(generate_with_pps_mdic(out.s, r.request, dic.md, engine.e), r.forms) << r.request;
        EXPECT_EQ(out.text(), r.text) << r.request;
        EXPECT_EQ(before, r.request);
    }
    mdic_holder two(make_mdic({{"walk", 1}}, code_file({"0ed:V.PAST,0ed2:V.PAST"})));
    // Here the forms are separated by a zero byte, not a comma.
    EXPECT_EQ(morpho_generate_mdic(out.s, "walk:V.PAST", two.md, engine.e), 2u);
    // Built from both ends of the buffer because a plain conversion would stop at the first zero
    // byte. The length 14 is 6 for "walked", 1 for the zero and 7 for "walked2".
    EXPECT_EQ(std::string(get_buff_d_string(out.s), last_c_d_string(out.s)), std::string("walked\0walked2", 14));
}

TEST(MdicLookup, FixedBufferCapacities)
{
    mdic_holder dic(make_mdic({{"walked", 1}}, code_file({"2:V.PAST,2:V.PTCP"})));
    ASSERT_NE(dic.md, nullptr);
    char buffer[64];
    struct row {
        uint32_t capacity;
        uint32_t found;
        std::string text;
    };
    // Both analyses take 11 + 1 + 11 = 23 characters, so 24 is the smallest capacity that also
    // holds the final zero. At 23 the text is cut to 22 characters and the count is 0, not 1,
    // although the first analysis fits.
    const row rows[] = {
        {0, 0, ""}, {1, 0, ""}, {5, 0, "walk"}, {23, 0, "walk:V.PAST,walk:V.PTC"}, {24, 2, "walk:V.PAST,walk:V.PTCP"},
    };
    for (const row &r : rows) {
        memset(buffer, 'Z', sizeof buffer);
        EXPECT_EQ(lookup_word_str_mdic(buffer, r.capacity, "walked", dic.md), r.found) << r.capacity;
        EXPECT_EQ(std::string(buffer), r.text) << r.capacity;
    }
}

TEST(MdicLookup, CutLongerThanTheWordIsAnErrorOfThatLookup)
{
    // For "ab" the first part fits and the second asks for 3 letters out of 2. A full lookup then
    // gives no analysis at all, not just the first.
    mdic_holder dic(make_mdic({{"ab", 1}, {"abc", 2}}, code_file({"0:N,3:V", "3:N"})));
    ASSERT_NE(dic.md, nullptr);
    string_holder out;
    char buffer[32];
    for (int variant = 0; variant < 3; variant++) {
        ErrorRecorder errors;
        const uint32_t found = variant == 0   ? lookup_word_mdic(out.s, "ab", dic.md)
                               : variant == 1 ? lookup_word_nogermanic_mdic_words_only(out.s, "ab", dic.md, 0) +
                                                    lookup_word_mdic(out.s, "ab", dic.md)
                                              : lookup_word_str_mdic(buffer, sizeof buffer, "ab", dic.md);
        // In variant 1 the roots-only call answers from the first part and gives 1, while the full
        // lookup fails and gives 0.
        EXPECT_EQ(found, variant == 1 ? 1u : 0u);
        // Variant 1 writes out from two calls whose order the + does not fix, and variant 2 writes
        // to buffer, so only variant 0 has a text to compare.
        if (variant == 0) {
            EXPECT_EQ(out.text(), "");
        }
        EXPECT_EQ(errors.last(), "The word \"ab\" is shorter than the number of letters to remove (3)\n");
    }
    EXPECT_EQ(lookup_word_mdic(out.s, "abc", dic.md), 1u);   // a cut equal to the length
    EXPECT_EQ(out.text(), ":N");
}

TEST(MdicLookup, PrefixCodesCutBothEnds)
{
    // A number before the bar cuts letters from the front and text there is put in front. "2|4y"
    // takes "un" and "iest" off "unhappiest" and adds y to "happ"; "ge|3en" turns "gemacht" into
    // "gema", then "gegemaen".
    mdic_holder dic(make_mdic({{"unhappiest", 1}, {"went", 2}, {"gemacht", 3}},
                              code_file({"2|4y:ADJ", "|4go:V", "ge|3en:V,|0:N"}), mdic_test::words_kind::at_dir_13,
                              1, 0));
    ASSERT_NE(dic.md, nullptr);
    string_holder out;
    EXPECT_EQ(lookup_word_mdic(out.s, "unhappiest", dic.md), 1u);
    EXPECT_EQ(out.text(), "happy:ADJ");
    EXPECT_EQ(lookup_word_mdic(out.s, "went", dic.md), 1u);
    EXPECT_EQ(out.text(), "go:V");
    EXPECT_EQ(lookup_word_mdic(out.s, "gemacht", dic.md), 2u);
    EXPECT_EQ(out.text(), "gegemaen:V,gemacht:N");
    // The whole analyses on this path even when only roots are asked for.
    EXPECT_EQ(lookup_word_nogermanic_mdic_words_only(out.s, "went", dic.md, 0), 1u);
    EXPECT_EQ(out.text(), "go:V");
}

TEST(MdicLookup, AccentCodesRestoreTheRootsAccents)
{
    // The literal is split after \xe9 because a hex escape takes in every hex digit that follows,
    // so the 0 would become part of it. For "eleve" the cut leaves "elev", whose first e takes
    // \xe9 and second \xe8.
    mdic_holder dic(make_mdic({{"cafe", 1}, {"eleve", 2}}, code_file({"0!0\xe9:N", "1!0\xe9" "0\xe8:N,0:ADJ"}),
                              mdic_test::words_kind::at_dir_13, 0, 1));
    ASSERT_NE(dic.md, nullptr);
    auto *table = static_cast<unsigned char *>(qv_alloc0(256));
    // Both accented letters share the base e, so the table tells which letters can take an accent
    // and the code tells which accent it is.
    table[0xe9] = 'e';
    table[0xe8] = 'e';
    dic.md->accent_table = table;   // freed with the dictionary
    string_holder out;
    EXPECT_EQ(lookup_word_mdic(out.s, "cafe", dic.md), 1u);
    EXPECT_EQ(out.text(), "caf\xe9:N");
    EXPECT_EQ(lookup_word_mdic(out.s, "eleve", dic.md), 2u);
    EXPECT_EQ(out.text(), "\xe9l\xe8v:N,eleve:ADJ");
}

TEST(MdicLookup, BangBranchIsUsedOnlyWhenAsked)
{
    mdic_holder built(make_mdic({{"!haus", 1}, {"haus", 2}}, code_file({"0:FACTOR", "0:N"})));
    ASSERT_NE(built.md, nullptr);
    // The branch is found by the reader: write the dictionary and read it back.
    FILE *stream = tmpfile();
    ASSERT_EQ(write_mdic(stream, built.md), 1);
    // Moving the position is also what allows a stream just written to be read.
    rewind(stream);
    mdic_holder dic(read_mdic(stream));
    fclose(stream);
    ASSERT_NE(dic.md, nullptr);
    ASSERT_EQ(dic.md->has_bang, 1);
    string_holder out;
    // The last argument selects the branch: 0 finds the code of "haus", 1 that of "!haus", and the
    // mark itself never shows in the answer.
    EXPECT_EQ(lookup_word_nogermanic_mdic(out.s, "haus", dic.md, 0), 1u);
    EXPECT_EQ(out.text(), "haus:N");
    EXPECT_EQ(lookup_word_nogermanic_mdic(out.s, "haus", dic.md, 1), 1u);
    EXPECT_EQ(out.text(), "haus:FACTOR");
    EXPECT_EQ(isin_mdic("haus", dic.md), 1);
}

TEST(MdicLookup, Utf8WordsAreLookedUpInLatin1AndAnswerInUtf8)
{
    // The automaton holds ISO-8859-1 bytes.
    mdic_holder dic(make_mdic({{"caf\xe9", 1}, {"na\xefve", 2}}, code_file({"0:N,1e\xe9:N.X", "5\xe9:ADJ"})));
    // Cuts count Latin-1 letters, not UTF-8 bytes: 5 removes the whole of "na\xefve", which takes
    // 6 bytes in UTF-8, and 1 removes the full accented letter of "caf\xe9".
    ASSERT_NE(dic.md, nullptr);
    dic.md->utf8 = 1;
    string_holder out;
    EXPECT_EQ(lookup_word_mdic(out.s, "caf\xc3\xa9", dic.md), 2u);
    EXPECT_EQ(out.text(), "caf\xc3\xa9:N,cafe\xc3\xa9:N.X");
    EXPECT_EQ(lookup_word_mdic(out.s, "na\xc3\xafve", dic.md), 1u);
    EXPECT_EQ(out.text(), "\xc3\xa9:ADJ");
    // A long UTF-8 word is unknown, never cut down to a known one.
    std::string long_word(120, 'a');
    EXPECT_EQ(lookup_word_mdic(out.s, long_word.c_str(), dic.md), 0u);
    // A long analysis goes through the heap buffer.
    mdic_holder wide(make_mdic({{"x", 1}}, code_file({std::string("0") + std::string(400, '\xe9') + ":N"})));
    wide.md->utf8 = 1;
    EXPECT_EQ(lookup_word_mdic(out.s, "x", wide.md), 1u);
    // The answer is 1 + 400 + 2 = 403 bytes in Latin-1 and 803 in UTF-8, as each accented letter
    // doubles.
    std::string expect = "x";
    for (int i = 0; i < 400; i++)
        expect += "\xc3\xa9";
    EXPECT_EQ(out.text(), expect + ":N");
}

}  // namespace
