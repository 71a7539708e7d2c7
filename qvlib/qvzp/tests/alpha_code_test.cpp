// Alpha codes: the alpha cost table, alpha0 statistics and exact bit layouts (signs, ties,
// extremes), the n most frequent values, alpha_n layouts, costs and the choice of n, files
// with truncation and corruption, images mapped read-only elsewhere, the two code_o kinds,
// the text tools, and allocation failures while building and reading.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "qvstd/binio.h"
#include "qvstd/plmr.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "qvzp/alpha_code.h"
#include "qvzp/bit_vector.h"
#include "qvzp/code_o.h"
#include "qvzp/hf_ascii.h"
#include "qvzp/hf_ascii_io.h"
#include "zade/hash_long.h"

namespace {

using qv_test::le32;

// Reads upward from position from, so the leftmost character is the bit at the lowest position and
// the result compares directly with a literal such as "00010".
std::string bits_of(const bit_vector *bv, uint32_t from, uint32_t count)
{
    std::string s;
    for (uint32_t i = 0; i < count; i++)
        s += bit_at_bv(bv, from + i) ? '1' : '0';
    return s;
}

FILE *text_file(const std::string &text)
{
    return qv_test::stream_of(text);
}

// ---------------------------------------------------------------- alpha

TEST(Alpha, LengthsFollowTheRangeTable)
{
    // The rows sit on the edges of the ranges, and the edges are not regular: 63 and 8191 are one
    // below a power of two, while 1048576 and 268435456 are powers of two themselves and still
    // belong to the shorter code. The value 1 alone has the one-bit code; 0 already costs 9.
    const struct {
        int32_t x;
        uint32_t bits;
    } cases[] = {{1, 1},        {0, 9},         {-63, 9},       {63, 9},        {64, 17},        {-8191, 17},
                 {8192, 25},    {1048576, 25},  {-1048576, 25}, {1048577, 33},  {268435456, 33}, {-268435456, 33}};
    for (const auto &c : cases)
        EXPECT_EQ(length_alpha_signed_long(c.x), c.bits) << c.x;
    qv_test::ErrorRecorder errors;
    // One past the largest value with a code. Zero bits is the error result, since no codable
    // value costs nothing.
    EXPECT_EQ(length_alpha_signed_long(268435457), 0u);
    EXPECT_EQ(errors.last(), "error cost_offset: n = 268435457 is too big\n");
    const int32_t values[] = {1, 0, 64, 8192};
    EXPECT_DOUBLE_EQ(alpha_average_length(values, 4), (1 + 9 + 17 + 25) / 4.0);
    // The empty line and the line without a number count neither in the sum nor in the divisor: 27
    // bits over three numbers, an average of 9.
    FILE *f = text_file("1\n\n0\nnot a number\n64\n");
    EXPECT_DOUBLE_EQ(alpha_average_length_file(f), (1 + 9 + 17) / 3.0);
    fclose(f);
}

// ---------------------------------------------------------------- alpha0

struct Alpha0Case {
    const char *name;
    std::vector<int32_t> values;
    // all_positive is 1 as long as no value is negative, so a sample of zeros alone has it set.
    int32_t all_positive, most_frequent;
    // Bits that follow the leading 0 of a value other than the most frequent one, the sign bit
    // included when all_positive is 0. A value thus costs 1 + width, or 1 when it is the most
    // frequent.
    uint32_t width;
    std::vector<std::pair<int32_t, std::string>> layouts;   // value and its bits
};

// The width covers the largest magnitude even if that is the most frequent value, which never uses
// it: in "signed", 5 needs 3 bits plus a sign, hence 4, although -3 alone would fit in 3. A tie
// leaves the value that reached the count first: in 4, 9, 9, 4 the second 9 comes before the
// second 4. INT32_MIN has a 32-bit magnitude, which with the sign gives 33.
const Alpha0Case kAlpha0[] = {
    {"dominant seven", {7, 7, 7, 2, 12}, 1, 7, 4, {{7, "1"}, {2, "00010"}, {12, "01100"}}},
    {"signed", {5, -3}, 0, 5, 4, {{5, "1"}, {-3, "01011"}}},
    {"first to reach the count stays", {4, 9, 9, 4}, 1, 9, 4, {{9, "1"}, {4, "00100"}}},
    {"zero only", {0, 0}, 1, 0, 1, {{0, "1"}}},
    {"extremes", {INT32_MIN, INT32_MAX, INT32_MIN, -1, 0}, 0, INT32_MIN, 33,
     {{INT32_MIN, "1"}, {-1, "01" + std::string(31, '0') + "1"}, {INT32_MAX, "00" + std::string("0") + std::string(31, '1')}}},
};

TEST(Alpha0, LearnsFlagsWidthAndTheMostFrequentValue)
{
    for (const Alpha0Case &c : kAlpha0) {
        SCOPED_TRACE(c.name);
        alpha0 *r = build_code_nb_alpha0(c.values.data(), static_cast<uint32_t>(c.values.size()));
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->all_positive, c.all_positive);
        EXPECT_EQ(r->most_frequent, c.most_frequent);
        EXPECT_EQ(r->width, c.width);
        for (const auto &[value, layout] : c.layouts) {
            SCOPED_TRACE(value);
            bit_vector *bv = init_bit_vector(0);
            const uint32_t written = encode_long_alpha0_bv(bv, r, 3, value);   // off the start
            EXPECT_EQ(written, layout.size());
            // The cost function, the encoder and the decoder each work out the length; all three
            // must agree, or positions summed from one would not fit the bits laid by another.
            EXPECT_EQ(written, num_cost_alpha0(r, value));
            EXPECT_EQ(bits_of(bv, 3, written), layout);
            uint32_t read = 0;
            EXPECT_EQ(l_decode_bv_alpha0(r, bv, 3, &read), value);
            EXPECT_EQ(read, written);
            free_bit_vector(bv);
        }
        // The array cost learns a code from the values and charges them with it, so it must equal
        // the sum of the single costs. For "dominant seven" that is 3 * 1 + 2 * 5 = 13 bits.
        uint64_t total = 0;
        for (int32_t v : c.values)
            total += num_cost_alpha0(r, v);
        EXPECT_EQ(cost_encode_nb_alpha0(c.values.data(), static_cast<uint32_t>(c.values.size())), total);
        free_alpha0(r);
    }
    alpha0 *fresh = init_alpha0();
    EXPECT_EQ(fresh->all_positive, 1);
    // The field is signed, so the expected constant is cast to int32_t before the comparison.
    EXPECT_EQ(fresh->most_frequent, static_cast<int32_t>(QV_NONE));
    EXPECT_EQ(fresh->width, 0u);
    free_alpha0(fresh);
}

