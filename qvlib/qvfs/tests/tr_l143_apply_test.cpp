// A transducer applied to an automaton: the documented small cases, the default letters,
// epsilon moves on either side, the result's properties, random transducers and automata
// against an image computed by enumeration, and the composition of two transducers.
#include <map>
#include <random>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "qvfs/repr/at_l13.h"
#include "qvfs/core/props.h"
#include "qvfs/tests/at_l13_test_support.h"
#include "qvfs/tests/tr_l143_test_support.h"
#include "qvfs/repr/tr_l143.h"
#include "qvfs/algo/tr_l143_apply.h"
#include "qvstd/qv_defs.h"
#include "zade/slp.h"

using at_l13_test::AtL13Ptr;
using tr_l143_test::TrPtr;

namespace {

// Deleter that lets SlpPtr release a list through free_slp, so the list is freed even when an
// ASSERT leaves a test early.
struct FreeSlp {
    void operator()(slp *s) const { free_slp(s); }
};
using SlpPtr = std::unique_ptr<slp, FreeSlp>;

// Searches every recorded error for the text and not just the last one, so a message still counts
// when other errors follow it. Both callers hold an ErrorRecorder when they ask.
bool raised_containing(const std::string &text)
{
    for (const qv_test::RaisedError &e : qv_test::ErrorRecorder::raised())
        if (e.text.find(text) != std::string::npos)
            return true;
    return false;
}

// One transducer cell to build: in is the letter on band 0, out the letter on band 1. Applying
// with band 1 swaps which of them is matched and which is written.
struct Arc {
    uint32_t from;
    uint32_t in, out;
    uint32_t to;
};

// Builds a transducer with states 0 to states - 1, where 0 is the start. Arcs and finals must name
// states below that count. Epsilon and default letters are not set here; a test that needs them
// writes them into props before applying.
TrPtr transducer(uint32_t states, const std::vector<Arc> &arcs, const std::vector<uint32_t> &finals)
{
    TrPtr tr(init_tr_l143(states));
    // All states are added before any arc, because an arc may point forward to a higher state.
    for (uint32_t s = 0; s < states; s++)
        add_state_tr_l143(tr.get());
    for (const Arc &a : arcs)
        add_tr_trl143_ordered(tr.get(), a.from, a.in, a.out, a.to);
    for (uint32_t f : finals)
        set_type_tr_l143(tr.get(), f, TR_L143_TERMINAL);
    return tr;
}

struct Edge {
    uint32_t from;
    uint32_t label;
    uint32_t to;
};

// Same scheme for an automaton, except that each final state carries its own type. The type must
// be nonzero to count as final, and it is the value the apply function hands back, such as 9 for
// {2, 9}.
AtL13Ptr automaton(uint32_t states, const std::vector<Edge> &edges, const std::vector<std::pair<uint32_t, uint32_t>> &finals)
{
    AtL13Ptr a(init_at_l13(states + 1));
    for (uint32_t s = 0; s < states; s++)
        add_state_atl13(a.get());
    for (const Edge &e : edges)
        add_tr_atl13_ordered(a.get(), e.from, e.label, e.to);
    for (auto [s, type] : finals)
        set_type_at_l13(a.get(), s, type);
    return a;
}

// The words of a up to max_len letters; labels equal to its epsilon letter are skipped.
std::set<std::string> language(const at_l13 *a, size_t max_len)
{
    const uint32_t eps = a->props->epsilon[0];
    std::set<std::string> words;
    // Each (state, word) pair is expanded once. This ends loops of epsilon cells, which add no
    // letter; loops on real letters are ended by max_len.
    std::set<std::pair<uint32_t, std::string>> seen;
    std::vector<std::pair<uint32_t, std::string>> todo{{0, ""}};
    while (!todo.empty()) {
        auto [s, w] = todo.back();
        todo.pop_back();
        // The range test also covers an automaton with no states: the start state 0 is already out
        // of range, and the language comes out empty.
        if (s >= a->nb_states || !seen.insert({s, w}).second)
            continue;
        if (get_type_at_l13(a, s) != 0)
            words.insert(w);
        for (const at_l13_cell *c = first_cell_at_l13(a, s); c != nullptr; c = c->next) {
            // Epsilon cells are followed even when w already has max_len letters, so a final state
            // behind them still counts for that word.
            if (cel_g_13(c) == eps)
                todo.push_back({cel_d_13(c), w});
            else if (w.size() < max_len)
                todo.push_back({cel_d_13(c), w + static_cast<char>(cel_g_13(c))});
        }
    }
    return words;
}

// Applies tr to a single word and joins the resulting words in sorted order, each closed by a
// semicolon. "12;" therefore means exactly one word, "" means none, and an empty output word would
// show as ";". Outputs longer than 20 letters are not listed.
std::string image_of(tr_l143 *tr, const std::string &word, uint32_t band = 0, uint32_t other = 1)
{
    AtL13Ptr a = at_l13_test::dictionary({{word.c_str(), 5}});
    AtL13Ptr r(inter_tr_l143_at_l13(tr, a.get(), band, other));
    std::string all;
    for (const std::string &w : language(r.get(), 20))
        all += w + ";";
    return all;
}

TEST(TrL143Apply, ImageOfAWordFollowsTheMatchedBandAndWritesTheOther)
{
    // {ab:xy}
    TrPtr tr = transducer(3, {{0, 'a', 'x', 1}, {1, 'b', 'y', 2}}, {2});
    AtL13Ptr ab = at_l13_test::dictionary({{"ab", 7}});
    // The same result and pair list serve all three calls below, so each expectation also shows
    // that nothing from the previous image remains.
    AtL13Ptr r(init_at_l13(10));
    SlpPtr pairs(init_slp(10));
    // The return value is the final value of the automaton: ab was stored with 7, so 7 comes back.
    EXPECT_EQ(inter_tr_l143_at_l13_buff(r.get(), tr.get(), ab.get(), 0, 1, pairs.get()), 7u);
    EXPECT_EQ(language(r.get(), 10), (std::set<std::string>{"xy"}));
    EXPECT_EQ(nb_elts_slp(pairs.get()), 0u);   // lent and given back empty

    AtL13Ptr ac = at_l13_test::dictionary({{"ac", 7}});
    // The a matches, but state 1 has no cell for c, so no final pair is reached. The xy left by
    // the first call must be gone as well.
    EXPECT_EQ(inter_tr_l143_at_l13_buff(r.get(), tr.get(), ac.get(), 0, 1, pairs.get()), QV_NONE);
    EXPECT_TRUE(language(r.get(), 10).empty());

    // Read on the output band, the image is the input side.
    AtL13Ptr xy = at_l13_test::dictionary({{"xy", 6}});
    EXPECT_EQ(inter_tr_l143_at_l13_buff(r.get(), tr.get(), xy.get(), 1, 0, pairs.get()), 6u);
    EXPECT_EQ(language(r.get(), 10), (std::set<std::string>{"ab"}));
}

TEST(TrL143Apply, EpsilonCellsMoveOneSideAlone)
{
    // 0 -(a:x)-> 1 -(#:y)-> 2 -(b:#)-> 3 with # the epsilon of both bands: ab gives xy.
    TrPtr tr = transducer(4, {{0, 'a', 'x', 1}, {1, '#', 'y', 2}, {2, 'b', '#', 3}}, {3});
    tr->props->epsilon[0] = '#';
    tr->props->epsilon[1] = '#';
    // Trace for ab: a is read and x written, then #:y writes y without reading, then b:# reads b
    // and writes an epsilon, which language skips. The temporary dictionary lives until the end of
    // the full expression, so its pointer stays valid during the call.
    AtL13Ptr r(inter_tr_l143_at_l13(tr.get(), at_l13_test::dictionary({{"ab", 5}}).get(), 0, 1));
    EXPECT_EQ(r->props->epsilon[0], static_cast<uint32_t>('#'));
    EXPECT_EQ(language(r.get(), 10), (std::set<std::string>{"xy"}));

    // The automaton's epsilon cells move it alone, also below a transducer state that has
    // no cell: a -(#)-> final reaches the final state after the transducer's last cell.
    TrPtr id = transducer(2, {{0, 'a', 'a', 1}}, {1});
    id->props->epsilon[0] = '#';
    id->props->epsilon[1] = '#';
    // State 2 is the only final state and lies behind the # cell, so the 9 expected below can only
    // come from the automaton moving by itself.
    AtL13Ptr a = automaton(3, {{0, 'a', 1}, {1, '#', 2}}, {{2, 9}});
    AtL13Ptr r2(init_at_l13(10));
    SlpPtr pairs(init_slp(10));
    EXPECT_EQ(inter_tr_l143_at_l13_buff(r2.get(), id.get(), a.get(), 0, 1, pairs.get()), 9u);
    EXPECT_EQ(language(r2.get(), 10), (std::set<std::string>{"a"}));
}

TEST(TrL143Apply, TheWrapperTouchesNeitherInputAndTheResultClaimsNothing)
{
    TrPtr tr = transducer(2, {{0, 'a', 'x', 1}, {0, 'a', 'y', 1}}, {1});
    // Only band 1 gets this epsilon, so finding ~ in the result shows that it is taken from the
    // written band.
    tr->props->epsilon[1] = '~';
    AtL13Ptr a = at_l13_test::dictionary({{"a", 5}});
    // Saved before the call, to compare with the automaton's epsilon afterwards.
    const uint32_t aut_epsilon = a->props->epsilon[0];
    AtL13Ptr r(inter_tr_l143_at_l13(tr.get(), a.get(), 0, 1));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(a->props->epsilon[0], aut_epsilon);
    EXPECT_EQ(r->props->epsilon[0], static_cast<uint32_t>('~'));
    // Two cells from state 0 on different letters to one state: not a tree, and nothing
    // vouches for determinism or minimality.
    EXPECT_EQ(language(r.get(), 5), (std::set<std::string>{"x", "y"}));
    // Only PROP_YES is refused in these three checks; any other value of the property passes.
    EXPECT_NE(r->props->tree, PROP_YES);
    EXPECT_NE(r->props->deterministic, PROP_YES);
    EXPECT_NE(r->props->minimal, PROP_YES);
}

TEST(TrL143Apply, MissingBandsAndEmptyOperandsAreRefusedCleanly)
{
    TrPtr tr = transducer(2, {{0, 'a', 'x', 1}}, {1});
    AtL13Ptr a = at_l13_test::dictionary({{"a", 5}});
    // Filled beforehand, so that a call which leaves the buffer alone can be told from one which
    // empties it.
    AtL13Ptr r = at_l13_test::dictionary({{"kept", 5}});
    SlpPtr pairs(init_slp(10));
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(inter_tr_l143_at_l13_buff(r.get(), tr.get(), a.get(), 2, 1, pairs.get()), QV_NONE);
    EXPECT_EQ(errors.last(), "A TR_L143 has bands 0 and 1 only (band 2, other band 1).\n");
    // A wrong band is refused before the result is touched. With an empty operand, as below, the
    // old content is dropped instead.
    EXPECT_EQ(language(r.get(), 10), (std::set<std::string>{"kept"}));
    EXPECT_EQ(inter_tr_l143_at_l13(tr.get(), a.get(), 0, 7), nullptr);

    TrPtr none(init_tr_l143(0));   // no state, no table
    EXPECT_EQ(inter_tr_l143_at_l13_buff(r.get(), none.get(), a.get(), 0, 1, pairs.get()), QV_NONE);
    // The word kept is gone and a single state remains.
    EXPECT_EQ(r->nb_states, 1u);
    AtL13Ptr empty(init_at_l13(0));
    EXPECT_EQ(inter_tr_l143_at_l13_buff(r.get(), tr.get(), empty.get(), 0, 1, pairs.get()), QV_NONE);
    EXPECT_TRUE(language(r.get(), 10).empty());
}

// One output for the default cell, with the language expected when the words a and z go through
// the transducer.
struct DefaultCase {
    uint32_t default_out;   // the output of the default cell
    std::set<std::string> want;
};

TEST(TrL143Apply, DefaultLetterStandsForTheAutomatonsOtherLetters)
{
    const DefaultCase cases[] = {
        {'!', {"b", "z"}},   // the other band's default letter copies the automaton's letter
        {'x', {"b", "x"}},
    };
    for (const DefaultCase &c : cases) {
        SCOPED_TRACE(static_cast<char>(c.default_out));
        // The letter a has a cell of its own, so the ? cell does not apply to it and a gives only
        // b. The letter z has none and takes the ? cell: with ! it is copied and gives z, with x
        // it gives x.
        TrPtr tr = transducer(2, {{0, 'a', 'b', 1}, {0, '?', c.default_out, 1}}, {1});
        tr->props->defaults[0] = '?';
        tr->props->defaults[1] = '!';
        AtL13Ptr a = at_l13_test::dictionary({{"a", 5}, {"z", 5}});
        AtL13Ptr r(init_at_l13(10));
        SlpPtr pairs(init_slp(10));
        EXPECT_EQ(inter_tr_l143_at_l13_buff(r.get(), tr.get(), a.get(), 0, 1, pairs.get()), 5u);
        EXPECT_EQ(language(r.get(), 5), c.want);
    }
}

TEST(TrL143Apply, DefaultLettersOnBothSidesBuildNothing)
{
    TrPtr tr = transducer(2, {{0, '?', '?', 1}}, {1});
    tr->props->defaults[0] = '?';
    AtL13Ptr a = at_l13_test::dictionary({{"a", 5}});
    a->props->defaults[0] = '?';
    AtL13Ptr r = at_l13_test::dictionary({{"kept", 5}});
    SlpPtr pairs(init_slp(10));
    // The call returns 0 and leaves the word kept in the buffer.
    EXPECT_EQ(inter_tr_l143_at_l13_buff(r.get(), tr.get(), a.get(), 0, 1, pairs.get()), 0u);
    EXPECT_EQ(language(r.get(), 10), (std::set<std::string>{"kept"}));

    // Called directly, the default version warns and goes on.
    qv_test::ErrorRecorder errors;
    // The return value is ignored, as only the warning matters here.
    inter_tr_l143_at_l13_buff_with_default_trans(r.get(), tr.get(), a.get(), 0, 1, pairs.get());
    EXPECT_TRUE(raised_containing("The automaton should have no default character in this function.\n"))
        << errors.last();
}

// Random small transducers (length-preserving, letters a b c, optional default letter ? on
// the matched band and ! on the other) against an image computed by enumerating the words of
// the automaton up to five letters and the transducer's paths over each.
struct Random {
    // Seeded from the test's loop counter, so a failing seed can be run again. The distribution's
    // algorithm belongs to the standard library, so another library may draw other cases from the
    // same seed.
    std::mt19937 rng;
    // Gives a number from 0 to n - 1. n must be at least 1, since n - 1 would wrap around at 0.
    uint32_t below(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng); }
    uint32_t letter(bool with_default) { return with_default && below(4) == 0 ? '?' : 'a' + below(3); }
};

