// The integer table: growth rules, the lent array, clearing, list operations, the stream
// formats on stdio files and vio handles (with truncated and corrupt records), and tables
// living inside a pooled region.
#include "qvstd/dl_tab.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/viosink.h"
#include "qvtest/qv_test_support.h"

using qv_test::ErrorRecorder;
using qv_test::FailNthAllocation;
using qv_test::stream_of;

namespace {

// Tables hold signed values, so the end mark is cast once here to compare and store without sign
// conversions.
constexpr int32_t END = static_cast<int32_t>(QV_END_OF_LIST);

// This is the recorder's shared list, not a copy. A test that keeps one recorder over several
// passes has to clear it between them.
std::vector<qv_test::RaisedError> &raised = ErrorRecorder::raised();

// Created at its final size, so filling it causes no growth and tests can rely on the exact size.
// The caller frees it.
dl_tab *make_table(std::initializer_list<int32_t> values)
{
    dl_tab *t = init_dl_tab(static_cast<uint32_t>(values.size()));
    uint32_t i = 0;
    for (int32_t v : values)
        set_at_dl_tab(t, i++, v);
    return t;
}

// Copies all slots up to the size, so zero tails and values behind an end mark are compared too.
std::vector<int32_t> contents(const dl_tab *t)
{
    return std::vector<int32_t>(t->values, t->values + t->size);
}

constexpr auto bytes_of = qv_test::bytes_of_stream<std::vector<unsigned char>>;

// Gives the stdio form of a table, used as the reference for the vio tests and as raw material for
// cut records.
std::vector<unsigned char> written(const dl_tab *t)
{
    FILE *f = tmpfile();
    EXPECT_EQ(write_dl_tab(f, t), 1);
    std::vector<unsigned char> out = bytes_of(f);
    fclose(f);
    return out;
}

}  // namespace

// ---------------------------------------------------------------- creation and access

TEST(DlTab, FreshTableIsZeroAndAtLeastOneValue)
{
    dl_tab *empty = init_dl_tab(0);
    // A heap table has at least one slot even when none is asked for; a table in a region keeps
    // the exact size 0.
    EXPECT_EQ(empty->size, 1u);
    EXPECT_EQ(empty->growable, 1);
    EXPECT_EQ(empty->pool, nullptr);
    EXPECT_EQ(get_at_dl_tab(empty, 0), 0);
    free_dl_tab(empty);

    dl_tab *t = init_dl_tab(5);
    EXPECT_EQ(contents(t), std::vector<int32_t>(5, 0));
    free_dl_tab(t);
}

TEST(DlTab, ReadsAtOrPastTheSizeGiveZero)
{
    dl_tab *t = make_table({4, 5, 6});
    EXPECT_EQ(get_at_dl_tab(t, 2), 6);
    EXPECT_EQ(get_at_dl_tab(t, 3), 0);
    // The largest index checks the bound itself: a test on index + 1 would wrap to 0 and let the
    // read through.
    EXPECT_EQ(get_at_dl_tab(t, UINT32_MAX), 0);
    EXPECT_EQ(t->size, 3u);   // reading never grows
    free_dl_tab(t);
}

TEST(DlTab, WritesByIndexGrowToAtLeastDouble)
{
    struct Case { uint32_t size, index, want_size; };
    // The new size is the larger of twice the old size and index + 1: from 4, index 10 gives 11
    // and index 5 gives 8. Index 3 is within the table and changes nothing.
    const Case cases[] = {{4, 10, 11}, {4, 5, 8}, {4, 4, 8}, {4, 3, 4}, {1, 0, 1}, {1, 1000, 1001}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << " index " << c.index);
        dl_tab *t = init_dl_tab(c.size);
        // Old slots get nonzero values, so a value lost in the move cannot be taken for a new zero
        // slot.
        for (uint32_t i = 0; i < c.size; i++)
            set_at_dl_tab(t, i, static_cast<int32_t>(i + 1));
        int32_t *slot = set_at_dl_tab(t, c.index, -7);
        ASSERT_NE(slot, nullptr);
        // Growth may move the array, so the slot is compared with the current values pointer;
        // pointers taken before a growing write must not be kept.
        EXPECT_EQ(slot, t->values + c.index);
        EXPECT_EQ(t->size, c.want_size);
        for (uint32_t i = 0; i < t->size; i++) {
            const int32_t want = i == c.index ? -7 : (i < c.size ? static_cast<int32_t>(i + 1) : 0);
            EXPECT_EQ(get_at_dl_tab(t, i), want) << "at " << i;
        }
        free_dl_tab(t);
    }
}

