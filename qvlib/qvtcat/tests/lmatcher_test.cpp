// The lexical matcher over a tiny tagger, its dictionary and a lexical automaton: spans in
// the whole text, line mode, its matcher objects, and its records and files.
#include "qvtcat/lmatcher/lmatcher.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvmrph/wdic/wdic.h"
#include "qvstd/binio.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvtag/wtagger/wtagger.h"
#include "qvmrph/lex_regex.h"
#include "qvtcat/matcher_o_2/matcher_o_2.h"
#include "qvtcat/matcher_o_2/matcher_o_kinds.h"
#include "qvtcat/matcher_o_2/matcher_o_lmatcher.h"
#include "qvtcat/tests/lmatcher_support.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/matcher_o.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

using lmatcher_test::match;
using lmatcher_test::Spans;
using qv_test::le32;

// The expectation inside the callback makes a refused write fail the test, even where the caller
// only compares bytes.
std::string record_of(const lmatcher *lm)
{
    return qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_lmatcher(f, lm), 1); });
}

// Same as record_of for any writer that returns 1 on success, so dictionaries, taggers and
// syntaxes can be compared or put together as bytes.
template <typename Write> std::string bytes_of(Write write)
{
    return qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write(f), 1); });
}

// Gives null when the reader refuses the bytes. Otherwise the caller owns the matcher and must
// release it.
lmatcher *read_back(const std::string &bytes)
{
    return qv_test::read_from_bytes(bytes, [](FILE *f) { return read_lmatcher(f); });
}

// Builds one matcher of each kind over shared parts. The tagger's dictionary also serves the
// second matcher and lends its tokenizer to the third, so a change to one part can show up in
// several matchers.
class Lmatcher : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_EQ(register_matcher_o_kinds(), 1);
        t_ = lmatcher_test::letters_tagger();
        ASSERT_NE(t_, nullptr);
        // The syntax must be built over the lexicon's own alphabet, so that its symbols and those
        // of the dictionary are the same numbers.
        ltoi_ = lmatcher_test::lexical_syntax(t_->dictionary->mrph_dic->alph);
        ASSERT_NE(ltoi_, nullptr);
        over_tagger_ = build_lmatcher_from_wtagger(t_, ltoi_);
        over_wdic_ = build_lmatcher_from_wdic(t_->dictionary, ltoi_);
        // The third matcher has a separate alphabet. Its automaton accepts just the word sequences
        // "b a" and "c", which differ from the "a b" that most tests look for.
        own_ = init_alph_o_from_type(ALPH_DICTIONARY);
        lexical_ = label_paths::tree_of_paths(own_, {"b a", "c"});
        over_lexical_ = build_lmatcher_from_fso_lexical(lexical_, t_->dictionary->tokenizer);
        ASSERT_NE(over_tagger_, nullptr);
        ASSERT_NE(over_wdic_, nullptr);
        ASSERT_NE(over_lexical_, nullptr);
    }
    void TearDown() override
    {
        // Each matcher holds a use of what it stands on: the last release frees it.
        rm_lmatcher(over_lexical_, 0);
        rm_lmatcher(over_wdic_, 0);
        rm_lmatcher(over_tagger_, 0);
    }

    // The null defaults matter: googletest runs TearDown even after a fatal failure in SetUp, and
    // rm_lmatcher accepts null for a matcher that was not built yet.
    wtagger *t_ = nullptr;
    fso *ltoi_ = nullptr;
    alph_o *own_ = nullptr;
    fso *lexical_ = nullptr;
    lmatcher *over_tagger_ = nullptr;
    lmatcher *over_wdic_ = nullptr;
    lmatcher *over_lexical_ = nullptr;
    qv_test::ScratchDir dir_;
};

