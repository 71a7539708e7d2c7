// Incremental minimal dictionaries: the language is the list, the reachable part has exactly
// the states of the minimal automaton (checked against a prefix tree merged bottom up), the
// order rule leaves out what it refuses, and the states given back stay isolated.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l44.h"
#include "qvfs/algo/at_l44_incmin.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/props.h"
#include "qvfs/tests/qvfs_test_support.h"
#include "qvstd/qv_defs.h"

namespace {

using letters = std::vector<uint32_t>;
using language = std::map<letters, uint32_t>;   // word -> type

// The bytes are widened from unsigned char, so a byte such as 0xff becomes letter 255. Through a
// signed char it would turn into 4294967295 and match no label of the automaton.
letters letters_of(const std::string &word)
{
    return letters(reinterpret_cast<const unsigned char *>(word.data()),
                   reinterpret_cast<const unsigned char *>(word.data()) + word.size());
}

// Every path from state 0 to a final state, through the fso slots.
language language_of(fso *f)
{
    // A word is recorded at each state whose type is not 0, so a final state 0 gives the empty
    // word. The walk keeps no set of visited states: a merged state is entered once for each path
    // leading to it, which the language needs, and a cycle in the reachable part would keep the
    // loop running for ever.
    language out;
    std::vector<std::pair<uint32_t, letters>> todo{{0, {}}};
    void *t = f->slots.getTransX(f);
    while (!todo.empty()) {
        // The pair is copied out before pop_back destroys the element it came from.
        auto [s, word] = todo.back();
        todo.pop_back();
        if (const int32_t type = f->slots.stateType(f, s); type != 0)
            out[word] = static_cast<uint32_t>(type);
        // Successors are only pushed here and walked later, so the transitions of one state are
        // finished before those of another begin and the single iterator t serves the whole walk.
        for (void *it = f->slots.firstTransX(f, t, s); it != nullptr; it = f->slots.nextTransX(f, it)) {
            uint32_t label = 0;
            f->slots.labelsX(f, &label, it);
            letters longer = word;
            longer.push_back(label);
            todo.emplace_back(f->slots.arrStateX(f, it), std::move(longer));
        }
    }
    f->slots.freeTransX(f, t);
    return out;
}

// Counts states rather than paths: a state is marked when it is pushed, so one reached over
// several transitions is counted once. State 0 is counted without a test, so the automaton must
// have at least one state.
uint32_t reachable_states(fso *f)
{
    std::vector<char> seen(f->nb_states, 0);
    std::vector<uint32_t> todo{0};
    seen[0] = 1;
    uint32_t n = 1;
    void *t = f->slots.getTransX(f);
    while (!todo.empty()) {
        const uint32_t s = todo.back();
        todo.pop_back();
        for (void *it = f->slots.firstTransX(f, t, s); it != nullptr; it = f->slots.nextTransX(f, it))
            if (const uint32_t to = f->slots.arrStateX(f, it); !seen[to]) {
                seen[to] = 1;
                n++;
                todo.push_back(to);
            }
    }
    f->slots.freeTransX(f, t);
    return n;
}

// The states of the minimal automaton of the list: its prefix tree, whose nodes are merged
// bottom up when they have the same type and the same labelled (already merged) children.
uint32_t reference_minimal_states(const language &words)
{
    // One node of the prefix tree. Type 0 means that no word ends here, which is why the lists
    // compared in these tests store number + 1.
    struct node {
        uint32_t type = 0;
        std::vector<std::pair<uint32_t, uint32_t>> children;   // label, node; in label order
    };
    std::vector<node> tree(1);
    for (const auto &[word, type] : words) {   // in order, so a new child is always the last
        uint32_t at = 0;
        for (uint32_t letter : word) {
            auto &kids = tree[at].children;
            if (!kids.empty() && kids.back().first == letter) {
                at = kids.back().second;
                continue;
            }
            // The new node's index is the size of the tree before it grows. The growth comes last
            // because it may move the nodes and leave the reference kids dangling.
            kids.emplace_back(letter, static_cast<uint32_t>(tree.size()));
            at = static_cast<uint32_t>(tree.size());
            tree.emplace_back();
        }
        tree[at].type = type;
    }
    std::vector<uint32_t> klass(tree.size());
    std::unordered_map<std::string, uint32_t> classes;
    for (size_t i = tree.size(); i-- > 0;) {   // children come after their parent
        // The key is the 4 bytes of the type followed by 8 bytes for each child, so two different
        // nodes cannot run together into the same key. For ab and ac, both of type 1, the two
        // leaves share class 0, the node after a gets class 1 and the root class 2: three states.
        std::string key(reinterpret_cast<const char *>(&tree[i].type), 4);
        for (auto [label, child] : tree[i].children) {
            key.append(reinterpret_cast<const char *>(&label), 4);
            key.append(reinterpret_cast<const char *>(&klass[child]), 4);
        }
        // emplace leaves an existing entry alone and returns it, so equal nodes get the class of
        // the first one seen. The size is read before the insertion, which numbers the classes 0,
        // 1, 2 without gaps.
        klass[i] = classes.emplace(key, static_cast<uint32_t>(classes.size())).first->second;
    }
    return static_cast<uint32_t>(classes.size());
}

struct word_list {
    std::vector<std::pair<std::string, uint32_t>> words;
    size_t next = 0;
};

// The position lives in the caller's cursor, and nullptr ends the list. The pointer returned
// points into the list's own strings, so the list has to stay alive and unchanged while it is
// being read.
const char *next_word(uintptr_t *cursor, uint32_t *number, void *state)
{
    auto *list = static_cast<word_list *>(state);
    if (*cursor >= list->words.size())
        return nullptr;
    const auto &[word, n] = list->words[(*cursor)++];
    *number = n;
    return word.c_str();
}

fso *from_words(const std::vector<std::pair<std::string, uint32_t>> &words, int as_at_l13 = 0)
{
    word_list list{words};
    return inc_build_from_iterator_at_l44(next_word, &list, as_at_l13);
}

struct sequence_list {
    std::vector<letters> words;   // each ended by the end mark
};

// The number given out is the position in the list, counting entries that the builder later skips
// or refuses.
const uint32_t *next_sequence(uintptr_t *cursor, uint32_t *number, void *state)
{
    auto *list = static_cast<sequence_list *>(state);
    if (*cursor >= list->words.size())
        return nullptr;
    *number = static_cast<uint32_t>(*cursor);
    return list->words[(*cursor)++].data();
}

// The builder stores number n as type n + 1, so that number 0 still marks a final state.
language expected(const std::vector<std::pair<std::string, uint32_t>> &words)
{
    language out;
    for (const auto &[word, n] : words)
        out[letters_of(word)] = n + 1;
    return out;
}

// The language, the reachable states against the reference, and the given-back states isolated.
void expect_minimal_dictionary(fso *f, const language &want)
{
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(language_of(f), want);
    const uint32_t reachable = reachable_states(f);
    EXPECT_EQ(reachable, reference_minimal_states(want));
    // The surface may be read as at_l44 only for this type; a dictionary asked for as at_l13 skips
    // the count below.
    if (f->type == AT_L44_TYPE) {
        const auto *a = static_cast<const at_l44 *>(f->surface);
        uint32_t isolated = 0;
        for (uint32_t s = 0; s < a->nb_states; s++)
            if (s != 0 && a->states[s]->trans == nullptr && a->states[s]->type == 0)
                isolated++;
        // Each state must be either reachable or empty. An unreachable state that kept a
        // transition or a type is in neither count, and the sum then falls short of nb_states.
        EXPECT_EQ(a->nb_states, reachable + isolated);
    }
}

struct IncMin : ::testing::Test {
    qv_test::ScratchDir dir;
    fso *text(const std::string &content, int as_at_l13 = 0)
    {
        return txt_incmin_at_l44(dir.write("list.txt", content).c_str(), as_at_l13);
    }
};

TEST_F(IncMin, SmallListsGiveTheMinimalShape)
{
    {   // different numbers keep the final states apart, equal numbers make them one
        // Numbers 0 and 1 become types 1 and 2, so the two final states cannot merge: 3 states.
        // With 0 twice they can, which leaves 2.
        fso *f = text("a,0\nb,1\n");
        expect_minimal_dictionary(f, {{{'a'}, 1}, {{'b'}, 2}});
        EXPECT_EQ(reachable_states(f), 3u);
        rm_fsobject(f);
        f = text("a,0\nb,0\n");
        expect_minimal_dictionary(f, {{{'a'}, 1}, {{'b'}, 1}});
        EXPECT_EQ(reachable_states(f), 2u);
        rm_fsobject(f);
    }
    fso *f = text("ab,0\nac,0\n");
    const auto *a = static_cast<const at_l44 *>(f->surface);
    ASSERT_NE(a->states[0]->trans, nullptr);
    EXPECT_EQ(a->states[0]->trans->label, uint32_t('a'));
    const uint32_t one = a->states[0]->trans->target;
    const at_l44_trans *b = a->states[one]->trans;
    ASSERT_TRUE(b != nullptr && b->next != nullptr);
    EXPECT_EQ(b->label, uint32_t('b'));
    EXPECT_EQ(b->next->label, uint32_t('c'));
    // The words ab and ac end alike, so b and c must lead to one shared final state. That state
    // has two incoming transitions, hence the tree property is PROP_NO below.
    EXPECT_EQ(b->target, b->next->target);
    EXPECT_EQ(a->states[b->target]->type, 1u);
    EXPECT_EQ(f->type, static_cast<uint32_t>(AT_L44_TYPE));
    const props *p = a->props;
    EXPECT_EQ(p->acyclic, PROP_YES);
    EXPECT_EQ(p->tree, PROP_NO);
    EXPECT_EQ(p->subsequential[0], PROP_YES);
    rm_fsobject(f);
}

TEST_F(IncMin, LinesSplitAtTheLastCommaAndLinesWithoutOneAreIgnored)
{
    // The word x,y keeps its inner comma and takes number 3, so type 4. The carriage return after
    // 12 must not disturb the number, which gives type 13.
    fso *f = text("no comma here\nx,y,3\nz,12\r\n");
    expect_minimal_dictionary(f, {{letters_of("x,y"), 4}, {letters_of("z"), 13}});
    rm_fsobject(f);
}

TEST_F(IncMin, WordsOutOfOrderAreReportedAndLeftOut)
{
    struct order_case {
        const char *lines;
        const char *error_part;   // in the error text
        language kept;
    };
    // Each word is compared with the last one kept: after b, the refused a changes nothing and c
    // is still accepted. A repeated word keeps its first number, and a prefix has to come before
    // its extensions, so a is refused after ab.
    const order_case cases[] = {
        {"b,0\na,0\nc,0\n", "b and a", {{{'b'}, 1}, {{'c'}, 1}}},
        {"a,0\na,1\n", "a and a", {{{'a'}, 1}}},
        {"ab,0\na,1\n", "ab and a", {{{'a', 'b'}, 1}}},
        {",4\nq,0\n", " and  in", {{{'q'}, 1}}},               // the empty word comes first
        {"\xc3\xa9,0\nz,1\n", "\xc3\xa9 and z", {{letters_of("\xc3\xa9"), 1}}},   // bytes are unsigned
    };
    for (const order_case &c : cases) {
        // A new recorder for each case keeps the errors of one list from satisfying the checks of
        // the next.
        qv_test::ErrorRecorder errors;
        fso *f = text(c.lines);
        EXPECT_TRUE(errors.any_starts_with("List not sorted: ")) << c.lines;
        EXPECT_TRUE(errors.any_contains(c.error_part)) << c.lines << errors.last();
        expect_minimal_dictionary(f, c.kept);
        rm_fsobject(f);
    }
}

TEST_F(IncMin, IteratorsSkipEmptyWordsAndRepeatedSequences)
{
    {
        qv_test::ErrorRecorder errors;
        // Unlike the empty word in a text list, an empty word from an iterator is passed over
        // without an error, wherever it stands.
        fso *f = from_words({{"", 3}, {"ab", 0}, {"", 1}, {"b", 0}});
        EXPECT_EQ(errors.count(), 0u);
        expect_minimal_dictionary(f, {{{'a', 'b'}, 1}, {{'b'}, 1}});
        EXPECT_EQ(static_cast<const at_l44 *>(f->surface)->props->deterministic, PROP_YES);
        rm_fsobject(f);
    }
    const uint32_t end = AT_L44_END_MARK;
    // Position 0 gives (1, 2) type 1, position 5 gives (1, 2, 100000) type 6 and position 6 gives
    // (4000000000) type 7. The repeat at position 1 and the empty sequence at position 4 are
    // dropped silently.
    sequence_list list{{{1, 2, end}, {1, 2, end}, {1, end}, {0, 7, end}, {end}, {1, 2, 100000, end},
                        {4000000000u, end}}};
    qv_test::ErrorRecorder errors;
    fso *f = inc_build_from_long_iterator_at_l44(next_sequence, &list);
    ASSERT_EQ(errors.count(), 2u);   // (1) and (0, 7); not the repeated (1, 2)
    EXPECT_EQ(errors.last(), "List not sorted");
    expect_minimal_dictionary(f, {{{1, 2}, 1}, {{1, 2, 100000}, 6}, {{4000000000u}, 7}});
    rm_fsobject(f);
}

TEST_F(IncMin, AtL13RequestGivesByteLabelsAndTheSameLanguage)
{
    // The last word starts with byte 255, so it sorts after the others only when bytes compare as
    // unsigned. The states after cat and dog have the same type and the same s transition, so they
    // merge and the result is not a tree.
    const std::vector<std::pair<std::string, uint32_t>> words = {
        {"cat", 0}, {"cats", 1}, {"dog", 0}, {"dogs", 1}, {"\xff\x01", 2}};
    fso *f = from_words(words, 1);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->type, 24u);
    expect_minimal_dictionary(f, expected(words));
    EXPECT_EQ(static_cast<const at_l13 *>(f->surface)->props->tree, PROP_NO);
    rm_fsobject(f);
    fso *g = text("cat,0\ncats,1\n", 1);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->type, 24u);
    EXPECT_EQ(language_of(g), expected({{"cat", 0}, {"cats", 1}}));
    rm_fsobject(g);
}

