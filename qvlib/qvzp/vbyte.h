// Variable-byte numbers: the byte-aligned code of every posting, document and context list.
// A number takes 1 to 9 bytes, most significant first; the leading one-bits of the first
// byte say how many bytes follow. Two widths agree byte for byte below 2^32: the 64-bit
// coding (1-9 bytes) and the 32-bit one (1-5 bytes, first byte 0xF0-0xFF = 5 bytes).
// No length prefix or terminator is written: a list's count or byte length is the caller's.
#pragma once

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>

struct d_string;
struct dl_tab;

// Longest codes, in bytes: what a single-number encoder may write.
constexpr uint32_t ALPHA_BYTE_MAX_64 = 9;
constexpr uint32_t ALPHA_BYTE_MAX_32 = 5;

// ---------------------------------------------------------------- code lengths
// Length of the code that starts with this byte, in bytes.
inline uint32_t code_length_alpha_byte_64(unsigned char first)   // 1-9
{
    return static_cast<uint32_t>(std::countl_one(first)) + 1;
}
inline uint32_t code_length_alpha_byte_32(unsigned char first)   // 1-5: 0xF0 and above are 5
{
    return first >= 0xF0 ? 5 : static_cast<uint32_t>(std::countl_one(first)) + 1;
}
// Length of a number's 32-bit code: 1 below 2^7, 2 below 2^14, 3 below 2^21, 4 below 2^28, else 5.
inline uint32_t size_long_alpha_byte(uint32_t v)
{
    return v < (1u << 7) ? 1 : v < (1u << 14) ? 2 : v < (1u << 21) ? 3 : v < (1u << 28) ? 4 : 5;
}

// ---------------------------------------------------------------- single numbers
// Encoders write at p, which must have room for the longest code (9 or 5 bytes) or for the
// length the caller knows; they give the code's length. Decoders read exactly the length the
// first byte announces and store the number; they give the bytes read. Neither checks an end:
// the caller's count or byte length guarantees that a whole code lies in its buffer. The
// _bounded decoders take the end instead and give 0 when the code does not fit before it.

namespace qv_alpha_byte {
// The low N bytes of v at p, most significant first.
template <unsigned N> inline void put_tail(unsigned char *p, uint64_t v)
{
    for (unsigned i = 0; i < N; i++)
        p[i] = static_cast<unsigned char>(v >> (8 * (N - 1 - i)));
}
// N bytes at p as one big-endian number.
template <unsigned N> inline uint64_t get_tail(const unsigned char *p)
{
    uint64_t v = 0;
    for (unsigned i = 0; i < N; i++)
        v = v << 8 | p[i];
    return v;
}
}  // namespace qv_alpha_byte

inline uint32_t compress_one_long_alpha_byte_64(unsigned char *p, uint64_t v)   // 1-9
{
    using namespace qv_alpha_byte;
    if (v < (1ull << 7)) {
        p[0] = static_cast<unsigned char>(v);
        return 1;
    }
    if (v < (1ull << 14)) {
        p[0] = static_cast<unsigned char>(0x80 | v >> 8);
        put_tail<1>(p + 1, v);
        return 2;
    }
    if (v < (1ull << 21)) {
        p[0] = static_cast<unsigned char>(0xC0 | v >> 16);
        put_tail<2>(p + 1, v);
        return 3;
    }
    if (v < (1ull << 28)) {
        p[0] = static_cast<unsigned char>(0xE0 | v >> 24);
        put_tail<3>(p + 1, v);
        return 4;
    }
    if (v < (1ull << 35)) {
        p[0] = static_cast<unsigned char>(0xF0 | v >> 32);
        put_tail<4>(p + 1, v);
        return 5;
    }
    if (v < (1ull << 42)) {
        p[0] = static_cast<unsigned char>(0xF8 | v >> 40);
        put_tail<5>(p + 1, v);
        return 6;
    }
    if (v < (1ull << 49)) {
        p[0] = static_cast<unsigned char>(0xFC | v >> 48);
        put_tail<6>(p + 1, v);
        return 7;
    }
    if (v < (1ull << 56)) {
        p[0] = 0xFE;   // the first byte carries no payload from here on
        put_tail<7>(p + 1, v);
        return 8;
    }
    p[0] = 0xFF;
    put_tail<8>(p + 1, v);
    return 9;
}
inline uint32_t compress_one_long_alpha_byte(unsigned char *p, uint64_t v)   // the same
{
    return compress_one_long_alpha_byte_64(p, v);
}

namespace qv_alpha_byte {
// Codes of three bytes or more: rare in lists of gaps, so kept out of the callers' loops.
uint32_t decode_long_code_64(uint64_t *out, const unsigned char *p);
uint32_t decode_long_code_32(uint32_t *out, const unsigned char *p);
// The bounded forms near the end of a buffer, where a whole longest code may not fit.
uint32_t decode_near_end_64(uint64_t *out, const unsigned char *p, const unsigned char *end);
uint32_t decode_near_end_32(uint32_t *out, const unsigned char *p, const unsigned char *end);
}  // namespace qv_alpha_byte