using Step = std::vector<std::pair<uint32_t, uint32_t>>;   // (written letter, target)

// What state p does on letter x, read on band.
Step steps(const tr_l143 *tr, uint32_t p, uint32_t x, uint32_t band, bool defaults)
{
    // Kept apart because the default cells count only if no cell names x itself, which is known
    // only after the whole list has been read.
    Step explicit_steps, default_steps;
    bool explicit_letter = false;
    for (const tr_l143_cell *c = first_cell_tr_l143(tr, p); c != nullptr; c = c->next) {
        uint32_t l = band == 0 ? cel_g1_l143(c) : c->output;
        uint32_t o = band == 0 ? c->output : cel_g1_l143(c);
        if (defaults && l == '?')
            default_steps.push_back({o == '!' ? x : o, cel_d_l143(c)});
        else if (l == x) {
            explicit_letter = true;
            explicit_steps.push_back({o, cel_d_l143(c)});
        }
    }
    // Example with cells a:b and ?:! from one state: the letter a gives only b, while c finds no
    // cell of its own and is copied as c.
    return explicit_letter || !defaults ? explicit_steps : default_steps;
}

// Walks transducer and automaton together by brute force, as a reference for the real function. It
// has no epsilon handling, so both inputs must be free of epsilon cells. Every step then writes
// one letter, and max_len alone ends the walk, loops included.
std::set<std::string> enumerated_image(const tr_l143 *tr, const at_l13 *a, uint32_t band, bool defaults, size_t max_len)
{
    std::set<std::string> image;
    // (transducer state, automaton state, output so far)
    std::vector<std::tuple<uint32_t, uint32_t, std::string>> todo{{0, 0, ""}};
    while (!todo.empty()) {
        auto [p, q, out] = todo.back();
        todo.pop_back();
        // Tested before the length cut, so outputs of exactly max_len letters are still collected.
        if (get_type_tr_l143(tr, p) != 0 && get_type_at_l13(a, q) != 0)
            image.insert(out);
        if (out.size() == max_len)
            continue;
        for (const at_l13_cell *c = first_cell_at_l13(a, q); c != nullptr; c = c->next)
            for (auto [o, p2] : steps(tr, p, cel_g_13(c), band, defaults))
                todo.push_back({p2, cel_d_13(c), out + static_cast<char>(o)});
    }
    return image;
}

