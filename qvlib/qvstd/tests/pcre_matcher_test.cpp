// The regular-expression matcher: groups, walks, collections and substitutions (empty
// matches and given lengths included), globs, saved patterns and their corrupt forms, the
// raw setters and the pool.
#include "qvstd/pcre_matcher.h"

#include <pcre.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvmemd/mem.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"

namespace {

// Ties a matcher to a test's scope, so it is freed even when a failed ASSERT returns early.
// Copying is deleted because two guards would free the same matcher. Tests that build it without a
// pattern give one in a later call.
struct MatcherGuard {
    explicit MatcherGuard(const char *pattern = nullptr) : m(init_pcre_matcher(pattern)) {}
    ~MatcherGuard() { free_pcre_matcher(m); }
    MatcherGuard(const MatcherGuard &) = delete;
    MatcherGuard &operator=(const MatcherGuard &) = delete;
    pcre_matcher *m;
};

// Copies the outputs into strings of its own, so a comparison no longer depends on storage that
// the next find or split rewrites. The index stays below the reported count, because std::string
// cannot be built from a null pointer.
std::vector<std::string> output_of(const pcre_matcher *m)
{
    std::vector<std::string> strings;
    for (uint32_t i = 0; i < get_number_of_output_strings_pcre_matcher(m); i++)
        strings.emplace_back(get_output_string_pcre_matcher(m, i, nullptr));
    return strings;
}

using Strings = std::vector<std::string>;

}   // namespace

TEST(PcreMatcher, OptionalGroupThatDidNotTakePartIsOutOfRange)
{
    MatcherGuard g("a(b)?c");
    ASSERT_NE(g.m, nullptr);
    // The result is one more than the highest group that took part, not the number of groups in
    // the pattern: "ac" sets group 0 alone and gives 1, "abc" also sets group 1 and gives 2.
    // Groups at or above the result are out of range.
    EXPECT_EQ(match_pcre_matcher(g.m, nullptr, "ac", 0), 1u);
    EXPECT_EQ(get_group_start_pcre_matcher(g.m, 1), static_cast<int32_t>(QV_NONE));
    EXPECT_EQ(get_group_pcre_matcher(g.m, 1, nullptr), nullptr);
    EXPECT_STREQ(get_group_pcre_matcher(g.m, 0, nullptr), "ac");

    EXPECT_EQ(match_pcre_matcher(g.m, nullptr, "xabc", 0), 2u);
    // Offsets count from the start of the subject and the end is exclusive: in "xabc" the "b"
    // covers 2 to 3.
    EXPECT_EQ(get_group_start_pcre_matcher(g.m, 1), 2);
    EXPECT_EQ(get_group_end_pcre_matcher(g.m, 1), 3);
    EXPECT_STREQ(get_group_pcre_matcher(g.m, 1, nullptr), "b");

    // A middle group that did not take part reads as -1 and as the empty string.
    EXPECT_EQ(match_pcre_matcher(g.m, "(x)?(y)", "y", 0), 3u);
    EXPECT_EQ(get_group_start_pcre_matcher(g.m, 1), -1);
    d_string *out = init_d_string(4);
    EXPECT_STREQ(get_group_pcre_matcher(g.m, 1, out), "");
    EXPECT_STREQ(get_group_pcre_matcher(g.m, 2, out), "y");
    // Group 3 lies past the result of 3, so the getter gives null. It also empties the caller's
    // string, which still held "y" from the call before; a caller who ignores the null does not
    // read stale text.
    EXPECT_EQ(get_group_pcre_matcher(g.m, 3, out), nullptr);
    EXPECT_EQ(out->length, 0u);
    free_d_string(out);
}

