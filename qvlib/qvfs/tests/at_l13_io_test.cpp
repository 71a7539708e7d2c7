// The AT_L13 body and saved files: exact bytes, round trips, refused cells, damaged and
// impossible bodies, and writers on devices that fail.
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "qvfs/repr/at_l13.h"
#include "qvfs/core/props.h"
#include "qvfs/tests/at_l13_test_support.h"
#include "qvmemd/mem.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"

using at_l13_test::AtL13Ptr;
using qv_test::le32;

namespace {

// The return value is checked inside the callback with a non-fatal EXPECT, so a refused write is
// reported at this helper and the caller still gets the bytes written so far.
std::string body_of(const at_l13 *a)
{
    return qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_at_l13(f, a), 1); });
}

std::string props_bytes(const props *p)
{
    return qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_props(f, p), 1); });
}

// Returns null when the body is refused. Otherwise the caller owns the automaton and must wrap it
// in an AtL13Ptr or pass it to free_at_l13. The stream is closed in both cases.
at_l13 *read_bytes(const std::string &bytes)
{
    FILE *in = qv_test::stream_of(bytes);
    at_l13 *a = read_at_l13(in);
    p_fclose(in);
    return a;
}

// A body written by hand: header, props of a fresh automaton, counts, then the state words.
std::string hand_body(uint32_t nb_states, uint32_t nb_trans, uint32_t size_tab, const std::string &states)
{
    // Supplies the one-band property record only. The counts come from the parameters and need not
    // agree with the state words, which is how the tests below build impossible bodies. The casts
    // keep the bit pattern: 0xFFFFFFFF is stored as four FF bytes.
    AtL13Ptr fresh(init_at_l13(1));
    return le32(106) + le32(24) + props_bytes(fresh->props) + le32(static_cast<int32_t>(nb_states)) +
        le32(static_cast<int32_t>(nb_trans)) + le32(static_cast<int32_t>(size_tab)) + states;
}

// The label sits in the top byte and the target in the low 24 bits, so cell('a', 1) is 97 *
// 16777216 + 1 = 1627389953.
std::string cell(uint32_t label, uint32_t target) { return le32(static_cast<int32_t>(make_cell_13(label, target))); }
const std::string kEnd = le32(100000001);

}   // namespace

TEST(AtL13Io, BodyLaysOutStatesCellsAndEndMarks)
{
    AtL13Ptr a = at_l13_test::small_dictionary();
    // After the counts (4 states, 3 transitions, table of 10) each state gives its type, its cells
    // and an end mark. State 0 has type 0 and goes by a to 1 and by b to 3, state 1 has type 5 and
    // goes by b to 2, and states 2 and 3 have types 7 and 5 and no cells. That makes 4 types, 3
    // cells and 4 end marks, 11 words or 44 bytes.
    const std::string want = le32(106) + le32(24) + props_bytes(a->props) + le32(4) + le32(3) + le32(10) +
        le32(0) + cell('a', 1) + cell('b', 3) + kEnd + le32(5) + cell('b', 2) + kEnd + le32(7) + kEnd + le32(5) + kEnd;
    EXPECT_EQ(body_of(a.get()), want);
}

TEST(AtL13Io, SavedFileStartsWithFileObjectAndPropsHeaders)
{
    qv_test::ScratchDir dir;
    const std::string path = dir.path() + "/dict.l13";
    AtL13Ptr a = at_l13_test::small_dictionary();
    ASSERT_EQ(save_at_l13(path.c_str(), a.get()), 1);
    const std::string bytes = qv_test::bytes_of_file(path);
    // Three pairs of words: the file's own header, the same pair again as the start of the body,
    // then the start of the property record. A saved file is therefore not the same bytes as a
    // bare body.
    EXPECT_EQ(bytes.substr(0, 24), le32(106) + le32(24) + le32(106) + le32(24) + le32(106) + le32(89));
    AtL13Ptr back(load_at_l13(path.c_str()));
    ASSERT_NE(back, nullptr);
    at_l13_test::expect_same_automaton(a.get(), back.get());
}

