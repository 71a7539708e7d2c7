// MD4, MD5, HMAC-MD5 and one-block DES encryption, written after their published
// definitions (RFC 1320, RFC 1321, RFC 2104, FIPS 46-3).
#include "qvhttp/digest_cipher.h"

#include <cstring>
#include <utility>

#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"

namespace {

uint32_t rotate_left_word(uint32_t x, int n)
{
    return (x << n) | (x >> (32 - n));
}

void decode_words(uint32_t *words, const unsigned char *bytes, uint32_t count)
{
    for (uint32_t i = 0; i < count; i++)
        words[i] = uint32_t(bytes[4 * i]) | (uint32_t(bytes[4 * i + 1]) << 8) |
                   (uint32_t(bytes[4 * i + 2]) << 16) | (uint32_t(bytes[4 * i + 3]) << 24);
}

void encode_words(unsigned char *bytes, const uint32_t *words, uint32_t count)
{
    for (uint32_t i = 0; i < count; i++) {
        bytes[4 * i] = (unsigned char)(words[i]);
        bytes[4 * i + 1] = (unsigned char)(words[i] >> 8);
        bytes[4 * i + 2] = (unsigned char)(words[i] >> 16);
        bytes[4 * i + 3] = (unsigned char)(words[i] >> 24);
    }
}

// MD4 and MD5 share their buffering, padding and final step; only the block function differs.
template <typename Context, void (*Transform)(uint32_t *, const unsigned char *)>
void init_md_context(Context *context)
{
    context->count[0] = context->count[1] = 0;
    context->state[0] = 0x67452301;
    context->state[1] = 0xefcdab89;
    context->state[2] = 0x98badcfe;
    context->state[3] = 0x10325476;
}

template <typename Context, void (*Transform)(uint32_t *, const unsigned char *)>
void update_md_context(Context *context, const unsigned char *input, uint32_t length)
{
    uint32_t index = (context->count[0] >> 3) & 0x3F;
    uint32_t low = context->count[0] + (length << 3);
    if (low < context->count[0])
        context->count[1]++;
    context->count[0] = low;
    context->count[1] += length >> 29;
    uint32_t part = 64 - index;
    uint32_t i = 0;
    if (length >= part) {
        memcpy(&context->buffer[index], input, part);
        Transform(context->state, context->buffer);
        for (i = part; i + 63 < length; i += 64)
            Transform(context->state, &input[i]);
        index = 0;
    }
    if (length > i)
        memcpy(&context->buffer[index], &input[i], length - i);
}

template <typename Context, void (*Transform)(uint32_t *, const unsigned char *)>
void final_md_context(unsigned char digest[16], Context *context)
{
    static const unsigned char padding[64] = {0x80};
    unsigned char bits[8];
    encode_words(bits, context->count, 2);
    uint32_t index = (context->count[0] >> 3) & 0x3f;
    uint32_t pad_length = index < 56 ? 56 - index : 120 - index;
    update_md_context<Context, Transform>(context, padding, pad_length);
    update_md_context<Context, Transform>(context, bits, 8);
    encode_words(digest, context->state, 4);
    memset(context, 0, sizeof *context);   // nothing of the input stays behind
}

int check_one_shot_length(const void *bytes, int32_t length)
{
    if (length < 0 || (bytes == nullptr && length > 0)) {
        QV_RAISE(QV_ERR_ERROR, "Invalid digest input (length %d)", length);
        return 0;
    }
    return 1;
}

}  // namespace

// ---------------------------------------------------------------- MD4 (RFC 1320)