TEST(DlTab, GrowthOperationsFollowTheirRules)
{
    enum Op { ADJUST, ADAPT, INC };
    struct Case { Op op; uint32_t size, n, want_size; };
    // ADJUST and ADAPT take the wanted size, INC the number of slots to add. ADJUST grows to the
    // larger of the request and 1.3 times the size, ADAPT to the larger of the request and twice
    // the size. INC by 1 from 10 asks for 11 and gets 13 by the 1.3 rule.
    const Case cases[] = {
        {ADJUST, 10, 11, 13},   // 10 × 1.3
        {ADJUST, 10, 20, 20},
        {ADJUST, 10, 5, 10},    // never shrinks
        {ADJUST, 1, 2, 2},      // 1 × 1.3 truncates to 1
        {ADAPT, 10, 11, 20},
        {ADAPT, 10, 25, 25},
        {ADAPT, 10, 10, 10},
        {INC, 10, 1, 13},
        {INC, 10, 0, 10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "op " << c.op << " size " << c.size << " n " << c.n);
        dl_tab *t = init_dl_tab(c.size);
        // Marks the last old slot, next to where the new ones begin, so both a lost value and an
        // uncleared new slot show up.
        set_at_dl_tab(t, c.size - 1, 42);
        const int ok = c.op == ADJUST ? dl_tab_adjust_size(t, c.n)
                       : c.op == ADAPT ? dl_tab_adapt_size(t, c.n)
                                       : dl_tab_inc_size(t, c.n);
        EXPECT_EQ(ok, 1);
        EXPECT_EQ(t->size, c.want_size);
        EXPECT_EQ(get_at_dl_tab(t, c.size - 1), 42);
        for (uint32_t i = c.size; i < t->size; i++)
            EXPECT_EQ(get_at_dl_tab(t, i), 0);
        free_dl_tab(t);
    }
    dl_tab *t = init_dl_tab(3);
    EXPECT_EQ(adjust_size_dl_tab(t, 11), 1);
    EXPECT_EQ(t->size, 11u);
    free_dl_tab(t);
}

TEST(DlTab, LentArrayNeverMoves)
{
    dl_tab *t = make_table({1, 2, 3, 4});
    // Lending the array turns growth off, because growing could move it under the borrower's
    // pointer. Each operation below needs a fifth slot and must fail without touching the four
    // values.
    int32_t *lent = get_buff_dl_tab(t);
    EXPECT_EQ(t->growable, 0);

    EXPECT_EQ(set_at_dl_tab(t, 4, 9), nullptr);
    EXPECT_EQ(dl_tab_adjust_size(t, 5), 0);
    EXPECT_EQ(dl_tab_adapt_size(t, 5), 0);
    EXPECT_EQ(dl_tab_inc_size(t, 1), 0);
    const int32_t source[] = {7, 7};
    // Two values from index 3 would need slot 4. The copy is refused whole, so slot 3 keeps its 4.
    EXPECT_EQ(lcpy_from_to_dl_tab(t, 3, 2, source), 0);
    EXPECT_EQ(shift_dl_tab(t, 0, 1), 0);
    const int32_t list[] = {5, 6, 7, 8, END};
    // Four values would fit but their end mark would not, so nothing is copied and the result is
    // 0.
    EXPECT_EQ(strcpy_dl_tab(t, list), 0u);
    EXPECT_EQ(t->values, lent);
    EXPECT_EQ(contents(t), (std::vector<int32_t>{1, 2, 3, 4}));

    // Within the size everything still works.
    EXPECT_NE(set_at_dl_tab(t, 3, 40), nullptr);
    EXPECT_EQ(lcpy_from_to_dl_tab(t, 0, 2, source), 1);
    EXPECT_EQ(contents(t), (std::vector<int32_t>{7, 7, 3, 40}));

    // Once the array is handed back the table may grow again, here from 4 to 8 by doubling.
    release_buff_dl_tab(t);
    EXPECT_NE(set_at_dl_tab(t, 4, 9), nullptr);
    EXPECT_EQ(t->size, 8u);
    free_dl_tab(t);
}