// The file builder takes numbers as they come: a positive number seen before the first
// negative one is sized without a sign bit, which the later widening then adds.
TEST(Alpha0, CountingThroughAHashLongMatchesTheFileBuilder)
{
    const std::vector<int32_t> values = {3, 3, -20, 8, 8, 8, 100};
    alpha0 *counted = init_alpha0();
    hash_long *counts = init_hash_long(100);
    // The count of the current most frequent value. It is carried from call to call together with
    // counts, so both must start empty along with a fresh alpha0; 8 brings it to 3 here.
    uint32_t best = 0;
    for (int32_t v : values)
        ASSERT_EQ(update_with_num_alpha0(counted, v, &best, counts), 1);
    EXPECT_EQ(best, 3u);
    std::string text;
    for (int32_t v : values)
        text += std::to_string(v) + "\n";
    FILE *f = text_file(text);
    alpha0 *from_file = build_code_file_alpha0(f);
    EXPECT_EQ(from_file->most_frequent, 8);
    EXPECT_EQ(from_file->all_positive, 0);
    EXPECT_EQ(from_file->width, 8u);   // 100 needs 7 bits and a sign
    // Comparing raw bytes works because an alpha0 is three 4-byte fields with no padding and no
    // pointer; another kind of member would call for a comparison field by field.
    EXPECT_EQ(std::memcmp(counted, from_file, sizeof(alpha0)), 0);
    // The builder has read the stream to its end, so each further reading of the same text has to
    // start with a rewind.
    rewind(f);
    // 8 costs 1 bit three times; the other four values 9 bits.
    EXPECT_DOUBLE_EQ(file_cost_alpha0(f), (3 * 1 + 4 * 9) / 7.0);
    rewind(f);
    EXPECT_DOUBLE_EQ(alpha0_average_length_file(f), 17.0);
    EXPECT_EQ(length_alpha0_signed_long(1), 1u);
    fclose(f);
    free_alpha0(from_file);
    free_alpha0(counted);
    free_hash_long(counts);
}