TEST_F(Lmatcher, BuildersTakeAUseOfWhatTheyHold)
{
    EXPECT_EQ(over_tagger_->kind, LMATCHER_OVER_WTAGGER);
    EXPECT_EQ(over_wdic_->kind, LMATCHER_OVER_WDIC);
    EXPECT_EQ(over_lexical_->kind, LMATCHER_OVER_LEXICAL);
    // Only the first matcher holds the tagger. The syntax below counts 2 because the first and
    // second matchers each hold it.
    EXPECT_EQ(t_->count, 1u + 0);
    EXPECT_EQ(ltoi_->count, 2u);
    EXPECT_EQ(get_tkzo_lmatcher(over_tagger_), t_->dictionary->tokenizer);
    EXPECT_EQ(get_tkzo_lmatcher(over_wdic_), t_->dictionary->tokenizer);
    EXPECT_EQ(get_tkzo_lmatcher(over_lexical_), t_->dictionary->tokenizer);
    // A zeroed matcher with a kind outside the three known ones stands for no tokenizer at all, so
    // the answer is null.
    lmatcher other{};
    other.kind = 7;
    EXPECT_EQ(get_tkzo_lmatcher(&other), nullptr);
    // Catches the errors that the two refused builds may report.
    qv_test::ErrorRecorder quiet;
    EXPECT_EQ(build_lmatcher_from_wtagger(nullptr, ltoi_), nullptr);
    EXPECT_EQ(build_lmatcher_from_fso_lexical(lexical_, nullptr), nullptr);
}

TEST_F(Lmatcher, MatchesAreByteSpansOfTheWholeTextSentenceAfterSentence)
{
    // Spans are start and end bytes with the end excluded, counted from the start of the whole
    // text. The second "a b" is in the second sentence, where "a" is byte 7 and "b" byte 9, hence
    // 7 to 10.
    const char text[] = "a b. c a b. b";
    // "a b" reads as the word "a", then the word "b".
    for (const lmatcher *lm : {over_tagger_, over_wdic_})
        EXPECT_EQ(match(lm, text, "a b"), (Spans{{0, 3}, {7, 10}}));
    EXPECT_EQ(match(over_wdic_, text, "a|b"), (Spans{{0, 1}, {2, 3}, {7, 8}, {9, 10}, {12, 13}}));
    EXPECT_EQ(match(over_tagger_, text, "b"), (Spans{{2, 3}, {9, 10}, {12, 13}}));
    // No "b" is directly followed by "a" here: "c" or a full stop comes after each one that has a
    // successor.
    EXPECT_EQ(match(over_tagger_, text, "b a"), Spans{});
    // A word unknown to the dictionary is matched through its text as well.
    EXPECT_EQ(match(over_wdic_, "d a b d", "d"), (Spans{{0, 1}, {6, 7}}));
    // The lexical automaton brings its own pattern.
    EXPECT_EQ(match(over_lexical_, "b a c. a b a", nullptr), (Spans{{0, 3}, {4, 5}, {9, 12}}));
}