TEST(DlTab, AddAtNeverGrows)
{
    dl_tab *t = make_table({1, 2});
    // Adds to the stored value, 2 + 5 = 7, and gives the address of the slot. At the size it gives
    // null, where set_at_dl_tab would have grown the table.
    EXPECT_EQ(add_at_dl_tab(t, 1, 5), t->values + 1);
    EXPECT_EQ(get_at_dl_tab(t, 1), 7);
    EXPECT_EQ(add_at_dl_tab(t, 2, 5), nullptr);
    EXPECT_EQ(t->size, 2u);
    free_dl_tab(t);
}

TEST(DlTab, ClearShrinksOnlyAboveAMillionValues)
{
    struct Case { uint32_t size, want_size; };
    // The limit is strict: 1000001 slots shrink to one, exactly 1000000 are zeroed and kept.
    for (const Case &c : {Case{1000001, 1}, Case{1000000, 1000000}, Case{3, 3}}) {
        SCOPED_TRACE(c.size);
        dl_tab *t = init_dl_tab(c.size);
        set_at_dl_tab(t, 0, 5);
        // Both ends are marked, so clearing just the start of a kept table would be noticed.
        set_at_dl_tab(t, c.size - 1, 6);
        clear_dl_tab(t);
        EXPECT_EQ(t->size, c.want_size);
        EXPECT_EQ(get_at_dl_tab(t, 0), 0);
        EXPECT_EQ(get_at_dl_tab(t, c.want_size - 1), 0);
        free_dl_tab(t);
    }
}

TEST(DlTab, CloneIsAnIndependentHeapCopy)
{
    dl_tab *t = make_table({3, 1, 4});
    dl_tab *copy = clone_dl_tab(t);
    EXPECT_NE(copy->values, t->values);
    EXPECT_EQ(contents(copy), contents(t));
    set_at_dl_tab(copy, 0, 9);
    EXPECT_EQ(get_at_dl_tab(t, 0), 3);
    free_dl_tab(copy);
    free_dl_tab(t);
}

// ---------------------------------------------------------------- list and bulk operations

TEST(DlTab, RemoveEltKeepsOrderAndZeroesTheTail)
{
    struct Case { int32_t value; uint32_t max; std::vector<int32_t> want; uint32_t removed; };
    // A max of 0 means no limit. With max 1 only the first 7 goes, the later values move up one
    // place and a zero fills the end: {1, 2, 7, 3, 0}. The size never changes.
    const Case cases[] = {
        {7, 0, {1, 2, 3, 0, 0}, 2},
        {7, 1, {1, 2, 7, 3, 0}, 1},
        {7, 5, {1, 2, 3, 0, 0}, 2},
        {4, 0, {1, 7, 2, 7, 3}, 0},
        {1, 0, {7, 2, 7, 3, 0}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " max " << c.max);
        dl_tab *t = make_table({1, 7, 2, 7, 3});
        EXPECT_EQ(remove_elt_dl_tab(t, c.value, c.max), c.removed);
        EXPECT_EQ(contents(t), c.want);
        free_dl_tab(t);
    }
}

TEST(DlTab, ReplaceEltStopsAfterMax)
{
    dl_tab *t = make_table({2, 5, 2, 2});
    // The two replacements use up the limit at indices 0 and 2, so the 2 at index 3 stays.
    EXPECT_EQ(replace_elt_dl_tab(t, 2, 8, 2), 2u);
    EXPECT_EQ(contents(t), (std::vector<int32_t>{8, 5, 8, 2}));
    // As in remove_elt_dl_tab, a max of 0 replaces every match.
    EXPECT_EQ(replace_elt_dl_tab(t, 8, 1, 0), 2u);
    EXPECT_EQ(contents(t), (std::vector<int32_t>{1, 5, 1, 2}));
    free_dl_tab(t);
}

