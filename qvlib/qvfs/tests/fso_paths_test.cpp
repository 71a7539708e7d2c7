// Tests of listing the accepted paths of an automaton of any kind.
#include "qvfs/algo/fso_paths.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/repr/at_l44_fso.h"
#include "qvfs/algo/at_l44_paths.h"
#include "qvfs/core/fso.h"
#include "qvfs/algo/mul_l4_fso.h"
#include "qvfs/core/props.h"
#include "qvfs/alph/alph_dispatch.h"
#include "qvfs/tests/at_l13_test_support.h"
#include "qvfs/tests/at_l44_test_support.h"
#include "qvfs/tests/fso_toy_support.h"
#include "qvfs/tests/mul_l4_test_support.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"

namespace {

using at_l13_test::AtL13Ptr;
using at_l44_test::AtL44Ptr;
using mul_l4_test::MulL4Ptr;

// The record over a representation for one test; its use goes back at the end.
struct Wrapped {
    fso *f;
    // Locals are destroyed in reverse order, so a Wrapped declared after the pointer that owns the
    // representation gives its record back while that representation still exists. Keep one
    // Wrapped per record: a copy would release the same record a second time.
    ~Wrapped() { free_fso_surface(&f); }
};

// Every path from 0 as dsprint_npath_fso prints it, with each answer of the iterator.
struct Listing {
    std::vector<std::string> texts;
    // Runs parallel to texts: answers[i] is what the iterator returned for texts[i], the type of
    // the final state that path ends in.
    std::vector<uint32_t> answers;
};

// The iterator starts with capacity 1, so every path of two or more transitions also makes it
// grow.
Listing walk(fso *f, uint32_t start = 0)
{
    Listing out;
    npath *p = init_npath_fso(f, 1);
    d_string *text = init_d_string(10);
    d_string *scratch = init_d_string(10);
    // The iterator is advanced in place and one d_string is reused for every path, so each text
    // has to be copied out before the next step.
    for (uint32_t r = first_npath_fso(p, f, start); r != QV_NONE; r = next_npath_fso(p, f)) {
        EXPECT_EQ(dsprint_npath_fso(text, scratch, p, f, ":", "/"), 1);
        out.texts.emplace_back(get_buff_d_string(text));
        out.answers.push_back(r);
    }
    free_d_string(scratch);
    free_d_string(text);
    rm_npath_fso(p);
    return out;
}

// Returns only text that a newline closes: "a\nb" gives just "a", and an empty line gives an empty
// string.
std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> out;
    size_t at = 0;
    for (size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
        out.push_back(text.substr(at, nl - at));
    return out;
}

// A one-band AT_L44 without alphabet over byte-valued letters, every word of type 5.
AtL44Ptr byte_words(const std::vector<std::string> &words)
{
    AtL44Ptr a = at_l44_test::with_states(1);
    for (const std::string &word : words) {
        std::vector<uint32_t> labels(word.begin(), word.end());
        // The call below passes no length, so the end mark is what tells it where the word stops.
        labels.push_back(AT_L44_END_MARK);
        add_path_tree_at_l44(a.get(), 0, labels.data(), 5);
    }
    return a;
}

TEST(FsoPaths, ByteDictionaryListsEachWordOnceInDepthFirstOrder)
{
    AtL13Ptr a = at_l13_test::dictionary({{"b", 5}, {"abc", 7}, {"ab", 6}, {"ba", 5}, {"c", 9}});
    Wrapped w{at_l13_to_fsobject(a.get())};
    const Listing got = walk(w.f);
    // A final state's longer words follow it at once: ab, then abc.
    EXPECT_EQ(got.texts, (std::vector<std::string>{"ab", "abc", "b", "ba", "c"}));
    // The answers pair with the texts above by position: ab 6, abc 7, b 5, ba 5, c 9, although the
    // words were added in another order.
    EXPECT_EQ(got.answers, (std::vector<uint32_t>{6, 7, 5, 5, 9}));
}

TEST(FsoPaths, StartWithoutTransitionHasNoPathEvenWhenFinal)
{
    // Type 0 is a state that is not final and type 5 a final one. Both must give the same result,
    // so the empty word is not listed even when the start accepts it.
    for (int32_t type : {0, 5}) {
        AtL44Ptr a = at_l44_test::with_states(1);
        a->states[0]->type = static_cast<uint32_t>(type);
        Wrapped w{at_l44_to_fsobject(a.get())};
        npath *p = init_npath_fso(w.f, 4);
        EXPECT_EQ(first_npath_fso(p, w.f, 0), QV_NONE) << type;
        // Asking for the next path after a failed first must also answer QV_NONE and not restart
        // the walk.
        EXPECT_EQ(next_npath_fso(p, w.f), QV_NONE) << type;
        rm_npath_fso(p);
    }
}

TEST(FsoPaths, ManyLongWordsEachListedOnce)
{
    // Words far longer than the iterator's first capacity, sharing prefixes.
    std::vector<std::string> words;
    // The fixed seed and the wrapping unsigned arithmetic produce the same words on every run, so
    // a failure can be repeated.
    uint32_t seed = 12345;
    for (int i = 0; i < 300; i++) {
        seed = seed * 1103515245 + 12345;
        // Lengths run from 1 to 90. With only three letters to draw from, short words may occur
        // twice, which is why the expected list has its duplicates removed below.
        std::string word(1 + (seed >> 16) % 90, 'a');
        for (char &c : word) {
            seed = seed * 1103515245 + 12345;
            c = static_cast<char>('a' + (seed >> 16) % 3);
        }
        words.push_back(word);
    }
    AtL44Ptr a = byte_words(words);
    const uint32_t count = a->count;
    std::vector<std::string> got = lines_of(at_l13_test::printed([&](FILE *out) { lst_path_at_l44(out, a.get()); }));
    // Listing must leave the automaton as it found it, with no state added or dropped.
    EXPECT_EQ(a->count, count);
    // std::unique drops only neighbouring duplicates, so the sort has to come first. It also puts
    // the words in the order the listing is expected to have.
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());
    EXPECT_TRUE(std::is_sorted(got.begin(), got.end()));   // labels in increasing order: preorder is sorted
    EXPECT_EQ(got, words);
}

