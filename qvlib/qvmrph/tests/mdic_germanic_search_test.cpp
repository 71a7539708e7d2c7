// The compound factor search over loop automata of marked dictionaries: its answers on the
// hand-made cases, the order in which its heap gives records back, and on random small
// dictionaries a brute-force split of every short word that its answers must agree with.
#include "qvmrph/mdic/mdic_germanic_search.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "qvfs/alph/alph_kinds.h"
#include "qvfs/algo/fso_model.h"
#include "qvfs/core/fso.h"
#include "qvmrph/mrph_engine.h"
#include "qvmrph/tests/germanic_fixture.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "zade/keyed_heaps.h"

namespace {

using germanic_fixture::fso_holder;
using germanic_fixture::search_automaton_of;

// The state reached from 0 along the bytes, QV_NONE when a byte has no transition.
uint32_t walk(fso *f, const std::string &bytes)
{
    // Follows the first transition for each byte without trying others, so the result identifies a
    // path only on a deterministic automaton. The unsigned char keeps bytes above 127 from turning
    // into negative labels. An empty string gives state 0.
    fso_trans_iterator it(f);
    uint32_t s = 0;
    for (unsigned char c : bytes) {
        void *t = f->slots.firstTransLetX(f, it.get(), s, c, 0);
        if (t == nullptr)
            return QV_NONE;
        s = f->slots.arrStateX(f, t);
    }
    return s;
}

// A copy of what one search left behind, so that a later search with the same buffers cannot
// change it. The states are filled in only when the search succeeded.
struct answer {
    int found = 0;
    std::string path;
    uint32_t count = 0;
    std::vector<uint32_t> states;   // boundary states, the final one last
};

// One engine and one pair of output buffers serve each search of a test, so state left over from
// an earlier word would be noticed. The buffers start small, at 10 and 4, while the longest answer
// below has 1202 boundary states.
class GermanSearchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        engine = init_mrph_engine();
        ASSERT_NE(engine, nullptr);
        path = init_d_string(10);
        states = init_dl_tab(4);
    }
    void TearDown() override
    {
        free_d_string(path);
        free_dl_tab(states);
        rm_mrph_engine(engine, 0);
    }

    // Runs one search, either the variant that demands a boundary or the general one; prefer_split
    // has no effect together with no_simple. The outputs are first set to recognisable values,
    // "untouched" and 77, so that a failing search which writes to them is caught.
    answer run(fso *f, const std::string &word, bool prefer_split, bool no_simple = false)
    {
        answer a;
        strcpy_d_string(path, "untouched");
        uint32_t count = 77;
        clear_dl_tab(states);
        a.found = no_simple ? decode_factor_nosimple_words_germanic_fso(path, &count, states, word.c_str(), f, engine)
                            : decode_factor_germanic_fso(path, &count, states, word.c_str(), prefer_split ? 1 : 0, f,
                                                         engine);
        a.path = std::string(path->buff, path->length);
        a.count = count;
        // The count is meaningful only after a success; after a failure it is still 77 and must
        // not be used as a length.
        if (a.found == 1)
            for (uint32_t i = 0; i < count; i++)
                a.states.push_back(static_cast<uint32_t>(get_at_dl_tab(states, i)));
        return a;
    }

    mrph_engine *engine = nullptr;
    d_string *path = nullptr;
    dl_tab *states = nullptr;
};

// The result is 1 when the first score is lower, so a heap that gives the greatest record first
// gives the lowest score first. A NaN on either side compares as 1, in both orders, which is why
// neither record can be said to rank above the other then.
TEST(GermanStateCmpTest, TheLowerScoreRanksAbove)
{
    struct cmp_case {
        float a, b;
        int expected;
    };
    const float nan = std::nanf("");
    for (const cmp_case &c : {cmp_case{0.1f, 0.1f, 0}, cmp_case{0.2f, 0.1f, -1}, cmp_case{-0.05f, 0.0f, 1},
                              cmp_case{nan, 0.0f, 1}, cmp_case{0.0f, nan, 1}}) {
        const germanic_state x{0, 0, 0, 0, c.a}, y{0, 0, 0, 0, c.b};
        EXPECT_EQ(germanic_state_cmp(&x, &y), c.expected) << c.a << " " << c.b;
    }
}