TEST(DlTab, RmNumCompactsTheListUpToItsEnd)
{
    struct Case { std::vector<int32_t> table; int32_t value; std::vector<int32_t> want; uint32_t kept; };
    const Case cases[] = {
        {{5, 1, 5, 2, END}, 5, {1, 2, END, 2, END}, 2},
        {{5, 1, END, 5, 5}, 5, {1, END, END, 5, 5}, 1},   // values after the end stay
        {{END, 5}, 5, {END, 5}, 0},
        {{5, 5, 1}, 5, {1, END, 1}, 1},                   // no end value: bounded by the size
        {{1, 2, 3}, 9, {1, 2, 3}, 3},
    };
    for (const Case &c : cases) {
        dl_tab *t = init_dl_tab(static_cast<uint32_t>(c.table.size()));
        lcpy_from_to_dl_tab(t, 0, static_cast<uint32_t>(c.table.size()), c.table.data());
        EXPECT_EQ(rm_num_dl_tab(t, c.value), c.kept);
        EXPECT_EQ(contents(t), c.want);
        free_dl_tab(t);
    }
}

TEST(DlTab, StrcpyCopiesTheListWithItsEnd)
{
    dl_tab *t = init_dl_tab(2);
    const int32_t empty[] = {END};
    EXPECT_EQ(strcpy_dl_tab(t, empty), 0u);
    EXPECT_EQ(get_at_dl_tab(t, 0), END);

    const int32_t list[] = {4, 5, 6, END};
    // Three values and the end mark go to slots 3 to 6, so the table must grow to at least 7. The
    // result counts the values without the mark, and slot 2, which was skipped, reads 0.
    EXPECT_EQ(strcpy_from_dl_tab(t, 3, list), 3u);
    EXPECT_GE(t->size, 7u);
    EXPECT_EQ(get_at_dl_tab(t, 3), 4);
    EXPECT_EQ(get_at_dl_tab(t, 5), 6);
    EXPECT_EQ(get_at_dl_tab(t, 6), END);
    EXPECT_EQ(get_at_dl_tab(t, 2), 0);
    free_dl_tab(t);
}

TEST(DlTab, ShiftOpensAndClosesGaps)
{
    struct Case { uint32_t index; int32_t delta; int ok; std::vector<int32_t> want; };
    const Case cases[] = {
        {1, 2, 1, {1, 0, 0, 2, 3, 4}},
        {0, 1, 1, {0, 1, 2, 3, 4}},
        {4, 2, 1, {1, 2, 3, 4, 0, 0}},   // at the end: only new zero slots
        {9, 2, 1, {1, 2, 3, 4, 0, 0}},   // past the end: nothing to move or clear
        {2, -1, 1, {1, 3, 4, 0}},
        {2, -2, 1, {3, 4, 0, 0}},
        {4, -1, 1, {1, 2, 3, 0}},
        {1, -2, 0, {1, 2, 3, 4}},       // would move before the start: refused
        {1, 0, 1, {1, 2, 3, 4}},
    };
    ErrorRecorder errors;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "index " << c.index << " delta " << c.delta);
        dl_tab *t = make_table({1, 2, 3, 4});
        EXPECT_EQ(shift_dl_tab(t, c.index, c.delta), c.ok);
        // Positive shifts adjust by the 1.3 rule: compare the leading values only.
        std::vector<int32_t> got = contents(t);
        // The table may be larger than the expected list; the slots cut off here are checked for
        // zero below.
        got.resize(c.want.size());
        EXPECT_EQ(got, c.want);
        for (uint32_t i = static_cast<uint32_t>(c.want.size()); i < t->size; i++)
            EXPECT_EQ(get_at_dl_tab(t, i), 0);
        free_dl_tab(t);
    }
    // One recorder covers all cases, so this also shows that no accepted shift raised anything.
    EXPECT_EQ(raised.size(), 1u);   // the refused shift warned
}

