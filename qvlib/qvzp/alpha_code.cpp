// Alpha codes: the alpha cost model, alpha0 and alpha_n with their statistics, coders,
// files, images, text tools and code_o kinds. Builders count values in a private open-
// addressing table with 64-bit counts, so sets of any size are counted exactly; the
// hash_long form of update_with_num_alpha0 is kept for callers that count themselves.
#include "qvzp/alpha_code.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string_io.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvzp/bit_vector.h"
#include "qvzp/code_o.h"
#include "qvzp/gamma_delta.h"
#include "qvzp/hf_ascii.h"
#include "qvzp/hf_ascii_io.h"
#include "zade/hash_long.h"

namespace {

constexpr uint32_t kAlpha0ModelBytes = 136;   // the code_o record and the three fields, rounded to 8
constexpr uint64_t kCodeORecordBytes = CODE_O_IMAGE_RECORD_BYTES;
constexpr uint32_t kExactScratchBits = 1000;
// Kept in ascending order: cheapest_n replaces its choice only on a strictly smaller cost, so the
// order is what makes ties go to the smaller n.
constexpr uint32_t kCandidateSizes[] = {2, 5, 10, 100};   // the n that build_alpha_n tries
constexpr uint32_t kMaxAlpha0Width = 33;                   // sign and the 32-bit magnitude of INT32_MIN
constexpr uint32_t kMaxEscapeWidth = 32;

// The negation is done in unsigned arithmetic, because -INT32_MIN does not fit an int32_t.
// INT32_MIN gives 0x80000000, the one magnitude that needs all 32 bits, and the decoders turn it
// back with 0u - m.
inline uint32_t magnitude(int32_t x)
{
    return x < 0 ? 0u - static_cast<uint32_t>(x) : static_cast<uint32_t>(x);
}

// A zero argument would make the leading-zero count 32 and wrap the result to UINT32_MAX, so
// callers pass a nonzero value or go through bit_count.
inline uint32_t floor_log2(uint32_t v)   // v >= 1
{
    return 31 - static_cast<uint32_t>(std::countl_zero(v));
}

inline uint32_t bit_count(uint32_t v)   // 1 for 0
{
    return v == 0 ? 1 : floor_log2(v) + 1;
}

// ---------------------------------------------------------------- value counts

// Open addressing from a 32-bit value to its count and a list position; grows at half load.
struct value_counts {
    // One entry of the table. Slots move when the table grows, so a slot pointer from find or add
    // is good only until the next add of a value not yet present.
    struct slot {
        int32_t value;
        uint32_t used;       // 1 when the slot holds a value
        uint64_t count;
        uint32_t position;   // a caller's list position, QV_NONE when not listed
    };
    slot *slots = nullptr;
    uint64_t capacity = 0;   // a power of two
    uint64_t size = 0;

    ~value_counts() { qv_free(slots); }

    // The cast to uint32_t gives negative values a well-defined product. Callers drop the low 20
    // bits of the 64-bit product and mask the rest with capacity - 1, so reserve, find and add
    // must all use the same shift and mask to land on the same slot.
    static uint64_t hash(int32_t value) { return static_cast<uint32_t>(value) * 0x9E3779B97F4A7C15ull; }

    // Makes room for the wanted number of distinct values at no more than half load, with at least
    // 16 slots. For 20 values c goes 16, 32, 64 and stops, since 64 >= 40. A table that is already
    // large enough is left alone; when memory runs out the old table stays whole and usable.
    bool reserve(uint64_t wanted)
    {
        uint64_t c = 16;
        while (c < 2 * wanted)
            c *= 2;
        if (c <= capacity)
            return true;
        auto *grown = static_cast<slot *>(qv_alloc0(c * sizeof(slot)));
        if (grown == nullptr)
            return false;
        // Every entry must be placed anew, because its home slot depends on the capacity mask. The
        // whole slot is copied, so counts and list positions survive the growth.
        for (uint64_t i = 0; i < capacity; i++)
            if (slots[i].used) {
                uint64_t at = (hash(slots[i].value) >> 20) & (c - 1);
                while (grown[at].used)
                    at = (at + 1) & (c - 1);
                grown[at] = slots[i];
            }
        qv_free(slots);
        slots = grown;
        capacity = c;
        return true;
    }

    slot *find(int32_t value) const
    {
        if (capacity == 0)
            return nullptr;
        // Linear probing that ends at the value or at the first unused slot. It ends because the
        // table is at most half full, and stopping at a gap is right because entries are never
        // removed.
        for (uint64_t at = (hash(value) >> 20) & (capacity - 1);; at = (at + 1) & (capacity - 1)) {
            if (!slots[at].used)
                return nullptr;
            if (slots[at].value == value)
                return &slots[at];
        }
    }

