// Tests of the lazy intersection: pairs built as walked, final types, epsilon and default
// letters, final outputs, the reset policy, the buffer form, the file form, and randomized
// comparisons with the eager product inter_match_1_fso.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <tuple>

#include "qvfs/algo/fso_dyn_inter.h"
#include "qvfs/algo/fso_inter.h"
#include "qvfs/algo/fso_lazy.h"
#include "qvfs/algo/fso_model.h"
#include "qvfs/core/fso_file.h"
#include "qvfs/tests/fso_lazy_test_support.h"
#include "qvfs/tests/qvfs_test_support.h"

namespace {

using namespace fso_lazy_test;

constexpr uint32_t ONE_BAND[] = {0, 0, DIF_BANDS_END};   // the first operand's band 0

// Every path of at most max_length steps from state 0 that ends in a final state: its
// labels and the types met at its end (several paths may spell one word).
using PathMap = std::map<Word, std::set<int32_t>>;
void paths_from(fso *f, uint32_t s, Word &prefix, uint32_t max_length, PathMap &out)
{
    const int32_t type = f->slots.stateType(f, s);
    if (type != 0)
        out[prefix].insert(type);
    if (prefix.size() == max_length)
        return;
    for (const auto &[L, target] : steps_of(f, s)) {
        prefix.push_back(L);
        paths_from(f, target, prefix, max_length, out);
        prefix.pop_back();
    }
}
PathMap paths_of(fso *f, uint32_t max_length)
{
    PathMap out;
    Word prefix;
    if (f->nb_states != 0)
        paths_from(f, 0, prefix, max_length, out);
    return out;
}

// The words of the paths without their epsilon letters (one band).
std::map<Word, std::set<int32_t>> words_without(const PathMap &paths, uint32_t epsilon)
{
    std::map<Word, std::set<int32_t>> out;
    for (const auto &[path, types] : paths) {
        Word w;
        for (const auto &L : path)
            if (L[0] != epsilon)
                w.push_back(L);
        out[w].insert(types.begin(), types.end());
    }
    return out;
}

const dyn_inter_record *record(fso *f) { return dyn_inter_of_fso(f); }

TEST(DynInter, IntersectsTwoWordListsAsWalked)
{
    fso *x = dyn_inter_match_1(make_source(trie({{"ab", 5}, {"ac", 6}})), make_source(trie({{"ac", 7}, {"ad", 8}})),
                               1, 0, 0, ONE_BAND);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->slots.spaceDim(x), 1u);
    EXPECT_EQ(lazy_cache_of_fso(x)->built_states, 0u);
    EXPECT_EQ(x->slots.stateType(x, 0), 0);
    EXPECT_EQ(lazy_cache_of_fso(x)->built_states, 1u);   // state 0 and no transition
    EXPECT_EQ(lazy_cache_of_fso(x)->expansions, 0u);
    const auto from0 = steps_of(x, 0);
    ASSERT_EQ(from0.size(), 1u);
    EXPECT_EQ(lazy_cache_of_fso(x)->built_states, 2u);
    steps_of(x, 0);
    EXPECT_EQ(lazy_cache_of_fso(x)->expansions, 1u);   // built once
    EXPECT_EQ(words_of(x, 4), (WordMap{{word_of("ac"), 6}}));   // the first operand's type
    EXPECT_EQ(internal_fso3_dyn_inter_fso(x)->nb_states, 3u);   // (0,0), (1,1), (3,2)
    rm_fsobject(x);
}

TEST(DynInter, APairReachedTwiceFromOneStateIsOneStateWithTwoTransitions)
{
    Table two_ways;
    two_ways.types = {0, 4};
    two_ways.trans = {{0, {'a'}, 1}, {0, {'b'}, 1}};
    fso *x = dyn_inter_match_1(make_source(two_ways), make_source(two_ways), 1, 0, 0, ONE_BAND);
    const auto from0 = steps_of(x, 0);
    ASSERT_EQ(from0.size(), 2u);
    EXPECT_EQ(from0[0].second, from0[1].second);
    EXPECT_EQ(record(x)->pairs.sides.size(), 2u);
    EXPECT_EQ(x->slots.stateType(x, from0[0].second), 4);
    rm_fsobject(x);
}