// The heap's rules written out: sift up while the parent has the greater score; take the
// root, put the last record there and sift it down towards the child with the smaller
// score, the left child on equal scores, stopping when neither child is smaller.
struct model_heap {
    // The array form of a binary heap: the parent of i is (i - 1) / 2, its children are 2i + 1 and
    // 2i + 2.
    std::vector<germanic_state> v;
    void insert(const germanic_state &r)
    {
        v.push_back(r);
        // The comparison is strict, so a new record stays below a parent with an equal score.
        for (size_t i = v.size() - 1; i > 0 && v[(i - 1) / 2].score > v[i].score; i = (i - 1) / 2)
            std::swap(v[i], v[(i - 1) / 2]);
    }
    // Needs at least one record. With exactly one, the last record is the root itself, the array
    // becomes empty and the loop ends at once.
    germanic_state extract()
    {
        const germanic_state top = v[0];
        v[0] = v.back();
        v.pop_back();
        for (size_t i = 0;;) {
            size_t best = i;
            const size_t l = 2 * i + 1, r = l + 1;
            if (l < v.size() && v[l].score < v[best].score)
                best = l;
            // The right child is compared with the better of parent and left child, and strictly.
            // With a parent of 0.1 and both children at 0.05, the left one therefore moves up.
            if (r < v.size() && v[r].score < v[best].score)
                best = r;
            if (best == i)
                break;
            std::swap(v[i], v[best]);
            i = best;
        }
        return top;
    }
};

// The order among equal scores is part of what is checked, since it decides which of several
// equally good splits a search meets first.
TEST(GermanStateHeapTest, RecordsLeaveInTheSiftAndTieOrder)
{
    std::mt19937 random(71);
    // Five entries but four different values, so ties come up all the time.
    const float scores[] = {0.0f, -0.05f, 0.1f, -0.05f, 0.05f};
    for (int round = 0; round < 20; round++) {
        heap h{};
        ASSERT_EQ(init_heap(&h, 64, germanic_state_cmp, sizeof(germanic_state)), 1);
        model_heap m;
        uint32_t node = 0;
        for (int step = 0; step < 120; step++) {
            // An empty heap forces an insertion and a full one, at 64, an extraction; in between
            // about two steps in three insert. That keeps both heaps within the capacity given to
            // init_heap.
            if (m.v.size() < 64 && (m.v.empty() || random() % 3 != 0)) {
                // The node is a serial number, which tells records with equal scores apart.
                const germanic_state r{node++, 0, 0, 0, scores[random() % 5]};
                ASSERT_EQ(insert_heap(&h, &r), 1);
                m.insert(r);
            } else {
                const auto *got = static_cast<const germanic_state *>(extract_heap(&h));
                ASSERT_NE(got, nullptr);
                // The model's own extraction happens inside this check. Without it the two heaps
                // would no longer hold the same records.
                EXPECT_EQ(got->node, m.extract().node) << "round " << round << " step " << step;
            }
        }
        free_data_heap(&h);
    }
}

TEST_F(GermanSearchTest, AnEmptyWordIsReadExactlyWhenTheInitialStateIsFinal)
{
    alph_o *bytes[1] = {get_alp_ascii_alph_o(0)};
    fso_holder f(init_fso_from_model(1, bytes, 1));
    ASSERT_NE(f.get(), nullptr);
    f->slots.addState(f.get());
    // The only state is not final yet, so even the empty word fails and leaves the outputs as they
    // were.
    answer a = run(f.get(), "", false);
    EXPECT_EQ(a.found, 0);
    EXPECT_EQ(a.path, "untouched");
    EXPECT_EQ(a.count, 77u);
    f->slots.setStateType(f.get(), 0, 1);
    a = run(f.get(), "", false);
    EXPECT_EQ(a.found, 1);
    EXPECT_EQ(a.path, "");
    // The final state counts as a boundary state too, so a word read without any "#" has a count
    // of 1, not 0.
    EXPECT_EQ(a.count, 1u);
    EXPECT_EQ(a.states, (std::vector<uint32_t>{0}));
}

