// Gamma and delta codes, the unary and binary codes beneath them, their files and their
// code_o kinds. The two codes differ only in the bare code of a magnitude; everything above
// it (flags, signs, costs, exactness checks, the text tools) is one template over both.
#include "qvzp/gamma_delta.h"

#include <bit>
#include <cassert>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/dl_tab.h"
#include "qvstd/mem_image.h"
#include "qvstd/pup_exception.h"
#include "qvzp/bit_vector.h"
#include "qvzp/code_o.h"

namespace {

constexpr uint32_t kModelBytes = 12;          // what a gamma or delta model costs
constexpr uint32_t kModelBits = 8 * kModelBytes;
constexpr uint32_t kExactScratchBits = 1000;  // one code of a 32-bit number fits many times over

// Writes straight into the bytes with no growth, so put_bits and the unary encoders call
// reserve_and_set_last before it. Bit 0 of a position is the top bit of its byte: position 10 is
// byte 1, mask 0x20.
inline void write_bit(bit_vector *bv, uint32_t position, bool bit)
{
    const auto mask = static_cast<unsigned char>(0x80u >> (position & 7));
    unsigned char &byte = bv->bytes[position >> 3];
    byte = bit ? static_cast<unsigned char>(byte | mask) : static_cast<unsigned char>(byte & ~mask);
}

// Makes room up to position + k - 1 by writing that last bit first (the vector grows once
// and its bit length covers the code); false when it could not grow.
inline bool reserve_and_set_last(bit_vector *bv, uint32_t position, uint32_t k, bool last_bit)
{
    // k must be at least 1, since k = 0 would aim at the bit before position; the callers return
    // earlier for an empty code.
    return set_bit_at_bv(bv, position + k - 1, last_bit ? 1 : 0) != 0;
}

// The low k bits of v, most significant first; bits above 63 read as 0.
bool put_bits(bit_vector *bv, uint32_t position, uint64_t v, uint32_t k)
{
    // An empty field succeeds without touching the vector. The delta encoder needs this: for v = 1
    // there are no low bits to follow the head.
    if (k == 0)
        return true;
    // The last bit goes in first, and a failure here leaves the other bits of the field unwritten.
    if (!reserve_and_set_last(bv, position, k, (v & 1) != 0))
        return false;
    // The loop stops before the last bit, which is already in place. For v = 5, k = 3 the order is
    // 1 at position + 2, then 1 at position, then 0 at position + 1.
    for (uint32_t i = 0; i + 1 < k; i++) {
        const uint32_t shift = k - 1 - i;
        // The shift < 64 test comes first because shifting a 64-bit value by 64 or more is
        // undefined.
        write_bit(bv, position + i, shift < 64 && ((v >> shift) & 1) != 0);
    }
    return true;
}

// The negation is done unsigned because INT32_MIN has no positive int32_t: it gives 2147483648,
// where -x would overflow.
inline uint32_t magnitude(int32_t x)
{
    return x < 0 ? 0u - static_cast<uint32_t>(x) : static_cast<uint32_t>(x);
}

// Shifting a 32-bit one by 32 or more is undefined, so a damaged code with an overlong run of
// one-bits gets 0 here.
inline uint32_t power_of_two(uint32_t c)   // 2^c, 0 past 31 (only corrupt codes ask for it)
{
    return c < 32 ? 1u << c : 0;
}

// ---------------------------------------------------------------- one body for both codes

struct gamma_traits {
    using record = gamma_code;
    static constexpr const char *name = "gamma";
    // The traits forward to the public coders further down, so the templates and direct callers
    // produce the same bits.
    static uint32_t encode(bit_vector *bv, uint32_t p, uint32_t v) { return encode_sulong_gamma_bv(bv, p, v); }
    static uint32_t decode(const bit_vector *bv, uint32_t p, uint32_t *bits) { return decode_sulong_gamma_bv(bv, p, bits); }
    // length has to equal what encode returns for the same magnitude, as the cost functions price
    // a code without writing it; both give 5 for v = 5.
    static uint32_t length(uint32_t v) { return length_gamma_ulong(v); }
};

// The templates pick these members by name at compile time, so a member added to one traits struct
// for their use is needed in the other. Both record types must also offer has_zero, one_sign,
// sign, count and owner under those names.
struct delta_traits {
    using record = delta_code;
    static constexpr const char *name = "delta";
    static uint32_t encode(bit_vector *bv, uint32_t p, uint32_t v) { return encode_sulong_delta_bv(bv, p, v); }
    static uint32_t decode(const bit_vector *bv, uint32_t p, uint32_t *bits) { return decode_sulong_delta_bv(bv, p, bits); }
    static uint32_t length(uint32_t v) { return length_delta_ulong(v); }
};

// A 0 seen before any nonzero number fixes the sign as positive; a number of the other sign
// turns sign bits on, after which only zeros are still looked for.
template <class Rec> void learn_flags(Rec *r, const int32_t *values, uint32_t count)
{
    r->has_zero = 0;
    r->one_sign = 1;
    r->sign = CODE_SIGN_UNDECIDED;
    // The order of the values matters: {-3, 0} ends as one sign, negative, with has_zero set,
    // while {0, -3} fixes positive at the 0 and then turns sign bits on. With count 0 the sign
    // stays undecided, which decode_signed treats as positive.
    for (uint32_t i = 0; i < count; i++) {
        const int32_t x = values[i];
        if (x == 0) {
            r->has_zero = 1;
            if (r->sign == CODE_SIGN_UNDECIDED)
                r->sign = CODE_SIGN_POSITIVE;
        } else if (r->one_sign == 1) {
            const uint8_t s = x > 0 ? CODE_SIGN_POSITIVE : CODE_SIGN_NEGATIVE;
            if (r->sign == CODE_SIGN_UNDECIDED)
                r->sign = s;
            else if (s != r->sign)
                r->one_sign = 0;
        }
    }
}

template <class Rec> Rec *new_record()
{
    return static_cast<Rec *>(qv_alloc0(sizeof(Rec)));
}

// learn_flags sets only the three flags, so the use count and the owner stay as the allocation
// left them. The caller owns the result; null means no memory.
template <class Rec> Rec *build_record(const int32_t *values, uint32_t count)
{
    Rec *r = new_record<Rec>();
    if (r != nullptr)
        learn_flags(r, values, count);
    return r;
}

// Counts 0 and 1 both mean the last use, and then the record is freed whatever owner is passed.
// Above that, only a caller with the record's own owner tag lowers the count; for another owner
// the call does nothing.
template <class Rec> void release_record(Rec *r, int32_t owner)
{
    if (r == nullptr)
        return;
    if (r->count < 2)
        qv_free(r);
    else if (r->owner == owner)
        r->count--;
}

template <class Tr> uint32_t encode_signed(bit_vector *bv, const typename Tr::record *r, uint32_t position, int32_t x)
{
    // The bare codes give 0 and 1 the same single bit and decode it as 1. When zeros occur, every
    // magnitude is therefore moved up by one, so that 0 is coded as 1 and 4 as 5.
    const uint32_t v = magnitude(x) + r->has_zero;
    // With one sign nothing about the sign of x is written: under a positive record -4 gets the
    // code of 4. is_exact reports such a mismatch.
    if (r->one_sign)
        return Tr::encode(bv, position, v);
    // The sign bit goes in front, 1 for negative. With has_zero set, -4 is a 1 followed by
    // gamma(5) = 11001, six bits in all.
    if (!set_bit_at_bv(bv, position, x < 0 ? 1 : 0))
        return 0;
    const uint32_t n = Tr::encode(bv, position + 1, v);
    // Zero means failure, as a real code has at least one bit; adding the sign bit to a failed 0
    // would make it look like a one-bit code.
    return n == 0 ? 0 : n + 1;
}

// Undoes encode_signed and must get the same flags. If has_zero is cleared between the two calls,
// a 4 that was written as 5 comes back as 5.
template <class Tr>
int32_t decode_signed(const bit_vector *bv, const typename Tr::record *r, uint32_t position, uint32_t *bits)
{
    uint32_t n;
    if (r->one_sign) {
        const uint32_t m = Tr::decode(bv, position, &n) - r->has_zero;
        *bits = n;
        // Negating in unsigned arithmetic lets a magnitude of 2147483648 come back as INT32_MIN
        // without signed overflow.
        return static_cast<int32_t>(r->sign == CODE_SIGN_NEGATIVE ? 0u - m : m);
    }
    const int negative = bit_at_bv(bv, position);
    const uint32_t d = Tr::decode(bv, position + 1, &n);
    *bits = n + 1;
    // Both branches take the has_zero shift off the magnitude: for -4 coded as 5 the negative
    // branch gives 1 - 5 = -4.
    return static_cast<int32_t>(negative ? r->has_zero - d : d - r->has_zero);
}

// Round-trips each value and stops at the first that does not survive. index is written only on
// failure, and a failed allocation reports index 0 just as a mismatch at the first value does. An
// empty array is exact.
template <class Tr>
int is_exact(const int32_t *values, uint32_t count, const typename Tr::record *r, uint32_t *index)
{
    bit_vector *scratch = init_bit_vector(kExactScratchBits);
    if (scratch == nullptr) {
        *index = 0;
        return 0;
    }
    int exact = 1;
    for (uint32_t i = 0; i < count && exact; i++) {
        // Every code is written at position 0 over the one before. Older bits past its end do no
        // harm, because a code marks its own length and the lengths are compared below.
        const uint32_t written = encode_signed<Tr>(scratch, r, 0, values[i]);
        uint32_t read = 0;
        const int32_t back = decode_signed<Tr>(scratch, r, 0, &read);
        // Value and length are both checked. A 0 under a record without has_zero fails on the
        // value: its single bit decodes as 1.
        if (written == 0 || back != values[i] || read != written) {
            *index = i;
            exact = 0;
        }
    }
    free_bit_vector(scratch);
    return exact;
}

template <class Tr> uint32_t cost_of_number(int32_t x, const typename Tr::record *r)
{
    return Tr::length(magnitude(x)) + (r->one_sign ? 0 : 1);
}

template <class Tr> uint64_t cost_of_numbers(const int32_t *values, uint32_t count)
{
    typename Tr::record r{};   // learnt on the stack: pricing never allocates
    learn_flags(&r, values, count);
    uint64_t bits = kModelBytes;
    for (uint32_t i = 0; i < count; i++)
        bits += cost_of_number<Tr>(values[i], &r);
    return bits;
}

template <class Tr> double average_length(const int32_t *values, uint32_t count)
{
    // An empty array has average 0.0; the test keeps the division from being by zero.
    return count == 0 ? 0.0 : static_cast<double>(cost_of_numbers<Tr>(values, count)) / count;
}

// The first decimal number of a line, when there is one that fits 32 bits.
bool number_of_line(const char *line, int32_t *value)
{
    char *end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an older ERANGE would
    // otherwise reject a good number.
    errno = 0;
    const long long v = strtoll(line, &end, 10);
    // end == line means that no digits were found. Text after the number is ignored, so "12 abc"
    // gives 12 and "3.7" gives 3.
    if (end == line || errno == ERANGE || v < INT32_MIN || v > INT32_MAX)
        return false;
    *value = static_cast<int32_t>(v);
    return true;
}

// Reads from the file's current position to its end and leaves closing it to the caller. The
// result 0.0 stands for three cases: no memory, a number that could not be stored, and a file
// without a usable number.
template <class Tr> double average_length_of_file(FILE *file)
{
    d_string *line = init_d_string(100);
    dl_tab *numbers = init_dl_tab(100);
    double result = 0.0;
    if (line != nullptr && numbers != nullptr) {
        uint32_t count = 0;
        bool ok = true;
        while (ok && d_string_fgets(line, file)) {
            int32_t v;
            // A line without a usable number is skipped and not counted, so it leaves no gap in
            // the table and does not lower the average.
            if (number_of_line(get_buff_d_string(line), &v))
                ok = set_at_dl_tab(numbers, count++, v) != nullptr;
        }
        if (ok)
            result = average_length<Tr>(numbers->values, count);
    }
    free_d_string(line);
    free_dl_tab(numbers);
    return result;
}

// Reads the three flag bytes in file order into the fields given; false after the
// record's truncation or corruption message.
template <class Tr> bool read_flags(FILE *file, uint8_t *first, uint8_t *second, uint8_t *third)
{
    // The pointers carry the file order, which differs between the kinds: gamma stores has-zero
    // first, delta stores it last. Swapping has_zero and one_sign would go unnoticed by
    // flags_in_range, as both hold 0 or 1. Earlier fields are already set when a later byte is
    // missing.
    uint8_t *fields[3] = {first, second, third};
    for (uint8_t *field : fields) {
        const int32_t byte = qv_read_int8_t(file);
        if (byte < 0) {
            QV_RAISE(QV_ERR_ERROR, "Truncated %s code: the flags are cut short", Tr::name);
            return false;
        }
        *field = static_cast<uint8_t>(byte);
    }
    return true;
}

template <class Tr> bool flags_in_range(const typename Tr::record *r)
{
    // CODE_SIGN_UNDECIDED must remain the largest sign value for this test to hold. It is a valid
    // value in a file, since a record built from no values, or from none but positive or negative
    // ones later reset, may carry it.
    if (r->has_zero <= 1 && r->one_sign <= 1 && r->sign <= CODE_SIGN_UNDECIDED)
        return true;
    QV_RAISE(QV_ERR_ERROR, "Corrupt %s code: flags %u %u %u", Tr::name, unsigned{r->has_zero},
             unsigned{r->one_sign}, unsigned{r->sign});
    return false;
}

// ---------------------------------------------------------------- code_o plumbing

template <class Tr> const typename Tr::record *record_of(const code_o *code)
{
    // The assert is absent from NDEBUG builds, so callers must have built or read the record
    // before they encode or decode through a code_o.
    assert(code->object != nullptr && "a code_o is used before its record was built or read");
    return static_cast<const typename Tr::record *>(code->object);
}

}  // namespace