void MD4Transform(uint32_t state[4], const unsigned char block[64])
{
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint32_t x[16];
    decode_words(x, block, 16);
    auto f = [](uint32_t u, uint32_t v, uint32_t w) { return (u & v) | (~u & w); };
    auto g = [](uint32_t u, uint32_t v, uint32_t w) { return (u & v) | (u & w) | (v & w); };
    auto h = [](uint32_t u, uint32_t v, uint32_t w) { return u ^ v ^ w; };
    static const int round1_shift[4] = {3, 7, 11, 19};
    static const int round2_shift[4] = {3, 5, 9, 13};
    static const int round3_shift[4] = {3, 9, 11, 15};
    static const int round3_order[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
    uint32_t *regs[4] = {&a, &d, &c, &b};   // the rotation a, d, c, b of each round's steps
    for (int i = 0; i < 16; i++) {
        uint32_t &r = *regs[i % 4];
        uint32_t &s1 = *regs[(i + 1) % 4], &s2 = *regs[(i + 2) % 4], &s3 = *regs[(i + 3) % 4];
        // Steps name (r, s3, s2, s1) as (a, b, c, d) of the RFC's FF(a, b, c, d, ...).
        r = rotate_left_word(r + f(s3, s2, s1) + x[i], round1_shift[i % 4]);
    }
    for (int i = 0; i < 16; i++) {
        uint32_t &r = *regs[i % 4];
        uint32_t &s1 = *regs[(i + 1) % 4], &s2 = *regs[(i + 2) % 4], &s3 = *regs[(i + 3) % 4];
        int k = (i % 4) * 4 + i / 4;
        r = rotate_left_word(r + g(s3, s2, s1) + x[k] + 0x5a827999, round2_shift[i % 4]);
    }
    for (int i = 0; i < 16; i++) {
        uint32_t &r = *regs[i % 4];
        uint32_t &s1 = *regs[(i + 1) % 4], &s2 = *regs[(i + 2) % 4], &s3 = *regs[(i + 3) % 4];
        r = rotate_left_word(r + h(s3, s2, s1) + x[round3_order[i]] + 0x6ed9eba1, round3_shift[i % 4]);
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    memset(x, 0, sizeof x);
}

void MD4Init(md4_context *context)
{
    init_md_context<md4_context, MD4Transform>(context);
}

void MD4Update(md4_context *context, const unsigned char *input, uint32_t length)
{
    update_md_context<md4_context, MD4Transform>(context, input, length);
}

void MD4Final(unsigned char digest[16], md4_context *context)
{
    final_md_context<md4_context, MD4Transform>(digest, context);
}

int general_md4(unsigned char digest[16], const void *bytes, int32_t length)
{
    if (!check_one_shot_length(bytes, length))
        return 0;
    md4_context context;
    MD4Init(&context);
    MD4Update(&context, static_cast<const unsigned char *>(bytes), uint32_t(length));
    MD4Final(digest, &context);
    return 1;
}

// ---------------------------------------------------------------- MD5 (RFC 1321)

namespace {

// T[i] = floor(2^32 * |sin(i + 1)|), and the per-round shifts.
constexpr uint32_t md5_sine_table[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};
constexpr int md5_shifts[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// Step I of the 64, on registers named as the RFC's (a, b, c, d) of that step. Every
// choice is a constant of I, so the steps unroll into straight code.
template <int I>
inline void md5_step(uint32_t &a, uint32_t b, uint32_t c, uint32_t d, const uint32_t *x)
{
    constexpr int round = I / 16;
    uint32_t mix;
    int k;
    if constexpr (round == 0) {
        mix = d ^ (b & (c ^ d));
        k = I;
    } else if constexpr (round == 1) {
        mix = c ^ (d & (b ^ c));
        k = (5 * I + 1) % 16;
    } else if constexpr (round == 2) {
        mix = b ^ c ^ d;
        k = (3 * I + 5) % 16;
    } else {
        mix = c ^ (b | ~d);
        k = (7 * I) % 16;
    }
    a = b + rotate_left_word(a + mix + x[k] + md5_sine_table[I], md5_shifts[round][I % 4]);
}

// Four steps: the registers rotate a, d, c, b as the RFC writes them.
template <int G>
inline void md5_group(uint32_t &a, uint32_t &b, uint32_t &c, uint32_t &d, const uint32_t *x)
{
    md5_step<4 * G>(a, b, c, d, x);
    md5_step<4 * G + 1>(d, a, b, c, x);
    md5_step<4 * G + 2>(c, d, a, b, x);
    md5_step<4 * G + 3>(b, c, d, a, x);
}

template <int... G>
inline void md5_groups(uint32_t &a, uint32_t &b, uint32_t &c, uint32_t &d, const uint32_t *x,
                       std::integer_sequence<int, G...>)
{
    (md5_group<G>(a, b, c, d, x), ...);
}

}  // namespace

void MD5Transform(uint32_t state[4], const unsigned char block[64])
{
    uint32_t x[16];
    decode_words(x, block, 16);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    md5_groups(a, b, c, d, x, std::make_integer_sequence<int, 16>());
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    memset(x, 0, sizeof x);
}

void MD5Init(md5_context *context)
{
    init_md_context<md5_context, MD5Transform>(context);
}

void MD5Update(md5_context *context, const unsigned char *input, uint32_t length)
{
    update_md_context<md5_context, MD5Transform>(context, input, length);
}

void MD5Final(unsigned char digest[16], md5_context *context)
{
    final_md_context<md5_context, MD5Transform>(digest, context);
}

int general_md5(unsigned char digest[16], const void *bytes, int32_t length)
{
    if (!check_one_shot_length(bytes, length))
        return 0;
    md5_context context;
    MD5Init(&context);
    MD5Update(&context, static_cast<const unsigned char *>(bytes), uint32_t(length));
    MD5Final(digest, &context);
    return 1;
}

// ---------------------------------------------------------------- HMAC-MD5 (RFC 2104)

int hmac_md5(unsigned char digest[16], const void *text, uint32_t text_length, const void *key,
             uint32_t key_length)
{
    unsigned char key_digest[16];
    const unsigned char *key_bytes = static_cast<const unsigned char *>(key);
    if (key_length > 64) {
        md5_context long_key;
        MD5Init(&long_key);
        MD5Update(&long_key, key_bytes, key_length);
        MD5Final(key_digest, &long_key);
        key_bytes = key_digest;
        key_length = 16;
    }
    unsigned char inner_pad[64] = {0}, outer_pad[64] = {0};
    if (key_length > 0) {
        memcpy(inner_pad, key_bytes, key_length);
        memcpy(outer_pad, key_bytes, key_length);
    }
    for (int i = 0; i < 64; i++) {
        inner_pad[i] ^= 0x36;
        outer_pad[i] ^= 0x5c;
    }
    md5_context context;
    MD5Init(&context);
    MD5Update(&context, inner_pad, 64);
    MD5Update(&context, static_cast<const unsigned char *>(text), text_length);
    MD5Final(digest, &context);
    MD5Init(&context);
    MD5Update(&context, outer_pad, 64);
    MD5Update(&context, digest, 16);
    MD5Final(digest, &context);
    memset(inner_pad, 0, sizeof inner_pad);
    memset(outer_pad, 0, sizeof outer_pad);
    memset(key_digest, 0, sizeof key_digest);
    return 1;
}

// ---------------------------------------------------------------- DES (FIPS 46-3)

namespace {

// Bit positions count from 1 at the most significant bit, as the standard's tables do.
constexpr unsigned char InitialPermuteMap[64] = {
    58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
    62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
    57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
    61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7,
};
constexpr unsigned char FinalPermuteMap[64] = {
    40, 8, 48, 16, 56, 24, 64, 32, 39, 7, 47, 15, 55, 23, 63, 31,
    38, 6, 46, 14, 54, 22, 62, 30, 37, 5, 45, 13, 53, 21, 61, 29,
    36, 4, 44, 12, 52, 20, 60, 28, 35, 3, 43, 11, 51, 19, 59, 27,
    34, 2, 42, 10, 50, 18, 58, 26, 33, 1, 41, 9,  49, 17, 57, 25,
};
// Permuted choice 1 of the standard names bits of a 64-bit key with parity bits 8, 16, ...;
// re-indexed here to the 56 bits of a 7-byte key (position p becomes p - (p - 1) / 8).
constexpr unsigned char StandardKeyPermute[56] = {
    57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18, 10, 2,  59, 51, 43, 35, 27,
    19, 11, 3,  60, 52, 44, 36, 63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
    14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4,
};
struct key_permute_table {
    unsigned char map[56];
};
constexpr key_permute_table make_key_permute_map()
{
    key_permute_table t{};
    for (int i = 0; i < 56; i++)
        t.map[i] = (unsigned char)(StandardKeyPermute[i] - (StandardKeyPermute[i] - 1) / 8);
    return t;
}
constexpr key_permute_table KeyPermuteMap = make_key_permute_map();
constexpr unsigned char KeyRotation[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};
constexpr unsigned char KeyCompression[48] = {
    14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,  26, 8,  16, 7,  27, 20, 13, 2,
    41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32,
};
constexpr unsigned char DataExpansion[48] = {
    32, 1,  2,  3,  4,  5,  4,  5,  6,  7,  8,  9,  8,  9,  10, 11, 12, 13, 12, 13, 14, 15, 16, 17,
    16, 17, 18, 19, 20, 21, 20, 21, 22, 23, 24, 25, 24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1,
};
constexpr unsigned char SBox[8][64] = {
    {14, 4, 13, 1, 2, 15, 11, 8, 3, 10, 6, 12, 5, 9, 0, 7, 0, 15, 7, 4, 14, 2, 13, 1, 10, 6, 12, 11, 9, 5, 3, 8,
     4, 1, 14, 8, 13, 6, 2, 11, 15, 12, 9, 7, 3, 10, 5, 0, 15, 12, 8, 2, 4, 9, 1, 7, 5, 11, 3, 14, 10, 0, 6, 13},
    {15, 1, 8, 14, 6, 11, 3, 4, 9, 7, 2, 13, 12, 0, 5, 10, 3, 13, 4, 7, 15, 2, 8, 14, 12, 0, 1, 10, 6, 9, 11, 5,
     0, 14, 7, 11, 10, 4, 13, 1, 5, 8, 12, 6, 9, 3, 2, 15, 13, 8, 10, 1, 3, 15, 4, 2, 11, 6, 7, 12, 0, 5, 14, 9},
    {10, 0, 9, 14, 6, 3, 15, 5, 1, 13, 12, 7, 11, 4, 2, 8, 13, 7, 0, 9, 3, 4, 6, 10, 2, 8, 5, 14, 12, 11, 15, 1,
     13, 6, 4, 9, 8, 15, 3, 0, 11, 1, 2, 12, 5, 10, 14, 7, 1, 10, 13, 0, 6, 9, 8, 7, 4, 15, 14, 3, 11, 5, 2, 12},
    {7, 13, 14, 3, 0, 6, 9, 10, 1, 2, 8, 5, 11, 12, 4, 15, 13, 8, 11, 5, 6, 15, 0, 3, 4, 7, 2, 12, 1, 10, 14, 9,
     10, 6, 9, 0, 12, 11, 7, 13, 15, 1, 3, 14, 5, 2, 8, 4, 3, 15, 0, 6, 10, 1, 13, 8, 9, 4, 5, 11, 12, 7, 2, 14},
    {2, 12, 4, 1, 7, 10, 11, 6, 8, 5, 3, 15, 13, 0, 14, 9, 14, 11, 2, 12, 4, 7, 13, 1, 5, 0, 15, 10, 3, 9, 8, 6,
     4, 2, 1, 11, 10, 13, 7, 8, 15, 9, 12, 5, 6, 3, 0, 14, 11, 8, 12, 7, 1, 14, 2, 13, 6, 15, 0, 9, 10, 4, 5, 3},
    {12, 1, 10, 15, 9, 2, 6, 8, 0, 13, 3, 4, 14, 7, 5, 11, 10, 15, 4, 2, 7, 12, 9, 5, 6, 1, 13, 14, 0, 11, 3, 8,
     9, 14, 15, 5, 2, 8, 12, 3, 7, 0, 4, 10, 1, 13, 11, 6, 4, 3, 2, 12, 9, 5, 15, 10, 11, 14, 1, 7, 6, 0, 8, 13},
    {4, 11, 2, 14, 15, 0, 8, 13, 3, 12, 9, 7, 5, 10, 6, 1, 13, 0, 11, 7, 4, 9, 1, 10, 14, 3, 5, 12, 2, 15, 8, 6,
     1, 4, 11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5, 9, 2, 6, 11, 13, 8, 1, 4, 10, 7, 9, 5, 0, 15, 14, 2, 3, 12},
    {13, 2, 8, 4, 6, 15, 11, 1, 10, 9, 3, 14, 5, 0, 12, 7, 1, 15, 13, 8, 10, 3, 7, 4, 12, 5, 6, 11, 0, 14, 9, 2,
     7, 11, 4, 1, 9, 12, 14, 2, 0, 6, 10, 13, 15, 3, 5, 8, 2, 1, 14, 7, 4, 10, 8, 13, 15, 12, 9, 0, 3, 5, 6, 11},
};
constexpr unsigned char PBox[32] = {
    16, 7, 20, 21, 29, 12, 28, 17, 1, 15, 23, 26, 5, 18, 31, 10,
    2,  8, 24, 14, 32, 27, 3,  9, 19, 13, 30, 6, 22, 11, 4,  25,
};

// The bits of input (width bits, right-aligned) chosen by the table, first entry highest.
uint64_t permute_bits(uint64_t input, int width, const unsigned char *table, int count)
{
    uint64_t out = 0;
    for (int i = 0; i < count; i++)
        out = (out << 1) | ((input >> (width - table[i])) & 1);
    return out;
}

}  // namespace

int ecb_encrypt_des(unsigned char output[8], const unsigned char input[8], const unsigned char key[7],
                    int direction)
{
    if (direction == 0) {
        qv_diag_text(QV_DIAG_OUTPUT, "des decryption is not available.\n");
        return 0;
    }
    uint64_t key_bits = 0;
    for (int i = 0; i < 7; i++)
        key_bits = (key_bits << 8) | key[i];
    uint64_t permuted_key = permute_bits(key_bits, 56, KeyPermuteMap.map, 56);
    uint32_t c = uint32_t(permuted_key >> 28) & 0x0fffffff, d = uint32_t(permuted_key) & 0x0fffffff;
    uint64_t subkeys[16];
    for (int round = 0; round < 16; round++) {
        int r = KeyRotation[round];
        c = ((c << r) | (c >> (28 - r))) & 0x0fffffff;
        d = ((d << r) | (d >> (28 - r))) & 0x0fffffff;
        subkeys[round] = permute_bits((uint64_t(c) << 28) | d, 56, KeyCompression, 48);
    }
    uint64_t block = 0;
    for (int i = 0; i < 8; i++)
        block = (block << 8) | input[i];
    block = permute_bits(block, 64, InitialPermuteMap, 64);
    uint32_t left = uint32_t(block >> 32), right = uint32_t(block);
    for (int round = 0; round < 16; round++) {
        uint64_t mixed = permute_bits(right, 32, DataExpansion, 48) ^ subkeys[round];
        uint32_t substituted = 0;
        for (int box = 0; box < 8; box++) {
            uint32_t six = uint32_t(mixed >> (42 - 6 * box)) & 0x3f;
            uint32_t row = ((six >> 4) & 2) | (six & 1), column = (six >> 1) & 0xf;
            substituted = (substituted << 4) | SBox[box][row * 16 + column];
        }
        uint32_t f = uint32_t(permute_bits(substituted, 32, PBox, 32));
        uint32_t next = left ^ f;
        left = right;
        right = next;
    }
    uint64_t preoutput = (uint64_t(right) << 32) | left;   // the halves swap after round 16
    uint64_t result = permute_bits(preoutput, 64, FinalPermuteMap, 64);
    for (int i = 7; i >= 0; i--) {
        output[i] = (unsigned char)result;
        result >>= 8;
    }
    memset(subkeys, 0, sizeof subkeys);
    return 1;
}