    // The value's slot, added with count 0 when absent; null when no memory.
    slot *add(int32_t value)
    {
        if (slot *s = find(value))
            return s;
        // Reserving before the slot is chosen matters: growth changes the mask, so a place worked
        // out earlier would be wrong. The new entry starts unlisted with count 0, and the caller
        // does the counting.
        if (!reserve(size + 1))
            return nullptr;
        uint64_t at = (hash(value) >> 20) & (capacity - 1);
        while (slots[at].used)
            at = (at + 1) & (capacity - 1);
        slots[at] = slot{value, 1, 0, QV_NONE};
        size++;
        return &slots[at];
    }
};

// ---------------------------------------------------------------- numbers of text files

// Reads one decimal number per line (leading blanks allowed; lines without a 32-bit number
// are skipped) into a growing array; the count, or false when no memory.
struct number_list {
    // Owned by the list and freed by its destructor. Functions that hand the array on only lend it
    // for the length of the call.
    int32_t *values = nullptr;
    uint32_t count = 0;
    uint32_t room = 0;
    ~number_list() { qv_free(values); }
    bool push(int32_t v)
    {
        if (count == room) {
            const uint32_t grown = room == 0 ? 64 : room * 2;
            // The result goes to a temporary first, so that on failure the old array is still held
            // by the list and freed by the destructor. Room grows 64, 128, 256 and so on.
            auto *p = static_cast<int32_t *>(qv_realloc(values, uint64_t{grown} * sizeof(int32_t)));
            if (p == nullptr)
                return false;
            values = p;
            room = grown;
        }
        values[count++] = v;
        return true;
    }
};

// The next line's number through *value: 1 read, 0 a line without one, -1 at the end.
int next_number(FILE *file, int32_t *value)
{
    // Holds the first 63 characters of the line and its 0 byte. Longer lines are still read to
    // their newline, so the next call starts on a fresh line.
    char line[64];
    size_t used = 0;
    int c;
    bool any = false;
    while ((c = getc(file)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        if (used + 1 < sizeof line)   // a number never needs more; the rest is skipped
            line[used++] = static_cast<char>(c);
    }
    // Tells the end of the file from an empty line: an empty line has read its newline and goes on
    // to return 0. A last line without a newline still counts as a line.
    if (!any)
        return -1;
    line[used] = '\0';
    char *end = nullptr;
    errno = 0;
    const long long v = strtoll(line, &end, 10);
    // A line with no digits leaves end at its start, errno catches what overflows a long long, and
    // the range test catches the rest beyond 32 bits. Text after the number is ignored, so "12
    // abc" reads as 12.
    if (end == line || errno != 0 || v < INT32_MIN || v > INT32_MAX)
        return 0;
    *value = static_cast<int32_t>(v);
    return 1;
}

// Values read before a failure stay in out, and the caller has to go by the result. An empty file,
// or one without numbers, is a success with count 0.
bool read_numbers(FILE *file, number_list &out)
{
    int32_t v;
    for (int got; (got = next_number(file, &v)) >= 0;)
        if (got == 1 && !out.push(v))
            return false;
    return true;
}

// ---------------------------------------------------------------- alpha0 statistics

// Widens the field for x (step 1 of the statistics).
void widen_alpha0(alpha0 *r, int32_t x)
{
    uint32_t bits;
    if (x < 0) {
        bits = floor_log2(magnitude(x)) + 2;
        if (r->all_positive) {
            r->all_positive = 0;
            r->width += 1;   // room for the sign bit
        }
    } else {
        // Zero counts as one bit, so a set of zeros has width 1. Width 0 is left to a record that
        // has seen no value.
        bits = bit_count(static_cast<uint32_t>(x)) + (r->all_positive ? 0 : 1);
    }
    r->width = std::max(r->width, bits);
}

// Both builders: widen and count every value; false when no memory.
bool learn_alpha0(alpha0 *r, const int32_t *values, uint32_t count)
{
    value_counts counts;
    // Only a starting size: the cap keeps a long input from claiming a huge table before it is
    // known how many distinct values it has, and add grows the table beyond that when needed.
    if (!counts.reserve(std::min<uint32_t>(count, 1u << 20)))
        return false;
    uint64_t best = 0;
    for (uint32_t i = 0; i < count; i++) {
        widen_alpha0(r, values[i]);
        value_counts::slot *s = counts.add(values[i]);
        if (s == nullptr)
            return false;
        // For 3, 7, 7, 3 the leader is 3 after the first value, becomes 7 when its count reaches
        // 2, and remains 7 when 3 also reaches 2.
        if (++s->count > best) {   // strictly: on equal counts the earlier leader stays
            best = s->count;
            r->most_frequent = values[i];
        }
    }
    return true;
}

bool put_bit(bit_vector *bv, uint32_t position, bool bit)
{
    return set_bit_at_bv(bv, position, bit ? 1 : 0) != 0;
}

// ---------------------------------------------------------------- alpha_n building

// Builds over a list of n values; symbol counts (n+1 of them) go to counts when given.
alpha_n *build_over_list(const int32_t *values, uint32_t count, uint32_t n, const int32_t *list, uint64_t *counts)
{
    // Symbols are passed on as unsigned char and index symbol_counts, so the list length has to be
    // bounded before anything is counted.
    if (QV_FAILED(n <= ALPHA_N_MAX_LISTED))
        return nullptr;
    alpha_n *r = init_alpha_n(n, list);
    if (r == nullptr)
        return nullptr;
    value_counts positions;
    if (!positions.reserve(n)) {
        free_alpha_n(r);
        return nullptr;
    }
    for (uint32_t i = 0; i < n; i++) {
        value_counts::slot *s = positions.add(list[i]);
        if (s == nullptr) {
            free_alpha_n(r);
            return nullptr;
        }
        // With a repeated value only its first place collects counts and later places stay at 0.
        // position_of also finds the first place, so the coder uses the symbol that was counted.
        if (s->position == QV_NONE)
            s->position = i;   // the first place holding it
    }
    uint64_t symbol_counts[256] = {};
    for (uint32_t i = 0; i < count; i++) {
        // Any negative value clears the flag, even a listed one that never needs a sign. From then
        // on every escape carries a sign bit, and the coder, the decoder and the cost functions
        // all go by this flag.
        if (values[i] < 0)
            r->all_positive = 0;
        const value_counts::slot *s = positions.find(values[i]);
        if (s != nullptr) {
            symbol_counts[s->position]++;
        } else {
            symbol_counts[n]++;
            r->escape_width = std::max(r->escape_width, bit_count(magnitude(values[i])));
        }
    }
    // Symbol n is counted along with the others, so the code is made over n + 1 symbols even when
    // no value escaped.
    r->code = make_hf_code_hf_ascii_64(symbol_counts);
    if (r->code == nullptr) {
        free_alpha_n(r);
        return nullptr;
    }
    r->state = ALPHA_N_BUILT;
    if (counts != nullptr)
        std::memcpy(counts, symbol_counts, sizeof(uint64_t) * (n + 1));
    return r;
}

// Model plus value bits of a record built with its symbol counts.
uint64_t cost_with_counts(const alpha_n *r, const uint64_t *counts)
{
    uint64_t bits = bitcost_model_alpha_n(r);
    for (uint32_t s = 0; s < r->n; s++)
        bits += counts[s] * encode_length_hf_ascii(static_cast<unsigned char>(s), r->code);
    const uint32_t escape = encode_length_hf_ascii(static_cast<unsigned char>(r->n), r->code) + r->escape_width +
                            (r->all_positive ? 0 : 1);
    return bits + counts[r->n] * escape;
}

// The list position of x, or QV_NONE.
uint32_t position_of(const alpha_n *r, int32_t x)
{
    for (uint32_t i = 0; i < r->n; i++)
        if (r->values[i] == x)
            return i;
    return QV_NONE;
}

// The n of 2, 5, 10 and 100 with the smallest cost (ties to the smaller), its cost in *cost;
// QV_NONE when no memory.
uint32_t cheapest_n(uint32_t count, const int32_t *values, uint64_t *cost)
{
    uint32_t chosen = QV_NONE;
    uint64_t best = 0;
    // Each candidate is a full build: the most frequent values are found again, a code is made and
    // its cost taken, then the record is dropped. The values are therefore gone through several
    // times per candidate.
    for (uint32_t n : kCandidateSizes) {
        const uint64_t c = bitcost_given_n_alpha_n(count, values, n);
        if (c == 0)
            return QV_NONE;   // no memory: even an empty set costs its model
        if (chosen == QV_NONE || c < best) {
            chosen = n;
            best = c;
        }
    }
    *cost = best;
    return chosen;
}

// ---------------------------------------------------------------- alpha_n image

struct alpha_n_layout {
    uint64_t values, code, size;
};

// The single source of the image's offsets: the record at 0, then the n values, then the code's
// own image. Both serializers and mem_alpha_n go through it, so a change here changes the sizes
// and the stored pointers together.
alpha_n_layout layout_of(const alpha_n *r)
{
    alpha_n_layout at{};
    uint64_t position = 0;
    am_inc_pointer(&position, sizeof(alpha_n));
    at.values = position;
    am_inc_pointer(&position, 4 * uint64_t{r->n});
    at.code = position;
    at.size = position + mem_hf_ascii(r->code);
    return at;
}

// The record with its pointers set to base + the layout's offsets, into a zeroed block.
void put_alpha_n_record(unsigned char *out, uint64_t base, const alpha_n *r, const alpha_n_layout &at)
{
    // Zeroing first and copying field by field leaves the padding between fields at 0, so it never
    // carries leftover memory into the image.
    std::memset(out, 0, sizeof(alpha_n));
    const uint64_t values = base + at.values;
    const uint64_t code = base + at.code;
    std::memcpy(out + offsetof(alpha_n, header), &r->header, 4);
    std::memcpy(out + offsetof(alpha_n, state), &r->state, 4);
    std::memcpy(out + offsetof(alpha_n, n), &r->n, 4);
    std::memcpy(out + offsetof(alpha_n, values), &values, 8);
    std::memcpy(out + offsetof(alpha_n, code), &code, 8);
    std::memcpy(out + offsetof(alpha_n, all_positive), &r->all_positive, 4);
    std::memcpy(out + offsetof(alpha_n, escape_width), &r->escape_width, 4);
}

// Memory from a pool is not given back piece by piece, so code that allocates here calls qv_free
// on its error paths only when pool is null.
void *alloc_from(plmr *pool, uint64_t size)
{
    return pool != nullptr ? plmr_alloc(pool, size) : qv_alloc(size);
}

// ---------------------------------------------------------------- code_o plumbing

template <class Record> Record *record_of(const code_o *code)
{
    // The cast is unchecked: the object has to be of the kind whose slots the code_o carries, and
    // it is null in a code_o that has not yet wrapped or read a record.
    return static_cast<Record *>(code->object);
}

// Over a mapped image the record is the image's: only the code_o goes.
void rm_alpha0_image(code_o *code, int32_t owner)
{
    release_code_o(code, owner, nullptr);
}

}  // namespace

// ---------------------------------------------------------------- alpha

uint32_t length_alpha_signed_long(int32_t x)
{
    if (x == 1)
        return 1;
    if (x >= -63 && x <= 63)
        return 9;
    if (x >= -8191 && x <= 8191)
        return 17;
    if (x >= -1048576 && x <= 1048576)
        return 25;
    if (x >= -268435456 && x <= 268435456)
        return 33;
    QV_RAISE(QV_ERR_ERROR, "error cost_offset: n = %d is too big\n", x);
    return 0;
}

// For 1, 5 and 100 the bits are 1 + 9 + 17 = 27, a mean of 9. An empty set gives 0 instead of
// dividing by zero.
double alpha_average_length(const int32_t *values, uint32_t count)
{
    if (count == 0)
        return 0;
    uint64_t bits = 0;
    for (uint32_t i = 0; i < count; i++)
        bits += length_alpha_signed_long(values[i]);
    return static_cast<double>(bits) / count;
}

// Gives 0 both for a file without numbers and when memory runs out.
double alpha_average_length_file(FILE *file)
{
    number_list numbers;
    if (!read_numbers(file, numbers))
        return 0;
    return alpha_average_length(numbers.values, numbers.count);
}

// ---------------------------------------------------------------- alpha0

alpha0 *init_alpha0()
{
    auto *r = static_cast<alpha0 *>(qv_alloc(sizeof(alpha0)));
    if (r == nullptr)
        return nullptr;
    // The state before any value: no sign bit and no field. The first negative value clears
    // all_positive, and most_frequent holds a stand-by value until the first count is made.
    r->all_positive = 1;
    r->most_frequent = static_cast<int32_t>(QV_NONE);
    r->width = 0;
    return r;
}

// Adds one value to statistics that the caller keeps. The record, *best_count and the table belong
// together from the first value to the last, with *best_count starting at 0. The record is widened
// before the count is stored, so after a result of 0 it may already be wider.
int update_with_num_alpha0(alpha0 *record, int32_t x, uint32_t *best_count, hash_long *counts)
{
    widen_alpha0(record, x);
    // An absent value reads as QV_NONE, so a count equal to QV_NONE would look like a value never
    // seen. That is why the limit is checked before the new count is stored.
    const uint32_t old = get_info_hash_long(x, counts);
    const uint32_t count = old == QV_NONE ? 1 : old + 1;
    if (count >= QV_NONE) {   // the table keeps infos below QV_NONE
        QV_RAISE(QV_ERR_ERROR, "update_with_num_alpha0: the count of %d passes %u", x, QV_NONE - 1);
        return 0;
    }
    if (add_elt_hash_long(counts, x, count) == 0)
        return 0;
    if (count > *best_count) {
        *best_count = count;
        record->most_frequent = x;
    }
    return 1;
}

alpha0 *build_code_nb_alpha0(const int32_t *values, uint32_t count)
{
    alpha0 *r = init_alpha0();
    if (r == nullptr)
        return nullptr;
    // Settling the sign first lets every value be measured with its sign bit from the start. The
    // file builder skips this pass and relies on widen_alpha0 to add the bit later, which ends at
    // the same width: 5, -1 gives 4 either way.
    for (uint32_t i = 0; i < count; i++)
        if (values[i] < 0)
            r->all_positive = 0;
    if (!learn_alpha0(r, values, count)) {
        free_alpha0(r);
        return nullptr;
    }
    return r;
}

alpha0 *build_code_file_alpha0(FILE *file)
{
    number_list numbers;
    if (!read_numbers(file, numbers))
        return nullptr;
    alpha0 *r = init_alpha0();
    if (r != nullptr && !learn_alpha0(r, numbers.values, numbers.count)) {
        free_alpha0(r);
        return nullptr;
    }
    return r;
}

// One flag bit alone for the most frequent value, otherwise the flag and the field. It matches
// what encode_long_alpha0_bv writes.
uint32_t num_cost_alpha0(const alpha0 *record, int32_t x)
{
    return x == record->most_frequent ? 1 : record->width + 1;
}

// Bits of the values alone, without the model. The result is 0 for an empty set and also when
// memory runs out.
uint64_t cost_encode_nb_alpha0(const int32_t *values, uint32_t count)
{
    alpha0 *r = build_code_nb_alpha0(values, count);
    if (r == nullptr)
        return 0;
    uint64_t bits = 0;
    for (uint32_t i = 0; i < count; i++)
        bits += num_cost_alpha0(r, values[i]);
    free_alpha0(r);
    return bits;
}

double file_cost_alpha0(FILE *file)
{
    alpha0 *r = build_code_file_alpha0(file);
    if (r == nullptr)
        return 0;
    // Building the record has read the file to its end, so the second pass must start over. The
    // file therefore has to be seekable, and a pipe would not do.
    rewind(file);
    number_list numbers;
    double mean = 0;
    if (read_numbers(file, numbers) && numbers.count > 0) {
        uint64_t bits = 0;
        for (uint32_t i = 0; i < numbers.count; i++)
            bits += num_cost_alpha0(r, numbers.values[i]);
        mean = static_cast<double>(bits) / numbers.count;
    }
    free_alpha0(r);
    return mean;
}

// Uses no record: the lengths are fixed at 1 bit for the value 1 and 17 bits for everything else,
// whatever the data holds.
uint32_t length_alpha0_signed_long(int32_t x)
{
    return x == 1 ? 1 : 17;
}

double alpha0_average_length_file(FILE *file)
{
    number_list numbers;
    if (!read_numbers(file, numbers) || numbers.count == 0)
        return 0;
    uint64_t bits = 0;
    for (uint32_t i = 0; i < numbers.count; i++)
        bits += length_alpha0_signed_long(numbers.values[i]);
    return static_cast<double>(bits) / numbers.count;
}

// Writes 1 for the most frequent value, otherwise 0 and a field of width bits, which starts with a
// sign bit when negatives were seen. With width 4 and a sign, -5 is written as 0, then 1, then 5
// in three bits, 5 bits in all. Returns the bits written, or 0 on failure. The value has to fit
// the width the record has learned.
uint32_t encode_long_alpha0_bv(bit_vector *bv, const alpha0 *record, uint32_t position, int32_t x)
{
    if (x == record->most_frequent)
        return put_bit(bv, position, true) ? 1 : 0;
    const uint32_t width = record->width;
    // The last bit first, so the vector grows once.
    if (!put_bit(bv, position + width, false) || !put_bit(bv, position, false))
        return 0;
    if (record->all_positive) {
        encode_ulong_binary_bv(bv, position + 1, std::min(width, 32u), static_cast<uint32_t>(x));
    } else if (width > 0) {
        put_bit(bv, position + 1, x < 0);
        // The sign has taken one bit of the field. A width of 33 leaves exactly 32 bits, enough
        // for the magnitude of INT32_MIN.
        encode_ulong_binary_bv(bv, position + 2, std::min(width - 1, 32u), magnitude(x));
    }
    return width + 1;
}

// The mirror of encode_long_alpha0_bv: a set first bit stands for the most frequent value and uses
// one bit, a clear one is followed by the field. *bits is how far the caller must advance to reach
// the next value.
int32_t l_decode_bv_alpha0(const alpha0 *record, const bit_vector *bv, uint32_t position, uint32_t *bits)
{
    if (bit_at_bv(bv, position)) {
        *bits = 1;
        return record->most_frequent;
    }
    const uint32_t width = record->width;
    *bits = width + 1;
    if (record->all_positive)
        return static_cast<int32_t>(decode_ulong_binary_bv(bv, position + 1, width));
    // A signed record of width 0 has no field at all. Without this exit, width - 1 would wrap
    // around to a huge bit count.
    if (width == 0)
        return 0;
    const uint32_t m = decode_ulong_binary_bv(bv, position + 2, width - 1);
    // Negating as unsigned lets the magnitude 0x80000000 come back as INT32_MIN without signed
    // overflow.
    return static_cast<int32_t>(bit_at_bv(bv, position + 1) ? 0u - m : m);
}

// Body layout (little-endian): int32 all-positive, int32 most frequent, int32 width.
int write_alpha0(FILE *file, const alpha0 *record)
{
    return qv_write_int32_t(file, record->all_positive) && qv_write_int32_t(file, record->most_frequent) &&
           qv_write_int32_t(file, static_cast<int32_t>(record->width));
}

alpha0 *read_alpha0(FILE *file)
{
    int32_t all_positive, most_frequent, width;
    if (!qv_try_read_int32_t(file, &all_positive) || !qv_try_read_int32_t(file, &most_frequent) ||
        !qv_try_read_int32_t(file, &width)) {
        QV_RAISE(QV_ERR_ERROR, "Truncated alpha0 code");
        return nullptr;
    }
    // The width decides how many bits each decode reads, so it is bounded before a record exists.
    // The unsigned cast rejects negative widths with the same comparison, since -1 becomes
    // 4294967295.
    if ((all_positive != 0 && all_positive != 1) || static_cast<uint32_t>(width) > kMaxAlpha0Width) {
        QV_RAISE(QV_ERR_ERROR, "Corrupt alpha0 code: flag %d, width %d", all_positive, width);
        return nullptr;
    }
    alpha0 *r = init_alpha0();
    if (r == nullptr)
        return nullptr;
    r->all_positive = all_positive;
    r->most_frequent = most_frequent;
    r->width = static_cast<uint32_t>(width);
    return r;
}

void free_alpha0(alpha0 *record)
{
    qv_free(record);
}

int assert_struct_alpha0(const alpha0 *)
{
    return 1;
}

// ---------------------------------------------------------------- code_o kind alpha0

static const code_o_slots alpha0_slots = {
    .write = writeO_alpha0,
    .read = readO_alpha0,
    .byteModelCost = byteModelCost_alpha0,   // no bitModelCost slot: bitModelCost_alpha0 stands apart
    .ul_encode_bv = ul_encode_bv_alpha0,
    .ul_decode_bv = ul_decode_bvO_alpha0,
    .l_encode_bv = l_encode_bv_alpha0,
    .l_decode_bv = l_decode_bvO_alpha0,
    .rm = rmO_alpha0,
    .shrinkForDecode = shrinkForDecode_alpha0,
    .assertO = assertO_alpha0,
    .serialize = serialize_alpha0_code_o,
};

// Over a mapped image: the record is the image's, rm frees only the code_o.
static const code_o_slots alpha0_image_slots = {
    .write = writeO_alpha0,
    .read = readO_alpha0,
    .byteModelCost = byteModelCost_alpha0,
    .ul_encode_bv = ul_encode_bv_alpha0,
    .ul_decode_bv = ul_decode_bvO_alpha0,
    .l_encode_bv = l_encode_bv_alpha0,
    .l_decode_bv = l_decode_bvO_alpha0,
    .rm = rm_alpha0_image,
    .shrinkForDecode = shrinkForDecode_alpha0,
    .assertO = assertO_alpha0,
    .serialize = serialize_alpha0_code_o,
};

code_o *init_code_o_alpha0()
{
    return new_kind_code_o(alpha0_slots, QV_NONE, nullptr);   // the tag stays unset until a record is wrapped or read
}

// Wraps the record without copying it. From here on the record goes with the code_o, as rmO_alpha0
// frees it.
code_o *alpha0_to_code_o(alpha0 *record)
{
    return new_kind_code_o(alpha0_slots, CODE_O_ALPHA0, record);
}

// The kind tag goes in front of the body. readO_alpha0 starts at the body, so whoever reads the
// file must take the tag first and use it to pick the kind.
int writeO_alpha0(FILE *file, const code_o *code)
{
    if (QV_FAILED(code->object != nullptr))
        return 0;
    return qv_write_int32_t(file, static_cast<int32_t>(CODE_O_ALPHA0)) &&
           write_alpha0(file, record_of<const alpha0>(code));
}

// The code_o is touched only after the whole record has been read, so a failed read leaves its
// object and kind as they were.
void *readO_alpha0(code_o *code, FILE *file)
{
    alpha0 *r = read_alpha0(file);
    if (r == nullptr)
        return nullptr;
    code->object = r;
    code->kind = CODE_O_ALPHA0;
    return r;
}

uint32_t l_encode_bv_alpha0(const code_o *code, bit_vector *bv, uint32_t position, int32_t value)
{
    return encode_long_alpha0_bv(bv, record_of<const alpha0>(code), position, value);
}

int32_t l_decode_bvO_alpha0(const code_o *code, const bit_vector *bv, uint32_t position, uint32_t *bits)
{
    return l_decode_bv_alpha0(record_of<const alpha0>(code), bv, position, bits);
}

// The record works on signed values, so an unsigned value passes through as its int32_t bit
// pattern: 4294967295 is coded as -1, and ul_decode_bvO_alpha0 casts it back. Such a value counts
// as negative for the sign bit.
uint32_t ul_encode_bv_alpha0(const code_o *code, bit_vector *bv, uint32_t position, uint32_t value)
{
    return encode_long_alpha0_bv(bv, record_of<const alpha0>(code), position, static_cast<int32_t>(value));
}

uint32_t ul_decode_bvO_alpha0(const code_o *code, const bit_vector *bv, uint32_t position, uint32_t *bits)
{
    return static_cast<uint32_t>(l_decode_bv_alpha0(record_of<const alpha0>(code), bv, position, bits));
}

code_o *shrinkForDecode_alpha0(code_o *code)
{
    return code;
}

void rmO_alpha0(code_o *code, int32_t owner)
{
    release_code_o(code, owner, [](code_o *c, int32_t) { free_alpha0(record_of<alpha0>(c)); });
}

uint32_t byteModelCost_alpha0(const code_o *)
{
    return kAlpha0ModelBytes;
}

uint32_t bitModelCost_alpha0(const code_o *)
{
    return 8 * kAlpha0ModelBytes;
}

int assertO_alpha0(const code_o *)
{
    return 1;
}

// Writes exactly kAlpha0ModelBytes at dest, the figure mem_alpha0_code_o gives for sizing the
// buffer. The part behind the code_o record is zeroed before alpha0 is copied in, so the bytes
// left over at the end are 0.
uint64_t serialize_alpha0_code_o(void *dest, const code_o *code)
{
    auto *out = static_cast<unsigned char *>(dest);
    put_image_record_code_o(out, code, CODE_O_ALPHA0);
    std::memset(out + kCodeORecordBytes, 0, kAlpha0ModelBytes - kCodeORecordBytes);
    std::memcpy(out + kCodeORecordBytes, record_of<const alpha0>(code), sizeof(alpha0));
    return kAlpha0ModelBytes;
}

uint64_t mem_alpha0_code_o(const code_o *)
{
    return kAlpha0ModelBytes;
}

// Opens an image in place: only a new code_o is allocated, and its object points at the alpha0
// inside the image. The image must therefore outlive the code_o and stay unchanged while it is
// used.
code_o *offset_pointers_alpha0_code_o(const code_o *image, const image_extent *extent, plmr *)
{
    const alpha0 *record = nullptr;
    if (!image_holds(extent, image, sizeof(code_o), 8) ||
        !image_place(extent, static_cast<const alpha0 *>(image->object), 1, &record))
        return nullptr;
    if (record == nullptr) {
        image_corrupt(extent);
        return nullptr;
    }
    code_o *code = init_code_o();
    if (code == nullptr)
        return nullptr;
    // These slots differ from the ordinary ones in rm alone. With the ordinary table, removing the
    // code_o would call qv_free on an address inside the image.
    code->slots = alpha0_image_slots;
    code->object = const_cast<alpha0 *>(record);
    code->kind = CODE_O_ALPHA0;
    return code;
}

// ---------------------------------------------------------------- alpha_n

alpha_n *init_alpha_n(uint32_t n, const int32_t *values)
{
    auto *r = static_cast<alpha_n *>(qv_alloc0(sizeof(alpha_n)));
    if (r == nullptr)
        return nullptr;
    // At least one element is requested, so an empty list never asks for zero bytes and a null
    // result can only mean that memory ran out.
    r->values = static_cast<int32_t *>(qv_alloc(4 * uint64_t{std::max(n, 1u)}));
    if (r->values == nullptr) {
        qv_free(r);
        return nullptr;
    }
    if (n > 0)
        std::memcpy(r->values, values, 4 * uint64_t{n});
    r->n = n;
    r->state = ALPHA_N_CREATED;
    r->all_positive = 1;
    return r;
}

// Keeps out sorted by rising count, so out[0] is the one to beat and the most frequent value ends
// up last. For 3, 5, 5, 7 and m = 2: 3 gives {3}, 5 goes in front as {5, 3}, the second 5 moves it
// up to {3, 5}, and 7 with count 1 does not beat 3. Returns the entries used, fewer than m when
// there are fewer distinct values, and 0 when memory runs out.
uint32_t m_most_frequent_l(int32_t *out, uint32_t count, const int32_t *values, uint32_t m)
{
    if (m == 0)
        return 0;
    value_counts counts;
    auto *list_counts = static_cast<uint64_t *>(qv_alloc(8 * uint64_t{m}));
    if (list_counts == nullptr || !counts.reserve(std::min<uint32_t>(count, 1u << 20))) {
        qv_free(list_counts);
        return 0;
    }
    uint32_t length = 0;
    // Swaps entry p with its right neighbours while its count is strictly greater.
    auto move_up = [&](uint32_t p) {
        while (p + 1 < length && list_counts[p] > list_counts[p + 1]) {
            std::swap(out[p], out[p + 1]);
            std::swap(list_counts[p], list_counts[p + 1]);
            // Each listed value's slot must name its current place, or the next count would go to
            // the wrong entry. The find calls neither add nor grow, so they cannot return null for
            // a listed value and the slot pointer held by the loop below stays good.
            counts.find(out[p])->position = p;
            counts.find(out[p + 1])->position = p + 1;
            p++;
        }
    };
    for (uint32_t i = 0; i < count; i++) {
        value_counts::slot *s = counts.add(values[i]);
        if (s == nullptr) {
            length = 0;
            break;
        }
        const uint64_t c = ++s->count;
        if (s->position != QV_NONE) {
            list_counts[s->position] = c;
            move_up(s->position);
        } else if (length < m) {
            uint32_t at = 0;
            while (at < length && list_counts[at] < c)
                at++;
            for (uint32_t j = length; j > at; j--) {
                out[j] = out[j - 1];
                list_counts[j] = list_counts[j - 1];
                counts.find(out[j])->position = j;
            }
            out[at] = values[i];
            list_counts[at] = c;
            s->position = at;
            length++;
        } else if (c > list_counts[0]) {
            counts.find(out[0])->position = QV_NONE;   // leaves the list, its count stays
            out[0] = values[i];
            list_counts[0] = c;
            // Set before move_up, which writes positions only when it swaps. If the value stays in
            // place 0, nothing else would record it.
            s->position = 0;
            move_up(0);
        }
    }
    qv_free(list_counts);
    return length;
}

alpha_n *build_given_S1_alpha_n(const int32_t *values, uint32_t count, uint32_t n, const int32_t *list)
{
    return build_over_list(values, count, n, list, nullptr);
}

alpha_n *build_given_n_alpha_n(uint32_t count, const int32_t *values, uint32_t n)
{
    if (QV_FAILED(n <= ALPHA_N_MAX_LISTED))
        return nullptr;
    int32_t list[ALPHA_N_MAX_LISTED];
    const uint32_t listed = m_most_frequent_l(list, count, values, n);
    if (listed == 0 && count > 0 && n > 0)
        return nullptr;   // no memory to count them
    // Goes on with the number actually listed, which is below n when the data has fewer distinct
    // values: three distinct values with n = 10 make a record with n = 3. With no data the list is
    // empty and the code holds only the escape.
    return build_over_list(values, count, listed, list, nullptr);
}

alpha_n *build_alpha_n(uint32_t count, const int32_t *values)
{
    uint64_t cost;
    const uint32_t n = cheapest_n(count, values, &cost);
    return n == QV_NONE ? nullptr : build_given_n_alpha_n(count, values, n);
}

uint64_t bitcost_model_alpha_n(const alpha_n *record)
{
    // The constant part keeps the result above 0 even for an empty list. cheapest_n depends on
    // this, as it takes a cost of 0 to mean that memory ran out.
    return bitcost_model_for_decode_hf_ascii(record->code) + 4 * uint64_t{record->n} + 40;
}

// The bits encode_long_bv_alpha_n would use for x. With a 2-bit escape code, escape_width 4 and
// negatives in the data, a value off the list costs 2 + 4 + 1 = 7.
uint32_t bitcost_encode_num_alpha_n(const alpha_n *record, int32_t x)
{
    const uint32_t position = position_of(record, x);
    if (position != QV_NONE)
        return encode_length_hf_ascii(static_cast<unsigned char>(position), record->code);
    return encode_length_hf_ascii(static_cast<unsigned char>(record->n), record->code) + record->escape_width +
           (record->all_positive ? 0 : 1);
}

uint64_t bitcost_given_S1_alpha_n(const int32_t *values, uint32_t count, uint32_t n, const int32_t *list)
{
    uint64_t counts[ALPHA_N_MAX_LISTED + 1];
    alpha_n *r = build_over_list(values, count, n, list, counts);
    // The counts are filled in only by a successful build, so they must not be read after a null
    // record.
    if (r == nullptr)
        return 0;
    const uint64_t bits = cost_with_counts(r, counts);
    free_alpha_n(r);
    return bits;
}

uint64_t bitcost_given_n_alpha_n(uint32_t count, const int32_t *values, uint32_t n)
{
    if (QV_FAILED(n <= ALPHA_N_MAX_LISTED))
        return 0;
    int32_t list[ALPHA_N_MAX_LISTED];
    const uint32_t listed = m_most_frequent_l(list, count, values, n);
    if (listed == 0 && count > 0 && n > 0)
        return 0;   // no memory to count them
    return bitcost_given_S1_alpha_n(values, count, listed, list);
}

uint64_t bitcost_alpha_n(const int32_t *values, uint32_t count)
{
    // Set beforehand because cheapest_n leaves the cost untouched when it fails, and 0 is then the
    // answer for no memory.
    uint64_t cost = 0;
    cheapest_n(count, values, &cost);
    return cost;
}

// A listed value is just its symbol's code. Any other is the escape code, a sign bit when the
// record has seen negatives, and the magnitude in escape_width bits. With list {4}, escape_width 4
// and negatives seen, -2 is the escape, 1, then 2 in four bits. Returns the bits written, or 0 on
// failure. A value off the list has to fit escape_width.
uint32_t encode_long_bv_alpha_n(bit_vector *bv, const alpha_n *record, uint32_t position, int32_t x)
{
    const uint32_t listed = position_of(record, x);
    if (listed != QV_NONE)
        return encode_bv_hf_ascii(bv, position, static_cast<unsigned char>(listed), record->code);
    const uint32_t escape = encode_bv_hf_ascii(bv, position, static_cast<unsigned char>(record->n), record->code);
    if (escape == 0)
        return 0;
    uint32_t at = position + escape;
    if (!record->all_positive) {
        // Zero gets the sign bit 1 here, unlike in alpha0. The decoder then computes 0u - 0, so it
        // still comes back as 0, but the bit pattern is part of the coded form.
        if (!put_bit(bv, at, x <= 0))
            return 0;
        at++;
    }
    if (record->escape_width > 0 &&
        encode_ulong_binary_bv(bv, at, std::min(record->escape_width, kMaxEscapeWidth), magnitude(x)) == 0)
        return 0;
    return at + record->escape_width - position;
}

int32_t l_decode_bv_alpha_n(const alpha_n *record, const bit_vector *bv, uint32_t position, uint32_t *bits)
{
    uint32_t used;
    const uint32_t symbol = decode_bv_hf_ascii(record->code, bv, position, &used);
    // Symbols below n are list positions and anything else is taken as the escape. This test also
    // keeps the symbol from indexing past the values.
    if (symbol < record->n) {
        *bits = used;
        return record->values[symbol];
    }
    uint32_t at = position + used;
    bool negative = false;
    if (!record->all_positive)
        negative = bit_at_bv(bv, at++) != 0;
    const uint32_t m = decode_ulong_binary_bv(bv, at, record->escape_width);
    *bits = at + record->escape_width - position;
    return static_cast<int32_t>(negative ? 0u - m : m);
}

// Codes each value alone and decodes it again; both the value and the number of bits must agree.
// Stops at the first failure with its place in *index. A result of 0 with *index 0 means either
// the first value or that there was no memory for the scratch vector. An empty array is exact.
int is_exact_on_array_alpha_n(const int32_t *values, uint32_t count, const alpha_n *record, uint32_t *index)
{
    *index = 0;
    bit_vector *scratch = init_bit_vector(kExactScratchBits);
    if (scratch == nullptr)
        return 0;
    int exact = 1;
    for (uint32_t i = 0; i < count && exact; i++) {
        // Without clearing, bits of the previous value would remain and could hide a bit that the
        // coder failed to write.
        clear_bit_vector(scratch);
        const uint32_t written = encode_long_bv_alpha_n(scratch, record, 0, values[i]);
        uint32_t read = 0;
        if (written == 0 || l_decode_bv_alpha_n(record, scratch, 0, &read) != values[i] || read != written) {
            *index = i;
            exact = 0;
        }
    }
    free_bit_vector(scratch);
    return exact;
}

// Body layout (little-endian): int32 version 1, int32 n, n × int32 values, int32
// all-positive, int32 escape width, then the decode-only hf_ascii form.
int write_for_decode_alpha_n(FILE *file, const alpha_n *record)
{
    if (QV_FAILED(record->code != nullptr))
        return 0;
    bool ok = qv_write_int32_t(file, ALPHA_N_VERSION) && qv_write_int32_t(file, static_cast<int32_t>(record->n));
    for (uint32_t i = 0; ok && i < record->n; i++)
        ok = qv_write_int32_t(file, record->values[i]);
    return ok && qv_write_int32_t(file, record->all_positive) &&
           qv_write_int32_t(file, static_cast<int32_t>(record->escape_width)) &&
           write_for_decode_hf_ascii(file, record->code);
}

alpha_n *read_alpha_n(FILE *file)
{
    int32_t version, n;
    if (!qv_try_read_int32_t(file, &version)) {
        QV_RAISE(QV_ERR_ERROR, "Truncated alpha_n code: the header is cut short");
        return nullptr;
    }
    if (version != ALPHA_N_VERSION) {
        QV_RAISE(QV_ERR_ERROR, "Unknown version number.");
        return nullptr;
    }
    if (!qv_try_read_int32_t(file, &n)) {
        QV_RAISE(QV_ERR_ERROR, "Truncated alpha_n code: the header is cut short");
        return nullptr;
    }
    // Checked before n is used for anything else: it bounds the writes into the values array on
    // the stack, and the cast turns a negative n into a large number that fails the same test.
    if (static_cast<uint32_t>(n) > ALPHA_N_MAX_LISTED) {
        QV_RAISE(QV_ERR_ERROR, "Corrupt alpha_n code: %u listed values", static_cast<uint32_t>(n));
        return nullptr;
    }
    // The values and the two words behind them must be there before anything is allocated.
    if (!qv_check_remaining_bytes(file, 4 * uint64_t(n) + 8, "alpha_n code"))
        return nullptr;
    int32_t values[ALPHA_N_MAX_LISTED];
    int32_t all_positive = 0, escape_width = 0;
    bool read = true;
    for (int32_t i = 0; read && i < n; i++)
        read = qv_try_read_int32_t(file, &values[i]);
    read = read && qv_try_read_int32_t(file, &all_positive) && qv_try_read_int32_t(file, &escape_width);
    if (!read) {
        QV_RAISE(QV_ERR_ERROR, "Truncated alpha_n code: the values are cut short");
        return nullptr;
    }
    if ((all_positive != 0 && all_positive != 1) || static_cast<uint32_t>(escape_width) > kMaxEscapeWidth) {
        QV_RAISE(QV_ERR_ERROR, "Corrupt alpha_n code: flag %d, escape width %d", all_positive, escape_width);
        return nullptr;
    }
    // The code belongs to this function until it is stored in the record, so each failure from
    // here on has to free it.
    hf_ascii *code = read_hf_ascii(file);
    if (code == nullptr)
        return nullptr;
    // Decoded symbols index the values: every symbol must be a list position or the escape.
    for (uint32_t k = 0; k < code->n; k++)
        if (code->symbols[k] > static_cast<uint32_t>(n)) {
            QV_RAISE(QV_ERR_ERROR, "Corrupt alpha_n code: symbol %u beyond the %d listed values", code->symbols[k], n);
            free_hf_ascii(code);
            return nullptr;
        }
    alpha_n *r = init_alpha_n(static_cast<uint32_t>(n), values);
    if (r == nullptr) {
        free_hf_ascii(code);
        return nullptr;
    }
    r->code = code;
    r->all_positive = all_positive;
    r->escape_width = static_cast<uint32_t>(escape_width);
    r->state = ALPHA_N_READ;
    return r;
}

// Frees in two ways. A record built or read owns its values and code; a relocated one, marked by
// header -1, owns only itself and the relocated code object. In a record whose building stopped
// early the code is still null. Records taken from a plmr are not to be passed here.
void free_alpha_n(alpha_n *record)
{
    if (record == nullptr)
        return;
    if (record->header == -1) {   // relocated: values and tables are the image's
        free_relocated_hf_ascii(record->code);
        qv_free(record);
        return;
    }
    qv_free(record->values);
    free_hf_ascii(record->code);
    qv_free(record);
}

int assert_struct_alpha_n(const alpha_n *)
{
    return 1;
}

uint64_t mem_alpha_n(const alpha_n *record)
{
    return layout_of(record).size;
}

// Needs mem_alpha_n(record) bytes at dest. The stored pointers are addresses inside dest as it
// lies now, so an image that is later moved or mapped elsewhere has to be opened through
// offset_pointers_alpha_n.
uint64_t serialize_alpha_n(void *dest, const alpha_n *record)
{
    auto *out = static_cast<unsigned char *>(dest);
    const alpha_n_layout at = layout_of(record);
    put_alpha_n_record(out, reinterpret_cast<uint64_t>(dest), record, at);
    // Clears the whole stretch up to the code, so any gap behind the last value is 0.
    std::memset(out + at.values, 0, at.code - at.values);
    if (record->n > 0)
        std::memcpy(out + at.values, record->values, 4 * uint64_t{record->n});
    serialize_hf_ascii(out + at.code, record->code);
    return at.size;
}

uint64_t serialize_to_file_alpha_n(FILE *file, const alpha_n *record)
{
    // Stored pointers are file positions here: the starting position plus the layout's offsets.
    // The file must therefore be able to tell its position, and the image may start anywhere in
    // it.
    const long start = ftell(file);
    if (start < 0)
        return 0;
    const alpha_n_layout at = layout_of(record);
    // Record and values in one zeroed block; the code's image follows at its own offset.
    const uint64_t head = at.code;
    auto *block = static_cast<unsigned char *>(qv_alloc0(head));
    if (block == nullptr)
        return 0;
    put_alpha_n_record(block, static_cast<uint64_t>(start), record, at);
    if (record->n > 0)
        std::memcpy(block + at.values, record->values, 4 * uint64_t{record->n});
    const bool written = fwrite(block, 1, head, file) == head;
    qv_free(block);
    // The code's image must begin at start + at.code, the position already stored in the record.
    // This holds because the block written just before is exactly at.code bytes long.
    if (!written || serialize_to_file_hf_ascii(file, record->code) == 0)
        return 0;
    return at.size;
}

// Opens an image by copying only the record, into the pool or onto the heap; the values stay in
// the image, which must outlive the result. The record's extent is checked before any field is
// read, and the values' range before it is used.
alpha_n *offset_pointers_alpha_n_with_plmr(const alpha_n *image, const image_extent *extent, plmr *pool)
{
    const int32_t *values = nullptr;
    if (!image_holds(extent, image, sizeof(alpha_n), 8) || !image_place(extent, image->values, image->n, &values))
        return nullptr;
    if (image->code == nullptr || (values == nullptr && image->n > 0)) {
        image_corrupt(extent);
        return nullptr;
    }
    auto *r = static_cast<alpha_n *>(alloc_from(pool, sizeof(alpha_n)));
    if (r == nullptr)
        return nullptr;
    *r = *image;
    // Marks the copy as relocated, so that free_alpha_n leaves the values alone.
    r->header = -1;
    r->values = const_cast<int32_t *>(values);
    const auto *code_image =
        static_cast<const hf_ascii *>(offset_pointer(image->code, extent->offset, extent->direction));
    r->code = offset_pointers_hf_ascii_with_plmr(code_image, extent, pool);
    // A decoded symbol indexes the values, the last one being the escape.
    if (r->code != nullptr && r->code->n > uint64_t{r->n} + 1) {
        image_corrupt(extent);
        if (pool == nullptr)
            free_relocated_hf_ascii(r->code);
        r->code = nullptr;
    }
    if (r->code == nullptr) {
        if (pool == nullptr)
            qv_free(r);
        return nullptr;
    }
    return r;
}

alpha_n *offset_pointers_alpha_n(const alpha_n *image, const image_extent *extent)
{
    return offset_pointers_alpha_n_with_plmr(image, extent, nullptr);
}

// *count is set to 0 before reading, so it has a value on failure too. An empty file also gives
// count 0 but still costs its model, so only a result of 0 means that memory ran out.
uint64_t bitcost_file_given_n_alpha_n(FILE *file, uint32_t n, uint32_t *count)
{
    number_list numbers;
    *count = 0;
    if (!read_numbers(file, numbers))
        return 0;
    *count = numbers.count;
    return bitcost_given_n_alpha_n(numbers.count, numbers.values, n);
}

uint64_t bitcost_file_alpha_n(FILE *file, uint32_t *count)
{
    number_list numbers;
    *count = 0;
    if (!read_numbers(file, numbers))
        return 0;
    *count = numbers.count;
    return bitcost_alpha_n(numbers.values, numbers.count);
}

alpha_n *build_file_given_S1_alpha_n(FILE *file, uint32_t n, const int32_t *list)
{
    number_list numbers;
    if (!read_numbers(file, numbers))
        return nullptr;
    // The record keeps its own copy of the list and nothing of the numbers, so the array read from
    // the file can go when this returns.
    return build_given_S1_alpha_n(numbers.values, numbers.count, n, list);
}

alpha_n *build_file_alpha_n(FILE *file)
{
    number_list numbers;
    if (!read_numbers(file, numbers))
        return nullptr;
    return build_alpha_n(numbers.count, numbers.values);
}

alpha_n *build_file_given_n_alpha_n(FILE *file, uint32_t n)
{
    number_list numbers;
    if (!read_numbers(file, numbers))
        return nullptr;
    return build_given_n_alpha_n(numbers.count, numbers.values, n);
}

// ---------------------------------------------------------------- code_o kind alpha_n

static const code_o_slots alpha_n_slots = {
    .write = writeO_alpha_n,
    .read = readO_alpha_n,
    .byteModelCost = byteModelCost_alpha_n,   // no bitModelCost slot: bitModelCost_alpha_n stands apart
    .ul_encode_bv = ul_encode_bv_alpha_n,
    .ul_decode_bv = ul_decode_bvO_alpha_n,
    .l_encode_bv = l_encode_bv_alpha_n,
    .l_decode_bv = l_decode_bvO_alpha_n,
    .rm = rmO_alpha_n,
    .shrinkForDecode = shrinkForDecode_alpha_n,
    .serialize = serializeO_alpha_n,          // no assert slot
};

code_o *init_code_o_alpha_n()
{
    return new_kind_code_o(alpha_n_slots, QV_NONE, nullptr);   // the tag stays unset until a record is wrapped or read
}

// Takes the record over without copying it when it succeeds. On null the record is still the
// caller's, which is why relocate_nested_alpha_n_code_o frees it itself.
code_o *alpha_n_to_code_o(alpha_n *record)
{
    return new_kind_code_o(alpha_n_slots, CODE_O_ALPHA_N, record);
}

int writeO_alpha_n(FILE *file, const code_o *code)
{
    if (QV_FAILED(code->object != nullptr))
        return 0;
    return qv_write_int32_t(file, static_cast<int32_t>(CODE_O_ALPHA_N)) &&
           write_for_decode_alpha_n(file, record_of<const alpha_n>(code));
}

// Reads the body only; the tag that writeO_alpha_n puts in front must already have been read.
void *readO_alpha_n(code_o *code, FILE *file)
{
    alpha_n *r = read_alpha_n(file);
    if (r == nullptr)
        return nullptr;
    code->object = r;
    code->kind = CODE_O_ALPHA_N;
    return r;
}

uint32_t l_encode_bv_alpha_n(const code_o *code, bit_vector *bv, uint32_t position, int32_t value)
{
    return encode_long_bv_alpha_n(bv, record_of<const alpha_n>(code), position, value);
}

// The value is coded by its int32_t bit pattern, so the record must have been built over the same
// patterns: 4294967295 is looked up in the list as -1.
uint32_t ul_encode_bv_alpha_n(const code_o *code, bit_vector *bv, uint32_t position, uint32_t value)
{
    return encode_long_bv_alpha_n(bv, record_of<const alpha_n>(code), position, static_cast<int32_t>(value));
}

int32_t l_decode_bvO_alpha_n(const code_o *code, const bit_vector *bv, uint32_t position, uint32_t *bits)
{
    return l_decode_bv_alpha_n(record_of<const alpha_n>(code), bv, position, bits);
}

uint32_t ul_decode_bvO_alpha_n(const code_o *code, const bit_vector *bv, uint32_t position, uint32_t *bits)
{
    return static_cast<uint32_t>(l_decode_bv_alpha_n(record_of<const alpha_n>(code), bv, position, bits));
}

code_o *shrinkForDecode_alpha_n(code_o *code)
{
    return code;
}

// The same call serves built, read and relocated records, since free_alpha_n tells them apart by
// the header.
void rmO_alpha_n(code_o *code, int32_t owner)
{
    release_code_o(code, owner, [](code_o *c, int32_t) { free_alpha_n(record_of<alpha_n>(c)); });
}

uint32_t byteModelCost_alpha_n(const code_o *code)
{
    // The division rounds down, so 47 bits count as 5 bytes.
    return static_cast<uint32_t>(bitcost_model_alpha_n(record_of<const alpha_n>(code)) / 8);
}

uint32_t bitModelCost_alpha_n(const code_o *code)
{
    return static_cast<uint32_t>(bitcost_model_alpha_n(record_of<const alpha_n>(code)));
}

uint64_t serializeO_alpha_n(void *dest, const code_o *code)
{
    return serialize_alpha_n(dest, record_of<const alpha_n>(code));
}

uint64_t mem_nested_alpha_n_code_o(const code_o *code)
{
    return CODE_O_IMAGE_RECORD_BYTES + amem_size(mem_alpha_n(record_of<const alpha_n>(code)));
}

// The alpha_n image follows the code_o record directly, and its pointers are addresses within
// dest. relocate_nested_alpha_n_code_o looks for the body at this same distance, so the two must
// change together.
uint64_t serialize_nested_alpha_n_code_o(void *dest, const code_o *code)
{
    auto *out = static_cast<unsigned char *>(dest);
    put_image_record_code_o(out, code, CODE_O_ALPHA_N);
    serialize_alpha_n(out + CODE_O_IMAGE_RECORD_BYTES, record_of<const alpha_n>(code));
    return mem_nested_alpha_n_code_o(code);
}

code_o *relocate_nested_alpha_n_code_o(const code_o *image, const image_extent *extent, plmr *)
{
    if (!image_holds(extent, image, CODE_O_IMAGE_RECORD_BYTES, 8))
        return nullptr;
    const auto *body = reinterpret_cast<const alpha_n *>(reinterpret_cast<const char *>(image) + CODE_O_IMAGE_RECORD_BYTES);
    // Relocated onto the heap without the pool, because rmO_alpha_n will pass the record to
    // free_alpha_n, which calls qv_free on it.
    alpha_n *record = offset_pointers_alpha_n(body, extent);
    if (record == nullptr)
        return nullptr;
    code_o *code = alpha_n_to_code_o(record);
    if (code == nullptr)
        free_alpha_n(record);
    return code;
}
