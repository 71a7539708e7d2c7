// The lexical rules: compiling a lexical file over a tag alphabet (patterns shared, concepts,
// unknown tags, bad lines, the private work directory), and the file form: round trip, the
// older layout, every cut, damaged counts and a writer on a failing device.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvfs/algo/alp_dic_d143.h"
#include "qvltk/fpat.h"
#include "qvltk/fpat_match.h"
#include "qvltk/qvltk_kinds.h"
#include "qvstd/common_options.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "qvstd/static_dl2_tab.h"
#include "qvtag/hntagger/hntagger_lexical.h"
#include "qvtag/tests/hntagger_test_support.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"

namespace {

using qv_test::ErrorRecorder;
using qv_test::ScratchDir;

constexpr int32_t kNone = static_cast<int32_t>(QV_NONE);

// A function-local static gives the sink set in SetUp somewhere to write: that lambda captures
// nothing, so it cannot reach the fixture's members. SetUp empties the list, so a test sees only
// its own messages.
std::vector<std::string> &diag_lines()
{
    static std::vector<std::string> lines;
    return lines;
}

class HntaggerLexicalTest : public testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_EQ(register_qvltk_kinds(), 1);
        tags = new_alp_dic_d143_alph_o(1000);
        ASSERT_NE(tags, nullptr);
        inAddString_alph_o(tags, "");
        // ":XX" is deliberately absent: the last line of kLexicalFile needs a tag this alphabet
        // does not know. Lexical files write tags without the colon, so "NN" there is looked up as
        // ":NN" here.
        for (const char *t : {":NN", ":NNP", ":JJ", ":DT", ":NP", ":VB"})
            inAddString_alph_o(tags, t);
        diag_lines().clear();
        // The sink is shared by the whole process, so the one in place is kept here and put back
        // in TearDown; otherwise later tests would go on writing into diag_lines().
        previous_sink = get_qv_diag_sink();
        set_qv_diag_sink([](uint32_t, const char *text, size_t length) { diag_lines().emplace_back(text, length); });
    }
    void TearDown() override
    {
        set_qv_diag_sink(previous_sink);
        // The round trip test changes this global setting to get the older layout. Resetting it
        // here keeps a test from passing its layout on to the next one.
        set_qv_write_time_stamp(0);
        rm_alph_o(tags, 0);
    }
    int32_t code(const char *symbol) { return static_cast<int32_t>(inString_alph_o(tags, symbol, nullptr)); }
    // The scratch directory serves both as the place of the input file and as the work directory
    // of the build, so a work file left behind would show up in entries_in(). The caller releases
    // the result with owner 0.
    hntagger_lexical *build(const std::string &text)
    {
        return build_hntagger_lexical_alph(dir.write("lexical.txt", text).c_str(), tags, dir.path().c_str());
    }
    // Pattern numbers of the phrases found in a word buffer.
    std::vector<int32_t> patterns_in(const hntagger_lexical *lex, const char *buffer)
    {
        dl_tab *occ = init_dl_tab(8), *infos = init_dl_tab(8);
        // The buffer holds words with a slash before, between and after them, as in "/red/apple/".
        // The return value is the number of matches and bounds the reading of infos, which runs
        // parallel to them.
        const uint32_t n = match_string_fpat(occ, nullptr, infos, buffer, lex->phrase_matcher, FPAT_MATCH_ALL);
        std::vector<int32_t> out;
        for (uint32_t i = 0; i < n; i++)
            out.push_back(get_at_dl_tab(infos, i) - 1);   // the dictionary stores number + 1
        free_dl_tab(occ);
        free_dl_tab(infos);
        return out;
    }

    ErrorRecorder errors;   // the unknown tag of the sample file raises
    ScratchDir dir;
    alph_o *tags = nullptr;
    qv_diag_sink previous_sink = nullptr;
};

// After the comma come the tags, then an optional weight and equivalent tag set off by colons,
// then an optional concept after a semicolon. The lines cover a rule with an equivalent, two
// phrases with equal attachments, a concept alone, an empty line, a rule with a concept, a line
// without comma and an unknown tag.
const char kLexicalFile[] =
    "new/york,NNP/NNP:-:NP\n"
    "big/apple,JJ/NN:30\n"
    "red/apple,JJ/NN:30\n"
    "the/city,;place\n"
    "\n"
    "hot/dog,NN/NN/;food\n"
    "no comma here\n"
    "odd/one,XX:10\n";