// The marks decide where a factor may stand: "haus#" begins a compound, "!tür" ends one, and
// "!haus#" stands between two others. The count equals the number of factors.
TEST_F(GermanSearchTest, ATwoFactorCompoundIsSplitWithItsBoundaryStates)
{
    fso_holder f(search_automaton_of({"haus#", "!tür", "baum#", "!haus#"}));
    ASSERT_NE(f.get(), nullptr);
    answer a = run(f.get(), "haustür", false);
    ASSERT_EQ(a.found, 1);
    EXPECT_EQ(a.path, "haus#tür");
    EXPECT_EQ(a.count, 2u);
    // The state recorded for a boundary is the one before its "#", where the left factor ends, not
    // the one behind it.
    EXPECT_EQ(a.states, (std::vector<uint32_t>{walk(f.get(), "haus"), walk(f.get(), "haus#tür")}));
    a = run(f.get(), "baumhaustür", false);
    ASSERT_EQ(a.found, 1);
    EXPECT_EQ(a.path, "baum#haus#tür");
    EXPECT_EQ(a.count, 3u);
    EXPECT_EQ(a.states, (std::vector<uint32_t>{walk(f.get(), "baum"), walk(f.get(), "baum#haus"),
                                               walk(f.get(), "baum#haus#tür")}));
    // Bytes are taken as they are, and words that do not split fail without touching anything.
    for (const char *word : {"Haustür", "haus", "tür", "haustürx"}) {
        a = run(f.get(), word, false);
        EXPECT_EQ(a.found, 0) << word;
        EXPECT_EQ(a.path, "untouched") << word;
        EXPECT_EQ(a.count, 77u) << word;
    }
}

// Both readings of haustür exist here, as an entry of its own and as haus plus tür. Without the
// flag the undivided word wins; with it the compound does.
TEST_F(GermanSearchTest, PreferSplitAnswersTheCompoundOverTheDictionaryWord)
{
    fso_holder f(search_automaton_of({"haus#", "!tür", "haustür,3"}));
    ASSERT_NE(f.get(), nullptr);
    answer a = run(f.get(), "haustür", false);
    ASSERT_EQ(a.found, 1);
    EXPECT_EQ(a.path, "haustür");
    EXPECT_EQ(a.count, 1u);
    EXPECT_EQ(a.states, (std::vector<uint32_t>{walk(f.get(), "haustür")}));
    a = run(f.get(), "haustür", true);
    ASSERT_EQ(a.found, 1);
    EXPECT_EQ(a.path, "haus#tür");
    EXPECT_EQ(a.count, 2u);
    // A dictionary word that does not split is still answered with prefer split.
    fso_holder g(search_automaton_of({"haus#", "!tür", "baum"}));
    // The flag is a preference and not a condition, unlike the variant tested next.
    a = run(g.get(), "baum", true);
    ASSERT_EQ(a.found, 1);
    EXPECT_EQ(a.path, "baum");
}

TEST_F(GermanSearchTest, TheNoSimpleWordVariantNeedsABoundary)
{
    fso_holder f(search_automaton_of({"haus#", "!tür", "haustür,3", "baum"}));
    ASSERT_NE(f.get(), nullptr);
    answer a = run(f.get(), "haustür", false, true);
    ASSERT_EQ(a.found, 1);
    EXPECT_EQ(a.path, "haus#tür");
    EXPECT_EQ(a.count, 2u);
    EXPECT_EQ(a.states, (std::vector<uint32_t>{walk(f.get(), "haus"), walk(f.get(), "haus#tür")}));
    // baum is a plain entry and would be found by the general search, but it has no boundary to
    // offer.
    a = run(f.get(), "baum", false, true);
    EXPECT_EQ(a.found, 0);
    EXPECT_EQ(a.path, "untouched");
    // An automaton in which no word can be divided: the two variants have to differ on the very
    // same word.
    fso_holder g(search_automaton_of({"haustür"}));
    EXPECT_EQ(run(g.get(), "haustür", false, true).found, 0);
    EXPECT_EQ(run(g.get(), "haustür", false).found, 1);
}

