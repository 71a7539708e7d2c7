// Building MUL_L4 automata from word lists, projection, band exchange and the conversion
// to TR_L143.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvfs/alph/alph_kinds.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/mul_dir_4.h"
#include "qvfs/repr/mul_l4.h"
#include "qvfs/algo/mul_l4_fso.h"
#include "qvfs/algo/mul_l4_build.h"
#include "qvfs/core/props.h"
#include "qvfs/tests/mul_l4_test_support.h"
#include "qvfs/repr/tr_l143.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"
#include "zade/hash_alph.h"
#include "zade/hash_string.h"
#include "zade/l_list.h"
#include "zade/slp.h"
#include "zade/static_hash_string.h"
#include "qvstd/file_cookies.h"

namespace {

using mul_l4_test::automaton;
using mul_l4_test::Cell;
using mul_l4_test::cells_of;
using mul_l4_test::MulL4Ptr;

// A growable string alphabet: letters numbered from 0 in order of first use.
alph_o *words_alphabet()
{
    hash_string *table = init_hash_string(16, 0);
    alph_o *a = hash_string_to_alph_o(table);
    return a;
}

// The automaton read from text by lst_mul_l4 over n new string alphabets.
MulL4Ptr list_of(const std::string &text, uint32_t n, char letter_sep = ':', char tuple_sep = ' ',
                 uint32_t max_lines = 1000)
{
    std::vector<alph_o *> alphabets;
    for (uint32_t b = 0; b < n; b++)
        alphabets.push_back(words_alphabet());
    FILE *in = qv_test::stream_of(text);
    MulL4Ptr m(lst_mul_l4(in, letter_sep, tuple_sep, n, alphabets.data(), max_lines));
    p_fclose(in);
    return m;   // it holds the only use of the alphabets
}

// The letter texts along the single path of a list of one line, tuple by tuple.
std::vector<std::vector<uint32_t>> path_of(const mul_l4 *m)
{
    // The walk takes the first cell of each state and ignores its siblings, so it suits an
    // automaton with one path. It stops at a state without transitions and would not end on a
    // cycle.
    std::vector<std::vector<uint32_t>> path;
    uint32_t s = 0;
    while (m->state[s]->trans != nullptr) {
        const mul_l4_node *c = m->state[s]->trans;
        // A cell holds one letter per band followed by the target state, so with 2 bands the
        // letters are cell[0] and cell[1] and the target is cell[2].
        path.emplace_back(c->cell, c->cell + m->nb_bands);
        s = c->cell[m->nb_bands];
    }
    return path;
}

// A malformed case carries an empty path, which the test never compares because it returns before
// that check.
struct LineCase {
    const char *line;
    bool malformed;
    std::vector<std::vector<uint32_t>> path;   // letters numbered per band in order of use
};

class MulL4ListLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(MulL4ListLine, TuplesOfExactlyTheBandCountArePaths)
{
    const LineCase &c = GetParam();
    qv_test::ErrorRecorder errors;
    MulL4Ptr m = list_of(c.line, 2);
    ASSERT_NE(m, nullptr);
    if (c.malformed) {
        // The case lines have no newline, so the closing dashes follow the text directly: the line
        // "a" is reported as "a----".
        EXPECT_EQ(errors.last(), "Line 1 has malformed input syntax:\n----\n" + std::string(c.line) + "----\n");
        // A rejected line must leave no partial path behind: only the start state remains, even
        // for "a:x b:", whose first tuple is well formed.
        EXPECT_EQ(m->nb_states, 1u);
        EXPECT_EQ(m->nb_trans, 0u);
        return;
    }
    EXPECT_EQ(errors.count(), 0u) << errors.last();
    EXPECT_EQ(path_of(m.get()), c.path);
    // The states are numbered as the path grows, so the last one is the end of the line, and the
    // list reader makes it final with type 5.
    EXPECT_EQ(m->state[m->nb_states - 1]->type, 5);
}

// Letters: a=0 b=1 on band 0, x=0 y=1 on band 1.
INSTANTIATE_TEST_SUITE_P(
    Lines, MulL4ListLine,
    ::testing::Values(LineCase{"a:x b:y", false, {{0, 0}, {1, 1}}}, LineCase{"a:x  b:y", false, {{0, 0}, {1, 1}}},
                      LineCase{" a:x b:y ", false, {{0, 0}, {1, 1}}}, LineCase{"a::x", true, {}},
                      LineCase{"a:x :b", true, {}}, LineCase{"a b:y", true, {}}, LineCase{"a:x b:", true, {}},
                      LineCase{"a:x:y", true, {}}, LineCase{":a", true, {}}, LineCase{"a", true, {}}));

TEST(MulL4List, LinesShareTheirPrefixesAndEndFinal)
{
    MulL4Ptr m = list_of("a b\na c\n", 1, ':', ' ');
    ASSERT_NE(m, nullptr);
    // 0 -a-> 1, 1 -b-> 2, 1 -c-> 3.
    EXPECT_EQ(m->nb_states, 4u);
    // The letters are numbered by first use, a = 0, b = 1 and c = 2, and the second line reuses
    // the cell for a instead of adding another.
    EXPECT_EQ(cells_of(m.get(), 0), (std::vector<Cell>{{{0}, 1}}));
    EXPECT_EQ(cells_of(m.get(), 1), (std::vector<Cell>{{{1}, 2}, {{2}, 3}}));
    EXPECT_EQ(m->state[2]->type, 5);
    EXPECT_EQ(m->state[3]->type, 5);
    EXPECT_EQ(m->state[1]->type, 0);
}

TEST(MulL4List, RepeatsAddNothingAndAPrefixOnlyMakesAStateFinal)
{
    // The first line makes states 0 to 3. The repeat and the shorter "a b" run along existing
    // cells, so the latter only turns state 2 final, and the blank line adds no state.
    MulL4Ptr m = list_of("a b c\na b c\na b\n\n", 1);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->nb_states, 4u);
    EXPECT_EQ(m->nb_trans, 3u);
    EXPECT_EQ(m->state[2]->type, 5);
    EXPECT_EQ(m->state[3]->type, 5);
}

