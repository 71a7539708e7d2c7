// The TR_L143 transducer: table growth, ordered insertion, refused targets, the body's exact
// bytes, round trips of every output kind, damaged bodies, display, memory and life cycle.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "qvfs/alph/alph_kinds.h"
#include "qvfs/core/props.h"
#include "qvfs/tests/tr_l143_test_support.h"
#include "qvstd/file_cookies.h"
#include "qvstd/plmr.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"
#include "zade/l_list.h"

using qv_test::le32;
using tr_l143_test::Cell;
using tr_l143_test::cells_of;
using tr_l143_test::read_bytes;
using tr_l143_test::rho_of;
using tr_l143_test::sample;
using tr_l143_test::TrPtr;

namespace {

// Requires write_props to report success, then hands back the bytes it wrote. Expected bodies
// splice these in, so the layout tests pin the words around the properties without spelling out
// the property format itself.
std::string props_bytes(const props *p)
{
    return qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_props(f, p), 1); });
}

// A body written by hand: header, props of a fresh transducer, counts, then the state words.
std::string hand_body(uint32_t nb_states, uint32_t nb_trans, uint32_t capacity, const std::string &states)
{
    // Properties come from a new transducer, so a hand-written body can be damaged in one chosen
    // place while this part stays readable. The output kind is not added here: callers append it
    // after the states, or leave it off on purpose.
    TrPtr fresh(init_tr_l143(1));
    return le32(106) + le32(154) + props_bytes(fresh->props) + le32(static_cast<int32_t>(nb_states)) +
        le32(static_cast<int32_t>(nb_trans)) + le32(static_cast<int32_t>(capacity)) + states;
}

// Four words, 16 bytes: the type, the end mark that closes an empty cell list, then a zero count
// of final outputs for band 0 and another for band 1.
std::string empty_state(uint32_t type = 0) { return le32(static_cast<int32_t>(type)) + le32(100000001) + le32(0) + le32(0); }

std::string display_of(const tr_l143 *tr, int level)
{
    return qv_test::bytes_written_by([&](FILE *f) { display_tr_l143(f, tr, level); });
}

// One growth scenario: the size asked of init_tr_l143, how many states are then added, and the
// table size expected afterwards.
struct GrowthCase {
    uint32_t initial;
    uint32_t states;
    uint32_t want_capacity;
};

TEST(TrL143, TableGrowsBeforeItsLastSlotIsTaken)
{
    // A request for 0 slots gives 10. From 10, nine states still leave a free slot; the tenth
    // would take the last one, so the table doubles to 20 first. In the same way 19 states fit in
    // 20 slots and the twentieth brings 40.
    const GrowthCase cases[] = {
        {0, 1, 10}, {10, 9, 10}, {10, 10, 20}, {10, 19, 20}, {10, 20, 40}, {1, 1, 2}, {2, 2, 4},
    };
    for (const GrowthCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.initial << " then " << c.states);
        TrPtr tr(init_tr_l143(c.initial));
        // add_state_tr_l143 returns the new number of states, not the new index, hence i + 1. A
        // return of 0 is therefore free to mean refusal.
        for (uint32_t i = 0; i < c.states; i++)
            ASSERT_EQ(add_state_tr_l143(tr.get()), i + 1);
        EXPECT_EQ(tr->size_tab, c.want_capacity);
        // The invariant behind the growth rule: after each addition at least one slot past the
        // last state is still free.
        EXPECT_LT(tr->nb_states, tr->size_tab);
    }
}

TEST(TrL143, TableAtItsBoundRefusesANewStateUnchanged)
{
    qv_test::ErrorRecorder errors;
    TrPtr tr(init_tr_l143(2));
    // Only the counts are looked at before the refusal: no table of that size is needed.
    const uint32_t real_size = tr->size_tab;
    tr->size_tab = MAX_TR_L143_STATES;
    // One below the bound means the next state would take the last slot, and the table may not
    // grow further to avoid that.
    tr->nb_states = MAX_TR_L143_STATES - 1;
    EXPECT_EQ(add_state_tr_l143(tr.get()), 0u);
    EXPECT_EQ(tr->nb_states, MAX_TR_L143_STATES - 1);
    EXPECT_EQ(tr->size_tab, MAX_TR_L143_STATES);
    EXPECT_EQ(errors.last(), "The number of states in a single automaton is bounded by MAX_TR_L143_STATES=2147483547. "
                             "It is thus impossible to add a new state.\n");
    // The real counts go back before tr leaves scope, so that free_tr_l143 sees figures matching
    // the small table that was really allocated.
    tr->size_tab = real_size;
    tr->nb_states = 0;
}