// ---------------------------------------------------------------- unary and binary codes

uint32_t encode_long_unary_bv(bit_vector *bv, uint32_t position, uint32_t k)
{
    // A code for k has k - 1 one-bits and a closing zero, so k = 3 is 110 and k = 1 is 0. There is
    // no code for k = 0, which returns the failure value.
    if (k == 0)
        return 0;
    if (!reserve_and_set_last(bv, position, k, false))
        return 0;
    for (uint32_t i = 0; i + 1 < k; i++)
        write_bit(bv, position + i, true);
    return k;
}

uint32_t decode_long_unary_bv(const bit_vector *bv, uint32_t position, uint32_t *k)
{
    uint32_t n = 1;
    // Counts the ones and the closing zero together, so the value and the length are the same
    // number: 110 gives n = 3.
    while (bit_at_bv(bv, position + n - 1))   // ends at the buffer's end at the latest
        n++;
    *k = n;
    return n;
}

uint32_t encode_rev_long_unary_bv(bit_vector *bv, uint32_t position, uint32_t k)
{
    if (k == 0)
        return 0;
    // The mirrored form starts with the zero: k = 3 is 011. For k = 1 the last bit is also the
    // first, so it has to be 0, hence k > 1.
    if (!reserve_and_set_last(bv, position, k, k > 1))
        return 0;
    write_bit(bv, position, false);
    for (uint32_t i = 1; i + 1 < k; i++)
        write_bit(bv, position + i, true);
    return k;
}