TEST(FsoPaths, GrowsFromCapacityOneToAFortyTransitionPath)
{
    AtL44Ptr a = byte_words({std::string(40, 'x')});
    Wrapped w{at_l44_to_fsobject(a.get())};
    npath *p = init_npath_fso(w.f, 1);
    EXPECT_EQ(first_npath_fso(p, w.f, 0), 5u);
    EXPECT_EQ(p->length, 40u);
    // A path of 40 transitions passes through 41 states, the start included, so the capacity must
    // have grown from 1 to at least 41.
    EXPECT_GE(p->size, 41u);
    EXPECT_EQ(state_npath_fso(p, 40), 40u);
    EXPECT_EQ(next_npath_fso(p, w.f), QV_NONE);
    rm_npath_fso(p);
}

TEST(FsoPaths, TargetStopsTheWalkAndIsNotPassed)
{
    // 0 -1-> 1 -2-> 2 -3-> 3 (final), and 0 -4-> 2.
    AtL44Ptr a = at_l44_test::with_states(4);
    add_tr_at_l44_ordered(a.get(), 0, 1, 1);
    add_tr_at_l44_ordered(a.get(), 1, 2, 2);
    add_tr_at_l44_ordered(a.get(), 2, 3, 3);
    add_tr_at_l44_ordered(a.get(), 0, 4, 2);
    a->states[3]->type = 5;
    Wrapped w{at_l44_to_fsobject(a.get())};
    npath *p = init_npath_fso(w.f, 1);
    dl_tab *letters = init_dl_tab(1);
    // State 2 has type 0, so 0 here means that a path to the target was found. Only QV_NONE means
    // that there is none.
    EXPECT_EQ(first_npath_from_to_fso(p, w.f, 0, 2), 0u);
    EXPECT_EQ(p->length, 2u);
    ASSERT_EQ(dlprint_long_proj_npath_fso(letters, p, w.f, 0), 1);
    EXPECT_EQ(get_at_dl_tab(letters, 0), 1);
    EXPECT_EQ(get_at_dl_tab(letters, 1), 2);
    // The list is closed by a marker after the two letters, so a reader needs no separate length.
    EXPECT_EQ(get_at_dl_tab(letters, 2), static_cast<int32_t>(QV_END_OF_LIST));
    EXPECT_EQ(next_npath_from_to_fso(p, w.f, 2), 0u);   // the other way in, 0 -4-> 2
    EXPECT_EQ(p->length, 1u);
    EXPECT_EQ(next_npath_from_to_fso(p, w.f, 2), QV_NONE);
    // Without a target both paths run on to the final state.
    EXPECT_EQ(first_npath_fso(p, w.f, 0), 5u);
    EXPECT_EQ(p->length, 3u);
    EXPECT_EQ(next_npath_fso(p, w.f), 5u);
    EXPECT_EQ(p->length, 2u);
    EXPECT_EQ(next_npath_fso(p, w.f), QV_NONE);
    free_dl_tab(letters);
    rm_npath_fso(p);
}