TEST(DynInter, TheSecondOperandsEpsilonMoveReachesAFinalPair)
{
    Table first;   // accepts the empty word only
    first.types = {3};
    Table second;
    second.types = {0, 9};
    second.epsilon = 0;
    second.trans = {{0, {0}, 1}};
    fso *x = dyn_inter_match_1(make_source(first), make_source(second), 1, 0, 0, ONE_BAND);
    EXPECT_EQ(x->slots.stateType(x, 0), 0);
    const auto from0 = steps_of(x, 0);
    ASSERT_EQ(from0.size(), 1u);
    // The first operand's band has no epsilon letter: the second's labels the move.
    EXPECT_EQ(from0[0].first, std::vector<uint32_t>{0});
    EXPECT_EQ(x->slots.props(x)->epsilon[0], 0u);
    EXPECT_EQ(record(x)->pairs.sides[from0[0].second], std::make_pair(0u, 1u));
    EXPECT_EQ(x->slots.stateType(x, from0[0].second), 3);
    rm_fsobject(x);
}

TEST(DynInter, FinalOutputsLeadFromAFinalPairToTheEndState)
{
    // The first operand: 0 -1-> 1 (final, output 9 on its band); the second accepts 1 and
    // keeps no outputs, and asks for them (global P).
    mul_l4 *m = init_mul_l4(4, 1);
    fso *a = mul_l4_to_fsobject(m);
    a->slots.addState(a);
    a->slots.addState(a);
    a->slots.setStateType(a, 1, 3);
    const uint32_t one[1] = {1};
    a->slots.addTrans(a, 0, one, 1);
    add_rho_mul_l4(m, 1, 0, 9);
    Table just1;
    just1.types = {0, 5};
    just1.trans = {{0, {1}, 1}};
    fso *b = make_source(just1);
    b->slots.props(b)->global_p = 1;
    const uint32_t both[] = {0, 0, 1, 0, DIF_BANDS_END};
    fso *x = dyn_inter_match_1(a, b, 1, 0, 0, both);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->slots.stateType(x, 0), 0);
    const auto from0 = steps_of(x, 0);
    ASSERT_EQ(from0.size(), 1u);
    const uint32_t s = from0[0].second;
    EXPECT_EQ(x->slots.stateType(x, s), 0);   // the outputs carry the word's end
    const auto from_s = steps_of(x, s);
    ASSERT_EQ(from_s.size(), 1u);
    // Band 0 the first output of the first operand; band 1 the second's epsilon letter.
    EXPECT_EQ(from_s[0].first, (std::vector<uint32_t>{9, QV_NONE}));
    EXPECT_EQ(from_s[0].second, record(x)->end_state);
    EXPECT_EQ(x->slots.stateType(x, from_s[0].second), FSO_FINAL);
    EXPECT_TRUE(steps_of(x, from_s[0].second).empty());
    steps_of(x, s);
    EXPECT_EQ(internal_fso3_dyn_inter_fso(x)->nb_transitions, 2u);   // the output step once
    rm_fsobject(x);
}

// A one-band source whose band 0 has the default letter d, and the trash state t if given.
fso *with_default(const Table &t, uint32_t d, uint32_t trash = QV_NONE)
{
    fso *f = make_source(t);
    props *p = f->slots.props(f);
    p->defaults[0] = d;
    p->default_band = 0;
    p->trash_state = trash;
    p->deterministic = PROP_UNKNOWN;
    return f;
}