TEST(TrL143, GrowthKeepsStatesCellsAndRhoLists)
{
    TrPtr tr = sample();
    // Cells are copied out by value, so the later comparison does not depend on pointers that
    // growth may have moved.
    const auto before = cells_of(tr.get(), 0);
    adjust_to_size_trl143(tr.get(), 1000);
    EXPECT_EQ(tr->size_tab, 1000u);
    EXPECT_EQ(cells_of(tr.get(), 0), before);
    EXPECT_EQ(get_type_tr_l143(tr.get(), 2), TR_L143_TERMINAL);
    // sample() adds 'q' and then 'r', yet the list reads 'r', 'q': the latest addition stands at
    // the head. Growth must keep that order.
    EXPECT_EQ(rho_of(tr.get(), 1, 2), (std::vector<int32_t>{'r', 'q'}));
    adjust_to_size_trl143(tr.get(), 5);   // never shrinks
    EXPECT_EQ(tr->size_tab, 1000u);
    // Slot 999 is the last one and far past the three states in use. It can already be read and
    // has type 0, so new slots are prepared during growth, not when a state is added.
    EXPECT_EQ(get_type_tr_l143(tr.get(), 999), 0u);
}

TEST(TrL143, OrderedInsertionSortsByInputThenOutputAndKeepsOneOfEqualCells)
{
    TrPtr tr(init_tr_l143(4));
    add_state_tr_l143(tr.get());
    tr_l143 *t = tr.get();
    // The returned cell is kept to show that inserting the same input, output and target again
    // hands back this very cell and leaves nb_trans alone.
    tr_l143_cell *first = add_tr_trl143_ordered(t, 0, 'a', 'x', 4);
    EXPECT_EQ(add_tr_trl143_ordered(t, 0, 'a', 'x', 4), first);
    EXPECT_EQ(t->nb_trans, 1u);
    add_tr_trl143_ordered(t, 0, 'a', 'x', 5);   // non-deterministic: after the equal cell
    EXPECT_EQ(cells_of(t, 0), (std::vector<Cell>{{'a', 'x', 4}, {'a', 'x', 5}}));
    add_tr_trl143_ordered(t, 0, 'b', 1, 0);
    // Outputs 7 and 2 arrive after 'x' (120) but sort in front of it, so the run for 'a' gets a
    // new first cell. That makes the repeated insertion of 'x' to 4 below a harder search.
    add_tr_trl143_ordered(t, 0, 'a', 7, 0);
    add_tr_trl143_ordered(t, 0, 'a', 2, 0);
    add_tr_trl143_ordered(t, 0, 'a', 0xFFFFFFFFu, 0);   // outputs compare unsigned
    add_tr_trl143_ordered(t, 0, 0xE9, 0, 0);             // inputs compare as unsigned bytes
    add_tr_trl143_ordered(t, 0, 'a', 'x', 4);           // still known once the run moved
    EXPECT_EQ(cells_of(t, 0), (std::vector<Cell>{{'a', 2, 0},
                                                 {'a', 7, 0},
                                                 {'a', 'x', 4},
                                                 {'a', 'x', 5},
                                                 {'a', 0xFFFFFFFFu, 0},
                                                 {'b', 1, 0},
                                                 {0xE9, 0, 0}}));
    // Nine insertions were made and two repeated an existing cell, which leaves seven.
    EXPECT_EQ(t->nb_trans, 7u);
    EXPECT_EQ(are_trans_ordered_tr_l143(t), 1);
    // A list put out of order by hand is seen.
    set_cel_g1_l143(t->state[0]->trans, 'z');
    // The first cell now carries 'z' (122) in front of cells for 'a' (97). Both the check of one
    // state and the check of the whole transducer must notice.
    EXPECT_EQ(trans_ordered_at_state_tr_l143(t, 0), 0);
    EXPECT_EQ(are_trans_ordered_tr_l143(t), 0);
}

