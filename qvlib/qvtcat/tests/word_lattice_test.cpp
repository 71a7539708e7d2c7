// Word lattices: word positions and boundaries (longest separator count, odd shapes), the
// meta-word paths and a pattern that spells one, the sub-automaton copy and its maps, refused
// allocations, and warm calls that allocate nothing with an engine.
#include "qvtcat/tx/word_lattice.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "qvfs/algo/fso_dyn_det.h"
#include "qvfs/algo/fso_grep.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/repr/at_l44.h"
#include "qvfs/repr/at_l44_fso.h"
#include "qvltk/sentence_token.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtag/bup_rtn/tag_engine.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/token.h"
#include "zade/alph_o.h"
#include "zade/hash_alph.h"
#include "zade/hash_string.h"
#include "zade/stacks.h"
#include "zade/tests/alph_test_support.h"

namespace {

using Edges = std::vector<std::tuple<uint32_t, std::string, uint32_t>>;
using Arc = std::tuple<uint32_t, std::string, uint32_t>;

// A one-band AT_L44 lattice over its own extendable alphabet, which first knows `known`.
struct Lattice {
    fso *f = nullptr;
    alph_o *alph = nullptr;

    Lattice(uint32_t states, const Edges &edges, const std::set<uint32_t> &finals,
            const std::vector<std::string> &known = {"##"}, alph_o *shared = nullptr)
    {
        f = at_l44_to_fsobject(init_at_l44(10));
        alph = shared;
        if (alph == nullptr) {
            hash_string *names = init_hash_string(64, 1);
            set_id_mapping_hash_string(names);   // letters read back as their texts
            alph = hash_string_to_alph_o(names);
            alph->type = ALPH_DICTIONARY;
        }
        f->slots.setAlph(f, 0, alph);   // the automaton's use; a shared one keeps its own
        for (const std::string &k : known)
            inAddString_alph_o(alph, k.c_str());
        for (uint32_t s = 0; s < states; s++)
            f->slots.addState(f);
        for (const auto &[from, label, to] : edges)
            add(from, label, to);
        for (uint32_t s : finals)
            f->slots.setStateType(f, s, FSO_FINAL);
    }
    ~Lattice() { rm_fsobject(f); }
    Lattice(const Lattice &) = delete;
    Lattice &operator=(const Lattice &) = delete;