TEST(MulL4List, TheLineLimitAndAMalformedLineInTheMiddle)
{
    // A limit of 0 reads nothing and leaves the start state alone. A limit of 1 takes "a b" only,
    // which makes states 0, 1 and 2.
    EXPECT_EQ(list_of("a b\nc d\n", 1, ':', ' ', 0)->nb_states, 1u);
    EXPECT_EQ(list_of("a b\nc d\n", 1, ':', ' ', 1)->nb_states, 3u);
    qv_test::ErrorRecorder errors;
    MulL4Ptr m = list_of("a:x\nb\nc:z\n", 2);
    // The reported text comes without its newline, and the count starts at 1. Reading goes on
    // after the error, so "c:z" still adds its state.
    EXPECT_EQ(errors.last(), "Line 2 has malformed input syntax:\n----\nb----\n");
    EXPECT_EQ(m->nb_states, 3u);   // lines 1 and 3
}

// A line longer than any fixed buffer is one path, not several.
TEST(MulL4List, ALongLineIsOnePath)
{
    std::string line;
    for (int i = 0; i < 4000; i++)
        line += i == 0 ? "ab" : " ab";
    MulL4Ptr m = list_of(line + "\n", 1);
    ASSERT_NE(m, nullptr);
    // 4000 letters need 4000 transitions and one more state than that. A line cut into pieces
    // would start again at state 0 and give fewer states.
    EXPECT_EQ(m->nb_states, 4001u);
    EXPECT_EQ(m->state[4000]->type, 5);
}