TEST(TrL143, TargetsPastTwentyFourBitsAreRefused)
{
    qv_test::ErrorRecorder errors;
    TrPtr tr(init_tr_l143(2));
    add_state_tr_l143(tr.get());
    // The largest target, 16777215, is accepted without an error. A cell packs the input into the
    // top 8 bits of one word and the target into the low 24.
    EXPECT_NE(add_tr_trl143_ordered(tr.get(), 0, 'a', 1, TR_L143_MAX_TARGET), nullptr);
    EXPECT_EQ(errors.count(), 0u);
    // 1 << 24 is the first value past the field. Its extra bit would fall into the input letter,
    // so packing it would silently change the letter as well as the target; insertion returns null
    // instead.
    for (uint32_t target : {1u << 24, (1u << 24) + 1, 0xFFFFFFFFu}) {
        EXPECT_EQ(add_tr_trl143_ordered(tr.get(), 0, 'b', 1, target), nullptr);
        EXPECT_EQ(errors.last(), "Target state " + std::to_string(target) +
                      " does not fit in the 24 bits of a TR_L143 transition (at most 16777215).\n");
    }
    // A refused insertion neither counts nor links a cell: only the accepted one for 'a' remains.
    EXPECT_EQ(tr->nb_trans, 1u);
    EXPECT_EQ(cells_of(tr.get(), 0), (std::vector<Cell>{{'a', 1, TR_L143_MAX_TARGET}}));
}

TEST(TrL143, BodyHasTheExactLayout)
{
    // Two slots are asked for, but the second state doubles the table to keep one free. That is
    // why the capacity word expected below is 4.
    TrPtr tr(init_tr_l143(2));
    add_state_tr_l143(tr.get());
    add_state_tr_l143(tr.get());
    add_tr_trl143_ordered(tr.get(), 0, 'a', 0x10203, 1);
    set_type_tr_l143(tr.get(), 1, 5);
    add_rho_tr_l143(tr.get(), 1, 1, 9);
    add_rho_tr_l143(tr.get(), 1, 1, 8);
    // After the two header words and the properties come the number of states (2), of transitions
    // (1) and the capacity (4). Each state is then its type, two words per cell (input and target
    // packed, then output), the end mark, and for each band a count followed by its letters.
    // Letters follow list order, so 8 precedes 9 although 9 was added first. The output kind
    // closes the body.
    const std::string want = le32(106) + le32(154) + props_bytes(tr->props) + le32(2) + le32(1) + le32(4) +
        le32(0) + le32(('a' << 24) | 1) + le32(0x10203) + le32(100000001) + le32(0) + le32(0) +   // state 0
        le32(5) + le32(100000001) + le32(0) + le32(2) + le32(8) + le32(9) +                        // state 1
        le32(72923);
    EXPECT_EQ(tr_l143_test::body_of(tr.get()), want);
}

TEST(TrL143, RoundTripKeepsStatesCellOrderRhoOrderAndKind)
{
    // 4242 is not one of the named kinds. It must still survive the trip, so the reader keeps an
    // unknown kind as it found it.
    for (uint32_t kind : {TR_L143_OUT_BYTES, TR_L143_OUT_INTEGERS, 4242u}) {
        SCOPED_TRACE(kind);
        TrPtr tr = sample(kind);
        // A property changed from its fresh state shows that the properties are really read back
        // and not just set up anew.
        tr->props->functional = PROP_YES;
        const std::string body = tr_l143_test::body_of(tr.get());
        TrPtr back(read_bytes(body));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->nb_states, 3u);
        EXPECT_EQ(back->nb_trans, 4u);
        EXPECT_EQ(back->output_kind, kind);
        EXPECT_EQ(back->props->functional, PROP_YES);
        for (uint32_t s = 0; s < 3; s++) {
            EXPECT_EQ(cells_of(back.get(), s), cells_of(tr.get(), s));
            EXPECT_EQ(get_type_tr_l143(back.get(), s), get_type_tr_l143(tr.get(), s));
            for (uint32_t band : {0u, 1u})
                EXPECT_EQ(rho_of(back.get(), band, s), rho_of(tr.get(), band, s));
        }
        // Writing the copy again must give identical bytes, which also covers what the field
        // checks skip, such as the stored capacity.
        EXPECT_EQ(tr_l143_test::body_of(back.get()), body);
        // What was read goes on being edited.
        EXPECT_EQ(add_state_tr_l143(back.get()), 4u);
        // State 3 is the one just added, since the returned count 4 means index 3. The insertion
        // shows that a transducer built by the reader can still allocate cells.
        EXPECT_NE(add_tr_trl143_ordered(back.get(), 3, 'c', 1, 0), nullptr);
    }
}

