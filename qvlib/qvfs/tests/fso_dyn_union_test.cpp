// Tests of the lazy union: pairs of operand states built as walked, final types, the reset
// policy, the file form, and a randomized comparison with the eager union.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "qvfs/algo/fso_dyn_union.h"
#include "qvfs/algo/fso_lazy.h"
#include "qvfs/algo/fso_union.h"
#include "qvfs/core/fso_file.h"
#include "qvfs/tests/fso_lazy_test_support.h"
#include "qvfs/tests/qvfs_test_support.h"

namespace {

using namespace fso_lazy_test;

// The counters are read between the calls, so the order of the calls is part of the test: an
// earlier full walk such as words_of would build every state and hide what a single request costs.
TEST(DynUnion, UnitesWordsAndStartsWithOneSharedTransition)
{
    fso *u = dyn_union_fso(make_source(trie({{"ab", 5}})), make_source(trie({{"ac", 7}})), 1);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(lazy_cache_of_fso(u)->built_states, 0u);
    // Asking for a type builds the state itself but not its transitions, so built_states goes from
    // 0 to 1 while expansions stays 0.
    EXPECT_EQ(u->slots.stateType(u, 0), 0);
    EXPECT_EQ(lazy_cache_of_fso(u)->built_states, 1u);
    EXPECT_EQ(lazy_cache_of_fso(u)->expansions, 0u);
    const auto from0 = steps_of(u, 0);
    // Both operands leave their start on 'a', and the union must merge these into one step to a
    // pair holding both targets. Two separate steps would make the result nondeterministic.
    ASSERT_EQ(from0.size(), 1u);
    EXPECT_EQ(from0[0].first, std::vector<uint32_t>{'a'});
    EXPECT_EQ(lazy_cache_of_fso(u)->built_states, 2u);
    EXPECT_EQ(dyn_union_of_fso(u)->pairs.sides[from0[0].second], std::make_pair(1u, 1u));   // both targets
    steps_of(u, 0);
    EXPECT_EQ(lazy_cache_of_fso(u)->expansions, 1u);   // built once
    // ac is only the second operand's: its pair has no first side and the second's type.
    EXPECT_EQ(words_of(u, 3), (WordMap{{word_of("ab"), 5}, {word_of("ac"), 7}}));
    rm_fsobject(u);
}

TEST(DynUnion, AStateFinalInBothTakesTheFirstOperandsType)
{
    // "a" is final in both operands, with 3 and 9, and keeps 3. "ab" and "b" are each accepted by
    // one operand and keep that operand's type, 4 and 6.
    fso *u = dyn_union_fso(make_source(trie({{"a", 3}, {"ab", 4}})), make_source(trie({{"a", 9}, {"b", 6}})), 1);
    EXPECT_EQ(words_of(u, 3), (WordMap{{word_of("a"), 3}, {word_of("ab"), 4}, {word_of("b"), 6}}));
    rm_fsobject(u);
}

TEST(DynUnion, ABoundedCacheIsEmptiedPastItsBoundAndNumbersRestart)
{
    fso *u = dyn_union_with_reset_type_fso(make_source(trie({{"abcdef", 5}})), make_source(trie({{"abx", 7}})), 1,
                                           RESET_BOUND_DUF, 3);
    const WordMap want = words_of(u, 7);
    // The shared path gives the start, a and ab; then abc, abcd, abcde and abcdef follow the first
    // operand alone and abx the second alone: 3 + 4 + 1 = 8 states.
    EXPECT_EQ(lazy_cache_of_fso(u)->cache->nb_states, 8u);
    // Eight states exceed the bound of 3, so the reset empties the cache. The pair table has to go
    // with it, because it is indexed by state number and the numbers start again from 0.
    u->slots.resetXFSO(u);
    EXPECT_EQ(lazy_cache_of_fso(u)->cache->nb_states, 0u);
    EXPECT_TRUE(dyn_union_of_fso(u)->pairs.sides.empty());
    // Three states are within the bound: a request keeps them.
    steps_of(u, 0);
    steps_of(u, 1);
    // Walking state 0 builds 0 and its target 1, and walking 1 adds one more. A count equal to the
    // bound is not past it, so the next reset keeps all three.
    EXPECT_EQ(lazy_cache_of_fso(u)->cache->nb_states, 3u);
    u->slots.resetXFSO(u);
    EXPECT_EQ(lazy_cache_of_fso(u)->cache->nb_states, 3u);
    EXPECT_EQ(words_of(u, 7), want);
    rm_fsobject(u);
}

TEST(DynUnion, WrittenAndReadBackIsEmptyWithTheSamePolicyAndFlag)
{
    for (int unify : {1, 0}) {
        fso *u = dyn_union_with_reset_type_fso(make_source(trie({{"ab", 5}})), make_source(trie({{"b", 7}})), unify,
                                               RESET_NORESET_DUF, 12);
        // This walk fills the cache before writing, so the zero count after reading shows that
        // built states are not carried through the file.
        const WordMap want = words_of(u, 3);
        FILE *stream = tmpfile();
        ASSERT_EQ(write_fso_stream(stream, u), 1);
        const long size = ftell(stream);
        rewind(stream);
        fso *back = read_fsobject(stream);
        ASSERT_NE(back, nullptr);
        const dyn_union_record *r = dyn_union_of_fso(back);
        EXPECT_EQ(r->lazy.cache->nb_states, 0u);
        EXPECT_EQ(r->lazy.reset_type, RESET_NORESET_DUF);
        EXPECT_EQ(r->lazy.reset_bound, 12u);
        EXPECT_EQ(r->same_alph, dyn_union_of_fso(u)->same_alph);
        // The words can only match if the operands were stored along with the policy, since the
        // reread union starts with no built state.
        EXPECT_EQ(words_of(back, 3), want);
        rm_fsobject(back);
        // Every shorter body is refused with an error, nothing left behind.
        std::string bytes(static_cast<size_t>(size), '\0');
        rewind(stream);
        ASSERT_EQ(fread(bytes.data(), 1, bytes.size(), stream), bytes.size());
        fclose(stream);
        // The cuts run from an empty stream to one byte short of the whole. The full length is
        // left out because it reads successfully.
        for (size_t cut = 0; cut < bytes.size(); cut++) {
            qv_test::ErrorRecorder errors;
            FILE *in = qv_test::stream_of(bytes.substr(0, cut));
            EXPECT_EQ(read_fsobject(in), nullptr) << cut;
            p_fclose(in);
        }
        rm_fsobject(u);
    }
}

TEST(DynUnion, OperandsOfDifferentBandCountsAreRefused)
{
    qv_test::ErrorRecorder errors;
    Table two;
    two.dim = 2;
    two.types = {5};
    fso *a = make_source(trie({{"a", 5}}));
    fso *b = make_source(two);
    EXPECT_EQ(dyn_union_fso(a, b, 1), nullptr);
    EXPECT_NE(errors.last().find("same band count (1 and 2)"), std::string::npos) << errors.last();
    rm_fsobject(a);   // a refused union leaves its operands to the caller
    rm_fsobject(b);
}

// The type the lazy union gives a word: the first operand's when it accepts it, else the second's.
int32_t union_type_of(const WordMap &a, const WordMap &b, const Word &w)
{
    auto in_a = a.find(w);
    if (in_a != a.end())
        return in_a->second;
    auto in_b = b.find(w);
    return in_b != b.end() ? in_b->second : 0;
}

TEST(DynUnion, RandomDeterministicAutomataUniteLazilyAsEagerly)
{
    std::mt19937 rng(777);
    for (int round = 0; round < 60; round++) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        const uint32_t dim = 1 + round % 2;
        const Table ta = random_table(rng, dim, 2 + round % 6, dim == 1 ? 3 : 2, false, true);
        // Using round / 2 lets the second operand take each value from 2 to 7 with either band
        // count, while round % 6 ties the first to even values for one band and odd ones for two.
        // Round 7, for example, passes 3 and 5 with two bands.
        const Table tb = random_table(rng, dim, 2 + (round / 2) % 6, dim == 1 ? 3 : 2, false, true);
        fso *a = make_source(ta), *b = make_source(tb);
        const WordMap wa = words_of(a, 5), wb = words_of(b, 5);
        fso *eager = union_fso(a, b);
        ASSERT_NE(eager, nullptr);
        const WordMap eager_words = words_of(eager, 5);
        rm_fsobject(eager);
        // The lazy union takes over a and b, so it comes after the eager union and the word maps,
        // which still need them.
        fso *lazy = dyn_union_fso(a, b, 1);
        const WordMap lazy_words = words_of(lazy, 5);
        // Equal sizes, together with each lazy word being found in the eager map, prove that the
        // two word sets are the same. Types are checked against the operands' own maps instead of
        // the eager result.
        ASSERT_EQ(lazy_words.size(), eager_words.size());
        for (const auto &[w, type] : lazy_words) {
            EXPECT_EQ(eager_words.count(w), 1u);
            EXPECT_EQ(type, union_type_of(wa, wb, w));
        }
        rm_fsobject(lazy);   // the union held the operands' only use
    }
}

}  // namespace
