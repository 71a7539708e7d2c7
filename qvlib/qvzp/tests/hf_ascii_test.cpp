// The byte Huffman code: exact code tables of small counts (tie rules and padding symbols),
// round trips over large skewed text and every byte value, the length limit of 32 on
// Fibonacci counts, costs, the invalid-byte error, decode-only copies, stdio bit streams,
// display, the heap helpers, hf_long, and allocation failures while building.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "qvzp/bit_vector.h"
#include "qvzp/hf_ascii.h"
#include "skewed_text.h"

namespace {

// One expected row of a code table. The codeword sits in the low length bits, so {'b', 2, 1}
// stands for the bits 01 and {'c', 1, 1} for the single bit 1.
struct CodeOf {
    unsigned char byte;
    uint32_t length;
    uint32_t codeword;
};

// The sizes of the vectors are expectations too: codes.size() must equal n and numl.size() must
// equal max_length, so a padding symbol needs its own row in codes.
struct TableCase {
    const char *name;
    std::vector<std::pair<unsigned char, uint32_t>> counts;
    // Counted bytes come in ascending byte order whatever order counts lists them in; a padding
    // byte follows them, as in the first case, where 'a' has index 0 and byte 0 has index 1.
    std::vector<CodeOf> codes;          // in symbol index order
    std::vector<uint32_t> numl;         // lengths 1..L
    // The longest codes start at 0, and each shorter length starts at (first + number) / 2 of the
    // next longer one. For "a b c" length 2 starts at 0 with 2 codes, so length 1 starts at (0 +
    // 2) / 2 = 1. A length without codes still has an entry: with four codes of length 2, length 1
    // holds (0 + 4) / 2 = 2.
    std::vector<uint32_t> first_codes;  // lengths 1..L
};

const TableCase kTables[] = {
    {"one byte gets byte 0 as partner", {{'a', 5}}, {{'a', 1, 0}, {0, 1, 1}}, {2}, {0}},
    {"byte 0 alone gets byte 1", {{0, 3}}, {{0, 1, 0}, {1, 1, 1}}, {2}, {0}},
    {"no counts give bytes 0 and 1", {}, {{0, 1, 0}, {1, 1, 1}}, {2}, {0}},
    {"a b c", {{'a', 1}, {'b', 1}, {'c', 2}}, {{'a', 2, 0}, {'b', 2, 1}, {'c', 1, 1}}, {1, 2}, {1, 0}},
    {"equal weights in byte order",
     {{'d', 4}, {'b', 4}, {'c', 4}, {'a', 4}},
     {{'a', 2, 0}, {'b', 2, 1}, {'c', 2, 2}, {'d', 2, 3}},
     {0, 4},
     {2, 0}},
    // Weights 1 2 4 8 16: a chain; the heaviest byte gets the shortest code "1".
    {"chain",
     {{'a', 1}, {'b', 2}, {'c', 4}, {'d', 8}, {'e', 16}},
     {{'a', 4, 0}, {'b', 4, 1}, {'c', 3, 1}, {'d', 2, 1}, {'e', 1, 1}},
     {1, 1, 1, 2},
     {1, 1, 1, 0}},
};

// Bytes not listed keep the count 0, and if a byte is listed twice the later count wins. The
// caller owns the returned code and releases it with free_hf_ascii.
hf_ascii *code_of_counts(const std::vector<std::pair<unsigned char, uint32_t>> &pairs)
{
    uint32_t counts[256] = {};
    for (const auto &[byte, count] : pairs)
        counts[byte] = count;
    return make_hf_code_hf_ascii(counts);
}

using skewed_text::code_of_text;

// Encodes text into a new vector; the bits used in *bits.
bit_vector *encode_text(const std::string &text, const hf_ascii *code, uint32_t *bits)
{
    // Room for only 8 bits at first, so that longer texts make the vector grow while they are
    // being encoded. The caller frees the vector.
    bit_vector *bv = init_bit_vector(8);
    uint32_t position = 0;
    for (unsigned char c : text) {
        const uint32_t length = encode_bv_hf_ascii(bv, position, c, code);
        // A length of 0 means the byte has no code; position would then stay put and the text
        // could no longer be decoded in step. The check is not fatal because a fatal one cannot be
        // used in a function that returns a value.
        EXPECT_GT(length, 0u);
        position += length;
    }
    *bits = position;
    return bv;
}

// The sum is exactly 2^32 when the code is complete, that is, when no bit pattern is left unused:
// lengths 1, 2, 2 give 2^31 + 2^30 + 2^30. It needs 64 bits because 2^32 itself does not fit in
// 32, and max_length must not exceed 32 or the shift count would wrap.
uint64_t kraft_sum(const hf_ascii *code)   // Σ 2^(32-l) over the symbols
{
    uint64_t sum = 0;
    for (uint32_t l = 1; l <= code->max_length; l++)
        sum += uint64_t{code->numl[l]} << (32 - l);
    return sum;
}

TEST(HfAscii, BuildsTheCanonicalTablesOfSmallCounts)
{
    for (const TableCase &c : kTables) {
        SCOPED_TRACE(c.name);
        hf_ascii *code = code_of_counts(c.counts);
        ASSERT_NE(code, nullptr);
        // Both sizes are checked fatally because the loops below index the expected vectors by n
        // and max_length.
        ASSERT_EQ(code->n, c.codes.size());
        ASSERT_EQ(code->max_length, c.numl.size());
        for (uint32_t k = 0; k < code->n; k++) {
            SCOPED_TRACE(k);
            EXPECT_EQ(code->symbols[k], c.codes[k].byte);
            EXPECT_EQ(code->byte_map[c.codes[k].byte], k);
            EXPECT_EQ(code->lengths[k], c.codes[k].length);
            EXPECT_EQ(code->codewords[k], c.codes[k].codeword);
        }
        // No code has length 0, so entry 0 of the per-length arrays is a placeholder; this is why
        // the expected vectors, which begin at length 1, are read at l - 1.
        EXPECT_EQ(code->first_codes[0], QV_NONE);
        EXPECT_EQ(code->numl[0], 0u);
        for (uint32_t l = 1; l <= code->max_length; l++) {
            // The trailing << l adds the length to the failure message; it does not shift
            // anything.
            EXPECT_EQ(code->numl[l], c.numl[l - 1]) << l;
            EXPECT_EQ(code->first_codes[l], c.first_codes[l - 1]) << l;
            // The table of each length lists its symbols in code order.
            for (uint32_t j = 0; j < code->numl[l]; j++)
                EXPECT_EQ(code->codewords[code->symbol_tables[l][j]], code->first_codes[l] + j);
        }
        // The loop over k showed that the n coded bytes map to their indices. Counting the empty
        // entries shows that no other byte maps to anything, which is how the encoder can tell a
        // byte without a code.
        uint32_t unmapped = 0;
        for (uint32_t b = 0; b < 256; b++)
            unmapped += code->byte_map[b] == QV_NONE ? 1 : 0;
        EXPECT_EQ(unmapped, 256 - code->n);
        free_hf_ascii(code);
    }
}

TEST(HfAscii, WritesCodesMostSignificantBitFirst)
{
    hf_ascii *code = code_of_counts({{'a', 1}, {'b', 1}, {'c', 2}});
    // Made with size 0, so the first write already has to make room.
    bit_vector *bv = init_bit_vector(0);
    uint32_t position = 0;
    for (char c : std::string("cab"))
        position += encode_bv_hf_ascii(bv, position, static_cast<unsigned char>(c), code);
    EXPECT_EQ(position, 5u);
    // "cab" is 1, 00, 01: five bits in all. The bit length counts only these, while the three low
    // bits of the byte stay 0, which gives 10001000.
    EXPECT_EQ(bv->bit_length, 5u);
    EXPECT_EQ(bv->bytes[0], 0x88);   // 1 00 01 000
    uint32_t length = 0;
    EXPECT_EQ(encode_hf_ascii(&length, 'b', code), 1u);
    EXPECT_EQ(length, 2u);
    free_bit_vector(bv);
    free_hf_ascii(code);
}

TEST(HfAscii, RoundTripsLargeSkewedText)
{
    const std::string text = skewed_text::make(1 << 20);
    hf_ascii *code = code_of_text(text);
    ASSERT_NE(code, nullptr);
    EXPECT_GT(code->max_length, 12u);   // rare bytes get long codes
    // Every 32-bit pattern then starts with exactly one codeword.
    EXPECT_EQ(kraft_sum(code), uint64_t{1} << 32);
    uint32_t bits = 0;
    bit_vector *bv = encode_text(text, code, &bits);
    // The bound is 8 * 3 / 5 = 4.8 bits a byte on average.
    EXPECT_LT(bits, 8u * text.size() * 3 / 5);   // well below a byte a symbol

    // Byte by byte, keeping the position; the bit counts add up to what was written.
    std::string back(text.size(), '\0');
    uint32_t position = 0;
    for (size_t i = 0; i < text.size(); i++) {
        // The decoder reports the bits it consumed through the last argument, and the caller must
        // add them to reach the next code, as nothing in the stream marks where a code starts.
        uint32_t used = 0;
        back[i] = static_cast<char>(decode_bv_hf_ascii(code, bv, position, &used));
        position += used;
    }
    EXPECT_EQ(position, bits);
    EXPECT_TRUE(back == text);

    // The bulk decoder, from an odd position inside the stream too.
    std::string bulk(text.size(), '\0');
    EXPECT_EQ(decode_bytes_bv_hf_ascii(code, bv, 0, reinterpret_cast<unsigned char *>(bulk.data()),
                                       static_cast<uint32_t>(text.size())),
              bits);
    EXPECT_TRUE(bulk == text);
    // Codes differ in length, so the bit where symbol 1001 starts can only be found by adding up
    // the lengths of the 1001 symbols before it.
    uint32_t skip = 0;
    for (size_t i = 0; i < 1001; i++)
        skip += encode_length_hf_ascii(static_cast<unsigned char>(text[i]), code);
    std::string tail(50, '\0');
    decode_bytes_bv_hf_ascii(code, bv, skip, reinterpret_cast<unsigned char *>(tail.data()), 50);
    EXPECT_EQ(tail, text.substr(1001, 50));
    // Short runs, odd and even: the bulk decoder takes two bytes a step when it can.
    uint32_t prefix_bits = 0;
    for (uint32_t count = 0; count < 7; count++) {
        // One character longer than what is decoded: the extra '#' is a guard that must survive.
        // With count 0 the decoder must return 0 bits and leave the string as "#".
        std::string few(count + 1, '#');
        EXPECT_EQ(decode_bytes_bv_hf_ascii(code, bv, skip, reinterpret_cast<unsigned char *>(few.data()), count),
                  prefix_bits);
        EXPECT_EQ(few, text.substr(1001, count) + "#");   // nothing written past the count
        // Added after the checks, so that in the pass for count the sum covers exactly the first
        // count symbols from text[1001] on.
        prefix_bits += encode_length_hf_ascii(static_cast<unsigned char>(text[1001 + count]), code);
    }

    // The total cost is that of the coded text plus that of the model a decoder needs, so the two
    // parts must add up to it exactly.
    EXPECT_EQ(bitcost_encode_hf_ascii(static_cast<uint32_t>(text.size()),
                                      reinterpret_cast<const unsigned char *>(text.data()), code),
              bits + bitcost_model_for_decode_hf_ascii(code));
    free_bit_vector(bv);
    free_hf_ascii(code);
}

TEST(HfAscii, RoundTripsEveryByteValue)
{
    std::string text;
    // Runs of 1 to 13 copies give each of the 256 bytes a nonzero count while the weights still
    // differ: byte 2 in round 0 gets 1 + 14 % 13 = 2 copies.
    for (int round = 0; round < 3; round++)
        for (int b = 0; b < 256; b++)
            text += std::string(1 + (b * 7 + round) % 13, static_cast<char>(b));
    hf_ascii *code = code_of_text(text);
    ASSERT_EQ(code->n, 256u);
    uint32_t bits = 0;
    bit_vector *bv = encode_text(text, code, &bits);
    std::string back(text.size(), '\0');
    EXPECT_EQ(decode_bytes_bv_hf_ascii(code, bv, 0, reinterpret_cast<unsigned char *>(back.data()),
                                       static_cast<uint32_t>(back.size())),
              bits);
    EXPECT_TRUE(back == text);
    free_bit_vector(bv);
    free_hf_ascii(code);
}

// Fibonacci counts build the deepest tree there is: 40 symbols would need length 39.
TEST(HfAscii, LimitsLengthsTo32KeepingTheCodeComplete)
{
    uint32_t counts[256] = {};
    // The largest count stored is the 40th Fibonacci number, 102334155, and the last sum computed
    // is the 42nd, 267914296, so nothing overflows 32 bits.
    uint32_t a = 1, b = 1;
    for (int s = 0; s < 40; s++) {
        counts['A' + s] = a;
        const uint32_t next = a + b;
        a = b;
        b = next;
    }
    hf_ascii *code = make_hf_code_hf_ascii(counts);
    ASSERT_NE(code, nullptr);
    // Equality rather than an upper bound: a result below 32 would mean that these counts no
    // longer reach the limit.
    EXPECT_EQ(code->max_length, HF_ASCII_MAX_LENGTH);
    // Cutting long codes down to 32 takes up code space that shorter codes must give back. The sum
    // shows that the adjusted lengths neither overfill the space nor leave a gap.
    EXPECT_EQ(kraft_sum(code), uint64_t{1} << 32);
    // Heavier bytes never get longer codes than lighter ones.
    for (int s = 1; s < 40; s++)
        EXPECT_LE(code->lengths[s], code->lengths[s - 1]) << s;
    // Every byte appears three times regardless of its count, so that the codes of the full 32
    // bits are written and read back as well.
    std::string text;
    for (int s = 0; s < 40; s++)
        text += std::string(3, static_cast<char>('A' + s));
    uint32_t bits = 0;
    bit_vector *bv = encode_text(text, code, &bits);
    std::string back(text.size(), '\0');
    decode_bytes_bv_hf_ascii(code, bv, 0, reinterpret_cast<unsigned char *>(back.data()),
                             static_cast<uint32_t>(back.size()));
    EXPECT_EQ(back, text);
    free_bit_vector(bv);
    free_hf_ascii(code);

    // 64-bit counts past what 32-bit weights could add up, and all of one size.
    uint64_t wide[256] = {};
    for (int s = 0; s < 256; s++)
        wide[s] = UINT64_MAX - static_cast<uint64_t>(s);
    hf_ascii *big = make_hf_code_hf_ascii_64(wide);
    ASSERT_NE(big, nullptr);
    // The weights differ by at most 255, so any two together outweigh any single one. The 256
    // symbols therefore pair off level by level into a full tree of depth 8, which holds only if
    // adding such weights does not wrap around.
    EXPECT_EQ(big->max_length, 8u);
    EXPECT_EQ(kraft_sum(big), uint64_t{1} << 32);
    free_hf_ascii(big);
}

TEST(HfAscii, CostsFollowTheTables)
{
    hf_ascii *code = code_of_counts({{'a', 1}, {'b', 1}, {'c', 2}});
    uint32_t counts[256] = {};
    counts['a'] = 10;
    counts['c'] = 5;
    counts['z'] = 100;   // no code: skipped
    // 'a' costs 10 * 2 = 20 bits and 'c' 5 * 1 = 5, so 25 in total; the 100 counts of 'z' add
    // nothing.
    EXPECT_EQ(cost_encode_nb_hf_ascii(counts, code), 10u * 2 + 5u * 1);
    EXPECT_EQ(encode_length_hf_ascii('z', code), 0u);
    // The parts that vary are 16 bytes for each length up to max_length, here 2, and 2 bytes for
    // each of the 3 symbols: 32 + 6 + 1112 = 1150 bytes.
    EXPECT_EQ(bytecost_model_for_decode_hf_ascii(code), 16u * 2 + 2 * 3 + 1112);
    EXPECT_EQ(bitcost_model_for_decode_hf_ascii(code), 8u * (16 * 2 + 2 * 3 + 1112));
    // 72 + 1024 + 8 (symbols) + 16 + 16 (first codes, counts) + 24 (pointers) + 8 (tables) + 16 + 16
    EXPECT_EQ(byte_model_cost_hf_ascii(code), 1200u);
    EXPECT_EQ(bit_model_cost_hf_ascii(code), 9600u);
    hf_ascii *decode_only = cpy_for_decode_hf_ascii(code);
    // The copy has no codewords and no lengths arrays, the last two terms of 16 in the sum above.
    EXPECT_EQ(byte_model_cost_hf_ascii(decode_only), 1200u - 32);
    free_hf_ascii(decode_only);
    free_hf_ascii(code);
}

TEST(HfAscii, RefusesToEncodeAByteWithoutACode)
{
    qv_test::ErrorRecorder errors;
    hf_ascii *code = code_of_counts({{'x', 3}, {'y', 1}});
    bit_vector *bv = init_bit_vector(0);
    EXPECT_EQ(encode_bv_hf_ascii(bv, 0, 'a', code), 0u);
    ASSERT_EQ(errors.count(), 1u);
    EXPECT_EQ(errors.raised()[0].code, QV_ERR_ERROR);
    // The message gives the byte in octal, decimal and hexadecimal: 'a' is 141, 97 and 61.
    EXPECT_EQ(errors.last(), "Invalid character specified (141o / 97d / 61h)\n");
    EXPECT_EQ(bv->bit_length, 0u);
    // Preset to a value other than 0, so that the 0 checked below must have been stored by the
    // call.
    uint32_t length = 7;
    EXPECT_EQ(encode_hf_ascii(&length, 'a', code), 0u);
    EXPECT_EQ(length, 0u);
    free_bit_vector(bv);
    free_hf_ascii(code);
}

// The coders write a code with one word operation and a whole text 32 bits at a time; both
// must leave exactly what writing one bit at a time leaves: the same bytes (bits outside the
// codes untouched), the same bit length and the same buffer size after growth. Codes: a
// skewed text's (lengths 1 to over 12), Fibonacci counts (lengths up to 32) and every byte
// value; starts at every bit of a byte; vectors with room, too small (grown while coding)
// and holding random bits.
enum CodeKind { kSkewed, kFibonacci, kEveryByte };

// Everything that shapes the starting vector of one run; position is the bit where the first code
// goes and may lie beyond both the size and the bit length of the vector.
struct CoderCase {
    const char *name;
    CodeKind kind;
    uint32_t position;
    uint32_t initial_bits;   // the vector's size when made
    bool random_bits;        // filled with random bytes and a bit length first
};

class HfAsciiCoders : public ::testing::TestWithParam<CoderCase> {};

// Returns a code the caller must free and stores in *text bytes that all have a code in it. The
// two count-based kinds draw from the caller's generator, so the order of calls on it decides the
// data.
hf_ascii *code_of_kind(CodeKind kind, std::string *text, std::mt19937 &random)
{
    if (kind == kSkewed) {
        *text = skewed_text::make(3000, 11);
        return code_of_text(*text);
    }
    uint32_t counts[256] = {};
    if (kind == kFibonacci) {
        uint32_t a = 1, b = 1;
        for (int s = 0; s < 40; s++) {
            counts['A' + s] = a;
            const uint32_t next = a + b;
            a = b;
            b = next;
        }
    } else {
        // Adding 1 keeps every count above 0, so all 256 bytes get codes and the text may hold any
        // random byte.
        for (int s = 0; s < 256; s++)
            counts[s] = 1 + random() % 1000;
    }
    hf_ascii *code = make_hf_code_hf_ascii(counts);
    text->clear();
    for (int i = 0; i < 3000; i++) {
        // Bytes are drawn evenly instead of by their counts; otherwise the Fibonacci bytes with
        // the longest codes would hardly ever appear in 3000 draws.
        const unsigned char c = kind == kFibonacci ? static_cast<unsigned char>('A' + random() % 40)
                                                   : static_cast<unsigned char>(random());
        text->push_back(static_cast<char>(c));
    }
    return code;
}

bit_vector *vector_of_case(const CoderCase &c, std::mt19937 &random)
{
    bit_vector *bv = init_bit_vector(c.initial_bits);
    if (c.random_bits) {
        for (uint32_t i = 0; i < bv->byte_size; i++)
            bv->bytes[i] = static_cast<unsigned char>(random());
        // A small bit length over a buffer full of random bits: a coder has to raise it itself,
        // and any stray write to bits outside its codes shows up in the comparison.
        bv->bit_length = 5;
    }
    return bv;
}

// The buffer size is matched as well as the content, since the comparison after coding includes
// byte_size and growth has to start from the same point. The bit length is a separate field and
// must be copied on its own.
bit_vector *copy_of(const bit_vector *bv)
{
    bit_vector *copy = init_bit_vector(0);
    adjust_size_bv(copy, bv->byte_size);
    std::memcpy(copy->bytes, bv->bytes, bv->byte_size);
    copy->bit_length = bv->bit_length;
    return copy;
}

// The plain writer: every bit through set_bit_at_bv, the last one first.
uint32_t encode_bit_by_bit(bit_vector *bv, uint32_t position, unsigned char byte, const hf_ascii *code)
{
    uint32_t length = 0;
    const uint32_t codeword = encode_hf_ascii(&length, byte, code);
    // Taking the farthest bit first lets the vector grow once for the whole code, as a single word
    // write does, instead of in steps that could end at another buffer size. The byte must have a
    // code: with length 0 this would address the bit before position.
    set_bit_at_bv(bv, position + length - 1, static_cast<int32_t>(codeword & 1));
    // The highest codeword bit goes to position itself. For codeword 01 at position 5, bit 6 was
    // set to 1 above and bit 5 gets 0 here. Writing the condition as i + 1 < length avoids
    // subtracting from an unsigned length.
    for (uint32_t i = 0; i + 1 < length; i++)
        set_bit_at_bv(bv, position + i, static_cast<int32_t>((codeword >> (length - 1 - i)) & 1));
    return length;
}

// A size mismatch ends the function before the loop could read past the shorter buffer. The whole
// buffer is compared, beyond the bit length too, so changes outside the codes are found.
void expect_same_vector(const bit_vector *a, const bit_vector *b)
{
    ASSERT_EQ(a->byte_size, b->byte_size);
    EXPECT_EQ(a->bit_length, b->bit_length);
    for (uint32_t i = 0; i < a->byte_size; i++)
        ASSERT_EQ(a->bytes[i], b->bytes[i]) << "byte " << i;
}

TEST_P(HfAsciiCoders, WriteWhatBitByBitWritingWrites)
{
    const CoderCase c = GetParam();
    // The seed comes from the case alone, so a failing case gets the same text, pieces and
    // starting bits on every run.
    std::mt19937 random(c.position * 31 + c.initial_bits + c.kind);
    std::string text;
    hf_ascii *code = code_of_kind(c.kind, &text, random);
    ASSERT_NE(code, nullptr);
    for (int round = 0; round < 12; round++) {
        SCOPED_TRACE(round);
        // Pieces of every short length and a long one, each at the case's start.
        const size_t length = round < 10 ? static_cast<size_t>(round) : text.size() - static_cast<size_t>(round);
        // The + 1 makes the last possible start reachable and keeps the divisor above 0. With a
        // text of 3000 and a piece of 2990 bytes, from runs from 0 to 10.
        const size_t from = random() % (text.size() - length + 1);
        const auto *bytes = reinterpret_cast<const unsigned char *>(text.data()) + from;

        bit_vector *reference = vector_of_case(c, random);
        // Both copies have to be taken before anything is written to reference, because all three
        // vectors must start out equal, random bits included.
        bit_vector *one = copy_of(reference);
        bit_vector *bulk = copy_of(reference);
        uint64_t written = 0;
        for (size_t i = 0; i < length; i++) {
            // The single-code writer and the bit-by-bit writer advance in step, each code starting
            // where the previous one ended; the bulk coder gets the whole piece afterwards and
            // must report the same total.
            const uint32_t at = c.position + static_cast<uint32_t>(written);
            const uint32_t n = encode_bit_by_bit(reference, at, bytes[i], code);
            ASSERT_EQ(encode_bv_hf_ascii(one, at, bytes[i], code), n);
            written += n;
        }
        EXPECT_EQ(encode_bytes_bv_hf_ascii(bulk, c.position, bytes, static_cast<uint32_t>(length), code), written);
        expect_same_vector(one, reference);
        expect_same_vector(bulk, reference);

        std::string back(length, '\0');
        decode_bytes_bv_hf_ascii(code, bulk, c.position, reinterpret_cast<unsigned char *>(back.data()),
                                 static_cast<uint32_t>(length));
        EXPECT_TRUE(back == std::string(reinterpret_cast<const char *>(bytes), length));
        free_bit_vector(reference);
        free_bit_vector(one);
        free_bit_vector(bulk);
    }
    free_hf_ascii(code);
}

// Vectors with plenty of room test writing in place, while those of 0, 8, 16 or 64 bits have to
// grow. The last case starts at bit 70005 of a 64-bit vector, so it also compares the gap before
// the first code. The names become part of the test names and must be unique.
INSTANTIATE_TEST_SUITE_P(
    Cases, HfAsciiCoders,
    ::testing::Values(CoderCase{"skewed_room", kSkewed, 0, 40000, false},
                      CoderCase{"skewed_odd_start_grows", kSkewed, 3, 8, false},
                      CoderCase{"skewed_random_bits", kSkewed, 13, 40000, true},
                      CoderCase{"fibonacci_room", kFibonacci, 7, 200000, true},
                      CoderCase{"fibonacci_grows", kFibonacci, 1, 0, false},
                      CoderCase{"every_byte_random_bits", kEveryByte, 6, 30000, true},
                      CoderCase{"every_byte_grows", kEveryByte, 0, 16, true},
                      CoderCase{"start_past_the_end", kSkewed, 70005, 64, true}),
    [](const ::testing::TestParamInfo<CoderCase> &info) { return std::string(info.param.name); });

// A text with one byte the code lacks is refused whole; a decode-only code codes a text
// through its tables.
TEST(HfAscii, TextCoderRefusesABadByteAndWorksWithoutCodewords)
{
    qv_test::ErrorRecorder errors;
    hf_ascii *code = code_of_counts({{'x', 3}, {'y', 1}});
    bit_vector *bv = init_bit_vector(64);
    // The bad byte comes fourth, after three that can be coded, so a coder that wrote as it went
    // would leave bits behind.
    const unsigned char text[] = {'x', 'y', 'y', 'a', 'x'};
    EXPECT_EQ(encode_bytes_bv_hf_ascii(bv, 0, text, 5, code), 0u);
    ASSERT_EQ(errors.count(), 1u);
    EXPECT_EQ(errors.last(), "Invalid character specified (141o / 97d / 61h)\n");
    EXPECT_EQ(bv->bit_length, 0u);
    for (uint32_t i = 0; i < bv->byte_size; i++)
        ASSERT_EQ(bv->bytes[i], 0u);
    // An empty text also returns 0, so the return value alone does not tell a refusal from having
    // nothing to write.
    EXPECT_EQ(encode_bytes_bv_hf_ascii(bv, 0, text, 0, code), 0u);

    const std::string skewed = skewed_text::make(5000, 5);
    hf_ascii *full = code_of_text(skewed);
    hf_ascii *copy = cpy_for_decode_hf_ascii(full);
    bit_vector *with_codewords = init_bit_vector(8);
    // Made with the same size as with_codewords, since the comparison below includes the buffer
    // size after growth.
    bit_vector *from_tables = init_bit_vector(8);
    const auto *bytes = reinterpret_cast<const unsigned char *>(skewed.data());
    const uint64_t bits = encode_bytes_bv_hf_ascii(with_codewords, 2, bytes, 5000, full);
    EXPECT_EQ(encode_bytes_bv_hf_ascii(from_tables, 2, bytes, 5000, copy), bits);
    expect_same_vector(from_tables, with_codewords);
    free_bit_vector(with_codewords);
    free_bit_vector(from_tables);
    free_hf_ascii(copy);
    free_hf_ascii(full);
    free_bit_vector(bv);
    free_hf_ascii(code);
}

TEST(HfAscii, DecodeOnlyCopyDecodesAndStillEncodes)
{
    const std::string text = skewed_text::make(20000, 3);
    hf_ascii *code = code_of_text(text);
    hf_ascii *copy = cpy_for_decode_hf_ascii(code);
    ASSERT_NE(copy, nullptr);
    // Without these two arrays an encoder has to work out both length and codeword from
    // symbol_tables, first_codes and the like.
    EXPECT_EQ(copy->codewords, nullptr);
    EXPECT_EQ(copy->lengths, nullptr);
    uint32_t bits = 0;
    bit_vector *bv = encode_text(text, copy, &bits);   // codewords found from the tables
    uint32_t full_bits = 0;
    bit_vector *reference = encode_text(text, code, &full_bits);
    ASSERT_EQ(bits, full_bits);
    // The bit count is rounded up to whole bytes, so 9 bits compare 2 bytes. The check of equal
    // bit counts comes first and is fatal, as it fixes how much may be compared.
    EXPECT_EQ(std::memcmp(bv->bytes, reference->bytes, (bits + 7) / 8), 0);
    std::string back(text.size(), '\0');
    decode_bytes_bv_hf_ascii(copy, bv, 0, reinterpret_cast<unsigned char *>(back.data()),
                             static_cast<uint32_t>(back.size()));
    EXPECT_TRUE(back == text);
    free_bit_vector(bv);
    free_bit_vector(reference);
    free_hf_ascii(copy);
    free_hf_ascii(code);
}

TEST(HfAscii, DecodesFromAStdioBitStream)
{
    const std::string text = skewed_text::make(5000, 11);
    hf_ascii *code = code_of_text(text);
    FILE *stream = tmpfile();
    // The writer's state between calls: the byte being filled and the number of bits in it. Both
    // must start at 0 and be passed unchanged from one call to the next.
    unsigned char pending = 0;
    uint32_t count = 0;
    for (unsigned char c : text) {
        uint32_t length;
        const uint32_t codeword = encode_hf_ascii(&length, c, code);
        fput_bit_long(stream, &pending, &count, codeword, length);
    }
    // Bits of an unfinished byte are still held in pending. After 13 bits, one byte is in the
    // stream and 5 bits are here; without this write the last symbols would be lost.
    if (count != 0)
        fwrite(&pending, 1, 1, stream);
    // Besides going back to the start, this is the positioning call that C requires between
    // writing to a stream and reading from it.
    rewind(stream);
    // The reader keeps its own state, the byte in hand and the place in it, because one byte can
    // hold the end of one code and the start of the next.
    unsigned char current = 0;
    uint32_t index = 0;
    std::string back;
    for (size_t i = 0; i < text.size(); i++)
        back += static_cast<char>(getc_decode_hf_ascii(stream, &current, &index, code));
    EXPECT_TRUE(back == text);
    fclose(stream);
    free_hf_ascii(code);
}

TEST(HfAscii, DisplaysSymbolsAndTables)
{
    hf_ascii *code = code_of_counts({{'a', 1}, {'b', 1}, {'c', 2}});
    char *text = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&text, &size);
    display_hf_ascii(out, code);
    // The stream sets text and size when it is flushed or closed, so the buffer may be read only
    // after this; it then belongs to the caller and is released with free.
    fclose(out);
    EXPECT_STREQ(text,
                 "Huffman coding of type HF_ASCII\n"
                 "3 symbols.\n"
                 "char,\tlength,\tcodeword\tbit pattern\n"
                 "a\t2\t0\t00\n"
                 "b\t2\t1\t01\n"
                 "c\t1\t1\t1\n"
                 "numl: 1 2\n"
                 "firstcode:  1 0\n");
    free(text);
    free_hf_ascii(code);
}