TEST(TrL143Apply, RandomImagesEqualTheEnumeratedOnes)
{
    for (uint32_t seed = 1; seed <= 300; seed++) {
        Random r{std::mt19937(seed)};
        // Every third seed uses default letters and the parity picks the band, so six seeds in a
        // row cover all four combinations: seed 3 has defaults on band 1, seed 6 on band 0.
        const bool defaults = seed % 3 == 0;
        const uint32_t band = seed % 2;
        SCOPED_TRACE("seed " + std::to_string(seed));
        // At least one state on each side, because both walks start from state 0.
        const uint32_t nt = 1 + r.below(4), na = 1 + r.below(4);
        std::vector<Arc> arcs;
        // From 0 to 3 * nt arcs, where loops and duplicates may occur. A braced list is evaluated
        // left to right, which fixes the order of the draws.
        for (uint32_t k = r.below(3 * nt + 1); k > 0; k--)
            arcs.push_back({r.below(nt), r.letter(defaults && band == 0), r.letter(defaults && band == 1), r.below(nt)});
        // About half of the arcs that match ? get ! as their output; the others keep a plain
        // letter. An arc on a plain letter never writes !.
        if (defaults)   // outputs ! copy the letter
            for (Arc &arc : arcs)
                if ((band == 0 ? arc.in : arc.out) == '?' && r.below(2) == 0)
                    (band == 0 ? arc.out : arc.in) = '!';
        std::vector<uint32_t> finals;
        for (uint32_t s = 0; s < nt; s++)
            if (r.below(2) == 0)
                finals.push_back(s);
        TrPtr tr = transducer(nt, arcs, finals);
        // steps has ? and ! written into it, so the same letters must be set here for both
        // computations to agree.
        if (defaults) {
            tr->props->defaults[band] = '?';
            tr->props->defaults[1 - band] = '!';
        }
        std::vector<Edge> edges;
        for (uint32_t k = r.below(3 * na + 1); k > 0; k--)
            edges.push_back({r.below(na), 'a' + r.below(3), r.below(na)});
        // Types run from 5 to 7, never 0, so each listed state really is final.
        std::vector<std::pair<uint32_t, uint32_t>> aut_finals;
        for (uint32_t s = 0; s < na; s++)
            if (r.below(2) == 0)
                aut_finals.push_back({s, 5 + r.below(3)});
        AtL13Ptr a = automaton(na, edges, aut_finals);

        // The result and the pair list start very small, so larger images need them to grow during
        // the call.
        AtL13Ptr result(init_at_l13(1));
        SlpPtr pairs(init_slp(4));
        uint32_t value = inter_tr_l143_at_l13_buff(result.get(), tr.get(), a.get(), band, 1 - band, pairs.get());
        std::set<std::string> want = enumerated_image(tr.get(), a.get(), band, defaults, 5);
        EXPECT_EQ(language(result.get(), 5), want);
        bool any_final = false;
        for (uint32_t s = 0; s < result->nb_states; s++)
            any_final = any_final || get_type_at_l13(result.get(), s) != 0;
        // The return value must tell whether the result has a final state at all, whatever the
        // length of the words leading to it.
        EXPECT_EQ(value != QV_NONE, any_final);
        // Checked in one direction only: an empty want does not imply QV_NONE, because a final
        // state may be reached solely by words longer than five letters.
        if (!want.empty()) {
            EXPECT_NE(value, QV_NONE);
        }
    }
}

