// Words and paths of AT_L13 automata: membership, longest prefix, the depth-first iterator
// and its listings, word counts and word numbers.
#include "qvfs/algo/at_l13_paths.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvfs/repr/at_l13.h"
#include "qvfs/core/props.h"
#include "qvfs/tests/at_l13_test_support.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"

using at_l13_test::AtL13Ptr;
using at_l13_test::printed;

namespace {

// Every stop of the iterator from s, as word:type (type "-" for a stop that is not terminal).
std::vector<std::string> stops_from(const at_l13 *a, uint32_t s, uint32_t capacity)
{
    std::vector<std::string> stops;
    path_at_l13 *path = init_path_at_l13(capacity);
    // The loop tests path->stop, not the returned type: a dead end also returns QV_NONE, but the
    // iterator still has further stops after it.
    for (uint32_t r = first_path_at_l13(path, a, s); path->stop != QV_NONE; r = next_path_at_l13(path, a)) {
        stops.push_back(std::string(reinterpret_cast<const char *>(path->word_buf)) + ":" +
                        (r == QV_NONE ? std::string("-") : std::to_string(r)));
        // This cap breaks the loop once 1001 stops are stored, so an iterator that fails to report
        // its end makes the test fail instead of hang.
        if (stops.size() > 1000)
            break;
    }
    EXPECT_EQ(path->depth, 0u);   // emptied at the end
    EXPECT_EQ(path->word_buf[0], 0);
    free_path_at_l13(path);
    return stops;
}

}   // namespace

TEST(AtL13Paths, MembershipGivesTheStoredType)
{
    AtL13Ptr a = at_l13_test::small_dictionary();
    struct Case {
        const char *word;
        uint32_t want;
    };
    // The first three rows are the stored words. "abc" and "ba" run out of cells after a stored
    // word, "c" has no cell from state 0, and "" ends at state 0, which has no type yet.
    const Case cases[] = {{"a", 5}, {"ab", 7}, {"b", 5}, {"abc", QV_NONE}, {"", QV_NONE}, {"c", QV_NONE}, {"ba", QV_NONE}};
    for (const Case &c : cases)
        EXPECT_EQ(isin_at_l13(c.word, a.get()), c.want) << c.word;
    // Giving state 0 a type is enough to make the empty word a member, with that type as the
    // answer.
    a->state[0]->type = 2;
    EXPECT_EQ(isin_at_l13("", a.get()), 2u);
    // Without states there is no state 0 to read a type from, and the empty word must still come
    // back as QV_NONE.
    AtL13Ptr empty(init_at_l13(0));
    EXPECT_EQ(isin_at_l13("", empty.get()), QV_NONE);
    EXPECT_EQ(*set_trace_isin_at_l13(3), 3);
    // The setting outlasts the call, so it is put back to 0 for the tests that run afterwards in
    // this process.
    set_trace_isin_at_l13(0);
}

TEST(AtL13Paths, LongestPrefixStopsAtTheFirstUnmatchedByteOrLineEnd)
{
    AtL13Ptr a = at_l13_test::small_dictionary();
    struct Case {
        const char *text;
        uint32_t len, state, type;
    };
    // In "abx" the cells a and b match and x does not: length 2, state 2, type 7. In "a\nb" the
    // newline ends the match at length 1. With nothing matched the type is 0, not the QV_NONE that
    // isin_at_l13 gives.
    const Case cases[] = {{"abx", 2, 2, 7}, {"ab", 2, 2, 7}, {"a\nb", 1, 1, 5}, {"x", 0, 0, 0}, {"", 0, 0, 0}};
    for (const Case &c : cases) {
        // Both outputs start at 99, a value no row expects, so a call that leaves one unwritten is
        // caught even when the match is empty.
        uint32_t len = 99, s = 99;
        EXPECT_EQ(longest_prefix_atl13(c.text, a.get(), &len, &s), c.type) << c.text;
        EXPECT_EQ(len, c.len) << c.text;
        EXPECT_EQ(s, c.state) << c.text;
    }
}