TEST(PcreMatcher, WalksSuccessiveAndOverlappingMatches)
{
    MatcherGuard g("aa");
    std::vector<int32_t> starts;
    // A null pattern keeps the one already set, and length 0 means up to the terminating NUL. The
    // walk ends when a step returns 0.
    for (uint32_t n = match_pcre_matcher(g.m, nullptr, "aaaaa", 0); n > 0; n = next_match_pcre_matcher(g.m))
        starts.push_back(get_group_start_pcre_matcher(g.m, 0));
    // Each step resumes at the end of the previous match: 0 to 2, then 2 to 4. The single "a" left
    // at 4 is too short for another.
    EXPECT_EQ(starts, (std::vector<int32_t>{0, 2}));

    starts.clear();
    // This walk resumes one character after the start of the previous match instead of at its end,
    // so overlapping matches are found as well.
    for (uint32_t n = match_pcre_matcher(g.m, nullptr, "aaaaa", 0); n > 0; n = next_nearest_match_pcre_matcher(g.m))
        starts.push_back(get_group_start_pcre_matcher(g.m, 0));
    EXPECT_EQ(starts, (std::vector<int32_t>{0, 1, 2, 3}));
    // Stepping on after the walk has run out still gives 0; it does not start again from the
    // front.
    EXPECT_EQ(next_match_pcre_matcher(g.m), 0u);
}

// A walk over a pattern that matches the empty string must end and never repeat a match.
TEST(PcreMatcher, NextMatchMovesPastAnEmptyMatch)
{
    MatcherGuard g("x*");
    std::vector<std::pair<int32_t, int32_t>> spans;
    // The cap of 10 turns a walk that stands still into a failed comparison instead of an endless
    // loop.
    for (uint32_t n = match_pcre_matcher(g.m, nullptr, "axxb", 0); n > 0 && spans.size() < 10;
         n = next_match_pcre_matcher(g.m))
        spans.emplace_back(get_group_start_pcre_matcher(g.m, 0), get_group_end_pcre_matcher(g.m, 0));
    // In "axxb" the pattern matches empty before "a", then "xx" from 1 to 3, then empty before "b"
    // and empty at the end. The empty match at 3 counts although the previous match ended there,
    // since the two spans differ.
    EXPECT_EQ(spans, (std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {1, 3}, {3, 3}, {4, 4}}));
}

TEST(PcreMatcher, MatchHonoursTheGivenLength)
{
    MatcherGuard g("c");
    // Length 2 cuts the subject before the "c" at offset 2, even though the string itself goes on.
    EXPECT_EQ(match_pcre_matcher(g.m, nullptr, "abc", 2), 0u);
    EXPECT_EQ(match_pcre_matcher(g.m, nullptr, "abc", 3), 1u);
    // Bytes after a NUL count when the length says so.
    const char text[] = {'a', '\0', 'c'};
    // The array has no terminator, so the length passed here is the only thing that bounds the
    // read. Length 0 would not do for such a buffer.
    EXPECT_EQ(match_pcre_matcher(g.m, nullptr, text, 3), 1u);
    EXPECT_EQ(get_group_start_pcre_matcher(g.m, 0), 2);
}

// One row for the find-all and split tests. A length of 0 takes the text up to its NUL, and want
// serves twice: its size is the expected return value, its contents the expected outputs.
struct CollectCase {
    const char *pattern;
    const char *text;
    uint32_t length;
    uint32_t max;           // split only
    Strings want;
};

TEST(PcreMatcher, FindAllGivesWholeMatchesOrGroups)
{
    // A pattern without groups yields whole matches, one with groups yields each group of each
    // match, and a group that took no part yields "". In the "a*|b" row the empty match at 0 is
    // followed by a second try at the same place for a non-empty one, which finds "b"; simply
    // stepping ahead one character would lose it.
    const CollectCase cases[] = {
        {"\\d+", "a1b22", 0, 0, {"1", "22"}},
        {"(\\d)(\\d)", "12 34", 0, 0, {"1", "2", "3", "4"}},
        {"(x)?(\\d)", "1x2", 0, 0, {"", "1", "x", "2"}},
        {"a*", "baaac", 0, 0, {"", "aaa", "", ""}},
        {"a*|b", "b", 0, 0, {"", "b", ""}},
        {"(*UTF8)x*", "\xC3\xA9x", 0, 0, {"", "x", ""}},   // steps over a whole character
        {"\\d+", "12345", 3, 0, {"123"}},
        {"z", "abc", 0, 0, {}},
        {"", "", 0, 0, {""}},
    };
    // All rows share one matcher, so each call must also discard the outputs of the row before.
    // The "z" row shows it: it expects an empty list right after a row that left "123".
    MatcherGuard g;
    for (const CollectCase &c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " on " + c.text);
        EXPECT_EQ(find_all_pcre_matcher(g.m, c.pattern, c.text, c.length, nullptr), c.want.size());
        EXPECT_EQ(output_of(g.m), c.want);
    }
}

