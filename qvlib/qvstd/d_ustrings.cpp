// d_ustrings: the vector of 16-bit strings in one d_ustring with a table of unit offsets;
// adding, replacing, fixed-width slots, appending a vector, and the binary record.
#include "qvstd/d_ustrings.h"

#include <algorithm>
#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string_io.h"
#include "qvstd/d_ustring_source.h"
#include "qvstd/d_ustring.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"

// Keeps many 16-bit strings end to end in one character buffer, with a table that gives each index
// its unit offset. Adding and replacing first measure the text, then let make_room grow the
// buffer, and only then ask where the text lies now, because growth may have moved it. A
// replacement that does not fit in place is written at used, and the old units stay behind as dead
// space. The binary record holds the table and the used units as they lie; reading checks counts
// and offsets before the vector takes them over.
static const char kNoMemory[] = "Can't allocate more memory.";
static const char kVectorName[] = "16-bit string vector";
static constexpr uint32_t kScratchUnits = 100;
// Offsets and used are stored as int32.
static constexpr uint64_t kMaxUnits = INT32_MAX;

// Gives 0 so that a caller can raise and return its failure value in one statement.
static int raise_no_memory()
{
    QV_RAISE(QV_ERR_MEMORY, kNoMemory);
    return 0;
}

static uint32_t offset_at(const d_ustrings *v, uint32_t index)
{
    return static_cast<uint32_t>(get_at_dl_tab(v->offsets, index));
}

// Room for n more units and a 0 unit at used.
static bool make_room(d_ustrings *v, uint64_t n)
{
    // Summed in 64 bits, since used plus a long text could wrap in 32 and pass the limit.
    const uint64_t used = v->used;
    if (used + n + 1 > kMaxUnits)
        return false;
    // Ten units of slack: with used 1 and n 5 a capacity of 16 is enough, while 15 grows to 2 * 6
    // + 20 = 32.
    if (used + n + 10 <= v->chars->capacity)
        return true;
    const uint64_t target = 2 * (used + n) + 20;
    // The doubled target can pass 32 bits even when used + n is within kMaxUnits, so it is checked
    // before the cast.
    return target <= UINT32_MAX && d_ustring_adjust_size(v->chars, static_cast<uint32_t>(target));
}

// Appends n units and a 0 unit at used as the string of index (room already made).
static bool append_at(d_ustrings *v, uint32_t index, const uint16_t *units, uint64_t n)
{
    // The table goes first because it may fail to grow; at that point neither the units nor used
    // have changed.
    if (set_at_dl_tab(v->offsets, index, static_cast<int32_t>(v->used)) == nullptr)
        return false;
    uint16_t *place = v->chars->buff + v->used;
    // The text may lie in this same buffer, so the ranges may overlap.
    memmove(place, units, n * sizeof(uint16_t));
    place[n] = 0;
    // The 0 unit counts as used: with used 1, a two-unit text gets offset 1, its 0 unit lands at 3
    // and used becomes 4.
    v->used += static_cast<uint32_t>(n + 1);
    v->last_index = std::max(v->last_index, index);
    return true;
}

// ---------------------------------------------------------------------------------------
// Life cycle

static void free_parts(d_ustrings *v)
{
    // Also takes the half-built vector of init_d_ustrings, in which some parts are still null.
    free_dl_tab(v->offsets);
    free_d_ustring(v->chars);
    free_d_ustring(v->scratch);
    qv_free(v);
}

d_ustrings *init_d_ustrings(uint32_t size)
{
    auto *v = static_cast<d_ustrings *>(qv_alloc0(sizeof(d_ustrings)));
    if (v == nullptr)
        return nullptr;
    v->offsets = init_dl_tab(size);
    v->chars = init_d_ustring(size);
    v->scratch = init_d_ustring(kScratchUnits);
    if (v->offsets == nullptr || v->chars == nullptr || v->scratch == nullptr) {
        free_parts(v);
        return nullptr;
    }
    // Unit 0 is kept back as the empty string, which is where a zero offset in the table leads.
    v->used = 1;
    return v;
}

void rm_d_ustrings(d_ustrings *v, int32_t owner)
{
    if (v == nullptr || v->owner != owner)
        return;
    // Counts 0 and 1 both free the vector, so one created with count 0 goes at the first matching
    // call; a count of 2 takes two calls.
    if (v->count > 1) {
        v->count--;
        return;
    }
    free_parts(v);
}

void clear_d_ustrings(d_ustrings *v)
{
    v->nb_strings = 0;
    v->used = 1;
    v->last_index = 0;
    // Without this, an old index would still lead to units that later strings reuse.
    if (v->offsets->size > 0)
        memset(get_pointer_dl_tab(v->offsets), 0, sizeof(int32_t) * v->offsets->size);
    clear_d_ustring(v->chars);
}

uint32_t get_nb_strings_d_ustrings(const d_ustrings *v)
{
    return v->nb_strings;
}

// ---------------------------------------------------------------------------------------
// Adding and replacing