uint32_t encode_ulong_binary_bv(bit_vector *bv, uint32_t position, uint32_t k, uint32_t v)
{
    // A return of 0 means failure, but also success for k = 0, when there is nothing to write.
    return put_bits(bv, position, v, k) ? k : 0;
}

uint32_t decode_ulong_binary_bv(const bit_vector *bv, uint32_t position, uint32_t k)
{
    if (k > 32) {   // only the last 32 bits survive the shifts; skip the rest
        // Skipping ahead gives the same result as shifting the leading bits out: k = 40 reads its
        // 32 bits from position + 8. It also bounds the loop when a damaged code asks for a huge
        // k.
        position += k - 32;
        k = 32;
    }
    uint32_t v = 0;
    for (uint32_t i = 0; i < k; i++)
        v = v << 1 | static_cast<uint32_t>(bit_at_bv(bv, position + i));
    return v;
}

int32_t decode_long_binary_bv(const bit_vector *bv, uint32_t position, uint32_t k, int is_signed)
{
    if (!is_signed)
        return static_cast<int32_t>(decode_ulong_binary_bv(bv, position, k));
    // An empty field has no sign bit, and k - 1 below would wrap round.
    if (k == 0)
        return 0;
    // The signed form is a sign bit and a magnitude, not two's complement: 1011 with k = 4 is -3.
    const int negative = bit_at_bv(bv, position);
    const uint32_t m = decode_ulong_binary_bv(bv, position + 1, k - 1);
    return static_cast<int32_t>(negative ? 0u - m : m);
}