TEST(AtL13Io, LoadNamesTheFileItRefuses)
{
    qv_test::ScratchDir dir;
    qv_test::ErrorRecorder errors;
    const std::string missing = dir.path() + "/missing";
    EXPECT_EQ(load_at_l13(missing.c_str()), nullptr);
    EXPECT_EQ(errors.last(), missing + ": cannot open file\n");
    const std::string other = dir.path() + "/other";
    FILE *f = fopen(other.c_str(), "wb");
    // Only the second word differs from a valid file header, 25 instead of 24, and nothing follows
    // it, so the refusal has to come from the header alone.
    fwrite((le32(106) + le32(25)).data(), 1, 8, f);
    p_fclose(f);
    EXPECT_EQ(load_at_l13(other.c_str()), nullptr);
    EXPECT_EQ(errors.last(), other + ": incorrect file type\n");
    AtL13Ptr a = at_l13_test::small_dictionary();
    // The parent directory does not exist, so the file cannot be created. Saving reports this with
    // 0, where loading uses null.
    EXPECT_EQ(save_at_l13((dir.path() + "/no/such/dir").c_str(), a.get()), 0);
    EXPECT_EQ(errors.last(), dir.path() + "/no/such/dir: cannot open file\n");
}

TEST(AtL13Io, RoundTripKeepsTypesCellOrderAndProperties)
{
    // Label 0xFF sets the top bit of a cell, and 4000000000 is above the signed 32-bit maximum of
    // 2147483647: both would be damaged by a signed reading of the words.
    AtL13Ptr a = at_l13_test::dictionary({{"abc", 1}, {"abd", 2}, {"\xFF\x01", 3}, {"b", 4000000000u}});
    add_tr_atl13_ordered(a.get(), 0, 'a', 0);   // nondeterministic and cyclic: stored as it is
    a->props->epsilon[0] = 'e';
    a->props->minimal = PROP_UNKNOWN;
    AtL13Ptr back(read_bytes(body_of(a.get())));
    ASSERT_NE(back, nullptr);
    at_l13_test::expect_same_automaton(a.get(), back.get());
    EXPECT_EQ(back->props->epsilon[0], static_cast<uint32_t>('e'));
    EXPECT_EQ(back->props->minimal, PROP_UNKNOWN);
    EXPECT_EQ(back->count, 0u);
    EXPECT_GT(back->size_tab, back->nb_states);   // room for one more state without growth
    add_state_atl13(back.get());
    EXPECT_EQ(back->nb_states, a->nb_states + 1);
}

TEST(AtL13Io, EmptyAutomatonReadsBackEmpty)
{
    AtL13Ptr a(init_at_l13(7));
    const std::string bytes = body_of(a.get());
    // With no state the body ends at the three counts, so the last 12 bytes are 0 states, 0
    // transitions and the table size of 7.
    EXPECT_EQ(bytes.substr(bytes.size() - 12), le32(0) + le32(0) + le32(7));
    AtL13Ptr back(read_bytes(bytes));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->nb_states, 0u);
    EXPECT_EQ(back->nb_trans, 0u);
    // add_state_atl13 returns the number of states after the addition, not the number of the new
    // state, which is 0 here.
    EXPECT_EQ(add_state_atl13(back.get()), 1u);
}

// Spare entries are part of the body: read and written again, it is the same, whether the
// table has room to spare, none at all (a copy) or no state.
TEST(AtL13Io, ABodyReadAndWrittenAgainIsTheSame)
{
    struct TableCase {
        const char *name;
        AtL13Ptr automaton;
        uint32_t size_tab;
    };
    AtL13Ptr roomy(init_at_l13(50));
    add_state_atl13(roomy.get());
    add_path_tree_atl13(roomy.get(), 0, "abc", 4);
    add_path_tree_atl13(roomy.get(), 0, "b", 5);
    AtL13Ptr dictionary = at_l13_test::small_dictionary();
    // The rows are evaluated in order, and this order matters: the copy must be taken before
    // dictionary is moved into the row after it, since the move leaves dictionary empty.
    TableCase cases[] = {
        {"spare entries", std::move(roomy), 50},
        {"no spare entry", AtL13Ptr(duplicate_at_l13(dictionary.get())), 4},
        {"grown by doubling", std::move(dictionary), 10},
        {"no state", AtL13Ptr(init_at_l13(10000)), 10000},
    };
    for (TableCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Checks that each automaton really has the table its row is about, for instance 4 entries
        // for the copy's 4 states, before the round trip is judged.
        ASSERT_EQ(c.automaton->size_tab, c.size_tab);
        const std::string bytes = body_of(c.automaton.get());
        AtL13Ptr back(read_bytes(bytes));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->size_tab, c.size_tab);
        EXPECT_EQ(body_of(back.get()), bytes);
        at_l13_test::expect_same_automaton(c.automaton.get(), back.get());
    }
}