inline uint32_t decompress_one_long_alpha_byte_64(uint64_t *out, const unsigned char *p)   // 1-9
{
    const uint32_t b = p[0];
    if (b < 0x80) [[likely]] {
        *out = b;
        return 1;
    }
    if (b < 0xC0) {
        *out = (b & 0x3F) << 8 | p[1];
        return 2;
    }
    return qv_alpha_byte::decode_long_code_64(out, p);
}
inline uint32_t decompress_one_long_alpha_byte(uint64_t *out, const unsigned char *p)   // the same
{
    return decompress_one_long_alpha_byte_64(out, p);
}

inline uint32_t compress_one_long_alpha_byte_32(unsigned char *p, uint32_t v)   // 1-5
{
    using namespace qv_alpha_byte;
    if (v < (1u << 7)) {
        p[0] = static_cast<unsigned char>(v);
        return 1;
    }
    if (v < (1u << 14)) {
        p[0] = static_cast<unsigned char>(0x80 | v >> 8);
        put_tail<1>(p + 1, v);
        return 2;
    }
    if (v < (1u << 21)) {
        p[0] = static_cast<unsigned char>(0xC0 | v >> 16);
        put_tail<2>(p + 1, v);
        return 3;
    }
    if (v < (1u << 28)) {
        p[0] = static_cast<unsigned char>(0xE0 | v >> 24);
        put_tail<3>(p + 1, v);
        return 4;
    }
    p[0] = 0xF0;   // the whole number follows; agrees with the 64-bit code below 2^32
    put_tail<4>(p + 1, v);
    return 5;
}
inline uint32_t compress_one_long_alpha_byte_8_3_00(unsigned char *p, uint32_t v)   // the same
{
    return compress_one_long_alpha_byte_32(p, v);
}
// The length is chosen from the whole number with the 32-bit bounds; the 5-byte form holds
// its low 32 bits, so only numbers below 2^32 come back unchanged.
inline uint32_t compress_one_long_alpha_byte_20050105(unsigned char *p, uint64_t v)   // 1-5
{
    if (v < (1u << 28))
        return compress_one_long_alpha_byte_32(p, static_cast<uint32_t>(v));
    p[0] = 0xF0;
    qv_alpha_byte::put_tail<4>(p + 1, v);   // the low 32 bits, even when they alone are small
    return 5;
}

inline uint32_t decompress_one_long_alpha_byte_32(uint32_t *out, const unsigned char *p)   // 1-5
{
    const uint32_t b = p[0];
    if (b < 0x80) [[likely]] {
        *out = b;
        return 1;
    }
    if (b < 0xC0) {
        *out = (b & 0x3F) << 8 | p[1];
        return 2;
    }
    return qv_alpha_byte::decode_long_code_32(out, p);
}

namespace qv_alpha_byte {
// By the top five bits of a code's first byte (32-bit coding): its length, how far its
// eight bytes read big-endian shift down to it, and the value bits it keeps (the 5-byte
// form: the four bytes after the first). One index, three loads side by side.
struct wide_code {
    unsigned char length[32];
    unsigned char shift[32];
    uint32_t mask[32];
    constexpr wide_code() : length{}, shift{}, mask{}
    {
        for (uint32_t top = 0; top < 32; top++) {
            const uint32_t n = top < 16 ? 1 : top < 24 ? 2 : top < 28 ? 3 : top < 30 ? 4 : 5;
            length[top] = static_cast<unsigned char>(n);
            shift[top] = static_cast<unsigned char>(64 - 8 * n);
            mask[top] = n == 5 ? 0xFFFFFFFFu : (1u << (7 * n)) - 1;
        }
    }
};
inline constexpr wide_code kWideCode32;
}  // namespace qv_alpha_byte

// The 32-bit decoder where at least eight bytes may be read from p: one load and no branch
// on the length, which mixed lengths would mispredict. The bytes read (1-5).
[[gnu::always_inline]] inline uint32_t decompress_one_long_alpha_byte_32_wide(uint32_t *out, const unsigned char *p)
{
    uint64_t word;
    __builtin_memcpy(&word, p, 8);
    if constexpr (std::endian::native == std::endian::little)
        word = __builtin_bswap64(word);   // the first byte on top
    const auto top = static_cast<uint32_t>(word >> 59);   // the first byte's top five bits
    *out = static_cast<uint32_t>(word >> qv_alpha_byte::kWideCode32.shift[top]) & qv_alpha_byte::kWideCode32.mask[top];
    return qv_alpha_byte::kWideCode32.length[top];
}

// Bounded forms: the bytes read, or 0 (nothing stored) when p is at or past end or the code
// announced by its first byte runs past end.
inline uint32_t decompress_one_long_alpha_byte_64_bounded(uint64_t *out, const unsigned char *p,
                                                          const unsigned char *end)
{
    if (end - p >= static_cast<std::ptrdiff_t>(ALPHA_BYTE_MAX_64)) [[likely]]
        return decompress_one_long_alpha_byte_64(out, p);
    return qv_alpha_byte::decode_near_end_64(out, p, end);
}
inline uint32_t decompress_one_long_alpha_byte_32_bounded(uint32_t *out, const unsigned char *p,
                                                          const unsigned char *end)
{
    if (end - p >= static_cast<std::ptrdiff_t>(ALPHA_BYTE_MAX_32)) [[likely]]
        return decompress_one_long_alpha_byte_32(out, p);
    return qv_alpha_byte::decode_near_end_32(out, p, end);
}