TEST(MulL4List, ALetterTheAlphabetRefusesDropsTheLine)
{
    hash_string *known = init_hash_string(4, 0);
    add_elt_hash_string(known, "a", 0);
    // The static table made from this hash knows "a" only, so the letter "b" cannot be numbered on
    // first use as in the growable alphabets above.
    static_hash_string *frozen = hash_string_to_static_hash_string(known);
    free_hash_string(known);
    alph_o *alphabet = static_hash_string_to_alph_o(frozen);
    FILE *in = qv_test::stream_of("a\nb\n");
    qv_test::ErrorRecorder errors;
    MulL4Ptr m(lst_mul_l4(in, ':', ' ', 1, &alphabet, 10));
    p_fclose(in);
    EXPECT_EQ(errors.last(), "The input line does not match the alphabet\n");
    // These are the start state and the end of "a"; the refused line "b" adds no state.
    EXPECT_EQ(m->nb_states, 2u);
}

TEST(MulL4List, APathAddedFromAnotherState)
{
    MulL4Ptr m = automaton(2, 2, {{0, {{1, 1}, 1}}});
    // The letters of all tuples lie flat, one tuple after the other, up to the end mark. With 2
    // bands these four letters are the tuples (1,2) and (3,4), which lead from state 1 through the
    // new state 2 to the new state 3.
    const uint32_t path[] = {1, 2, 3, 4, MUL_L4_PATH_END};
    ASSERT_EQ(add_path_tree_mul_l4(m.get(), 1, path, 9), 1);
    EXPECT_EQ(m->nb_states, 4u);
    EXPECT_EQ(cells_of(m.get(), 1), (std::vector<Cell>{{{1, 2}, 2}}));
    EXPECT_EQ(cells_of(m.get(), 2), (std::vector<Cell>{{{3, 4}, 3}}));
    EXPECT_EQ(m->state[3]->type, 9);
    // An empty path succeeds but changes nothing: state 0 keeps type 0 instead of taking the 9
    // passed in.
    const uint32_t empty[] = {MUL_L4_PATH_END};
    ASSERT_EQ(add_path_tree_mul_l4(m.get(), 0, empty, 9), 1);
    EXPECT_EQ(m->state[0]->type, 0);
}

// ---------------------------------------------------------------------------------------
// Projection, exchange, conversion.

TEST(MulL4Reshape, ProjectionMergesCellsThatBecomeEqual)
{
    // On band 0 alone (1,5) and (1,6) both become (1) with target 2 and must merge into one cell,
    // while (2) with target 1 stays apart.
    MulL4Ptr m = automaton(2, 3, {{0, {{1, 5}, 2}}, {0, {{1, 6}, 2}}, {0, {{2, 6}, 1}}});
    m->state[2]->type = 5;
    const uint32_t first[] = {0};
    MulL4Ptr p(proj_mul_l4(m.get(), 1, first));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(cells_of(p.get(), 0), (std::vector<Cell>{{{1}, 2}, {{2}, 1}}));
    EXPECT_EQ(p->state[2]->type, 5);
    // A band may be named more than once. Here (1,6) and (2,6) both become (6,6), but their
    // targets are 2 and 1, so neither cell may be dropped as a duplicate.
    const uint32_t twice[] = {1, 1};
    MulL4Ptr q(proj_mul_l4(m.get(), 2, twice));
    EXPECT_EQ(cells_of(q.get(), 0), (std::vector<Cell>{{{5, 5}, 2}, {{6, 6}, 2}, {{6, 6}, 1}}));   // equal letters: insertion order
    qv_test::ErrorRecorder errors;
    const uint32_t outside[] = {2};
    EXPECT_EQ(proj_mul_l4(m.get(), 1, outside), nullptr);
    EXPECT_EQ(errors.last(), "Band 2 is outside the 2 bands of the automaton\n");
}