TEST(Alpha0, FileBodyRoundTripsAndRejectsBadInput)
{
    const int32_t values[] = {5, -3, 5};
    alpha0 *r = build_code_nb_alpha0(values, 3);
    FILE *f = tmpfile();
    ASSERT_EQ(write_alpha0(f, r), 1);
    // The body is three little-endian 32-bit numbers: the flag, the most frequent value and the
    // width. For 5, -3, 5 these are 0, 5 and 4.
    const std::string bytes = qv_test::bytes_of_stream(f);
    EXPECT_TRUE(bytes == le32(0) + le32(5) + le32(4));
    fclose(f);
    // Tries each proper prefix, the empty one included. The recorder is created inside the loop so
    // that a message from one cut cannot satisfy the check of the next.
    for (size_t cut = 0; cut < bytes.size(); cut++) {
        qv_test::ErrorRecorder errors;
        FILE *in = qv_test::stream_of(bytes.substr(0, cut));
        EXPECT_EQ(read_alpha0(in), nullptr) << cut;
        EXPECT_EQ(errors.last(), "Truncated alpha0 code");
        fclose(in);
    }
    // The first body has a flag that is neither 0 nor 1; the second has a width of 34, more than
    // the 33 bits that INT32_MIN takes with its sign.
    for (const std::string &bad : {le32(2) + le32(5) + le32(4), le32(1) + le32(5) + le32(34)}) {
        qv_test::ErrorRecorder errors;
        FILE *in = qv_test::stream_of(bad);
        EXPECT_EQ(read_alpha0(in), nullptr);
        EXPECT_TRUE(errors.any_starts_with("Corrupt alpha0 code"));
        fclose(in);
    }
    FILE *in = qv_test::stream_of(bytes);
    alpha0 *back = read_alpha0(in);
    EXPECT_EQ(std::memcmp(back, r, sizeof(alpha0)), 0);
    fclose(in);
    free_alpha0(back);
    free_alpha0(r);
}

TEST(Alpha0CodeO, SlotsFilesAndImage)
{
    code_o *empty = init_code_o_alpha0();
    EXPECT_EQ(empty->kind, QV_NONE);   // the constructor alone leaves the tag unset
    EXPECT_EQ(empty->slots.bitModelCost, nullptr);
    free_code_o_surface(empty);

    const int32_t values[] = {7, 7, 7, 2, 12};
    // The code_o takes over the alpha0 built here: it is not freed on its own, and goes with the
    // last rm_code_o.
    code_o *code = alpha0_to_code_o(build_code_nb_alpha0(values, 5));
    EXPECT_EQ(code->kind, CODE_O_ALPHA0);
    // The model cost is the size of the image, 136 bytes, and the bit cost is eight times that,
    // 1088.
    EXPECT_EQ(code->slots.byteModelCost(code), 136u);
    EXPECT_EQ(bitModelCost_alpha0(code), 1088u);
    // Gives back the same object, still able to encode, which the round trip further down relies
    // on.
    EXPECT_EQ(code->slots.shrinkForDecode(code), code);
    EXPECT_EQ(assert_struct_code_o(code), 1);
    FILE *f = tmpfile();
    ASSERT_EQ(code->slots.write(f, code), 1);
    EXPECT_TRUE(qv_test::bytes_of_stream(f) == le32(99993) + le32(1) + le32(7) + le32(4));
    rewind(f);
    // The read slot expects the stream just past the tag, so the tag is consumed first.
    int32_t tag = 0;
    qv_try_read_int32_t(f, &tag);
    code_o *back = init_code_o_alpha0();
    ASSERT_NE(back->slots.read(back, f), nullptr);
    EXPECT_EQ(back->kind, CODE_O_ALPHA0);
    fclose(f);

    // Encodes with the original and decodes with the copy read from the file, so a field lost on
    // the way would show. The five values take 1 + 1 + 1 + 5 + 5 = 13 bits.
    bit_vector *bv = init_bit_vector(0);
    uint32_t position = 0;
    for (int32_t v : values)
        position += code->slots.l_encode_bv(code, bv, position, v);
    position = 0;
    for (int32_t v : values) {
        uint32_t bits = 0;
        EXPECT_EQ(back->slots.l_decode_bv(back, bv, position, &bits), v);
        position += bits;
    }

    // Image: the code_o record, then the three fields at 120; 136 bytes.
    std::vector<uint64_t> built(136 / 8, ~0ull);
    EXPECT_EQ(serialize_code_o(built.data(), code), 136u);
    const auto *raw = reinterpret_cast<const unsigned char *>(built.data());
    EXPECT_EQ(std::memcmp(raw + 120, code->object, 12), 0);
    // The buffer was filled with ones beforehand, so zeros here show that the serializer clears
    // the four bytes after the fields itself and the image does not depend on old memory.
    EXPECT_EQ(raw[132] | raw[133] | raw[134] | raw[135], 0);
    qv_test::ReadOnlyMapping mapped(built.data(), 136);
    const image_extent move = qv_test::extent_between(built.data(), mapped.address, 136);
    // The mapping cannot be written, so the relocated code_o is a new record, while its object
    // points straight at the fields inside the mapping, which must therefore outlive it.
    code_o *relocated = offset_pointers_alpha0_code_o(reinterpret_cast<const code_o *>(mapped.address), &move, nullptr);
    ASSERT_NE(relocated, nullptr);
    EXPECT_EQ(relocated->kind, CODE_O_ALPHA0);
    EXPECT_EQ(relocated->object, mapped.address + 120);
    position = 0;
    for (int32_t v : values) {
        uint32_t bits = 0;
        EXPECT_EQ(relocated->slots.l_decode_bv(relocated, bv, position, &bits), v);
        position += bits;
    }
    rm_code_o(relocated, 0);   // the record stays in the mapping
    // The path through the shell needs the kind to be registered; a test program that has not done
    // so skips this part instead of failing.
    if (find_code_o_kind(CODE_O_ALPHA0) != nullptr) {
        code_o *through_shell =
            offset_pointers_code_o(reinterpret_cast<const code_o *>(mapped.address), &move);
        ASSERT_NE(through_shell, nullptr);
        rm_code_o(through_shell, 0);
    }

    // With a count above zero rm_code_o just lowers it, here from 3 to 2, and the code stays
    // alive.
    code->count = 3;
    rm_code_o(code, 0);
    EXPECT_EQ(code->count, 2u);
    // Set back to zero so that the next call really releases the code.
    code->count = 0;
    rm_code_o(code, 0);
    rm_code_o(back, 0);
    free_bit_vector(bv);
}