// A pattern's symbols are whole lexical items, blanks between them, not the bytes of one.
TEST(LmatcherPattern, NamesWholeWords)
{
    wtagger *t = wtagger_test::make_tagger(
        {"3\nvnx\n:V\n:N\n:X\n", {{"the", 2}, {"a", 2}, {"dog", 1}, {"dogs", 1}, {"sat", 0}}, true}, {{"N", 5}});
    ASSERT_NE(t, nullptr);
    fso *ltoi = lmatcher_test::lexical_syntax(t->dictionary->mrph_dic->alph);
    ASSERT_NE(ltoi, nullptr);
    lmatcher *lm = build_lmatcher_from_wtagger(t, ltoi);
    ASSERT_NE(lm, nullptr);
    const char text[] = "the dog sat. a dogs sat. the cat";
    // All matches are listed, also those that lie inside or share a start with another. For "dogs?
    // sat" both 15 to 23 ("dogs sat") and 20 to 23 ("sat") appear, and "the dog{0,1}" gives 0 to 3
    // as well as 0 to 7.
    const struct {
        const char *pattern;
        Spans spans;
    } cases[] = {
        {"dog sat", {{4, 11}}},
        {"dog", {{4, 7}}},   // not the first letters of "dogs"
        {"(the|a) (dog|dogs)", {{0, 7}, {13, 19}}},
        {"  the\tdog  ", {{0, 7}}},
        {"dogs? sat", {{8, 11}, {15, 23}, {20, 23}}},   // "?" makes the whole word optional
        {"the dog{0,1}", {{0, 3}, {0, 7}, {25, 28}}},
        {"d o g", {}},
        {"dogsat", {}},
        {"the cat", {{25, 32}}},   // "cat" is unknown to the dictionary: matched by its text
        {"<dog", {}},              // an unclosed item compiles to nothing
        {"dog\\", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(match(lm, text, c.pattern), c.spans) << c.pattern;
    {
        // The loop runs up to and including LEX_REGEX_MAX_ITEMS, so it adds one word more than
        // that, and "dog" comes on top. The words all differ, so the count does not hang on how
        // repeats are treated.
        std::string many;
        for (unsigned k = 0; k <= LEX_REGEX_MAX_ITEMS; k++)
            many += "w" + std::to_string(k) + "|";
        many += "dog";
        qv_test::ErrorRecorder errors;
        // "dog" is one of the alternatives and occurs in the text, so an empty answer can only
        // come from refusing the whole pattern.
        EXPECT_EQ(match(lm, text, many.c_str()), Spans{});
        EXPECT_TRUE(errors.any_starts_with("Too many lexical items in pattern (at most 248): w0|w1|"));
        // One item short of the limit still compiles.
        std::string enough;
        // Starting at 1 and stopping before the limit adds LEX_REGEX_MAX_ITEMS - 1 words. With
        // "dog" the pattern has exactly LEX_REGEX_MAX_ITEMS words, and it must still find bytes 4
        // to 7.
        for (unsigned k = 1; k < LEX_REGEX_MAX_ITEMS; k++)
            enough += "w" + std::to_string(k) + "|";
        EXPECT_EQ(match(lm, text, (enough + "dog").c_str()), (Spans{{4, 7}}));
    }
    // This test has no fixture. The matcher holds the uses of the tagger and the syntax, so
    // releasing it is enough.
    rm_lmatcher(lm, 0);
}

TEST_F(Lmatcher, LineModeCutsKindsZeroAndOneAtLineEndsOnly)
{
    // The first "a" and "b" are bytes 0 and 2 with a line end between them. Without line mode they
    // match as 0 to 3; with it only the pair on the second line, 4 to 7, is left.
    const char text[] = "a\nb a b\n";
    EXPECT_EQ(match(over_tagger_, text, "a b"), (Spans{{0, 3}, {4, 7}}));
    EXPECT_EQ(match(over_tagger_, text, "a b", 1), (Spans{{4, 7}}));
    EXPECT_EQ(match(over_wdic_, text, "a b", 1), (Spans{{4, 7}}));
    // Kind 2 ignores both the line mode and the pattern.
    const char lines[] = "b\na";
    // The span 0 to 3 covers "b", the line end and "a". It is the automaton's own "b a", found
    // although the pattern is "zz" and line mode is on.
    EXPECT_EQ(match(over_lexical_, lines, "zz", 1), (Spans{{0, 3}}));
    EXPECT_EQ(match(over_lexical_, lines, nullptr, 0), (Spans{{0, 3}}));
}

// A caller may reuse one table over many calls, so it must go by the returned count: on 0 the
// table still holds what an earlier call left there.
TEST_F(Lmatcher, NothingToMatchLeavesThePositionsUntouched)
{
    dl_tab *positions = init_dl_tab(4);
    // Marker values that no match in these short texts could produce, so any write to the first
    // pair shows.
    set_at_dl_tab(positions, 0, 77);
    set_at_dl_tab(positions, 1, 78);
    lmatcher other{};
    other.kind = 3;
    // The zero comes about in different ways: empty text for two kinds, then a kind that does not
    // exist, then a text of known words without the one looked for.
    EXPECT_EQ(match_large_str_lmatcher(positions, "", over_tagger_, "a", nullptr, 0), 0);
    EXPECT_EQ(match_large_str_lmatcher(positions, "", over_lexical_, nullptr, nullptr, 0), 0);
    EXPECT_EQ(match_large_str_lmatcher(positions, "a b", &other, "a", nullptr, 0), 0);
    EXPECT_EQ(match_large_str_lmatcher(positions, "c c", over_wdic_, "a", nullptr, 0), 0);
    EXPECT_EQ(get_at_dl_tab(positions, 0), 77);
    EXPECT_EQ(get_at_dl_tab(positions, 1), 78);
    {
        // An expression the compiler refuses: no match.
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(match_large_str_lmatcher(positions, "a b", over_tagger_, "(a", nullptr, 0), 0);
        // Unlike the lexical kind, a matcher over a tagger has no pattern of its own, so a null
        // pattern gives no match.
        EXPECT_EQ(match_large_str_lmatcher(positions, "a b", over_tagger_, nullptr, nullptr, 0), 0);
    }
    EXPECT_EQ(get_at_dl_tab(positions, 0), 77);
    free_dl_tab(positions);
}

TEST_F(Lmatcher, CallsLeaveTheSharedAlphabetsAsTheyWere)
{
    alph_o *lexicon = t_->dictionary->mrph_dic->alph;
    ASSERT_EQ(getAlph_fsobject(ltoi_, 0), lexicon);
    // Both alphabets are counted, because the lexical matcher works over its own one and the other
    // two over the lexicon's.
    const uint32_t before[] = {nbStrings_alph_o(lexicon), nbStrings_alph_o(own_)};
    // "q" and "zz" are in neither alphabet, yet "q" must match, giving 0 to 5. The second pass
    // checks that the first left nothing behind that changes the answer.
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(match(over_tagger_, "a b q", "a b q"), (Spans{{0, 5}}));
        EXPECT_EQ(match(over_lexical_, "b a zz", nullptr), (Spans{{0, 3}}));
    }
    EXPECT_EQ(nbStrings_alph_o(lexicon), before[0]);
    EXPECT_EQ(nbStrings_alph_o(own_), before[1]);
    // Equal counts alone would not show one string swapped for another, so the unknown word is
    // also looked up by name.
    EXPECT_EQ(inString_alph_o(lexicon, "q", nullptr), QV_NONE);
    EXPECT_EQ(ltoi_->count, 2u);
}

// A release counts only when its second argument equals the matcher's owner: with owner 4, a
// release by 0 leaves the count at 2 and a release by 4 brings it to 1.
TEST_F(Lmatcher, OnlyTheOwnerReleasesAndTheLastUseFrees)
{
    over_tagger_->owner = 4;
    over_tagger_->count = 2;
    rm_lmatcher(over_tagger_, 0);
    EXPECT_EQ(over_tagger_->count, 2u);
    rm_lmatcher(over_tagger_, 4);
    EXPECT_EQ(over_tagger_->count, 1u);
    // TearDown releases with owner 0. Without this reset its call would be ignored and the matcher
    // would never be freed.
    over_tagger_->owner = 0;
    rm_lmatcher(nullptr, 0);
}

TEST_F(Lmatcher, MatcherObjectsOfTheThreeKinds)
{
    struct Case {
        lmatcher *lm;
        int32_t type;
        const char *pattern;
        int line_mode;
        Spans spans;
    };
    // On "a\nb a b\n" the first case loses the pair across the line end. The lexical case finds "b
    // a" at 2 to 5 and ignores both "a b" and line mode, which goes with its type 0; the kinds
    // that need a pattern have type 1.
    const Case cases[] = {
        {over_tagger_, 1, "a b", 1, {{4, 7}}},
        {over_wdic_, 1, "a b", 0, {{0, 3}, {4, 7}}},
        {over_lexical_, 0, "a b", 1, {{2, 5}}},
    };
    for (const Case &c : cases) {
        matcher_o *m = lmatcher_to_matcher_o(c.lm);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(c.lm->count, 1u);
        EXPECT_EQ(getMatcherType_matcher_o(m), c.type);
        dl_tab *positions = init_dl_tab(4);
        // A writable local copy of the pattern. Eight bytes are enough for "a b" and its
        // terminator; snprintf would cut a longer pattern without failing the test.
        char pattern[8];
        snprintf(pattern, sizeof pattern, "%s", c.pattern);
        const int32_t n = matchLargeStr_matcher_o(m, positions, "a\nb a b\n", pattern, c.line_mode);
        EXPECT_EQ(lmatcher_test::spans_of(positions, n), c.spans) << c.type;
        // The generic substitution fills the template with each match.
        d_string *replacements = init_d_string(16);
        dl_tab *offsets = init_dl_tab(4);
        const int32_t r =
            matchSubstituteLargeStr_matcher_o(m, positions, replacements, offsets, "a b", pattern, "[$1]", 0);
        // The lexical matcher is left out of this check, since "a b" contains neither of its
        // sequences "b a" and "c".
        if (c.type == 1) {
            ASSERT_EQ(r, 1);
            EXPECT_STREQ(get_buff_d_string(replacements), "[a b]");
        }
        free_d_string(replacements);
        free_dl_tab(offsets);
        free_dl_tab(positions);
        // This must come before rm_matcher_o. The count is 1 at this point, so the wrapper's
        // release would free the matcher and TearDown would then release it a second time.
        c.lm->count++;   // the fixture keeps its own use
        rm_matcher_o(m, 0);
        EXPECT_EQ(c.lm->count, 1u);
    }
}

TEST_F(Lmatcher, RecordsRoundTripByteForByte)
{
    lmatcher other{};
    other.kind = 9;
    for (lmatcher *lm : {over_tagger_, over_wdic_, over_lexical_, &other}) {
        SCOPED_TRACE(lm->kind);
        const std::string bytes = record_of(lm);
        // The record starts with three 32-bit numbers; the second is the version, now 3, and the
        // third the kind. The parts of that kind follow.
        EXPECT_EQ(bytes.substr(0, 12), le32(439383) + le32(3) + le32(static_cast<int32_t>(lm->kind)));
        lmatcher *back = read_back(bytes);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->kind, lm->kind);
        // A matcher that was just read has no use counted yet; whoever keeps it adds one.
        EXPECT_EQ(back->count, 0u);
        EXPECT_EQ(record_of(back), bytes);
        rm_lmatcher(back, 0);
    }
    // An unknown kind writes the three leading numbers and nothing more, 3 times 4 bytes, and the
    // loop above shows that this is read back too. Only the copy is released, because the original
    // lives on the stack.
    EXPECT_EQ(record_of(&other).size(), 12u);
}