TEST(DynInter, ADefaultTransitionReadsWhatTheOtherSideSpellsOut)
{
    constexpr uint32_t D = 100;
    Table only_default;   // 0 -D-> 1 (final)
    only_default.types = {0, 6};
    only_default.trans = {{0, {D}, 1}};
    fso *x = dyn_inter_match_1(with_default(only_default, D), make_source(trie({{"b", 2}})), 1, 0, 0, ONE_BAND);
    EXPECT_EQ(words_of(x, 3), (WordMap{{word_of("b"), 6}}));
    const props *p = x->slots.props(x);
    EXPECT_EQ(p->default_band, 0u);
    EXPECT_EQ(p->defaults[0], D);
    rm_fsobject(x);

    // The other way round, and a target at the first operand's trash state goes to the
    // result's trash state 1, which has no transitions.
    Table first;   // 0 -a-> 1 (final), 0 -c-> 2 (trash, loops)
    first.types = {0, 6, 0};
    first.trans = {{0, {'a'}, 1}, {0, {'c'}, 2}, {2, {'c'}, 2}};
    Table second;   // 0 -D-> 1 (final)
    second.types = {0, 8};
    second.trans = {{0, {D}, 1}};
    x = dyn_inter_match_1(with_default(first, D, 2), with_default(second, D), 1, 0, 0, ONE_BAND);
    EXPECT_EQ(words_of(x, 3), (WordMap{{word_of("a"), 6}}));
    EXPECT_EQ(x->slots.props(x)->trash_state, 1u);
    const auto from0 = steps_of(x, 0);
    ASSERT_EQ(from0.size(), 2u);
    EXPECT_EQ(from0[1].first, std::vector<uint32_t>{'c'});
    EXPECT_EQ(from0[1].second, 1u);
    EXPECT_TRUE(steps_of(x, 1).empty());
    rm_fsobject(x);
}

TEST(DynInter, ResetPoliciesEmptyTheCacheAsTheyTell)
{
    struct Case {
        uint32_t reset_type;
        uint32_t walked;    // states built before the request
        bool emptied;
    };
    // A chain of 12 letters: state k is reached after k expansions.
    const std::string chain = "abcdefghijkl";
    const Case cases[] = {{RESET_FULL_DIF, 3, true},   {7, 3, true},   // any other value is a full reset
                          {RESET_BOUND_DIF, 8, false}, {RESET_BOUND_DIF, 11, true},
                          {RESET_NORESET_DIF, 11, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.reset_type << " walked " << c.walked);
        fso *x = dyn_inter_match_1_with_reset_type_fso(make_source(trie({{chain, 5}})),
                                                       make_source(trie({{chain, 6}, {"ab", 7}})), 1, 0, 0,
                                                       ONE_BAND, c.reset_type, 10);
        for (uint32_t s = 0; s + 1 < c.walked; s++)
            steps_of(x, s);
        ASSERT_EQ(lazy_cache_of_fso(x)->cache->nb_states, c.walked);
        x->slots.resetXFSO(x);
        EXPECT_EQ(lazy_cache_of_fso(x)->cache->nb_states, c.emptied ? 0u : c.walked);
        EXPECT_EQ(record(x)->pairs.sides.empty(), c.emptied);
        // Numbering restarts at the initial pair; the language is the same.
        EXPECT_EQ(words_of(x, 13), (WordMap{{word_of(chain), 5}}));
        EXPECT_EQ(record(x)->pairs.sides[0], std::make_pair(0u, 0u));
        rm_fsobject(x);
    }
}