uint32_t encode_rev_long_binary_bv(bit_vector *bv, uint32_t position, uint32_t k, uint32_t v)
{
    // Up to 32 bits, the top k bits of v are taken: v = 0xA0000000 with k = 4 writes 1010. For k
    // from 33 to 64, v comes first and zeros fill the rest. k = 0 is kept apart because v >> 32 is
    // undefined for a 32-bit v.
    const uint64_t top = k == 0 ? 0 : k <= 32 ? v >> (32 - k) : uint64_t{v} << (k - 32 < 32 ? k - 32 : 32);
    return put_bits(bv, position, top, k) ? k : 0;
}

uint32_t my_log_2_floor_long(uint32_t v)
{
    // 0 is treated like 1, since countl_zero(0) is 32 and the subtraction would wrap. For 5 there
    // are 29 leading zeros, giving 2.
    return v <= 1 ? 0 : 31 - static_cast<uint32_t>(std::countl_zero(v));
}

// ---------------------------------------------------------------- gamma

gamma_code *init_gamma()
{
    return new_record<gamma_code>();
}

gamma_code *build_gamma(const int32_t *values, uint32_t count)
{
    return build_record<gamma_code>(values, count);
}

void set_no_zero_gamma(gamma_code *g)
{
    // Only the flag changes. A 0 coded after this comes back as 1, and codes written while the
    // flag was set decode one too high.
    g->has_zero = 0;
}

void set_all_positive_gamma(gamma_code *g)
{
    g->one_sign = 1;
    g->sign = CODE_SIGN_POSITIVE;
}

void set_two_signes_gamma(gamma_code *g)
{
    // sign keeps its old value, which decode_signed no longer looks at once one_sign is 0.
    g->one_sign = 0;
}

void rm_gamma(gamma_code *g, int32_t owner)
{
    release_record(g, owner);
}

int assert_struct_gamma(const gamma_code *)
{
    return 1;
}