TEST_F(Lmatcher, AKindOneMatcherReadsBackWithAnEqualDictionaryAndSyntax)
{
    lmatcher *back = read_back(record_of(over_wdic_));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->kind, LMATCHER_OVER_WDIC);
    EXPECT_EQ(back->tagger, nullptr);
    ASSERT_NE(back->dictionary, nullptr);
    ASSERT_NE(back->ltoi, nullptr);
    // The copy shares nothing with the fixture: its dictionary and syntax are new objects, each
    // held once, by the matcher itself.
    EXPECT_EQ(back->dictionary->count, 1);
    EXPECT_EQ(back->ltoi->count, 1u);
    // Dictionary and syntax are compared through the bytes they write, since the objects
    // themselves are at different addresses.
    EXPECT_EQ(bytes_of([&](FILE *f) { return write_wdic(f, back->dictionary); }),
              bytes_of([&](FILE *f) { return write_wdic(f, over_wdic_->dictionary); }));
    EXPECT_EQ(bytes_of([&](FILE *f) { return write_fso_stream(f, back->ltoi); }),
              bytes_of([&](FILE *f) { return write_fso_stream(f, ltoi_); }));
    EXPECT_EQ(match(back, "a b. c a b. b", "a b"), match(over_wdic_, "a b. c a b. b", "a b"));
    rm_lmatcher(back, 0);
}