TEST(PcreMatcher, SplitGivesPiecesGroupsAndTheRest)
{
    // The limit counts cuts, not pieces: with a limit of 1, "a,b,c" is cut once and gives two
    // pieces, while 0 sets no limit. Groups in the separator are output between the pieces. "x*"
    // on "abc" cuts at 0, 1, 2 and 3, which leaves an empty piece at both ends.
    const CollectCase cases[] = {
        {",", "a,b,c", 0, 1, {"a", "b,c"}},
        {",", "a,b,c", 0, 0, {"a", "b", "c"}},
        {",", "abc", 0, 0, {"abc"}},
        {"(,)", "a,b", 0, 0, {"a", ",", "b"}},
        {",", ",a,", 0, 0, {"", "a", ""}},
        {"x*", "abc", 0, 0, {"", "a", "b", "c", ""}},
        {",", "a,b,c", 3, 0, {"a", "b"}},   // the rest stops at the given length
    };
    MatcherGuard g;
    for (const CollectCase &c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " on " + c.text);
        EXPECT_EQ(split_pcre_matcher(g.m, c.pattern, c.text, c.length, c.max, nullptr), c.want.size());
        EXPECT_EQ(output_of(g.m), c.want);
    }
}

// One substitution. A max of 0 replaces every match, and count is the number of replacements made,
// so it can be below the number of matches when max is set.
struct SubCase {
    const char *pattern;
    const char *template_text;
    const char *text;
    uint32_t length;
    uint32_t max;
    const char *want;
    uint32_t count;
};

TEST(PcreMatcher, SubstitutionExpandsTheTemplate)
{
    // Backslashes are doubled for the compiler, so "\\0" reaches the matcher as \0, the whole
    // match. For "a*" on "baac" the matches are empty at 0, "aa" from 1 to 3, empty at 3 and empty
    // at 4; four dashes around the kept "b" and "c" give "-b--c-".
    const SubCase cases[] = {
        {"(\\w+)=(\\w+)", "\\2 is \\1\\n", "x=y", 0, 0, "y is x\n", 1},
        {"(a)", "[\\9]", "bab", 0, 0, "b[]b", 1},             // no such group: nothing
        {"a", "\\q", "a", 0, 0, "\\q", 1},                     // unknown escape stays
        {"a", "\\\\", "a", 0, 0, "\\", 1},
        {"a", "x\\", "a", 0, 0, "x\\", 1},                     // trailing backslash stays
        {"a", "\\a\\b\\f\\r\\t\\v", "a", 0, 0, "\a\b\f\r\t\v", 1},
        {"a", "<\\0>", "banana", 0, 2, "b<a>n<a>na", 2},
        {"(a)", "\\01", "a", 0, 0, "a", 1},                    // all digits read: group 1
        {"a*", "-", "baac", 0, 0, "-b--c-", 4},
        {"a", "b", "aaaa", 2, 0, "bb", 2},                     // exactly the given bytes
        {"z", "y", "abc", 0, 0, "abc", 0},
    };
    MatcherGuard g;
    for (const SubCase &c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " -> " + c.template_text);
        EXPECT_EQ(subn_pcre_matcher(g.m, c.pattern, c.template_text, c.text, c.length, c.max, nullptr), c.count);
        // The call returns only the count; the text is read from the matcher's own buffer. With no
        // match, that buffer holds a plain copy of the subject.
        EXPECT_STREQ(get_buff_d_string(g.m->replaced), c.want);
    }
}