// The heap of the length computation: positions 1-based in array[0..n-1], weights behind.
TEST(HfAsciiHeap, BuildsSiftsAndChecksAnIndirectMinHeap)
{
    const uint64_t weights[] = {9, 4, 7, 1, 8, 2};
    const uint32_t n = 6;
    std::vector<uint64_t> array(2 * n);
    for (uint32_t k = 0; k < n; k++) {
        array[n + k] = weights[k];
        // A heap entry is not a weight but the index of one in the same array: at first array[0]
        // is 6 and array[6] is 9. Sifting moves the indices and leaves the weights in place.
        array[k] = n + k;
    }
    testing::internal::CaptureStderr();
    build_indirect_min_heap(array.data(), n);
    EXPECT_EQ(check_min_heap(array.data(), 1, n), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "heap OK\n");
    // Weight 1 lies at index 6 + 3 = 9, so array[0] must now be 9. Two lookups are needed to get
    // from the root to its weight.
    EXPECT_EQ(array[array[0]], 1u);   // the lightest at the root

    std::swap(array[0], array[1]);    // position 2 now lighter than the root
    testing::internal::CaptureStderr();
    EXPECT_EQ(check_min_heap(array.data(), 1, n), 0);
    const std::string report = testing::internal::GetCapturedStderr();
    // Searching backwards from position 0 can match only at the start, so this tests the beginning
    // of the report and leaves the values after it open.
    EXPECT_EQ(report.rfind("Wrong ordering tab[1]=", 0), 0u) << report;

    testing::internal::CaptureStderr();
    display_heap(array.data(), 1, 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "The heap:\n" + std::to_string(array[array[0]]) + " " + std::to_string(array[array[1]]) +
                  " \nPositions:" + std::to_string(array[0]) + " " + std::to_string(array[1]) + " \n");
}