TEST_F(Lmatcher, OlderVersionsReadAsKindZero)
{
    const std::string tagger = bytes_of([&](FILE *f) { return write_wtagger(f, t_); });
    const std::string dictionary = bytes_of([&](FILE *f) { return write_wdic(f, t_->dictionary); });
    const std::string syntax = bytes_of([&](FILE *f) { return write_fso_stream(f, ltoi_); });
    // Versions 1 and 2 have no kind field; their parts follow the version directly.
    const std::string head2 = le32(439383) + le32(2);
    struct Case {
        const char *name;
        std::string bytes;
        bool tagger, dictionary;
    };
    // Version 1 is the tagger and then the syntax. In version 2 a number comes before the tagger
    // and another before the dictionary; where a part is absent, a different number takes that
    // place and the next field follows at once. The syntax is last in all four.
    const Case cases[] = {
        {"v1", le32(439383) + le32(1) + tagger + syntax, true, false},
        {"v2 both", head2 + le32(430238) + tagger + le32(779342) + dictionary + syntax, true, true},
        {"v2 tagger", head2 + le32(430238) + tagger + le32(100000000) + syntax, true, false},
        {"v2 dictionary", head2 + le32(0) + le32(779342) + dictionary + syntax, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        lmatcher *back = read_back(c.bytes);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->kind, LMATCHER_OVER_WTAGGER);
        EXPECT_EQ(back->tagger != nullptr, c.tagger);
        EXPECT_EQ(back->dictionary != nullptr, c.dictionary);
        // With the dictionary alone its tokenizer cuts and its readings are searched.
        EXPECT_NE(get_tkzo_lmatcher(back), nullptr);
        EXPECT_EQ(match(back, "a b. c a b.", "a b"), (Spans{{0, 3}, {7, 10}}));
        rm_lmatcher(back, 0);
    }
}