TEST(PcreMatcher, CallbackSubstitutionReadsTheGroups)
{
    MatcherGuard g;
    int calls = 0;
    // Runs once per match and appends to the replacement it is handed. The lambda captures
    // nothing, so the counter has to come in through user_data.
    auto shout = [](pcre_matcher *m, d_string *replacement, void *user_data) {
        ++*static_cast<int *>(user_data);
        const char *word = get_group_pcre_matcher(m, 1, nullptr);
        // The shift from 'a' to 'A' is right only for lower-case ASCII letters, which is what the
        // subject has between the brackets.
        for (const char *p = word; *p != '\0'; p++)
            d_string_add_char(replacement, *p - 'a' + 'A');
    };
    d_string *out = init_d_string(8);
    // The angle brackets belong to the match, so they vanish along with the word they enclose; the
    // text between and after the matches is kept.
    EXPECT_STREQ(sub_with_callback_pcre_matcher(g.m, "<(\\w+)>", shout, &calls, "say <hi> <yo>!", 0, 0, out),
                 "say HI YO!");
    EXPECT_EQ(calls, 2);
    free_d_string(out);
}

// The result of one substitution fed to the next lives in the buffer being rewritten.
TEST(PcreMatcher, ChainedCallsOnTheirOwnOutputKeepTheText)
{
    MatcherGuard g;
    // With no output string given, the result stays in the matcher's storage, and the next line
    // passes that pointer back in as the subject: "xax" becomes "xbbx", then "xccx".
    const char *first = sub_pcre_matcher(g.m, "a", "bb", "xax", 0, 0, nullptr);
    EXPECT_STREQ(sub_pcre_matcher(g.m, "b", "c", first, 0, 0, nullptr), "xccx");

    // The same hazard for the output list: its second string, "two", is split at "w" while the
    // split refills the very list that holds it.
    find_all_pcre_matcher(g.m, "\\w+", "one two", 0, nullptr);
    EXPECT_EQ(split_pcre_matcher(g.m, "w", get_output_string_pcre_matcher(g.m, 1, nullptr), 0, 0, nullptr), 2u);
    EXPECT_EQ(output_of(g.m), (Strings{"t", "o"}));
}

TEST(PcreMatcher, GlobBecomesAnEscapedUnanchoredPattern)
{
    MatcherGuard g;
    // The last argument asks for case to be ignored, and 1 is returned on success.
    ASSERT_EQ(set_glob_pattern_pcre_matcher(g.m, "*.txt", 0), 1);
    EXPECT_STREQ(get_pattern_pcre_matcher(g.m), ".*\\.txt");
    // Nothing anchors the pattern, so ".txt" may stand in the middle of the name. Callers cannot
    // take a match as proof of the file's extension.
    EXPECT_EQ(match_pcre_matcher(g.m, nullptr, "notes.txt.bak", 0), 1u);
    EXPECT_EQ(match_pcre_matcher(g.m, nullptr, "notes.TXT", 0), 0u);

    ASSERT_EQ(set_glob_pattern_pcre_matcher(g.m, "*.txt", 1), 1);
    // The request to ignore case ends up in the pattern text itself, as a leading "(?i)", and so
    // shows when the pattern is read back.
    EXPECT_STREQ(get_pattern_pcre_matcher(g.m), "(?i).*\\.txt");
    EXPECT_EQ(match_pcre_matcher(g.m, nullptr, "notes.TXT", 0), 1u);

    ASSERT_EQ(set_glob_pattern_pcre_matcher(g.m, "a?(b)[c]", 0), 1);
    // Of these characters "*" alone is a wildcard. "?" is escaped like the brackets and matches
    // just itself, which is why "ax(b)[c]" is refused below.
    EXPECT_STREQ(get_pattern_pcre_matcher(g.m), "a\\?\\(b\\)\\[c\\]");
    EXPECT_EQ(match_pcre_matcher(g.m, nullptr, "a?(b)[c]", 0), 1u);
    EXPECT_EQ(match_pcre_matcher(g.m, nullptr, "ax(b)[c]", 0), 0u);
}