TEST(DlTab, ToDStringPrintsUnsignedValues)
{
    d_string *s = strdup_d_string("old text");
    dl_tab *t = make_table({1, -1, 100000001});
    // Values are printed as unsigned, so -1 becomes 4294967295. The separator follows each value,
    // the last one too, and the old text of the string is replaced.
    EXPECT_STREQ(dl_tab_to_d_string(s, t, 3, ", "), "1, 4294967295, 100000001, ");
    // Without a separator the digits run together: "1" and "4294967295".
    EXPECT_STREQ(dl_tab_to_d_string(s, t, 2, nullptr), "14294967295");
    EXPECT_STREQ(dl_tab_to_d_string(s, t, 0, ","), "");
    EXPECT_STREQ(dl_tab_to_d_string(s, t, 99, "|"), "1|4294967295|100000001|");   // never past the size
    EXPECT_EQ(dl_tab_to_d_string(nullptr, t, 1, ","), nullptr);
    EXPECT_EQ(dl_tab_to_d_string(s, nullptr, 1, ","), nullptr);
    free_dl_tab(t);
    free_d_string(s);
}

// ---------------------------------------------------------------- files

TEST(DlTab, WritesCountThenLittleEndianValues)
{
    dl_tab *t = make_table({1, -2, 0x01020304});
    // The count 3 comes first, then each value with its low byte first, so -2 is FE FF FF FF.
    const std::vector<unsigned char> want = {3, 0, 0, 0, 1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 4, 3, 2, 1};
    EXPECT_EQ(written(t), want);
    free_dl_tab(t);
}

TEST(DlTab, ReadBackGivesEqualTables)
{
    dl_tab *t = make_table({7, -8, 9});
    FILE *f = tmpfile();
    write_dl_tab(f, t);
    qv_write_int32_t(f, 77);   // what follows the record stays readable
    rewind(f);
    dl_tab *back = read_dl_tab(f);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(contents(back), contents(t));
    EXPECT_EQ(back->growable, 1);
    // The reader must take exactly the 4 + 3 * 4 = 16 bytes of its record; buffering beyond that
    // would lose the 77 for the next reader.
    EXPECT_EQ(qv_read_int32_t(f), 77);
    fclose(f);
    free_dl_tab(back);
    free_dl_tab(t);
}

TEST(DlTab, StoredCountZeroReadsNoValues)
{
    FILE *f = stream_of(std::vector<unsigned char>{0, 0, 0, 0, 42, 0, 0, 0});
    dl_tab *back = read_dl_tab(f);
    ASSERT_NE(back, nullptr);
    // The table still gets its one zero slot, but the 42 after the count is not part of the record
    // and must stay unread.
    EXPECT_EQ(back->size, 1u);
    EXPECT_EQ(get_at_dl_tab(back, 0), 0);
    EXPECT_EQ(qv_read_int32_t(f), 42);
    fclose(f);
    free_dl_tab(back);
}

TEST(DlTab, ReadOfEveryTruncationFailsCleanly)
{
    dl_tab *t = make_table({10, 20, 30, 40, 50});
    const std::vector<unsigned char> full = written(t);
    ErrorRecorder errors;
    // The full record has 24 bytes. Cuts below 4 fall inside the count, the others inside the
    // values, and each must raise exactly one error.
    for (size_t cut = 0; cut < full.size(); cut++) {
        SCOPED_TRACE(cut);
        raised.clear();
        FILE *f = stream_of(std::vector<unsigned char>(full.begin(), full.begin() + cut));
        EXPECT_EQ(read_dl_tab(f), nullptr);
        ASSERT_EQ(raised.size(), 1u);
        EXPECT_EQ(raised[0].text.rfind("Truncated table", 0), 0u) << raised[0].text;
        fclose(f);
    }
    free_dl_tab(t);
}