// ---------------------------------------------------------------- the n most frequent values

TEST(AlphaN, MostFrequentValuesFollowTheListRules)
{
    // The results run from the least to the most frequent value, and a newcomer goes in front of
    // entries with the same count: 5, 5, 6, 7, 7, 7 gives 6, 5, 7 with counts 1, 2, 3. In a full
    // list a value seen once pushes nothing out; at its second occurrence 3 replaces the front
    // entry 2 and passes 1.
    const struct {
        std::vector<int32_t> values;
        uint32_t m;
        std::vector<int32_t> want;
    } cases[] = {
        {{1, 2, 3, 3, 3}, 2, {1, 3}},               // 3 enters at count 2 and moves behind 1
        {{1, 2, 3, 3}, 2, {1, 3}},
        {{1, 2, 3}, 2, {2, 1}},                     // a full list keeps its first entries
        {{5, 5, 6, 7, 7, 7}, 10, {6, 5, 7}},        // fewer distinct values than room
        {{}, 3, {}},
        {{9, 9}, 0, {}},
    };
    for (const auto &c : cases) {
        // The spare element keeps data() pointing at real storage when m is 0. The vector is then
        // cut to the returned length, so the filler takes no part in the comparison.
        std::vector<int32_t> out(c.m + 1, 12345);
        const uint32_t got = m_most_frequent_l(out.data(), static_cast<uint32_t>(c.values.size()), c.values.data(), c.m);
        out.resize(got);
        EXPECT_EQ(out, c.want);
    }
}

// ---------------------------------------------------------------- alpha_n