TEST_F(GermanSearchTest, AnElidedConsonantIsReadThroughTheElisionBoundary)
{
    // The elision depends on the loops that add "@", so the automaton is built step by step here.
    // Making it deterministic last lets walk name a single state for each path.
    fso_holder source(germanic_fixture::tree_source_of({"schiff#f", "!fahrt", "!tür"}));
    ASSERT_NE(source.get(), nullptr);
    fso_holder loops(make_german_loops_fso(source.get()));
    ASSERT_NE(loops.get(), nullptr);
    fso_holder f(det_fsobject(nullptr, loops.get(), 1));
    ASSERT_NE(f.get(), nullptr);
    answer a = run(f.get(), "schiffahrt", false);
    ASSERT_EQ(a.found, 1);
    // The "@" uses up no byte of the word: "schiffahrt" has ten letters and its path eleven. It
    // counts as a boundary just like "#", so the state behind schiff is recorded.
    EXPECT_EQ(a.path, "schiff@ahrt");
    EXPECT_EQ(a.count, 2u);
    EXPECT_EQ(a.states, (std::vector<uint32_t>{walk(f.get(), "schiff"), walk(f.get(), "schiff@ahrt")}));
    // tür does not begin with f, so the same left factor joins it over the ordinary "#".
    a = run(f.get(), "schifftür", false);
    ASSERT_EQ(a.found, 1);
    EXPECT_EQ(a.path, "schiff#tür");
}

TEST_F(GermanSearchTest, AnAutomatonWithoutBoundaryLettersReadsWholeWordsOnly)
{
    fso_holder f(search_automaton_of({"haus", "tür"}));
    ASSERT_NE(f.get(), nullptr);
    // Both entries are words, yet without a "#" one cannot follow the other, not even when a split
    // is preferred.
    EXPECT_EQ(run(f.get(), "haustür", true).found, 0);
    EXPECT_EQ(run(f.get(), "haustür", false, true).found, 0);
    const answer a = run(f.get(), "haus", true);
    EXPECT_EQ(a.found, 1);
    EXPECT_EQ(a.path, "haus");
}

// Random small dictionaries over the letters a and b: left factors ("x#"), middle factors
// ("!x#"), right factors ("!x") and plain words. Every word up to six letters is split by
// brute force; the search must find an answer exactly when one exists, and its answer must
// be a valid split with the boundary states of its path.
struct random_dictionary {
    // Factors are kept without their marks. The same letters may be in several sets, and a factor
    // drawn twice counts once.
    std::set<std::string> left, middle, right, plain;

    // Writes the marks back in the form the dictionary expects: with a in left and right the list
    // holds "a#" and "!a".
    std::vector<std::string> entries() const
    {
        std::vector<std::string> out;
        for (const std::string &w : left)
            out.push_back(w + "#");
        for (const std::string &w : middle)
            out.push_back("!" + w + "#");
        for (const std::string &w : right)
            out.push_back("!" + w);
        for (const std::string &w : plain)
            out.push_back(w);
        return out;
    }
    // w[i..] is a sequence of middle factors ended by a right factor.
    bool right_from(const std::string &w, size_t i) const
    {
        // The whole rest is tried as a right factor first; otherwise a middle factor is cut off
        // and the remainder tried again. The cut lies strictly between i and the end, so the
        // recursion gets shorter words and ends. With middle b and right ab, "bab" is accepted as
        // b and ab.
        if (right.count(w.substr(i)))
            return true;
        for (size_t j = i + 1; j < w.size(); j++)
            if (middle.count(w.substr(i, j - i)) && right_from(w, j))
                return true;
        return false;
    }
    // A compound needs a left factor and at least one letter after it, so a word of one letter is
    // never one.
    bool compound(const std::string &w) const
    {
        for (size_t j = 1; j < w.size(); j++)
            if (left.count(w.substr(0, j)) && right_from(w, j))
                return true;
        return false;
    }
    // Checks the factors by their places: a single one must be a plain word, otherwise the first
    // comes from left, the last from right and those between from middle. Expects at least one
    // factor, which factors_of always delivers.
    bool valid_split(const std::vector<std::string> &factors) const
    {
        if (factors.size() == 1)
            return plain.count(factors[0]) > 0;
        if (!left.count(factors.front()) || !right.count(factors.back()))
            return false;
        for (size_t i = 1; i + 1 < factors.size(); i++)
            if (!middle.count(factors[i]))
                return false;
        return true;
    }
};

