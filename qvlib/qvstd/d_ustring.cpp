// d_ustring: growth, text copies, the binary record, 16-bit line reading and writing in
// either byte order, decimal parsing and the pool of 16-bit strings.
#include "qvstd/d_ustring.h"

#include <algorithm>
#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string_io.h"
#include "qvstd/d_ustring_source.h"
#include "qvstd/pup_exception.h"

// Implements a growable buffer of 16-bit units in which the length, the capacity and a closing 0
// unit are kept in step. The text operations compute the room they need in 64 bits, pass it
// through adjust_to or adapt_to, and reach d_ustring_adjust_size, where the buffer is replaced;
// only then do they write units and length. The record functions and the line functions turn units
// into bytes in a stated order, so neither depends on the host's. Line reading fills a string
// through d_ustring_add_char, one unit at a time, and shares the caller's byte-order flag with
// getunic_local. The pool at the end passes the create and free functions to the generic object
// engine.
static const char kRecordName[] = "16-bit string record";
static constexpr uint32_t kAdaptSlack = 1000;
static constexpr uint32_t kMadeSize = OBJECT_ENGINE_MADE_SIZE;
static constexpr uint16_t kLineFeed = 0x000A;
static constexpr uint16_t kCarriageReturn = 0x000D;

// Sizes are computed in 64 bits and must come back inside the 32-bit capacity.
static bool fits(uint64_t units)
{
    return units <= UINT32_MAX;
}

// ---------------------------------------------------------------------------------------
// Life cycle and access

d_ustring *init_d_ustring(uint32_t size)
{
    // A capacity of 0 would leave no room for the 0 unit that clearing writes.
    const uint32_t capacity = std::max<uint32_t>(size, 1);
    auto *s = static_cast<d_ustring *>(qv_alloc0(sizeof(d_ustring)));
    if (s == nullptr)
        return nullptr;
    // The product is taken in 64 bits, since a capacity of 2^31 units or more would wrap a 32-bit
    // byte count.
    s->buff = static_cast<uint16_t *>(qv_alloc0(uint64_t{capacity} * sizeof(uint16_t)));
    if (s->buff == nullptr) {
        qv_free(s);
        return nullptr;
    }
    s->count = 1;
    s->capacity = capacity;
    return s;
}

// The reference count is not consulted: the string goes at once, so the caller must be its last
// holder.
void free_d_ustring(d_ustring *s)
{
    if (s == nullptr)
        return;
    qv_free(s->buff);
    qv_free(s);
}

void clear_d_ustring(d_ustring *s)
{
    // Only the first unit is wiped. Older units stay behind it and can still be seen through
    // get_at_d_ustring, which is bounded by the capacity and not by the length.
    s->length = 0;
    s->buff[0] = 0;
}

uint16_t *get_buff_d_ustring(const d_ustring *s)
{
    return s->buff;
}

uint32_t last_c_d_ustring(const d_ustring *s)
{
    return s->length;
}

uint16_t get_at_d_ustring(const d_ustring *s, uint32_t position)
{
    return position < s->capacity ? s->buff[position] : 0;
}

uint16_t *set_at_d_ustring(d_ustring *s, uint32_t position, uint16_t unit)
{
    if (s->count == 0)
        return nullptr;
    if (position >= s->capacity) {
        // Doubling serves writes just past the end, the second term far ones: with capacity 4,
        // position 5 gives 8 and position 20 gives 21.
        const uint64_t target = std::max(2 * uint64_t{s->capacity}, uint64_t{position} + 1);
        if (!fits(target) || !d_ustring_adjust_size(s, static_cast<uint32_t>(target)))
            return nullptr;
    }
    s->buff[position] = unit;
    s->length = std::max(s->length, position);
    return s->buff + position;
}

int assert_struct_d_ustring(const d_ustring *)
{
    return 1;
}

uint32_t mem_d_ustring(const d_ustring *)
{
    return 32;
}

// ---------------------------------------------------------------------------------------
// Growth

int d_ustring_adjust_size(d_ustring *s, uint32_t size)
{
    if (size <= s->capacity)
        return 1;
    // The new block is obtained before the old one is released, so a failure leaves the string as
    // it was. After success, addresses taken from the old buffer are dead.
    auto *grown = static_cast<uint16_t *>(qv_alloc0(uint64_t{size} * sizeof(uint16_t)));
    if (grown == nullptr)
        return 0;   // the allocator has reported it
    // The whole old capacity is copied, not just the length, because units beyond the length can
    // be read and are written to the record. The added tail stays zero.
    memcpy(grown, s->buff, uint64_t{s->capacity} * sizeof(uint16_t));
    qv_free(s->buff);
    s->buff = grown;
    s->capacity = size;
    return 1;
}