TEST_F(IncMin, MissingFileIsReported)
{
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(txt_incmin_at_l44(dir.at("absent.txt").c_str(), 0), nullptr);
    EXPECT_EQ(errors.last(), "Unable to open " + dir.at("absent.txt") + ".");
}

// Random lists over a small alphabet share many prefixes and suffixes, where a missed or a
// wrong merge shows.
TEST_F(IncMin, RandomListsAreMinimal)
{
    // The fixed seed makes each run draw the same lists, so a failing round can be repeated.
    std::mt19937 random(17);
    for (int round = 0; round < 40; round++) {
        // The map sorts the words and removes duplicates, so the order rule has nothing to refuse.
        // For a word drawn twice the later number stays.
        std::map<std::string, uint32_t> unique;
        const int n = 1 + static_cast<int>(random() % 80);
        for (int i = 0; i < n; i++) {
            std::string word(1 + random() % 6, 'a');
            for (char &c : word)
                c = static_cast<char>('a' + random() % 3);
            unique[word] = static_cast<uint32_t>(random() % 3);
        }
        const std::vector<std::pair<std::string, uint32_t>> words(unique.begin(), unique.end());
        // Odd rounds ask for the at_l13 form, even rounds for at_l44.
        fso *f = from_words(words, round % 2);
        expect_minimal_dictionary(f, expected(words));
        rm_fsobject(f);
        if (::testing::Test::HasFailure())
            break;
    }
}

// The whole large Debian list in byte order, numbered by word length in three classes.
TEST_F(IncMin, LargeWordListIsMinimal)
{
    std::vector<std::string> list = qv_test::debian_words("american-english-huge");
    ASSERT_FALSE(list.empty());
    // std::string compares its bytes as unsigned, which is the order the builder demands. Sorting
    // also brings equal words together, as std::unique needs.
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    std::vector<std::pair<std::string, uint32_t>> words;
    words.reserve(list.size());
    // The word cat has length 3 and so number 0, cats has number 1. Words from different classes
    // may not share a final state, which restricts the merging of common endings.
    for (const std::string &w : list)
        words.emplace_back(w, static_cast<uint32_t>(w.size() % 3));
    fso *f = from_words(words);
    expect_minimal_dictionary(f, expected(words));
    rm_fsobject(f);
}

}   // namespace
