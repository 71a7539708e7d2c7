// Gamma, delta, unary and binary codes: exact bit layouts, flags learnt from numbers, the
// signed coding under each flag setting, costs, file bodies (golden bytes, versions, every
// truncation, corrupt flags), release by use count, and decoding corrupt bits safely.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "qvtest/qv_test_support.h"
#include "qvzp/bit_vector.h"
#include "qvzp/gamma_delta.h"

namespace {

// Bits come out in rising position, so the strings in the tests read in the order in which a
// decoder meets them.
std::string bits_of(const bit_vector *bv, uint32_t from, uint32_t count)
{
    std::string out;
    for (uint32_t i = 0; i < count; i++)
        out += bit_at_bv(bv, from + i) ? '1' : '0';
    return out;
}

// The bits a one-shot encoder writes at position 3 (not 0, so offsets are exercised).
template <class Encode> std::string written(Encode encode, uint32_t *length = nullptr)
{
    bit_vector *bv = init_bit_vector(8);
    const uint32_t n = encode(bv, 3u);
    if (length != nullptr)
        *length = n;
    std::string out = bits_of(bv, 3, n);
    // An encoder that writes nothing must not lengthen the vector, not even up to position 3.
    // Otherwise the vector has to end exactly with the last bit written.
    EXPECT_EQ(bv->bit_length, n == 0 ? 0 : 3 + n);
    free_bit_vector(bv);
    return out;
}

// ---------------------------------------------------------------- bit layouts

TEST(GammaDeltaBits, BareCodesHaveTheirExactLayouts)
{
    // UINT32_MAX has 31 bits below its leading one. Its gamma code is thus 31 ones, a zero and 31
    // more ones, 63 bits in all, more than one 32-bit word.
    const std::string ones31(31, '1');
    const struct {
        uint32_t v;
        std::string gamma;
        std::string delta;
    } cases[] = {
        {1, "0", "0"},
        {2, "100", "1000"},
        {3, "101", "1001"},
        {4, "11000", "10100"},
        {5, "11001", "10101"},
        {9, "1110001", "11000001"},
        {UINT32_MAX, ones31 + "0" + ones31, "11111000000" + ones31},
    };
    // Gamma writes as many ones as there are bits below the leading one, a zero, then those bits:
    // 9 = 1001 gives 111, 0, 001. Delta writes the bit count in gamma and then the same low bits:
    // 9 has 4 bits, so gamma(4) = 11000 followed by 001.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.v);
        uint32_t length = 0;
        EXPECT_EQ(written([&](bit_vector *bv, uint32_t p) { return encode_sulong_gamma_bv(bv, p, c.v); }, &length),
                  c.gamma);
        // The length functions compute the size without writing, so they have to agree with what
        // the encoder returned.
        EXPECT_EQ(length, length_gamma_ulong(c.v));
        EXPECT_EQ(written([&](bit_vector *bv, uint32_t p) { return encode_sulong_delta_bv(bv, p, c.v); }, &length),
                  c.delta);
        EXPECT_EQ(length, length_delta_ulong(c.v));

        bit_vector *bv = init_bit_vector(0);
        // Starts at 5, so the code does not begin on a byte boundary and the longer ones cross
        // several bytes.
        encode_sulong_gamma_bv(bv, 5, c.v);
        uint32_t bits = 0;
        EXPECT_EQ(decode_sulong_gamma_bv(bv, 5, &bits), c.v);
        EXPECT_EQ(bits, c.gamma.size());
        // Empties the vector, so the delta code is not written among the bits left by the gamma
        // code.
        clear_bit_vector(bv);
        encode_sulong_delta_bv(bv, 5, c.v);
        EXPECT_EQ(decode_sulong_delta_bv(bv, 5, &bits), c.v);
        EXPECT_EQ(bits, c.delta.size());
        free_bit_vector(bv);
    }
}