TEST(TrL143Apply, CompositionChainsTheTransducers)
{
    // {ab:xy, a:z} then {xy:12, z:3}: ab -> 12, a -> 3.
    TrPtr first = transducer(4, {{0, 'a', 'x', 1}, {1, 'b', 'y', 2}, {0, 'a', 'z', 3}}, {2, 3});
    TrPtr second = transducer(4, {{0, 'x', '1', 1}, {1, 'y', '2', 2}, {0, 'z', '3', 3}}, {2, 3});
    TrPtr composed(compose_tr_l143(first.get(), second.get()));
    ASSERT_NE(composed, nullptr);
    EXPECT_EQ(composed->count, 0u);
    EXPECT_EQ(first->count, 0u);
    // ab becomes xy in the first transducer and 12 in the second; a becomes z and then 3. b has no
    // cell at the start state, so its image is empty.
    EXPECT_EQ(image_of(composed.get(), "ab"), "12;");
    EXPECT_EQ(image_of(composed.get(), "a"), "3;");
    EXPECT_EQ(image_of(composed.get(), "b"), "");

    // Integer outputs of the first are reported and composed all the same.
    first->output_kind = TR_L143_OUT_INTEGERS;
    qv_test::ErrorRecorder errors;
    // again owns the second composition so that it is freed; the check below is on the recorded
    // message.
    TrPtr again(compose_tr_l143(first.get(), second.get()));
    EXPECT_TRUE(raised_containing("The output type of the first transducer should be letters\n")) << errors.last();
}

}  // namespace