// gamma(v) = c one-bits, a zero-bit, then the low c bits of v: 2c + 1 bits in one word.
uint32_t encode_sulong_gamma_bv(bit_vector *bv, uint32_t position, uint32_t v)
{
    // For v = 5, c is 2 and low is 1, so the word is 3 << 3 | 1 = 11001. The largest c is 31,
    // which makes 63 bits and still fits the 64-bit word. v = 0 and v = 1 both give a single
    // zero-bit.
    const uint32_t c = my_log_2_floor_long(v);
    const uint64_t low = v & (power_of_two(c) - 1);
    const uint64_t code = ((uint64_t{1} << c) - 1) << (c + 1) | low;
    return put_bits(bv, position, code, 2 * c + 1) ? 2 * c + 1 : 0;
}

uint32_t decode_sulong_gamma_bv(const bit_vector *bv, uint32_t position, uint32_t *bits)
{
    uint32_t k;
    // The unary part counts its closing zero, so k is c + 1. For 11001, k = 3, the length is 2 * 3
    // - 1 = 5 and the value is 4 plus the two bits 01, which is 5.
    decode_long_unary_bv(bv, position, &k);
    *bits = 2 * k - 1;
    return power_of_two(k - 1) + decode_ulong_binary_bv(bv, position + k, k - 1);
}

uint32_t encode_long_bv_gamma(bit_vector *bv, const gamma_code *g, uint32_t position, int32_t x)
{
    return encode_signed<gamma_traits>(bv, g, position, x);
}

int32_t decode_long_bv_gamma(const bit_vector *bv, const gamma_code *g, uint32_t position, uint32_t *bits)
{
    return decode_signed<gamma_traits>(bv, g, position, bits);
}

int is_exact_on_array_gamma(const int32_t *values, uint32_t count, const gamma_code *g, uint32_t *index)
{
    return is_exact<gamma_traits>(values, count, g, index);
}

uint32_t length_gamma_ulong(uint32_t v)
{
    return 2 * my_log_2_floor_long(v) + 1;
}

uint32_t length_gamma_signed_long(int32_t x)
{
    // Always counts a sign bit, unlike bitcost_num_gamma, which asks the record: -5 costs 5 + 1 =
    // 6 here.
    return length_gamma_ulong(magnitude(x)) + 1;
}

uint32_t bitcost_num_gamma(int32_t x, const gamma_code *g)
{
    return cost_of_number<gamma_traits>(x, g);
}

uint64_t bitcost_gamma(const int32_t *values, uint32_t count)
{
    return cost_of_numbers<gamma_traits>(values, count);
}

double gamma_average_length(const int32_t *values, uint32_t count)
{
    return average_length<gamma_traits>(values, count);
}

double gamma_average_length_file(FILE *file)
{
    return average_length_of_file<gamma_traits>(file);
}

// Body layout (little-endian):
//   int32   version       106 (102 and later read)
//   byte    has-zero
//   byte    one-sign
//   byte    sign
int write_gamma(FILE *file, const gamma_code *g)
{
    // The first failed write ends the chain with 0, and the bytes written before it stay in the
    // file.
    return qv_write_int32_t(file, GAMMA_VERSION) && qv_write_int8_t(file, g->has_zero) &&
           qv_write_int8_t(file, g->one_sign) && qv_write_int8_t(file, g->sign);
}

gamma_code *read_gamma(FILE *file)
{
    int32_t version;
    if (!qv_try_read_int32_t(file, &version)) {
        QV_RAISE(QV_ERR_ERROR, "Truncated gamma code: the version is cut short");
        return nullptr;
    }
    // Only a lower bound is tested, so a higher version number is read with the same layout.
    // read_delta accepts a single version.
    if (version < GAMMA_MIN_VERSION) {
        QV_RAISE(QV_ERR_ERROR, "Unknown object version.");
        return nullptr;
    }
    // The flags are read into a local record and checked first, so bad input needs no clean-up.
    // Only the flags are copied, which leaves the new record's count and owner alone.
    gamma_code r{};
    if (!read_flags<gamma_traits>(file, &r.has_zero, &r.one_sign, &r.sign) || !flags_in_range<gamma_traits>(&r))
        return nullptr;
    gamma_code *g = new_record<gamma_code>();
    if (g != nullptr) {
        g->has_zero = r.has_zero;
        g->one_sign = r.one_sign;
        g->sign = r.sign;
    }
    return g;
}

// ---------------------------------------------------------------- delta

delta_code *init_delta()
{
    return new_record<delta_code>();
}

delta_code *build_delta(const int32_t *values, uint32_t count)
{
    return build_record<delta_code>(values, count);
}

void set_no_zero_delta(delta_code *d)
{
    d->has_zero = 0;
}

void set_all_positive_delta(delta_code *d)
{
    d->one_sign = 1;
    d->sign = CODE_SIGN_POSITIVE;
}

void set_two_signes_delta(delta_code *d)
{
    d->one_sign = 0;
}

void rm_delta(delta_code *d, int32_t owner)
{
    release_record(d, owner);
}

int assert_struct_delta(const delta_code *)
{
    return 1;
}