// One to three letters out of two give just 14 possible factors. That makes overlaps frequent, so
// many words can be divided in more than one way.
std::string random_factor(std::mt19937 &random)
{
    std::string s;
    const size_t n = 1 + random() % 3;
    for (size_t i = 0; i < n; i++)
        s += static_cast<char>('a' + random() % 2);
    return s;
}

// Cuts at "#" only. The list starts with one empty factor, so a path without a boundary comes back
// as a single factor: "ab#b" gives ab and b, "ab" just ab.
std::vector<std::string> factors_of(const std::string &path)
{
    std::vector<std::string> out(1);
    for (char c : path) {
        if (c == '#')
            out.emplace_back();
        else
            out.back() += c;
    }
    return out;
}

TEST_F(GermanSearchTest, OnRandomDictionariesASplitIsFoundExactlyWhenOneExists)
{
    // The fixed seed gives the same dictionaries on each run, so a round number in a failure
    // message can be reproduced.
    std::mt19937 random(7101);
    std::vector<std::string> words;
    for (size_t n = 1; n <= 6; n++)
        for (uint32_t bits = 0; bits < (1u << n); bits++) {
            // Bit i chooses the letter at place i, which yields each word of length n once: 2 + 4
            // + 8 + 16 + 32 + 64 = 126 words in all.
            std::string w;
            for (size_t i = 0; i < n; i++)
                w += (bits >> i) & 1 ? 'b' : 'a';
            words.push_back(w);
        }
    size_t splits = 0;
    for (int round = 0; round < 12; round++) {
        random_dictionary d;
        // Left and right get one to three draws, so compounds are possible in each round; middle
        // and plain may stay empty.
        for (uint32_t i = 0, n = 1 + random() % 3; i < n; i++)
            d.left.insert(random_factor(random));
        for (uint32_t i = 0, n = random() % 3; i < n; i++)
            d.middle.insert(random_factor(random));
        for (uint32_t i = 0, n = 1 + random() % 3; i < n; i++)
            d.right.insert(random_factor(random));
        for (uint32_t i = 0, n = random() % 3; i < n; i++)
            d.plain.insert(random_factor(random));
        fso_holder f(search_automaton_of(d.entries()));
        ASSERT_NE(f.get(), nullptr);
        for (const std::string &w : words) {
            const bool compound = d.compound(w);
            const bool plain = d.plain.count(w) > 0;
            splits += compound ? 1 : 0;
            // Variant 0 is the general search, 1 prefers a split, 2 accepts nothing but a split.
            for (int variant = 0; variant < 3; variant++) {
                const bool prefer = variant == 1, no_simple = variant == 2;
                const answer a = run(f.get(), w, prefer, no_simple);
                // Preferring a split changes which answer is given, not whether there is one, so
                // variants 0 and 1 expect the same.
                const bool expected = no_simple ? compound : compound || plain;
                ASSERT_EQ(a.found == 1, expected) << "round " << round << " word " << w << " variant " << variant;
                if (!expected)
                    continue;
                const std::vector<std::string> factors = factors_of(a.path);
                std::string joined;
                for (const std::string &x : factors)
                    joined += x;
                // Several splits may be right, so the path is not compared with a fixed one. It
                // must give back the word and use permitted factors.
                EXPECT_EQ(joined, w);
                EXPECT_TRUE(d.valid_split(factors)) << w << " -> " << a.path;
                EXPECT_EQ(a.count, factors.size());
                if ((prefer || no_simple) && compound) {
                    EXPECT_GE(factors.size(), 2u) << w;
                }
                // A plain entry comes before its compound reading in the general search, so here
                // the path is known exactly.
                if (variant == 0 && plain) {
                    EXPECT_EQ(a.path, w);
                }
                // Rebuilds the expected states from the path alone: for "a#b#ab" those reached by
                // "a", by "a#b" and by the whole path.
                std::vector<uint32_t> boundary;
                for (size_t i = 0; i < a.path.size(); i++)
                    if (a.path[i] == '#')
                        boundary.push_back(walk(f.get(), a.path.substr(0, i)));
                boundary.push_back(walk(f.get(), a.path));
                EXPECT_EQ(a.states, boundary) << a.path;
            }
        }
    }
    // If hardly any word could be divided, the checks above would pass without testing much.
    EXPECT_GT(splits, 50u);   // the dictionaries do split words
}

}  // namespace

