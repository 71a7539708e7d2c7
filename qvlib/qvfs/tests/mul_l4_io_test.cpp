// The MUL_L4 body: exact bytes, round trips with shared and missing alphabets, what the
// reader makes of unsorted, repeated, damaged and impossible bodies, and the writer on
// devices that fail.
#include <string>

#include <gtest/gtest.h>

#include "qvfs/alph/alph_kinds.h"
#include "qvfs/repr/mul_l4.h"
#include "qvfs/core/props.h"
#include "qvfs/tests/mul_l4_test_support.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"

using mul_l4_test::Cell;
using mul_l4_test::cells_of;
using mul_l4_test::MulL4Ptr;
using qv_test::le32;

namespace {

// Checks write_mul_l4 and the two MUL_L4 readers against byte strings assembled from four-byte
// words. Written bodies are captured by body_of; bytes go back in through read_bytes, which hands
// them to a reader as a stream. hand_body puts header, INT alphabets and props ahead of state
// records the test supplies, so a test can spoil one part and keep the rest well formed. A state
// record is its type, then for each band a rho count and the letters, then a cell count and for
// each cell its letters followed by the arrival state.
std::string w(uint32_t value) { return le32(static_cast<int32_t>(value)); }

// Not const, because writing can change m: a band without an alphabet is given an integer one
// during the call and keeps it afterwards.
std::string body_of(mul_l4 *m)
{
    return mul_l4_test::written([&](FILE *f) { EXPECT_EQ(write_mul_l4(f, m), 1); });
}

std::string props_bytes(uint32_t bands)
{
    props *p = init_props(bands);
    // A fresh automaton has trans_ordered at 1, so the expected record needs it too for the byte
    // comparisons to hold.
    p->trans_ordered = 1;
    std::string bytes = qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_props(f, p), 1); });
    free_props(p);
    return bytes;
}

// The records of one INT alphabet written for each band of a stream: whole once, then referenced.
std::string int_alphabets(uint32_t bands)
{
    alph_o *a = new_alp_int_alph_o(ALP_INT_PLAIN);
    // All bands go to one stream because sharing is tracked by stream: a second stream would store
    // the alphabet whole again instead of a reference. With 0 bands the result is empty.
    std::string bytes = mul_l4_test::written([&](FILE *f) {
        for (uint32_t b = 0; b < bands; b++)
            EXPECT_EQ(write_alph_o(f, a), 1);
    });
    rm_alph_o(a, 0);
    return bytes;
}

// A body written by hand over one shared INT alphabet.
std::string hand_body(uint32_t trans, uint32_t bands, uint32_t states, uint32_t capacity, const std::string &rest)
{
    // The counts are written as given and not checked against rest, which lets a caller declare,
    // for instance, 2 states in a capacity of 1.
    return w(106) + w(17765) + w(trans) + w(bands) + w(states) + w(capacity) + int_alphabets(bands) +
        props_bytes(bands) + rest;
}

// The caller owns the result and frees it, usually through MulL4Ptr; a refused body gives null.
mul_l4 *read_bytes(const std::string &bytes, mul_l4 *(*reader)(FILE *) = read_mul_l4)
{
    return mul_l4_test::read_from(bytes, reader);
}

}   // namespace

TEST(MulL4Io, BodyLaysOutCountsAlphabetsPropsAndStates)
{
    MulL4Ptr m = mul_l4_test::small_automaton();
    alph_o *chars = get_alp_ascii_alph_o('0');
    for (uint32_t b = 0; b < 2; b++) {
        // Each band holds its own use of the alphabet, so the count is raised once per band to
        // balance the releases made when m is freed.
        add_count_alph_o(chars);
        m->alph[b] = chars;   // shared by both bands: stored once
    }
    // Written twice to the same stream to match the body: the first call stores the alphabet, the
    // second only refers to it.
    const std::string alphabets = mul_l4_test::written([&](FILE *f) {
        EXPECT_EQ(write_alph_o(f, chars), 1);
        EXPECT_EQ(write_alph_o(f, chars), 1);
    });
    // The header reads 3 transitions, 2 bands, 3 states. Capacity is taken from m since it comes
    // from table growth, not from the number of states.
    const std::string want = w(106) + w(17765) + w(3) + w(2) + w(3) + w(m->capacity) + alphabets + props_bytes(2) +
        // state 0: type, two empty rho lists, two cells
        w(0) + w(0) + w(0) + w(2) + w(1) + w(2) + w(1) + w(3) + w(0) + w(2) +
        // state 1
        w(0) + w(0) + w(0) + w(1) + w(1) + w(1) + w(2) +
        // state 2: final, rho 7 then 9 on band 1, no cell
        w(5) + w(0) + w(2) + w(7) + w(9) + w(0);
    EXPECT_EQ(body_of(m.get()), want);

    MulL4Ptr back(read_bytes(want));
    ASSERT_NE(back, nullptr);
    mul_l4_test::expect_same_automaton(m.get(), back.get());
    EXPECT_EQ(back->capacity, m->capacity);
    ASSERT_EQ(back->alph[0], back->alph[1]);   // still one alphabet, held once per band
    EXPECT_EQ(back->alph[0]->type, ALPH_CHAR);
    EXPECT_EQ(back->alph[0]->count, 2u);
}