// Several transducers of one stream share the alphabet object written once.
TEST(TrL143, GeneralOutputAlphabetIsStoredOnceAndShared)
{
    alph_o *alphabet = get_alp_ascii_alph_o('#');
    // This first use belongs to the test and keeps the alphabet alive after both transducers are
    // gone. The two uses added below belong to one and two, because assigning the pointers counts
    // nothing.
    add_count_alph_o(alphabet);
    TrPtr one = sample(TR_L143_OUT_ALPH_O), two = sample(TR_L143_OUT_ALPH_O);
    one->out_alph = two->out_alph = alphabet;
    add_count_alph_o(alphabet);
    add_count_alph_o(alphabet);
    FILE *out = tmpfile();
    ASSERT_EQ(write_tr_l143(out, one.get()), 1);
    const long first_end = ftell(out);
    ASSERT_EQ(write_tr_l143(out, two.get()), 1);
    // Both samples have the same states and cells, so any difference in size comes from how the
    // alphabet is stored.
    const long second_size = ftell(out) - first_end;
    EXPECT_LT(second_size, first_end);   // the second holds a reference only
    rewind(out);
    // The declarators are initialised from left to right, so a reads the body holding the full
    // alphabet and b the one that refers back to it. The order must match that of writing.
    TrPtr a(read_tr_l143(out)), b(read_tr_l143(out));
    p_fclose(out);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(a->out_alph, nullptr);
    EXPECT_EQ(a->out_alph, b->out_alph);
    // The reader builds its own alphabet object, with one use for each of the two transducers
    // read, and leaves the uses of the original untouched.
    EXPECT_NE(a->out_alph, alphabet);
    EXPECT_EQ(a->out_alph->count, 2u);
    EXPECT_EQ(epsilon_alp_ascii(a->out_alph), static_cast<uint32_t>('#'));
    EXPECT_EQ(cells_of(b.get(), 0), cells_of(two.get(), 0));
    EXPECT_EQ(rho_of(b.get(), 1, 2), rho_of(two.get(), 1, 2));
    a.reset();
    EXPECT_EQ(b->out_alph->count, 1u);   // freeing one transducer leaves the other's alphabet
    one.reset();
    two.reset();
    // Only the test's own use is left, and the next call gives it up.
    EXPECT_EQ(alphabet->count, 1u);
    rm_alph_o(alphabet, 0);
}

TEST(TrL143, CellEqualToTheEndMarkIsRefusedBeforeAnyByte)
{
    qv_test::ErrorRecorder errors;
    TrPtr tr(init_tr_l143(2));
    add_state_tr_l143(tr.get());
    // Input 5 to state 16,113,921 packs to 100000001.
    ASSERT_NE(add_tr_trl143_ordered(tr.get(), 0, 5, 0, 16113921), nullptr);
    // 5 * 16777216 = 83886080, and 83886080 + 16113921 = 100000001. The target fits in 24 bits, so
    // insertion has no reason to refuse; but in a body this word would read as the end of the
    // state's cells.
    ASSERT_EQ(tr->state[0]->trans->word, TR_L143_END_MARK);
    // The writer returns 0 with nothing written, so the refusal is decided before the header and
    // the stream is not left with half a body.
    std::string bytes = qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_tr_l143(f, tr.get()), 0); });
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(errors.last(), "The transition of state 0 with input 5 to state 16113921 cannot be stored in a TR_L143 "
                             "body: its cell equals the end mark 100000001.\n");
}

