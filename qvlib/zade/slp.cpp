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
#include "qvstd/qv_diag.h"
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

// Rebuilds at twice the maximum (more when count pairs demand it) with every pair at its
// id; 1, or 0 with the set unchanged.
int adjust_larger_size_slp(slp *set, uint32_t count)
{
    uint64_t maximum = 2 * static_cast<uint64_t>(set->maximum);
    while (count + 1 >= maximum)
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
        qv_diag(QV_DIAG_PROGRESS, "Augments the maximum number of elements in lset from %d to %d\n",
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
    if (set->nb_elts + 1 >= set->maximum && adjust_larger_size_slp(set, set->nb_elts) == 0)
        return QV_NONE;
    const pair_hashes k = hash_pair(a, b);
    uint32_t id = find_pair(set, a, b, k);
    if (id != QV_NONE)
        return id;
    // The index grows before the pair goes in, so that a refused growth adds nothing and
    // the caller hears of it.
    if (set->nb_elts + 2 >= set->maximum && adjust_larger_size_slp(set, set->nb_elts + 1) == 0)
        return QV_NONE;
    id = set->nb_elts;
    set->pairs->first[id] = a;
    set->pairs->second[id] = b;
    place_new_pair(set->hash, set->used_slots_end, set->used_words_end, k, id);
    set->nb_elts++;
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

// Memory image layout, each part at a multiple of 8:
//   64 bytes        the record; the used lists' ends as far from their starts as in the set
//   the pair record (16 bytes), then each member array of maximum int32 that exists,
//   when the set has pairs; no member array at a maximum of 0
//   the hash record's image: record, slots, filter words
//   (max + 1) × 4   the used slots; (2 max + 2) × 4 the used filter words

uint64_t members_bytes(const int32_t *members, uint32_t maximum)
{
    return members == nullptr ? 0 : amem_size(sizeof(int32_t) * static_cast<uint64_t>(maximum));
}

// The pair record's arrays are sized by the set's maximum, so the set lays them out.
uint64_t mem_pairs(const slp *set)
{
    if (set->maximum == 0)
        return amem_size(sizeof(slp_pairs));
    return amem_size(sizeof(slp_pairs)) + members_bytes(set->pairs->first, set->maximum) +
           members_bytes(set->pairs->second, set->maximum);
}

// The pair record, then each member array that exists.
void emit_pairs(image_sink &sink, const slp *set)
{
    const slp_pairs *pairs = set->pairs;
    const uint32_t maximum = set->maximum;
    const uint64_t first_at = sink.position() + amem_size(sizeof(slp_pairs));
    const uint64_t first_bytes = maximum == 0 ? 0 : members_bytes(pairs->first, maximum);
    const uint64_t second_bytes = maximum == 0 ? 0 : members_bytes(pairs->second, maximum);
    const uint64_t record[2] = {first_bytes == 0 ? 0 : sink.place(first_at),
                                second_bytes == 0 ? 0 : sink.place(first_at + first_bytes)};
    sink.put_aligned(record, sizeof record);
    if (first_bytes != 0)
        sink.put_aligned(pairs->first, sizeof(int32_t) * static_cast<uint64_t>(maximum));
    if (second_bytes != 0)
        sink.put_aligned(pairs->second, sizeof(int32_t) * static_cast<uint64_t>(maximum));
}

// Look-ups read both members of every id below nb_elts: both arrays hold maximum.
int relocate_pairs(const image_extent *extent, const slp *image, slp *copy, plmr *region)
{
    const slp_pairs *pairs_image = nullptr;
    const int32_t *first = nullptr;
    const int32_t *second = nullptr;
    if (!image_place(extent, image->pairs, 1, &pairs_image))
        return 0;
    if (pairs_image == nullptr)
        return image->nb_elts > 0 ? image_corrupt(extent) : 1;
    if (!image_place(extent, pairs_image->first, image->maximum, &first) ||
        !image_place(extent, pairs_image->second, image->maximum, &second))
        return 0;
    if (image->maximum > 0 && (first == nullptr || second == nullptr))
        return image_corrupt(extent);
    copy->pairs = static_cast<slp_pairs *>(alloc_from(region, sizeof(slp_pairs)));
    if (copy->pairs == nullptr)
        return 0;
    copy->pairs->first = const_cast<int32_t *>(first);
    copy->pairs->second = const_cast<int32_t *>(second);
    return 1;
}

const image_custom_part<slp> kPairs = {mem_pairs, emit_pairs, relocate_pairs};

uint64_t used_slots_bytes(const slp *set)
{
    return sizeof(uint32_t) * (static_cast<uint64_t>(set->maximum) + 1);
}

uint64_t used_words_bytes(const slp *set)
{
    return sizeof(uint32_t) * (2 * static_cast<uint64_t>(set->maximum) + 2);
}

using slp_hash2_image = hash2_image<filter_words_for>;

const image_field<slp> kImageFields[] = {
    image_custom<slp>(offsetof(slp, pairs), kPairs),
    image_nested<slp>(offsetof(slp, hash), slp_hash2_image::ops),
    image_array<slp>(offsetof(slp, used_slots), used_slots_bytes),
    image_array<slp>(offsetof(slp, used_words), used_words_bytes),
};


const image_record_fill<slp> kRecordFill = {fill_image_record<slp>, place_used_list_ends<slp>};

}  // namespace

uint64_t mem_hash2_l(const hash2 *hash)
{
    return slp_hash2_image::mem(hash);
}

uint64_t serialize_hash2_l(void *buffer, const hash2 *hash)
{
    return slp_hash2_image::serialize(buffer, hash);
}

uint64_t serialize_to_file_hash2_l(FILE *file, const hash2 *hash)
{
    return slp_hash2_image::serialize_to_file(file, hash);
}

hash2 *offset_pointers_hash2_l_with_plmr(const hash2 *image, const image_extent *extent, plmr *region)
{
    return slp_hash2_image::relocate(image, extent, region);
}

hash2 *offset_pointers_hash2_l(const hash2 *image, const image_extent *extent)
{
    return slp_hash2_image::relocate(image, extent, nullptr);
}

uint64_t mem_set_long_pairs(const slp *set)
{
    return mem_image_fields(set, kImageFields);
}

uint64_t serialize_set_long_pairs(void *buffer, const slp *set)
{
    return serialize_image_fields(buffer, set, kImageFields, kRecordFill);
}

uint64_t serialize_to_file_set_long_pairs(FILE *file, const slp *set)
{
    return serialize_to_aligned_stream(file, [set](FILE *f) {
        return serialize_to_file_image_fields(f, set, kImageFields, kRecordFill);
    });
}

slp *offset_pointers_set_long_pairs_with_plmr(const slp *image, const image_extent *extent, plmr *region)
{
    slp *set = start_image_header(image, extent, region);
    if (set == nullptr)
        return nullptr;
    // Look-ups need the hash; a header never writes to its used lists.
    bool ok = relocate_image_fields(extent, image, set, region, kImageFields) != 0;
    if (ok && set->hash == nullptr)
        ok = image_corrupt(extent) != 0;
    if (!ok) {
        if (region == nullptr)
            qv_free(set->pairs);
        discard_image_header(set, region);
        return nullptr;
    }
    set->used_slots_end = set->used_slots;
    set->used_words_end = set->used_words;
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