uint32_t encode_sulong_delta_bv(bit_vector *bv, uint32_t position, uint32_t v)
{
    // The head is gamma(c + 1) rather than gamma(c), because gamma cannot tell 0 from 1. For v =
    // 5, c = 2: gamma(3) = 101, then the low bits 01, together 10101.
    const uint32_t c = my_log_2_floor_long(v);
    const uint32_t head = encode_sulong_gamma_bv(bv, position, c + 1);
    if (head == 0 || !put_bits(bv, position + head, v & (power_of_two(c) - 1), c))
        return 0;
    return head + c;
}

uint32_t decode_sulong_delta_bv(const bit_vector *bv, uint32_t position, uint32_t *bits)
{
    uint32_t head;
    // k is c + 1 as in the gamma decoder, but read from a gamma code. For 10101, head = 3 and k =
    // 3, so the length is 3 + 3 - 1 = 5 and the value 4 + 1 = 5.
    const uint32_t k = decode_sulong_gamma_bv(bv, position, &head);
    *bits = head + k - 1;
    return power_of_two(k - 1) + decode_ulong_binary_bv(bv, position + head, k - 1);
}

uint32_t encode_long_bv_delta(bit_vector *bv, const delta_code *d, uint32_t position, int32_t x)
{
    return encode_signed<delta_traits>(bv, d, position, x);
}

int32_t decode_long_bv_delta(const bit_vector *bv, const delta_code *d, uint32_t position, uint32_t *bits)
{
    return decode_signed<delta_traits>(bv, d, position, bits);
}

int is_exact_on_array_delta(const int32_t *values, uint32_t count, const delta_code *d, uint32_t *index)
{
    return is_exact<delta_traits>(values, count, d, index);
}

uint32_t length_delta_ulong(uint32_t v)
{
    const uint32_t c = my_log_2_floor_long(v);
    // Delta wins for large numbers: for v = 1000, c is 9 and the cost is 9 + 7 = 16 bits, where
    // gamma needs 19.
    return c + length_gamma_ulong(c + 1);
}

uint32_t length_delta_signed_long(int32_t x)
{
    return length_delta_ulong(magnitude(x)) + 1;
}

uint32_t bitcost_num_delta(int32_t x, const delta_code *d)
{
    return cost_of_number<delta_traits>(x, d);
}

uint64_t bitcost_delta(const int32_t *values, uint32_t count)
{
    return cost_of_numbers<delta_traits>(values, count);
}

double delta_average_length(const int32_t *values, uint32_t count)
{
    return average_length<delta_traits>(values, count);
}

double delta_average_length_file(FILE *file)
{
    return average_length_of_file<delta_traits>(file);
}

// Body layout (little-endian):
//   int32   version       2
//   byte    one-sign
//   byte    sign
//   byte    has-zero
int write_delta(FILE *file, const delta_code *d)
{
    return qv_write_int32_t(file, DELTA_VERSION) && qv_write_int8_t(file, d->one_sign) &&
           qv_write_int8_t(file, d->sign) && qv_write_int8_t(file, d->has_zero);
}

delta_code *read_delta(FILE *file)
{
    int32_t version;
    if (!qv_try_read_int32_t(file, &version)) {
        QV_RAISE(QV_ERR_ERROR, "Truncated delta code: the version is cut short");
        return nullptr;
    }
    if (version != DELTA_VERSION) {
        QV_RAISE(QV_ERR_ERROR, "Uknown version.");
        return nullptr;
    }
    delta_code r{};
    // The pointers follow delta's file order of one-sign, sign, has-zero; they must match
    // write_delta.
    if (!read_flags<delta_traits>(file, &r.one_sign, &r.sign, &r.has_zero) || !flags_in_range<delta_traits>(&r))
        return nullptr;
    delta_code *d = new_record<delta_code>();
    if (d != nullptr) {
        d->has_zero = r.has_zero;
        d->one_sign = r.one_sign;
        d->sign = r.sign;
    }
    return d;
}

// ---------------------------------------------------------------- code_o kind gamma

static const code_o_slots gamma_slots = {
    .write = writeO_gamma,
    .read = readO_gamma,
    .byteModelCost = byteModelCost_gamma,   // no bitModelCost slot: bitModelCost_gamma stands apart
    .ul_encode_bv = ul_encode_bv_gamma,
    .ul_decode_bv = ul_decode_bvO_gamma,
    .l_encode_bv = l_encode_bv_gamma,
    .l_decode_bv = l_decode_bvO_gamma,
    .rm = rmO_gamma,
    .shrinkForDecode = shrinkForDecode_gamma,
    .assertO = assertO_gamma,               // no serialize: gamma codes have no image
};

code_o *init_code_o_gamma()
{
    return new_kind_code_o(gamma_slots, CODE_O_GAMMA, nullptr);
}

code_o *gamma_to_code_o(gamma_code *g)
{
    // With owner 0 the code_o takes a use of the record: a record with count 0 goes to 1, and two
    // code_o records over it make 2, so the first release lowers the count and the second frees
    // it.
    return wrap_counted_code_o(gamma_slots, CODE_O_GAMMA, g);
}