TEST(AtL13Paths, IteratorListsWordsDepthFirstInListOrder)
{
    AtL13Ptr a = at_l13_test::small_dictionary();
    EXPECT_EQ(stops_from(a.get(), 0, 10), (std::vector<std::string>{"a:5", "ab:7", "b:5"}));
    EXPECT_EQ(printed([&](FILE *f) { lst_words_at_l13(f, a.get()); }), "a\nab\nb\n");
    // From a terminal state: its own (empty) word first.
    EXPECT_EQ(stops_from(a.get(), 1, 10), (std::vector<std::string>{":5", "b:7"}));
    // A state without cells: one stop, the end.
    EXPECT_EQ(stops_from(a.get(), 2, 10), (std::vector<std::string>{":7"}));
}

TEST(AtL13Paths, TerminalStartStateListsTheEmptyWordThenTheRest)
{
    AtL13Ptr a = at_l13_test::dictionary({{"x", 5}, {"y", 6}});
    // The type makes state 0 terminal, so the listing has to start with the empty word, which
    // prints as a bare newline.
    a->state[0]->type = 4;
    EXPECT_EQ(printed([&](FILE *f) { lst_words_at_l13(f, a.get()); }), "\nx\ny\n");
}

TEST(AtL13Paths, DeadEndStopsAListing)
{
    AtL13Ptr a = at_l13_test::dictionary({{"a", 5}, {"c", 5}});
    // The cell is added first, using nb_states as the number the next added state will get. With
    // the two calls swapped, nb_states would already have grown and the cell would point one past
    // the new state.
    add_tr_atl13_ordered(a.get(), 0, 'b', a->nb_states);   // to a new state without cells or type
    add_state_atl13(a.get());
    // The iterator reports the dead end as a stop without a type and then goes on to "c".
    EXPECT_EQ(stops_from(a.get(), 0, 10), (std::vector<std::string>{"a:5", "b:-", "c:5"}));
    // The listing treats that same stop as its end, so "c" is not printed although the iterator
    // can reach it.
    EXPECT_EQ(printed([&](FILE *f) { lst_words_at_l13(f, a.get()); }), "a\n");
}

// Descents grow the iterator: a word far longer than its capacity is listed whole.
TEST(AtL13Paths, WordsLongerThanTheIteratorCapacityAreListedWhole)
{
    // Both long words share their first 2500 bytes. After the 5000-byte word the iterator has to
    // back up to that fork and descend again, to a length of 4001.
    const std::string longest(5000, 'q');
    const std::string shorter = std::string(2500, 'q') + "r" + std::string(1500, 's');
    AtL13Ptr a = at_l13_test::dictionary({{"q", 1}, {longest.c_str(), 2}, {shorter.c_str(), 3}, {"z", 4}});
    EXPECT_EQ(printed([&](FILE *f) { lst_words_at_l13(f, a.get()); }),
              "q\n" + longest + "\n" + shorter + "\nz\n");
    // Capacity 0 checks that growth works from nothing, and the others that it is repeated as
    // often as 5000 cells need.
    for (uint32_t capacity : {0u, 1u, 2u, 7u}) {
        SCOPED_TRACE(capacity);
        EXPECT_EQ(stops_from(a.get(), 0, capacity),
                  (std::vector<std::string>{"q:1", longest + ":2", shorter + ":3", "z:4"}));
    }
    path_at_l13 *path = init_path_at_l13(4);
    // The reported size is pinned for a capacity of 4, so it is read before any descent can
    // enlarge the iterator.
    EXPECT_EQ(mem_path_at_l13(path), 80u);
    // The first stop is "q". The next call then has to go down the other 4999 cells in one go,
    // which brings the depth to 5000.
    first_path_at_l13(path, a.get(), 0);
    next_path_at_l13(path, a.get());
    EXPECT_EQ(path->depth, 5000u);
    // The capacity must end strictly above the depth; being equal to it is not enough.
    EXPECT_GT(path->max_depth, 5000u);
    EXPECT_EQ(assert_struct_path_at_l13(path), 1);
    free_path_at_l13(path);
}

