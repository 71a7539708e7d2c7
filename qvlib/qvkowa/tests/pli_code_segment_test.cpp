/*
 * Checks code segments, which keep instructions as flat runs of seven 32-bit words beside a table
 * of source lines, and the pool that hands segments out by slot number. Code enters through
 * add_op_pli_code_segment or is joined from another segment; the tests read it back as vectors
 * through words_of and lines_of, or as text through listing_of. They also check that refused
 * allocations keep word and instruction counts in step, and that cleared or released slots come
 * back empty. Segments and pools are held by unique_ptr wrappers, except where construction or
 * removal itself is under test.
 */
#include "qvkowa/pli/pli_code_segment.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "qvtest/qv_test_support.h"

namespace {

using qv_test::bytes_written_by;

// Copies the words out, so the vector stays usable after the segment grows or is cleared. Tests
// take such a copy first and compare it with the state after a later call.
std::vector<int32_t> words_of(const pli_code_segment *segment)
{
    const int32_t *code = get_code_pli_code_segment(segment);
    return std::vector<int32_t>(code, code + segment->nb_words);
}

// Asks the accessor for one line per instruction, because line numbers are kept apart from the
// code words and do not show up in words_of.
std::vector<int32_t> lines_of(const pli_code_segment *segment)
{
    std::vector<int32_t> lines;
    for (uint32_t i = 0; i < segment->nb_instructions; i++)
        lines.push_back(get_line_pli_code_segment(segment, i));
    return lines;
}

std::string listing_of(const pli_code_segment *segment)
{
    return bytes_written_by([&](FILE *out) { display_pli_code_segment(out, segment); });
}

// Removes with owner 0 and drops one use. A pool whose count was raised to 2 would outlive this
// call, so a test that changes owner or count has to make the matching removals itself.
struct PoolDeleter {
    void operator()(pli_code_segments *pool) const { rm_pli_code_segments(pool, 0); }
};
using Pool = std::unique_ptr<pli_code_segments, PoolDeleter>;

struct SegmentDeleter {
    void operator()(pli_code_segment *segment) const { rm_pli_code_segment(segment, 0); }
};
using Segment = std::unique_ptr<pli_code_segment, SegmentDeleter>;

TEST(PliCodeSegment, AppendKeepsCodeAndLinesInStepPastTheInitialRoom)
{
    Segment segment(init_pli_code_segment());
    ASSERT_NE(segment, nullptr);
    // 100 words hold fewer than 15 instructions: the tables must grow together.
    for (int32_t i = 0; i < 40; i++)
        ASSERT_EQ(add_op_pli_code_segment(segment.get(), PLI_OP_PLUS, i, 4, i + 1, 4, i + 2, 4, 100 + i), 1);
    EXPECT_EQ(segment->nb_instructions, 40u);
    EXPECT_EQ(segment->nb_words, 280u);
    const std::vector<int32_t> words = words_of(segment.get());
    for (int32_t i = 0; i < 40; i++) {
        // Instruction i starts at word 7 * i, with the opcode first and then three operand pairs.
        // For i = 2 the words 14 to 20 are 10, 2, 4, 3, 4, 4, 4.
        const std::vector<int32_t> op(words.begin() + 7 * i, words.begin() + 7 * i + 7);
        EXPECT_EQ(op, (std::vector<int32_t>{10, i, 4, i + 1, 4, i + 2, 4})) << i;
        EXPECT_EQ(get_line_pli_code_segment(segment.get(), uint32_t(i)), 100 + i);
    }
    EXPECT_EQ(get_line_pli_code_segment(segment.get(), 40), 0);
}

// The appended words must arrive unchanged: one instruction followed by two gives 21 words. The
// result triple is not merged; address, size and type of the source replace those of the
// destination.
TEST(PliCodeSegment, CatAppendsCodeAndLinesAndTakesTheResultTriple)
{
    Segment to(init_pli_code_segment());
    Segment from(init_pli_code_segment());
    add_op_pli_code_segment(to.get(), PLI_OP_ASSIGN_CONST, 8, 4, 0, 4, 0, 0, 1);
    add_op_pli_code_segment(from.get(), PLI_OP_PLUS, 8, 4, 12, 4, 16, 4, 2);
    add_op_pli_code_segment(from.get(), PLI_OP_RETURN, 16, 4, 0, 0, 0, 0, 3);
    from->result_address = 16;
    from->result_size = 4;
    from->result_type = 1;
    ASSERT_EQ(cat_pli_code_segment(to.get(), from.get()), 1);
    EXPECT_EQ(words_of(to.get()),
              (std::vector<int32_t>{40, 8, 4, 0, 4, 0, 0, 10, 8, 4, 12, 4, 16, 4, 9, 16, 4, 0, 0, 0, 0}));
    EXPECT_EQ(lines_of(to.get()), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(to->result_address, 16);
    EXPECT_EQ(to->result_size, 4);
    EXPECT_EQ(to->result_type, 1);

    // An empty segment adds nothing but still hands over its result triple.
    Segment empty(init_pli_code_segment());
    empty->result_address = 40;
    empty->result_size = 8;
    empty->result_type = 3;
    ASSERT_EQ(cat_pli_code_segment(to.get(), empty.get()), 1);
    EXPECT_EQ(to->nb_instructions, 3u);
    EXPECT_EQ(to->nb_words, 21u);
    EXPECT_EQ(lines_of(to.get()).size(), 3u);
    EXPECT_EQ(to->result_address, 40);
    EXPECT_EQ(to->result_size, 8);
    EXPECT_EQ(to->result_type, 3);
}

TEST(PliCodeSegment, CatOfASegmentOntoItselfDoublesIt)
{
    Segment segment(init_pli_code_segment());
    for (int32_t i = 0; i < 14; i++)  // 98 words: the doubling must grow the table
        add_op_pli_code_segment(segment.get(), PLI_OP_MINUS, i, 4, 0, 4, 0, 4, i);
    const std::vector<int32_t> once = words_of(segment.get());
    // Source and destination are the same object, so the copy must hold up when growth moves the
    // table and must not chase the instruction count as it rises from 14 to 28.
    ASSERT_EQ(cat_pli_code_segment(segment.get(), segment.get()), 1);
    std::vector<int32_t> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(words_of(segment.get()), twice);
    EXPECT_EQ(get_line_pli_code_segment(segment.get(), 27), 13);
}

TEST(PliCodeSegment, CatOfNInstructionsCopiesCodeOnlyAndStopsAtTheEnd)
{
    Segment from(init_pli_code_segment());
    for (int32_t i = 0; i < 4; i++)
        add_op_pli_code_segment(from.get(), PLI_OP_GOTO, i, 0, 0, 0, 0, 0, 50 + i);
    from->result_address = 24;
    struct Case {
        uint32_t first, count;
        std::vector<int32_t> a1s;
    };
    // The source holds four instructions, 0 to 3. A count that runs past the end is cut, so {3, 5}
    // copies instruction 3 alone, and a start beyond the end, {9, 1}, copies nothing but still
    // returns 1.
    const Case cases[] = {{1, 2, {1, 2}}, {0, 0, {}}, {3, 5, {3}}, {9, 1, {}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.first);
        Segment to(init_pli_code_segment());
        ASSERT_EQ(cat_pli_code_segment_n_instructions(to.get(), from.get(), c.first, c.count), 1);
        ASSERT_EQ(to->nb_instructions, c.a1s.size());
        EXPECT_EQ(to->nb_words, 7 * c.a1s.size());
        // Word 1 of an instruction is its first operand, which was set to the instruction's own
        // index and so tells which ones were copied.
        for (size_t i = 0; i < c.a1s.size(); i++)
            EXPECT_EQ(get_code_pli_code_segment(to.get())[7 * i + 1], c.a1s[i]);
        // The result address is handed over even when no instruction is copied, as with {0, 0} and
        // {9, 1}.
        EXPECT_EQ(to->result_address, 24);
    }
}

// Which of the two calls meets the refused allocation depends on nth, so the checks accept success
// or failure of each and require that the segment matches the returned value. After a failure the
// old content must be whole, and after a success the new instruction and its line must both be
// there.
TEST(PliCodeSegment, ARefusedAppendLeavesTheSegmentAsItWas)
{
    qv_test::ErrorRecorder errors;
    for (uint64_t nth = 1; nth < 6; nth++) {
        SCOPED_TRACE(nth);
        Segment segment(init_pli_code_segment());
        Segment other(init_pli_code_segment());
        for (int32_t i = 0; i < 14; i++) {  // 98 words: one more needs growth
            add_op_pli_code_segment(segment.get(), PLI_OP_PLUS, i, 4, 0, 4, 0, 4, i);
            add_op_pli_code_segment(other.get(), PLI_OP_MINUS, i, 4, 0, 4, 0, 4, i);
        }
        const std::vector<int32_t> before = words_of(segment.get());
        int added = 0;
        int joined = 0;
        {
            // Both segments are built before this scope and the checks run after it, so the
            // allocations of the test's own vectors are not counted or refused.
            qv_test::FailNthAllocation failing(nth);
            added = add_op_pli_code_segment(segment.get(), PLI_OP_GOTO, 1, 0, 0, 0, 0, 0, 99);
            joined = cat_pli_code_segment(other.get(), segment.get());
        }
        if (added == 0) {
            EXPECT_EQ(words_of(segment.get()), before);
        } else {
            EXPECT_EQ(segment->nb_instructions, 15u);
            EXPECT_EQ(get_line_pli_code_segment(segment.get(), 14), 99);
        }
        // A successful join adds what the first segment holds by then: 14 + 15 = 29 instructions
        // if the append worked, 14 + 14 = 28 if it was refused.
        EXPECT_EQ(other->nb_instructions, joined ? 14u + segment->nb_instructions : 14u);
        EXPECT_EQ(other->nb_words, 7 * other->nb_instructions);
        EXPECT_EQ(lines_of(other.get()).size(), other->nb_instructions);
    }
}

TEST(PliCodeSegment, ClearEmptiesCodeAndResult)
{
    Segment segment(init_pli_code_segment());
    add_op_pli_code_segment(segment.get(), PLI_OP_PLUS, 1, 2, 3, 4, 5, 6, 7);
    segment->result_address = 9;
    segment->result_size = 4;
    segment->result_type = 1;
    clear_pli_code_segment(segment.get());
    EXPECT_EQ(segment->nb_instructions, 0u);
    EXPECT_EQ(segment->nb_words, 0u);
    EXPECT_EQ(segment->result_address, 0);
    EXPECT_EQ(segment->result_size, 0);
    EXPECT_EQ(segment->result_type, 0);
}

// A slot number doubles as the segment's id and its index in the pool. next_id is the high-water
// mark: releasing and reusing slots leaves it alone, and it moves on only when no released slot is
// left.
TEST(PliCodeSegments, SlotsAreHandedOutLowestFreeFirst)
{
    Pool pool(init_pli_code_segments());
    ASSERT_NE(pool, nullptr);
    std::vector<pli_code_segment *> taken;
    for (int i = 0; i < 25; i++) {  // past the initial 20 slots
        taken.push_back(get_new_segment_pli_code_segments(pool.get()));
        ASSERT_NE(taken.back(), nullptr);
        EXPECT_EQ(taken.back()->id, i);
        EXPECT_EQ(get_segment_at_pli_code_segments(pool.get(), i), taken.back());
    }
    EXPECT_EQ(pool->next_id, 25u);
    // Give slot 3 some code and a result type, so that its reuse below shows whether they were
    // cleared.
    add_op_pli_code_segment(taken[3], PLI_OP_PLUS, 0, 4, 0, 4, 0, 4, 1);
    taken[3]->result_type = 5;

    EXPECT_TRUE(release_segment_pli_code_segments(pool.get(), 7));
    EXPECT_TRUE(release_segment_pli_code_segments(pool.get(), 3));
    // Releasing again, or a slot never used, changes nothing.
    EXPECT_FALSE(release_segment_pli_code_segments(pool.get(), 3));
    EXPECT_FALSE(release_segment_pli_code_segments(pool.get(), 30));
    EXPECT_FALSE(release_segment_pli_code_segments(pool.get(), -1));

    pli_code_segment *again = get_new_segment_pli_code_segments(pool.get());
    EXPECT_EQ(again, taken[3]);  // reused and cleared
    EXPECT_EQ(again->nb_instructions, 0u);
    EXPECT_EQ(again->result_type, 0);
    // Slots 3 and 7 were released in the order 7, 3 but come back as 3, 7. With both taken again,
    // the next request opens slot 25.
    EXPECT_EQ(get_new_segment_pli_code_segments(pool.get()), taken[7]);
    EXPECT_EQ(get_new_segment_pli_code_segments(pool.get())->id, 25);
    EXPECT_EQ(pool->next_id, 26u);
}

// Clearing marks the slots as unused but keeps the segment objects, so the same pointers come back
// in the same order. A pointer held from before the clear therefore refers to a segment that will
// be handed out again.
TEST(PliCodeSegments, ClearingThePoolHandsTheSameSegmentsOutAgain)
{
    Pool pool(init_pli_code_segments());
    pli_code_segment *first = get_new_segment_pli_code_segments(pool.get());
    pli_code_segment *second = get_new_segment_pli_code_segments(pool.get());
    add_op_pli_code_segment(second, PLI_OP_MINUS, 0, 4, 0, 4, 0, 4, 1);
    clear_pli_code_segments(pool.get());
    EXPECT_FALSE(release_segment_pli_code_segments(pool.get(), 0));
    EXPECT_EQ(get_new_segment_pli_code_segments(pool.get()), first);
    pli_code_segment *reused = get_new_segment_pli_code_segments(pool.get());
    EXPECT_EQ(reused, second);
    EXPECT_EQ(reused->nb_words, 0u);
    EXPECT_EQ(pool->next_id, 2u);
    // Two slots are in use, so index 2 is already out of range and gives null, like a negative
    // index.
    EXPECT_EQ(get_segment_at_pli_code_segments(pool.get(), 2), nullptr);
    EXPECT_EQ(get_segment_at_pli_code_segments(pool.get(), -1), nullptr);
}

TEST(PliCodeSegments, RemovalHonoursOwnerAndUseCount)
{
    pli_code_segments *pool = init_pli_code_segments();
    get_new_segment_pli_code_segments(pool);
    pool->owner = 7;
    pool->count = 2;
    rm_pli_code_segments(pool, 3);  // another owner: kept
    EXPECT_EQ(pool->count, 2);
    // A removal by the right owner lowers the count from 2 to 1 and keeps the pool readable; the
    // next one frees it, after which it must not be touched.
    rm_pli_code_segments(pool, 7);
    EXPECT_EQ(pool->count, 1);
    rm_pli_code_segments(pool, 7);  // freed (leak checkers see the rest)
    rm_pli_code_segments(nullptr, 0);
    rm_pli_code_segment(nullptr, 0);
}

// Each constructor is paired with its own remover, so that an object which does get built is given
// back.
TEST(PliCodeSegments, ConstructionSurvivesRefusedAllocations)
{
    qv_test::run_fault_loop([] { return init_pli_code_segments(); },
                            [](pli_code_segments *pool) { rm_pli_code_segments(pool, 0); });
    qv_test::run_fault_loop([] { return init_pli_code_segment(); },
                            [](pli_code_segment *segment) { rm_pli_code_segment(segment, 0); });
}

TEST(PliCodeListing, NamesAndOperandsOfEachLine)
{
    Segment segment(init_pli_code_segment());
    segment->id = 4;
    add_op_pli_code_segment(segment.get(), PLI_OP_INC_STACK_SIZE, 12, 4, 0, 0, 0, 0, 1);
    add_op_pli_code_segment(segment.get(), PLI_OP_PLUS, 0, 4, 4, 4, 8, 4, 1);
    add_op_pli_code_segment(segment.get(), PLI_OP_NOT_EQUAL, 0, 4, 4, 4, 8, 4, 1);
    add_op_pli_code_segment(segment.get(), PLI_OP_GOTO, PLI_PENDING_BREAK, 0, 1, 0, 0, 0, 2);
    add_op_pli_code_segment(segment.get(), PLI_OP_CONDITION_GOTO, 8, 0, 14, 0, 0, 0, 2);
    add_op_pli_code_segment(segment.get(), PLI_OP_ASSIGN, -1, 4, 0, 4, 0, 4, 3);
    EXPECT_EQ(listing_of(segment.get()),
              "CODE_SEGMENT 4: 6 instructions\n"
              "0 [INC_STACK_SIZE] (12,4) (0,0) (0,0)\n"
              "1 [PLUS] (0,4) (4,4) (8,4)\n"
              "2 [UNKNOWN OP] (0,4) (4,4) (8,4)\n"
              "3 [GOTO] (100000000,0) (1,0) (0,0)\n"
              "4 [PLI_VM_OP_CONDITION_GOTO] (8,0) (14,0) (0,0)\n"
              "5 [ASSIGN] (4294967295,4) (0,4) (0,4)\n");
}

TEST(PliCodeListing, NameOfEveryOpcode)
{
    struct Case {
        int32_t opcode;
        const char *name;
    };
    // Listed names, opcodes the listing leaves unnamed, unassigned ones and strays.
    const Case cases[] = {
        {9, "RETURN"}, {10, "PLUS"}, {12, "SMALLER_THAN"}, {13, "LARGER_THAN"}, {14, "EQUAL"},
        {25, "MINUS"}, {31, "INCREMENT_POSTFIX"}, {32, "DECREMENT_POSTFIX"}, {33, "INCREMENT_PREFIX"},
        {34, "DECREMENT_PREFIX"}, {35, "POSITIVE"}, {36, "NEGATIVE"}, {37, "INT_ASSIGN"},
        {40, "ASSIGN_CONST"}, {41, "ASSIGN"}, {44, "GOTO"}, {45, "FIRST_PARAM"}, {46, "PARAM"},
        {47, "FIRST_INT_PARAM"}, {48, "INT_PARAM"}, {49, "CALL"}, {51, "CALL_C_FUNC"},
        {57, "RETURN_WITH_ARG"}, {58, "INC_STACK_SIZE"}, {59, "DEC_STACK_SIZE"},
        {63, "PLI_VM_OP_SET_ADDREG"}, {65, "PLI_VM_OP_GET_ADDREG"}, {66, "PLI_VM_OP_INC_ADDREG"},
        {68, "PLI_VM_OP_INC_ADDREG_WITH_CLASS_OFFSET"}, {69, "PLI_VM_OP_ADDREG_MEMCPY_CONST"},
        {70, "PLI_VM_OP_ADDREG_MEMCPY"}, {72, "PLI_VM_OP_ADDREG_MEMCPY_FROM"}, {73, "PLI_VM_OP_MALLOC"},
        {76, "PLI_VM_OP_GET_CLASS_SIZE"}, {77, "PLI_VM_OP_MALLOC_FROM_R1"},
        {78, "PLI_VM_OP_GET_CONST_ADDRESS"}, {79, "PLI_VM_OP_GET_CONST_LENGTH"},
        {80, "PLI_VM_OP_CONDITION_GOTO"},
        {1, "UNKNOWN OP"}, {8, "UNKNOWN OP"}, {15, "UNKNOWN OP"}, {24, "UNKNOWN OP"}, {30, "UNKNOWN OP"},
        {50, "UNKNOWN OP"}, {81, "UNKNOWN OP"}, {6, "UNKNOWN OP"}, {11, "UNKNOWN OP"}, {60, "UNKNOWN OP"},
        {0, "UNKNOWN OP"}, {-3, "UNKNOWN OP"}, {100000000, "UNKNOWN OP"},
    };
    for (const Case &c : cases)
        EXPECT_STREQ(get_name_pli_opcode(c.opcode), c.name) << c.opcode;
}

}  // namespace