TEST(GammaDeltaBits, UnaryAndBinaryCodes)
{
    // The unary code of v is v - 1 ones closed by a zero, and the reversed form puts the zero
    // first. 0 has no unary code, so nothing is written for it.
    EXPECT_EQ(written([](bit_vector *bv, uint32_t p) { return encode_long_unary_bv(bv, p, 1); }), "0");
    EXPECT_EQ(written([](bit_vector *bv, uint32_t p) { return encode_long_unary_bv(bv, p, 4); }), "1110");
    EXPECT_EQ(written([](bit_vector *bv, uint32_t p) { return encode_rev_long_unary_bv(bv, p, 1); }), "0");
    EXPECT_EQ(written([](bit_vector *bv, uint32_t p) { return encode_rev_long_unary_bv(bv, p, 4); }), "0111");
    EXPECT_EQ(written([](bit_vector *bv, uint32_t p) { return encode_long_unary_bv(bv, p, 0); }), "");
    // Takes the low 4 bits: 0x15 is 10101, of which 0101 remains.
    EXPECT_EQ(written([](bit_vector *bv, uint32_t p) { return encode_ulong_binary_bv(bv, p, 4, 0x15); }), "0101");
    EXPECT_EQ(written([](bit_vector *bv, uint32_t p) { return encode_ulong_binary_bv(bv, p, 0, 7); }), "");
    // The reversed form takes its bits from the top of the word: 0xA0000000 begins with 101.
    EXPECT_EQ(written([](bit_vector *bv, uint32_t p) { return encode_rev_long_binary_bv(bv, p, 3, 0xA0000000u); }),
              "101");
    EXPECT_EQ(written([](bit_vector *bv, uint32_t p) { return encode_rev_long_binary_bv(bv, p, 32, 0x80000001u); }),
              "1" + std::string(30, '0') + "1");

    bit_vector *bv = init_bit_vector(0);
    encode_long_unary_bv(bv, 2, 6);
    uint32_t k = 0;
    // The value equals the number of bits used, here five ones and the closing zero.
    EXPECT_EQ(decode_long_unary_bv(bv, 2, &k), 6u);
    EXPECT_EQ(k, 6u);
    clear_bit_vector(bv);
    encode_ulong_binary_bv(bv, 0, 5, 0b10110);
    EXPECT_EQ(decode_ulong_binary_bv(bv, 0, 5), 0b10110u);
    // The last argument chooses the reading. With 0 the five bits are a plain number, 22, and with
    // 1 the first bit is a sign and only the other four are magnitude.
    EXPECT_EQ(decode_long_binary_bv(bv, 0, 5, 0), 0b10110);
    EXPECT_EQ(decode_long_binary_bv(bv, 0, 5, 1), -6);   // sign 1, magnitude 0110
    EXPECT_EQ(decode_long_binary_bv(bv, 1, 4, 1), 6);    // sign 0, magnitude 110
    free_bit_vector(bv);

    const struct {
        // The logarithm of 0 is not defined, and the function answers 0 for it as for 1. The pairs
        // 3 and 4, and 1023 and 1024, stand on both sides of a power of two.
        uint32_t v, log;
    } logs[] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {1023, 9}, {1024, 10}, {UINT32_MAX, 31}};
    for (const auto &c : logs)
        EXPECT_EQ(my_log_2_floor_long(c.v), c.log) << c.v;
}

// ---------------------------------------------------------------- flags and signed coding

struct FlagCase {
    // The order matters, since the first number decides the sign.
    std::vector<int32_t> values;
    // one_sign 1 means that no sign bits are written and sign holds for every number. With 0 each
    // number carries its own sign bit.
    uint8_t has_zero, one_sign, sign;
};
// The first number sets sign, and a 0 in that place counts as positive. A later number of the
// other sign clears one_sign but leaves sign as it was, so {5, -5} stays positive. A 0 after a
// negative number only sets has_zero, as {-3, 0, -8} shows.
const FlagCase kFlags[] = {
    {{3, 5, 9}, 0, 1, CODE_SIGN_POSITIVE},
    {{0, 4}, 1, 1, CODE_SIGN_POSITIVE},
    {{-2, -7}, 0, 1, CODE_SIGN_NEGATIVE},
    {{0, -1}, 1, 0, CODE_SIGN_POSITIVE},   // the 0 fixes the sign, -1 turns sign bits on
    {{5, -5}, 0, 0, CODE_SIGN_POSITIVE},
    {{-3, 0, -8}, 1, 1, CODE_SIGN_NEGATIVE},
    {{}, 0, 1, CODE_SIGN_UNDECIDED},
    {{0, 0}, 1, 1, CODE_SIGN_POSITIVE},
    {{INT32_MIN, INT32_MAX, 0}, 1, 0, CODE_SIGN_NEGATIVE},
};