TEST_F(Lmatcher, WhatCannotBeReadGivesNone)
{
    const std::string lexical = record_of(over_lexical_);
    {
        qv_test::ErrorRecorder errors;
        // Versions 1 to 3 can be read, so 0 and 4 are the nearest values on either side, and -1
        // checks a negative one.
        for (int32_t version : {0, 4, -1}) {
            EXPECT_EQ(read_back(le32(439383) + le32(version) + le32(2)), nullptr) << version;
            EXPECT_TRUE(errors.any_contains("qvtcat/lmatcher/lmatcher")) << errors.last();
            EXPECT_NE(errors.last().find("error 0.\nUnknown version."), std::string::npos) << errors.last();
        }
    }
    // Every cut of a record is refused, never a crash or a matcher half read.
    for (const std::string &bytes : {lexical, record_of(over_wdic_)}) {
        // A record of up to 400 bytes is cut at each length. In a longer one the step changes once
        // cut is above 40, so the lengths are 0 to 41, then 78, 115 and so on. The full length is
        // never reached, as it would be read successfully.
        for (size_t cut = 0; cut < bytes.size(); cut += (bytes.size() > 400 && cut > 40 ? 37 : 1)) {
            // A new recorder for each cut, so that the count proves this very cut reported an
            // error and not an earlier one.
            qv_test::ErrorRecorder errors;
            EXPECT_EQ(read_back(bytes.substr(0, cut)), nullptr) << cut;
            EXPECT_GT(errors.count(), 0u) << cut;
        }
    }
}