TEST(DynInter, WrittenAndReadBackIsEmptyWithTheSamePolicyAndBands)
{
    // A two-band first operand matched on its band 1; the result takes the second's band
    // 0 and the first's band 0.
    Table pairs_of_letters;
    pairs_of_letters.dim = 2;
    pairs_of_letters.types = {0, 5};
    pairs_of_letters.trans = {{0, {'x', 'a'}, 1}, {0, {'y', 'b'}, 1}};
    const uint32_t bands[] = {1, 0, 0, 0, DIF_BANDS_END};
    for (int unify : {1, 0}) {
        fso *x = dyn_inter_match_1_with_reset_type_fso(make_source(pairs_of_letters), make_source(trie({{"b", 7}})),
                                                       unify, 1, 0, bands, RESET_BOUND_DIF, 12);
        ASSERT_NE(x, nullptr);
        const WordMap want = words_of(x, 3);
        EXPECT_EQ(want, (WordMap{{Word{{'b', 'y'}}, 5}}));
        FILE *stream = tmpfile();
        ASSERT_EQ(write_fso_stream(stream, x), 1);
        const long size = ftell(stream);
        rewind(stream);
        fso *back = read_fsobject(stream);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->type, FSO_DYN_INTER);
        EXPECT_EQ(back->nb_states, QV_NONE);
        const dyn_inter_record *r = record(back);
        EXPECT_EQ(r->lazy.cache->nb_states, 0u);
        EXPECT_EQ(r->lazy.reset_type, RESET_BOUND_DIF);
        EXPECT_EQ(r->lazy.reset_bound, 12u);
        EXPECT_EQ(r->same_alph, record(x)->same_alph);
        EXPECT_EQ(r->b1, 1u);
        EXPECT_EQ(r->b2, 0u);
        EXPECT_EQ(r->bands, std::vector<uint32_t>(bands, bands + 5));
        EXPECT_EQ(words_of(back, 3), want);
        rm_fsobject(back);
        // Every shorter body is refused with an error, nothing left behind.
        std::string bytes(static_cast<size_t>(size), '\0');
        rewind(stream);
        ASSERT_EQ(fread(bytes.data(), 1, bytes.size(), stream), bytes.size());
        p_fclose(stream);
        for (size_t cut = 0; cut < bytes.size(); cut++) {
            qv_test::ErrorRecorder errors;
            FILE *in = qv_test::stream_of(bytes.substr(0, cut));
            EXPECT_EQ(read_fsobject(in), nullptr) << cut;
            p_fclose(in);
        }
        // A band list that is not closed, or closed twice, or names a band no operand has.
        const size_t list_at = bytes.size() - 4 * 5;
        for (const auto &[at, value, message] :
             std::vector<std::tuple<size_t, uint32_t, std::string>>{{list_at + 16, 7, "not closed"},
                                                                    {list_at + 8, DIF_BANDS_END, "closed twice"},
                                                                    {list_at + 4, 3, "a band the operand lacks"},
                                                                    {list_at - 4, 4, "impossible band list length"}}) {
            std::string bad = bytes;
            for (int k = 0; k < 4; k++)
                bad[at + k] = static_cast<char>((value >> (8 * k)) & 0xff);
            qv_test::ErrorRecorder errors;
            FILE *in = qv_test::stream_of(bad);
            EXPECT_EQ(read_fsobject(in), nullptr) << message;
            EXPECT_NE(errors.last().find(message), std::string::npos) << errors.last();
            p_fclose(in);
        }
        rm_fsobject(x);
    }
}

TEST(DynInter, BandsTheOperandsLackAreRefusedAndTheOperandsLeftAlone)
{
    struct Case {
        uint32_t b1, b2;
        std::vector<uint32_t> bands;
        const char *message;
    };
    const Case cases[] = {
        {1, 0, {0, 0, DIF_BANDS_END}, "a matched band the operand lacks"},
        {0, 0, {2, 0, DIF_BANDS_END}, "names an operand other than 0 and 1"},
        {0, 0, {1, 1, DIF_BANDS_END}, "a band the operand lacks"},
        {0, 0, {0, DIF_BANDS_END}, "names an operand other than 0 and 1"},
        {0, 0, {DIF_BANDS_END}, "an empty band list"},
    };
    fso *a = make_source(trie({{"a", 5}}));
    fso *b = make_source(trie({{"a", 6}}));
    for (const Case &c : cases) {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(dyn_inter_match_1(a, b, 1, c.b1, c.b2, c.bands.data()), nullptr);
        EXPECT_NE(errors.last().find(c.message), std::string::npos) << errors.last();
        EXPECT_EQ(a->count, 0u);
        EXPECT_EQ(b->count, 0u);
    }
    rm_fsobject(a);
    rm_fsobject(b);
}