TEST(GammaDeltaFlags, LearntFromTheNumbersInOrder)
{
    for (const FlagCase &c : kFlags) {
        SCOPED_TRACE(::testing::PrintToString(c.values));
        // Gamma and delta learn from the same numbers and must reach the same flags, the empty
        // array included.
        gamma_code *g = build_gamma(c.values.data(), static_cast<uint32_t>(c.values.size()));
        delta_code *d = build_delta(c.values.data(), static_cast<uint32_t>(c.values.size()));
        EXPECT_EQ(g->has_zero, c.has_zero);
        EXPECT_EQ(g->one_sign, c.one_sign);
        EXPECT_EQ(g->sign, c.sign);
        EXPECT_EQ(d->has_zero, c.has_zero);
        EXPECT_EQ(d->one_sign, c.one_sign);
        EXPECT_EQ(d->sign, c.sign);
        // A new record has no uses and belongs to owner 0, so the single release with owner 0
        // below frees it.
        EXPECT_EQ(g->count, 0u);
        EXPECT_EQ(g->owner, 0);
        // Whatever the flags, every number the record learnt from comes back.
        uint32_t index = 99;
        EXPECT_EQ(is_exact_on_array_gamma(c.values.data(), static_cast<uint32_t>(c.values.size()), g, &index), 1);
        EXPECT_EQ(is_exact_on_array_delta(c.values.data(), static_cast<uint32_t>(c.values.size()), d, &index), 1);
        rm_gamma(g, 0);
        rm_delta(d, 0);
    }
}

TEST(GammaDeltaSigned, NumbersAreWrittenUnderTheirFlags)
{
    const struct {
        std::vector<int32_t> learn;
        int32_t x;
        std::string gamma;
    } cases[] = {
        {{3, 5, 9}, 3, "101"},
        {{0, 4}, 0, "0"},           // magnitudes shifted by one
        {{0, 4}, 4, "11001"},
        {{-2, -7}, -2, "100"},      // no sign bit in one-sign mode
        {{0, -1}, -1, "1100"},      // sign bit 1, then gamma(2)
        {{5, -5}, 5, "011001"},     // one sign bit more
        {{5, -5}, -5, "111001"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.x);
        // The flags come from learn and the number coded is x, so the same number can have
        // different codes: 5 takes five bits among positive numbers and six once -5 has been seen.
        gamma_code *g = build_gamma(c.learn.data(), static_cast<uint32_t>(c.learn.size()));
        EXPECT_EQ(written([&](bit_vector *bv, uint32_t p) { return encode_long_bv_gamma(bv, g, p, c.x); }), c.gamma);
        bit_vector *bv = init_bit_vector(0);
        // Position 9 lies in the second byte, so a coder that ignored its start would fail.
        const uint32_t n = encode_long_bv_gamma(bv, g, 9, c.x);
        uint32_t bits = 0;
        // The bits do not say how they were written. They decode correctly only under the flags
        // that encoded them.
        EXPECT_EQ(decode_long_bv_gamma(bv, g, 9, &bits), c.x);
        EXPECT_EQ(bits, n);
        free_bit_vector(bv);
        rm_gamma(g, 0);
    }
    // The delta twin of {3, 5, 9}: 3 costs 4 bits.
    const int32_t learn[] = {3, 5, 9};
    delta_code *d = build_delta(learn, 3);
    EXPECT_EQ(written([&](bit_vector *bv, uint32_t p) { return encode_long_bv_delta(bv, d, p, 3); }), "1001");
    rm_delta(d, 0);
}

