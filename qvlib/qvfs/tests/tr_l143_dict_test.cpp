// Word numbering by a transducer (small dictionaries and the large Debian word list), the
// list reader of the dictionary builder and tree paths.
#include <algorithm>
#include <set>
#include <tuple>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvfs/repr/at_l13.h"
#include "qvfs/core/props.h"
#include "qvfs/tests/at_l13_test_support.h"
#include "qvfs/tests/tr_l143_test_support.h"
#include "qvfs/repr/tr_l143.h"
#include "qvfs/algo/tr_l143_dict.h"
#include "qvfs/algo/tr_l143_transform.h"
#include "qvstd/d_string.h"
#include "qvstd/plmr.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"
#include "zade/hash_alph.h"
#include "zade/hash_string.h"
#include "qvstd/file_cookies.h"

using at_l13_test::AtL13Ptr;
using tr_l143_test::Cell;
using tr_l143_test::cells_of;
using tr_l143_test::TrPtr;

namespace {

// Lets the smart pointer below release a d_string with its own free function, also when a failed
// ASSERT leaves a test early.
struct FreeDString {
    void operator()(d_string *s) const { free_d_string(s); }
};
using DStringPtr = std::unique_ptr<d_string, FreeDString>;

// Builds the input for the numbering: one path from state 0 per word, its end marked terminal. The
// words go in as given, neither sorted nor freed of duplicates, so the tests can hand them over in
// arbitrary order.
AtL13Ptr words_automaton(const std::vector<std::string> &words)
{
    AtL13Ptr a(init_at_l13(0));
    // The paths below start from state 0, so it has to exist before the first word is added.
    add_state_atl13(a.get());
    for (const std::string &w : words)
        add_path_tree_atl13(a.get(), 0, w.c_str(), AT_L13_TERMINAL);
    return a;
}

// Numbers the words by way of the automaton. A failure is noted with EXPECT because gtest's ASSERT
// macros need a void function, so the caller gets the transducer even if the numbering failed.
TrPtr numbering_of(const std::vector<std::string> &words)
{
    AtL13Ptr a = words_automaton(words);
    TrPtr tr(init_tr_l143(1));
    EXPECT_EQ(order_atl13_trl143(tr.get(), a.get()), 1);
    return tr;
}

std::string word_of(const tr_l143 *tr, uint32_t n)
{
    DStringPtr ds(init_d_string(1));
    const char *w = nb_to_dstring_tr_l143(ds.get(), n, tr);
    // The text is copied into the returned string before ds is destroyed, so the result doesn't
    // depend on the buffer.
    return w != nullptr ? w : "<none>";
}

TEST(TrL143Dict, WordsAreNumberedInOrderAndBack)
{
    // Given out of order on purpose: the numbers follow byte order, so a is 0, ab is 1 and b is 2.
    TrPtr tr = numbering_of({"b", "ab", "a"});
    EXPECT_EQ(tr->output_kind, TR_L143_OUT_INTEGERS);
    EXPECT_EQ(tr->props->output_space, 1);
    EXPECT_EQ(tr->props->subsequential[0], PROP_YES);
    const char *words[] = {"a", "ab", "b"};
    for (uint32_t n = 0; n < 3; n++) {
        SCOPED_TRACE(words[n]);
        EXPECT_EQ(apply_trans_nadd(words[n], tr.get()), n);
        EXPECT_EQ(word_of(tr.get(), n), words[n]);
    }
    qv_test::ErrorRecorder errors;
    // The numbers run from 0 to 2, so 3 is the first one without a word. Taking b uses up 2, for
    // the two words that start with a, and leaves the 1 quoted in the message.
    EXPECT_EQ(word_of(tr.get(), 3), "<none>");
    // With start position 0, rfind matches at the beginning or nowhere. The state named after this
    // prefix is left out of the comparison.
    EXPECT_EQ(errors.last().rfind("The remain (1) is inconsistent with the state ", 0), 0u) << errors.last();
}

TEST(TrL143Dict, NumberOfAStringStopsAtTheLineEnd)
{
    TrPtr tr = numbering_of({"a", "ab", "b"});
    // The line end counts as the end of the word, so this reads as ab and gives 1.
    EXPECT_EQ(apply_trans_nadd("ab\r\n", tr.get()), 1u);
    // The path for ab has no c after it, so the string has no number.
    EXPECT_EQ(apply_trans_nadd("abc", tr.get()), QV_NONE);
    EXPECT_EQ(apply_trans_nadd("", tr.get()), QV_NONE);   // state 0 is not final
    AtL13Ptr a = words_automaton({"a"});
    set_type_at_l13(a.get(), 0, AT_L13_TERMINAL);   // the empty word
    TrPtr with_empty(init_tr_l143(1));
    ASSERT_EQ(order_atl13_trl143(with_empty.get(), a.get()), 1);
    EXPECT_EQ(apply_trans_nadd("", with_empty.get()), 0u);
    // The empty word sorts first and takes 0, which moves a from 0 to 1.
    EXPECT_EQ(apply_trans_nadd("a", with_empty.get()), 1u);
    EXPECT_EQ(word_of(with_empty.get(), 0), "");
}

TEST(TrL143Dict, NumberingRefusesAnAutomatonNotMarkedAcyclic)
{
    AtL13Ptr a = words_automaton({"a"});
    // The automaton is still a plain tree. The refusal comes from the property alone, so an
    // unknown value is not enough to start numbering.
    a->props->acyclic = PROP_UNKNOWN;
    TrPtr tr(init_tr_l143(1));
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(order_atl13_trl143(tr.get(), a.get()), 0);
    EXPECT_EQ(errors.last(), "The input automaton should be acyclic.\n");
    EXPECT_EQ(tr->nb_states, 0u);

    // Marked acyclic, but a cycle: refused, not looped over.
    add_tr_atl13_ordered(a.get(), 1, 'a', 0);
    // The new transition from 1 to 0 closes the loop 0, 1, 0. The property is set after it, so
    // that the numbering starts from a mark that contradicts the structure.
    a->props->acyclic = PROP_YES;
    EXPECT_EQ(order_atl13_trl143(tr.get(), a.get()), 0);
    EXPECT_EQ(tr->nb_states, 0u);
}

TEST(TrL143Dict, NumberToWordRefusesZeroOutputCycles)
{
    // A damaged numbering transducer: 0 -(a:0)-> 0 and nothing final. Each walk must end.
    TrPtr tr(init_tr_l143(2));
    add_state_tr_l143(tr.get());
    add_tr_trl143_ordered(tr.get(), 0, 'a', 0, 0);
    tr->output_kind = TR_L143_OUT_INTEGERS;
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(word_of(tr.get(), 0), "<none>");
    // Each pass over the loop outputs 0, so the remainder stays at 5 and can't end the walk by
    // itself.
    EXPECT_EQ(word_of(tr.get(), 5), "<none>");
}

// Every word of the large Debian list is numbered by its rank in byte order and numbered back.
TEST(TrL143Dict, TheLargeWordListIsNumberedAndNumberedBack)
{
    std::vector<std::string> words = qv_test::debian_words("american-english-huge");
    // Without this check, a short or empty list would pass with no mismatches counted.
    ASSERT_GT(words.size(), 300000u);
    TrPtr tr = numbering_of(words);
    // std::string compares its chars as unsigned bytes, which is the order of the numbers, also
    // for letters beyond ASCII.
    std::sort(words.begin(), words.end());
    // A duplicate would shift the index of each later word, while the automaton holds the word
    // once.
    words.erase(std::unique(words.begin(), words.end()), words.end());
    // One buffer serves all calls, so each call has to begin a new word in it rather than append,
    // and w is compared before the next call.
    DStringPtr ds(init_d_string(10));
    // Mismatches are counted rather than expected one by one, so a broken numbering gives two
    // failures and not hundreds of thousands.
    size_t wrong_numbers = 0, wrong_words = 0;
    for (uint32_t n = 0; n < words.size(); n++) {
        if (apply_trans_nadd(words[n].c_str(), tr.get()) != n)
            wrong_numbers++;
        const char *w = nb_to_dstring_tr_l143(ds.get(), n, tr.get());
        if (w == nullptr || words[n] != w)
            wrong_words++;
    }
    EXPECT_EQ(wrong_numbers, 0u);
    EXPECT_EQ(wrong_words, 0u);
    EXPECT_EQ(apply_trans_nadd("qvlibzzzz", tr.get()), QV_NONE);
}

TEST(TrL143Dict, TreePathsShareTheirCommonPrefix)
{
    TrPtr tr(init_tr_l143(1));
    add_state_tr_l143(tr.get());
    const unsigned char ab[] = {'a', 'b'}, ac[] = {'a', 'c'};
    const uint32_t xy[] = {'x', 'y'}, xz[] = {'x', 'z'}, wy[] = {'w', 'y'};
    ASSERT_EQ(add_path_tree_tr_l143(tr.get(), 0, ab, 2, xy, 5), 1);
    ASSERT_EQ(add_path_tree_tr_l143(tr.get(), 0, ac, 2, xz, 6), 1);   // shares a:x
    ASSERT_EQ(add_path_tree_tr_l143(tr.get(), 0, ab, 2, wy, 7), 1);   // a:w is new
    ASSERT_EQ(add_path_tree_tr_l143(tr.get(), 0, ab, 0, xy, 9), 1);   // empty: nothing
    // State 0, then 1 and 2 for ab:xy, 3 for ac:xz, which branches off at 1, and 4 and 5 for
    // ab:wy. A prefix is shared only where both input and output letters agree.
    EXPECT_EQ(tr->nb_states, 6u);
    // The empty path ends where it starts, yet its type 9 must not land on state 0.
    EXPECT_EQ(get_type_tr_l143(tr.get(), 0), 0u);
    // Cells are kept by input letter, then by output letter, so a:w stands before a:x although it
    // was added later.
    EXPECT_EQ(cells_of(tr.get(), 0), (std::vector<Cell>{{'a', 'w', 4}, {'a', 'x', 1}}));
    EXPECT_EQ(cells_of(tr.get(), 1), (std::vector<Cell>{{'b', 'y', 2}, {'c', 'z', 3}}));
    EXPECT_EQ(get_type_tr_l143(tr.get(), 3), 6u);
    ASSERT_EQ(add_path_tree_tr_l143(tr.get(), 0, ab, 2, xy, 8), 1);   // the end gets the type
    // The new type replaces the old one: 5 becomes 8 and is not combined with it.
    EXPECT_EQ(get_type_tr_l143(tr.get(), 2), 8u);
}

// One list text and the cells expected of each state. The final state has an empty entry, so the
// size of cells is also the expected number of states.
struct ListCase {
    const char *name;
    std::string text;
    std::vector<std::vector<Cell>> cells;   // per state
};

TEST(TrL143Dict, ListLinesArePaddedToTheLongerSide)
{
    // A line splits at its first separator. In a,b,c the input is a and the output is b,c, so the
    // second comma is an output letter and the input is padded twice.
    const ListCase cases[] = {
        {"input longer", "abc,x\n", {{{'a', 'x', 1}}, {{'b', '-', 2}}, {{'c', '-', 3}}, {}}},
        {"output longer", "a,xyz\r\n", {{{'a', 'x', 1}}, {{'-', 'y', 2}}, {{'-', 'z', 3}}, {}}},
        {"empty lines skipped", "\n\na,b\n\n", {{{'a', 'b', 1}}, {}}},
        {"separator in the output", "a,b,c\n", {{{'a', 'b', 1}}, {{'-', ',', 2}}, {{'-', 'c', 3}}, {}}},
    };
    for (const ListCase &c : cases) {
        SCOPED_TRACE(c.name);
        TrPtr tr(init_tr_l143(1));
        plmr *pool = init_plmr(1000);
        FILE *in = qv_test::stream_of(c.text);
        lst_tr_l143_buff(tr.get(), in, ',', '-', pool, 100);
        p_fclose(in);
        // The pool goes before the transducer is examined, so no cell or state of tr may live in
        // it.
        free_plmr(pool);
        // Has to stop the test on a mismatch, because the loop below uses the state number as an
        // index into c.cells.
        ASSERT_EQ(tr->nb_states, c.cells.size());
        for (uint32_t s = 0; s < tr->nb_states; s++)
            EXPECT_EQ(cells_of(tr.get(), s), c.cells[s]) << "state " << s;
        EXPECT_EQ(get_type_tr_l143(tr.get(), tr->nb_states - 1), TR_L143_TERMINAL);
        EXPECT_EQ(tr->props->tree, PROP_YES);
        EXPECT_EQ(tr->props->minimal, PROP_NO);
    }
}

TEST(TrL143Dict, ListLinesWithoutSeparatorAreReportedAndSkipped)
{
    TrPtr tr(init_tr_l143(1));
    FILE *in = qv_test::stream_of(std::string("nosep\na,b\nc,d\ne,f\n"));
    qv_test::ErrorRecorder errors;
    // The result counts the lines taken from the stream, the refused one included: nosep and a,b
    // make 2.
    EXPECT_EQ(lst_tr_l143_buff(tr.get(), in, ',', '-', nullptr, 2), 2u);   // a block of two lines
    EXPECT_NE(errors.last().find("the input line nosep has no seperator ,"), std::string::npos) << errors.last();
    EXPECT_EQ(tr->nb_states, 2u);
    EXPECT_EQ(lst_tr_l143_buff(tr.get(), in, ',', '-', nullptr, 2), 2u);   // the next block
    p_fclose(in);
    // Each call starts the transducer anew, so a:b from the first block is gone and just the two
    // lines of the second remain.
    EXPECT_EQ(cells_of(tr.get(), 0), (std::vector<Cell>{{'c', 'd', 1}, {'e', 'f', 2}}));
}

// Relation of an acyclic transducer as "in:out" words of byte letters.
std::set<std::string> relation(const tr_l143 *tr)
{
    std::set<std::string> pairs;
    // Paths still to follow, each with its state and the letters read and written so far. The walk
    // starts at state 0 and would not end on a cycle.
    std::vector<std::tuple<uint32_t, std::string, std::string>> todo{{0, "", ""}};
    while (!todo.empty()) {
        // A copy, not a reference: pop_back destroys the entry, and the pushes below may move the
        // others.
        auto [s, in, out] = todo.back();
        todo.pop_back();
        if (get_type_tr_l143(tr, s) != 0)
            pairs.insert(in + ":" + out);
        // A final state is left through its cells as well, so words that are prefixes of others
        // don't cut the walk short. Each output is narrowed to one byte.
        for (const tr_l143_cell *c = first_cell_tr_l143(tr, s); c != nullptr; c = c->next)
            todo.push_back({cel_d_l143(c), in + static_cast<char>(cel_g1_l143(c)), out + static_cast<char>(c->output)});
    }
    return pairs;
}

// Builds the transducer from an in-memory list, reading block lines at a time. The result can be
// null, so callers check it before use.
TrPtr dictrans_of(const std::string &list, uint32_t block)
{
    FILE *in = qv_test::stream_of(list);
    TrPtr tr(dictrans_tr_l143(in, block, ',', '_'));
    p_fclose(in);
    return tr;
}

TEST(TrL143Dict, ListTransducerIsTheSameWhateverTheBlockSize)
{
    // 2,500 lines: a word of the small Debian list and its reversal, padded.
    std::vector<std::string> words = qv_test::debian_words("american-english", 31);
    ASSERT_GE(words.size(), 2500u);
    // Cutting to an exact size needs the check above, as resize would fill a shorter list with
    // empty words.
    words.resize(2500);
    std::string list;
    std::set<std::string> want;
    for (const std::string &w : words) {
        // Reversed byte by byte, so both sides have the same length and the padding letter never
        // shows up in the wanted pairs.
        const std::string r(w.rbegin(), w.rend());
        list += w + "," + r + "\n";
        want.insert(w + ":" + r);
    }
    TrPtr whole = dictrans_of(list, 2500);
    TrPtr blocks = dictrans_of(list, 1000);
    // A block of 1000 gives three rounds, the last with 500 lines. A block of 7 gives 358 rounds,
    // the last with a single line, which exercises the merging most.
    TrPtr small = dictrans_of(list, 7);
    ASSERT_NE(whole, nullptr);
    ASSERT_NE(blocks, nullptr);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(relation(whole.get()), want);
    for (const tr_l143 *other : {blocks.get(), small.get()}) {
        EXPECT_EQ(other->nb_states, whole->nb_states);
        EXPECT_EQ(other->nb_trans, whole->nb_trans);
        EXPECT_EQ(relation(other), want);
    }
    uint32_t pos = 0, other = 0;
    // The structure is checked on its own, since the property below could claim minimality without
    // it being true.
    EXPECT_EQ(check_min_tr_l143(&pos, &other, blocks.get()), 1);
    EXPECT_EQ(blocks->props->minimal, PROP_YES);
    EXPECT_EQ(blocks->props->acyclic, PROP_YES);
}

TEST(TrL143Dict, ListTransducerOfAnEmptyListAcceptsNothing)
{
    TrPtr tr = dictrans_of("", 10);
    ASSERT_NE(tr, nullptr);
    EXPECT_TRUE(relation(tr.get()).empty());
}

struct AlignedCase {
    const char *name;
    uint32_t kind;
    std::string text;
    std::vector<std::vector<Cell>> cells;   // per state
};

TEST(TrL143Dict, AlignedLinesGiveOneOutputPerInputByte)
{
    // Only the first byte before the colon is the input letter, so a..:x gives a:x. The last item
    // may end with the line instead of a semicolon. A line is dropped whole for an output that is
    // no integer or a missing colon.
    const AlignedCase cases[] = {
        {"bytes", TR_L143_OUT_BYTES, "a:x;b:y;\n", {{{'a', 'x', 1}}, {{'b', 'y', 2}}, {}}},
        {"skipped up to the separator", TR_L143_OUT_BYTES, "a..:x;\n", {{{'a', 'x', 1}}, {}}},
        {"integers", TR_L143_OUT_INTEGERS, "a:12;b:7\n", {{{'a', 12, 1}}, {{'b', 7, 2}}, {}}},
        {"bad lines skipped", TR_L143_OUT_INTEGERS, "a:x;\nb\nc:3;\n", {{{'c', 3, 1}}, {}}},
    };
    for (const AlignedCase &c : cases) {
        SCOPED_TRACE(c.name);
        FILE *in = qv_test::stream_of(c.text);
        qv_test::ErrorRecorder errors;
        TrPtr tr(lst_aligned_tr_l143(in, ':', ';', c.kind, nullptr, nullptr, 100));
        p_fclose(in);
        ASSERT_NE(tr, nullptr);
        EXPECT_EQ(tr->output_kind, c.kind);
        ASSERT_EQ(tr->nb_states, c.cells.size());
        for (uint32_t s = 0; s < tr->nb_states; s++)
            EXPECT_EQ(cells_of(tr.get(), s), c.cells[s]) << "state " << s;
    }
}

TEST(TrL143Dict, AlignedLinesWithAGeneralAlphabetShareItAcrossBlocks)
{
    alph_o *alphabet = hash_string_to_alph_o(init_hash_string(16, 0));
    ASSERT_NE(alphabet, nullptr);
    // Keeps the alphabet alive after the transducer is gone, so its count can still be read.
    add_count_alph_o(alphabet);   // ours
    std::string list;
    for (int i = 0; i < 40; i++)
        list += std::string(1, static_cast<char>('a' + i % 26)) + std::string(1, static_cast<char>('a' + i / 26)) +
            "-:noun;" + "x:tag" + std::to_string(i % 3) + ";\n";
    FILE *in = qv_test::stream_of(list);
    // Blocks of 7 split the 40 lines into six rounds, which must all number their strings in the
    // one alphabet.
    TrPtr tr(dictrans_aligned_tr_l143(in, 7, ':', ';', TR_L143_OUT_ALPH_O, alphabet, nullptr));
    p_fclose(in);
    ASSERT_NE(tr, nullptr);
    EXPECT_EQ(tr->out_alph, alphabet);
    EXPECT_EQ(nbStrings_alph_o(alphabet), 4u);   // noun, tag0, tag1, tag2
    std::set<std::string> pairs = relation(tr.get());
    EXPECT_EQ(pairs.size(), 40u);
    // The transducers of the single blocks must have given back their uses by now, or the count
    // would be higher.
    EXPECT_EQ(alphabet->count, 2u);   // ours and the result's
    tr.reset();
    EXPECT_EQ(alphabet->count, 1u);
    rm_alph_o(alphabet, 0);

    qv_test::ErrorRecorder errors;
    FILE *again = qv_test::stream_of(list);
    EXPECT_EQ(dictrans_aligned_tr_l143(again, 7, ':', ';', TR_L143_OUT_ALPH_O, nullptr, nullptr), nullptr);
    // A refused call leaves the stream open, so closing it remains the caller's task.
    p_fclose(again);
    EXPECT_EQ(errors.last(), "An output alphabet is needed for the output kind 8533.\n");
}

}  // namespace