// Growth to a 64-bit target: 0 when it cannot be a 32-bit capacity.
static int adjust_to(d_ustring *s, uint64_t size)
{
    // The range test must come before the cast: 2^32 + 5 would narrow to 5, and
    // d_ustring_adjust_size would then report success without growing.
    return fits(size) && d_ustring_adjust_size(s, static_cast<uint32_t>(size));
}

// Takes a 64-bit size so that callers can pass sums of two 32-bit values unwrapped. The slack is
// added only when growth is needed: at capacity 100, a request for 100 changes nothing and one for
// 101 gives 1101.
static int adapt_to(d_ustring *s, uint64_t size)
{
    if (size <= s->capacity)
        return 1;
    return adjust_to(s, size + kAdaptSlack);
}

int d_ustring_adapt_size(d_ustring *s, uint32_t size)
{
    return adapt_to(s, size);
}

int d_ustring_inc_size(d_ustring *s, uint32_t k)
{
    return adjust_to(s, uint64_t{s->capacity} + k);
}

int d_ustring_additional_space(d_ustring *s, uint32_t k)
{
    return adapt_to(s, uint64_t{s->length} + k);
}

// ---------------------------------------------------------------------------------------
// Text

uint32_t uni_strlen_qvstd(const uint16_t *units)
{
    uint32_t n = 0;
    while (units[n] != 0)
        ++n;
    return n;
}

int strcpy_d_ustring(d_ustring *s, const uint16_t *units)
{
    // The source is recorded before any growth because units may point into s->buff, which growth
    // frees. Its address is therefore asked for again, through get, once the buffer is final.
    const qv_internal::d_ustring_source text(s, units);
    const uint64_t n = text.length();
    if (!adjust_to(s, n + 1))
        return 0;
    // The source may overlap the destination when it is a part of this same string, which memcpy
    // would not allow.
    memmove(s->buff, text.get(s), n * sizeof(uint16_t));
    s->buff[n] = 0;
    s->length = static_cast<uint32_t>(n);
    return 1;
}

int strncpy_d_ustring(d_ustring *s, const uint16_t *units, uint32_t n)
{
    const qv_internal::d_ustring_source text(s, units, n);
    if (!adjust_to(s, uint64_t{n} + 1))
        return 0;
    const uint64_t copied = text.length();
    memmove(s->buff, text.get(s), copied * sizeof(uint16_t));
    // Fills positions copied to n inclusive, so the closing 0 is part of the fill. For the text
    // "ab" and n = 5, two units are copied, positions 2 to 5 become 0 and the length is 5, not 2.
    std::fill(s->buff + copied, s->buff + n + 1, uint16_t{0});
    s->length = n;
    return 1;
}

int strcpy_ascii_d_ustring(d_ustring *s, const char *bytes)
{
    const uint64_t n = strlen(bytes);
    if (!adjust_to(s, n + 1))
        return 0;
    for (uint64_t i = 0; i < n; ++i)
        s->buff[i] = static_cast<unsigned char>(bytes[i]);
    s->buff[n] = 0;
    s->length = static_cast<uint32_t>(n);
    return 1;
}

int reverse_d_ustring(d_ustring *s, const d_ustring *source)
{
    // The text is measured up to its first 0 unit, bounded by the capacity; the stored length is
    // not used, so units after an inner 0 are left out.
    uint64_t n = 0;
    while (n < source->capacity && source->buff[n] != 0)
        ++n;
    if (!adjust_to(s, n + 1))
        return 0;
    // In place, the copying loop would read units it had already overwritten, so the two ends are
    // swapped instead.
    if (s == source) {
        std::reverse(s->buff, s->buff + n);
    } else {
        for (uint64_t i = 0; i < n; ++i)
            s->buff[i] = source->buff[n - 1 - i];
    }
    s->buff[n] = 0;
    s->length = static_cast<uint32_t>(n);
    return 1;
}

int strcat_d_ustring(d_ustring *s, const uint16_t *units)
{
    const qv_internal::d_ustring_source text(s, units);
    // The count is fixed before the copy, which overwrites the 0 unit at the length. Appending
    // "ab" to itself would otherwise lose its end; here n stays 2, the length goes from 2 to 4 and
    // the new 0 lands at 4.
    const uint64_t n = text.length();
    if (!adapt_to(s, uint64_t{s->length} + n + 2))
        return 0;
    memmove(s->buff + s->length, text.get(s), n * sizeof(uint16_t));
    s->length += static_cast<uint32_t>(n);
    s->buff[s->length] = 0;
    return 1;
}