TEST(DlTab, CorruptCountIsRefusedBeforeAllocating)
{
    ErrorRecorder errors;
    // The count bytes read as 0x7FFFFFFF, with just 4 bytes behind them. Comparing the count with
    // what is left avoids asking for gigabytes on the word of a damaged file.
    FILE *f = stream_of(std::vector<unsigned char>{0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3, 4});
    EXPECT_EQ(read_dl_tab(f), nullptr);
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(raised[0].text, "Truncated table: 2147483647 values announced, 4 bytes left");
    fclose(f);
}

TEST(DlTab, ReadFromAPipeChecksTheDataItReceives)
{
    // A pipe cannot tell what is left: the reader grows with the data actually received.
    dl_tab *t = make_table({1, 2, 3});
    std::vector<unsigned char> full = written(t);
    for (bool truncated : {false, true}) {
        SCOPED_TRACE(truncated);
        ErrorRecorder errors;
        std::vector<unsigned char> bytes = full;
        if (truncated)
            bytes[0] = 0xF0;   // a count far beyond what follows
        FILE *f = qv_test::pipe_of(bytes);
        ASSERT_NE(f, nullptr);
        dl_tab *back = read_dl_tab(f);
        if (truncated) {
            EXPECT_EQ(back, nullptr);
            ASSERT_EQ(raised.size(), 1u);
            EXPECT_EQ(raised[0].text, "Truncated table: 240 values announced, 12 bytes left");
        } else {
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(contents(back), contents(t));
            free_dl_tab(back);
        }
        fclose(f);
    }
    free_dl_tab(t);
}

TEST(DlTab, ReadSurvivesEveryAllocationFailure)
{
    dl_tab *t = make_table({1, 2, 3});
    const std::vector<unsigned char> full = written(t);
    for (uint64_t nth = 1;; nth++) {
        SCOPED_TRACE(nth);
        FILE *f = stream_of(full);
        // Declared outside the block so the result is compared and freed after the injected
        // failure has ended.
        dl_tab *back = nullptr;
        {
            FailNthAllocation failing(nth);
            back = read_dl_tab(f);
        }
        fclose(f);
        if (back != nullptr) {
            EXPECT_EQ(contents(back), contents(t));
            free_dl_tab(back);
            // Success on the first pass would mean that no allocation was ever made to fail and
            // the test proved nothing.
            EXPECT_GT(nth, 1u);
            break;
        }
        // Stops the loop if the read keeps failing.
        ASSERT_LT(nth, 10u);
    }
    free_dl_tab(t);
}

TEST(DlTab, VioRoundTripMatchesTheStdioBytes)
{
    dl_tab *t = make_table({5, -6, 7});
    vio_handle *h = init_empty_mem_vio_handle();
    EXPECT_EQ(vio_write_dl_tab(h, t), 1);
    uint64_t length = 0;
    unsigned char *bytes = get_bytes_mem_vio_handle(h, &length);
    // The bytes are copied and compared while the handle is still open, so a record may be written
    // one way and read the other.
    EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + length), written(t));

    // Writing left the position at the end, so the handle is rewound before reading. A null target
    // asks for a new table.
    ASSERT_EQ(seek_vio_handle(h, 0, VIO_SEEK_SET), 0);
    dl_tab *back = vio_read_dl_tab(h, nullptr);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(contents(back), contents(t));
    free_dl_tab(back);
    close_vio_handle(h);
    free_dl_tab(t);
}

TEST(DlTab, VioReadIntoATableGrowsButNeverShrinks)
{
    dl_tab *t = make_table({5, -6, 7});
    vio_handle *h = init_empty_mem_vio_handle();
    vio_write_dl_tab(h, t);

    dl_tab *larger = make_table({1, 1, 1, 1, 9});
    seek_vio_handle(h, 0, VIO_SEEK_SET);
    EXPECT_EQ(vio_read_dl_tab(h, larger), larger);
    // Only the three values of the record are written; slots 3 and 4 keep their 1 and 9, so the
    // caller cannot tell the record's length from the size.
    EXPECT_EQ(contents(larger), (std::vector<int32_t>{5, -6, 7, 1, 9}));

    dl_tab *smaller = init_dl_tab(1);
    seek_vio_handle(h, 0, VIO_SEEK_SET);
    EXPECT_EQ(vio_read_dl_tab(h, smaller), smaller);
    EXPECT_GE(smaller->size, 3u);
    EXPECT_EQ(get_at_dl_tab(smaller, 2), 7);

    free_dl_tab(smaller);
    free_dl_tab(larger);
    close_vio_handle(h);
    free_dl_tab(t);
}

