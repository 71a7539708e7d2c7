// Variable-byte numbers: the array encoders and decoders. The single-number codes are
// inline in the header so that list walkers compile them into their own loops.
#include "qvzp/vbyte.h"

#include <bit>
#include <cstddef>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#include <tmmintrin.h>
#endif

#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"

using qv_alpha_byte::get_tail;

// ---------------------------------------------------------------- long codes

namespace qv_alpha_byte {

uint32_t decode_long_code_64(uint64_t *out, const unsigned char *p)
{
    const uint64_t b = p[0];
    switch (code_length_alpha_byte_64(p[0])) {
    case 1:
        *out = b;
        return 1;
    case 2:
        *out = (b & 0x3F) << 8 | get_tail<1>(p + 1);
        return 2;
    case 3:
        *out = (b & 0x1F) << 16 | get_tail<2>(p + 1);
        return 3;
    case 4:
        *out = (b & 0x0F) << 24 | get_tail<3>(p + 1);
        return 4;
    case 5:
        *out = (b & 0x07) << 32 | get_tail<4>(p + 1);
        return 5;
    case 6:
        *out = (b & 0x03) << 40 | get_tail<5>(p + 1);
        return 6;
    case 7:
        *out = (b & 0x01) << 48 | get_tail<6>(p + 1);
        return 7;
    case 8:
        *out = get_tail<7>(p + 1);   // 0xFE carries no payload
        return 8;
    default:
        *out = get_tail<8>(p + 1);   // 0xFF
        return 9;
    }
}

uint32_t decode_long_code_32(uint32_t *out, const unsigned char *p)
{
    const uint32_t b = p[0];
    switch (code_length_alpha_byte_32(p[0])) {
    case 1:
        *out = b;
        return 1;
    case 2:
        *out = (b & 0x3F) << 8 | p[1];
        return 2;
    case 3:
        *out = (b & 0x1F) << 16 | static_cast<uint32_t>(get_tail<2>(p + 1));
        return 3;
    case 4:
        *out = (b & 0x0F) << 24 | static_cast<uint32_t>(get_tail<3>(p + 1));
        return 4;
    default:
        *out = static_cast<uint32_t>(get_tail<4>(p + 1));   // low bits of the first byte ignored
        return 5;
    }
}

uint32_t decode_near_end_64(uint64_t *out, const unsigned char *p, const unsigned char *end)
{
    if (p >= end || code_length_alpha_byte_64(p[0]) > static_cast<uint64_t>(end - p))
        return 0;
    return decompress_one_long_alpha_byte_64(out, p);
}

uint32_t decode_near_end_32(uint32_t *out, const unsigned char *p, const unsigned char *end)
{
    if (p >= end || code_length_alpha_byte_32(p[0]) > static_cast<uint64_t>(end - p))
        return 0;
    return decompress_one_long_alpha_byte_32(out, p);
}

}  // namespace qv_alpha_byte