namespace {

TEST_F(GermanSearchTest, ASearchPastTheLatticeNodesFailsAtTheLimit)
{
    // 0 -a-> 1, 1 -a-> 1, 1 -#-> 2, 2 -a-> 1, nothing final: every way of putting "#"
    // between the a's is tried, far more than the lattice can number.
    alph_o *bytes[1] = {get_alp_ascii_alph_o(0)};
    fso_holder f(init_fso_from_model(1, bytes, 1));
    ASSERT_NE(f.get(), nullptr);
    for (int i = 0; i < 4; i++)
        f->slots.addState(f.get());
    // State 3 has a loop of its own but no way in from the other states.
    const uint32_t arcs[][3] = {{0, 'a', 1}, {1, 'a', 1}, {1, '#', 2}, {2, 'a', 1}, {3, 'a', 3}};
    for (const auto &a : arcs)
        f->slots.addTrans(f.get(), a[0], &a[1], a[2]);
    // The automaton thus has a final state that cannot be reached from state 0, so no search can
    // succeed.
    f->slots.setStateType(f.get(), 3, 1);
    qv_test::ErrorRecorder errors;
    // Between 40 a's there are 39 gaps, each with or without a "#". The closing b has no
    // transition, so none of these paths reads the word to its end.
    const std::string word = std::string(40, 'a') + "b";
    for (int variant = 0; variant < 2; variant++) {
        const answer a = run(f.get(), word, false, variant == 1);
        EXPECT_EQ(a.found, 0);
        EXPECT_EQ(a.path, "untouched");
        EXPECT_EQ(a.count, 77u);
    }
    // Reaching the limit is an ordinary "not found" and must not be reported as an error.
    EXPECT_EQ(errors.count(), 0u) << errors.last();
    // A word too long for the lattice to hold its nodes is refused outright.
    EXPECT_EQ(run(f.get(), std::string(GERMANIC_MAX_NODES, 'a'), false).found, 0);
    EXPECT_EQ(errors.count(), 0u) << errors.last();
    // The engine's heap is whole again for the next word.
    f->slots.setStateType(f.get(), 1, 1);
    // With state 1 final, the same engine must now answer a short word. Records left over from the
    // abandoned searches would disturb this one.
    const answer a = run(f.get(), "aaa", false);
    ASSERT_EQ(a.found, 1);
    EXPECT_EQ(a.path, "aaa");
}

}  // namespace