TEST(DynInter, ABufferTakesNewOperandsAndGivesTheOldOnesBack)
{
    fso *old1 = make_source(trie({{"ab", 5}}));
    old1->count++;   // the test's own use, to watch it
    fso *x = dyn_inter_match_1(old1, make_source(trie({{"ab", 6}})), 1, 0, 0, ONE_BAND);
    EXPECT_EQ(words_of(x, 3), (WordMap{{word_of("ab"), 5}}));
    EXPECT_EQ(old1->count, 2u);
    ASSERT_EQ(dyn_inter_match_1_fso_buff(x, make_source(trie({{"cd", 3}})), make_source(trie({{"cd", 4}, {"c", 1}})),
                                         1, 0, 0, ONE_BAND),
              x);
    EXPECT_EQ(old1->count, 1u);
    EXPECT_EQ(words_of(x, 3), (WordMap{{word_of("cd"), 3}}));
    // The clear slot gives the operands back: nothing is left to walk.
    x->slots.clear(x);
    EXPECT_EQ(x->slots.stateType(x, 0), 0);
    EXPECT_EQ(steps_of(x, 0).size(), 0u);
    {
        qv_test::ErrorRecorder errors;
        FILE *stream = tmpfile();
        EXPECT_EQ(write_fso_stream(stream, x), 0);
        EXPECT_NE(errors.last().find("no operands to write"), std::string::npos);
        fclose(stream);
        fso *other = make_source(trie({{"a", 1}}));
        EXPECT_EQ(dyn_inter_match_1_fso_buff(other, old1, old1, 1, 0, 0, ONE_BAND), nullptr);
        EXPECT_NE(errors.last().find("not a lazy intersection"), std::string::npos);
        rm_fsobject(other);
    }
    // The same operand twice, one of them the buffer's last: the use held is not lost.
    ASSERT_EQ(dyn_inter_match_1_fso_buff(x, old1, old1, 1, 0, 0, ONE_BAND), x);
    ASSERT_EQ(dyn_inter_match_1_fso_buff(x, old1, old1, 1, 0, 0, ONE_BAND), x);
    EXPECT_EQ(old1->count, 3u);
    EXPECT_EQ(words_of(x, 3), (WordMap{{word_of("ab"), 5}}));
    rm_fsobject(x);
    EXPECT_EQ(old1->count, 1u);
    rm_fsobject(old1);
}

// Random automata with default letters on band 0 of one or both operands and some trash states.
void add_defaults(std::mt19937 &rng, Table &t, uint32_t d)
{
    std::uniform_int_distribution<int> coin(0, 2);
    for (Tr &tr : t.trans)
        if (coin(rng) == 0 && tr.labels[0] != t.epsilon)
            tr.labels[0] = d;
}

// The result of the eager product of the same operands and bands.
fso *eager_of(fso *a, fso *b, uint32_t b1, uint32_t b2, const std::vector<uint32_t> &bands)
{
    std::vector<inter_band> map;
    std::vector<alph_o *> alphabets;
    for (size_t i = 0; i + 1 < bands.size(); i += 2) {
        map.push_back({bands[i], bands[i + 1]});
        fso *side = bands[i] == 0 ? a : b;
        alphabets.push_back(side->slots.getAlph(side, bands[i + 1]));
    }
    fso *r = init_fso_from_model(static_cast<uint32_t>(map.size()), alphabets.data(), 1);
    inter_match_1_fso(r, a, b, b1, b2, map.data(), nullptr);
    return r;
}