// List {5, 7}: symbol counts 3, 1 and 1 escape give 5 = "1", 7 = "00", escape = "01".
TEST(AlphaN, CodesListedAndEscapedValuesInTheirLayouts)
{
    const int32_t values[] = {5, 5, 5, 7, -9};
    const int32_t list[] = {5, 7};
    alpha_n *r = build_given_S1_alpha_n(values, 5, 2, list);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->state, ALPHA_N_BUILT);
    EXPECT_EQ(r->all_positive, 0);
    // Unlike the width of an alpha0, escape_width leaves out the sign: 9 needs 4 bits, and the
    // sign is one more. So -9 is escape "01", sign "1" and "1001", 7 bits together.
    EXPECT_EQ(r->escape_width, 4u);
    // 9 and 0 do not occur in the sample, yet they can be coded, because the escape takes any
    // magnitude that fits in 4 bits.
    const struct {
        int32_t x;
        const char *bits;
    } layouts[] = {{5, "1"}, {7, "00"}, {-9, "0111001"}, {9, "0101001"}, {0, "0110000"}};
    for (const auto &l : layouts) {
        SCOPED_TRACE(l.x);
        bit_vector *bv = init_bit_vector(0);
        const uint32_t written = encode_long_bv_alpha_n(bv, r, 2, l.x);
        EXPECT_EQ(bits_of(bv, 2, written), l.bits);
        EXPECT_EQ(written, bitcost_encode_num_alpha_n(r, l.x));
        uint32_t read = 0;
        EXPECT_EQ(l_decode_bv_alpha_n(r, bv, 2, &read), l.x);
        EXPECT_EQ(read, written);
        free_bit_vector(bv);
    }
    uint32_t index = 99;
    EXPECT_EQ(is_exact_on_array_alpha_n(values, 5, r, &index), 1);
    const uint64_t model = 8 * (16 * 2 + 2 * 3 + 1112) + 4 * 2 + 40;
    EXPECT_EQ(bitcost_model_alpha_n(r), model);
    // Data is charged on top of the model: 5 three times at 1 bit, 7 at 2 bits and -9 at 7 bits,
    // 12 bits in all.
    EXPECT_EQ(bitcost_given_S1_alpha_n(values, 5, 2, list), model + 3 * 1 + 2 + 7);
    free_alpha_n(r);

    // All positive: no sign bit after the escape.
    const int32_t positive[] = {1, 1, 1, 1, 40, 2};
    // Only 1 is listed, so 40 and 2 are escaped. Two symbols are left, which makes the escape a
    // single bit, and 40 sets the escape width to 6.
    alpha_n *p = build_given_n_alpha_n(6, positive, 1);
    EXPECT_EQ(p->n, 1u);
    EXPECT_EQ(p->all_positive, 1);
    EXPECT_EQ(p->escape_width, 6u);
    EXPECT_EQ(bitcost_encode_num_alpha_n(p, 40), 1u + 6);
    EXPECT_EQ(is_exact_on_array_alpha_n(positive, 6, p, &index), 1);
    free_alpha_n(p);
}

TEST(AlphaN, AValueWithoutACodeIsRefusedAndReported)
{
    const int32_t values[] = {3, 3, 4};
    const int32_t list[] = {3, 4};
    alpha_n *r = build_given_S1_alpha_n(values, 3, 2, list);   // nothing escaped: the escape has no code
    qv_test::ErrorRecorder errors;
    bit_vector *bv = init_bit_vector(0);
    // Zero bits written is how the encoder refuses a value; a caller that just adds up positions
    // would not notice.
    EXPECT_EQ(encode_long_bv_alpha_n(bv, r, 0, 99), 0u);
    EXPECT_TRUE(errors.any_starts_with("Invalid character specified"));
    const int32_t with_unknown[] = {3, 99};
    uint32_t index = 0;
    EXPECT_EQ(is_exact_on_array_alpha_n(with_unknown, 2, r, &index), 0);
    // On failure index is the position of the value that could not be coded: 3 at position 0
    // passes, 99 at position 1 does not.
    EXPECT_EQ(index, 1u);
    free_bit_vector(bv);
    free_alpha_n(r);
}

// Reproducible test data: the sequence of mt19937 is fixed by the C++ standard, so a seed gives
// the same raw draws everywhere. u lies in [0, 1) and squaring it crowds the ranks towards 0. Rank
// 0 becomes -500, the one negative value; rank 1 becomes 737, and the highest rank is distinct -
// 1.
std::vector<int32_t> skewed_numbers(uint32_t count, uint32_t distinct, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<int32_t> values(count);
    for (int32_t &v : values) {
        const double u = static_cast<double>(random()) / 4294967296.0;
        v = static_cast<int32_t>(u * u * distinct) * 1237 - 500;   // a few dominate, some negative
    }
    return values;
}

TEST(AlphaN, ChoosesTheCheapestListSize)
{
    // Two distinct values: every candidate lists the same two, so the costs tie and 2 stays.
    const std::vector<int32_t> two = {1, 2, 1, 1, 2, 1};
    alpha_n *r = build_alpha_n(static_cast<uint32_t>(two.size()), two.data());
    EXPECT_EQ(r->n, 2u);
    EXPECT_EQ(bitcost_alpha_n(two.data(), static_cast<uint32_t>(two.size())),
              bitcost_given_n_alpha_n(static_cast<uint32_t>(two.size()), two.data(), 2));
    free_alpha_n(r);

    // Many values over 60 frequent ones: the longest list pays for itself.
    const std::vector<int32_t> many = skewed_numbers(20000, 60, 1);
    const auto count = static_cast<uint32_t>(many.size());
    uint64_t costs[4];
    const uint32_t sizes[] = {2, 5, 10, 100};
    for (int i = 0; i < 4; i++)
        costs[i] = bitcost_given_n_alpha_n(count, many.data(), sizes[i]);
    EXPECT_LT(costs[3], costs[2]);
    alpha_n *best = build_alpha_n(count, many.data());
    // This needs all 60 values to occur. The rarest rank, 59, has a chance of 1 - sqrt(59/60),
    // about 0.84 percent, or some 167 of the 20000 draws.
    EXPECT_EQ(best->n, 60u);   // a list of 100 holds the 60 values there are
    EXPECT_EQ(bitcost_alpha_n(many.data(), count), costs[3]);
    uint32_t index = 0;
    EXPECT_EQ(is_exact_on_array_alpha_n(many.data(), count, best, &index), 1) << index;
    free_alpha_n(best);
}