uint32_t d_ustrings_add_str(d_ustrings *v, const uint16_t *units)
{
    const qv_internal::d_ustring_source text(v->chars, units);
    const uint64_t n = text.length();
    // The order of the tests matters: text.get runs after make_room, so it sees the buffer's new
    // address.
    if (!make_room(v, n) || !append_at(v, v->nb_strings, text.get(v->chars), n))
        return static_cast<uint32_t>(raise_no_memory());
    v->nb_strings++;
    // At least 2 after a success, so 0 can only mean failure.
    return v->used;
}

int set_at_d_ustrings(d_ustrings *v, uint32_t index, const uint16_t *units)
{
    const qv_internal::d_ustring_source text(v->chars, units);
    const uint64_t n = text.length();
    // The string at the last index itself is not replaced in place; it is appended anew like any
    // index above it.
    if (index < v->last_index) {
        const uint32_t offset = offset_at(v, index);
        uint16_t *old = v->chars->buff + offset;
        // Fixed-width slots carry no 0 unit: the old length stops at the buffer's end.
        uint64_t old_length = 0;
        while (offset + old_length < v->chars->capacity && old[old_length] != 0)
            ++old_length;
        // A shorter text reuses the old place: two units over a string of five put the 0 unit
        // third and leave used and the offset alone. The second test keeps that 0 unit inside the
        // buffer when the old string ran up to its end.
        if (old_length >= n && offset + n < v->chars->capacity) {
            memmove(old, text.get(v->chars), n * sizeof(uint16_t));
            old[n] = 0;
            return 1;
        }
    }
    if (!make_room(v, n) || !append_at(v, index, text.get(v->chars), n))
        return raise_no_memory();
    // Skipped indexes count as strings too: setting index 5 in a vector of two gives nb_strings 6.
    v->nb_strings = std::max(v->nb_strings, index + 1);
    return 1;
}

int set_at_d_ustrings_fixed(d_ustrings *v, uint32_t index, const uint16_t *units, uint32_t width)
{
    // With width 8, index 3 covers units 24 to 31. The limit on end also keeps start within the
    // int32 the table stores.
    const uint64_t start = uint64_t{index} * width;
    const uint64_t end = start + width;
    if (end > kMaxUnits)
        return raise_no_memory();
    const qv_internal::d_ustring_source text(v->chars, units);
    // The slot is written from a copy: the text may lie in the part the slot covers.
    auto *slot = static_cast<uint16_t *>(qv_alloc0((uint64_t{width} + 1) * sizeof(uint16_t)));
    if (slot == nullptr)
        return raise_no_memory();
    memcpy(slot, text.get(v->chars), std::min<uint64_t>(text.length(), width) * sizeof(uint16_t));
    int ok = 1;
    if (end > v->chars->capacity) {
        // Never less than end, since 2 * index + 2 is at least index + 1; index 3 with width 8
        // asks for 64 units where 32 are needed.
        const uint64_t target = (2 * uint64_t{index} + 2) * width;
        ok = target <= UINT32_MAX && d_ustring_adjust_size(v->chars, static_cast<uint32_t>(target));
    }
    if (ok)
        ok = set_at_dl_tab(v->offsets, index, static_cast<int32_t>(start)) != nullptr;
    if (ok) {
        memcpy(v->chars->buff + start, slot, uint64_t{width} * sizeof(uint16_t));
        v->last_index = std::max(v->last_index, index);
        // Slots may be filled in any order, so writing a low one must not pull used back.
        v->used = std::max(v->used, static_cast<uint32_t>(end));
        v->nb_strings = std::max(v->nb_strings, index + 1);
    }
    qv_free(slot);
    return ok ? 1 : raise_no_memory();
}

int strcat_d_ustrings(d_ustrings *v, const d_ustrings *other)
{
    // Snapshot other's counts: other may be v itself.
    const uint32_t other_used = other->used;
    const uint32_t other_count = other->nb_strings;
    if (other_used == 0)
        return 1;
    const uint64_t new_count = uint64_t{v->nb_strings} + other_count;
    if (new_count > INT32_MAX || !make_room(v, other_used) ||
        !dl_tab_adjust_size(v->offsets, static_cast<uint32_t>(new_count)))
        return raise_no_memory();
    // With used 4 and other's used 4, base is 3: other's offset 1 becomes 4 and used ends at 7,
    // one less than the sum.
    const uint32_t base = v->used - 1;   // other's unit 0 lands on our last used unit, a 0
    // When other is v, source and destination share the unit at base, hence memmove.
    memmove(v->chars->buff + base, other->chars->buff, uint64_t{other_used} * sizeof(uint16_t));
    // Fetched only now, because growing the table may have moved it.
    int32_t *offsets = get_pointer_dl_tab(v->offsets);
    for (uint32_t k = 0; k < other_count; ++k)
        offsets[v->nb_strings + k] = static_cast<int32_t>(base + offset_at(other, k));
    if (other_count > 0)
        v->last_index = std::max(v->last_index, static_cast<uint32_t>(new_count - 1));
    v->nb_strings = static_cast<uint32_t>(new_count);
    v->used = base + other_used;
    return 1;
}