namespace {

// Grows the buffer for count codes of at most max bytes each, plus the terminator's place
// that a caller setting the length from our result will expect.
bool make_room(d_string *s, uint64_t count, uint32_t max)
{
    const uint64_t needed = count * max + 1;
    return s->capacity >= needed || d_string_adjust_size(s, needed) != 0;
}

template <class Value, class Encode>
uint64_t compress_all(d_string *s, const Value *values, uint64_t count, uint32_t max, Encode encode)
{
    if (count == 0 || !make_room(s, count, max))
        return 0;
    auto *out = reinterpret_cast<unsigned char *>(s->buff);
    unsigned char *p = out;
    for (uint64_t i = 0; i < count; i++)
        p += encode(p, values[i]);
    return static_cast<uint64_t>(p - out);
}

// Eight bytes at p as one big-endian number.
inline uint64_t load_big_endian_64(const unsigned char *p)
{
    uint64_t word;
    std::memcpy(&word, p, 8);
    if constexpr (std::endian::native == std::endian::little)
        word = __builtin_bswap64(word);
    return word;
}

// The number of an n-byte code of the 32-bit coding that starts with head, from the eight
// bytes at the code (big-endian): no branch on the length, which mixed lengths would
// mispredict.
inline uint32_t value_of_code_32(unsigned char head, uint32_t n, uint64_t word)
{
    const uint64_t code = word >> (64 - 8 * n);   // the n bytes of the code
    return head >= 0xF0 ? static_cast<uint32_t>(code)   // the four bytes after the head
                        : static_cast<uint32_t>(code & ((uint64_t{1} << (7 * n)) - 1));
}

// One code of the 32-bit coding at p, where at least eight bytes may be read: one load.
inline uint32_t decode_from_word_32(uint32_t *out, const unsigned char *p)
{
    return decompress_one_long_alpha_byte_32_wide(out, p);
}

// Eight bytes at p in memory order, the first in the low byte.
inline uint64_t load_little_endian_64(const unsigned char *p)
{
    uint64_t word;
    std::memcpy(&word, p, 8);
    if constexpr (std::endian::native == std::endian::big)
        word = __builtin_bswap64(word);
    return word;
}

// The eight bytes of word, first byte first, as eight numbers at out.
inline void widen_8(int32_t *out, uint64_t word)
{
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i bytes = _mm_unpacklo_epi8(_mm_cvtsi64_si128(static_cast<long long>(word)), zero);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi16(bytes, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 4), _mm_unpackhi_epi16(bytes, zero));
#else
    for (int j = 0; j < 8; j++)
        out[j] = static_cast<int32_t>((word >> (8 * j)) & 0xFF);
#endif
}

constexpr uint64_t kHeadBits = 0x8080808080808080ull;   // the high bit of each byte of a word

// Decodes up to count numbers into out and moves *cursor past them; stops early only in
// the bounded form, when the next code does not end by end. The numbers decoded.
// Most gaps take one byte, so sixteen bytes are read at once, as two words, and written out
// as sixteen numbers; the high bits of the words say how many of them were one-byte codes.
// Sixteen rather than eight make the all-short case rare enough that its branch is mostly
// foreseen: in long lists a mispredicted branch, not memory, is what a number costs. The
// longer code after the short ones takes its length from its head in the same words, picked
// without a branch, so where the next window starts waits on no second load; its number
// takes one more load. This runs while twenty-four bytes surely belong to the list (as many
// numbers still due, or bytes before end), so that the loads and the sixteen numbers written
// stay inside the list and the table. Then one number at a time, predicting one-byte codes,
// while eight bytes remain, and the checked decoder last.
template <bool Bounded>
uint32_t decode_32(int32_t *out, uint32_t count, const unsigned char **cursor, const unsigned char *end)
{
    const unsigned char *p = *cursor;
    uint32_t i = 0;
    while (count - i >= 24 && (!Bounded || end - p >= 24)) {
        const uint64_t first = load_little_endian_64(p), second = load_little_endian_64(p + 8);
        widen_8(out + i, first);
        widen_8(out + i + 8, second);
        const uint64_t heads_first = first & kHeadBits, heads_second = second & kHeadBits;
        if ((heads_first | heads_second) == 0) {
            p += 16;
            i += 16;
            continue;
        }
        const auto in_first = static_cast<uint32_t>(std::countr_zero(heads_first)) >> 3;
        const auto in_second = static_cast<uint32_t>(std::countr_zero(heads_second)) >> 3;
        const uint64_t word = heads_first != 0 ? first : second;
        const uint32_t in_word = heads_first != 0 ? in_first : in_second;
        const uint32_t ones = heads_first != 0 ? in_first : 8 + in_second;
        const auto head = static_cast<unsigned char>(word >> (8 * in_word));
        const uint32_t n = code_length_alpha_byte_32(head);
        out[i + ones] = static_cast<int32_t>(value_of_code_32(head, n, load_big_endian_64(p + ones)));
        p += ones + n;
        i += ones + 1;
    }
    for (; i < count && (Bounded ? end - p >= 8 : count - i >= 8); i++) {
        uint32_t v = p[0];
        if (v < 0x80) [[likely]]
            p++;
        else
            p += decode_from_word_32(&v, p);
        out[i] = static_cast<int32_t>(v);
    }
    for (; i < count; i++) {
        uint32_t v;
        const uint32_t n = Bounded ? qv_alpha_byte::decode_near_end_32(&v, p, end)
                                   : decompress_one_long_alpha_byte_32(&v, p);
        if (n == 0)
            break;
        out[i] = static_cast<int32_t>(v);
        p += n;
    }
    *cursor = p;
    return i;
}