std::string written_alpha_n(const alpha_n *r)
{
    return qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_for_decode_alpha_n(f, r), 1); });
}

alpha_n *read_alpha_n_bytes(const std::string &bytes)
{
    return qv_test::read_from_bytes(bytes, read_alpha_n);
}

// Encodes with want and decodes with got, because a code that was read back has no codewords and
// cannot encode. The ASSERT macros leave this helper only; the calling test goes on.
void expect_same_decoding(const alpha_n *got, const alpha_n *want, const std::vector<int32_t> &values)
{
    // Checked first, and fatally, since the comparison of the lists below reads n entries from
    // both.
    ASSERT_EQ(got->n, want->n);
    EXPECT_EQ(std::memcmp(got->values, want->values, 4 * want->n), 0);
    EXPECT_EQ(got->all_positive, want->all_positive);
    EXPECT_EQ(got->escape_width, want->escape_width);
    bit_vector *bv = init_bit_vector(0);
    uint32_t position = 0;
    for (int32_t v : values)
        position += encode_long_bv_alpha_n(bv, want, position, v);
    position = 0;
    for (int32_t v : values) {
        uint32_t bits = 0;
        // Fatal because after one wrong value the position can no longer be trusted, and the
        // remaining mismatches would say nothing.
        ASSERT_EQ(l_decode_bv_alpha_n(got, bv, position, &bits), v);
        position += bits;
    }
    free_bit_vector(bv);
}

TEST(AlphaN, FileBodyRoundTripsAndCutsAreCleanErrors)
{
    const std::vector<int32_t> values = {5, 5, 5, 7, -9};
    const int32_t list[] = {5, 7};
    alpha_n *r = build_given_S1_alpha_n(values.data(), 5, 2, list);
    const std::string bytes = written_alpha_n(r);
    // Six 32-bit numbers for a list of two: version, list length, the two values, flag and escape
    // width. The Huffman part therefore starts at byte 24, which the offsets of the corruptions
    // below count on.
    EXPECT_TRUE(bytes.substr(0, 24) == le32(1) + le32(2) + le32(5) + le32(7) + le32(0) + le32(4));
    EXPECT_TRUE(bytes.substr(24, 8) == le32(181818) + le32(2));   // the decode-only Huffman form
    alpha_n *back = read_alpha_n_bytes(bytes);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->state, ALPHA_N_READ);
    // The file holds only what decoding needs, so the code read back has no codewords.
    EXPECT_EQ(back->code->codewords, nullptr);
    expect_same_decoding(back, r, values);
    free_alpha_n(back);

    for (size_t cut = 0; cut < bytes.size(); cut++) {
        SCOPED_TRACE(cut);
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(read_alpha_n_bytes(bytes.substr(0, cut)), nullptr);
        // A cut can fall in the header or inside the nested Huffman code; in both cases a single
        // message is expected, not one from each reader on the way out.
        EXPECT_EQ(errors.count(), 1u);
        EXPECT_TRUE(errors.any_starts_with("Truncated ")) << errors.last();
    }
    // Symbols are single bytes and the escape takes one of them, so at most 255 values can be
    // listed and 256 is refused. An escape width of 33 exceeds the 32 bits of the largest
    // magnitude.
    const struct {
        size_t offset;
        std::string replacement;
        const char *message;
    } corruptions[] = {
        {0, le32(2), "Unknown version number."},
        {4, le32(256), "Corrupt alpha_n code: 256 listed values"},
        {16, le32(3), "Corrupt alpha_n code: flag 3"},
        {20, le32(33), "Corrupt alpha_n code: flag 0, escape width 33"},
        {24, le32(7), "The input file is of incorrect type."},
        // The Huffman code's symbols are list positions: a byte 9 cannot be one of 0 to 2.
        {24 + 12 + 1024 + 2, std::string(1, '\x09'), "Corrupt "},
    };
    for (const auto &c : corruptions) {
        SCOPED_TRACE(c.message);
        std::string bad = bytes;
        // The replacement has the length of what it overwrites, so the bytes after it keep their
        // offsets and just one field is wrong.
        bad.replace(c.offset, c.replacement.size(), c.replacement);
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(read_alpha_n_bytes(bad), nullptr);
        EXPECT_TRUE(errors.any_starts_with(c.message)) << errors.last();
    }
    free_alpha_n(r);
}