TEST(TrL143, KindWithoutItsAlphabetIsRefused)
{
    qv_test::ErrorRecorder errors;
    for (uint32_t kind : {TR_L143_OUT_ALPH_O, TR_L143_OUT_DICTIONARY}) {
        // sample() sets the kind but attaches no alphabet or dictionary, which is exactly the
        // state the writer must turn down before its first byte.
        TrPtr tr = sample(kind);
        std::string bytes = qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_tr_l143(f, tr.get()), 0); });
        EXPECT_TRUE(bytes.empty());
        EXPECT_NE(errors.last().find("cannot be written"), std::string::npos);
    }
}

// A whole body with one fault and the beginning of the error it must cause. Comparing only the
// beginning leaves out the variable tail of the message.
struct DamageCase {
    const char *name;
    std::string bytes;
    const char *error_start;
};

TEST(TrL143, DamagedBodiesGiveAClearError)
{
    // The rest of a state after its type word: one cell for 'a' to state 7, the end mark and two
    // zero counts. In a body of two states, target 7 has nowhere to go.
    const std::string cell_to_7 = le32(('a' << 24) | 7) + le32(0) + le32(100000001) + le32(0) + le32(0);
    // The two large state counts fail differently. 0x10000000 (268435456) is below the table's
    // bound, so the reader goes on and runs out of input. 0x7FFFFFF0 (2147483632) exceeds the
    // bound of 2147483547 and is rejected as corrupt.
    const DamageCase cases[] = {
        {"wrong type", le32(106) + le32(24) + std::string(64, '\0'), "Incorrect object type\n"},
        {"target past the states", hand_body(2, 1, 2, le32(0) + cell_to_7 + empty_state() + le32(72923)),
         "Corrupt TR_L143 body: transition of state 0 to state 7 of 2"},
        {"more cells than announced", hand_body(1, 0, 2, le32(0) + le32('a' << 24) + le32(0) + le32(100000001) +
                                                          le32(0) + le32(0) + le32(72923)),
         "Corrupt TR_L143 body: more transitions"},
        {"fewer cells than announced", hand_body(1, 1, 2, empty_state() + le32(0) + le32(0) + le32(72923)),
         "Corrupt TR_L143 body: 0 transitions where 1"},
        {"huge state count", hand_body(0x10000000u, 0, 2, empty_state()), "Truncated"},
        {"state count past the table's bound", hand_body(0x7FFFFFF0u, 0, 2, empty_state()),
         "Corrupt TR_L143 body: 2147483632 states"},
        {"huge transition count", hand_body(1, 0x40000000u, 2, empty_state()), "Truncated"},
        {"huge rho count", hand_body(1, 0, 2, le32(0) + le32(100000001) + le32(0x40000000) + le32(72923)), "Truncated"},
        {"dictionary output", hand_body(1, 0, 2, empty_state() + le32(9977)), "Corrupt TR_L143 body: dictionary"},
        {"no kind", hand_body(1, 0, 2, empty_state()), "Truncated"},
    };
    for (const DamageCase &c : cases) {
        SCOPED_TRACE(c.name);
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(read_bytes(c.bytes), nullptr);
        // The match may be any recorded error, not just the last, so further messages after the
        // first do not hide it.
        EXPECT_TRUE(errors.any_starts_with(c.error_start)) << errors.last();
    }
}

TEST(TrL143, EveryCutOfABodyIsATruncationError)
{
    const std::string body = tr_l143_test::body_of(sample().get());
    // Lengths run from 0, an empty stream, to one byte short of the whole. The last four cuts fall
    // inside the closing kind word, so a body with all its states but no complete kind must fail
    // too.
    for (size_t n = 0; n < body.size(); n++) {
        SCOPED_TRACE(n);
        // A fresh recorder for each cut means that the count below cannot be met by an error from
        // an earlier one.
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(read_bytes(body.substr(0, n)), nullptr);
        EXPECT_GE(errors.count(), 1u);
    }
}