// ---------------------------------------------------------------- arrays
// Encoders grow the string's buffer to at least 9 × count (64-bit) or 5 × count (32-bit)
// bytes, one more for the terminator's place (content kept, never shrunk), write every code
// from the buffer's first byte and give the bytes written. The string's length is left to
// the caller. 0 for no numbers, and 0 with nothing written when the buffer could not grow.
uint64_t compress_long_alpha_byte_64(d_string *s, const uint64_t *values, uint64_t count);
uint64_t compress_long_alpha_byte(d_string *s, const uint64_t *values, uint64_t count);   // the same
uint64_t compress_long_alpha_byte_32(d_string *s, const uint32_t *values, uint32_t count);
uint64_t compress_long_alpha_byte_8_3_00(d_string *s, const uint32_t *values, uint32_t count);     // the same
uint64_t compress_long_alpha_byte_20040105(d_string *s, const uint32_t *values, uint32_t count);   // the same

// Running sums of differences of the 32-bit coding, the run decoder of long position lists:
// decodes numbers at *p, adding each to *running and storing the sum, into values[0 ..
// count-1], eight at a time with SSSE3 (runs of one- and two-byte codes laid out by one
// shuffle), while eight or more are due and sixteen bytes may be read before end. Moves *p
// and *running past them and gives the numbers decoded: 0 where the CPU lacks SSSE3, or
// below eight numbers; the caller decodes the rest one at a time.
uint32_t decode_differences_run_alpha_byte_32(uint32_t *values, uint32_t count, const unsigned char **p,
                                              const unsigned char *end, uint32_t *running);
// The same for runs of any length, whole, where values has room for count + 7 entries (the
// entries past count are scratch): windows of sixteen bytes with SSSE3, up to eight numbers
// each and never more than are due, then one load per number while eight bytes remain,
// then the checked single decoder; the same numbers one at a time on a CPU without SSSE3.
// Never reads at or past end. The numbers decoded: count, or fewer when a code does not end
// by end.
uint32_t decode_differences_padded_alpha_byte_32(uint32_t *values, uint32_t count, const unsigned char **p,
                                                 const unsigned char *end, uint32_t *running);
// Its plain form for a list at p whose running sums start from 0, one number at a time:
// what a CPU without SSSE3 runs (and what tests compare with). The address after the numbers
// decoded; entries of numbers cut by end are left as they were.
const unsigned char *read_differences_padded_plain_alpha_byte_32(const unsigned char *p, uint32_t count,
                                                                 uint32_t *values, const unsigned char *end);
namespace qv_alpha_byte {
using read_padded_form = const unsigned char *(const unsigned char *, uint32_t, uint32_t *, const unsigned char *);
// The form the CPU runs, chosen on the first call: no check per list.
extern std::atomic<read_padded_form *> read_padded;
}  // namespace qv_alpha_byte
// The same with SSSE3 where the CPU has it, the form of a posting's positions: short lists
// take two windows without a loop.
inline const unsigned char *read_differences_padded_alpha_byte_32(const unsigned char *p, uint32_t count,
                                                                  uint32_t *values, const unsigned char *end)
{
    return qv_alpha_byte::read_padded.load(std::memory_order_relaxed)(p, count, values, end);
}
// The run decoder's numbers one at a time, from values[i] on, while eight bytes may be
// read: what follows the run decoder, and all of it on a CPU without SSSE3. The next
// number's index.
[[gnu::always_inline]] inline uint32_t decode_differences_wide_alpha_byte_32(uint32_t *values, uint32_t i, uint32_t count,
                                                      const unsigned char **p, const unsigned char *end,
                                                      uint32_t *running)
{
    const unsigned char *at = *p;
    uint32_t sum = *running;
    for (; i < count && end - at >= 8; i++) {
        uint32_t step;
        at += decompress_one_long_alpha_byte_32_wide(&step, at);
        sum += step;
        values[i] = sum;
    }
    *p = at;
    *running = sum;
    return i;
}

// Decodes count numbers of the 32-bit coding into entries 0 to count-1 of the table, grown
// first when smaller (its own growth rule). The bytes read; 0 for count 0, and 0 with nothing
// decoded when the table could not grow. Like the single decoders, it trusts that count
// whole codes lie at p.
uint64_t decompress_alpha_byte(dl_tab *table, uint32_t count, const unsigned char *p);
// The same, never reading at or past end: 0 with "Truncated number list: %u numbers
// announced, %u found" (code 0) when the count-th code does not end by end (entries already
// decoded are kept), or when the table could not grow.
uint64_t decompress_alpha_byte_bounded(dl_tab *table, uint32_t count, const unsigned char *p,
                                       const unsigned char *end);