TEST(MulL4Reshape, ExchangeSwapsLettersAndAlphabets)
{
    MulL4Ptr m = automaton(3, 2, {{0, {{1, 2, 3}, 1}}, {0, {{0, 9, 3}, 1}}});
    m->state[1]->type = 5;
    alph_o *bytes = get_alp_ascii_alph_o('0');
    // Storing the pointer in the band by hand counts nothing, so the use the automaton holds is
    // added explicitly.
    add_count_alph_o(bytes);
    m->alph[0] = bytes;
    MulL4Ptr s(swb_mul_l4(m.get(), 0, 2));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(cells_of(s.get(), 0), (std::vector<Cell>{{{3, 2, 1}, 1}, {{3, 9, 0}, 1}}));
    // The alphabet moves with its letters from band 0 to band 2. It is the same object, not a
    // copy, and band 0 receives the null that band 2 had.
    EXPECT_EQ(s->alph[2], bytes);
    EXPECT_EQ(s->alph[0], nullptr);
    EXPECT_EQ(s->state[1]->type, 5);
    // Exchanging a band with itself is allowed and yields an equal automaton rather than an error.
    MulL4Ptr same(swb_mul_l4(m.get(), 1, 1));
    mul_l4_test::expect_same_automaton(m.get(), same.get());

    qv_test::ErrorRecorder errors;
    EXPECT_EQ(swb_mul_l4(m.get(), 3, 0), nullptr);
    EXPECT_EQ(errors.last(), "Argument for first band is 3, but <mul> only has 3 bands (dimensions)\n");
    EXPECT_EQ(swb_mul_l4(m.get(), 0, 3), nullptr);
    EXPECT_EQ(errors.last(), "Argument for second band is 3, but <mul> only has 3 bands (dimensions)\n");
}