TEST(GammaDeltaSigned, MisusedFlagsAreCaughtByTheExactnessCheck)
{
    const int32_t values[] = {4, 7, 0, 2};
    gamma_code *g = build_gamma(values, 4);
    set_no_zero_gamma(g);   // a 0 can no longer be coded
    uint32_t index = 99;
    // Reports the first number that does not come back, here the 0 at index 2. The 4 and the 7
    // before it are still coded correctly without the zero shift.
    EXPECT_EQ(is_exact_on_array_gamma(values, 4, g, &index), 0);
    EXPECT_EQ(index, 2u);
    rm_gamma(g, 0);

    const int32_t mixed[] = {3, -3};
    delta_code *d = init_delta();
    // Without a sign bit the -3 cannot come back as itself, so the check stops at index 1.
    // Allowing two signs makes the same array exact.
    set_all_positive_delta(d);
    EXPECT_EQ(is_exact_on_array_delta(mixed, 2, d, &index), 0);
    EXPECT_EQ(index, 1u);
    set_two_signes_delta(d);
    EXPECT_EQ(is_exact_on_array_delta(mixed, 2, d, &index), 1);
    rm_delta(d, 0);
}

// ---------------------------------------------------------------- costs

TEST(GammaDeltaCosts, CountBitsAndTheTwelveModelBits)
{
    // The code of 1 is a single bit, so 13 is that bit and the 12 of the model.
    const int32_t one[] = {1};
    EXPECT_EQ(bitcost_gamma(one, 1), 13u);
    EXPECT_EQ(bitcost_delta(one, 1), 13u);
    const int32_t three[] = {3, 5, 9};   // gamma 3 + 5 + 7, delta 4 + 5 + 8
    EXPECT_EQ(bitcost_gamma(three, 3), 3u + 5 + 7 + 12);
    EXPECT_EQ(bitcost_delta(three, 3), 4u + 5 + 8 + 12);
    // The average includes the model bits: (3 + 5 + 7 + 12) / 3 = 9 bits for each number.
    EXPECT_DOUBLE_EQ(gamma_average_length(three, 3), 27.0 / 3);
    EXPECT_DOUBLE_EQ(delta_average_length(three, 3), 29.0 / 3);
    const int32_t both[] = {5, -5};   // one sign bit more each
    EXPECT_EQ(bitcost_gamma(both, 2), 2u * (5 + 1) + 12);
    // No numbers give an average of 0, not a division of the model bits by zero.
    EXPECT_EQ(gamma_average_length(nullptr, 0), 0.0);

    gamma_code *g = build_gamma(both, 2);
    EXPECT_EQ(bitcost_num_gamma(-5, g), 6u);
    // Changing the flag changes the cost: the sign bit is gone, so 5 costs 5 bits where -5 cost 6.
    set_all_positive_gamma(g);
    EXPECT_EQ(bitcost_num_gamma(5, g), 5u);
    EXPECT_EQ(bitcost_num_gamma(0, g), 1u);   // no has-zero shift in the cost
    rm_gamma(g, 0);
    // These take no record and so always count a sign bit: 4 needs 5 bits in gamma and in delta,
    // and the sign makes 6.
    EXPECT_EQ(length_gamma_signed_long(-4), 6u);
    EXPECT_EQ(length_delta_signed_long(-4), 6u);
    // 0 has no gamma code of its own, and its length is given as that of 1.
    EXPECT_EQ(length_gamma_ulong(0), 1u);
}

TEST(GammaDeltaCosts, TextToolsCountOnlyLinesWithANumber)
{
    // The empty line, the words and the number too large for 32 bits are all skipped and do not
    // count in the divisor either, which leaves 3, 5 and 9.
    FILE *f = qv_test::stream_of("3\n5\n\nno number here\n9\n99999999999\n");
    EXPECT_DOUBLE_EQ(gamma_average_length_file(f), 27.0 / 3);
    fclose(f);
    // Leading blanks are allowed, and a last line without a line feed still counts.
    f = qv_test::stream_of("3\n  5\n9");   // no final line feed
    EXPECT_DOUBLE_EQ(delta_average_length_file(f), 29.0 / 3);
    fclose(f);
    f = qv_test::stream_of("");
    EXPECT_EQ(gamma_average_length_file(f), 0.0);
    fclose(f);
}