TEST(HfLong, BuildsCanonicalCodesOverALargeAlphabet)
{
    std::vector<uint32_t> counts(1000, 0);
    for (uint32_t s = 0; s < 1000; s += 3)
        counts[s] = 1 + s % 17;
    hf_long *code = make_hf_code_hf_long(counts.data(), 1000);
    ASSERT_NE(code, nullptr);
    // The counted symbols are 0, 3, up to 999, which makes 999 / 3 + 1 = 334.
    EXPECT_EQ(code->n, 334u);
    uint64_t kraft = 0;
    for (uint32_t k = 0; k < code->n; k++) {
        // Fatal because a longer length would make the shift count below wrap around.
        ASSERT_LE(code->lengths[k], HF_ASCII_MAX_LENGTH);
        kraft += uint64_t{1} << (32 - code->lengths[k]);
    }
    EXPECT_EQ(kraft, uint64_t{1} << 32);
    for (uint32_t l = 1; l <= code->max_length; l++)
        for (uint32_t j = 0; j < code->numl[l]; j++)
            EXPECT_EQ(code->codewords[code->symbol_tables[l][j]], code->first_codes[l] + j);
    EXPECT_EQ(code->symbol_map[1], QV_NONE);
    // Indices number only the counted symbols, in ascending order: symbol 0 has index 0, symbol 3
    // has index 1, and the skipped symbol 1 has none.
    EXPECT_EQ(code->symbol_map[3], 1u);
    free_hf_long(code);

    // One counted symbol gets a partner of weight 0, as in hf_ascii.
    std::vector<uint32_t> single(5, 0);
    single[0] = 4;
    hf_long *pair = make_hf_code_hf_long(single.data(), 5);
    EXPECT_EQ(pair->n, 2u);
    EXPECT_EQ(pair->symbol_map[0], 0u);
    // The partner is symbol 1, the lowest one without a count, and it takes the next index after
    // the counted symbol. With two symbols both codes are one bit long.
    EXPECT_EQ(pair->symbol_map[1], 1u);
    EXPECT_EQ(pair->lengths[0], 1u);
    free_hf_long(pair);
}

TEST(HfAscii, BuildingSurvivesEveryAllocationFailure)
{
    const std::string text = skewed_text::make(3000, 5);
    // The text is made outside the lambda, so only the allocations of building the code belong to
    // the tested step. The second argument is the free function that matches what the lambda
    // returns.
    qv_test::run_fault_loop([&] { return code_of_text(text); }, free_hf_ascii);
    // With 300 symbols the alphabet is larger than a byte can hold.
    std::vector<uint32_t> counts(300, 2);
    qv_test::run_fault_loop([&] { return make_hf_code_hf_long(counts.data(), 300); }, free_hf_long);
}

}  // namespace