TEST(MulL4Io, ABandWithoutAlphabetIsGivenAnIntegerOneThatStays)
{
    MulL4Ptr m = mul_l4_test::small_automaton();
    alph_o *chars = get_alp_ascii_alph_o('0');
    add_count_alph_o(chars);
    m->alph[0] = chars;
    // Band 1 has no alphabet until this call, so the checks on m->alph[1] below must come after
    // it.
    const std::string bytes = body_of(m.get());
    EXPECT_EQ(m->alph[0], chars);
    ASSERT_NE(m->alph[1], nullptr);
    EXPECT_EQ(m->alph[1]->type, ALPH_INT);
    alph_o *kept = m->alph[1];
    EXPECT_EQ(body_of(m.get()), bytes);   // written again the same, with the same alphabet
    EXPECT_EQ(m->alph[1], kept);

    MulL4Ptr back(read_bytes(bytes));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->alph[0]->type, ALPH_CHAR);
    EXPECT_EQ(back->alph[1]->type, ALPH_INT);
    mul_l4_test::expect_same_automaton(m.get(), back.get());
}

TEST(MulL4Io, ReadingSortsCellsAndDropsRepeatedOnes)
{
    // One band, two states; state 0 stores (5 -> 1), (2 -> 0), (5 -> 1), (2 -> 1).
    const std::string states = w(0) + w(0) + w(4) + w(5) + w(1) + w(2) + w(0) + w(5) + w(1) + w(2) + w(1) +
        w(5) + w(0) + w(0);
    // The header announces 4 transitions, but the second (5 -> 1) is dropped and nb_trans ends at
    // 3. (2 -> 0) and (2 -> 1) both stay: a repeat needs the same letters and the same arrival.
    MulL4Ptr m(read_bytes(hand_body(4, 1, 2, 4, states)));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(cells_of(m.get(), 0), (std::vector<Cell>{{{2}, 0}, {{2}, 1}, {{5}, 1}}));
    EXPECT_EQ(m->nb_trans, 3u);
    EXPECT_EQ(m->state[1]->type, 5);
}

TEST(MulL4Io, BothReadersRefuseAnotherTypeWithoutEndingTheProcess)
{
    MulL4Ptr m = mul_l4_test::small_automaton();
    std::string bytes = body_of(m.get());
    // Bytes 4 to 7 are the second header word, the object type; everything after it stays valid,
    // so only the type can cause the refusal.
    bytes.replace(4, 4, w(17766));
    for (auto reader : {read_mul_l4, read_mul_l4_compress}) {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(read_bytes(bytes, reader), nullptr);
        EXPECT_EQ(errors.last(), "Incorrect object type\n");
    }
    // Only the second header word is checked.
    bytes.replace(0, 8, w(7) + w(17765));
    MulL4Ptr back(read_bytes(bytes, read_mul_l4_compress));
    ASSERT_NE(back, nullptr);
    mul_l4_test::expect_same_automaton(m.get(), back.get());
}

TEST(MulL4Io, EveryTruncationIsAClearError)
{
    MulL4Ptr m = mul_l4_test::small_automaton();
    const std::string bytes = body_of(m.get());
    // Starts with an empty stream and stops one byte short of the whole body. Cuts therefore also
    // fall inside words and inside the alphabet and props records, and each must record an error
    // as well as return null.
    for (size_t size = 0; size < bytes.size(); size++) {
        SCOPED_TRACE(size);
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(read_bytes(bytes.substr(0, size)), nullptr);
        EXPECT_GT(errors.count(), 0u);
    }
}