TEST_F(HntaggerLexicalTest, CompilesRulesSharedPatternsAndConcepts)
{
    hntagger_lexical *lex = build(kLexicalFile);
    ASSERT_NE(lex, nullptr);
    // Patterns: new/york, the two apples (one pattern), the city concept, hot/dog, odd/one.
    ASSERT_EQ(lex->pattern_count, 5u);
    // Rules are numbered apart from patterns: the city line has only a concept, so five patterns
    // give four rules. From there on the numbers differ, and hot/dog is pattern 3 but rule 2.
    ASSERT_EQ(lex->lex_count, 4u);
    ASSERT_EQ(lex->lex_concept_count, 2u);
    EXPECT_EQ(std::vector<int32_t>(lex->pattern_rule, lex->pattern_rule + 5), (std::vector<int32_t>{0, 1, kNone, 2, 3}));
    // Concepts are numbered in the order of their lines: place is 0 at pattern 2 and food is 1 at
    // pattern 3. Pattern 3 has an entry in both tables, as its line gives tags and a concept.
    EXPECT_EQ(std::vector<int32_t>(lex->pattern_concept, lex->pattern_concept + 5),
              (std::vector<int32_t>{kNone, kNone, 0, 1, kNone}));
    // The "-" in the weight part of new/york becomes 50000, while hot/dog, with no weight part,
    // gets 0.
    EXPECT_EQ(std::vector<int32_t>(lex->lex_weights, lex->lex_weights + 4), (std::vector<int32_t>{50000, 30, 0, 10}));
    // The length counts output tags, not the words of the phrase: odd/one has two words but one
    // tag, so 1. The slash that ends "NN/NN/" adds no third tag to hot/dog.
    EXPECT_EQ(std::vector<int32_t>(lex->lex_lengths, lex->lex_lengths + 4), (std::vector<int32_t>{2, 2, 2, 1}));
    EXPECT_EQ(std::vector<int32_t>(lex->lex_equivalents, lex->lex_equivalents + 4),
              (std::vector<int32_t>{code(":NP"), kNone, kNone, kNone}));
    // Rows of the output table are rules and columns are tag positions, so (0, 1) is the second
    // NNP of new/york.
    EXPECT_EQ(get_at_static_dl2_tab(lex->lex_outputs, 0, 1), code(":NNP"));
    EXPECT_EQ(get_at_static_dl2_tab(lex->lex_outputs, 1, 0), code(":JJ"));
    // An unknown tag does not drop its rule: the rule keeps its length and weight, and the
    // position holds kNone, so a reader of this table must expect that value.
    EXPECT_EQ(get_at_static_dl2_tab(lex->lex_outputs, 3, 0), kNone);   // the unknown tag
    // Concept names enter the alphabet with a leading underscore, which keeps the concept "place"
    // apart from a word or tag of the same spelling.
    EXPECT_EQ(lex->lex_concept_symbols[0], code("_place"));
    EXPECT_EQ(lex->lex_concept_symbols[1], code("_food"));
    EXPECT_TRUE(errors.any_contains("error: tag \":XX\" does not occur in tagger dictionary"));
    bool reported = false;
    // A line without comma is reported through the diagnostic sink, not as a raised error, and the
    // build carries on with the line after it. The comparison is with the whole message, its
    // newline included.
    for (const std::string &l : diag_lines())
        reported = reported || l == "Incorrect lexical line: [no comma here]\n";
    EXPECT_TRUE(reported);
    // The phrases carry their pattern numbers; the two apples share one.
    EXPECT_EQ(patterns_in(lex, "/i/saw/new/york/"), (std::vector<int32_t>{0}));
    EXPECT_EQ(patterns_in(lex, "/red/apple/big/apple/"), (std::vector<int32_t>{1, 1}));
    // The phrase list lived in a private directory that is gone.
    EXPECT_EQ(hntagger_test::entries_in(dir.path()), 1u);   // lexical.txt only
    rm_hntagger_lexical(lex, 0);
}