// ---------------------------------------------------------------- file bodies

TEST(GammaDeltaFile, BodiesHaveTheirGoldenBytesAndReadBack)
{
    const int32_t values[] = {0, -1};   // has-zero 1, one-sign 0, sign 1
    gamma_code *g = build_gamma(values, 2);
    delta_code *d = build_delta(values, 2);
    FILE *f = tmpfile();
    ASSERT_EQ(write_gamma(f, g), 1);
    // The version comes first as a 32-bit word, low byte first, 0x6A = 106. The flag bytes
    // has-zero, one-sign and sign follow. Delta keeps the same flags in another order, so the two
    // bodies cannot share a reader.
    EXPECT_EQ(qv_test::bytes_of_stream(f), std::string("\x6A\0\0\0\x01\x00\x01", 7));
    rewind(f);
    gamma_code *g2 = read_gamma(f);
    ASSERT_NE(g2, nullptr);
    EXPECT_EQ(g2->has_zero, 1);
    EXPECT_EQ(g2->one_sign, 0);
    EXPECT_EQ(g2->sign, 1);
    // The use count is not part of the body, so a code that was read starts without uses.
    EXPECT_EQ(g2->count, 0u);
    fclose(f);

    f = tmpfile();
    ASSERT_EQ(write_delta(f, d), 1);
    EXPECT_EQ(qv_test::bytes_of_stream(f), std::string("\x02\0\0\0\x00\x01\x01", 7));   // one-sign, sign, has-zero
    rewind(f);
    delta_code *d2 = read_delta(f);
    ASSERT_NE(d2, nullptr);
    EXPECT_EQ(d2->has_zero, 1);
    EXPECT_EQ(d2->one_sign, 0);
    EXPECT_EQ(d2->sign, 1);
    fclose(f);
    // Built and read records are separate, and each needs its own release.
    for (gamma_code *r : {g, g2})
        rm_gamma(r, 0);
    for (delta_code *r : {d, d2})
        rm_delta(r, 0);
}