// A cycle of states that are not terminal has no word to stop at: the descent stops after
// as many cells as there are states rather than growing without end.
TEST(AtL13Paths, CycleWithoutWordsEndsTheDescent)
{
    AtL13Ptr a(init_at_l13(0));
    for (int i = 0; i < 3; i++)
        add_state_atl13(a.get());
    add_tr_atl13_ordered(a.get(), 0, 'a', 1);
    add_tr_atl13_ordered(a.get(), 1, 'b', 0);
    add_tr_atl13_ordered(a.get(), 0, 'c', 2);
    a->state[2]->type = 5;
    // With three states the descent 0 -a-> 1 -b-> 0 -a-> 1 is cut after three cells, giving "aba"
    // without a type. Backing up one cell finds c from state 0, hence "abc", and backing up to the
    // start gives "c".
    EXPECT_EQ(stops_from(a.get(), 0, 1), (std::vector<std::string>{"aba:-", "abc:5", "c:5"}));
    // The first stop is already one without a type, so the listing ends before it prints a word.
    EXPECT_EQ(printed([&](FILE *f) { lst_words_at_l13(f, a.get()); }), "");
}

TEST(AtL13Paths, PrefixListingPrintsTheFollowedPrefixBeforeEachWord)
{
    AtL13Ptr a = at_l13_test::small_dictionary();
    EXPECT_EQ(printed([&](FILE *f) { lst_words_with_pref_atl13(f, "a", a.get()); }), "a\nab\n");
    // Only "a" of "axe" can be followed. The listing continues from there with the matched part as
    // prefix, and the rest, "xe", is dropped.
    EXPECT_EQ(printed([&](FILE *f) { lst_words_with_pref_atl13(f, "axe", a.get()); }), "a\nab\n");
    // When not even the first byte matches, nothing is printed, rather than the whole dictionary
    // from state 0.
    EXPECT_EQ(printed([&](FILE *f) { lst_words_with_pref_atl13(f, "x", a.get()); }), "");
}

TEST(AtL13Paths, EpsilonBytesAreLeftOutOfPrintedWords)
{
    AtL13Ptr a = at_l13_test::dictionary({{"a_b", 5}});
    path_at_l13 *path = init_path_at_l13(10);
    first_path_at_l13(path, a.get(), 0);
    char buf[16];
    sprint_path_at_l13(buf, path, a.get());
    EXPECT_STREQ(buf, "a_b\n");
    d_string *ds = init_d_string(1);
    ASSERT_EQ(dsprint_path_at_l13(ds, path, a.get()), 1);
    EXPECT_STREQ(get_buff_d_string(ds), "a_b");
    EXPECT_EQ(printed([&](FILE *f) { print_path_at_l13(f, path, a.get()); }), "a_b\n");

    // The path itself is not moved: the same three cells are printed again, now with the middle
    // one as epsilon. The newline of sprint_path_at_l13 depends on this setting, while
    // print_path_at_l13 ends its line in both cases.
    a->props->epsilon[0] = '_';
    sprint_path_at_l13(buf, path, a.get());
    EXPECT_STREQ(buf, "ab");
    // Writing to the same string again replaces its content: the result is "ab", not "a_bab".
    ASSERT_EQ(dsprint_path_at_l13(ds, path, a.get()), 1);
    EXPECT_STREQ(get_buff_d_string(ds), "ab");
    EXPECT_EQ(last_c_d_string(ds), 2u);
    EXPECT_EQ(printed([&](FILE *f) { print_path_at_l13(f, path, a.get()); }), "ab\n");
    free_d_string(ds);
    free_path_at_l13(path);
}