uint16_t *get_at_d_ustrings(d_ustring *dest, const d_ustrings *v, uint32_t index)
{
    uint16_t *text = v->chars->buff + offset_at(v, index);
    if (dest != nullptr) {
        if (index <= v->last_index)
            strcpy_d_ustring(dest, text);
        else
            clear_d_ustring(dest);
    }
    return text;
}

// ---------------------------------------------------------------------------------------
// Binary record: see the header for the layout.

int write_d_ustrings(FILE *file, const d_ustrings *v)
{
    if (!qv_write_int32_t(file, static_cast<int32_t>(v->nb_strings)) ||
        !qv_write_int32_t(file, static_cast<int32_t>(v->last_index)) ||
        !qv_write_int32_t(file, static_cast<int32_t>(v->used)))
        return 0;
    // Writes n + 1 entries; the 64-bit counter lets the inclusive bound end even at the largest
    // count.
    for (uint64_t i = 0; i <= v->nb_strings; ++i) {
        if (!qv_write_int32_t(file, get_at_dl_tab(v->offsets, static_cast<uint32_t>(i))))
            return 0;
    }
    const uint32_t used = std::min(v->used, v->chars->capacity);
    for (uint32_t i = 0; i < used; ++i) {
        if (!qv_write_int16_t(file, v->chars->buff[i]))
            return 0;
    }
    return 1;
}

// Reads the record into target; 1, or 0 after raising.
static int read_record(d_ustrings *target, FILE *file)
{
    int32_t count = 0;
    int32_t last_index = 0;
    int32_t used = 0;
    if (!qv_try_read_int32_t(file, &count) || !qv_try_read_int32_t(file, &last_index) ||
        !qv_try_read_int32_t(file, &used)) {
        QV_RAISE(QV_ERR_ERROR, "Truncated %s: the stream ends inside its header", kVectorName);
        return 0;
    }
    // The margin of 10 keeps the sizes asked for below, n + 10 and u + 10, within int32.
    if (count < 0 || used < 1 || last_index < 0 || last_index > count || count > INT32_MAX - 10 ||
        used > INT32_MAX - 10) {
        QV_RAISE(QV_ERR_ERROR, "Corrupt %s: %d strings, last index %d, %d units used", kVectorName, count, last_index,
                 used);
        return 0;
    }
    const uint32_t n = static_cast<uint32_t>(count);
    const uint32_t u = static_cast<uint32_t>(used);
    // For 2 strings and 7 units this asks for 12 + 14 = 26 bytes, before a corrupt count can cause
    // a huge allocation.
    if (!qv_check_remaining_bytes(file, 4 * (uint64_t{n} + 1) + 2 * uint64_t{u}, kVectorName))
        return 0;
    if (!dl_tab_adjust_size(target->offsets, n + 10) || !d_ustring_adjust_size(target->chars, u + 10))
        return 0;   // the allocator has reported it
    int32_t *offsets = get_pointer_dl_tab(target->offsets);
    if (qv_read_int32_array(file, offsets, uint64_t{n} + 1) != uint64_t{n} + 1) {
        QV_RAISE(QV_ERR_ERROR, "Truncated %s: the stream ends inside its offsets", kVectorName);
        return 0;
    }
    for (uint32_t i = 0; i <= n; ++i) {
        // The cast turns a negative offset into a huge one (-1 becomes 4294967295), so one
        // comparison catches both ends.
        if (static_cast<uint32_t>(offsets[i]) >= u) {
            QV_RAISE(QV_ERR_ERROR, "Corrupt %s: offset %u of string %u is not below %u units used", kVectorName,
                     static_cast<uint32_t>(offsets[i]), i, u);
            return 0;
        }
    }
    uint16_t *chars = target->chars->buff;
    for (uint32_t i = 0; i < u; ++i) {
        int32_t low = 0;
        int32_t high = 0;
        // The low byte comes first: 0x41 then 0x01 gives 0x0141.
        if ((low = getc(file)) == EOF || (high = getc(file)) == EOF) {
            QV_RAISE(QV_ERR_ERROR, "Truncated %s: the stream ends inside its %u units", kVectorName, u);
            return 0;
        }
        chars[i] = static_cast<uint16_t>(low | high << 8);
    }
    // Stale offsets of a reused vector would name old units; a 0 unit after the used ones
    // ends every string inside them.
    for (uint32_t i = n + 1; i < target->offsets->size; ++i)
        offsets[i] = 0;
    chars[u] = 0;
    target->nb_strings = n;
    target->last_index = static_cast<uint32_t>(last_index);
    target->used = u;
    return 1;
}

d_ustrings *read_d_ustrings(d_ustrings *v, FILE *file)
{
    d_ustrings *target = v != nullptr ? v : init_d_ustrings(100);
    if (target == nullptr)
        return nullptr;
    if (read_record(target, file))
        return target;
    // A given vector may be half overwritten by now, so it is emptied rather than left with a mix
    // of old and new; the caller keeps it.
    if (v == nullptr)
        free_parts(target);
    else
        clear_d_ustrings(v);
    return nullptr;
}