TEST(TrL143, TableIsSizedFromTheStatesWhateverCapacityIsStored)
{
    struct CapacityCase {
        uint32_t stored;
        uint32_t want;
    };
    // Below the states: one free slot; honest room: kept; a damaged word: bounded.
    const CapacityCase cases[] = {{0, 4}, {2, 4}, {4, 4}, {100, 100}, {0x7FFFFF00u, 65536}};
    for (const CapacityCase &c : cases) {
        SCOPED_TRACE(c.stored);
        std::string states;
        for (int i = 0; i < 3; i++)
            states += empty_state();
        TrPtr tr(read_bytes(hand_body(3, 0, c.stored, states + le32(72923))));
        ASSERT_NE(tr, nullptr);
        EXPECT_EQ(tr->size_tab, c.want);
        // With 4 slots the fourth state would take the last one, so the table has to grow at once;
        // with 100 or 65536 it need not. In each case the size chosen by the reader must suit the
        // growth rule.
        EXPECT_EQ(add_state_tr_l143(tr.get()), 4u);
        EXPECT_LT(tr->nb_states, tr->size_tab);
    }
}

TEST(TrL143, ReadingUnderFailingAllocationsLeaksNothing)
{
    // The body is built before the fault loop starts, so the failing allocations strike the reader
    // and not the writing of its input.
    const std::string body = tr_l143_test::body_of(sample().get());
    qv_test::run_fault_loop([&] { return read_bytes(body); }, [](tr_l143 *tr) { free_tr_l143(tr); });
    qv_test::run_fault_loop([] { return init_tr_l143(50); }, [](tr_l143 *tr) { free_tr_l143(tr); });
}

TEST(TrL143, WriterReportsEveryRefusedWrite)
{
    TrPtr tr = sample(TR_L143_OUT_INTEGERS);
    // The bytes handed back by the loop are compared with an ordinary body, so the refused
    // attempts must not have changed the transducer.
    const std::string bytes = qv_test::run_write_failure_loop([&](FILE *f) { return write_tr_l143(f, tr.get()) == 1; });
    EXPECT_EQ(bytes, tr_l143_test::body_of(tr.get()));
    // With the alphabet record after the states; the stream leaves the cookie registry
    // before the device closes it.
    TrPtr with_alphabet = sample(TR_L143_OUT_ALPH_O);
    // This kind is refused when no alphabet is attached. The use is counted because with_alphabet
    // gives one up when it is freed.
    with_alphabet->out_alph = get_alp_ascii_alph_o(0);
    add_count_alph_o(with_alphabet->out_alph);
    const std::string full = qv_test::run_write_failure_loop([&](FILE *f) {
        // The result is taken before the stream is released, since the loop needs to know whether
        // the write itself succeeded.
        const bool ok = write_tr_l143(f, with_alphabet.get()) == 1;
        release_file_file_cookies(f);
        return ok;
    });
    EXPECT_GT(full.size(), bytes.size());
}

TEST(TrL143, DisplayByLevel)
{
    TrPtr tr = sample(TR_L143_OUT_INTEGERS);
    const std::string head = "TRANSDUCER OF TYPE TR_L143.\n\n";
    const std::string counts = "\nNUMBER OF STATES  : 3.\nSIZE OF STATE TAB : 4.\nNUMBER OF TRANSITIONS : 4.\n";
    // A state line shows the index and the type, then each cell as input,output->target. With
    // integer outputs the letter 'x' appears as 120; with byte outputs, further down, it appears
    // as itself.
    const std::string states = "---  STATES  -----------.\n(0 : NOT TERMINAL; 5 : TERMINAL)\n"
                               "[0,0]:-a,120->1,-a,120->2,-a,121->2,\n[1,0]:-b,122->2,\n[2,5]:\n";
    EXPECT_EQ(display_of(tr.get(), 2), head + counts);
    EXPECT_EQ(display_of(tr.get(), 1), head + counts + states);
    const std::string props_text = qv_test::bytes_written_by([&](FILE *f) { display_props(f, tr->props); });
    EXPECT_EQ(display_of(tr.get(), 3), head + "--- PROPERTIES-----------.\n" + props_text);
    // Level 0 prints everything, properties first; 1 gives counts and states, 2 the counts alone
    // and 3 the properties alone.
    EXPECT_EQ(display_of(tr.get(), 0), head + "--- PROPERTIES-----------.\n" + props_text + counts + states);
    tr->output_kind = TR_L143_OUT_BYTES;
    EXPECT_NE(display_of(tr.get(), 1).find("[0,0]:-a,x->1,-a,x->2,-a,y->2,\n"), std::string::npos);
    tr->output_kind = TR_L143_OUT_ALPH_O;   // outputs spelled by the general alphabet
    tr->out_alph = get_alp_ascii_alph_o(0);
    add_count_alph_o(tr->out_alph);
    EXPECT_NE(display_of(tr.get(), 1).find("[1,0]:-b,z->2,\n"), std::string::npos);
    tr->output_kind = 4242;   // a kind without letters: no state lines
    EXPECT_EQ(display_of(tr.get(), 1), head + counts + "---  STATES  -----------.\n(0 : NOT TERMINAL; 5 : TERMINAL)\n");
}