TEST(MulL4Reshape, TwoBandsBecomeATransducerWithReversedRhoLists)
{
    // Band 2 is dropped by the conversion. The two cells from state 1 to state 2 still differ in
    // band 1, 8 against 9, so all three transitions survive.
    MulL4Ptr m = automaton(3, 3, {{0, {{'a', 7, 1}, 1}}, {1, {{'b', 8, 2}, 2}}, {1, {{'b', 9, 2}, 2}}});
    m->state[2]->type = 5;
    add_rho_mul_l4(m.get(), 2, 1, 4);
    add_rho_mul_l4(m.get(), 2, 1, 6);
    alph_o *bytes = get_alp_ascii_alph_o('0');
    add_count_alph_o(bytes);
    m->alph[0] = bytes;
    alph_o *numbers = new_alp_int_alph_o(ALP_INT_PLAIN);
    add_count_alph_o(numbers);
    m->alph[1] = numbers;
    tr_l143 *tr = mul_l4_tr_l143(m.get(), 0, 1);
    ASSERT_NE(tr, nullptr);
    EXPECT_EQ(tr->nb_states, 3u);
    EXPECT_EQ(tr->nb_trans, 3u);
    // The kind of output follows from the integer alphabet put on band 1, the band chosen as
    // output.
    EXPECT_EQ(tr->output_kind, TR_L143_OUT_INTEGERS);
    EXPECT_EQ(get_type_tr_l143(tr, 2), 5u);
    std::vector<int32_t> rho;
    for (const l_list *r = tr->rho[1][2]; r != nullptr; r = r->next)
        rho.push_back(r->value);
    std::vector<int32_t> source;
    for (const l_list *r = rho_mul_l4(m.get(), 2, 1); r != nullptr; r = r->next)
        source.push_back(r->value);
    // The source list is read back and reversed instead of written out as numbers, so the check
    // does not depend on the end at which add_rho_mul_l4 inserts: whichever way 4 and 6 are listed
    // there, the transducer has them the other way round.
    EXPECT_EQ(rho, std::vector<int32_t>(source.rbegin(), source.rend()));
    free_tr_l143(tr);

    qv_test::ErrorRecorder errors;
    EXPECT_EQ(mul_l4_tr_l143(m.get(), 0, 3), nullptr);
    EXPECT_NE(errors.last().find("One of the band is larger or equal to the dimenion of the input"), std::string::npos);
    // A search with rfind from position 0 can match only at the start, so this is a prefix test.
    // The number tells the two refusals apart: 1 for a band out of range, 0 for an input alphabet
    // of the wrong type.
    EXPECT_EQ(errors.last().rfind("error 1 in file ", 0), 0u);
    EXPECT_EQ(mul_l4_tr_l143(m.get(), 1, 0), nullptr);   // integers on the input band
    EXPECT_EQ(errors.last().rfind("error 0 in file ", 0), 0u);
    EXPECT_NE(errors.last().find("The alphabet type of the input should be\nof type T_ALP_ASCII"), std::string::npos);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Dictionaries and unions.

namespace {

// The words of a deterministic one-band automaton over bytes, read by walking its cells.
bool accepts(const mul_l4 *m, const std::string &word)
{
    // An automaton without states has no start state to read, so it accepts nothing, not even the
    // empty word.
    if (m->nb_states == 0)
        return false;
    uint32_t s = 0;
    // The letters are compared as unsigned bytes. A signed char above 127 would widen to a huge
    // number: byte 233 would become 4294967273 and match no cell.
    for (unsigned char c : word) {
        // Only the first cell with the letter is followed, without backtracking. On a
        // nondeterministic automaton a word could therefore be missed although a path for it
        // exists.
        const mul_l4_node *n = m->state[s]->trans;
        while (n != nullptr && n->cell[0] != c)
            n = n->next;
        if (n == nullptr)
            return false;
        s = n->cell[1];
    }
    return m->state[s]->type != 0;
}

// Words as lines of letters separated by blanks ("c a t").
std::string spaced(const std::vector<std::string> &words)
{
    // Words are cut into single bytes, so "cat" becomes the line "c a t". An empty word gives a
    // blank line.
    std::string text;
    for (const std::string &w : words) {
        for (size_t i = 0; i < w.size(); i++)
            text += (i != 0 ? " " : "") + w.substr(i, 1);
        text += "\n";
    }
    return text;
}

MulL4Ptr dictionary_of(const std::string &text, uint32_t block)
{
    alph_o *bytes = get_alp_ascii_alph_o('0');
    FILE *in = qv_test::stream_of(text);
    // The builder reports its progress on stderr; the capture keeps that out of the test log, and
    // its text is thrown away.
    testing::internal::CaptureStderr();
    MulL4Ptr m(dictrans_mul_l4(in, block, ':', ' ', 1, &bytes));
    testing::internal::GetCapturedStderr();
    p_fclose(in);
    return m;
}

}  // namespace

TEST(MulL4Dictionary, EveryBlockSizeGivesTheSameMinimalAutomaton)
{
    // The second "cat" stands last, so for blocks of 1, 2 and 3 words it falls into another block
    // than the first one, and the merge has to absorb the repeat. With 100 all words fit in one
    // block.
    const std::vector<std::string> words = {"cat", "cats", "car", "cart", "dog", "dogs", "do", "a", "cat"};
    const std::vector<std::string> others = {"", "ca", "d", "carts", "dot", "b"};
    for (uint32_t block : {1u, 2u, 3u, 100u}) {
        SCOPED_TRACE(block);
        MulL4Ptr m = dictionary_of(spaced(words), block);
        ASSERT_NE(m, nullptr);
        for (const std::string &w : words)
            EXPECT_TRUE(accepts(m.get(), w)) << w;
        for (const std::string &w : others)
            EXPECT_FALSE(accepts(m.get(), w)) << w;
        uint32_t pos = 0, other = 0;
        // Accepting the right words is not enough: each block size must also end in an automaton
        // that passes the minimality check, whatever order the partial results were merged in.
        EXPECT_EQ(check_min_mul_l4(&pos, &other, m.get()), 1) << pos << " " << other;
    }
}

TEST(MulL4Dictionary, TheProgressCountsBlocks)
{
    alph_o *bytes = get_alp_ascii_alph_o('0');
    FILE *in = qv_test::stream_of(spaced({"a", "b", "c"}));
    testing::internal::CaptureStderr();
    MulL4Ptr m(dictrans_mul_l4(in, 2, ':', ' ', 1, &bytes));
    // The progress advances by whole blocks, not by lines read: three lines in blocks of 2 are
    // shown as 2 and then 4.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "0...2...4...done.\n");
    p_fclose(in);
}

TEST(MulL4Dictionary, LevelsCountBlocksInBase2)
{
    std::vector<mul_l4 *> stack(MUL_L4_MERGE_STACK + 1, nullptr);
    std::vector<uint32_t> levels(MUL_L4_MERGE_STACK + 1, 0);
    alph_o *bytes = get_alp_ascii_alph_o('0');
    add_count_alph_o(bytes);
    slp *pairs = init_slp(1000);
    uint32_t height = 0;
    const char *blocks[] = {"a\n", "b\n", "c\n", "d\n"};
    // Two neighbours of equal level merge into one of the next level, like a carry in binary.
    // Block 2 merges 1 and 1 into 2, block 3 waits above it at level 1, and block 4 merges twice,
    // 1 and 1 into 2, then 2 and 2 into 3.
    const uint32_t after[][2] = {{1, 1}, {1, 2}, {2, 2}, {1, 3}};   // height, level of the bottom
    for (int i = 0; i < 4; i++) {
        // After a merge the slot above the top may or may not hold an automaton. One that is there
        // is filled again; only an empty slot gets a new one.
        if (stack[height] == nullptr) {
            stack[height] = init_mul_l4(10, 1);
            // Every automaton on the stack holds its own use of the shared alphabet. The use added
            // before the loop belongs to the test and is given back at the end.
            add_count_alph_o(bytes);
            stack[height]->alph[0] = bytes;
        }
        FILE *in = qv_test::stream_of(blocks[i]);
        // No alphabets are passed, since the automaton already carries its own on band 0.
        lst_mul_l4_buff(stack[height], in, ':', ' ', 1, nullptr, 10);
        p_fclose(in);
        // The level has to be set and the height raised before the reduction, which looks at the
        // entries below the height.
        levels[height++] = 1;
        ASSERT_EQ(red_stack_mul_l4(stack.data(), levels.data(), &height, pairs, nullptr, nullptr, 1, &bytes, nullptr),
                  1);
        EXPECT_EQ(height, after[i][0]) << i;
        EXPECT_EQ(levels[0], after[i][1]) << i;
    }
    for (const char *w : {"a", "b", "c", "d"})
        EXPECT_TRUE(accepts(stack[0], w)) << w;
    for (mul_l4 *m : stack)
        free_mul_l4(m);
    free_slp(pairs);
    rm_alph_o(bytes, 0);
}

TEST(MulL4Dictionary, TheUnionOfTwoAutomata)
{
    MulL4Ptr a = dictionary_of(spaced({"ab"}), 10);
    MulL4Ptr b = dictionary_of(spaced({"ac", "d"}), 10);
    // Both operands leave their start with the letter a. The result needs a single cell for it,
    // because accepts follows just the first match and would otherwise lose "ab" or "ac".
    MulL4Ptr u(union_mul_l4(a.get(), b.get()));
    ASSERT_NE(u, nullptr);
    for (const char *w : {"ab", "ac", "d"})
        EXPECT_TRUE(accepts(u.get(), w)) << w;
    for (const char *w : {"", "a", "b", "abc"})
        EXPECT_FALSE(accepts(u.get(), w)) << w;
    EXPECT_TRUE(accepts(a.get(), "ab"));   // the operands stay
    EXPECT_FALSE(accepts(a.get(), "d"));
}

TEST(MulL4Dictionary, TheLargeWordListBuildsBlockByBlock)
{
    const std::vector<std::string> words = qv_test::debian_words("american-english-huge");
    ASSERT_GT(words.size(), 300000u);
    // With more than 300000 words, blocks of 40000 give at least eight blocks, so merging happens
    // at several levels.
    MulL4Ptr m = dictionary_of(spaced(words), 40000);
    ASSERT_NE(m, nullptr);
    for (const std::string &w : words)
        ASSERT_TRUE(accepts(m.get(), w)) << w;
    size_t extra = 0;
    // Each word is tried with a byte appended that the list does not use, which catches final
    // states that wrongly have a way on.
    for (const std::string &w : words)
        extra += accepts(m.get(), w + "\x01") ? 1 : 0;
    EXPECT_EQ(extra, 0u);
    uint32_t pos = 0, other = 0;
    EXPECT_EQ(check_min_mul_l4(&pos, &other, m.get()), 1) << pos << " " << other;
    RecordProperty("states", static_cast<int>(m->nb_states));

    // The minimal automaton in the direct-access form answers the same.
    fso *f = mul_l4_to_fsobject(m.get());
    mul_dir_4 *a = fso_to_mul_dir_4(f, 0);
    // The wrapper is released at once. The direct-access automaton is used after this, and m keeps
    // the list form for the comparison of state counts.
    free_fso_surface(&f);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->nb_states, m->nb_states);
    for (const std::string &w : words) {
        ASSERT_EQ(isin_bytes_mul_dir_4(a, w.c_str()), 5u) << w;
        ASSERT_EQ(isin_bytes_mul_dir_4(a, (w + "\x01").c_str()), QV_NONE) << w;
    }
    rm_mul_dir_4(a, 0);
}