TEST(PcreMatcher, CompileErrorLeavesNoPatternAndEmptyOutputs)
{
    MatcherGuard g("(\\d)");
    EXPECT_EQ(set_pattern_pcre_matcher(g.m, "a("), 0);
    EXPECT_EQ(has_error_pcre_matcher(g.m), 1);
    const std::string error = get_error_pcre_matcher(g.m);
    // Between the fixed start and the fixed tail stands PCRE's own message, whose wording is left
    // open here. Offset 2 is the end of "a(", where the closing bracket is missed.
    EXPECT_EQ(error.rfind("Error \"", 0), 0u) << error;
    EXPECT_NE(error.find("\" at offset 2 in pattern \"a(\"."), std::string::npos) << error;
    // The failed compile also drops the "(\\d)" code the guard had set. Otherwise the calls below
    // would go on matching with the old pattern.
    EXPECT_EQ(get_code_pcre_matcher(g.m), nullptr);

    EXPECT_EQ(match_pcre_matcher(g.m, nullptr, "a(", 0), 0u);
    EXPECT_EQ(find_all_pcre_matcher(g.m, nullptr, "a(", 0, nullptr), 0u);
    EXPECT_EQ(get_number_of_output_strings_pcre_matcher(g.m), 0u);
    EXPECT_STREQ(sub_pcre_matcher(g.m, nullptr, "x", "a(", 0, 0, nullptr), "");

    // A good pattern clears the error again.
    EXPECT_EQ(set_pattern_ignore_case_pcre_matcher(g.m, "A"), 1);
    EXPECT_EQ(has_error_pcre_matcher(g.m), 0);
    // Pattern "A" finds "a", which shows that the ignore-case option took effect.
    EXPECT_EQ(match_pcre_matcher(g.m, nullptr, "a", 0), 1u);
}

TEST(PcreMatcher, NamedGroupsResolveToNumbers)
{
    MatcherGuard g("(?P<year>\\d{4})-(?P<month>\\d\\d)");
    EXPECT_EQ(get_group_number_by_name_pcre_matcher(g.m, "month"), 2u);
    EXPECT_EQ(get_group_number_by_name_pcre_matcher(g.m, "day"), QV_NONE);
    // This pattern does not compile. The names belonged to the previous code, so "month" must be
    // unknown afterwards, not answered from a leftover table.
    set_pattern_pcre_matcher(g.m, "(");
    EXPECT_EQ(get_group_number_by_name_pcre_matcher(g.m, "month"), QV_NONE);
}

TEST(PcreMatcher, ClearForgetsTheMatchAndEmptiesWorkAreas)
{
    MatcherGuard g("b");
    // The three calls fill what the clear has to empty: find-all the output list, match the
    // subject and group offsets, and the group getter the group text.
    find_all_pcre_matcher(g.m, nullptr, "abc", 0, nullptr);
    match_pcre_matcher(g.m, nullptr, "abc", 0);
    get_group_pcre_matcher(g.m, 0, nullptr);
    clear_pcre_matcher(g.m);
    EXPECT_EQ(get_number_of_groups_pcre_matcher(g.m), 0u);
    EXPECT_EQ(g.m->subject, nullptr);
    EXPECT_EQ(get_number_of_output_strings_pcre_matcher(g.m), 0u);
    EXPECT_EQ(g.m->group_text->length, 0u);
    EXPECT_NE(get_code_pcre_matcher(g.m), nullptr);   // the pattern stays
}