int d_ustring_add_char(d_ustring *s, uint16_t unit)
{
    // Room is needed for the unit and the 0 after it. With capacity 100, length 98 still fits,
    // using positions 98 and 99, while length 99 grows the buffer to 200.
    if (uint64_t{s->length} + 1 >= s->capacity) {
        // Doubling, but never to less than the unit and its 0 need.
        const uint64_t target = std::max(2 * uint64_t{s->capacity}, uint64_t{s->length} + 2);
        if (!adjust_to(s, target))
            return 0;
    }
    s->buff[s->length++] = unit;
    s->buff[s->length] = 0;
    return 1;
}

int strcat_ascii_d_ustring(d_ustring *s, const char *bytes)
{
    for (; *bytes != '\0'; ++bytes) {
        if (!d_ustring_add_char(s, static_cast<unsigned char>(*bytes)))
            return 0;
    }
    return 1;
}

// Only the units 0030 to 0039 are digits: a letter, or a unit of another script whose low
// byte happens to be a digit's, ends the number.
uint32_t unicode_atol(const uint16_t *units)
{
    uint32_t value = 0;
    // The closing 0 unit is not a digit, so it also stops the loop. "12a" gives 12, and 4294967297
    // wraps to 1.
    for (; *units >= u'0' && *units <= u'9'; ++units)
        value = value * 10 + static_cast<uint32_t>(*units - u'0');
    return value;
}

// ---------------------------------------------------------------------------------------
// Binary record: see the header for the layout. Units go through a small byte buffer so
// the file is little-endian whatever the host.

static constexpr uint64_t kChunkUnits = 2048;

int write_d_ustring(FILE *file, const d_ustring *s)
{
    // The record holds the full capacity, not just the text, so unused units are written too and
    // the reader restores the same capacity.
    if (!qv_write_int32_t(file, static_cast<int32_t>(s->capacity)) ||
        !qv_write_int32_t(file, static_cast<int32_t>(s->length)))
        return 0;
    unsigned char bytes[2 * kChunkUnits];
    for (uint64_t done = 0; done < s->capacity;) {
        // The last chunk may be short: 5000 units go out as 2048, 2048 and 904.
        const uint64_t n = std::min<uint64_t>(kChunkUnits, s->capacity - done);
        for (uint64_t i = 0; i < n; ++i) {
            bytes[2 * i] = static_cast<unsigned char>(s->buff[done + i] & 0xFF);
            bytes[2 * i + 1] = static_cast<unsigned char>(s->buff[done + i] >> 8);
        }
        if (fwrite(bytes, 1, 2 * n, file) != 2 * n)
            return 0;
        done += n;
    }
    return 1;
}

d_ustring *read_d_ustring(FILE *file)
{
    int32_t capacity = 0;
    int32_t length = 0;
    if (!qv_try_read_int32_t(file, &capacity) || !qv_try_read_int32_t(file, &length)) {
        QV_RAISE(QV_ERR_ERROR, "Truncated %s: the stream ends inside its header", kRecordName);
        return nullptr;
    }
    // A length above the capacity would let later code index past the buffer, so it is refused
    // before anything is allocated.
    if (capacity < 0 || length < 0 || length > capacity) {
        QV_RAISE(QV_ERR_ERROR, "Corrupt %s: capacity %d, length %d", kRecordName, capacity, length);
        return nullptr;
    }
    const uint64_t units = static_cast<uint64_t>(capacity);
    // Comes before the allocation, so that a damaged capacity does not claim gigabytes for a short
    // stream.
    if (!qv_check_remaining_bytes(file, 2 * units, kRecordName))
        return nullptr;
    d_ustring *s = init_d_ustring(static_cast<uint32_t>(capacity));
    if (s == nullptr)
        return nullptr;
    unsigned char bytes[2 * kChunkUnits];
    for (uint64_t done = 0; done < units;) {
        const uint64_t n = std::min(kChunkUnits, units - done);
        if (fread(bytes, 1, 2 * n, file) != 2 * n) {
            QV_RAISE(QV_ERR_ERROR, "Truncated %s: the stream ends inside its %llu units", kRecordName,
                     static_cast<unsigned long long>(units));
            // The half-filled string is still owned here and must be released before null is
            // returned.
            free_d_ustring(s);
            return nullptr;
        }
        for (uint64_t i = 0; i < n; ++i)
            s->buff[done + i] = static_cast<uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
        done += n;
    }
    s->length = static_cast<uint32_t>(length);
    return s;
}