TEST(DynInter, RandomAutomataIntersectLazilyAsEagerly)
{
    std::mt19937 rng(4145);
    constexpr uint32_t D = 50;
    for (int round = 0; round < 120; round++) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        const bool two_bands = round % 3 == 2;
        // Epsilon letters on both operands, on one only (which one alternates), or on neither.
        const bool with_epsilon = round % 4 == 1 || round % 4 == 3;
        const bool epsilon_a = with_epsilon && (round % 4 == 1 || round % 8 == 3);
        const bool epsilon_b = with_epsilon && (round % 4 == 1 || round % 8 == 7);
        const int defaults = round % 5;   // 0, 1, 2: none; 3: the first; 4: both
        const uint32_t dim1 = two_bands ? 2 : 1;
        Table ta = random_table(rng, dim1, 2 + round % 5, 2, epsilon_a, false);
        Table tb = random_table(rng, 1, 2 + (round / 3) % 5, 2, epsilon_b, false);
        // Half the states final, the second operand's of its own type, so that words meet.
        for (Table *t : {&ta, &tb}) {
            for (int32_t &type : t->types)
                type = rng() % 2 == 0 ? 0 : t == &ta ? 3 + static_cast<int32_t>(rng() % 2) : 7;
            t->trans.push_back({0, std::vector<uint32_t>(t->dim, 1), 1});   // a way out of state 0
        }
        if (defaults >= 3)
            add_defaults(rng, ta, D);
        if (defaults == 4)
            add_defaults(rng, tb, D);
        fso *a = defaults >= 3 ? with_default(ta, D, round % 2 == 0 ? 1 : QV_NONE) : make_source(ta);
        fso *b = defaults == 4 ? with_default(tb, D) : make_source(tb);
        if (dim1 == 2 && defaults >= 3) {   // a two-band default band: band 0 of both bands' letters
            a->slots.props(a)->defaults[1] = QV_NONE;
        }
        if (round % 7 == 3)
            a->slots.props(a)->global_p = 1;   // final outputs (epsilon letters here)
        // Two bands: the transducer's band 1 read against b, the result its band 0 then b's.
        const uint32_t b1 = two_bands ? 1 : 0;
        const std::vector<uint32_t> bands =
            two_bands ? std::vector<uint32_t>{0, 0, 1, 0, DIF_BANDS_END} : std::vector<uint32_t>{0, 0, DIF_BANDS_END};
        fso *eager = eager_of(a, b, b1, 0, bands);
        const PathMap eager_paths = paths_of(eager, 6);
        fso *lazy = dyn_inter_match_1(a, b, 1, b1, 0, bands.data());
        ASSERT_NE(lazy, nullptr);
        EXPECT_EQ(lazy_cache_of_fso(lazy)->built_states, 0u);
        EXPECT_EQ(paths_of(lazy, 6), eager_paths);
        // The letter the lone moves carry is the one the result names as its epsilon.
        for (uint32_t k = 0; k < eager->slots.spaceDim(eager); k++)
            EXPECT_EQ(lazy->slots.props(lazy)->epsilon[k], eager->slots.props(eager)->epsilon[k]) << "band " << k;
        // Walked whole it holds the eager product's states and transitions.
        walk_all(lazy);
        EXPECT_EQ(internal_fso3_dyn_inter_fso(lazy)->nb_states, eager->nb_states);
        EXPECT_EQ(internal_fso3_dyn_inter_fso(lazy)->nb_transitions, eager->nb_transitions);
        if (!two_bands && defaults < 3 && round % 7 != 3) {
            // One band: the words are those of both operands, with the first one's types.
            const uint32_t eps = with_epsilon ? 0 : QV_NONE;
            const auto got = words_without(paths_of(lazy, 6), eps);
            const auto in_a = words_without(paths_of(a, 6), eps), in_b = words_without(paths_of(b, 6), eps);
            for (const auto &[w, types] : got) {
                ASSERT_EQ(in_a.count(w), 1u);
                EXPECT_EQ(in_b.count(w), 1u);
                for (int32_t t : types)
                    EXPECT_EQ(in_a.at(w).count(t), 1u);
            }
            const auto short_a = words_without(paths_of(a, 3), eps), short_b = words_without(paths_of(b, 3), eps);
            for (const auto &[w, types] : short_a)
                EXPECT_TRUE(short_b.count(w) == 0 || got.count(w) == 1) << "a word of both is missing";
        }
        rm_fsobject(eager);
        rm_fsobject(lazy);   // the intersection held the operands' only use
    }
}

}  // namespace