// The saved form holds the pattern and its options, never compiled code.
TEST(PcreMatcher, SavesThePatternAndRecompilesItOnLoad)
{
    qv_test::ScratchDir dir;
    const std::string path = dir.at("m.re");
    {
        // The inner scope frees this matcher before the file is examined, so all that is loaded
        // later comes from the file.
        MatcherGuard g;
        ASSERT_EQ(set_pattern_ignore_case_pcre_matcher(g.m, "(a)(b)"), 1);
        ASSERT_EQ(save_pcre_matcher(g.m, path.c_str()), 1);
    }
    using qv_test::le32;
    // Four little-endian numbers surround the text: version 1, options 1 for ignoring case, the
    // pattern's length of 6, then the pattern without a terminator, and last the offset array's
    // size. That size is three ints for the whole match and for each group: 3 * (2 + 1) = 9.
    EXPECT_EQ(qv_test::bytes_of_file(path), le32(1) + le32(1) + le32(6) + "(a)(b)" + le32(9));

    pcre_matcher *loaded = load_pcre_matcher(path.c_str());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(has_error_pcre_matcher(loaded), 0) << get_error_pcre_matcher(loaded);
    EXPECT_STREQ(get_pattern_pcre_matcher(loaded), "(a)(b)");
    EXPECT_EQ(get_options_pcre_matcher(loaded), PCRE_MATCHER_CASELESS);
    EXPECT_EQ(get_ovecsize_pcre_matcher(loaded), 9);
    EXPECT_EQ(match_pcre_matcher(loaded, nullptr, "xAB", 0), 3u);
    free_pcre_matcher(loaded);
}

TEST(PcreMatcher, SaveAndLoadReportThroughTheError)
{
    qv_test::ScratchDir dir;
    const std::string kept = dir.write("kept.re", "old content");
    MatcherGuard g;
    // The missing pattern has to be noticed before the file is opened for writing, because opening
    // would already wipe the old content checked below.
    EXPECT_EQ(save_pcre_matcher(g.m, kept.c_str()), 0);
    EXPECT_STREQ(get_error_pcre_matcher(g.m), "You can only save a matcher which has a pattern.");
    EXPECT_EQ(qv_test::bytes_of_file(kept), "old content");

    set_pattern_pcre_matcher(g.m, "a");
    const std::string nowhere = dir.at("missing/m.re");
    EXPECT_EQ(save_pcre_matcher(g.m, nowhere.c_str()), 0);
    EXPECT_EQ(std::string(get_error_pcre_matcher(g.m)), "Cannot open file \"" + nowhere + "\".");

    pcre_matcher *loaded = load_pcre_matcher(nowhere.c_str());
    // A failed load still returns a matcher, which carries the error and must be freed like a good
    // one. Callers have to look at the error or the code, not just at the pointer.
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(std::string(get_error_pcre_matcher(loaded)), "Cannot open file \"" + nowhere + "\".");
    EXPECT_EQ(get_code_pcre_matcher(loaded), nullptr);
    free_pcre_matcher(loaded);
}

TEST(PcreMatcher, ReadRefusesBadFilesWithoutAPattern)
{
    using qv_test::le32;
    // The bytes of one file and the start of the error expected for it. A prefix is enough, since
    // a compile error continues with PCRE's own text.
    struct BadFile {
        std::string bytes;
        std::string error;
    };
    // Apart from the version rows, each row spoils one field: the options, a negative length, a
    // length beyond the data, a NUL inside the pattern, an offset size of 6 where a pattern
    // without groups needs 3, and a pattern that does not compile. The NUL row gives std::string
    // its size, or the text would end at "a".
    const BadFile cases[] = {
        {le32(2) + le32(0) + le32(1) + "a" + le32(3), "Version 2 file is not supported."},
        // The compiled form of older files is refused, not executed.
        {le32(0) + le32(8) + "ERCP\x01\x02\x03\x04" + le32(3), "Version 0 file is not supported."},
        {le32(1) + le32(0x400) + le32(1) + "a" + le32(3), "Corrupt matcher file."},
        {le32(1) + le32(0) + le32(-5) + le32(3), "Corrupt matcher file."},
        {le32(1) + le32(0) + le32(1000) + "a" + le32(3), "Truncated matcher file."},
        {le32(1) + le32(0) + le32(3) + std::string("a\0b", 3) + le32(3), "Corrupt matcher file."},
        {le32(1) + le32(0) + le32(1) + "a" + le32(6), "Corrupt matcher file."},
        {le32(1) + le32(0) + le32(2) + "a(" + le32(3), "Error \""},
    };
    for (const BadFile &c : cases) {
        SCOPED_TRACE(c.error);
        FILE *stream = qv_test::stream_of(c.bytes);
        pcre_matcher *m = read_pcre_matcher(stream);
        // Reading leaves the stream open; closing it remains the caller's job.
        fclose(stream);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(std::string(get_error_pcre_matcher(m)).rfind(c.error, 0), 0u) << get_error_pcre_matcher(m);
        EXPECT_EQ(get_code_pcre_matcher(m), nullptr);
        free_pcre_matcher(m);
    }
}