int writeO_gamma(FILE *file, const code_o *code)
{
    // Tested before the tag goes out, so a code_o without a record leaves no lone tag in the file.
    if (QV_FAILED(code->object != nullptr))
        return 0;
    return qv_write_int32_t(file, static_cast<int32_t>(CODE_O_GAMMA)) &&
           write_gamma(file, record_of<gamma_traits>(code));
}

void *readO_gamma(code_o *code, FILE *file)
{
    gamma_code *g = read_gamma(file);
    // On failure the code_o keeps its object and tag. On success object is overwritten without a
    // release, so code should be an empty one.
    if (g == nullptr)
        return nullptr;
    code->object = g;
    code->kind = CODE_O_GAMMA;
    return g;
}

uint32_t byteModelCost_gamma(const code_o *)
{
    return kModelBytes;
}

uint32_t bitModelCost_gamma(const code_o *)
{
    return kModelBits;
}

uint32_t ul_encode_bv_gamma(const code_o *code, bit_vector *bv, uint32_t position, uint32_t value)
{
    // Values from 2^31 up are coded as negative numbers: 4294967295 travels as -1. They return
    // intact through the cast in ul_decode_bvO_gamma only if the record can express negative
    // numbers.
    return encode_long_bv_gamma(bv, record_of<gamma_traits>(code), position, static_cast<int32_t>(value));
}

uint32_t l_encode_bv_gamma(const code_o *code, bit_vector *bv, uint32_t position, int32_t value)
{
    return encode_long_bv_gamma(bv, record_of<gamma_traits>(code), position, value);
}

uint32_t ul_decode_bvO_gamma(const code_o *code, const bit_vector *bv, uint32_t position, uint32_t *bits)
{
    return static_cast<uint32_t>(decode_long_bv_gamma(bv, record_of<gamma_traits>(code), position, bits));
}

int32_t l_decode_bvO_gamma(const code_o *code, const bit_vector *bv, uint32_t position, uint32_t *bits)
{
    return decode_long_bv_gamma(bv, record_of<gamma_traits>(code), position, bits);
}

void rmO_gamma(code_o *code, int32_t owner)
{
    // The lambda casts object back to its type for rm_gamma. release_code_o runs it only when the
    // code_o itself goes, so the record loses one use per code_o, not one per release.
    release_code_o(code, owner, [](code_o *c, int32_t o) { rm_gamma(static_cast<gamma_code *>(c->object), o); });
}

code_o *shrinkForDecode_gamma(code_o *code)
{
    // Returns the same code_o without taking a use, so the caller still holds one code and must
    // not release both pointers.
    return code;
}

int assertO_gamma(const code_o *)
{
    return 1;
}

// ---------------------------------------------------------------- code_o kind delta

static const code_o_slots delta_slots = {
    .write = writeO_delta,
    .read = readO_delta,
    .byteModelCost = byteModelCost_delta,
    .ul_encode_bv = ul_encode_bv_delta,
    .ul_decode_bv = ul_decode_bv_delta,
    .l_encode_bv = l_encode_bv_delta,
    .l_decode_bv = l_decode_bvO_delta,
    .rm = rmO_delta,
    .shrinkForDecode = shrinkForDecode_delta,
    .assertO = assertO_delta,
};

code_o *init_code_o_delta()
{
    return new_kind_code_o(delta_slots, CODE_O_DELTA, nullptr);
}

code_o *delta_to_code_o(delta_code *d)
{
    return wrap_counted_code_o(delta_slots, CODE_O_DELTA, d);
}

int writeO_delta(FILE *file, const code_o *code)
{
    if (QV_FAILED(code->object != nullptr))
        return 0;
    return qv_write_int32_t(file, static_cast<int32_t>(CODE_O_DELTA)) &&
           write_delta(file, record_of<delta_traits>(code));
}

void *readO_delta(code_o *code, FILE *file)
{
    delta_code *d = read_delta(file);
    if (d == nullptr)
        return nullptr;
    code->object = d;
    code->kind = CODE_O_DELTA;
    return d;
}

uint32_t byteModelCost_delta(const code_o *)
{
    return kModelBytes;
}

uint32_t bitModelCost_delta(const code_o *)
{
    return kModelBits;
}

uint32_t ul_encode_bv_delta(const code_o *code, bit_vector *bv, uint32_t position, uint32_t value)
{
    // The same cast as for gamma: large unsigned values need a record that can express negative
    // numbers.
    return encode_long_bv_delta(bv, record_of<delta_traits>(code), position, static_cast<int32_t>(value));
}

uint32_t l_encode_bv_delta(const code_o *code, bit_vector *bv, uint32_t position, int32_t value)
{
    return encode_long_bv_delta(bv, record_of<delta_traits>(code), position, value);
}