TEST_F(Lmatcher, FilesLoadAndRefuseOtherTypes)
{
    const std::string path = dir_.at("letters.lm");
    ASSERT_EQ(save_lmatcher(path.c_str(), over_tagger_), 1);
    lmatcher *back = load_lmatcher(path.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(record_of(back), record_of(over_tagger_));
    EXPECT_EQ(match(back, "a b. c a b.", "a b"), match(over_tagger_, "a b. c a b.", "a b"));
    rm_lmatcher(back, 0);
    {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(load_lmatcher(dir_.at("missing.lm").c_str()), nullptr);
        // A missing file is a quiet null, while a file of the wrong type, below, also reports an
        // error.
        EXPECT_EQ(errors.count(), 0u);
        const std::string other = dir_.at("other.lm");
        FILE *f = fopen(other.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // The record at the end is valid. Only the second number differs from what save_lmatcher
        // writes, so the refusal comes from the file type alone.
        const std::string bytes = le32(1) + le32(39383) + record_of(over_lexical_);
        fwrite(bytes.data(), 1, bytes.size(), f);
        // Closing first puts the buffered bytes in the file before load_lmatcher opens it.
        fclose(f);
        EXPECT_EQ(load_lmatcher(other.c_str()), nullptr);
        EXPECT_NE(errors.last().find("Unknown file type in " + other + "."), std::string::npos) << errors.last();
    }
}

TEST_F(Lmatcher, WritersReportEveryRefusedWrite)
{
    qv_test::ErrorRecorder errors;
    for (const lmatcher *lm : {over_wdic_, over_lexical_}) {
        // The bytes the loop hands back must equal those of an undisturbed write, so earlier
        // refused attempts leave no trace in the record.
        const std::string bytes = qv_test::run_write_failure_loop([lm](FILE *f) { return write_lmatcher(f, lm) == 1; });
        EXPECT_EQ(bytes, record_of(lm));
    }
    const lmatcher *lm = over_lexical_;
    const std::string saved =
        qv_test::run_save_failure_loop([lm](const std::string &path) { return save_lmatcher(path.c_str(), lm) == 1; });
    // A saved file is two numbers followed by the same record that write_lmatcher gives.
    EXPECT_EQ(saved, le32(1) + le32(439383) + record_of(lm));
    matcher_o *m = lmatcher_to_matcher_o(over_lexical_);
    ASSERT_NE(m, nullptr);
    const std::string object = qv_test::run_write_failure_loop([m](FILE *f) { return writeO_lmatcher(m, f) == 1; });
    // The object writer puts one number before the record, which itself begins with the same
    // number, so 439383 appears twice in a row.
    EXPECT_EQ(object, le32(439383) + record_of(lm));
    over_lexical_->count++;
    rm_matcher_o(m, 0);
}

TEST_F(Lmatcher, MatcherFilesOfThisKindLoadThroughTheMatcherReader)
{
    for (lmatcher *lm : {over_tagger_, over_lexical_}) {
        matcher_o *m = lmatcher_to_matcher_o(lm);
        ASSERT_NE(m, nullptr);
        const std::string bytes =
            qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(tex_write_matcher_o(f, m), 1); });
        // Five 32-bit numbers: two of the matcher file, one from the object writer, then the first
        // two of the record, ending in version 3.
        EXPECT_EQ(bytes.substr(0, 20), le32(1) + le32(39383) + le32(439383) + le32(439383) + le32(3));
        // Both turns of the loop use the same path, so the second save replaces the first file.
        const std::string path = dir_.at("lexical.matcher");
        ASSERT_EQ(tex_save_matcher_o(path.c_str(), m), 1);
        matcher_o *back = tex_load_matcher_o(path.c_str());
        ASSERT_NE(back, nullptr);
        // The loaded wrapper holds the only use of its matcher, so rm_matcher_o on it releases
        // both.
        EXPECT_EQ(static_cast<lmatcher *>(back->object)->count, 1u);
        EXPECT_EQ(getMatcherType_matcher_o(back), getMatcherType_matcher_o(m));
        char pattern[] = "a b";
        dl_tab *a = init_dl_tab(4), *b = init_dl_tab(4);
        const int32_t n = matchLargeStr_matcher_o(back, a, "b a b. a b", pattern, 0);
        // Keeps the comparison below from passing on two empty lists. In "b a b. a b" the tagger
        // matcher finds "a b" at 2 to 5 and 7 to 10, and the lexical one "b a" at 0 to 3.
        EXPECT_GT(n, 0);
        EXPECT_EQ(lmatcher_test::spans_of(a, n),
                  lmatcher_test::spans_of(b, matchLargeStr_matcher_o(m, b, "b a b. a b", pattern, 0)));
        free_dl_tab(a);
        free_dl_tab(b);
        rm_matcher_o(back, 0);
        // Keeps the fixture's use when the wrapper goes, as TearDown still releases this matcher.
        lm->count++;
        rm_matcher_o(m, 0);
    }
    {
        // A cut lexical matcher inside a matcher file: its reader's error, nothing wrapped.
        qv_test::ErrorRecorder errors;
        // The first four numbers are those of a good file, so loading gets as far as the lexical
        // matcher's reader. That one stops at version 5, and its message must be the last one
        // reported.
        const std::string cut = le32(1) + le32(39383) + le32(439383) + le32(439383) + le32(5);
        const std::string path = dir_.at("cut.matcher");
        FILE *f = fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(cut.data(), 1, cut.size(), f);
        fclose(f);
        EXPECT_EQ(tex_load_matcher_o(path.c_str()), nullptr);
        EXPECT_NE(errors.last().find("Unknown version."), std::string::npos) << errors.last();
    }
}

}  // namespace