bool make_entries(dl_tab *table, uint32_t count)
{
    return table->size >= count || dl_tab_adjust_size(table, count) != 0;
}

}  // namespace

uint64_t compress_long_alpha_byte_64(d_string *s, const uint64_t *values, uint64_t count)
{
    return compress_all(s, values, count, ALPHA_BYTE_MAX_64, compress_one_long_alpha_byte_64);
}

uint64_t compress_long_alpha_byte(d_string *s, const uint64_t *values, uint64_t count)
{
    return compress_long_alpha_byte_64(s, values, count);
}

uint64_t compress_long_alpha_byte_32(d_string *s, const uint32_t *values, uint32_t count)
{
    return compress_all(s, values, count, ALPHA_BYTE_MAX_32, compress_one_long_alpha_byte_32);
}

uint64_t compress_long_alpha_byte_8_3_00(d_string *s, const uint32_t *values, uint32_t count)
{
    return compress_long_alpha_byte_32(s, values, count);
}

uint64_t compress_long_alpha_byte_20040105(d_string *s, const uint32_t *values, uint32_t count)
{
    return compress_long_alpha_byte_32(s, values, count);
}

uint64_t decompress_alpha_byte(dl_tab *table, uint32_t count, const unsigned char *p)
{
    if (count == 0 || !make_entries(table, count))
        return 0;
    const unsigned char *cursor = p;
    decode_32<false>(table->values, count, &cursor, nullptr);
    return static_cast<uint64_t>(cursor - p);
}

uint64_t decompress_alpha_byte_bounded(dl_tab *table, uint32_t count, const unsigned char *p,
                                       const unsigned char *end)
{
    if (count == 0 || !make_entries(table, count))
        return 0;
    const unsigned char *cursor = p;
    const uint32_t found = decode_32<true>(table->values, count, &cursor, end);
    if (found < count) {
        QV_RAISE(QV_ERR_ERROR, "Truncated number list: %u numbers announced, %u found", count, found);
        return 0;
    }
    return static_cast<uint64_t>(cursor - p);
}

// ---------------------------------------------------------------- runs of differences