TEST(FsoPaths, CyclesEndTheWalkInsteadOfGrowingForever)
{
    struct Case {
        const char *name;
        std::vector<std::array<uint32_t, 3>> trans;   // source, label, target
        uint32_t final_state;                          // QV_NONE: none
        std::vector<std::string> paths;
    };
    const std::vector<Case> cases = {
        {"cycle without final state", {{0, 'a', 1}, {1, 'b', 0}}, QV_NONE, {}},
        // Paths through the final loop grow up to the state count, then the walk stops.
        {"loop on a final state", {{0, 'a', 1}, {1, 'b', 1}}, 1, {"a", "ab"}},
    };
    for (const Case &c : cases) {
        AtL44Ptr a = at_l44_test::with_states(2);
        for (const auto &t : c.trans)
            add_tr_at_l44_ordered(a.get(), t[0], t[1], t[2]);
        // QV_NONE stands for no final state and must not be used as an index into states.
        if (c.final_state != QV_NONE)
            a->states[c.final_state]->type = 5;
        Wrapped w{at_l44_to_fsobject(a.get())};
        EXPECT_EQ(walk(w.f).texts, c.paths) << c.name;
    }
}

TEST(FsoPaths, PrintsBandsWithSeparatorsAndIntegerSums)
{
    // Two bands without alphabets: the letter numbers, ':' between bands, '/' after each transition.
    MulL4Ptr m = mul_l4_test::small_automaton();
    Wrapped wm{mul_l4_to_fsobject(m.get())};
    EXPECT_EQ(walk(wm.f).texts, (std::vector<std::string>{"1:2/1:1/", "3:0/"}));
    // The file listing must agree with the iterator, with one path on each line.
    EXPECT_EQ(lines_of(at_l13_test::printed([&](FILE *out) { lst_paths_fso(out, wm.f); })),
              (std::vector<std::string>{"1:2/1:1/", "3:0/"}));

    // An integer alphabet: the path 3, 4 prints its sum.
    AtL44Ptr a = at_l44_test::with_states(3);
    add_tr_at_l44_ordered(a.get(), 0, 3, 1);
    add_tr_at_l44_ordered(a.get(), 1, 4, 2);
    a->states[2]->type = 5;
    alph_o *ints = init_alph_o_from_type(ALPH_INT);
    set_alph_o_at_l44(a.get(), ints);
    Wrapped wa{at_l44_to_fsobject(a.get())};
    // 3 + 4 gives 7. The separators passed by walk do not appear, because the path prints as one
    // number.
    EXPECT_EQ(walk(wa.f).texts, (std::vector<std::string>{"7"}));
}

