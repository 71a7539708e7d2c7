// Tests of the list sets: reading orders against a model, list creation past the end, the
// long_list_set file and memory forms (golden bytes, truncation, corruption), and the
// newest-first-only readers of str_list_set.
#include "qvstd/list_set.h"

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvtest/qv_test_support.h"

using qv_test::ErrorRecorder;
using qv_test::RaisedError;
using qv_test::FailNthAllocation;
using qv_test::bytes_of_stream;
using qv_test::fail_allocations_after;
using qv_test::le32;
using qv_test::stop_failing_allocations;
using qv_test::stream_of;

namespace {

// A reference to the recorder's shared list, so errors raised later show up here. Tests that count
// errors per case clear it between cases.
std::vector<RaisedError> &raised = ErrorRecorder::raised();

using Values = std::vector<int32_t>;
using Model = std::vector<Values>;   // per list, the values in reading order

Values dump_long(const long_list_set *set, uint32_t list)
{
    // The table starts with room for one value, so longer lists make it grow during the dump.
    dl_tab *out = init_dl_tab(1);
    uint32_t n = dump_list_long_list_set(out, list, set);
    Values values;
    for (uint32_t i = 0; i < n; ++i)
        values.push_back(get_at_dl_tab(out, i));
    free_dl_tab(out);
    return values;
}

void expect_model(const long_list_set *set, const Model &model)
{
    EXPECT_EQ(set->nb_lists, model.size());
    for (uint32_t list = 0; list < model.size(); ++list) {
        SCOPED_TRACE(list);
        EXPECT_EQ(dump_long(set, list), model[list]);
    }
    // Asking for the list just past the last one must give nothing instead of reading beyond the
    // heads.
    EXPECT_EQ(dump_long(set, static_cast<uint32_t>(model.size())), Values{});
}

// Pushes random values to random lists of a set and of a model in the same order.
void push_random(long_list_set *set, Model &model, int pushes, uint32_t lists, unsigned seed)
{
    std::mt19937 random(seed);
    for (int i = 0; i < pushes; ++i) {
        // The list and the value are drawn in separate statements, so the sequence for a seed does
        // not depend on evaluation order.
        uint32_t list = random() % lists;
        int32_t value = static_cast<int32_t>(random());
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_EQ(push_cell_long_list_set(set, list, value), 1);
        // Mirrors the set: a push to list 5 of an empty set makes lists 0 to 5, the first five of
        // them empty.
        if (model.size() <= list)
            model.resize(list + 1);
        // The flag is read from the set itself, so the helper also suits sets that were read back
        // from a file or memory.
        if (set->forward)
            model[list].push_back(value);
        else
            model[list].insert(model[list].begin(), value);
    }
}

// ------------------------------------------------------------------------- list_set

struct Pair {
    int32_t a;
    int32_t b;
};

std::vector<std::pair<int32_t, int32_t>> dump_pairs(const list_set *set, uint32_t list)
{
    d_string *out = init_d_string(0);
    uint32_t n = dump_list_list_set(out, list, set, nullptr);
    // The dump is raw cells end to end: 3 pairs give 24 bytes.
    EXPECT_EQ(out->length, n * sizeof(Pair));
    std::vector<std::pair<int32_t, int32_t>> pairs;
    for (uint32_t i = 0; i < n; ++i) {
        Pair p;
        // Copied out rather than read through a cast, since the character buffer need not be
        // aligned for a Pair.
        memcpy(&p, out->buff + i * sizeof(Pair), sizeof p);
        pairs.emplace_back(p.a, p.b);
    }
    free_d_string(out);
    return pairs;
}

TEST(ListSet, FixedCellsReadNewestFirst)
{
    list_set *set = init_list_set(sizeof(Pair));
    std::vector<std::vector<std::pair<int32_t, int32_t>>> model(40);
    // 7 and 40 share no factor, so each run of 40 pushes visits every list once and each ends with
    // 75 cells. That puts neighbours of one list far apart in the buffer, so only correct links
    // bring them back in order.
    for (int i = 0; i < 3000; ++i) {   // well past the first 1000-byte buffer
        uint32_t list = static_cast<uint32_t>((i * 7) % 40);
        Pair p = {i, -i};
        ASSERT_EQ(push_cell_list_set(set, list, &p), 1);
        model[list].insert(model[list].begin(), {i, -i});
    }
    for (uint32_t list = 0; list < 40; ++list)
        EXPECT_EQ(dump_pairs(set, list), model[list]);
    EXPECT_TRUE(dump_pairs(set, 40).empty());

    // A walk with next_cell_list_set from the head sees the same cells.
    uint32_t offset = static_cast<uint32_t>(get_at_dl_tab(set->heads, 3));
    Pair p;
    for (const auto &[a, b] : model[3]) {
        offset = next_cell_list_set(&p, offset, set);
        EXPECT_EQ(p.a, a);
        EXPECT_EQ(p.b, b);
    }

    clear_list_set(set);
    EXPECT_EQ(set->nb_lists, 0u);
    EXPECT_TRUE(dump_pairs(set, 0).empty());
    Pair again = {5, 6};
    // Pushing to list 2 recreates lists 0 and 1, which must come back empty and not with the heads
    // they had before the clearing.
    push_cell_list_set(set, 2, &again);
    EXPECT_TRUE(dump_pairs(set, 0).empty());
    EXPECT_EQ(dump_pairs(set, 2), (std::vector<std::pair<int32_t, int32_t>>{{5, 6}}));
    rm_list_set(set);
}

// -------------------------------------------------------------------- long_list_set

TEST(ListSet, PushingPastTheLastListCreatesEmptyLists)
{
    for (int forward : {0, 1}) {
        long_list_set *set = init_long_list_set(0, forward);
        // Neither list 5 nor those before it exist yet, and the set was made with size 0, so this
        // one push has to make room for both lists and cells.
        ASSERT_EQ(push_cell_long_list_set(set, 5, 7), 1);
        expect_model(set, {{}, {}, {}, {}, {}, {7}});
        rm_long_list_set(set);
    }
}

TEST(ListSet, ReadingOrderFollowsTheSetsOrder)
{
    long_list_set *forward = init_long_list_set(4, 1);
    long_list_set *newest = init_long_list_set(4, 0);
    for (int32_t value : {1, 2, 3}) {
        push_cell_long_list_set(forward, 0, value);
        push_cell_long_list_set(newest, 0, value);
    }
    EXPECT_EQ(dump_long(forward, 0), (Values{1, 2, 3}));
    EXPECT_EQ(dump_long(newest, 0), (Values{3, 2, 1}));
    rm_long_list_set(forward);
    rm_long_list_set(newest);

    for (int order : {0, 1}) {
        SCOPED_TRACE(order);
        // Starting at size 1, 5000 pushes over 300 lists force both the cells and the tables of
        // lists to grow several times.
        long_list_set *set = init_long_list_set(1, order);
        Model model;
        push_random(set, model, 5000, 300, 11);
        expect_model(set, model);
        clear_long_list_set(set);
        expect_model(set, {});
        // A fresh model with fewer lists: a value, a count or a tail left over from before the
        // clearing would break the comparison.
        Model after_clear;
        push_random(set, after_clear, 500, 20, 12);
        expect_model(set, after_clear);
        rm_long_list_set(set);
    }
}

TEST(ListSet, LongListSetBytesAreExact)
{
    long_list_set *set = init_long_list_set(2, 1);
    push_cell_long_list_set(set, 1, 7);
    // Twelve 32-bit words, 48 bytes. List 0 is empty and has 0 throughout; list 1 has its only
    // cell at slot 1, so head and tail are both 1. The cell takes two slots, a link of 0 for the
    // end and the value 7, which with the unused slot 0 makes the 3 slots announced.
    const std::string golden = le32(1) + le32(2) + le32(3) +   // forward, lists, slots
                               le32(0) + le32(1) +              // heads
                               le32(0) + le32(1) +              // counts
                               le32(0) + le32(1) +              // tails
                               le32(0) + le32(0) + le32(7);     // slot 0 unused, then the cell
    FILE *file = tmpfile();
    ASSERT_EQ(write_long_list_set(file, set), 1);
    EXPECT_EQ(bytes_of_stream(file), golden);
    // The announced size has to match what is written, because callers size their memory from it,
    // as the round trip below does.
    EXPECT_EQ(file_size_long_list_set(set), golden.size());
    // The four spare bytes keep a slightly overlong write inside the vector, where the cursor
    // check reports it.
    std::vector<unsigned char> memory(golden.size() + 4, 0xAA);
    unsigned char *cursor = memory.data();
    mem_write_long_list_set(set, &cursor);
    EXPECT_EQ(cursor, memory.data() + golden.size());
    EXPECT_EQ(std::string(reinterpret_cast<char *>(memory.data()), golden.size()), golden);
    fclose(file);
    rm_long_list_set(set);
}

TEST(ListSet, LongListSetsRoundTripAndKeepPushing)
{
    for (int order : {0, 1}) {
        SCOPED_TRACE(order);
        long_list_set *set = init_long_list_set(8, order);
        Model model;
        push_random(set, model, 800, 60, 5);
        FILE *file = tmpfile();
        ASSERT_EQ(write_long_list_set(file, set), 1);
        // Exactly the announced size, with nothing spare, so the reader must also end exactly at
        // the end it is given.
        std::vector<unsigned char> memory(file_size_long_list_set(set));
        unsigned char *write_cursor = memory.data();
        mem_write_long_list_set(set, &write_cursor);
        // Writing left the stream at its end.
        rewind(file);
        long_list_set *from_file = read_long_list_set(file);
        const unsigned char *read_cursor = memory.data();
        long_list_set *from_memory = mem_read_long_list_set(&read_cursor, memory.data() + memory.size());
        EXPECT_EQ(read_cursor, memory.data() + memory.size());
        for (long_list_set *back : {from_file, from_memory}) {
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(back->forward, order);
            EXPECT_GE(back->cells->size, 2 * back->used);   // room to grow, as a built set has
            expect_model(back, model);
            // The copy keeps model as written, since the second set read back is compared with it
            // too.
            Model more = model;
            // Up to 80 lists against the 60 used before, so this both extends existing lists and
            // creates new ones. For a forward set it needs the tails to have been restored:
            // without them a new cell could not be linked after the last one.
            push_random(back, more, 300, 80, 6);            // later pushes keep the order
            expect_model(back, more);
            rm_long_list_set(back);
        }
        fclose(file);
        rm_long_list_set(set);
    }
}

TEST(ListSet, TruncatedLongListSetsFailCleanlyAtEveryLength)
{
    ErrorRecorder errors;
    long_list_set *set = init_long_list_set(4, 1);
    // 4 and 6 go to list 0 and 5 to list 1. The record is then 3 header words, 2 heads, 2 counts,
    // 2 tails and 7 slots, 64 bytes, so the cuts run from 0 to 63 and fall inside each part.
    for (int32_t value : {4, 5, 6})
        push_cell_long_list_set(set, value % 2, value);
    FILE *file = tmpfile();
    write_long_list_set(file, set);
    const std::string record = bytes_of_stream(file);
    fclose(file);
    for (size_t cut = 0; cut < record.size(); ++cut) {
        SCOPED_TRACE(cut);
        raised.clear();
        FILE *in = stream_of(record.substr(0, cut));
        EXPECT_EQ(read_long_list_set(in), nullptr);
        fclose(in);
        // A copy of exactly the cut length, so a reader going too far leaves the vector's contents
        // instead of finding the rest of the record there.
        std::vector<unsigned char> memory(record.begin(), record.begin() + static_cast<long>(cut));
        const unsigned char *cursor = memory.data();
        EXPECT_EQ(mem_read_long_list_set(&cursor, memory.data() + cut), nullptr);
        EXPECT_EQ(cursor, memory.data());   // the cursor stays where it was
        // One error from the file reader and one from the memory reader, as the list is cleared
        // for each cut.
        ASSERT_EQ(raised.size(), 2u);
        for (const RaisedError &error : raised)
            EXPECT_EQ(error.text.rfind("Truncated list set", 0), 0u) << error.text;
    }
    rm_long_list_set(set);
}

TEST(ListSet, CorruptLongListSetsAreRefused)
{
    ErrorRecorder errors;
    // One newest-first list of one value: forward 0, 1 list, 2 slots.
    auto record = [](int32_t forward, int32_t head, int32_t count, int32_t link) {
        return le32(forward) + le32(1) + le32(2) + le32(head) + le32(count) + le32(0) + le32(link) + le32(9);
    };
    const struct {
        const char *name;
        std::string bytes;
        // Messages are compared whole. For the huge case, head, count and tail take 12 bytes per
        // list, and 2147483647 times 12 is 25769803764. This does not fit in 32 bits, so the size
        // has to be computed in a wider type and checked against the bytes left before memory is
        // asked for.
        const char *message;
    } cases[] = {
        {"bad order flag", record(2, 0, 1, 0), "Corrupt list set: forward flag 2, 1 lists, 2 slots"},
        {"negative count", record(0, 0, -1, 0), "Corrupt list set: negative count"},
        {"more values than cells", record(0, 0, 2, 0), "Corrupt list set: more values than cells"},
        {"head outside", record(0, 5, 1, 0), "Corrupt list set: a link leaves the cells"},
        {"negative lists", le32(0) + le32(-3) + le32(0), "Corrupt list set: forward flag 0, -3 lists, 0 slots"},
        {"huge lists", le32(0) + le32(0x7FFFFFFF) + le32(0),
         "Truncated list set: 25769803764 bytes announced, 0 bytes left"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        raised.clear();
        FILE *in = stream_of(c.bytes);
        EXPECT_EQ(read_long_list_set(in), nullptr);
        fclose(in);
        // Reading stops at the first fault, so each record raises one error only.
        ASSERT_EQ(raised.size(), 1u);
        EXPECT_EQ(raised[0].code, QV_ERR_ERROR);
        EXPECT_EQ(raised[0].text, c.message);
    }
    // The unbent record is accepted, which shows that the first four cases fail through the one
    // field each of them changes.
    FILE *in = stream_of(record(0, 0, 1, 0));
    long_list_set *sound = read_long_list_set(in);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(dump_long(sound, 0), (Values{9}));
    rm_long_list_set(sound);
    fclose(in);
}

// --------------------------------------------------------------------- str_list_set

std::string bytes_of(const d_string *s, uint32_t length)
{
    // Built from the length next_cell_str_list_set reports, so the walks do not depend on a
    // terminator and empty cells compare correctly.
    return std::string(s->buff, length);
}

TEST(ListSet, NewestFirstStringCellsAreReadByPositionAndDumped)
{
    str_list_set *set = init_str_list_set(0);
    // Everything goes to list 2, so list 0 exists but is empty while list 9 does not exist; both
    // must count 0 cells.
    for (const char *text : {"a", "bb", "ccc"})
        ASSERT_EQ(push_cell_str_list_set(set, 2, static_cast<uint32_t>(strlen(text)), text), 1);
    EXPECT_EQ(nb_cells_str_list_set(2, set), 3u);
    EXPECT_EQ(nb_cells_str_list_set(0, set), 0u);
    EXPECT_EQ(nb_cells_str_list_set(9, set), 0u);

    d_string *out = strdup_d_string("unchanged");
    // Position 0 is the newest cell, and the return value is the cell's length.
    EXPECT_EQ(get_cell_at_str_list_set(out, 2, 0, set), 3u);
    EXPECT_STREQ(out->buff, "ccc");
    EXPECT_EQ(get_cell_at_str_list_set(out, 2, 2, set), 1u);
    EXPECT_STREQ(out->buff, "a");
    // With 3 cells the valid positions are 0 to 2. The call returns 0 and leaves the text of the
    // previous read in place.
    EXPECT_EQ(get_cell_at_str_list_set(out, 2, 3, set), 0u);   // position == count
    EXPECT_STREQ(out->buff, "a");
    EXPECT_EQ(get_cell_at_str_list_set(out, 7, 0, set), 0u);   // no such list

    d_strings *dumped = init_d_strings(4);
    EXPECT_EQ(dump_list_str_list_set(dumped, 2, set, out), 3u);
    EXPECT_STREQ(get_at_d_strings(nullptr, dumped, 0), "ccc");
    EXPECT_STREQ(get_at_d_strings(nullptr, dumped, 1), "bb");
    EXPECT_STREQ(get_at_d_strings(nullptr, dumped, 2), "a");
    // An empty list dumps nothing, and the work string may be null, as it is here.
    EXPECT_EQ(dump_list_str_list_set(dumped, 0, set, nullptr), 0u);

    // A walk from the head ends with -1 after the oldest cell.
    uint32_t length = 99;
    int32_t offset = head_str_list_set(2, set);
    std::vector<std::string> walked;
    while (offset != -1) {
        offset = next_cell_str_list_set(out, &length, offset, set);
        walked.push_back(bytes_of(out, length));
    }
    EXPECT_EQ(walked, (std::vector<std::string>{"ccc", "bb", "a"}));
    // Called on the end mark, it returns 0 and not -1, so a loop has to test the offset before
    // each call; testing only the result would let the walk go on.
    EXPECT_EQ(next_cell_str_list_set(out, &length, -1, set), 0);
    EXPECT_EQ(length, 0u);

    rm_d_strings(dumped, 0);
    free_d_string(out);
    rm_str_list_set(set);
}

TEST(ListSet, ForwardStringCellsAreWalkedInPushingOrder)
{
    ErrorRecorder errors;
    str_list_set *set = init_str_list_set(1);
    std::vector<std::vector<std::string>> model(25);
    // 3 and 25 share no factor, so each list gets 80 cells, interleaved with those of the other
    // lists.
    for (int i = 0; i < 2000; ++i) {   // well past the first 1000-byte buffer
        uint32_t list = static_cast<uint32_t>((i * 3) % 25);
        // Lengths run from 0 to 12, so empty strings are stored as well and must still count as
        // cells of the walk.
        std::string text(static_cast<size_t>(i % 13), static_cast<char>('a' + i % 26));
        ASSERT_EQ(push_cell_str_list_set(set, list, static_cast<uint32_t>(text.size()), text.data()), 1);
        model[list].push_back(text);
    }
    d_string *out = init_d_string(0);
    for (uint32_t list = 0; list < 25; ++list) {
        std::vector<std::string> walked;
        uint32_t length = 0;
        for (int32_t offset = head_str_list_set(list, set); offset != -1;) {
            offset = next_cell_str_list_set(out, &length, offset, set);
            walked.push_back(bytes_of(out, length));
        }
        EXPECT_EQ(walked, model[list]);
    }
    EXPECT_EQ(head_str_list_set(30, set), -1);

    // The position readers serve newest-first sets only; on a forward set they say so.
    EXPECT_EQ(get_cell_at_str_list_set(out, 0, 0, set), 0u);
    d_strings *dumped = init_d_strings(4);
    EXPECT_EQ(dump_list_str_list_set(dumped, 0, set, nullptr), 0u);
    // One error from each of the two calls above, and none from the pushes and walks before them.
    ASSERT_EQ(raised.size(), 2u);
    for (const RaisedError &error : raised) {
        EXPECT_EQ(error.code, QV_ERR_ERROR);
        EXPECT_EQ(error.text, "not implemented yet!");
    }

    clear_str_list_set(set);
    EXPECT_EQ(nb_cells_str_list_set(0, set), 0u);
    // A cleared forward set goes back to 1 used, not 0, so no cell gets position 0.
    EXPECT_EQ(set->used, 1u);
    push_cell_str_list_set(set, 1, 2, "zz");
    uint32_t length = 0;
    // The end mark comes straight after the new cell: it must not be linked to a cell pushed
    // before the clearing.
    EXPECT_EQ(next_cell_str_list_set(out, &length, head_str_list_set(1, set), set), -1);
    EXPECT_EQ(bytes_of(out, length), "zz");
    rm_d_strings(dumped, 0);
    free_d_string(out);
    rm_str_list_set(set);
}

// ------------------------------------------------------------------- allocation failure

TEST(ListSet, FailedAllocationsLeaveSetsUsableAndLeakNothing)
{
    ErrorRecorder errors;
    long_list_set *source = init_long_list_set(2, 0);
    Model model;
    push_random(source, model, 200, 30, 9);
    FILE *file = tmpfile();
    write_long_list_set(file, source);
    FailNthAllocation failing(0);
    // Each round lets one more allocation through before the failure, so every allocation of the
    // two calls gets its turn to fail. The loop ends with the first round in which both succeed.
    for (int fail_at = 0;; ++fail_at) {
        SCOPED_TRACE(fail_at);
        fail_allocations_after(fail_at);
        // The previous round may have stopped anywhere in the file.
        rewind(file);
        long_list_set *back = read_long_list_set(file);
        str_list_set *strings = init_str_list_set(0);
        // Failures are switched off before the checks, which allocate memory themselves.
        stop_failing_allocations();
        bool done = back != nullptr && strings != nullptr;
        if (done)
            expect_model(back, model);
        // In a failing round either pointer may be null, so both release functions are called with
        // null here.
        rm_long_list_set(back);
        rm_str_list_set(strings);
        if (done)
            break;
        // Bounds the loop: if the calls never succeed, the test stops here instead of running
        // forever.
        ASSERT_LT(fail_at, 20);
    }
    // A push that cannot grow the cells says so and leaves the lists as they were.
    long_list_set *full = init_long_list_set(4, 1);
    push_cell_long_list_set(full, 0, 1);
    fail_allocations_after(0);
    EXPECT_EQ(push_cell_long_list_set(full, 0, 2), 0);
    // List 500 would need 500 new lists first. The lists must not be left half made, hence the
    // check below that there is still only one.
    EXPECT_EQ(push_cell_long_list_set(full, 500, 2), 0);
    stop_failing_allocations();
    EXPECT_EQ(dump_long(full, 0), (Values{1}));
    EXPECT_EQ(full->nb_lists, 1u);
    rm_long_list_set(full);
    fclose(file);
    rm_long_list_set(source);
}

}  // namespace