namespace {

// The numbers from values[i] on with the checked single decoder, never reading at or past
// end: the next number's index (count, or the first whose code does not end by end).
inline uint32_t decode_rest_bounded(uint32_t *values, uint32_t i, uint32_t count, const unsigned char **p,
                                    const unsigned char *end, uint32_t *running)
{
    const unsigned char *at = *p;
    uint32_t sum = *running;
    for (; i < count; i++) {
        uint32_t step;
        const uint32_t n = decompress_one_long_alpha_byte_32_bounded(&step, at, end);
        if (n == 0)
            break;
        at += n;
        values[i] = sum += step;
    }
    *p = at;
    *running = sum;
    return i;
}

#if defined(__x86_64__) || defined(__i386__)

// How eight bytes split into one- and two-byte codes, read from their high bits alone: a
// byte with it set starts a two-byte code (if the byte after it is in the eight), else a
// one-byte one. The shuffle puts code k into 16-bit lane k, high byte first byte; a start
// that is really 11xxxxxx (three bytes or more) is caught by the caller from bit 6.
struct run_layout {
    unsigned char shuffle[16];
    unsigned char count;             // whole codes among the eight bytes
    unsigned char two_byte_starts;   // bit b: a two-byte code starts at byte b
    unsigned char ends[8];           // k: the bytes of the first k + 1 codes
};

constexpr run_layout layout_of(uint32_t high)
{
    run_layout l{};
    for (unsigned char &s : l.shuffle)
        s = 0x80;   // pshufb writes zero
    uint32_t at = 0, lane = 0;
    while (at < 8) {
        if ((high >> at & 1) == 0) {
            l.shuffle[2 * lane] = static_cast<unsigned char>(at);
            at += 1;
        } else if (at + 1 < 8) {
            l.shuffle[2 * lane] = static_cast<unsigned char>(at + 1);
            l.shuffle[2 * lane + 1] = static_cast<unsigned char>(at);
            l.two_byte_starts = static_cast<unsigned char>(l.two_byte_starts | 1u << at);
            at += 2;
        } else {
            break;   // a two-byte code cut by the window's end waits for the next window
        }
        l.ends[lane] = static_cast<unsigned char>(at);
        lane++;
    }
    l.count = static_cast<unsigned char>(lane);
    return l;
}

struct run_layouts {
    run_layout by_high[256];
    constexpr run_layouts() : by_high{}
    {
        for (uint32_t high = 0; high < 256; high++)
            by_high[high] = layout_of(high);
    }
};

constexpr run_layouts kRunLayouts;

// One window: lays out the codes among the eight bytes at p, at most due of them, as their
// running sums from running into values[0 .. 7] (the lanes past the codes taken repeat the
// last sum: scratch). Gives the bytes taken and the codes in *taken; *wide is set when one
// of them is three bytes or more, which the shuffle cannot lay out (values then unusable).
// Sixteen bytes must be readable at p.
[[gnu::always_inline]] __attribute__((target("ssse3"))) inline uint32_t
decode_window_ssse3(uint32_t *values, uint32_t due, const unsigned char *p, uint32_t running, uint32_t *taken,
                    bool *wide)
{
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    const auto high = static_cast<uint32_t>(_mm_movemask_epi8(bytes)) & 0xFF;
    const run_layout &l = kRunLayouts.by_high[high];
    const uint32_t take = l.count < due ? l.count : due;
    const uint32_t consumed = l.ends[take - 1];
    // Bit 6 of each byte: set on a start of three bytes or more; only the starts of the
    // codes taken count.
    const auto bit6 = static_cast<uint32_t>(_mm_movemask_epi8(_mm_slli_epi16(bytes, 1))) & 0xFF;
    *wide = (bit6 & l.two_byte_starts & ((1u << consumed) - 1)) != 0;
    const __m128i zero = _mm_setzero_si128();
    const __m128i value_bits = _mm_set1_epi16(0x3FFF);   // drops a two-byte code's "10"
    const __m128i lanes = _mm_and_si128(
        _mm_shuffle_epi8(bytes, _mm_loadu_si128(reinterpret_cast<const __m128i *>(l.shuffle))), value_bits);
    __m128i low = _mm_unpacklo_epi16(lanes, zero);
    __m128i upper = _mm_unpackhi_epi16(lanes, zero);
    // Running sums inside each half, then carried in.
    low = _mm_add_epi32(low, _mm_slli_si128(low, 4));
    low = _mm_add_epi32(low, _mm_slli_si128(low, 8));
    low = _mm_add_epi32(low, _mm_set1_epi32(static_cast<int>(running)));
    upper = _mm_add_epi32(upper, _mm_slli_si128(upper, 4));
    upper = _mm_add_epi32(upper, _mm_slli_si128(upper, 8));
    upper = _mm_add_epi32(upper, _mm_shuffle_epi32(low, 0xFF));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(values), low);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(values + 4), upper);
    *taken = take;
    return consumed;
}

// Padded: values has room for seven entries past count, so that every window may store
// its eight lanes and runs of any length go through it; else eight or more must be due.
// A window takes at most the codes still due, so the bytes after the list are never taken.
template <bool Padded>
__attribute__((target("ssse3"))) uint32_t decode_runs_ssse3(uint32_t *values, uint32_t count,
                                                            const unsigned char **cursor,
                                                            const unsigned char *end, uint32_t *running)
{
    const unsigned char *p = *cursor;
    uint32_t sum = *running;
    uint32_t i = 0;
    while ((Padded ? i < count : count - i >= 8) && end - p >= 16) {
        uint32_t take;
        bool wide;
        const uint32_t consumed = decode_window_ssse3(values + i, count - i, p, sum, &take, &wide);
        if (wide) {
            uint32_t step;
            p += decompress_one_long_alpha_byte_32_wide(&step, p);
            sum += step;
            values[i++] = sum;
            continue;
        }
        sum = values[i + take - 1];
        i += take;
        p += consumed;
    }
    *cursor = p;
    *running = sum;
    return i;
}