TEST(FsoPaths, ByteBandLeavesOutItsEpsilonLetter)
{
    AtL13Ptr a = at_l13_test::dictionary({{"a0b", 5}});
    // The letter still labels a transition of the path; only the printed text skips it, so a0b
    // comes out as ab.
    a->props->epsilon[0] = '0';
    Wrapped w{at_l13_to_fsobject(a.get())};
    EXPECT_EQ(walk(w.f).texts, (std::vector<std::string>{"ab"}));
}

TEST(FsoPaths, EmptyAutomatonListsNothing)
{
    // With no states there is not even a start state 0, and the listing must cope with that and
    // print nothing.
    AtL44Ptr a(init_at_l44(0));
    EXPECT_EQ(at_l13_test::printed([&](FILE *out) { lst_path_at_l44(out, a.get()); }), "");
}

// ---- the handle iterator

// Handles of the old interface over the toy: transition index + 1, 0 for none.
namespace handles {
using fso_toy::surface_of;
// The transitions of state s occupy the indexes first[s] up to but not including first[s + 1].
// With first = {0, 2, 3}, state 1 begins at index 2 and gets handle 3; equal bounds mean no
// transition and give 0.
uint32_t firstTrans(fso *f, uint32_t s)
{
    const fso_toy::toy *a = surface_of(f);
    return a->first[s] < a->first[s + 1] ? a->first[s] + 1 : 0;
}
uint32_t nextTrans(fso *f, uint32_t h)
{
    const fso_toy::toy *a = surface_of(f);
    uint32_t s = 0;
    // Finds the state that owns h, since a handle does not carry it. With first = {0, 2, 3},
    // handle 1 belongs to state 0 and leads to 2, while handle 2 is that state's last and gives 0.
    // The scan has no bound of its own, so h must be a handle of an existing transition.
    while (a->first[s + 1] < h)
        s++;
    return h < a->first[s + 1] ? h + 1 : 0;
}
uint32_t arrState(fso *f, uint32_t h) { return surface_of(f)->targets[h - 1]; }
// Each transition stores dim letters in a row: with two bands, handle 2 and band 1 read labels[3].
// Handle 0 must not be passed here, as h - 1 would wrap round.
uint32_t label(fso *f, uint32_t h, uint32_t b) { return surface_of(f)->labels[(h - 1) * surface_of(f)->dim + b]; }
void vlabel(d_string *ds, fso *f, uint32_t h, uint32_t b)
{
    alph_o *a = f->slots.getAlph(f, b);
    // Falls back to the letter's number when the band has no alphabet or the alphabet cannot name
    // the letter.
    if (a == nullptr || a->slots.getDString(a, ds, label(f, h, b)) != 1)
        append_ulong_d_string(ds, label(f, h, b));
}
}  // namespace handles

fso *toy_with_handles(std::initializer_list<int32_t> types, std::initializer_list<fso_toy::edge> edges, uint32_t dim)
{
    fso *f = fso_toy::make_toy(types, edges, dim);
    // The shell goes by firstTrans to decide whether a record's own old slots serve the walk, so
    // the others count only together with it.
    f->slots.firstTrans = handles::firstTrans;
    f->slots.nextTrans = handles::nextTrans;
    f->slots.arrState = handles::arrState;
    f->slots.label = handles::label;
    f->slots.vlabel = handles::vlabel;
    return f;
}

std::vector<std::string> handle_walk(fso *f, uint32_t capacity = 1)
{
    std::vector<std::string> out;
    path_fso *p = init_path_fso(capacity);
    for (uint32_t r = first_path_fso(p, f, 0); r != QV_NONE; r = next_path_fso(p, f))
        out.push_back(at_l13_test::printed([&](FILE *file) { fprint_path_fso(file, p, f, ":", "/"); }));
    // Takes the address of the pointer so that it can be cleared, which the next check confirms.
    free_path_fso(&p);
    EXPECT_EQ(p, nullptr);
    return out;
}