TEST(MulL4Sequential, OutputsThatDisagreeWaitInTheRhoLists)
{
    // The input a has the two outputs x and y. A result with one move on a cannot choose between
    // them on that move, so both must be kept at the state it reaches.
    MulL4Ptr m = automaton(2, 3, {{0, {{'a', 'x'}, 1}}, {0, {{'a', 'y'}, 2}}});
    m->state[1]->type = 5;
    m->state[2]->type = 5;
    for (uint32_t b = 0; b < 2; b++) {
        alph_o *bytes = get_alp_ascii_alph_o('0');
        add_count_alph_o(bytes);
        m->alph[b] = bytes;
    }
    qv_test::ErrorRecorder errors;
    MulL4Ptr s(sequ_mul_l4(m.get(), 0));
    ASSERT_NE(s, nullptr) << errors.last();
    // The two final states of the source collapse into one end state, next to the start.
    EXPECT_EQ(s->nb_states, 2u);
    ASSERT_NE(s->state[0]->trans, nullptr);
    EXPECT_EQ(s->state[0]->trans->next, nullptr);   // one move on a
    EXPECT_EQ(s->state[0]->trans->cell[0], static_cast<uint32_t>('a'));
    const uint32_t end = s->state[0]->trans->cell[2];
    EXPECT_NE(s->state[end]->type, 0);
    std::vector<std::string> outputs;
    d_string *text = init_d_string(16);
    for (const l_list *r = rho_mul_l4(s.get(), end, 1); r != nullptr; r = r->next) {
        // The values in the list are letters of the result's own output alphabet, so they are
        // turned into text through that alphabet and not read as bytes.
        getDString_alph_o(s->alph[1], text, static_cast<uint32_t>(r->value));
        outputs.push_back(get_buff_d_string(text));
    }
    free_d_string(text);
    // The order within the list is not part of what is tested, so the texts are sorted before the
    // comparison.
    std::sort(outputs.begin(), outputs.end());
    EXPECT_EQ(outputs, (std::vector<std::string>{"x", "y"}));
}