TEST(GammaDeltaFile, VersionsAreCheckedWithTheirOwnMessages)
{
    const struct {
        std::string bytes;
        bool gamma;
        const char *error;   // null: reads
    } cases[] = {
        {std::string("\x66\0\0\0\0\1\1", 7), true, nullptr},                  // 102, the oldest read
        {std::string("\xE8\x03\0\0\0\1\1", 7), true, nullptr},                // any later one too
        {std::string("\x65\0\0\0\0\1\1", 7), true, "Unknown object version."},   // 101
        {std::string("\x02\0\0\0\1\1\0", 7), false, nullptr},
        {std::string("\x03\0\0\0\1\1\0", 7), false, "Uknown version."},
        {std::string("\x01\0\0\0\1\1\0", 7), false, "Uknown version."},
        {std::string("\x6A\0\0\0\2\1\1", 7), true, "Corrupt gamma code: flags 2 1 1"},
        {std::string("\x6A\0\0\0\0\1\3", 7), true, "Corrupt gamma code: flags 0 1 3"},
        {std::string("\x02\0\0\0\1\1\7", 7), false, "Corrupt delta code: flags 7 1 1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.error != nullptr ? c.error : "reads");
        qv_test::ErrorRecorder errors;
        FILE *f = qv_test::stream_of(c.bytes);
        // Both readers return through one untyped pointer so that one loop serves both. c.gamma
        // has to choose the matching type again for the release.
        void *record = c.gamma ? static_cast<void *>(read_gamma(f)) : static_cast<void *>(read_delta(f));
        fclose(f);
        if (c.error == nullptr) {
            EXPECT_NE(record, nullptr);
            EXPECT_TRUE(qv_test::ErrorRecorder::raised().empty());
        } else {
            EXPECT_EQ(record, nullptr);
            ASSERT_EQ(qv_test::ErrorRecorder::raised().size(), 1u);
            EXPECT_EQ(qv_test::ErrorRecorder::raised()[0].code, 0u);
            // The whole text is compared, flags included. Delta's message names has-zero first
            // although its byte is the last in the file: the bytes 1 1 7 are reported as 7 1 1.
            EXPECT_EQ(qv_test::ErrorRecorder::raised()[0].text, c.error);
        }
        // For a refused body the record is null, which the release functions accept.
        if (c.gamma)
            rm_gamma(static_cast<gamma_code *>(record), 0);
        else
            rm_delta(static_cast<delta_code *>(record), 0);
    }
}

TEST(GammaDeltaFile, EveryTruncationGivesOneCleanError)
{
    // Both bodies are valid at their full 7 bytes, so each error below comes from the cut alone.
    const std::string gamma_body("\x6A\0\0\0\0\1\1", 7), delta_body("\x02\0\0\0\1\1\0", 7);
    // Cuts 0 to 3 end inside the version word and 4 to 6 among the flags.
    for (size_t cut = 0; cut < 7; cut++) {
        SCOPED_TRACE(cut);
        qv_test::ErrorRecorder errors;
        FILE *f = qv_test::stream_of(gamma_body.substr(0, cut));
        EXPECT_EQ(read_gamma(f), nullptr);
        fclose(f);
        f = qv_test::stream_of(delta_body.substr(0, cut));
        EXPECT_EQ(read_delta(f), nullptr);
        fclose(f);
        // One error from each reader, gamma first because it runs first.
        ASSERT_EQ(qv_test::ErrorRecorder::raised().size(), 2u);
        EXPECT_EQ(qv_test::ErrorRecorder::raised()[0].text.rfind("Truncated gamma code", 0), 0u);
        EXPECT_EQ(qv_test::ErrorRecorder::raised()[1].text.rfind("Truncated delta code", 0), 0u);
    }
}

// ---------------------------------------------------------------- release and corrupt bits

TEST(GammaDeltaRecords, ReleaseFollowsTheUseCountThenTheOwner)
{
    // While the count is 2 or more, a release works only for the owner and just lowers the count.
    // Below 2 the owner is no longer asked, and the record is freed.
    gamma_code *g = init_gamma();
    g->owner = 7;
    g->count = 3;
    rm_gamma(g, 5);   // another owner: nothing
    EXPECT_EQ(g->count, 3u);
    rm_gamma(g, 7);
    EXPECT_EQ(g->count, 2u);
    rm_gamma(g, 7);
    EXPECT_EQ(g->count, 1u);
    rm_gamma(g, 5);   // below 2: freed whatever the owner (the sanitizer sees a leak otherwise)
    // Null is accepted by the release and by the check, so callers need no test of their own.
    rm_gamma(nullptr, 0);
    EXPECT_EQ(assert_struct_gamma(nullptr), 1);
}

TEST(GammaDeltaBits, CorruptBitsDecodeWithoutReadingPastTheBuffer)
{
    // All ones is the worst input for a unary prefix, as no zero ever ends it.
    unsigned char ones[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    bit_vector *bv = init_from_array_bit_vector(ones, 4);
    uint32_t bits = 0;
    decode_sulong_gamma_bv(bv, 0, &bits);
    // The end of the buffer acts as the closing zero: 32 ones and that zero make a prefix of 33
    // bits, and the 32 bits it announces follow, 65 in all.
    EXPECT_EQ(bits, 2u * 33 - 1);   // the unary prefix ends where the buffer does
    // The delta decoder only has to return here. No value is checked, because bits like these have
    // no meaningful one.
    decode_sulong_delta_bv(bv, 0, &bits);
    decode_sulong_delta_bv(bv, 20, &bits);
    uint32_t k = 0;
    // Two ones remain from bit 30 on, and the end of the buffer closes them, which gives 3.
    EXPECT_EQ(decode_long_unary_bv(bv, 30, &k), 3u);
    EXPECT_EQ(decode_ulong_binary_bv(bv, 0, 4000000000u), 0u);   // only the last 32 bits are read
    // The bytes are a local array, so only the vector itself may be freed.
    free_without_array_bit_vector(bv);
}

}  // namespace