TEST(AtL13Paths, WordNumbersFollowTheIteratorsOrder)
{
    // The words are given out of order on purpose; their numbers follow the order of the cells, as
    // listed in order[] below.
    AtL13Ptr a = at_l13_test::dictionary({{"b", 1}, {"ab", 2}, {"a", 3}, {"abc", 4}, {"ba", 5}, {"c", 6}});
    a->state[0]->type = 9;   // the empty word is word 0
    std::vector<uint32_t> card(a->nb_states);
    ASSERT_EQ(state_card_atl13(card.data(), a.get()), 1);
    EXPECT_EQ(card_atl13(a.get()), 7u);
    // The count of a state covers the words readable from it, its own empty word included, so
    // state 0 holds the total: six stored words and the empty one.
    EXPECT_EQ(card[0], 7u);
    const char *const order[] = {"", "a", "ab", "abc", "b", "ba", "c"};
    for (uint32_t n = 0; n < 7; n++) {
        char buf[8];
        nb_to_word_atl13(buf, n, a.get(), card.data());
        EXPECT_STREQ(buf, order[n]) << n;
    }
    // Both bounds are included: 2 to 4 prints three words.
    EXPECT_EQ(printed([&](FILE *f) { lst_words_from_to(f, a.get(), 2, 4); }), "ab\nabc\nb\n");
    // An upper bound past the last word, number 6, is cut there, and a range whose start lies
    // above its end prints nothing.
    EXPECT_EQ(printed([&](FILE *f) { lst_words_from_to(f, a.get(), 5, 100); }), "ba\nc\n");
    EXPECT_EQ(printed([&](FILE *f) { lst_words_from_to(f, a.get(), 4, 3); }), "");
    // The largest possible upper bound must not wrap round to an empty range.
    EXPECT_EQ(printed([&](FILE *f) { lst_words_from_to(f, a.get(), 0, UINT32_MAX); }), "\na\nab\nabc\nb\nba\nc\n");
}

TEST(AtL13Paths, SmallDictionaryCountsAndNumbers)
{
    AtL13Ptr a = at_l13_test::small_dictionary();
    EXPECT_EQ(card_atl13(a.get()), 3u);
    std::vector<uint32_t> card(a->nb_states);
    state_card_atl13(card.data(), a.get());
    char buf[8];
    // State 0 has no type here, so no number goes to the empty word: "a" is word 0 and "ab" word
    // 1.
    nb_to_word_atl13(buf, 1, a.get(), card.data());
    EXPECT_STREQ(buf, "ab");
}

// Counts need several passes when cells lead to lower-numbered states.
TEST(AtL13Paths, WordCountsOfStatesInAnyNumbering)
{
    AtL13Ptr a(init_at_l13(0));
    for (int i = 0; i < 4; i++)
        add_state_atl13(a.get());
    // 0 -x-> 3 -y-> 1 -z-> 2 (terminal), 3 terminal, 0 -w-> 2
    add_tr_atl13_ordered(a.get(), 0, 'x', 3);
    add_tr_atl13_ordered(a.get(), 0, 'w', 2);
    add_tr_atl13_ordered(a.get(), 3, 'y', 1);
    add_tr_atl13_ordered(a.get(), 1, 'z', 2);
    a->state[2]->type = 5;
    a->state[3]->type = 5;
    std::vector<uint32_t> card(4);
    ASSERT_EQ(state_card_atl13(card.data(), a.get()), 1);
    // State 2 counts its own empty word, 1. State 1 passes that on, 1. State 3 adds its own, 1 + 1
    // = 2. State 0 sums its cells, 2 through x and 1 through w, 3 in all.
    EXPECT_EQ(card, (std::vector<uint32_t>{3, 1, 1, 2}));
}

TEST(AtL13Paths, CyclicAutomatonCannotBeCounted)
{
    qv_test::ErrorRecorder errors;
    AtL13Ptr a = at_l13_test::small_dictionary();
    // The new cell closes the cycle 1 -b-> 2 -c-> 1, so the words from state 1 have no finite
    // number.
    add_tr_atl13_ordered(a.get(), 2, 'c', 1);
    std::vector<uint32_t> card(a->nb_states);
    EXPECT_EQ(state_card_atl13(card.data(), a.get()), 0);
    EXPECT_EQ(errors.last(), "The automaton has a cycle through state 0: its words cannot be counted.\n");
    // A failed count comes out as 0 words, and the range listing prints nothing rather than some
    // of the words.
    EXPECT_EQ(card_atl13(a.get()), 0u);
    EXPECT_EQ(printed([&](FILE *f) { lst_words_from_to(f, a.get(), 0, 3); }), "");
}
