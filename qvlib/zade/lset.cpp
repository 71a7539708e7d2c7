// lset: interning of integer sequences. The lookup path is a filter test and a short
// linear probe; growth rebuilds the index over the unchanged value buffer so ids stay put.
// The stream form and the memory image sit at the end, beside each other.
#include "zade/lset.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/dl_tab.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "zade/hash_lset_core.h"

using namespace hash_lset_core;

namespace {

constexpr uint32_t EMPTY_SLOT = QV_NONE;
constexpr int32_t END = static_cast<int32_t>(QV_END_OF_LIST);
// Keeps the hash size (maximum × 1.4) and the filter-word list (2 × maximum + 1) in 32 bits.
constexpr uint32_t LSET_MAX_MAXIMUM = 1u << 30;
constexpr uint32_t READ_SCRATCH_SIZE = 1000;
constexpr uint32_t READ_CHUNK = 4096;   // integers read per call while a sequence arrives

const char incorrect_type_text[] = "The file is of incorrect type.";
const char read_only_text[] = "Read-only lset: a header over an image cannot be changed";

std::atomic<int> trace_lset{0};

uint32_t filter_words_for(uint32_t size)
{
    return size / 8 + 1;
}

// The three hashes of a sequence and its length, in one pass.
struct key_hashes {
    uint32_t probe;    // hd1
    uint32_t first;    // hd2
    uint32_t second;   // hd3
    uint32_t length;
};

key_hashes hash_sequence(const int32_t *sequence)
{
    key_hashes k{5, 27, 53, 0};
    for (const int32_t *p = sequence; *p != END; ++p) {
        uint32_t x = static_cast<uint32_t>(*p);
        k.probe = k.probe * 62342347u + x;
        k.first = k.first * 3u + x;
        k.second = k.second * 5u + x;
        k.length++;
    }
    return k;
}

// The probe holds no end value among its length integers, so a shorter stored sequence
// differs at its own end value, before anything past it is read.
bool same_sequence(const int32_t *stored, const int32_t *sequence, uint32_t length)
{
    for (uint32_t i = 0; i < length; i++)
        if (stored[i] != sequence[i])
            return false;
    return stored[length] == END;
}

uint32_t next_slot(uint32_t i, uint32_t size)
{
    return (i + 1) % size;
}

// The id of the sequence, or QV_NONE. The load stays below 1/1.4, so an empty slot ends
// every probe; the bound only guards a damaged image.
uint32_t find_sequence(const lset *set, const int32_t *sequence, const key_hashes &k)
{
    const hash2 *hash = set->hash;
    const uint32_t size = hash->size;
    if (!filter_bit(hash, k.first % size) || !filter_bit(hash, k.second % size))
        return QV_NONE;
    uint32_t i = k.probe % size;
    for (uint32_t probes = 0; probes < size; probes++) {
        uint32_t id = hash->slots[i];
        if (id == EMPTY_SLOT)
            return QV_NONE;
        if (id < set->nb_elts && same_sequence(set->sequences[id], sequence, k.length))
            return id;
        i = next_slot(i, size);
    }
    return QV_NONE;
}

// The index part of a set: everything that depends on the maximum.
struct lset_index {
    int32_t **sequences = nullptr;
    hash_index hashed;
};

void free_index(lset_index &index)
{
    qv_free(index.sequences);
    index.sequences = nullptr;
    free_hash_index(index.hashed);
}

bool make_index(lset_index &index, uint32_t maximum)
{
    const uint32_t size = hash_size_for(maximum);
    index.sequences = static_cast<int32_t **>(qv_alloc0(sizeof(int32_t *) * static_cast<uint64_t>(maximum)));
    if (index.sequences == nullptr ||
        !make_hash_index(index.hashed, size, filter_words_for(size), EMPTY_SLOT, static_cast<uint64_t>(maximum) + 1,
                         2 * static_cast<uint64_t>(maximum) + 1)) {
        free_index(index);
        return false;
    }
    return true;
}

void place_new_sequence(hash2 *hash, uint32_t *&used_slots_end, uint32_t *&used_words_end, const key_hashes &k,
                        uint32_t id)
{
    place_new_key(hash, used_slots_end, used_words_end, k, id, EMPTY_SLOT, next_slot);
}

// Rebuilds the index at twice the maximum (more when count sequences demand it), keeping
// the value buffer and every id. 1, or 0 with the set unchanged.
int adjust_larger_size_lset(lset *set, uint32_t count)
{
    uint64_t maximum = 2 * static_cast<uint64_t>(set->maximum);
    while (count + 1 >= maximum)
        maximum *= 2;
    if (maximum > LSET_MAX_MAXIMUM) {
        QV_RAISE(QV_ERR_ERROR, "lset too large: %u sequences", set->nb_elts);
        return 0;
    }
    lset_index index;
    if (!make_index(index, static_cast<uint32_t>(maximum)))
        return 0;
    uint32_t *slots_end = index.hashed.used_slots;
    uint32_t *words_end = index.hashed.used_words;
    index.sequences[0] = set->sequences[0];
    for (uint32_t id = 0; id < set->nb_elts; id++) {
        index.sequences[id] = set->sequences[id];
        place_new_sequence(index.hashed.hash, slots_end, words_end, hash_sequence(set->sequences[id]), id);
    }
    if (trace_lset.load(std::memory_order_relaxed) != 0)
        qv_diag(QV_DIAG_PROGRESS, "Doubles the maximum number of elements in lset from %d to %d\n",
                static_cast<int>(set->maximum), static_cast<int>(maximum));
    lset_index old{set->sequences, hash_index_of(set)};
    free_index(old);
    set->maximum = static_cast<uint32_t>(maximum);
    set->sequences = index.sequences;
    adopt_hash_index(set, index.hashed, slots_end, words_end);
    return 1;
}

// Room for n more integers and an end value in the value buffer; 1, or 0 unchanged.
int adjust_hash_f_size(lset *set, uint32_t n)
{
    const uint64_t needed = static_cast<uint64_t>(set->value_used) + n + 1;
    if (needed <= set->value_capacity)
        return 1;
    if (needed > UINT32_MAX) {
        QV_RAISE(QV_ERR_ERROR, "lset too large: %llu integers of values", static_cast<unsigned long long>(needed));
        return 0;
    }
    const uint64_t capacity = std::min<uint64_t>(UINT32_MAX, std::max<uint64_t>(2 * static_cast<uint64_t>(set->value_capacity), needed));
    int32_t *values = static_cast<int32_t *>(qv_alloc(sizeof(int32_t) * capacity));
    if (values == nullptr)
        return 0;
    int32_t *old = set->sequences[0];
    memcpy(values, old, sizeof(int32_t) * set->value_used);
    for (uint32_t id = 0; id < set->nb_elts; id++)
        set->sequences[id] = values + (set->sequences[id] - old);
    set->sequences[0] = values;
    qv_free(old);
    if (trace_lset.load(std::memory_order_relaxed) != 0)
        qv_diag(QV_DIAG_PROGRESS, "Augments the size of f[0] from %d to %d.\n", static_cast<int>(set->value_capacity),
                static_cast<int>(capacity));
    set->value_capacity = static_cast<uint32_t>(capacity);
    return 1;
}

bool read_only(const lset *set)
{
    return set->owner == -1;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Life cycle

lset *init_lset(uint32_t maximum, uint32_t value_capacity)
{
    if (maximum == 0 || value_capacity == 0)
        return nullptr;
    if (maximum > LSET_MAX_MAXIMUM) {
        QV_RAISE(QV_ERR_ERROR, "lset too large: maximum %u", maximum);
        return nullptr;
    }
    lset *set = static_cast<lset *>(qv_alloc0(sizeof(lset)));
    if (set == nullptr)
        return nullptr;
    int32_t *values = static_cast<int32_t *>(qv_alloc0(sizeof(int32_t) * static_cast<uint64_t>(value_capacity)));
    lset_index index;
    if (values == nullptr || !make_index(index, maximum)) {
        qv_free(values);
        qv_free(set);
        return nullptr;
    }
    set->maximum = maximum;
    set->value_capacity = value_capacity;
    set->sequences = index.sequences;
    set->sequences[0] = values;
    adopt_hash_index(set, index.hashed, index.hashed.used_slots, index.hashed.used_words);
    return set;
}

void free_lset(lset *set)
{
    if (set == nullptr)
        return;
    if (read_only(set)) {
        // Over an image: the arrays are the mapping's; only relocation's records are ours,
        // and those of a region go with the region.
        if (set->hash != nullptr && set->hash->rebuilt_in_region != 0)
            return;
        qv_free(set->sequences);
        qv_free(set->hash);
        qv_free(set);
        return;
    }
    qv_free(set->sequences != nullptr ? set->sequences[0] : nullptr);
    lset_index index{set->sequences, hash_index_of(set)};
    free_index(index);
    qv_free(set);
}

void rm_lset(lset *set, int32_t owner)
{
    rm_count_first<lset, free_lset>(set, owner);
}

void clear_lset(lset *set)
{
    if (read_only(set)) {
        QV_RAISE(QV_ERR_WARNING, "%s", read_only_text);
        return;
    }
    clear_used(set, EMPTY_SLOT);
    set->nb_elts = 0;
    set->value_used = 0;
}

// ---------------------------------------------------------------------------------------
// Interning

uint32_t in_add_lset(lset *set, const int32_t *sequence)
{
    if (read_only(set)) {
        QV_RAISE(QV_ERR_ERROR, "%s", read_only_text);
        return QV_NONE;
    }
    // Only a growth refused earlier leaves the count this high: retry before going on.
    if (set->nb_elts + 1 >= set->maximum && adjust_larger_size_lset(set, set->nb_elts) == 0)
        return QV_NONE;
    const key_hashes k = hash_sequence(sequence);
    uint32_t id = find_sequence(set, sequence, k);
    if (id != QV_NONE)
        return id;
    if (adjust_hash_f_size(set, k.length) == 0)
        return QV_NONE;
    // The index grows before the sequence goes in, so that a refused growth adds nothing
    // and the caller hears of it.
    if (set->nb_elts + 2 >= set->maximum && adjust_larger_size_lset(set, set->nb_elts + 1) == 0)
        return QV_NONE;
    id = set->nb_elts;
    int32_t *stored = set->sequences[0] + set->value_used;
    memcpy(stored, sequence, sizeof(int32_t) * k.length);
    stored[k.length] = END;
    set->sequences[id] = stored;
    set->value_used += k.length + 1;
    place_new_sequence(set->hash, set->used_slots_end, set->used_words_end, k, id);
    set->nb_elts++;
    return id;
}

uint32_t in_lset(const lset *set, const int32_t *sequence)
{
    return find_sequence(set, sequence, hash_sequence(sequence));
}

const int32_t *elt_lset(const lset *set, uint32_t id)
{
    return set->sequences[id];
}

int32_t *elt_dl_lset(dl_tab *table, const lset *set, uint32_t id)
{
    if (id >= set->nb_elts)
        return nullptr;
    const int32_t *sequence = set->sequences[id];
    uint32_t length = 0;
    while (sequence[length] != END)
        length++;
    if (lcpy_from_to_dl_tab(table, 0, length + 1, sequence) == 0)
        return nullptr;
    return get_pointer_dl_tab(table);
}

uint32_t nb_elts_lset(const lset *set)
{
    return set->nb_elts;
}

void set_trace_hash_lset(int flag)
{
    trace_lset.store(flag, std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------------------
// Stream form
//
// Layout (little-endian int32 fields):
//   int32   106                 first word, not checked by the reader
//   int32   9002                type code
//   int32   maximum
//   int32   value capacity
//   int32   count
//   count × (int32 length n, n × int32 integers)      in id order, no end values

int write_hash_lset(FILE *file, const lset *set)
{
    int ok = qv_write_int32_t(file, LSET_FILE_FIRST_WORD) & qv_write_int32_t(file, LSET_FILE_TYPE) &
             qv_write_int32_t(file, static_cast<int32_t>(set->maximum)) &
             qv_write_int32_t(file, static_cast<int32_t>(set->value_capacity)) &
             qv_write_int32_t(file, static_cast<int32_t>(set->nb_elts));
    for (uint32_t id = 0; ok != 0 && id < set->nb_elts; id++) {
        const int32_t *sequence = set->sequences[id];
        uint32_t length = 0;
        while (sequence[length] != END)
            length++;
        ok = qv_write_int32_t(file, static_cast<int32_t>(length));
        if (ok != 0 && qv_write_int32_array(file, sequence, length) != length)
            ok = 0;
    }
    return ok;
}

namespace {

// Reads one stored sequence of length integers into scratch, ended by END. Integers
// arrive in chunks, so memory follows the bytes actually present, not the announced length.
bool read_sequence(FILE *file, dl_tab *scratch, uint32_t length, uint32_t index)
{
    for (uint32_t done = 0; done < length;) {
        const uint32_t chunk = std::min(READ_CHUNK, length - done);
        if (dl_tab_adapt_size(scratch, done + chunk + 1) == 0)
            return false;
        int32_t *values = get_pointer_dl_tab(scratch);
        const uint64_t got = qv_read_int32_array(file, values + done, chunk);
        if (got != chunk) {
            QV_RAISE(QV_ERR_ERROR, "Truncated lset: sequence %u ends after %llu of its %u integers", index,
                     static_cast<unsigned long long>(done + got), length);
            return false;
        }
        for (uint32_t i = done; i < done + chunk; i++)
            if (values[i] == END) {
                QV_RAISE(QV_ERR_ERROR, "Corrupt lset: sequence %u holds the end value", index);
                return false;
            }
        done += chunk;
    }
    if (set_at_dl_tab(scratch, length, END) == nullptr)
        return false;
    return true;
}

}  // namespace

lset *read_hash_lset(FILE *file)
{
    int32_t first_word = 0;
    int32_t type = 0;
    qv_try_read_int32_t(file, &first_word);
    qv_try_read_int32_t(file, &type);
    if (type != LSET_FILE_TYPE) {
        QV_RAISE(QV_ERR_ERROR, "%s", incorrect_type_text);
        return nullptr;
    }
    int32_t maximum = 0;
    int32_t capacity = 0;
    int32_t count = 0;
    if (!qv_try_read_int32_t(file, &maximum) || !qv_try_read_int32_t(file, &capacity) ||
        !qv_try_read_int32_t(file, &count)) {
        QV_RAISE(QV_ERR_ERROR, "Truncated lset: the stream ends inside its header");
        return nullptr;
    }
    if (maximum <= 0 || capacity <= 0 || count < 0) {
        QV_RAISE(QV_ERR_ERROR, "Corrupt lset: maximum %d, value capacity %d, count %d", maximum, capacity, count);
        return nullptr;
    }
    // Every sequence takes at least its length word: check the count against what is left,
    // and start no larger than what is left could fill.
    const int64_t left = qv_remaining_bytes(file);
    if (left >= 0 && static_cast<uint64_t>(count) > static_cast<uint64_t>(left) / 4) {
        QV_RAISE(QV_ERR_ERROR, "Truncated lset: %d sequences announced, %lld bytes left", count,
                 static_cast<long long>(left));
        return nullptr;
    }
    const uint64_t fillable = left >= 0 ? static_cast<uint64_t>(left) / 4 + 2 : 0;
    const uint64_t trusted = std::max<uint64_t>(LSET_READ_TRUSTED_SLOTS, 2 * fillable);
    lset *set = init_lset(static_cast<uint32_t>(std::min<uint64_t>(static_cast<uint32_t>(maximum), trusted)),
                          static_cast<uint32_t>(std::min<uint64_t>(static_cast<uint32_t>(capacity), trusted)));
    dl_tab *scratch = init_dl_tab(READ_SCRATCH_SIZE);
    if (set == nullptr || scratch == nullptr) {
        free_lset(set);
        free_dl_tab(scratch);
        return nullptr;
    }
    bool ok = true;
    for (int32_t i = 0; ok && i < count; i++) {
        int32_t length = 0;
        if (!qv_try_read_int32_t(file, &length)) {
            QV_RAISE(QV_ERR_ERROR, "Truncated lset: the stream ends before sequence %d of %d", i, count);
            ok = false;
        } else if (length < 0) {
            QV_RAISE(QV_ERR_ERROR, "Corrupt lset: sequence %d announces %d integers", i, length);
            ok = false;
        } else if (!read_sequence(file, scratch, static_cast<uint32_t>(length), static_cast<uint32_t>(i))) {
            ok = false;
        } else {
            const uint32_t id = in_add_lset(set, get_pointer_dl_tab(scratch));
            if (id == QV_NONE) {
                ok = false;   // memory: already reported
            } else if (id != static_cast<uint32_t>(i)) {
                // A repeated key would shift every later id.
                QV_RAISE(QV_ERR_ERROR, "Corrupt lset: sequence %d repeats sequence %u", i, id);
                ok = false;
            }
        }
    }
    free_dl_tab(scratch);
    if (!ok) {
        free_lset(set);
        return nullptr;
    }
    return set;
}

// ---------------------------------------------------------------------------------------
// Memory image

namespace {

// Memory image layout, each part at a multiple of 8:
//   72 bytes     the record; the used lists' ends as far from their starts as in the set
//   max × 8      the sequence table: the place of each id's sequence (entry 0 the value
//                buffer's), 0 past the ids in use
//   cap × 4      the value buffer, zeros past the integers in use
//   the hash record's image: record, slots, filter words
//   max × 4      the used slots; (2 max + 1) × 4 the used filter words

uint64_t table_bytes(uint32_t maximum)
{
    return amem_size(sizeof(int32_t *) * static_cast<uint64_t>(maximum));
}

uint64_t values_bytes(uint32_t capacity)
{
    return amem_size(sizeof(int32_t) * static_cast<uint64_t>(capacity));
}

// The sequence table (each entry the place of its sequence) then the value buffer.
void emit_table_and_values(image_sink &sink, const lset *set)
{
    const uint64_t values_at = sink.position() + table_bytes(set->maximum);
    const int32_t *base = set->sequences[0];
    uint64_t entries[256];
    for (uint32_t first = 0; first < set->maximum; first += 256) {
        const uint32_t n = std::min<uint32_t>(256, set->maximum - first);
        for (uint32_t i = 0; i < n; i++) {
            const uint32_t id = first + i;
            entries[i] = 0;
            if (id < set->nb_elts || id == 0)
                entries[i] = sink.place(values_at + sizeof(int32_t) * static_cast<uint64_t>(set->sequences[id] - base));
        }
        sink.put(entries, sizeof(uint64_t) * n);
    }
    sink.align();
    sink.put(base, sizeof(int32_t) * static_cast<uint64_t>(set->value_used));
    sink.zeros(sizeof(int32_t) * static_cast<uint64_t>(set->value_capacity - set->value_used));
    sink.align();
}

// Look-ups read each stored sequence up to its end mark: every sequence must start in the
// value buffer, which must lie in the extent, and end there.
bool sequences_inside(const lset *set, const image_extent *extent)
{
    const int32_t *values = nullptr;
    if (set->value_used > set->value_capacity || set->sequences[0] == nullptr)
        return image_corrupt(extent) != 0;
    if (!image_place(extent, relocate(set->sequences[0], extent->offset, -extent->direction), set->value_capacity,
                     &values))
        return false;
    const int32_t *values_end = values + set->value_capacity;
    for (uint32_t id = 0; id < set->nb_elts; id++) {
        const int32_t *sequence = set->sequences[id];
        const auto at = reinterpret_cast<uintptr_t>(sequence);
        if (at < reinterpret_cast<uintptr_t>(values) || at >= reinterpret_cast<uintptr_t>(values_end) ||
            (at - reinterpret_cast<uintptr_t>(values)) % sizeof(int32_t) != 0 ||
            std::find(sequence, values_end, END) == values_end)
            return image_corrupt(extent) != 0;
    }
    return true;
}

// The table is copied (its entries relocated), the values stay in the mapping.
int relocate_table_and_values(const image_extent *extent, const lset *image, lset *copy, plmr *region)
{
    int32_t *const *table_image = nullptr;
    if (!image_place(extent, image->sequences, 0, &table_image))
        return 0;
    if (table_image == nullptr)
        return image_corrupt(extent);
    copy->sequences = offset_pointers_f_helper_hash_lset(table_image, image->maximum, image->nb_elts, extent, region);
    return copy->sequences != nullptr && sequences_inside(copy, extent) ? 1 : 0;
}

const image_custom_part<lset> kTableAndValues = {mem_f_helper_hash_lset, emit_table_and_values,
                                                 relocate_table_and_values};

uint64_t used_slots_bytes(const lset *set)
{
    return sizeof(uint32_t) * static_cast<uint64_t>(set->maximum);
}

uint64_t used_words_bytes(const lset *set)
{
    return sizeof(uint32_t) * (2 * static_cast<uint64_t>(set->maximum) + 1);
}

using lset_hash2_image = hash2_image<filter_words_for>;

// The image keeps maximum used slots: by the count invariant the list and its end fit.
const image_field<lset> kImageFields[] = {
    image_custom<lset>(offsetof(lset, sequences), kTableAndValues),
    image_nested<lset>(offsetof(lset, hash), lset_hash2_image::ops),
    image_array<lset>(offsetof(lset, used_slots), used_slots_bytes),
    image_array<lset>(offsetof(lset, used_words), used_words_bytes),
};


const image_record_fill<lset> kRecordFill = {fill_image_record<lset>, place_used_list_ends<lset>};

}  // namespace

uint64_t mem_hash2(const hash2 *hash)
{
    return lset_hash2_image::mem(hash);
}

uint64_t serialize_hash2(void *buffer, const hash2 *hash)
{
    return lset_hash2_image::serialize(buffer, hash);
}

uint64_t serialize_to_file_hash2(FILE *file, const hash2 *hash)
{
    return lset_hash2_image::serialize_to_file(file, hash);
}

hash2 *offset_pointers_hash2_with_plmr(const hash2 *image, const image_extent *extent, plmr *region)
{
    return lset_hash2_image::relocate(image, extent, region);
}

hash2 *offset_pointers_hash2(const hash2 *image, const image_extent *extent)
{
    return lset_hash2_image::relocate(image, extent, nullptr);
}

uint64_t mem_f_helper_hash_lset(const lset *set)
{
    return table_bytes(set->maximum) + values_bytes(set->value_capacity);
}

uint64_t serialize_f_helper_hash_lset(void *buffer, const lset *set)
{
    image_sink sink(buffer);
    emit_table_and_values(sink, set);
    return sink.position();
}

uint64_t serialize_to_file_f_helper_hash_lset(FILE *file, const lset *set)
{
    return serialize_to_aligned_stream(file, [set](FILE *f) -> uint64_t {
        image_sink sink(f, static_cast<uint64_t>(ftell(f)));
        emit_table_and_values(sink, set);
        return sink.ok() ? sink.position() : 0;
    });
}

int32_t **offset_pointers_f_helper_hash_lset(int32_t *const *table_image, uint32_t maximum, uint32_t nb_elts,
                                             const image_extent *extent, plmr *region)
{
    // The image holds all maximum entries, so the table made here is never larger than the
    // image; entry 0 names the value buffer and every id names an entry.
    if (maximum == 0 || nb_elts > maximum) {
        image_corrupt(extent);
        return nullptr;
    }
    if (!image_holds(extent, table_image, sizeof(int32_t *) * static_cast<uint64_t>(maximum), 8))
        return nullptr;
    const uint32_t placed = std::max<uint32_t>(nb_elts, 1);
    for (uint32_t i = 0; i < placed; i++) {
        const int32_t *sequence = nullptr;
        if (!image_place(extent, table_image[i], 1, &sequence))
            return nullptr;
    }
    int32_t **table = static_cast<int32_t **>(alloc_from(region, sizeof(int32_t *) * static_cast<uint64_t>(maximum)));
    if (table == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < placed; i++)
        table[i] = relocate(table_image[i], extent->offset, extent->direction);
    std::fill(table + placed, table + maximum, nullptr);
    return table;
}

uint64_t mem_hash_lset(const lset *set)
{
    return mem_image_fields(set, kImageFields);
}

uint64_t serialize_hash_lset(void *buffer, const lset *set)
{
    return serialize_image_fields(buffer, set, kImageFields, kRecordFill);
}

uint64_t serialize_to_file_hash_lset(FILE *file, const lset *set)
{
    return serialize_to_aligned_stream(file, [set](FILE *f) {
        return serialize_to_file_image_fields(f, set, kImageFields, kRecordFill);
    });
}

lset *offset_pointers_hash_lset_with_plmr(const lset *image, const image_extent *extent, plmr *region)
{
    lset *set = start_image_header(image, extent, region);
    if (set == nullptr)
        return nullptr;
    // Look-ups need the table and the hash; a header never writes to its used lists.
    bool ok = relocate_image_fields(extent, image, set, region, kImageFields) != 0;
    if (ok && set->hash == nullptr)
        ok = image_corrupt(extent) != 0;
    if (!ok) {
        if (region == nullptr)
            qv_free(set->sequences);
        discard_image_header(set, region);
        return nullptr;
    }
    set->used_slots_end = set->used_slots;
    set->used_words_end = set->used_words;
    return set;
}

lset *offset_pointers_hash_lset(const lset *image, const image_extent *extent)
{
    return offset_pointers_hash_lset_with_plmr(image, extent, nullptr);
}

// ---------------------------------------------------------------------------------------
// Pool: the generic object pool over lset; a set is cleared when handed out.

namespace {

lset *make_pooled_lset()
{
    return init_lset(LSET_POOL_MAXIMUM, LSET_POOL_MAXIMUM);
}

using lset_pool = object_pool_of<lset, make_pooled_lset, free_lset>;

}  // namespace

lset_engine *init_lset_engine()
{
    return init_object_engine();
}

lset *get_lset_lset_engine(lset_engine *engine)
{
    lset *set = lset_pool::get(engine);
    if (set != nullptr)
        clear_lset(set);   // a new set is empty already: the clear costs nothing
    return set;
}

void release_lset_lset_engine(lset_engine *engine, lset *set)
{
    lset_pool::release(engine, set);
}

void rm_lset_engine(lset_engine *engine, int32_t owner)
{
    lset_pool::rm(engine, owner);
}