TEST(FsoHandlePaths, SameWordsAsTheCursorWalkAndGrowsPastItsCapacity)
{
    std::vector<at_l13_test::Word> words = {{"b", 5}, {"abc", 7}, {"ab", 6}, {"ba", 5}, {"c", 9}};
    // A named string, because the c_str() pointer placed in words must stay valid until
    // dictionary() has read it.
    const std::string long_word(50, 'z');
    words.push_back({long_word.c_str(), 5});
    AtL13Ptr a = at_l13_test::dictionary(words);
    Wrapped w{at_l13_to_fsobject(a.get())};
    std::vector<std::string> expected;
    for (const std::string &t : walk(w.f).texts)
        expected.push_back(t + "\n");
    // Rules out two walks that agree only because both list nothing: five short words and the long
    // one make six.
    EXPECT_EQ(expected.size(), 6u);
    EXPECT_EQ(handle_walk(w.f, 1), expected);
}

TEST(FsoHandlePaths, StartWithoutTransitionHasNoPathEvenWhenFinal)
{
    for (int32_t type : {0, 5}) {
        // The single transition leaves state 1, so state 0 has an empty range and its first handle
        // is 0.
        fso *f = toy_with_handles({type, 0}, {{1, 'a', 0, 0}}, 1);
        EXPECT_TRUE(handle_walk(f).empty()) << type;
        rm_fsobject(f);
    }
}

TEST(FsoHandlePaths, PrintersOfATransducerPath)
{
    // 0 -a:x-> 1 -b:y-> 2 (final); letters numbered by word alphabets on both bands.
    fso *f = toy_with_handles({0, 0, 5}, {{0, 0, 0, 1}, {1, 1, 1, 2}}, 2);
    alph_o *in = fso_toy::word_alphabet({"a", "b"});
    alph_o *out = fso_toy::word_alphabet({"x", "y"});
    f->slots.setAlph(f, 0, in);
    f->slots.setAlph(f, 1, out);   // the record holds the only uses
    path_fso *p = init_path_fso(4);
    ASSERT_EQ(first_path_fso(p, f, 0), 5u);
    d_string *text = init_d_string(4);
    d_string *scratch = init_d_string(4);
    // This printer replaces the text and puts "/" after every transition, the last one included.
    // The appending printer below keeps what is already there and leaves out the final "/".
    ASSERT_EQ(dsprint_path_fso(text, scratch, p, f, ":", "/"), 1);
    EXPECT_STREQ(get_buff_d_string(text), "a:x/b:y/");
    strcpy_d_string(text, ">");
    ASSERT_EQ(strcat_path_d_string_fso(text, scratch, p, f, ":", "/"), 1);
    EXPECT_STREQ(get_buff_d_string(text), ">a:x/b:y");
    // "a:x/b:y" has seven characters, so eight bytes hold it exactly with its terminator.
    char buf[8];
    EXPECT_EQ(sprint_path_fso(buf, sizeof buf, p, f, ":", "/"), 1);
    EXPECT_STREQ(buf, "a:x/b:y");
    char small[4];   // too small: cut, still terminated, and said so
    EXPECT_EQ(sprint_path_fso(small, sizeof small, p, f, ":", "/"), 0);
    EXPECT_STREQ(small, "a:x");
    EXPECT_EQ(next_path_fso(p, f), QV_NONE);
    free_d_string(scratch);
    free_d_string(text);
    free_path_fso(&p);
    rm_fsobject(f);
}

TEST(FsoHandlePaths, IntegerAlphabetPrintsTheSum)
{
    fso *f = toy_with_handles({0, 0, 5}, {{0, 3, 0, 1}, {1, 4, 0, 2}}, 1);
    alph_o *ints = init_alph_o_from_type(ALPH_INT);
    f->slots.setAlph(f, 0, ints);
    EXPECT_EQ(handle_walk(f), (std::vector<std::string>{"7\n"}));
    rm_fsobject(f);
}

}  // namespace