TEST(PcreMatcher, ReadOfEveryTruncationFailsCleanly)
{
    using qv_test::le32;
    const std::string whole = le32(1) + le32(0) + le32(3) + "a|b" + le32(3);
    // The file has 19 bytes and the cuts run from 0 to 18, so the complete file is left out. The
    // last four cuts contain the whole pattern but not all of the final number, and even then no
    // code may be kept.
    for (size_t cut = 0; cut < whole.size(); cut++) {
        SCOPED_TRACE(cut);
        FILE *stream = qv_test::stream_of(whole.substr(0, cut));
        pcre_matcher *m = read_pcre_matcher(stream);
        fclose(stream);
        ASSERT_NE(m, nullptr);
        EXPECT_STREQ(get_error_pcre_matcher(m), "Truncated matcher file.");
        EXPECT_EQ(get_code_pcre_matcher(m), nullptr);
        free_pcre_matcher(m);
    }
}

// Code set through the raw setters is used for matching but cannot be saved: its source
// is unknown.
TEST(PcreMatcher, RawSettersTakeOverCodeAndOvector)
{
    const char *message = nullptr;
    int offset = 0;
    // Compiled directly with PCRE. Once handed to the matcher, the code is not freed here; the
    // guard's matcher releases it.
    pcre *code = pcre_compile("(x)", 0, &message, &offset, nullptr);
    ASSERT_NE(code, nullptr);
    EXPECT_GT(get_code_size_pcre_matcher(code), 0u);

    MatcherGuard g("old");
    set_code_pcre_matcher(g.m, code);   // the old code is freed (checked by the leak sanitizer)
    // Six ints are what PCRE wants for the whole match and one group, three for each. The array
    // comes from qv_alloc and passes to the matcher as the code does.
    set_ovector_pcre_matcher(g.m, static_cast<int32_t *>(qv_alloc(6 * sizeof(int32_t))));
    set_max_ovecsize_pcre_matcher(g.m, 6);
    set_ovecsize_pcre_matcher(g.m, 600);   // too large: matching still stays inside the array
    EXPECT_EQ(get_code_pcre_matcher(g.m), code);
    EXPECT_EQ(match_pcre_matcher(g.m, nullptr, "axb", 0), 2u);
    EXPECT_STREQ(get_group_pcre_matcher(g.m, 1, nullptr), "x");

    qv_test::ScratchDir dir;
    // The matcher was built from "old", and that text must not be saved as if it described the new
    // code.
    EXPECT_EQ(save_pcre_matcher(g.m, dir.at("raw.re").c_str()), 0);
    EXPECT_STREQ(get_error_pcre_matcher(g.m), "You can only save a matcher which has a pattern.");
}

TEST(PcreMatcher, PoolHandsBackReleasedMatchers)
{
    pcre_matcher_engine *pool = init_pcre_matcher_engine();
    ASSERT_NE(pool, nullptr);
    // Two requests with no release between them must give different matchers, or two users would
    // overwrite each other's results.
    pcre_matcher *a = get_matcher_pcre_matcher_engine(pool);
    pcre_matcher *b = get_matcher_pcre_matcher_engine(pool);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(get_code_pcre_matcher(a), nullptr);
    set_pattern_pcre_matcher(a, "k");
    release_matcher_pcre_matcher_engine(pool, a);
    pcre_matcher *again = get_matcher_pcre_matcher_engine(pool);
    // The released matcher is handed out again instead of a new one. It may therefore arrive with
    // the previous user's pattern, here "k", and a caller must set its own before matching.
    EXPECT_EQ(again, a);
    EXPECT_NE(get_code_pcre_matcher(again), nullptr);   // the pattern stays compiled
    free_pcre_matcher_engine(pool);                      // frees both
}

