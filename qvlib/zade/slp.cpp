// slp: interning of integer pairs. Same filter-then-probe path as lset, but the probe
// steps modulo size - 1, so the last slot is only ever a first probe; stored files of
// images depend on that placement. Growth rebuilds at twice the maximum, ids unchanged.
#include "zade/slp.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/hash_lset_core.h"

using namespace hash_lset_core;

namespace {

// Keeps the hash size (maximum × 1.4) and the filter-word list (2 × maximum + 2) in 32 bits.
constexpr uint32_t SLP_MAX_MAXIMUM = 1u << 30;

const char read_only_text[] = "Read-only slp: a header over an image cannot be changed";

std::atomic<int> trace_slp{0};

uint32_t filter_words_for(uint32_t size)
{
    return size / 16 + 1;
}

struct pair_hashes {
    uint32_t probe;    // hd_c1
    uint32_t first;    // hd_c2
    uint32_t second;   // hd_c3
};

pair_hashes hash_pair(int32_t a, int32_t b)
{
    const uint32_t x = static_cast<uint32_t>(a);
    const uint32_t y = static_cast<uint32_t>(b);
    return {x * 67u + y * 1289u, x * 3u + y * 433u, x * 20011u + y * 5713u};
}

uint32_t next_slot(uint32_t i, uint32_t size)
{
    return size > 1 ? (i + 1) % (size - 1) : 0;
}

uint32_t find_pair(const slp *set, int32_t a, int32_t b, const pair_hashes &k)
{
    const hash2 *hash = set->hash;
    const uint32_t size = hash->size;
    if (!filter_bit(hash, k.first % size) || !filter_bit(hash, k.second % size))
        return QV_NONE;
    uint32_t i = k.probe % size;
    // The load keeps an empty slot on every probe path; the bound only guards a damaged image.
    for (uint32_t probes = 0; probes < size; probes++) {
        const uint32_t id = hash->slots[i];
        if (id == SLP_EMPTY_SLOT)
            return QV_NONE;
        if (id < set->nb_elts && set->pairs->first[id] == a && set->pairs->second[id] == b)
            return id;
        i = next_slot(i, size);
    }
    return QV_NONE;
}

struct slp_index {
    slp_pairs *pairs = nullptr;
    hash_index hashed;
};

void free_index(slp_index &index)
{
    if (index.pairs != nullptr) {
        qv_free(index.pairs->first);
        qv_free(index.pairs->second);
        qv_free(index.pairs);
        index.pairs = nullptr;
    }
    free_hash_index(index.hashed);
}

bool make_index(slp_index &index, uint32_t maximum)
{
    const uint32_t size = hash_size_for(maximum);
    const uint64_t members = sizeof(int32_t) * static_cast<uint64_t>(maximum);
    index.pairs = static_cast<slp_pairs *>(qv_alloc0(sizeof(slp_pairs)));
    if (index.pairs != nullptr) {
        index.pairs->first = static_cast<int32_t *>(qv_alloc0(members));
        index.pairs->second = static_cast<int32_t *>(qv_alloc0(members));
    }
    if (index.pairs == nullptr || index.pairs->first == nullptr || index.pairs->second == nullptr ||
        !make_hash_index(index.hashed, size, filter_words_for(size), SLP_EMPTY_SLOT,
                         static_cast<uint64_t>(maximum) + 1, 2 * static_cast<uint64_t>(maximum) + 2)) {
        free_index(index);
        return false;
    }
    return true;
}

// Steps 1 to 4 of an insertion for a pair known to be absent.
void place_new_pair(hash2 *hash, uint32_t *&used_slots_end, uint32_t *&used_words_end, const pair_hashes &k,
                    uint32_t id)
{
    place_new_key(hash, used_slots_end, used_words_end, k, id, SLP_EMPTY_SLOT, next_slot);
}

// Rebuilds at twice the maximum (more when the count demands it) with every pair at its
// id; 1, or 0 with the set unchanged.
int adjust_larger_size_slp(slp *set)
{
    uint64_t maximum = 2 * static_cast<uint64_t>(set->maximum);
    while (set->nb_elts + 1 >= maximum)
        maximum *= 2;
    if (maximum > SLP_MAX_MAXIMUM) {
        QV_RAISE(QV_ERR_ERROR, "slp too large: %u pairs", set->nb_elts);
        return 0;
    }
    slp_index index;
    if (!make_index(index, static_cast<uint32_t>(maximum)))
        return 0;
    uint32_t *slots_end = index.hashed.used_slots;
    uint32_t *words_end = index.hashed.used_words;
    for (uint32_t id = 0; id < set->nb_elts; id++) {
        const int32_t a = set->pairs->first[id];
        const int32_t b = set->pairs->second[id];
        index.pairs->first[id] = a;
        index.pairs->second[id] = b;
        place_new_pair(index.hashed.hash, slots_end, words_end, hash_pair(a, b), id);
    }
    if (trace_slp.load(std::memory_order_relaxed) != 0)
        fprintf(stderr, "Augments the maximum number of elements in lset from %d to %d\n",
                static_cast<int>(set->maximum), static_cast<int>(maximum));
    slp_index old{set->pairs, hash_index_of(set)};
    free_index(old);
    set->maximum = static_cast<uint32_t>(maximum);
    set->pairs = index.pairs;
    adopt_hash_index(set, index.hashed, slots_end, words_end);
    return 1;
}

bool read_only(const slp *set)
{
    return set->owner == -1;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Life cycle

slp *init_slp(uint32_t maximum)
{
    if (maximum == 0)
        return nullptr;
    if (maximum > SLP_MAX_MAXIMUM) {
        QV_RAISE(QV_ERR_ERROR, "slp too large: maximum %u", maximum);
        return nullptr;
    }
    slp *set = static_cast<slp *>(qv_alloc0(sizeof(slp)));
    if (set == nullptr)
        return nullptr;
    slp_index index;
    if (!make_index(index, maximum)) {
        qv_free(set);
        return nullptr;
    }
    set->maximum = maximum;
    set->pairs = index.pairs;
    adopt_hash_index(set, index.hashed, index.hashed.used_slots, index.hashed.used_words);
    return set;
}

void free_slp(slp *set)
{
    if (set == nullptr)
        return;
    if (read_only(set)) {
        // Over an image: only relocation's records are ours, and a region's go with it.
        if (set->hash != nullptr && set->hash->rebuilt_in_region != 0)
            return;
        qv_free(set->pairs);
        qv_free(set->hash);
        qv_free(set);
        return;
    }
    slp_index index{set->pairs, hash_index_of(set)};
    free_index(index);
    qv_free(set);
}

void rm_slp(slp *set, int32_t owner)
{
    rm_count_first<slp, free_slp>(set, owner);
}

void clear_slp(slp *set)
{
    if (read_only(set)) {
        QV_RAISE(QV_ERR_WARNING, "%s", read_only_text);
        return;
    }
    clear_used(set, SLP_EMPTY_SLOT);
    std::fill_n(set->pairs->first, set->nb_elts, 0);
    std::fill_n(set->pairs->second, set->nb_elts, 0);
    set->nb_elts = 0;
}

// ---------------------------------------------------------------------------------------
// Interning

uint32_t in_add_slp(slp *set, int32_t a, int32_t b)
{
    if (read_only(set)) {
        QV_RAISE(QV_ERR_ERROR, "%s", read_only_text);
        return QV_NONE;
    }
    // Only a growth refused earlier leaves the count this high: retry before going on.
    if (set->nb_elts + 1 >= set->maximum && adjust_larger_size_slp(set) == 0)
        return QV_NONE;
    const pair_hashes k = hash_pair(a, b);
    uint32_t id = find_pair(set, a, b, k);
    if (id != QV_NONE)
        return id;
    id = set->nb_elts;
    set->pairs->first[id] = a;
    set->pairs->second[id] = b;
    place_new_pair(set->hash, set->used_slots_end, set->used_words_end, k, id);
    set->nb_elts++;
    if (set->nb_elts + 1 >= set->maximum)
        adjust_larger_size_slp(set);   // refused: the next insertion retries
    return id;
}

uint32_t if_exists_slp(const slp *set, int32_t a, int32_t b)
{
    return find_pair(set, a, b, hash_pair(a, b));
}

int32_t get_pair_slp(int32_t *a, int32_t *b, uint32_t id, const slp *set)
{
    *a = set->pairs->first[id];
    *b = set->pairs->second[id];
    return *b;
}

uint32_t nb_elts_slp(const slp *set)
{
    return set->nb_elts;
}

int assert_struct_slp(const slp *)
{
    return 1;
}

void set_trace_hash_slp(int flag)
{
    trace_slp.store(flag, std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------------------
// Memory image

namespace {

uint64_t members_bytes(const int32_t *members, uint32_t maximum)
{
    return members == nullptr ? 0 : amem_size(sizeof(int32_t) * static_cast<uint64_t>(maximum));
}

uint64_t mem_pairs(const slp_pairs *pairs, uint32_t maximum)
{
    if (pairs == nullptr)
        return 0;
    if (maximum == 0)
        return amem_size(sizeof(slp_pairs));
    return amem_size(sizeof(slp_pairs)) + members_bytes(pairs->first, maximum) +
           members_bytes(pairs->second, maximum);
}

// The pair record, then each member array that exists.
void emit_pairs(image_sink &sink, const slp_pairs *pairs, uint32_t maximum)
{
    const uint64_t first_at = sink.position() + amem_size(sizeof(slp_pairs));
    const uint64_t first_bytes = maximum == 0 ? 0 : members_bytes(pairs->first, maximum);
    const uint64_t second_bytes = maximum == 0 ? 0 : members_bytes(pairs->second, maximum);
    slp_pairs record{first_bytes == 0 ? nullptr : sink.place<int32_t>(first_at),
                     second_bytes == 0 ? nullptr : sink.place<int32_t>(first_at + first_bytes)};
    sink.put(&record, sizeof record);
    sink.align();
    if (first_bytes != 0) {
        sink.put(pairs->first, sizeof(int32_t) * static_cast<uint64_t>(maximum));
        sink.align();
    }
    if (second_bytes != 0) {
        sink.put(pairs->second, sizeof(int32_t) * static_cast<uint64_t>(maximum));
        sink.align();
    }
}

// The hash record with the filter of slp (size div 16 + 1 words).
void emit_slp_hash2(image_sink &sink, const hash2 *hash)
{
    emit_hash2(sink, hash, filter_words_for(hash->size));
}

// Positions of the parts of an slp image, from its start: the record's pointer fields,
// the writer and the relocator follow this one list.
struct slp_layout {
    uint64_t pairs;
    uint64_t hash;
    uint64_t used_slots;
    uint64_t used_words;
    uint64_t end;
};

slp_layout layout_slp(const slp *set)
{
    slp_layout l;
    l.pairs = amem_size(sizeof(slp));
    l.hash = l.pairs + mem_pairs(set->pairs, set->maximum);
    l.used_slots = l.hash + (set->hash == nullptr ? 0 : mem_hash2_l(set->hash));
    l.used_words = l.used_slots + amem_size(sizeof(uint32_t) * (static_cast<uint64_t>(set->maximum) + 1));
    l.end = l.used_words + amem_size(sizeof(uint32_t) * (2 * static_cast<uint64_t>(set->maximum) + 2));
    return l;
}

void emit_slp(image_sink &sink, const slp *set)
{
    const slp_layout l = layout_slp(set);
    slp record = *set;
    record.pairs = set->pairs == nullptr ? nullptr : sink.place<slp_pairs>(l.pairs);
    record.hash = sink.place<hash2>(l.hash);
    place_used_lists(record, set, sink, l.used_slots, l.used_words);
    sink.put(&record, sizeof record);
    sink.align();
    if (set->pairs != nullptr)
        emit_pairs(sink, set->pairs, set->maximum);
    emit_slp_hash2(sink, set->hash);
    sink.put(set->used_slots, sizeof(uint32_t) * (static_cast<uint64_t>(set->maximum) + 1));
    sink.align();
    sink.put(set->used_words, sizeof(uint32_t) * (2 * static_cast<uint64_t>(set->maximum) + 2));
    sink.align();
}

}  // namespace

uint64_t mem_hash2_l(const hash2 *hash)
{
    return hash2_image_bytes(hash, filter_words_for(hash->size));
}

uint64_t serialize_hash2_l(void *buffer, const hash2 *hash)
{
    return serialize_to_buffer(buffer, [hash](image_sink &sink) { emit_slp_hash2(sink, hash); });
}

uint64_t serialize_to_file_hash2_l(FILE *file, const hash2 *hash)
{
    return serialize_to_stream(file, [hash](image_sink &sink) { emit_slp_hash2(sink, hash); });
}

hash2 *offset_pointers_hash2_l_with_plmr(const hash2 *image, const image_extent *extent, plmr *region)
{
    return relocate_hash2(image, extent, filter_words_for, region);
}

hash2 *offset_pointers_hash2_l(const hash2 *image, const image_extent *extent)
{
    return relocate_hash2(image, extent, filter_words_for, nullptr);
}

uint64_t mem_set_long_pairs(const slp *set)
{
    return layout_slp(set).end;
}

uint64_t serialize_set_long_pairs(void *buffer, const slp *set)
{
    return serialize_to_buffer(buffer, [set](image_sink &sink) { emit_slp(sink, set); });
}

uint64_t serialize_to_file_set_long_pairs(FILE *file, const slp *set)
{
    return serialize_to_stream(file, [set](image_sink &sink) { emit_slp(sink, set); });
}

slp *offset_pointers_set_long_pairs_with_plmr(const slp *image, const image_extent *extent, plmr *region)
{
    slp *set = start_image_header(image, extent, filter_words_for, region);
    if (set == nullptr)
        return nullptr;
    set->pairs = nullptr;
    // Look-ups read both members of every id below nb_elts: both arrays hold maximum.
    const slp_pairs *pairs_image = nullptr;
    const int32_t *first = nullptr;
    const int32_t *second = nullptr;
    bool ok = image_place(extent, image->pairs, 1, &pairs_image);
    if (ok && pairs_image != nullptr) {
        ok = image_place(extent, pairs_image->first, image->maximum, &first) &&
             image_place(extent, pairs_image->second, image->maximum, &second);
        if (ok && image->maximum > 0 && (first == nullptr || second == nullptr))
            ok = image_corrupt(extent) != 0;
        if (ok) {
            set->pairs = static_cast<slp_pairs *>(alloc_from(region, sizeof(slp_pairs)));
            ok = set->pairs != nullptr;
        }
        if (ok) {
            set->pairs->first = const_cast<int32_t *>(first);
            set->pairs->second = const_cast<int32_t *>(second);
        }
    } else if (ok && image->nb_elts > 0) {
        ok = image_corrupt(extent) != 0;
    }
    if (ok)
        ok = relocate_used_lists(set, image, extent, uint64_t{image->maximum} + 1, 2 * uint64_t{image->maximum} + 2);
    if (!ok) {
        if (region == nullptr)
            qv_free(set->pairs);
        discard_image_header(set, region);
        return nullptr;
    }
    return set;
}

slp *offset_pointers_set_long_pairs(const slp *image, const image_extent *extent)
{
    return offset_pointers_set_long_pairs_with_plmr(image, extent, nullptr);
}

// ---------------------------------------------------------------------------------------
// Pool: the generic object pool over slp; sets are handed out as they were given back.

namespace {

slp *make_pooled_slp()
{
    return init_slp(SLP_POOL_MAXIMUM);
}

using slp_pool = object_pool_of<slp, make_pooled_slp, free_slp>;

}  // namespace

slp_engine *init_slp_engine()
{
    return init_object_engine();
}

slp *get_slp_slp_engine(slp_engine *engine)
{
    return slp_pool::get(engine);
}

void release_slp_slp_engine(slp_engine *engine, slp *set)
{
    slp_pool::release(engine, set);
}

void rm_slp_engine(slp_engine *engine, int32_t owner)
{
    slp_pool::rm(engine, owner);
}
