// Anagram automata over small word lists: the exact and the extended modes, repeated
// letters, no letters at all, no anagram, and a cyclic source.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "qvfs/algo/fso_anagram.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/props.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/tests/qvfs_test_support.h"
#include "qvstd/dl_tab.h"
#include "qvtest/qv_test_support.h"
#include "zade/lset.h"

namespace {

// A word list as an AT_L13 tree, each word final with type 5; the fso holds the only use.
fso *word_list(const std::vector<const char *> &words)
{
    at_l13 *a = init_at_l13(8);
    add_state_atl13(a);
    for (const char *w : words)
        add_path_tree_atl13(a, 0, w, 5);
    fso *f = at_l13_to_fsobject(a);
    for (const char *w : words)
        if (*w == '\0')
            f->slots.setStateType(f, 0, 5);   // the empty word: state 0 final
    return f;
}

void collect(fso *f, uint32_t s, std::string &word, std::vector<std::string> &out, size_t depth)
{
    if (f->slots.stateType(f, s) != 0)
        out.push_back(word + ":" + std::to_string(f->slots.stateType(f, s)));
    if (word.size() == depth)
        return;
    fso_trans_iterator it(f);
    for (void *t = it.first(s); t != nullptr; t = it.next()) {
        word.push_back(static_cast<char>(f->slots.labelX(f, t, 0)));
        collect(f, f->slots.arrStateX(f, t), word, out, depth);
        word.pop_back();
    }
}

// The accepted words up to depth letters, sorted, as "word:type".
std::vector<std::string> words_of(fso *f, size_t depth = 8)
{
    std::vector<std::string> out;
    std::string word;
    if (f->nb_states > 0)
        collect(f, 0, word, out, depth);
    std::sort(out.begin(), out.end());
    return out;
}

struct Case {
    const char *name;
    std::vector<const char *> list;
    std::string letters;
    int mode;
    int found;
    std::vector<std::string> words;
};

TEST(Anagram, ExactAndExtendedModes)
{
    const Case cases[] = {
        {"exact", {"ab", "ba", "abc"}, "ab", 0, 1, {"ab:5", "ba:5"}},
        {"extended", {"ab", "ba", "abc"}, "ab", ANAGRAM_EXTENDED, 1, {"ab:5", "abc:5", "ba:5"}},
        {"repeated letter", {"a", "aa"}, "aa", 0, 1, {"aa:5"}},
        {"repeated letter extended", {"a", "aa", "aba"}, "aa", ANAGRAM_EXTENDED, 1, {"aa:5", "aba:5"}},
        {"no letters, empty word", {"", "a"}, "", 0, 1, {":5"}},
        {"no letters, no empty word", {"a"}, "", 0, 0, {}},
        {"no letters, extended", {"a", "bc"}, "", ANAGRAM_EXTENDED, 1, {"a:5", "bc:5"}},
        {"no anagram", {"abc", "b"}, "x", 0, 0, {}},
        {"more letters than a word", {"ab"}, "abb", 0, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fso *source = word_list(c.list);
        std::vector<uint32_t> letters(c.letters.begin(), c.letters.end());
        fso *result = anagram_fso(source, letters.data(), c.mode, static_cast<uint32_t>(letters.size()));
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(result->type, FSO_AT_L13);
        EXPECT_EQ(words_of(result), c.words);
        if (c.words.empty()) {
            EXPECT_EQ(nb_transitions_fsobject(result), 0u);   // nothing left after pruning
        }
        rm_fsobject(result);
        // The same through the work tables of the caller, for the return value.
        fso *again = anagram_fso(source, letters.data(), c.mode, static_cast<uint32_t>(letters.size()));
        lset *pairs = init_lset(4, 4);
        dl_tab *table = init_dl_tab(4);
        dl_tab *scratch = init_dl_tab(4);
        void *it = source->slots.getTransX(source);
        EXPECT_EQ(anagram_fso_buff(again, source, letters.data(), static_cast<uint32_t>(letters.size()), c.mode, pairs,
                                   table, scratch, it),
                  c.found);
        EXPECT_EQ(words_of(again), c.words);   // a used result is emptied first
        source->slots.freeTransX(source, it);
        free_dl_tab(scratch);
        free_dl_tab(table);
        free_lset(pairs);
        rm_fsobject(again);
        rm_fsobject(source);
    }
}

TEST(Anagram, ExtendedModeFollowsCyclesAndSaysSo)
{
    // a* b a*, type 7.
    at_l13 *a = init_at_l13(4);
    add_state_atl13(a);
    add_state_atl13(a);
    fso *source = at_l13_to_fsobject(a);
    const uint32_t la[1] = {'a'}, lb[1] = {'b'};
    source->slots.addTrans(source, 0, la, 0);
    source->slots.addTrans(source, 0, lb, 1);
    source->slots.addTrans(source, 1, la, 1);
    source->slots.setStateType(source, 1, 7);
    source->slots.props(source)->acyclic = PROP_NO;
    const uint32_t letters[] = {'b'};
    fso *extended = anagram_fso(source, letters, ANAGRAM_EXTENDED, 1);
    ASSERT_NE(extended, nullptr);
    EXPECT_EQ(words_of(extended, 3), (std::vector<std::string>{"aab:7", "ab:7", "aba:7", "b:7", "ba:7", "baa:7"}));
    EXPECT_NE(extended->slots.props(extended)->acyclic, PROP_YES);
    fso *exact = anagram_fso(source, letters, 0, 1);
    EXPECT_EQ(words_of(exact, 3), (std::vector<std::string>{"b:7"}));
    EXPECT_EQ(exact->slots.props(exact)->acyclic, PROP_YES);
    EXPECT_EQ(exact->slots.props(exact)->epsilon_transitions, PROP_NO);
    rm_fsobject(exact);
    rm_fsobject(extended);
    rm_fsobject(source);
}

TEST(Anagram, NoMemoryGivesNoAutomatonRatherThanAPartOfOne)
{
    // Every order of five letters: more pairs and states than the work tables start with.
    std::vector<std::string> orders;
    std::string word = "abcde";
    do
        orders.push_back(word);
    while (std::next_permutation(word.begin(), word.end()));
    std::vector<const char *> list;
    for (const std::string &w : orders)
        list.push_back(w.c_str());
    fso *source = word_list(list);
    const uint32_t letters[] = {'e', 'd', 'c', 'b', 'a'};
    for (int mode : {0, ANAGRAM_EXTENDED}) {
        SCOPED_TRACE(mode);
        fso *whole = anagram_fso(source, letters, mode, 5);
        ASSERT_NE(whole, nullptr);
        const std::vector<std::string> words = words_of(whole);
        EXPECT_EQ(words.size(), 120u);
        rm_fsobject(whole);
        // Each allocation refused in turn: no automaton, or one with every word (a refusal
        // the automaton does not depend on, such as a band alphabet made and then replaced).
        uint32_t refused = 0;
        for (uint64_t nth = 1; nth < 200; nth++) {
            SCOPED_TRACE(nth);
            fso *result = nullptr;
            bool failed = false;
            {
                qv_test::FailNthAllocation failing(nth);
                result = anagram_fso(source, letters, mode, 5);
                failed = failing.failed();
            }
            if (result != nullptr) {
                EXPECT_EQ(words_of(result), words);
                rm_fsobject(result);
            } else {
                refused++;
            }
            if (!failed)
                break;
        }
        EXPECT_GT(refused, 0u);
    }
    rm_fsobject(source);
}

}  // namespace