namespace {

TEST(GermanSearchFaultTest, ASearchWithoutMemoryFailsAndLeavesNothing)
{
    fso_holder f(search_automaton_of({"haus#", "!tür", "baum#", "!haus#"}));
    ASSERT_NE(f.get(), nullptr);
    for (int variant = 0; variant < 2; variant++) {
        // Engine, buffers and search are all created inside, so a failing allocation can hit any
        // of them. The result is a new string on success and nullptr otherwise.
        auto make = [&]() -> std::string * {
            mrph_engine *engine = init_mrph_engine();
            d_string *path = init_d_string(4);
            dl_tab *states = init_dl_tab(2);
            uint32_t count = 0;
            std::string *answer = nullptr;
            // The checks run from left to right, so nothing is written before the three objects
            // are known to exist. The values x, -5 and -6 are ones that the search for this word
            // does not produce.
            if (engine != nullptr && path != nullptr && states != nullptr && strcpy_d_string(path, "x") == 1 &&
                set_at_dl_tab(states, 0, -5) != nullptr && set_at_dl_tab(states, 1, -6) != nullptr) {
                const int found =
                    variant == 0
                        ? decode_factor_germanic_fso(path, &count, states, "baumhaustür", 1, f.get(), engine)
                        : decode_factor_nosimple_words_germanic_fso(path, &count, states, "baumhaustür", f.get(),
                                                                    engine);
                if (found == 1) {
                    answer = new std::string(get_buff_d_string(path));
                } else {
                    // A search that ran out of memory leaves every output as it found it.
                    EXPECT_STREQ(get_buff_d_string(path), "x");
                    EXPECT_EQ(count, 0u);
                    EXPECT_EQ(get_at_dl_tab(states, 0), -5);
                    EXPECT_EQ(get_at_dl_tab(states, 1), -6);
                }
            }
            rm_mrph_engine(engine, 0);
            free_d_string(path);
            free_dl_tab(states);
            return answer;
        };
        // A search that does succeed has to give the complete answer, not a shorter one. The
        // string belongs to this function, which deletes it.
        qv_test::run_sampled_fault_loop(make, [](std::string *answer) {
            EXPECT_EQ(*answer, "baum#haus#tür");
            delete answer;
        });
    }
}

}  // namespace

namespace {

// Each step is searched twice, with the engine that has seen the earlier steps and with a new one,
// and the two answers must agree in every part.
TEST_F(GermanSearchTest, AnEngineAnswersEachWordAsAFreshOneWouldWhateverCameBefore)
{
    fso_holder f(search_automaton_of({"haus#", "!tür", "baum#", "!haus#", "haustür,3"}));
    fso_holder g(search_automaton_of({"schiff#", "!fahrt", "auto"}));
    ASSERT_NE(f.get(), nullptr);
    ASSERT_NE(g.get(), nullptr);
    struct step {
        fso *automaton;
        const char *word;
        bool prefer_split;
        bool no_simple;
    };
    // baum, 1200 times haus and tür make 1202 factors and more than 4800 bytes. The steps after it
    // show whether an engine that had to cope with this still handles short words.
    std::string long_word = "baum";   // a split whose lattice is far past the usual size
    for (int i = 0; i < 1200; i++)
        long_word += "haus";
    long_word += "tür";
    // The order mixes the two automata, the search modes, a very long word and a failure. haustür
    // with a preferred split comes early and again at the end, so the same question is asked of a
    // little used and a much used engine.
    const step steps[] = {{f.get(), "baumhaustür", false, false}, {g.get(), "schifffahrt", false, false},
                          {f.get(), "haustür", true, false},      {f.get(), long_word.c_str(), false, false},
                          {f.get(), "haustür", false, false},     {g.get(), "xyz", false, false},
                          {f.get(), "baumhaustür", false, true},  {g.get(), "auto", false, false},
                          {f.get(), "haustür", true, false}};
    for (const step &s : steps) {
        SCOPED_TRACE(std::string(s.word).substr(0, 20));
        // Compares pointers, which works because the step holds this very c_str() and long_word is
        // not changed after the steps are made.
        if (s.word == long_word.c_str()) {
            EXPECT_GT(strlen(s.word), 4096u);
        }
        const answer reused = run(s.automaton, s.word, s.prefer_split, s.no_simple);
        // run uses the fixture's engine, so the used one is set aside while a new one takes its
        // place. It is put back afterwards, so that the next step goes on with it and TearDown
        // releases it.
        mrph_engine *kept = engine;
        engine = init_mrph_engine();
        ASSERT_NE(engine, nullptr);
        const answer fresh = run(s.automaton, s.word, s.prefer_split, s.no_simple);
        rm_mrph_engine(engine, 0);
        engine = kept;
        EXPECT_EQ(reused.found, fresh.found);
        // Agreement alone would also hold if both searches failed, so success is checked
        // separately; xyz is the one word that has no reading.
        EXPECT_EQ(reused.found, std::string(s.word) == "xyz" ? 0 : 1);
        EXPECT_EQ(reused.path, fresh.path);
        EXPECT_EQ(reused.count, fresh.count);
        EXPECT_EQ(reused.states, fresh.states);
    }
}

}  // namespace