TEST_F(HntaggerLexicalTest, WithoutConceptsPatternsAreRules)
{
    hntagger_lexical *lex = build("a/b,NN/NN:5\nc,VB\nd,:7\n");
    ASSERT_NE(lex, nullptr);
    EXPECT_EQ(lex->pattern_count, 0u);   // kept only with concepts
    EXPECT_EQ(lex->pattern_rule, nullptr);
    ASSERT_EQ(lex->lex_count, 2u);   // "d,:7" attaches nothing and is left out
    EXPECT_EQ(lex->lex_weights[1], 0);   // a list without weight part: weight 0, no equivalent
    EXPECT_EQ(lex->lex_equivalents[1], kNone);
    // With no pattern_rule table to go through, the number found by the matcher is the rule number
    // itself: c is the second line, so 1.
    EXPECT_EQ(patterns_in(lex, "/c/"), (std::vector<int32_t>{1}));
    rm_hntagger_lexical(lex, 0);
}

TEST_F(HntaggerLexicalTest, BuildFailuresAreReported)
{
    EXPECT_EQ(build_hntagger_lexical_alph(dir.at("missing.txt").c_str(), tags, dir.path().c_str()), nullptr);
    EXPECT_EQ(errors.last(), dir.at("missing.txt") + ": cannot open file\n");
    // The input is readable this time, so the failure can only come from the work directory. The
    // message names the work file without its directory.
    const std::string file = dir.write("l.txt", "a,NN:1\n");
    EXPECT_EQ(build_hntagger_lexical_alph(file.c_str(), tags, dir.at("no/such/dir").c_str()), nullptr);
    EXPECT_EQ(errors.last(), "tmp.hntagger_lexical.txt: cannot open file for writing\n");
}

// Compares the tables but not the phrase matcher, so callers check the matcher through
// patterns_in().
bool same_lexical(const hntagger_lexical *a, const hntagger_lexical *b)
{
    auto same = [](const int32_t *x, const int32_t *y, uint32_t n) {
        for (uint32_t i = 0; i < n; i++)
            if (x[i] != y[i])
                return false;
        return true;
    };
    // The counts are compared first because they bound the loops below for both records; with
    // unequal counts the shorter table would be read past its end. A count of 0 also keeps a null
    // table, such as pattern_rule without concepts, from being read.
    if (a->pattern_count != b->pattern_count || a->lex_count != b->lex_count ||
        a->lex_concept_count != b->lex_concept_count)
        return false;
    if (!same(a->pattern_rule, b->pattern_rule, a->pattern_count) ||
        !same(a->pattern_concept, b->pattern_concept, a->pattern_count) ||
        !same(a->lex_lengths, b->lex_lengths, a->lex_count) || !same(a->lex_weights, b->lex_weights, a->lex_count) ||
        !same(a->lex_equivalents, b->lex_equivalents, a->lex_count) ||
        !same(a->lex_concept_symbols, b->lex_concept_symbols, a->lex_concept_count))
        return false;
    // Lengths are known to be equal by now, so those of a serve for both records. Columns past a
    // rule's length are not compared.
    for (uint32_t r = 0; r < a->lex_count; r++)
        for (uint32_t k = 0; k < static_cast<uint32_t>(a->lex_lengths[r]); k++)
            if (get_at_static_dl2_tab(a->lex_outputs, r, k) != get_at_static_dl2_tab(b->lex_outputs, r, k))
                return false;
    return true;
}

// The layout written depends on the write time stamp in force at the time of the call.
std::string bytes_of(const hntagger_lexical *lex)
{
    return qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_hntagger_lexical(f, lex), 1); });
}