TEST(PcreMatcher, ConstructionSurvivesEveryAllocationFailure)
{
    // A matcher that does get built must also work: matching "abc" gives 4, the whole match plus
    // three groups. The second function then frees it.
    qv_test::run_fault_loop([] { return init_pcre_matcher("(a)(b)(c)"); },
                            [](pcre_matcher *m) {
                                EXPECT_EQ(match_pcre_matcher(m, nullptr, "abc", 0), 4u);
                                free_pcre_matcher(m);
                            });
}

// A pathological pattern under the request limits ends as a non-match with the reason in
// error, whatever operation ran it; the next ordinary match clears the report.
TEST(PcreMatcherLimits, LimitHitIsReportedNonMatchAndClearsOnNextMatch)
{
    MatcherGuard g("^(a+)+$");
    set_request_limits_pcre_matcher(g.m);
    // Forty letters can be divided among the nested repeats in 2^39 ways, and the final "b" makes
    // each of them fail at "$". Without a limit the match would practically not end.
    const std::string backtracking(40, 'a');
    const std::string text = backtracking + "b";
    // The return value is the same 0 as for an ordinary non-match; only the limit flag and the
    // error tell the two apart.
    EXPECT_EQ(match_pcre_matcher(g.m, nullptr, text.c_str(), 0), 0u);
    EXPECT_EQ(limit_hit_pcre_matcher(g.m), 1);
    EXPECT_STREQ(get_error_pcre_matcher(g.m), "Match limit exceeded in pattern \"^(a+)+$\".");

    EXPECT_GT(match_pcre_matcher(g.m, nullptr, "aaa", 0), 0u);
    EXPECT_EQ(limit_hit_pcre_matcher(g.m), 0);
    EXPECT_EQ(has_error_pcre_matcher(g.m), 0);

    EXPECT_EQ(find_all_pcre_matcher(g.m, nullptr, text.c_str(), 0, nullptr), 0u);
    // The flag was 0 just before, so find-all itself must have set it.
    EXPECT_EQ(limit_hit_pcre_matcher(g.m), 1);
    EXPECT_EQ(subn_pcre_matcher(g.m, nullptr, "x", text.c_str(), 0, 0, nullptr), 0u);
    EXPECT_EQ(limit_hit_pcre_matcher(g.m), 1);
}

TEST(PcreMatcherLimits, RecursionLimitStopsDeepMatchThatPassesWithoutIt)
{
    MatcherGuard g("^(?:a|b)*$");
    const std::string deep(3000, 'a');
    // Shows first that the subject does match, so the 0 further down can come only from the limits
    // and not from the pattern.
    ASSERT_GT(match_pcre_matcher(g.m, nullptr, deep.c_str(), 0), 0u);   // PCRE's own limits let it through
    set_request_limits_pcre_matcher(g.m);
    // Compiling again replaces the code and anything attached to it, so the limits have to be
    // applied to the new code too.
    ASSERT_EQ(set_pattern_pcre_matcher(g.m, "^(?:a|b)*$"), 1);   // limits outlive a new pattern
    EXPECT_EQ(match_pcre_matcher(g.m, nullptr, deep.c_str(), 0), 0u);
    EXPECT_EQ(limit_hit_pcre_matcher(g.m), 1);
    EXPECT_STREQ(get_error_pcre_matcher(g.m), "Recursion limit exceeded in pattern \"^(?:a|b)*$\".");
    // Short subjects, the words of a word table, stay far inside the limits.
    EXPECT_GT(match_pcre_matcher(g.m, nullptr, "abba", 0), 0u);
    EXPECT_EQ(limit_hit_pcre_matcher(g.m), 0);
}