TEST(MulL4Io, ImpossibleBodiesAreRefusedBeforeAnythingLarge)
{
    struct Case {
        const char *what;
        std::string bytes;
        const char *error_start;
    };
    const std::string one_state = w(0) + w(0) + w(1) + w(5) + w(0);   // one band, cell (5 -> 0)
    // Sizes are chosen to strain the arithmetic: 0x40000000 cells of two words take 2^33 bytes,
    // which would wrap to 0 in 32 bits. The 70000-band body ends after its header, so the band
    // count has to be refused before any alphabet is read. With a single state, 0 is the only
    // valid arrival, hence the refusal of 1.
    const Case cases[] = {
        {"no band", hand_body(0, 0, 1, 1, one_state), "Corrupt MUL_L4 body: 0 bands"},
        {"bands past the bound", w(106) + w(17765) + w(0) + w(70000) + w(0) + w(0), "Corrupt MUL_L4 body: 70000 bands"},
        {"more states than the capacity", hand_body(1, 1, 2, 1, one_state + one_state), "Corrupt MUL_L4 body: 2 states"},
        {"states the bytes cannot hold", hand_body(1, 1, 100000000, 100000000, one_state), "Truncated MUL_L4 body"},
        {"arrival outside", hand_body(1, 1, 1, 1, w(0) + w(0) + w(1) + w(5) + w(1)),
         "Corrupt MUL_L4 body: transition of state 0 to state 1 of 1"},
        {"cells the bytes cannot hold", hand_body(1, 1, 1, 1, w(0) + w(0) + w(0x40000000) + w(5) + w(0)),
         "Truncated MUL_L4 body"},
        {"rho letters the bytes cannot hold", hand_body(1, 1, 1, 1, w(0) + w(0x7FFFFFFF) + w(0)),
         "Truncated MUL_L4 body"},
        {"props of other bands", w(106) + w(17765) + w(0) + w(1) + w(1) + w(1) + int_alphabets(1) + props_bytes(2) +
                                     w(0) + w(0) + w(0),
         "Corrupt MUL_L4 body: property record of 2 bands"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new recorder for each case, so a message from an earlier body cannot satisfy this one.
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(read_bytes(c.bytes), nullptr);
        EXPECT_TRUE(errors.any_starts_with(c.error_start)) << errors.last();
    }
}

TEST(MulL4Io, ACapacityTheBodyDoesNotVouchForIsNotAllocated)
{
    const std::string one_state = w(0) + w(0) + w(1) + w(5) + w(0);
    // The header claims room for 4294967280 states while one is stored. The body is still
    // accepted, but the claimed capacity is replaced by one close to the real count.
    MulL4Ptr m(read_bytes(hand_body(1, 1, 1, 0xFFFFFFF0u, one_state)));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->nb_states, 1u);
    EXPECT_LE(m->capacity, 2u);
    EXPECT_EQ(cells_of(m.get(), 0), (std::vector<Cell>{{{5}, 0}}));
}

// A builder's room (10000 states for a handful) is stored and read back as it is, so a read
// automaton writes the very body it came from.
TEST(MulL4Io, AnHonestRoomIsKeptSoTheBodyRoundTrips)
{
    const std::string one_state = w(0) + w(0) + w(1) + w(5) + w(0);
    for (uint32_t capacity : {1u, 1000u, 10000u}) {
        SCOPED_TRACE(capacity);
        // The final comparison is byte for byte, so hand_body must lay out header, alphabet and
        // props just as the writer does.
        const std::string body = hand_body(1, 1, 1, capacity, one_state);
        MulL4Ptr m(read_bytes(body));
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->capacity, capacity);
        EXPECT_EQ(body_of(m.get()), body);
    }
}

TEST(MulL4Io, WriterReportsEveryFailedWrite)
{
    MulL4Ptr m = mul_l4_test::small_automaton();
    alph_o *chars = get_alp_ascii_alph_o('0');
    add_count_alph_o(chars);
    m->alph[0] = chars;
    const std::string whole = qv_test::run_write_failure_loop([&](FILE *f) {
        const bool ok = write_mul_l4(f, m.get()) == 1;
        // Released after a failed write too: a later stream at the same address would otherwise
        // inherit these cookies and write a reference where the alphabet belongs.
        release_file_file_cookies(f);
        return ok;
    });
    EXPECT_EQ(whole, body_of(m.get()));
}

TEST(MulL4Io, ReadingUnderFailingAllocationsGivesNullAndLeaksNothing)
{
    MulL4Ptr m = mul_l4_test::small_automaton();
    alph_o *chars = get_alp_ascii_alph_o('0');
    add_count_alph_o(chars);
    m->alph[0] = chars;
    // Built before the fault loop, so the writer's own allocations are not among those made to
    // fail.
    const std::string bytes = body_of(m.get());
    qv_test::ErrorRecorder errors;
    qv_test::run_fault_loop([&] { return read_bytes(bytes); }, free_mul_l4);
}