// A Huffman code over symbols past the list (well-formed on its own) is refused.
TEST(AlphaN, ReaderRefusesSymbolsPastTheList)
{
    uint32_t counts[256] = {};
    // Symbols 0 and 7 make a valid Huffman code, but a list of two allows only 0 and 1 for the
    // values and 2 for the escape.
    counts[0] = 3;
    counts[7] = 1;
    hf_ascii *code = make_hf_code_hf_ascii(counts);
    FILE *f = tmpfile();
    // A correct header written by hand, so that the symbol is the only thing to refuse: version 1,
    // two values, 10 and 11, flag 1, escape width 3.
    qv_write_int32_t(f, 1);
    qv_write_int32_t(f, 2);
    qv_write_int32_t(f, 10);
    qv_write_int32_t(f, 11);
    qv_write_int32_t(f, 1);
    qv_write_int32_t(f, 3);
    write_for_decode_hf_ascii(f, code);
    rewind(f);
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(read_alpha_n(f), nullptr);
    EXPECT_TRUE(errors.any_starts_with("Corrupt alpha_n code: symbol 7")) << errors.last();
    fclose(f);
    free_hf_ascii(code);
}

TEST(AlphaNImage, MappedReadOnlyElsewhereDecodesLikeTheSource)
{
    const std::vector<int32_t> values = skewed_numbers(3000, 30, 4);
    alpha_n *r = build_given_n_alpha_n(static_cast<uint32_t>(values.size()), values.data(), 10);
    FILE *f = tmpfile();
    // Places the image at offset 8, so that a relocation assuming it starts the file would fail;
    // eight bytes also keep its 8-byte alignment.
    ASSERT_EQ(fwrite("LEAD-IN!", 1, 8, f), 8u);
    EXPECT_EQ(serialize_to_file_alpha_n(f, r), mem_alpha_n(r));
    qv_test::ReadOnlyMapping mapped(f);
    ASSERT_EQ(mapped.length, 8 + mem_alpha_n(r));
    const auto *image = reinterpret_cast<const alpha_n *>(mapped.address + 8);
    // The old base is null, so the pointers stored in the file count from the file's start,
    // lead-in included: the list, 40 bytes into the image, is at 48.
    const image_extent extent = qv_test::extent_between(nullptr, mapped.address, mapped.length);
    plmr *pool = init_plmr(4096);
    // The relocation is tried with its own allocations and with the pool.
    for (plmr *where : {static_cast<plmr *>(nullptr), pool}) {
        alpha_n *relocated = offset_pointers_alpha_n_with_plmr(image, &extent, where);
        ASSERT_NE(relocated, nullptr);
        EXPECT_EQ(relocated->header, -1);
        // The list is used in place, not copied, so the mapping has to outlive the relocated code.
        EXPECT_EQ(reinterpret_cast<const char *>(relocated->values), mapped.address + 8 + 40);
        expect_same_decoding(relocated, r, values);
        if (where == nullptr)
            free_alpha_n(relocated);   // only what the relocation allocated
    }
    // What was relocated into the pool goes with it, and is not freed one by one.
    free_plmr(pool);
    fclose(f);

    // In memory, through the code_o serialize slot (the alpha_n image only).
    code_o *code = alpha_n_to_code_o(r);
    const uint64_t size = mem_alpha_n(r);
    std::vector<uint64_t> built(size / 8);
    EXPECT_EQ(serialize_code_o(built.data(), code), size);
    qv_test::ReadOnlyMapping copy(built.data(), size);
    const image_extent move = qv_test::extent_between(built.data(), copy.address, size);
    // Wipes the source after the copy was mapped: a pointer that still led into the old buffer
    // would now read zeros and decode wrongly instead of passing by luck.
    std::fill(built.begin(), built.end(), 0);
    alpha_n *moved = offset_pointers_alpha_n(reinterpret_cast<const alpha_n *>(copy.address), &move);
    expect_same_decoding(moved, r, values);
    free_alpha_n(moved);
    rm_code_o(code, 0);
}