uint32_t ul_decode_bv_delta(const code_o *code, const bit_vector *bv, uint32_t position, uint32_t *bits)
{
    return static_cast<uint32_t>(decode_long_bv_delta(bv, record_of<delta_traits>(code), position, bits));
}

int32_t l_decode_bvO_delta(const code_o *code, const bit_vector *bv, uint32_t position, uint32_t *bits)
{
    return decode_long_bv_delta(bv, record_of<delta_traits>(code), position, bits);
}

void rmO_delta(code_o *code, int32_t owner)
{
    release_code_o(code, owner, [](code_o *c, int32_t o) { rm_delta(static_cast<delta_code *>(c->object), o); });
}

code_o *shrinkForDecode_delta(code_o *code)
{
    // As for gamma, the result is the argument itself and adds no use.
    return code;
}

int assertO_delta(const code_o *)
{
    return 1;
}

// ---------------------------------------------------------------- nested images of both kinds

namespace {

// serialize_nested_gamma_delta_code_o reads both kinds through a gamma_code pointer, so the flag
// offsets must agree. Moving a flag in one record alone stops the build here.
constexpr uint64_t kNestedFlagBytes = 16;   // three flags, the rest zero
static_assert(offsetof(gamma_code, has_zero) == offsetof(delta_code, has_zero) &&
              offsetof(gamma_code, one_sign) == offsetof(delta_code, one_sign) &&
              offsetof(gamma_code, sign) == offsetof(delta_code, sign));

// A new code of the kind over a new record holding the image's flags.
template <class Record, Record *(*Init)(), void (*Rm)(Record *, int32_t), code_o *(*Wrap)(Record *)>
code_o *relocate_nested_flags(const code_o *image, const image_extent *extent)
{
    const char *body = reinterpret_cast<const char *>(image) + CODE_O_IMAGE_RECORD_BYTES;
    // Both ranges are tested before a byte is read. The second asks for the first 8 bytes of the
    // body, which cover the three flags.
    if (!image_holds(extent, image, CODE_O_IMAGE_RECORD_BYTES, 8) || !image_holds(extent, body, 8, 8))
        return nullptr;
    const auto *flags = reinterpret_cast<const unsigned char *>(body);
    // The same limits as flags_in_range, applied before the record is made, so a bad image leaves
    // nothing to free.
    if (flags[0] > 1 || flags[1] > 1 || flags[2] > CODE_SIGN_UNDECIDED) {
        image_corrupt(extent);
        return nullptr;
    }
    Record *r = Init();
    if (r == nullptr)
        return nullptr;
    r->has_zero = flags[0];
    r->one_sign = flags[1];
    r->sign = flags[2];
    code_o *code = Wrap(r);
    // Wrap takes its use only when it succeeds, so the record is still the caller's here and has
    // to be released.
    if (code == nullptr)
        Rm(r, 0);
    return code;
}

}  // namespace

uint64_t mem_nested_gamma_delta_code_o(const code_o *)
{
    // The size is 120 + 16 = 136 for either kind, whatever the flags. It must match what the
    // serializer below lays down and returns.
    return CODE_O_IMAGE_RECORD_BYTES + kNestedFlagBytes;
}

uint64_t serialize_nested_gamma_delta_code_o(void *dest, const code_o *code)
{
    auto *out = static_cast<unsigned char *>(dest);
    // The zeros must come before put_image_record_code_o, which leaves the slots and padding as it
    // finds them. They also fill the 13 body bytes after the flags.
    std::memset(out, 0, CODE_O_IMAGE_RECORD_BYTES + kNestedFlagBytes);
    // The tag comes from the code itself, which lets one function serve both kinds; relocation
    // later picks gamma or delta by it.
    put_image_record_code_o(out, code, code->kind);
    const auto *g = static_cast<const gamma_code *>(code->object);   // delta_code has the same layout
    // The image order is has-zero, one-sign, sign for both kinds, even though delta's file order
    // differs. relocate_nested_flags reads the same three offsets.
    out[CODE_O_IMAGE_RECORD_BYTES] = g->has_zero;
    out[CODE_O_IMAGE_RECORD_BYTES + 1] = g->one_sign;
    out[CODE_O_IMAGE_RECORD_BYTES + 2] = g->sign;
    return CODE_O_IMAGE_RECORD_BYTES + kNestedFlagBytes;
}

code_o *relocate_nested_gamma_code_o(const code_o *image, const image_extent *extent, plmr *)
{
    // The pool is not used: the flags are copied into a new record, so the code does not point
    // into the image.
    return relocate_nested_flags<gamma_code, init_gamma, rm_gamma, gamma_to_code_o>(image, extent);
}

code_o *relocate_nested_delta_code_o(const code_o *image, const image_extent *extent, plmr *)
{
    return relocate_nested_flags<delta_code, init_delta, rm_delta, delta_to_code_o>(image, extent);
}