// The padded decoder with SSSE3: window by window, then one at a time. Out of line, so that
// the short case keeps a small frame.
[[gnu::noinline]] __attribute__((target("ssse3"))) uint32_t decode_padded_long_ssse3(uint32_t *values, uint32_t count,
                                                                                   const unsigned char **cursor,
                                                                                   const unsigned char *end,
                                                                                   uint32_t *running)
{
    uint32_t i = decode_runs_ssse3<true>(values, count, cursor, end, running);
    i = decode_differences_wide_alpha_byte_32(values, i, count, cursor, end, running);
    return decode_rest_bounded(values, i, count, cursor, end, running);
}

// The padded decoder with SSSE3 on a list that starts at p with running sums from 0. Short
// lists, the positions of most postings, take two windows without a loop (a loop's exit, on
// a varying count, mispredicts); longer ones, and short ones with a wide code or near end,
// go through the general form. The address after the numbers decoded.
__attribute__((target("ssse3"))) const unsigned char *read_padded_ssse3(const unsigned char *p, uint32_t count,
                                                                        uint32_t *values, const unsigned char *end)
{
    if (count != 0 && count <= 16 && end - p >= 32) {
        uint32_t first, second = 0;
        bool wide_first, wide_second = false;
        const uint32_t consumed = decode_window_ssse3(values, count, p, 0, &first, &wide_first);
        uint32_t more = 0;
        if (first < count)
            more = decode_window_ssse3(values + first, count - first, p + consumed, values[first - 1], &second,
                                       &wide_second);
        if (!wide_first && !wide_second && first + second == count)
            return p + consumed + more;
    }
    uint32_t running = 0;
    decode_padded_long_ssse3(values, count, &p, end, &running);
    return p;
}

// Read once at start (false until then: the plain paths give the same numbers).
const bool kHasSsse3 = (__builtin_cpu_init(), __builtin_cpu_supports("ssse3") != 0);

inline bool has_ssse3()
{
    return kHasSsse3;
}

#endif

}  // namespace

uint32_t decode_differences_run_alpha_byte_32(uint32_t *values, uint32_t count, const unsigned char **p,
                                              const unsigned char *end, uint32_t *running)
{
#if defined(__x86_64__) || defined(__i386__)
    if (count >= 8 && has_ssse3())
        return decode_runs_ssse3<false>(values, count, p, end, running);
#else
    (void)values;
    (void)p;
    (void)end;
    (void)running;
#endif
    (void)count;
    return 0;
}

uint32_t decode_differences_padded_alpha_byte_32(uint32_t *values, uint32_t count, const unsigned char **p,
                                                 const unsigned char *end, uint32_t *running)
{
#if defined(__x86_64__) || defined(__i386__)
    if (count != 0 && has_ssse3())
        return decode_padded_long_ssse3(values, count, p, end, running);
#endif
    const uint32_t i = decode_differences_wide_alpha_byte_32(values, 0, count, p, end, running);
    return decode_rest_bounded(values, i, count, p, end, running);
}

const unsigned char *read_differences_padded_plain_alpha_byte_32(const unsigned char *p, uint32_t count,
                                                                 uint32_t *values, const unsigned char *end)
{
    uint32_t running = 0;
    const uint32_t i = decode_differences_wide_alpha_byte_32(values, 0, count, &p, end, &running);
    decode_rest_bounded(values, i, count, &p, end, &running);
    return p;
}

namespace qv_alpha_byte {

namespace {

read_padded_form *choose_read_padded()
{
#if defined(__x86_64__) || defined(__i386__)
    if (__builtin_cpu_supports("ssse3"))
        return read_padded_ssse3;
#endif
    return read_differences_padded_plain_alpha_byte_32;
}

// The first call chooses the form the CPU runs and puts it in its place for every later one.
const unsigned char *read_padded_first(const unsigned char *p, uint32_t count, uint32_t *values,
                                       const unsigned char *end)
{
    read_padded_form *form = choose_read_padded();
    read_padded.store(form, std::memory_order_relaxed);
    return form(p, count, values, end);
}

}  // namespace

std::atomic<read_padded_form *> read_padded{read_padded_first};

}  // namespace qv_alpha_byte