    uint32_t letter(const std::string &text) const { return inAddString_alph_o(alph, text.c_str()); }
    void add(uint32_t from, const std::string &label, uint32_t to)
    {
        const uint32_t l = letter(label);
        f->slots.addTrans(f, from, &l, to);
    }
    std::string text(uint32_t l) const { return alph_test::text_of(alph, l); }
    // Every transition as (from, label text, to).
    std::set<Arc> arcs() const
    {
        std::set<Arc> out;
        fso_trans_iterator it(f);
        for (uint32_t s = 0; s < f->nb_states; s++)
            for (void *t = it.first(s); t != nullptr; t = it.next())
                out.insert({s, text(f->slots.labelX(f, t, 0)), f->slots.arrStateX(f, t)});
        return out;
    }
};

// Lattice of the surface tokens: "##" then the token, for each token; the last state final.
Lattice surface(const std::vector<std::string> &words, const std::vector<std::string> &known = {"##"})
{
    Edges edges;
    for (uint32_t i = 0; i < words.size(); i++) {
        edges.push_back({2 * i, "##", 2 * i + 1});
        edges.push_back({2 * i + 1, words[i], 2 * i + 2});
    }
    const auto states = static_cast<uint32_t>(2 * words.size() + 1);
    return Lattice(states, edges, {states - 1}, known);
}

struct Sentence {
    sent_info *si = init_sent_info();
    // Each word with its case class.
    explicit Sentence(const std::vector<std::pair<std::string, int32_t>> &words)
    {
        int32_t at = 0;
        for (uint32_t i = 0; i < words.size(); i++) {
            const auto length = static_cast<int32_t>(words[i].first.size());
            add_word_si(si, nullptr, words[i].first.c_str(), at, at + length - 1, static_cast<int32_t>(i),
                        static_cast<int32_t>(i));
            static_cast<token *>(get_pointer_dp_tab(si->tokens)[i])->case_type = words[i].second;
            at += length + 1;
        }
    }
    ~Sentence() { rm_sent_info(si, nullptr, 0); }
};

struct Tables {
    dl_tab *positions = init_dl_tab(4);
    dl_tab *boundaries = init_dl_tab(4);
    ~Tables()
    {
        free_dl_tab(positions);
        free_dl_tab(boundaries);
    }
    std::vector<int32_t> positions_of(uint32_t states) const
    {
        std::vector<int32_t> out;
        for (uint32_t s = 0; s < states; s++)
            out.push_back(get_at_dl_tab(positions, s));
        return out;
    }
    // The list up to and including its end mark.
    std::vector<int32_t> boundary_list() const
    {
        std::vector<int32_t> out;
        for (uint32_t i = 0; i < boundaries->size; i++) {
            out.push_back(get_at_dl_tab(boundaries, i));
            if (out.back() == WORD_BOUNDARY_END)
                break;
        }
        return out;
    }
};

// The copy as its transitions (from, label text, to), its finals and its state count.
struct Copy {
    at_l44 *a = init_at_l44(4);
    ~Copy() { free_at_l44(a); }
    std::set<Arc> arcs(const Lattice &source) const
    {
        std::set<Arc> out;
        for (uint32_t s = 0; s < a->nb_states; s++)
            for (at_l44_trans *t = first_trans_at_l44(a, s); t != nullptr; t = t->next)
                out.insert({s, source.text(t->label), t->target});
        return out;
    }
    std::set<uint32_t> finals() const
    {
        std::set<uint32_t> out;
        for (uint32_t s = 0; s < a->nb_states; s++)
            if (get_type_at_l44(a, s) != 0)
                out.insert(s);
        return out;
    }
};

constexpr int32_t END = WORD_BOUNDARY_END;

TEST(WordLattice, PositionsAndBoundariesOfSmallLattices)
{
    struct Case {
        const char *name;
        uint32_t states;
        Edges edges;
        std::set<uint32_t> finals;
        std::vector<int32_t> positions;
        std::vector<int32_t> boundaries;
    };
    const std::vector<Case> cases = {
        {"surface tokens",
         7,
         {{0, "##", 1}, {1, "The", 2}, {2, "##", 3}, {3, "cat", 4}, {4, "##", 5}, {5, "sat", 6}},
         {6},
         {0, 1, 1, 2, 2, 3, 3},
         {0, 2, 4, 6, END}},
        // "new york" read as one word or as two: state 4 is reached with one separator or two.
        {"paths differ in separator count",
         6,
         {{0, "##", 1}, {1, "new", 2}, {2, "##", 3}, {3, "york", 4}, {0, "##", 5}, {5, "new york", 4}},
         {4},
         {0, 1, 1, 2, 2, 1},
         {0, 2, 4, END}},
        {"one state", 1, {}, {0}, {0}, {0, END}},
        {"no state", 0, {}, {}, {}, {END}},
        // A cycle back to state 0 neither hangs nor takes state 0 twice; its states stay out.
        {"cycle through the start", 3, {{0, "##", 1}, {1, "a", 0}, {1, "b", 2}}, {2}, {0, 1, 1}, {0, 2, END}},
        // A transition to a state the lattice lacks is not followed.
        {"target out of range", 2, {{0, "##", 1}, {1, "a", 7}}, {1}, {0, 1}, {0, 1, END}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Lattice l(c.states, c.edges, c.finals);
        Tables t;
        ASSERT_EQ(state_to_word_pos_fso(t.positions, t.boundaries, nullptr, nullptr, l.f, l.letter("##")), 1);
        EXPECT_EQ(t.positions_of(c.states), c.positions);
        EXPECT_EQ(t.boundary_list(), c.boundaries);
    }
}

TEST(WordLattice, WalkRefusesWhatItCannotWalk)
{
    qv_test::ErrorRecorder errors;
    Tables t;
    EXPECT_EQ(state_to_word_pos_fso(t.positions, t.boundaries, nullptr, nullptr, nullptr, 0), 0);
    EXPECT_TRUE(errors.any_contains("The lattice cannot be walked"));
    // A lazy automaton counts no states: refused before any table is sized, with or without
    // an engine, and the engine's release does not touch it afterwards.
    Lattice source = surface({"one", "two"});
    source.f->count++;   // the fixture's use, beside the one the lazy automaton takes
    fso *lazy = dyn_det_fso(nullptr, source.f, DDF_ACCESS_LABEL_SET, nullptr);
    ASSERT_NE(lazy, nullptr);
    tag_engine *engine = init_tag_engine();
    dl_tab *degrees = init_dl_tab(1);
    lstack *stack = init_lstack(1);
    const size_t before = errors.count();
    EXPECT_EQ(state_to_word_pos_fso_buff(t.positions, t.boundaries, lazy, 0, degrees, stack, engine), 0);
    EXPECT_EQ(errors.count(), before + 1);
    // The call that makes its own scratch refuses it before sizing a table by its count.
    {
        qv_test::FailNthAllocation counting(0);
        EXPECT_EQ(state_to_word_pos_fso(t.positions, t.boundaries, nullptr, nullptr, lazy, 0), 0);
        EXPECT_EQ(qv_test::alloc_calls(), 0u);
    }
    Copy c;
    EXPECT_EQ(extracts_sub_at_l44_fso(c.a, lazy, 0, 1, engine, nullptr, 0), 0u);
    rm_fsobject(lazy);
    free_dl_tab(degrees);
    free_lstack(stack);
    rm_tag_engine(engine, 0);
}

TEST(WordLattice, WarmCallsWithAnEngineAllocateNothing)
{
    Lattice l = surface({"one", "two", "three", "four"});
    tag_engine *engine = init_tag_engine();
    ASSERT_NE(engine, nullptr);
    Tables t;
    dl_tab *degrees = init_dl_tab(1);
    lstack *stack = init_lstack(1);
    const uint32_t sep = l.letter("##");
    ASSERT_EQ(state_to_word_pos_fso_buff(t.positions, t.boundaries, l.f, sep, degrees, stack, engine), 1);
    {
        qv_test::FailNthAllocation counting(0);
        for (int call = 0; call < 3; call++)
            ASSERT_EQ(state_to_word_pos_fso_buff(t.positions, t.boundaries, l.f, sep, degrees, stack, engine), 1);
        EXPECT_EQ(qv_test::alloc_calls(), 0u);
    }
    {
        // Without an engine the cursor is made for each call.
        qv_test::FailNthAllocation counting(0);
        ASSERT_EQ(state_to_word_pos_fso_buff(t.positions, t.boundaries, l.f, sep, degrees, stack, nullptr), 1);
        EXPECT_GT(qv_test::alloc_calls(), 0u);
    }
    EXPECT_EQ(t.boundary_list(), (std::vector<int32_t>{0, 2, 4, 6, 8, END}));
    // Another lattice of the same kind reuses the cached cursor.
    Lattice other = surface({"a", "b"});
    ASSERT_EQ(state_to_word_pos_fso_buff(t.positions, t.boundaries, other.f, other.letter("##"), degrees, stack,
                                         engine),
              1);
    EXPECT_EQ(t.boundary_list(), (std::vector<int32_t>{0, 2, 4, END}));
    // A lattice of another kind walks with a cursor of its own; the cached one stays.
    fso *chain = at_l13_to_fsobject(init_at_l13(4));
    for (int s = 0; s < 3; s++)
        chain->slots.addState(chain);
    const uint32_t separator = 1, word = 2;
    chain->slots.addTrans(chain, 0, &separator, 1);
    chain->slots.addTrans(chain, 1, &word, 2);
    chain->slots.setStateType(chain, 2, FSO_FINAL);
    ASSERT_EQ(state_to_word_pos_fso_buff(t.positions, t.boundaries, chain, separator, degrees, stack, engine), 1);
    EXPECT_EQ(t.boundary_list(), (std::vector<int32_t>{0, 2, END}));
    EXPECT_EQ(t.positions_of(3), (std::vector<int32_t>{0, 1, 1}));
    rm_fsobject(chain);
    {
        qv_test::FailNthAllocation counting(0);
        ASSERT_EQ(state_to_word_pos_fso_buff(t.positions, t.boundaries, l.f, sep, degrees, stack, engine), 1);
        EXPECT_EQ(qv_test::alloc_calls(), 0u);
    }
    free_dl_tab(degrees);
    free_lstack(stack);
    rm_tag_engine(engine, 0);   // frees the cached cursor and its holder
}

TEST(WordLattice, RefusedAllocationsOfTheWalkGiveAnError)
{
    qv_test::ErrorRecorder errors;
    Lattice l = surface({"one", "two", "three"});
    const uint32_t sep = l.letter("##");
    qv_test::run_refusing_each_allocation(
        [&] {
            Tables t;
            return state_to_word_pos_fso(t.positions, t.boundaries, nullptr, nullptr, l.f, sep);
        },
        [](int done) { EXPECT_EQ(done, 1); }, [](int done) { EXPECT_EQ(done, 0); }, 100);
    // The first call with an engine makes the cursor and its registration.
    qv_test::run_refusing_each_allocation(
        [&] {
            tag_engine *engine = init_tag_engine();
            dl_tab *degrees = init_dl_tab(1);
            lstack *stack = init_lstack(1);
            Tables t;
            int done = -1;
            if (engine != nullptr && degrees != nullptr && stack != nullptr && t.positions != nullptr &&
                t.boundaries != nullptr)
                done = state_to_word_pos_fso_buff(t.positions, t.boundaries, l.f, sep, degrees, stack, engine);
            free_dl_tab(degrees);
            free_lstack(stack);
            rm_tag_engine(engine, 0);
            return done;
        },
        // Refused: the setup failed (-1), the walk failed (0), or the cursor was made for the
        // call after its registration was refused (1).
        [](int done) { EXPECT_EQ(done, 1); }, [](int done) { EXPECT_TRUE(done >= -1 && done <= 1); }, 400);
}

// Positions and boundaries of l, then its meta words from the sentence.
uint32_t with_meta_words(Lattice &l, Tables &t, const Sentence &s)
{
    EXPECT_EQ(state_to_word_pos_fso(t.positions, t.boundaries, nullptr, nullptr, l.f, l.letter("##")), 1);
    return add_simple_words(l.f, t.boundaries, t.positions, s.si, nullptr);
}

TEST(WordLattice, MetaWordsFollowTheAlphabetAndTheWord)
{
    const std::vector<std::string> all = {"##", "#w", "#cap", "#alpha"};
    {
        Lattice l = surface({"John", "runs", "l'été"}, all);
        Sentence s({{"John", 1}, {"runs", 2}, {"l'été", 7}});
        Tables t;
        ASSERT_EQ(with_meta_words(l, t, s), 3u);
        const std::set<Arc> meta = {{0, "#w", 7}, {0, "#cap", 7}, {0, "#alpha", 7}, {7, "John", 2},
                                    {2, "#w", 8}, {2, "#alpha", 8}, {8, "runs", 4},
                                    {4, "#w", 9}, {9, "l'été", 6}};
        for (const Arc &a : meta)
            EXPECT_TRUE(l.arcs().count(a)) << std::get<0>(a) << " " << std::get<1>(a) << " " << std::get<2>(a);
        EXPECT_EQ(l.arcs().size(), 6u + meta.size());
        EXPECT_EQ(t.positions_of(10), (std::vector<int32_t>{0, 1, 1, 2, 2, 3, 3, 0, 1, 2}));
    }
    {
        // Only "#cap" known: a lower-case word gets nothing, an all-capital one and "a/b" do.
        Lattice l = surface({"NASA", "said", "a/b"}, {"##", "#cap"});
        Sentence s({{"NASA", 0}, {"said", 2}, {"a/b", 2}});
        Tables t;
        ASSERT_EQ(with_meta_words(l, t, s), 1u);
        EXPECT_TRUE(l.arcs().count({0, "#cap", 7}));
        EXPECT_TRUE(l.arcs().count({7, "NASA", 2}));
        EXPECT_EQ(l.arcs().size(), 8u);
    }
    {
        Lattice l = surface({"a/b", "x-y"}, {"##", "#alpha"});
        Sentence s({{"a/b", 2}, {"x-y", 2}});
        Tables t;
        ASSERT_EQ(with_meta_words(l, t, s), 1u);
        EXPECT_TRUE(l.arcs().count({0, "#alpha", 5}));
    }
    {
        // An alphabet that knows none of them leaves the lattice and the alphabet alone.
        Lattice l = surface({"John"});
        Sentence s({{"Johnny", 1}});
        Tables t;
        EXPECT_EQ(with_meta_words(l, t, s), 0u);
        EXPECT_EQ(l.f->nb_states, 3u);
        EXPECT_EQ(inString_alph_o(l.alph, "Johnny", nullptr), QV_NONE);
    }
    {
        // A boundary list of a larger lattice: its states this one lacks are passed over.
        Lattice big = surface({"one", "two", "three"}, all);
        Lattice small = surface({"one"}, all);
        Sentence s({{"one", 2}, {"two", 2}, {"three", 2}});
        Tables t;
        ASSERT_EQ(with_meta_words(big, t, s), 3u);
        EXPECT_EQ(add_simple_words(small.f, t.boundaries, t.positions, s.si, nullptr), 2u);
        EXPECT_EQ(small.arcs(), (std::set<Arc>{{0, "##", 1},
                                               {1, "one", 2},
                                               {0, "#w", 3},
                                               {0, "#alpha", 3},
                                               {3, "one", 2},
                                               {2, "#w", 4},
                                               {2, "#alpha", 4}}));
    }
    {
        // Boundaries past the sentence's words get nothing.
        Lattice l = surface({"one", "two"}, all);
        Sentence s({{"one", 2}});
        Tables t;
        EXPECT_EQ(with_meta_words(l, t, s), 1u);
    }
}

TEST(WordLattice, CapitalisedWordOffersCapThenItsTextToAPattern)
{
    Lattice text = surface({"Paris", "is", "big"}, {"##", "#w", "#cap", "#alpha"});
    Sentence s({{"Paris", 1}, {"is", 2}, {"big", 2}});
    Tables t;
    ASSERT_EQ(with_meta_words(text, t, s), 3u);
    // The pattern "#cap Paris" over the same alphabet.
    Lattice pattern(3, {{0, "#cap", 1}, {1, "Paris", 2}}, {2}, {}, text.alph);
    dl_tab *matches = init_dl_tab(4);
    ASSERT_EQ(match_aut_in_aut_fso(matches, text.f, pattern.f), 1u);
    EXPECT_EQ(get_at_dl_tab(matches, 0), 0);
    EXPECT_EQ(get_at_dl_tab(matches, 1), 2);
    // "#cap is" is no path: "is" is not capitalised.
    Lattice lower(3, {{0, "#cap", 1}, {1, "is", 2}}, {2}, {}, text.alph);
    EXPECT_EQ(match_aut_in_aut_fso(matches, text.f, lower.f), 0u);
    free_dl_tab(matches);
}

TEST(WordLattice, RefusedAllocationsOfMetaWordsGiveAnError)
{
    qv_test::ErrorRecorder errors;
    // Refusals inside the call itself: the failure value, never a crash.
    Lattice l = surface({"John", "runs", "fast"}, {"##", "#w", "#cap", "#alpha"});
    Sentence s({{"John", 1}, {"runs", 2}, {"fast", 2}});
    Tables t;
    ASSERT_EQ(state_to_word_pos_fso(t.positions, t.boundaries, nullptr, nullptr, l.f, l.letter("##")), 1);
    for (uint64_t successes = 0; successes < 6; successes++) {
        SCOPED_TRACE(successes);
        Lattice fresh = surface({"John", "runs", "fast"}, {"##", "#w", "#cap", "#alpha"});
        qv_test::FailNthAllocation failing(0);
        qv_test::fail_allocations_after(successes);
        const uint32_t added = add_simple_words(fresh.f, t.boundaries, t.positions, s.si, nullptr);
        // A word the alphabet could not take is skipped like one of a frozen alphabet, and
        // some refusals are absorbed by the containers' smaller second requests.
        if (failing.failed())
            EXPECT_TRUE(added == QV_NONE || added <= 3u) << added;
        else
            EXPECT_EQ(added, 3u);
    }
}

// 0 -a-> 1 -b-> 2 -c-> 3 (final), 1 -d-> 4, 4 -e-> 2.
Lattice branching()
{
    return Lattice(5, {{0, "a", 1}, {1, "b", 2}, {2, "c", 3}, {1, "d", 4}, {4, "e", 2}}, {3});
}

TEST(WordLattice, CopyBetweenTwoStatesRenumbersAndMaps)
{
    Lattice l = branching();
    tag_engine *engine = init_tag_engine();
    Copy c;
    dl_tab *map = init_dl_tab(2);
    // Taken in stack order: 1, then 4 (pushed last), then 2, which ends the copy.
    ASSERT_EQ(extracts_sub_at_l44_fso(c.a, l.f, 1, 2, engine, map, 0), 3u);
    EXPECT_EQ(c.arcs(l), (std::set<Arc>{{0, "b", 2}, {0, "d", 1}, {1, "e", 2}}));
    EXPECT_EQ(c.finals(), (std::set<uint32_t>{2}));
    EXPECT_EQ(c.a->alph, l.alph);
    std::vector<int32_t> reverse;
    for (uint32_t s = 0; s < 3; s++)
        reverse.push_back(get_at_dl_tab(map, s));
    EXPECT_EQ(reverse, (std::vector<int32_t>{1, 4, 2}));
    // With the flag the table is the forward map: the copy of each automaton state.
    ASSERT_EQ(extracts_sub_at_l44_fso(c.a, l.f, 1, 2, engine, map, 1), 3u);
    std::vector<int32_t> forward;
    for (uint32_t s = 0; s < 5; s++)
        forward.push_back(get_at_dl_tab(map, s));
    const auto none = static_cast<int32_t>(QV_NONE);
    EXPECT_EQ(forward, (std::vector<int32_t>{none, 0, 2, none, 1}));
    {
        // Warm copies with an engine take their scratch and cursor from it.
        qv_test::FailNthAllocation counting(0);
        ASSERT_EQ(extracts_sub_at_l44_fso(c.a, l.f, 1, 2, engine, map, 0), 3u);
        EXPECT_EQ(qv_test::alloc_calls(), 0u);
    }
    // The automaton's own final state 3 is not final in a copy that runs past it.
    ASSERT_EQ(extracts_sub_at_l44_fso(c.a, l.f, 0, 4, nullptr, nullptr, 0), 5u);
    EXPECT_EQ(c.finals().size(), 1u);
    free_dl_tab(map);
    rm_tag_engine(engine, 0);
}

TEST(WordLattice, CopyOfAStateToItselfIsOneFinalState)
{
    Lattice l = branching();
    Copy c;
    for (uint32_t s : {0u, 1u, 3u}) {
        SCOPED_TRACE(s);
        ASSERT_EQ(extracts_sub_at_l44_fso(c.a, l.f, s, s, nullptr, nullptr, 0), 1u);
        EXPECT_TRUE(c.arcs(l).empty());
        EXPECT_EQ(c.finals(), (std::set<uint32_t>{0}));
        EXPECT_EQ(c.a->nb_trans, 0u);
    }
}

TEST(WordLattice, CopyDropsTransitionsToStatesWithoutACopy)
{
    Lattice l = branching();
    // A transition to a state the automaton lacks.
    add_tr_at_l44_ordered(static_cast<at_l44 *>(l.f->surface), 1, l.letter("z"), 40);
    Copy c;
    ASSERT_EQ(extracts_sub_at_l44_fso(c.a, l.f, 1, 2, nullptr, nullptr, 0), 3u);
    EXPECT_EQ(c.arcs(l), (std::set<Arc>{{0, "b", 2}, {0, "d", 1}, {1, "e", 2}}));
    EXPECT_EQ(c.a->nb_trans, 3u);
}

TEST(WordLattice, CopyRefusesBoundsOutsideTheAutomaton)
{
    Lattice l = branching();
    Copy c;
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(extracts_sub_at_l44_fso(c.a, l.f, 0, 5, nullptr, nullptr, 0), 0u);
    EXPECT_EQ(extracts_sub_at_l44_fso(c.a, l.f, 9, 1, nullptr, nullptr, 0), 0u);
    EXPECT_TRUE(errors.any_contains("The sub-automaton bounds are not states of the automaton"));
    EXPECT_EQ(c.a->nb_states, 0u);
}

TEST(WordLattice, CopyIntoItsOwnAutomatonIsRefused)
{
    Lattice l = branching();
    qv_test::ErrorRecorder errors;
    auto *own = static_cast<at_l44 *>(l.f->surface);
    EXPECT_EQ(extracts_sub_at_l44_fso(own, l.f, 1, 2, nullptr, nullptr, 0), 0u);
    EXPECT_TRUE(errors.any_contains("The sub-automaton cannot be copied into its own automaton"));
    // Nothing of the automaton was touched.
    EXPECT_EQ(l.arcs().size(), 5u);
}

TEST(WordLattice, RefusedAllocationsOfTheCopyGiveAnError)
{
    qv_test::ErrorRecorder errors;
    Lattice l = branching();
    for (int with_engine = 0; with_engine < 2; with_engine++) {
        SCOPED_TRACE(with_engine);
        tag_engine *engine = with_engine != 0 ? init_tag_engine() : nullptr;
        dl_tab *map = init_dl_tab(1);
        Copy c;
        qv_test::run_refusing_each_allocation(
            [&] { return extracts_sub_at_l44_fso(c.a, l.f, 0, 3, engine, map, with_engine); },
            [&](uint32_t states) {
                EXPECT_EQ(states, 5u);
                EXPECT_EQ(c.finals(), (std::set<uint32_t>{4}));
            },
            // Either the failure value and an empty copy, or a refusal the containers absorbed.
            [&](uint32_t states) {
                EXPECT_TRUE(states == 0u || states == 5u) << states;
                EXPECT_EQ(c.a->nb_states, states);
            },
            200);
        free_dl_tab(map);
        rm_tag_engine(engine, 0);
    }
}

}   // namespace
