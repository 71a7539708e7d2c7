// Tests of the lazy determinisation: laziness, reset policies, epsilon closures, file form,
// access types and the direct label table, and a randomized comparison with the eager
// determinisation.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "qvfs/algo/fso_det.h"
#include "qvfs/algo/fso_dyn_det.h"
#include "qvfs/algo/fso_dyn_det_dla.h"
#include "qvfs/algo/fso_lazy.h"
#include "qvfs/algo/fso_model.h"
#include "qvfs/alph/alph_kinds.h"
#include "qvfs/core/fso_file.h"
#include "qvfs/tests/fso_lazy_test_support.h"
#include "qvfs/tests/qvfs_test_support.h"
#include "qvstd/d_string.h"
#include "zade/alph_o.h"

namespace {

using namespace fso_lazy_test;

// The chain 0 -a-> 1 -b-> 2 ... over n letters, its last state final.
Table chain(uint32_t n)
{
    // n letters need n + 1 states. The one accepted word starts at 'a' and wraps after 'z':
    // chain(3) accepts abc with type 5.
    Table t;
    for (uint32_t s = 0; s <= n; s++)
        t.types.push_back(s == n ? 5 : 0);
    for (uint32_t s = 0; s < n; s++)
        t.trans.push_back({s, {'a' + s % 26}, s + 1});
    return t;
}

// Two paths on a from state 0 (a non-deterministic start), the words ab and ac.
Table two_paths()
{
    // The word ab ends in type 5 and ac in type 7, so a test can tell from the type which path was
    // read. Determinised, the two a transitions become one, to the set {1, 2}.
    Table t;
    t.types = {0, 0, 0, 5, 7};
    t.trans = {{0, {'a'}, 1}, {0, {'a'}, 2}, {1, {'b'}, 3}, {2, {'c'}, 4}};
    return t;
}

// Gives a view into the automaton's own cache, not a copy: the counters are current at each call,
// and the reference must not be used after rm_fsobject.
const lazy_cache &cache_of(fso *f) { return *lazy_cache_of_fso(f); }

TEST(DynDet, StateTypeOfStateZeroBuildsOnlyStateZero)
{
    fso *d = dyn_det_fso(nullptr, make_source(two_paths()), DDF_ACCESS_LABEL_SET, nullptr);
    ASSERT_NE(d, nullptr);
    // Creating the automaton builds nothing, not even the start state; the type request below is
    // what builds it.
    EXPECT_EQ(cache_of(d).built_states, 0u);
    EXPECT_EQ(d->slots.stateType(d, 0), 0);
    EXPECT_EQ(cache_of(d).built_states, 1u);
    // The type comes from the members of the set alone, so state 0 is built but not expanded and
    // no transition is stored.
    EXPECT_EQ(cache_of(d).expansions, 0u);
    EXPECT_EQ(cache_of(d).cache->nb_transitions, 0u);
    EXPECT_EQ(d->nb_states, QV_NONE);   // not counted
    rm_fsobject(d);
}

TEST(DynDet, BuildsStatesOnlyAsTheyAreWalkedAndEachOnce)
{
    fso *d = dyn_det_fso(nullptr, make_source(two_paths()), DDF_ACCESS_LABEL_SET, nullptr);
    auto from0 = steps_of(d, 0);
    ASSERT_EQ(from0.size(), 1u);   // a once, to the set {1, 2}
    // Two states so far: the start set {0} and the target {1, 2}, which is built as soon as a
    // transition leads to it but is expanded only when walked itself.
    EXPECT_EQ(cache_of(d).built_states, 2u);
    EXPECT_EQ(cache_of(d).expansions, 1u);
    EXPECT_EQ(steps_of(d, 0), from0);   // asked again: nothing more built
    EXPECT_EQ(cache_of(d).built_states, 2u);
    EXPECT_EQ(cache_of(d).expansions, 1u);
    auto from1 = steps_of(d, from0[0].second);
    EXPECT_EQ(from1.size(), 2u);
    // Walking {1, 2} adds {3} on b and {4} on c, which takes the built states from 2 to 4 with one
    // more expansion.
    EXPECT_EQ(cache_of(d).built_states, 4u);
    EXPECT_EQ(cache_of(d).expansions, 2u);
    d_string *text = init_d_string(10);
    EXPECT_STREQ(get_buff_d_string(stateLabel_dyn_det_fso(d, text, from0[0].second)), "(1,2)");
    free_d_string(text);
    // No state that is not built has transitions; numbers past the cache are none.
    EXPECT_EQ(steps_of(d, 0x3FFFFF).size(), 0u);
    // A number past the cache has type 0, as a state that is not final would, and asking for it is
    // no error.
    EXPECT_EQ(d->slots.stateType(d, 0x3FFFFF), 0);
    rm_fsobject(d);
}

// One request for a reset: the policy, how many states exist when it comes, and whether the cache
// must be empty afterwards.
struct ResetCase {
    uint32_t type, bound, walked;   // policy, bound, states built before the request
    bool emptied;
};
// With bound 10, 8 states are kept and 11 are dropped under the bound policy, while the no-reset
// policy keeps 11 whatever the bound. A bound of QV_NONE is never passed. The unknown policy 77
// acts like the full reset and empties even 3 states.
const ResetCase kResets[] = {
    {RESET_BOUND_DDF, 10, 8, false}, {RESET_BOUND_DDF, 10, 11, true}, {RESET_NORESET_DDF, 10, 11, false},
    {RESET_NORESET_DDF, QV_NONE, 3, false}, {RESET_FULL_DDF, QV_NONE, 3, true}, {77, 10, 3, true},
    {RESET_BOUND_DDF, QV_NONE, 11, false},
};

TEST(DynDet, ResetRequestsFollowThePolicy)
{
    for (const ResetCase &c : kResets) {
        SCOPED_TRACE(testing::Message() << c.type << " bound " << c.bound << " with " << c.walked);
        // The chain has 13 states, more than the largest walk of 11, so the walk never runs out of
        // new states to build.
        fso *d = dyn_det_with_reset_type_fso(nullptr, make_source(chain(12)), c.type, c.bound,
                                             DDF_ACCESS_LABEL_SET, nullptr);
        // Walking state s of the chain builds state s + 1.
        for (uint32_t s = 0; s + 1 < c.walked; s++)
            steps_of(d, s);
        // The first walk builds states 0 and 1 and each later one adds a state, so walking 0 to
        // walked - 2 leaves exactly walked of them. The policy is judged on this number, hence the
        // hard stop if it is off.
        ASSERT_EQ(cache_of(d).cache->nb_states, c.walked);
        d->slots.resetXFSO(d);
        EXPECT_EQ(cache_of(d).cache->nb_states, c.emptied ? 0u : c.walked);
        // State 0 is there again at the next walk, rebuilt when the cache was emptied.
        EXPECT_EQ(steps_of(d, 0).size(), 1u);
        // built_states goes on counting across a reset. After emptying, walking state 0 builds it
        // and its successor again, so 11 becomes 13; when the cache was kept, state 0 was already
        // expanded and the count stands still.
        EXPECT_EQ(cache_of(d).built_states, c.emptied ? c.walked + 2 : c.walked);
        rm_fsobject(d);
    }
}

TEST(DynDet, EpsilonClosuresAreFollowedAndComputedOnce)
{
    // q0 -eps-> q1 (final), q1 -a-> q2, q2 -eps-> q3 -eps-> q2 (a cycle), q3 final.
    Table t;
    t.types = {0, 4, 0, 6};
    t.epsilon = 0;
    // Letter 0 is epsilon here. The closure of 0 is {0, 1} and that of 2 is {2, 3}; the cycle
    // between 2 and 3 must not keep the closure going.
    t.trans = {{0, {0}, 1}, {1, {'a'}, 2}, {2, {0}, 3}, {3, {0}, 2}, {3, {'b'}, 0}};
    fso *d = dyn_det_fso(nullptr, make_source(t), DDF_ACCESS_LABEL_SET, nullptr);
    EXPECT_EQ(d->slots.stateType(d, 0), 4);   // final through its closure
    auto from0 = steps_of(d, 0);
    ASSERT_EQ(from0.size(), 1u);
    // The epsilon label must not appear as a step: the a of q1 is all that leaves the start set.
    EXPECT_EQ(from0[0].first, std::vector<uint32_t>{'a'});
    EXPECT_EQ(d->slots.stateType(d, from0[0].second), 6);
    d_string *text = init_d_string(10);
    EXPECT_STREQ(get_buff_d_string(stateLabel_dyn_det_fso(d, text, from0[0].second)), "(2,3)");
    free_d_string(text);
    walk_all(d);
    const uint64_t closures = dyn_det_of_fso(d)->closures_computed;
    // There are four source states, so one closure for each is the most that can be needed,
    // however many sets contain it.
    EXPECT_LE(closures, 4u);
    // Walked again after a reset (type 1 resets at every request): no closure is computed again.
    d->slots.resetXFSO(d);
    // This makes the next check meaningful: the sets are really gone and must be rebuilt, while
    // the closures of the source states outlive the reset.
    EXPECT_EQ(cache_of(d).cache->nb_states, 0u);
    walk_all(d);
    EXPECT_EQ(dyn_det_of_fso(d)->closures_computed, closures);
    rm_fsobject(d);
}

// Writes f through its write slot and reads it back through the kind's reader.
fso *written_and_read(fso *f)
{
    // The caller must remove the automaton returned, and f stays its own. The checks are EXPECT
    // and not ASSERT because ASSERT returns without a value, which a function returning a pointer
    // does not allow.
    FILE *stream = tmpfile();
    EXPECT_EQ(write_fso_stream(stream, f), 1);
    rewind(stream);
    fso *back = read_fsobject(stream);
    fclose(stream);
    return back;
}

TEST(DynDet, WrittenAndReadBackIsEmptyWithTheSamePolicyAndAccess)
{
    struct Case { uint32_t type, bound, access; };
    for (const Case c : {Case{RESET_BOUND_DDF, 10, DDF_ACCESS_LABEL_SET}, Case{RESET_NORESET_DDF, QV_NONE, DDF_ACCESS_DIRECT},
                         Case{RESET_FULL_DDF, 3, DDF_ACCESS_CHOOSE}}) {
        SCOPED_TRACE(c.access);
        fso *d = dyn_det_with_reset_type_fso(nullptr, make_source(two_paths()), c.type, c.bound, c.access, nullptr);
        // Taking the words first fills the cache of d, so the empty cache found after reading
        // shows that built states are not carried through the file.
        const WordMap want = words_of(d, 4);
        fso *back = written_and_read(d);
        ASSERT_NE(back, nullptr);
        ASSERT_EQ(back->type, FSO_DYN_DET);
        const dyn_det_record *r = dyn_det_of_fso(back);
        // Must come before words_of(back, 4), which builds states in this cache.
        EXPECT_EQ(r->lazy.cache->nb_states, 0u);
        EXPECT_EQ(r->lazy.reset_type, c.type);
        EXPECT_EQ(r->lazy.reset_bound, c.bound);
        // Compared with what d settled on, not with c.access: for DDF_ACCESS_CHOOSE the record
        // holds the type chosen.
        EXPECT_EQ(r->access_type, dyn_det_of_fso(d)->access_type);
        EXPECT_EQ(back->nb_states, QV_NONE);
        // The determinisation still works after reading, so its source went through the file with
        // it: ab gives 5 and ac gives 7.
        EXPECT_EQ(words_of(back, 4), want);
        rm_fsobject(back);
        rm_fsobject(d);
    }
}

TEST(DynDet, TruncatedBodiesAreRefusedWithoutLeaks)
{
    fso *d = dyn_det_with_reset_type_fso(nullptr, make_source(two_paths()), RESET_BOUND_DDF, 10, DDF_ACCESS_DIRECT,
                                         nullptr);
    FILE *stream = tmpfile();
    ASSERT_EQ(write_fso_stream(stream, d), 1);
    const long size = ftell(stream);
    std::string bytes(static_cast<size_t>(size), '\0');
    rewind(stream);
    ASSERT_EQ(fread(bytes.data(), 1, bytes.size(), stream), bytes.size());
    fclose(stream);
    // Cuts the file at each length from 0 up to one byte short of the whole, so reading stops once
    // inside every field, and each time the reader must give null.
    for (size_t cut = 0; cut < bytes.size(); cut++) {
        // A recorder for each cut takes the messages of that refusal, apart from those of the
        // other cuts.
        qv_test::ErrorRecorder errors;
        FILE *in = qv_test::stream_of(bytes.substr(0, cut));
        fso *back = read_fsobject(in);
        p_fclose(in);
        EXPECT_EQ(back, nullptr) << cut;
        rm_fsobject(back);
    }
    rm_fsobject(d);
}

TEST(DynDet, AnIncorrectAccessTypeIsReportedAndThePlainPathServes)
{
    // Must exist before the automaton is made, since the message comes during creation.
    qv_test::ErrorRecorder errors;
    fso *d = dyn_det_fso(nullptr, make_source(two_paths()), 7, nullptr);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(errors.count(), 1u);
    EXPECT_NE(errors.last().find("error 0 init_dyn_det_fso.\n7 is an incorrect access_type.\n"), std::string::npos)
        << errors.last();
    // The wrong value is kept as given, yet no direct table is made, and both words, ab and ac,
    // are still found.
    EXPECT_EQ(dyn_det_of_fso(d)->access_type, 7u);
    EXPECT_EQ(dyn_det_of_fso(d)->direct, nullptr);
    EXPECT_EQ(words_of(d, 3).size(), 2u);
    rm_fsobject(d);
}

// A source of the given band alphabets with one state.
fso *source_over(std::vector<alph_o *> alphabets)
{
    // The new automaton holds the alphabets it kept; one it made anew leaves ours to us.
    fso *f = init_fso_from_model(static_cast<uint32_t>(alphabets.size()), alphabets.data(), 1);
    // An alphabet the new automaton holds is released with it, so removing that one here would
    // free it twice. Comparing pointers tells which of ours were not kept.
    for (uint32_t b = 0; b < alphabets.size(); b++)
        if (f->slots.getAlph(f, b) != alphabets[b])
            rm_alph_o(alphabets[b], 0);
    f->slots.addState(f);
    return f;
}

TEST(DynDet, TheAccessTypeIsChosenFromTheByteAlphabets)
{
    struct Case {
        const char *name;
        // The kinds describe the source; access and order are what the choice must come to. An
        // empty order stands for the cases without a direct table.
        std::vector<uint32_t> kinds;   // ALPH_CHAR or ALPH_INT per band
        uint32_t access;
        std::vector<uint32_t> order;
    };
    // Direct access is chosen for one or two bands when at least one has the byte alphabet. The
    // byte band leads the order: integers then bytes gives {1, 0}. Three bands get the label set
    // even if all are bytes.
    const Case cases[] = {
        {"one byte band", {ALPH_CHAR}, 1, {0}},
        {"one integer band", {ALPH_INT}, 0, {}},
        {"bytes then integers", {ALPH_CHAR, ALPH_INT}, 1, {0, 1}},
        {"integers then bytes", {ALPH_INT, ALPH_CHAR}, 1, {1, 0}},
        {"two integer bands", {ALPH_INT, ALPH_INT}, 0, {}},
        {"three bands", {ALPH_CHAR, ALPH_CHAR, ALPH_CHAR}, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<alph_o *> alphabets;
        for (uint32_t kind : c.kinds)
            alphabets.push_back(kind == ALPH_CHAR ? get_alp_ascii_alph_o(0) : new_alp_int_alph_o(ALP_INT_PLAIN));
        fso *d = dyn_det_fso(nullptr, source_over(alphabets), DDF_ACCESS_CHOOSE, nullptr);
        ASSERT_NE(d, nullptr);
        const dyn_det_record *r = dyn_det_of_fso(d);
        EXPECT_EQ(r->access_type, c.access);
        EXPECT_EQ(r->direct != nullptr, c.access == 1);
        if (c.access == 1) {
            EXPECT_EQ(r->direct->order, c.order);
        }
        // The choice also shows in the slots: with direct access firstTransX is the table's own
        // function, otherwise another one.
        EXPECT_EQ(d->slots.firstTransX == firstTransX_dyn_det_fso_dla, c.access == 1);
        rm_fsobject(d);
    }
}

TEST(DynDet, DirectAccessGivesOneTransitionPerLetterToTheUnionOfTargets)
{
    // State 0 -x-> 1 and 0 -x-> 2 make the set {1, 2}; both members have a and b.
    Table t;
    t.types = {0, 0, 0, 5, 6, 7, 8};
    // State 2 lists b before a, the reverse of state 1, so equal labels are not in the same order
    // in the two members and must be brought together by label, not by position.
    t.trans = {{0, {'x'}, 1}, {0, {'x'}, 2}, {1, {'a'}, 3}, {1, {'b'}, 4}, {2, {'b'}, 5}, {2, {'a'}, 6}};
    for (uint32_t access : {DDF_ACCESS_DIRECT, DDF_ACCESS_LABEL_SET}) {
        SCOPED_TRACE(access);
        fso *d = dyn_det_fso(nullptr, make_source(t), access, nullptr);
        const auto from0 = steps_of(d, 0);
        ASSERT_EQ(from0.size(), 1u);
        const auto from_set = steps_of(d, from0[0].second);
        ASSERT_EQ(from_set.size(), 2u);
        d_string *text = init_d_string(10);
        // On a the targets are 3 and 6, on b 4 and 5. The same string serves for both labels, so
        // stateLabel_dyn_det_fso has to start it afresh each time. The order of the two steps is
        // left open.
        for (const auto &[L, target] : from_set)
            EXPECT_STREQ(get_buff_d_string(stateLabel_dyn_det_fso(d, text, target)), L[0] == 'a' ? "(3,6)" : "(4,5)");
        free_d_string(text);
        rm_fsobject(d);
    }
}

TEST(DynDet, TheDirectTableFindsEmptiesAndGrowsPastAByte)
{
    // Band 1 is looked up before band 0. Callers still pass labels in band order; the table does
    // the reordering.
    const uint32_t order[2] = {1, 0};
    direct_loc_ddf *table = init_direct_loc_ddf(2, order);
    // The labels 300 and 1000 do not fit in a byte, so the table has to grow for them. The vector
    // missing is ab with its bands swapped, which would be found if the two bands were mixed up.
    const uint32_t ab[2] = {'a', 'b'}, big[2] = {300, 1000}, missing[2] = {'b', 'a'};
    // Two states under one label vector form a list, as happens when several members of a set
    // share a letter.
    set_direct_ddf(table, 2, ab, 4);
    set_direct_ddf(table, 2, ab, 9);
    set_direct_ddf(table, 2, big, 1);
    const direct_node *list = direct_ddf(table, 2, ab);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->state, 9u);   // prepended
    ASSERT_NE(list->next, nullptr);
    EXPECT_EQ(list->next->state, 4u);
    EXPECT_EQ(direct_ddf(table, 2, big)->state, 1u);
    EXPECT_EQ(direct_ddf(table, 2, missing), nullptr);
    // Empties the list of one label vector and leaves the others: big is still found afterwards.
    set_direct_ddf_null(table, 2, ab);
    set_direct_ddf_null(table, 2, missing);   // no path: nothing changes
    EXPECT_EQ(direct_ddf(table, 2, ab), nullptr);
    EXPECT_NE(direct_ddf(table, 2, big), nullptr);
    // Drops every list at once but not the table itself, which can still be asked and has to be
    // freed.
    clear_direct_ddf(table);
    EXPECT_EQ(direct_ddf(table, 2, big), nullptr);
    free_direct_ddf(table);

    // Without an order, or with one naming a band twice, the bands go in their own order:
    // (1, 1) and (1, 2) stay apart.
    const uint32_t twice[2] = {0, 0}, one_one[2] = {1, 1}, one_two[2] = {1, 2};
    // Were {0, 0} taken as given, band 1 would never be read, and (1, 1) and (1, 2) would both be
    // looked up as 1, 1.
    for (const uint32_t *given : {static_cast<const uint32_t *>(nullptr), twice}) {
        table = init_direct_loc_ddf(2, given);
        EXPECT_EQ(table->order, (std::vector<uint32_t>{0, 1}));
        set_direct_ddf(table, 2, one_one, 1);
        EXPECT_EQ(direct_ddf(table, 2, one_two), nullptr);
        free_direct_ddf(table);
    }
}

TEST(DynDet, TheBufferFormTakesANewSourceKeepingPolicyAndAccess)
{
    fso *d = dyn_det_with_reset_type_fso(nullptr, make_source(chain(3)), RESET_BOUND_DDF, 5, DDF_ACCESS_DIRECT,
                                         nullptr);
    EXPECT_EQ(words_of(d, 5).size(), 1u);
    // The policy, bound and access passed here differ from those of d on purpose: with a buffer
    // given they have no effect, and the same pointer comes back.
    EXPECT_EQ(dyn_det_with_reset_type_fso(d, make_source(two_paths()), RESET_FULL_DDF, 1, 0, nullptr), d);
    const dyn_det_record *r = dyn_det_of_fso(d);
    EXPECT_EQ(r->lazy.reset_type, RESET_BOUND_DDF);
    EXPECT_EQ(r->lazy.reset_bound, 5u);
    EXPECT_EQ(r->access_type, DDF_ACCESS_DIRECT);
    // The word abc of the first source is gone: no state cached for the old chain may be used for
    // the new source.
    EXPECT_EQ(words_of(d, 5), (WordMap{{{{'a'}, {'b'}}, 5}, {{{'a'}, {'c'}}, 7}}));
    rm_fsobject(d);
}

// The type the lazy determinisation gives a word: the highest final member of its set.
int32_t lazy_type_of(const Table &t, const Word &w)
{
    // The reader keeps a reference to t, so t must outlive it. The table needs at least one state,
    // because the closure of {0} contains 0 whatever the table holds and its type is then looked
    // up.
    fso_det_test::Reader reader(t);
    std::set<uint32_t> s = reader.closure({0});
    for (const auto &letter : w)
        s = reader.step(s, letter);
    // The set is ordered by state number, so going backwards meets the highest final member first.
    // With types 5 for state 3 and 8 for state 6, the set {3, 6} gives 8; a set without a final
    // member, or an empty one, gives 0.
    for (auto q = s.rbegin(); q != s.rend(); ++q)
        if (t.types[*q] != 0)
            return t.types[*q];
    return 0;
}

// Every word of at most max_length letters the table accepts, read the slow way.
WordMap reference_words(const Table &t, uint32_t max_length)
{
    // The set keeps one copy of each label vector. A vector that is epsilon on every band reads
    // nothing and is left out, as it would lengthen words without being a letter.
    std::set<std::vector<uint32_t>> letters;
    for (const Tr &tr : t.trans)
        if (tr.labels != std::vector<uint32_t>(t.dim, t.epsilon))
            letters.insert(tr.labels);
    WordMap out;
    // Holds the words of the current length, starting with the empty word, so a final start state
    // is counted too.
    std::vector<Word> level{Word{}};
    for (uint32_t length = 0; length <= max_length; length++) {
        // Each word is extended by each letter, accepted or not, since a longer word may be
        // accepted where its beginning is not. The work grows fast: 4 letters and length 5 make
        // 1365 words to read.
        std::vector<Word> next;
        for (const Word &w : level) {
            if (const int32_t type = lazy_type_of(t, w); type != 0)
                out[w] = type;
            for (const auto &L : letters) {
                next.push_back(w);
                next.back().push_back(L);
            }
        }
        level.swap(next);
    }
    return out;
}

TEST(DynDet, RandomAutomataDeterminiseLazilyAsEagerly)
{
    // A fixed seed gives the same tables on every run, so the round number in the trace is enough
    // to find a failing one again.
    std::mt19937 rng(20240613);
    for (int round = 0; round < 60; round++) {
        // The number of bands alternates and every third round has no epsilon, so any six rounds
        // in a row cover all four combinations.
        const uint32_t dim = 1 + round % 2;
        const bool epsilon = round % 3 != 0;
        const Table t = random_table(rng, dim, 2 + round % 7, dim == 1 ? 3 : 2, epsilon, false);
        SCOPED_TRACE(testing::Message() << "round " << round);
        // The eager side changes its source in place, so the lazy automata below each get a new
        // one made from t.
        fso *eager_source = make_source(t);   // loses its epsilon transitions
        // The last argument 1 lets final states of different types merge without an error message,
        // which random tables can easily bring about.
        fso *eager = det_fsobject(nullptr, eager_source, 1);
        ASSERT_NE(eager, nullptr);
        WordMap eager_words = words_of(eager, 5);
        rm_fsobject(eager_source);
        for (uint32_t access : {DDF_ACCESS_LABEL_SET, DDF_ACCESS_DIRECT}) {
            fso *lazy = dyn_det_fso(nullptr, make_source(t), access, nullptr);
            const WordMap lazy_words = words_of(lazy, 5);
            EXPECT_EQ(lazy_words.size(), reference_words(t, 5).size());
            // Equal sizes, together with each lazy word being found among the eager ones below,
            // make the two sets of words equal.
            ASSERT_EQ(lazy_words.size(), eager_words.size());
            for (const auto &[w, type] : lazy_words) {
                EXPECT_EQ(eager_words.count(w), 1u);
                // Types are not compared with the eager result, because the two can choose
                // differently when a set has several final members. The lazy rule, the highest
                // final member, is checked against the slow reader instead.
                EXPECT_EQ(type, lazy_type_of(t, w));
            }
            // Every built state is deterministic.
            for (uint32_t s = 0; s < lazy_cache_of_fso(lazy)->cache->nb_states; s++) {
                // Labels are collected for one state at a time, and a failed insert means two
                // steps with the same labels. Walking may build further states; the loop reads the
                // count again each time, so those are checked as well.
                std::set<std::vector<uint32_t>> labels;
                for (const auto &step : steps_of(lazy, s))
                    EXPECT_TRUE(labels.insert(step.first).second);
            }
            rm_fsobject(lazy);
        }
        rm_fsobject(eager);
    }
}

}  // namespace