TEST_F(HntaggerLexicalTest, FileRoundTripKeepsRulesConceptsAndPhrases)
{
    hntagger_lexical *lex = build(kLexicalFile);
    ASSERT_NE(lex, nullptr);
    const std::string bytes = bytes_of(lex);
    // Building the sample has already raised the error for ":XX", so the reading is checked
    // against this count and not against zero.
    const size_t raised = errors.count();
    hntagger_lexical *back = qv_test::read_from_bytes(bytes, read_hntagger_lexical);
    ASSERT_NE(back, nullptr) << errors.last();
    EXPECT_EQ(errors.count(), raised);
    EXPECT_TRUE(same_lexical(lex, back));
    EXPECT_EQ(patterns_in(back, "/hot/dog/the/city/"), patterns_in(lex, "/hot/dog/the/city/"));
    // Writing the record again must give the same bytes, which also covers what same_lexical()
    // does not compare.
    EXPECT_EQ(bytes_of(back), bytes);
    rm_hntagger_lexical(back, 0);

    // The older layout has no room for concepts: said, and left out.
    set_qv_write_time_stamp(20030620);
    const std::string old = bytes_of(lex);
    set_qv_write_time_stamp(0);
    // The message does not stop the writer: bytes_of() still expects a return of 1, and the rules
    // are read back below without their concepts.
    EXPECT_EQ(errors.last(), "Cannot write old version if any lexical concept is defined");
    back = qv_test::read_from_bytes(old, read_hntagger_lexical);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->pattern_count, 0u);
    EXPECT_EQ(back->lex_concept_count, 0u);
    EXPECT_EQ(back->lex_count, lex->lex_count);
    rm_hntagger_lexical(back, 0);

    // No rules at all: the record without matcher reads back.
    hntagger_lexical *empty = init_hntagger_lexical();
    back = qv_test::read_from_bytes(bytes_of(empty), read_hntagger_lexical);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->phrase_matcher, nullptr);
    rm_hntagger_lexical(back, 0);
    rm_hntagger_lexical(empty, 0);
    rm_hntagger_lexical(lex, 0);
}

TEST_F(HntaggerLexicalTest, EveryCutAndDamagedHeaderIsRefused)
{
    hntagger_lexical *lex = build(kLexicalFile);
    ASSERT_NE(lex, nullptr);
    const std::string bytes = bytes_of(lex);
    rm_hntagger_lexical(lex, 0);
    // The loop stops one short of the full size, since the whole record is valid. Cut 0 is an
    // empty stream.
    for (size_t cut = 0; cut < bytes.size(); cut++) {
        SCOPED_TRACE(cut);
        EXPECT_EQ(qv_test::read_from_bytes(bytes.substr(0, cut), read_hntagger_lexical), nullptr);
    }
    // A pipe cannot seek, so the reader has to notice the early end from its reads alone, without
    // asking for the size of the stream.
    FILE *pipe = qv_test::pipe_of(bytes.substr(0, bytes.size() / 2));
    ASSERT_NE(pipe, nullptr);
    EXPECT_EQ(read_hntagger_lexical(pipe), nullptr);
    fclose(pipe);

    struct bad_case {
        size_t offset;
        int32_t value;
        const char *message;
    };
    // Type, version and pattern count take four bytes each, so the tables start at offset 12, and
    // five entries further is offset 32. The value 9 there is refused because the sample has two
    // concepts. The count 0x7fffffff passes the test for negative numbers and fails only because
    // the data behind it is not there.
    const bad_case cases[] = {
        {0, 1234, "Incorrect file type."},
        {4, 3, "Unknown version"},
        {8, -1, "Corrupt lexical rules: pattern count"},
        {8, 0x7fffffff, "Truncated pattern count"},
        {12 + 4 * 5, 9, "Corrupt lexical rules: pattern"},   // a concept number past the concepts
    };
    for (const bad_case &c : cases) {
        SCOPED_TRACE(c.message);
        // Each case damages a fresh copy, so a refusal comes from one changed field and not from
        // an earlier one.
        std::string damaged = bytes;
        damaged.replace(c.offset, 4, qv_test::le32(c.value));
        EXPECT_EQ(qv_test::read_from_bytes(damaged, read_hntagger_lexical), nullptr);
        EXPECT_TRUE(errors.any_starts_with(c.message)) << errors.last();
    }
}

TEST_F(HntaggerLexicalTest, TheWriterSurvivesEveryFailingWrite)
{
    hntagger_lexical *lex = build(kLexicalFile);
    ASSERT_NE(lex, nullptr);
    // The same record is written on each attempt, so a failed write must leave it unchanged and
    // usable. The lambda tells the loop whether the writer claimed success.
    qv_test::run_write_failure_loop([&](FILE *s) { return write_hntagger_lexical(s, lex) == 1; });
    rm_hntagger_lexical(lex, 0);
}

}  // namespace