TEST(AlphaNCodeO, SlotsWriteReadAndCode)
{
    code_o *empty = init_code_o_alpha_n();
    EXPECT_EQ(empty->kind, QV_NONE);
    EXPECT_EQ(empty->slots.assertO, nullptr);
    free_code_o_surface(empty);

    const std::vector<int32_t> values = {5, 5, 5, 7, -9};
    const int32_t list[] = {5, 7};
    code_o *code = alpha_n_to_code_o(build_given_S1_alpha_n(values.data(), 5, 2, list));
    EXPECT_EQ(code->kind, CODE_O_ALPHA_N);
    const auto *r = static_cast<const alpha_n *>(code->object);
    EXPECT_EQ(code->slots.byteModelCost(code), bitcost_model_alpha_n(r) / 8);
    EXPECT_EQ(bitModelCost_alpha_n(code), bitcost_model_alpha_n(r));
    EXPECT_EQ(code->slots.shrinkForDecode(code), code);
    FILE *f = tmpfile();
    ASSERT_EQ(code->slots.write(f, code), 1);
    const std::string bytes = qv_test::bytes_of_stream(f);
    // The code_o form is the tag followed by the same decode-only body, so a code read from it
    // cannot encode.
    EXPECT_TRUE(bytes == le32(99994) + written_alpha_n(r));
    rewind(f);
    code_o *back = nullptr;
    // read_code_o takes the tag itself and needs the kind registered. Otherwise the tag is
    // consumed by hand and the read slot called directly.
    if (find_code_o_kind(CODE_O_ALPHA_N) != nullptr) {
        back = read_code_o(f);
    } else {
        int32_t tag = 0;
        qv_try_read_int32_t(f, &tag);
        back = init_code_o_alpha_n();
        back->slots.read(back, f);
    }
    ASSERT_NE(back, nullptr);
    // In the unregistered branch the result of the read slot is not looked at, so this tag, unset
    // until a read succeeds, is what shows a failed one.
    EXPECT_EQ(back->kind, CODE_O_ALPHA_N);
    bit_vector *bv = init_bit_vector(0);
    uint32_t position = 0;
    for (int32_t v : values)
        position += code->slots.l_encode_bv(code, bv, position, v);
    position = 0;
    for (int32_t v : values) {
        uint32_t bits = 0;
        EXPECT_EQ(back->slots.l_decode_bv(back, bv, position, &bits), v);
        position += bits;
    }
    free_bit_vector(bv);
    rm_code_o(back, 0);
    rm_code_o(code, 0);
    fclose(f);
}

TEST(AlphaN, TextToolsReadOneNumberPerLine)
{
    const std::vector<int32_t> values = skewed_numbers(500, 12, 9);
    std::string text;
    for (size_t i = 0; i < values.size(); i++)
        text += std::to_string(values[i]) + (i % 50 == 0 ? "\n\n" : "\n");   // empty lines skipped
    const auto count = static_cast<uint32_t>(values.size());
    FILE *f = text_file(text);
    uint32_t read = 0;
    EXPECT_EQ(bitcost_file_given_n_alpha_n(f, 5, &read), bitcost_given_n_alpha_n(count, values.data(), 5));
    // Counts numbers, not lines: the text has 500 numbers and 10 empty lines.
    EXPECT_EQ(read, count);
    rewind(f);
    EXPECT_EQ(bitcost_file_alpha_n(f, &read), bitcost_alpha_n(values.data(), count));
    rewind(f);
    alpha_n *built = build_file_alpha_n(f);
    alpha_n *direct = build_alpha_n(count, values.data());
    expect_same_decoding(built, direct, values);
    rewind(f);
    alpha_n *given_n = build_file_given_n_alpha_n(f, 5);
    EXPECT_EQ(given_n->n, 5u);
    rewind(f);
    // Borrows the first two entries of the list in direct, so direct is freed only after this
    // call.
    alpha_n *given_list = build_file_given_S1_alpha_n(f, 2, direct->values);
    EXPECT_EQ(given_list->n, 2u);
    free_alpha_n(given_list);
    free_alpha_n(given_n);
    free_alpha_n(direct);
    free_alpha_n(built);
    fclose(f);
}

TEST(AlphaN, BuildingAndReadingSurviveEveryAllocationFailure)
{
    const std::vector<int32_t> values = skewed_numbers(400, 20, 2);
    const auto count = static_cast<uint32_t>(values.size());
    qv_test::run_fault_loop([&] { return build_alpha_n(count, values.data()); }, free_alpha_n);
    qv_test::run_fault_loop([&] { return build_code_nb_alpha0(values.data(), count); }, free_alpha0);
    alpha_n *r = build_given_n_alpha_n(count, values.data(), 5);
    // The bytes are prepared before the loop, so writing them is not among the steps made to fail.
    const std::string bytes = written_alpha_n(r);
    qv_test::run_fault_loop([&] { return read_alpha_n_bytes(bytes); }, free_alpha_n);
    free_alpha_n(r);
}

}  // namespace