// A stored size below the state count (no writer makes one) is raised to hold every state
// and one spare entry; any other size is taken as stored.
TEST(AtL13Io, TableHoldsEveryStateWhateverSizeWasStored)
{
    // With 3 states, stored sizes 0 to 2 become 3 + 1 = 4, while 3 is kept although it leaves no
    // spare entry. The state added below must then make the table grow.
    const std::pair<uint32_t, uint32_t> cases[] = {{0, 4}, {1, 4}, {2, 4}, {3, 3}, {4, 4}, {1000000, 1000000}};
    for (const auto &[stored, table] : cases) {
        SCOPED_TRACE(stored);
        AtL13Ptr a(read_bytes(hand_body(3, 2, stored, le32(0) + cell('a', 1) + kEnd + le32(0) + cell('b', 2) + kEnd +
                                                          le32(5) + kEnd)));
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->size_tab, table);
        EXPECT_EQ(a->state[2]->type, 5u);
        EXPECT_EQ(add_state_atl13(a.get()), 4u);
    }
}

// A damaged size word of a one-state body asks for a table no byte vouches for: the spare
// room read is bounded, whatever the word says, and nothing large is ever asked for.
TEST(AtL13Io, LargeStoredSizesAreReadWithBoundedSpareRoom)
{
    // The first value is one above the bound of 1048576 expected below. The 1000000 of the
    // previous test is under it and is kept as stored.
    for (uint32_t stored : {1048577u, 16777215u, 16777216u, 20971520u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(stored);
        const std::string bytes = hand_body(1, 0, stored, le32(5) + kEnd);
        qv_test::ErrorRecorder errors;
        at_l13 *a = nullptr;
        {
            // The refusal lasts for this block only, so the checks after it and their messages can
            // allocate freely.
            qv_test::RefuseLargeAllocations refusing;
            a = read_bytes(bytes);
            EXPECT_TRUE(refusing.refused().empty());
        }
        ASSERT_NE(a, nullptr) << errors.last();
        // These checks are non-fatal so that free_at_l13 below is reached even when one fails; the
        // fatal one above can only return while a is null.
        EXPECT_EQ(a->size_tab, 1048576u);
        EXPECT_EQ(a->nb_states, 1u);
        free_at_l13(a);
    }
}

// The end mark is the cell (5, 16113921): such a cell would end its state's list on reading.
TEST(AtL13Io, CellEqualToTheEndMarkIsRefusedBeforeAnythingIsWritten)
{
    qv_test::ErrorRecorder errors;
    AtL13Ptr a(init_at_l13(0));
    add_state_atl13(a.get());
    // 5 * 16777216 + 16113921 = 100000001. The automaton has a single state, so the target does
    // not exist, yet the cell is stored without complaint.
    add_tr_atl13_ordered(a.get(), 0, 5, 16113921);
    ASSERT_EQ(a->state[0]->trans->cell, AT_L13_END_MARK);
    FILE *out = tmpfile();
    EXPECT_EQ(write_at_l13(out, a.get()), 0);
    // Not even the two header words may have gone out, so the cells have to be checked before the
    // first write.
    EXPECT_EQ(qv_test::bytes_of_stream(out), "");
    p_fclose(out);
    EXPECT_EQ(errors.last(),
              "The transition of state 0 labelled 5 to state 16113921 cannot be stored in an AT_L13 body: its cell "
              "equals the end mark 100000001.\n");
    // Its neighbours are ordinary cells.
    a->state[0]->trans->cell = make_cell_13(5, 16113920);
    // The cell is now 100000000, one below the mark. body_of itself expects the write to succeed,
    // even though the target is not a state: targets are checked on reading.
    EXPECT_NE(body_of(a.get()), "");
}

struct BadBody {
    const char *name;
    std::string bytes;
    const char *error;   // the start of the error raised
};

TEST(AtL13Io, ImpossibleBodiesAreRefusedWithTheirReason)
{
    AtL13Ptr fresh(init_at_l13(1));
    const std::string one_band = props_bytes(fresh->props);
    props *two_bands = init_props(2);
    const std::string props2 = props_bytes(two_bands);
    free_props(two_bands);
    // 16777216 states pass the count limit, as their numbers still fit in 24 bits, and fail on
    // length instead. 0x40000000 cells of 4 bytes take 2^32 bytes, which is 0 in 32-bit
    // arithmetic. The last two rows carry padding words so that they are long enough for their
    // counts: 1 state and 2 cells need 4 words, and without the zeros the last row would have 3
    // and be refused as truncated.
    const BadBody cases[] = {
        {"two bands", le32(106) + le32(24) + props2 + le32(0) + le32(0) + le32(1),
         "Corrupt AT_L13 body: property record of 2 bands"},
        {"object type", le32(106) + le32(23) + one_band, "Incorrect object type\n"},
        {"too many states", hand_body(16777217, 0, 10, ""), "nb_states doesn't fit on three bytes"},
        {"states beyond the stream", hand_body(16777216, 0, 10, ""), "Truncated AT_L13 body"},
        {"transitions beyond the stream", hand_body(1, 0x40000000, 10, le32(0) + kEnd), "Truncated AT_L13 body"},
        {"target beyond the states", hand_body(2, 1, 3, le32(0) + cell('a', 2) + kEnd + le32(5) + kEnd),
         "Corrupt AT_L13 body: transition of state 0 to state 2 of 2"},
        {"more cells than announced", hand_body(1, 1, 3, le32(5) + cell('a', 0) + cell('b', 0) + kEnd + le32(0)),
         "Corrupt AT_L13 body: more transitions than the 1 announced"},
        {"fewer cells than announced", hand_body(1, 2, 3, le32(5) + cell('a', 0) + kEnd + le32(0) + le32(0)),
         "Corrupt AT_L13 body: 1 transitions where 2 were announced"},
    };
    for (const BadBody &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh recorder for each case keeps an error of an earlier body from satisfying this
        // one. Any recorded error may match, since a refusal can raise more than one.
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(read_bytes(c.bytes), nullptr);
        EXPECT_TRUE(errors.any_starts_with(c.error)) << errors.last();
    }
}

TEST(AtL13Io, EveryTruncationIsACleanError)
{
    AtL13Ptr a = at_l13_test::dictionary({{"ab", 1}, {"ac", 2}, {"b", 3}});
    const std::string bytes = body_of(a.get());
    // Cuts at every byte, so also inside words, from the empty input up to one byte short. The
    // full length is left out because it reads successfully.
    for (size_t cut = 0; cut < bytes.size(); cut++) {
        SCOPED_TRACE(cut);
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(read_bytes(bytes.substr(0, cut)), nullptr);
        EXPECT_GE(errors.count(), 1u);
    }
}

TEST(AtL13Io, ReadFromAPipeChecksCountsAsItGoes)
{
    AtL13Ptr a = at_l13_test::small_dictionary();
    const std::string bytes = body_of(a.get());
    // A pipe cannot be repositioned, so the reader cannot measure what is left and compare the
    // counts with it beforehand, as it can with a file.
    FILE *in = qv_test::pipe_of(bytes);
    ASSERT_NE(in, nullptr);
    AtL13Ptr back(read_at_l13(in));
    p_fclose(in);
    ASSERT_NE(back, nullptr);
    at_l13_test::expect_same_automaton(a.get(), back.get());
    qv_test::ErrorRecorder errors;
    in = qv_test::pipe_of(bytes.substr(0, bytes.size() - 3));
    // Losing 3 bytes leaves one byte of the last end mark, so the failure comes at the very last
    // word, when all the states have already been built.
    EXPECT_EQ(read_at_l13(in), nullptr);
    p_fclose(in);
}

TEST(AtL13Io, WriterReportsEveryFailedWrite)
{
    // Enough states for more than one chunk of words.
    AtL13Ptr a(init_at_l13(0));
    // init_at_l13 creates no state, so state 0 must be added before paths can start from it.
    add_state_atl13(a.get());
    for (int i = 0; i < 1500; i++) {
        char word[8];
        snprintf(word, sizeof word, "w%d", i);
        // The words share prefixes: w, then one state for each number, since dropping the last
        // digit gives a smaller number already present. With state 0 that is 1502 states and 1501
        // transitions, or 2 * 1502 + 1501 = 4505 words after the counts.
        add_path_tree_atl13(a.get(), 0, word, 5);
    }
    const std::string whole =
        qv_test::run_write_failure_loop([&](FILE *f) { return write_at_l13(f, a.get()) == 1; }, 256);
    EXPECT_EQ(whole, body_of(a.get()));
    // The same check through a path: save_at_l13 opens and closes the file itself, so failures
    // there must also give something other than 1.
    qv_test::run_save_failure_loop([&](const std::string &path) { return save_at_l13(path.c_str(), a.get()) == 1; }, 128);
}

TEST(AtL13Io, ReaderUnderFailingAllocationsGivesNullAndLeaksNothing)
{
    AtL13Ptr a = at_l13_test::dictionary({{"ab", 1}, {"ac", 2}, {"b", 3}});
    const std::string bytes = body_of(a.get());
    qv_test::run_fault_loop(
        [&] {
            // The stream is opened and closed within each attempt, also when the reader gives
            // null, so that an automaton returned is the only thing left to free.
            FILE *in = qv_test::stream_of(bytes);
            at_l13 *back = read_at_l13(in);
            p_fclose(in);
            return back;
        },
        [&](at_l13 *back) {
            // This callback owns the automaton it receives: it compares it with the original, then
            // frees it.
            at_l13_test::expect_same_automaton(a.get(), back);
            free_at_l13(back);
        });
}