TEST(TrL143, ModelGivesAnEmptyTransducerSharingItsAlphabet)
{
    TrPtr model = sample(TR_L143_OUT_ALPH_O);
    model->out_alph = get_alp_ascii_alph_o(0);
    add_count_alph_o(model->out_alph);
    model->props->functional = PROP_YES;
    // With 0 as second argument there is no result, even for a valid model; with 1 the copy is
    // made.
    EXPECT_EQ(init_tr_l143_from_model(model.get(), 0), nullptr);
    TrPtr copy(init_tr_l143_from_model(model.get(), 1));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->nb_states, 0u);
    EXPECT_EQ(copy->size_tab, model->size_tab);
    EXPECT_EQ(copy->output_kind, TR_L143_OUT_ALPH_O);
    EXPECT_EQ(copy->props->functional, PROP_YES);
    EXPECT_EQ(copy->out_alph, model->out_alph);
    // The copy holds a use of its own in the shared alphabet, so freeing it brings the count back
    // to 1 and leaves the model's alphabet in place.
    EXPECT_EQ(model->out_alph->count, 2u);
    copy.reset();
    EXPECT_EQ(model->out_alph->count, 1u);
}

TEST(TrL143, ClearEmptiesButKeepsCapacityAndKind)
{
    TrPtr tr = sample(TR_L143_OUT_INTEGERS);
    // Thirty is neither the default nor the size that sample() reaches, so finding it again after
    // clearing proves the table was kept.
    adjust_to_size_trl143(tr.get(), 30);
    clear_tr_l143(tr.get());
    EXPECT_EQ(tr->nb_states, 0u);
    EXPECT_EQ(tr->nb_trans, 0u);
    EXPECT_EQ(tr->size_tab, 30u);
    EXPECT_EQ(tr->output_kind, TR_L143_OUT_INTEGERS);
    // The three slots that had been in use must still exist, but with no cells and no final
    // outputs in band 1.
    for (uint32_t s = 0; s < 3; s++) {
        EXPECT_EQ(tr->state[s]->trans, nullptr);
        EXPECT_EQ(tr->rho[1][s], nullptr);
    }
    // Slot 0 is used again: its old type must not show through, and cells can still be allocated
    // after the clearing.
    add_state_tr_l143(tr.get());
    EXPECT_EQ(get_type_tr_l143(tr.get(), 0), 0u);
    EXPECT_NE(add_tr_trl143_ordered(tr.get(), 0, 'a', 1, 0), nullptr);
}

TEST(TrL143, UseCountsAndOwnersDecideRelease)
{
    TrPtr tr = sample();
    // Both fields are set by hand to stand for two uses held under owner 7.
    tr->count = 2;
    tr->owner = 7;
    rm_tr_l143(tr.get(), 3);   // another owner: nothing
    EXPECT_EQ(tr->count, 2u);
    rm_tr_l143(tr.get(), 7);
    EXPECT_EQ(tr->count, 1u);
    // release() makes the smart pointer give up the transducer first; otherwise its deleter would
    // free it a second time.
    rm_tr_l143(tr.release(), 7);   // the last use frees (the sanitizer sees a leak otherwise)
}

TEST(TrL143, MemoryCountsRecordSlotsPropsAndPool)
{
    TrPtr tr = sample();
    // sample() ends with 4 slots, so the fixed part is 80 + 40 * 4 = 240, to which the properties
    // and the cell pool are added.
    EXPECT_EQ(mem_tr_l143(tr.get()), 80 + 40 * tr->size_tab + mem_props(tr->props) + mem_plmr(tr->cell_pool));
    EXPECT_EQ(assert_specific_tr_l143(tr.get()), 1);
}

}  // namespace