// ---------------------------------------------------------------------------------------
// 16-bit text files

uint16_t getunic_local(FILE *file, int32_t *byte_order)
{
    for (;;) {
        const int first = getc(file);
        if (first == EOF)
            return D_USTRING_END_OF_STREAM;
        const int second = getc(file);
        if (second == EOF)
            return D_USTRING_END_OF_STREAM;   // a lone last byte is no unit
        const uint16_t unit = *byte_order != 0 ? static_cast<uint16_t>(first | second << 8)
                                               : static_cast<uint16_t>(first << 8 | second);
        if (unit == D_USTRING_BOM)
            continue;
        // With the flag at 0, bytes FF FE read as FFFE, so the flag becomes 1 and following bytes
        // 41 30 give 3041 instead of 4130.
        if (unit == D_USTRING_SWAPPED_BOM) {
            *byte_order = *byte_order != 0 ? 0 : 1;
            continue;
        }
        return unit;
    }
}

uint16_t putunic_local(uint16_t unit, FILE *file, int32_t byte_order)
{
    const int low = unit & 0xFF;
    const int high = unit >> 8;
    const int first = byte_order != 0 ? low : high;
    const int second = byte_order != 0 ? high : low;
    if (putc(first, file) == EOF || putc(second, file) == EOF)
        return D_USTRING_END_OF_STREAM;
    return unit;
}

int d_ustring_fgets_strip(d_ustring *s, FILE *file, int32_t *byte_order, int strip)
{
    clear_d_ustring(s);
    // A stream in error would give the end unit forever: callers looping on 1 must stop.
    const int at_end = feof(file) != 0 || ferror(file) != 0;
    uint16_t unit = getunic_local(file, byte_order);
    if (strip) {
        while (unit == kLineFeed || unit == kCarriageReturn)
            unit = getunic_local(file, byte_order);
    }
    // CR and LF each end a line on their own. For a CR LF pair the LF stays in the stream: with
    // strip the next call skips it, along with any blank lines; without strip it comes back as a
    // line of its own.
    while (unit != D_USTRING_END_OF_STREAM && unit != kLineFeed && unit != kCarriageReturn) {
        if (!d_ustring_add_char(s, unit)) {
            // A cut line would pass for a whole one: none is given, and the stream stays
            // inside the line, which tells this failure from the end.
            clear_d_ustring(s);
            return 0;
        }
        unit = getunic_local(file, byte_order);
    }
    if (!strip && unit != D_USTRING_END_OF_STREAM && !d_ustring_add_char(s, unit)) {
        clear_d_ustring(s);
        return 0;
    }
    // Uses the state from before the first read: a last line without a line end meets the end of
    // the stream while being read, yet must still be reported with 1.
    return at_end ? 0 : 1;
}

int d_ustring_fgets(d_ustring *s, FILE *file, int32_t *byte_order)
{
    return d_ustring_fgets_strip(s, file, byte_order, 1);
}

int d_ustring_fputs(const d_ustring *s, FILE *file, int32_t byte_order)
{
    for (uint32_t i = 0; i < s->capacity && s->buff[i] != 0; ++i) {
        // FFFF is both a unit and the failure value: the stream's error flag tells them apart.
        if (putunic_local(s->buff[i], file, byte_order) != s->buff[i] || ferror(file))
            return 0;
    }
    return 1;
}

// ---------------------------------------------------------------------------------------
// Pool

namespace {
void *make_ustring() { return init_d_ustring(kMadeSize); }
void free_ustring(void *object) { free_d_ustring(static_cast<d_ustring *>(object)); }
}  // namespace

us_engine *init_us_engine()
{
    return init_object_engine();
}

// The string may hold its last user's text and a grown capacity, so clear it before appending.
d_ustring *get_us_us_engine(us_engine *engine)
{
    return static_cast<d_ustring *>(get_object_object_engine(engine, make_ustring, free_ustring));
}

void release_us_us_engine(us_engine *engine, d_ustring *s)
{
    release_object_object_engine(engine, s);
}

// Must pass the same free function as get_us_us_engine, because each string owns a separate buffer
// besides its record.
void rm_us_engine(us_engine *engine, int32_t owner)
{
    rm_object_engine(engine, owner, free_ustring);
}