TEST(DlTab, VioReadOfEveryTruncationLeavesTheTableAlone)
{
    dl_tab *t = make_table({10, 20, 30});
    const std::vector<unsigned char> full = written(t);
    ErrorRecorder errors;
    for (size_t cut = 0; cut < full.size(); cut++) {
        SCOPED_TRACE(cut);
        raised.clear();
        vio_handle *h = init_mem_vio_handle(full.data(), cut);
        dl_tab *target = make_table({1, 2});
        EXPECT_EQ(vio_read_dl_tab(h, target), nullptr);
        // The target must keep its values on a short record, so the data has to be complete before
        // anything is stored in it. read_d_ustrings differs: it empties its target.
        EXPECT_EQ(contents(target), (std::vector<int32_t>{1, 2}));
        seek_vio_handle(h, 0, VIO_SEEK_SET);
        EXPECT_EQ(vio_read_dl_tab(h, nullptr), nullptr);
        // One error from each of the two reads, into a table and into a new one.
        EXPECT_EQ(raised.size(), 2u);
        free_dl_tab(target);
        close_vio_handle(h);
    }
    free_dl_tab(t);
}

// ---------------------------------------------------------------- inside a region

TEST(DlTabInRegion, SizeIsExactAndGrowthStaysInTheRegion)
{
    plmr *region = init_plmr(4096);
    dl_tab *t = init_dl_tab_with_plmr(0, region);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->size, 0u);
    EXPECT_EQ(t->pool, region);
    EXPECT_EQ(get_at_dl_tab(t, 0), 0);
    // Starting from size 0, doubling alone would stay at 0, so the first write depends on the
    // index + 1 rule. The repeated growth must keep all earlier values.
    for (uint32_t i = 0; i < 100; i++)
        ASSERT_NE(set_at_dl_tab(t, i, static_cast<int32_t>(i * 3)), nullptr);
    for (uint32_t i = 0; i < 100; i++)
        EXPECT_EQ(get_at_dl_tab(t, i), static_cast<int32_t>(i * 3));
    EXPECT_EQ(assert_struct_dl_tab(t), 1);

    // A second table in the same region, made after the first has grown, must start out zeroed at
    // its exact size.
    dl_tab *same = plmr_init_dl_tab(3, region);
    EXPECT_EQ(same->size, 3u);
    EXPECT_EQ(contents(same), std::vector<int32_t>(3, 0));

    // A clone leaves the region; a free of a region table leaves it to the region.
    dl_tab *copy = clone_dl_tab(t);
    EXPECT_EQ(copy->pool, nullptr);
    EXPECT_EQ(get_at_dl_tab(copy, 99), 297);
    free_dl_tab(copy);
    free_dl_tab(t);
    free_plmr(region);   // the sanitizer checks nothing of the region went to qv_free
}

TEST(DlTabInRegion, ClearOnlyZeroesWhateverTheSize)
{
    plmr *region = init_plmr(0);
    dl_tab *t = init_dl_tab_with_plmr(1000001, region);
    set_at_dl_tab(t, 1000000, 4);
    clear_dl_tab(t);
    // A heap table of this size would have shrunk to one slot; in a region the size stays and the
    // values are just zeroed.
    EXPECT_EQ(t->size, 1000001u);
    EXPECT_EQ(get_at_dl_tab(t, 1000000), 0);
    // Frees the table along with the region, so no free_dl_tab is needed.
    free_plmr(region);
}

TEST(DlTabInRegion, NoRegionMeansAHeapTable)
{
    // Without a region the heap rules apply: at least one slot, and the caller must free the
    // table.
    dl_tab *t = init_dl_tab_with_plmr(0, nullptr);
    EXPECT_EQ(t->size, 1u);
    EXPECT_EQ(t->pool, nullptr);
    free_dl_tab(t);
}
