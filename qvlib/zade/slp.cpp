// slp: interning of integer pairs. Same filter-then-probe path as lset, but the probe
// steps modulo size - 1, so the last slot is only ever a first probe; stored files of
// images depend on that placement. Growth rebuilds at twice the maximum, ids unchanged.
#include "zade/slp.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

namespace {

constexpr uint32_t LOW_FILTER_BITS = 0xFFFFu;
// Keeps the hash size (maximum × 1.4) and the filter-word list (2 × maximum + 2) in 32 bits.
constexpr uint32_t SLP_MAX_MAXIMUM = 1u << 30;

const char read_only_text[] = "Read-only slp: a header over an image cannot be changed";

std::atomic<int> trace_slp{0};

uint32_t hash_size_for(uint32_t maximum)
{
    return static_cast<uint32_t>(static_cast<double>(maximum) * 1.4);
}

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

bool filter_bit(const hash2 *hash, uint32_t r)
{
    return ((hash->filter[r >> 4] >> (r & 15)) & 1u) != 0;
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
    hash2 *hash = nullptr;
    uint32_t *used_slots = nullptr;
    uint32_t *used_words = nullptr;
};

void free_index(slp_index &index)
{
    if (index.pairs != nullptr) {
        qv_free(index.pairs->first);
        qv_free(index.pairs->second);
        qv_free(index.pairs);
    }
    if (index.hash != nullptr) {
        qv_free(index.hash->slots);
        qv_free(index.hash->filter);
        qv_free(index.hash);
    }
    qv_free(index.used_slots);
    qv_free(index.used_words);
    index = slp_index{};
}

bool make_index(slp_index &index, uint32_t maximum)
{
    const uint32_t size = hash_size_for(maximum);
    const uint64_t members = sizeof(int32_t) * static_cast<uint64_t>(maximum);
    index.pairs = static_cast<slp_pairs *>(qv_alloc0(sizeof(slp_pairs)));
    index.hash = static_cast<hash2 *>(qv_alloc0(sizeof(hash2)));
    index.used_slots = static_cast<uint32_t *>(qv_alloc0(sizeof(uint32_t) * (static_cast<uint64_t>(maximum) + 1)));
    index.used_words = static_cast<uint32_t *>(qv_alloc0(sizeof(uint32_t) * (2 * static_cast<uint64_t>(maximum) + 2)));
    if (index.pairs == nullptr || index.hash == nullptr || index.used_slots == nullptr || index.used_words == nullptr) {
        free_index(index);
        return false;
    }
    index.pairs->first = static_cast<int32_t *>(qv_alloc0(members));
    index.pairs->second = static_cast<int32_t *>(qv_alloc0(members));
    index.hash->size = size;
    index.hash->slots = static_cast<uint32_t *>(qv_alloc(sizeof(uint32_t) * static_cast<uint64_t>(size)));
    index.hash->filter = static_cast<uint32_t *>(qv_alloc0(sizeof(uint32_t) * filter_words_for(size)));
    if (index.pairs->first == nullptr || index.pairs->second == nullptr || index.hash->slots == nullptr ||
        index.hash->filter == nullptr) {
        free_index(index);
        return false;
    }
    std::fill_n(index.hash->slots, size, SLP_EMPTY_SLOT);
    index.used_slots[0] = QV_END_OF_LIST;
    index.used_words[0] = QV_END_OF_LIST;
    return true;
}

void push_used(uint32_t *&end, uint32_t value)
{
    *end++ = value;
    *end = QV_END_OF_LIST;
}

// Steps 1 to 4 of an insertion for a pair known to be absent.
void place_new_pair(hash2 *hash, uint32_t *&used_slots_end, uint32_t *&used_words_end, const pair_hashes &k,
                    uint32_t id)
{
    const uint32_t size = hash->size;
    const uint32_t r2 = k.first % size;
    const uint32_t r3 = k.second % size;
    if (!filter_bit(hash, r2)) {
        hash->filter[r2 >> 4] |= 1u << (r2 & 15);
        hash->filter[r3 >> 4] |= 1u << (r3 & 15);
        push_used(used_words_end, r2 >> 4);
        push_used(used_words_end, r3 >> 4);
    } else if (!filter_bit(hash, r3)) {
        hash->filter[r3 >> 4] |= 1u << (r3 & 15);
        push_used(used_words_end, r3 >> 4);
    }
    uint32_t i = k.probe % size;
    while (hash->slots[i] != SLP_EMPTY_SLOT)
        i = next_slot(i, size);
    hash->slots[i] = id;
    push_used(used_slots_end, i);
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
    uint32_t *slots_end = index.used_slots;
    uint32_t *words_end = index.used_words;
    for (uint32_t id = 0; id < set->nb_elts; id++) {
        const int32_t a = set->pairs->first[id];
        const int32_t b = set->pairs->second[id];
        index.pairs->first[id] = a;
        index.pairs->second[id] = b;
        place_new_pair(index.hash, slots_end, words_end, hash_pair(a, b), id);
    }
    if (trace_slp.load(std::memory_order_relaxed) != 0)
        fprintf(stderr, "Augments the maximum number of elements in lset from %d to %d\n",
                static_cast<int>(set->maximum), static_cast<int>(maximum));
    slp_index old{set->pairs, set->hash, set->used_slots, set->used_words};
    free_index(old);
    set->maximum = static_cast<uint32_t>(maximum);
    set->pairs = index.pairs;
    set->hash = index.hash;
    set->used_slots = index.used_slots;
    set->used_slots_end = slots_end;
    set->used_words = index.used_words;
    set->used_words_end = words_end;
    return 1;
}

bool read_only(const slp *set)
{
    return set->owner == -1;
}

void *alloc_from(plmr *region, uint64_t size)
{
    return region != nullptr ? plmr_alloc(region, size) : qv_alloc(size);
}

template <typename T>
T *relocate(T *pointer, uint64_t offset, int direction)
{
    return static_cast<T *>(offset_pointer(pointer, offset, direction));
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
    set->hash = index.hash;
    set->used_slots = set->used_slots_end = index.used_slots;
    set->used_words = set->used_words_end = index.used_words;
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
    slp_index index{set->pairs, set->hash, set->used_slots, set->used_words};
    free_index(index);
    qv_free(set);
}

void rm_slp(slp *set, int32_t owner)
{
    if (set == nullptr)
        return;
    if (set->count < 2) {
        free_slp(set);
        return;
    }
    if (set->owner == owner)
        set->count--;
}

void clear_slp(slp *set)
{
    if (read_only(set)) {
        QV_RAISE(QV_ERR_WARNING, "%s", read_only_text);
        return;
    }
    for (const uint32_t *p = set->used_slots; p < set->used_slots_end; ++p)
        set->hash->slots[*p] = SLP_EMPTY_SLOT;
    for (const uint32_t *p = set->used_words; p < set->used_words_end; ++p)
        set->hash->filter[*p] &= ~LOW_FILTER_BITS;
    set->used_slots_end = set->used_slots;
    *set->used_slots_end = QV_END_OF_LIST;
    set->used_words_end = set->used_words;
    *set->used_words_end = QV_END_OF_LIST;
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

// Where the image goes: a zero-filled buffer (places are its addresses) or a stream
// (places are file offsets). Positions count from the image start.
class image_sink {
  public:
    explicit image_sink(void *buffer)
        : buffer_(static_cast<unsigned char *>(buffer)), base_(reinterpret_cast<uint64_t>(buffer))
    {
    }
    image_sink(FILE *file, uint64_t start) : file_(file), base_(start) {}

    template <typename T>
    T *place(uint64_t position) const
    {
        return reinterpret_cast<T *>(base_ + position);
    }
    uint64_t position() const { return position_; }
    bool ok() const { return ok_; }

    void put(const void *bytes, uint64_t n)
    {
        if (n == 0 || !ok_)
            return;
        if (buffer_ != nullptr)
            memcpy(buffer_ + position_, bytes, n);
        else if (fwrite(bytes, 1, n, file_) != n)
            ok_ = false;
        position_ += n;
    }
    void align()
    {
        const uint64_t n = amem_size(position_) - position_;
        static const unsigned char zero_bytes[8] = {};
        if (buffer_ == nullptr && n > 0 && ok_ && fwrite(zero_bytes, 1, n, file_) != n)
            ok_ = false;
        position_ += n;
    }

  private:
    unsigned char *buffer_ = nullptr;
    FILE *file_ = nullptr;
    uint64_t base_ = 0;
    uint64_t position_ = 0;
    bool ok_ = true;
};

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

void emit_hash2_l(image_sink &sink, const hash2 *hash)
{
    const uint64_t slots_at = sink.position() + amem_size(sizeof(hash2));
    const uint64_t filter_at = slots_at + amem_size(sizeof(uint32_t) * static_cast<uint64_t>(hash->size));
    hash2 record = *hash;
    record.rebuilt_in_region = 0;
    record.slots = sink.place<uint32_t>(slots_at);
    record.filter = sink.place<uint32_t>(filter_at);
    sink.put(&record, sizeof record);
    sink.align();
    sink.put(hash->slots, sizeof(uint32_t) * static_cast<uint64_t>(hash->size));
    sink.align();
    sink.put(hash->filter, sizeof(uint32_t) * filter_words_for(hash->size));
    sink.align();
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

uint64_t emit_slp(image_sink &sink, const slp *set)
{
    const slp_layout l = layout_slp(set);
    slp record = *set;
    record.pairs = set->pairs == nullptr ? nullptr : sink.place<slp_pairs>(l.pairs);
    record.hash = sink.place<hash2>(l.hash);
    record.used_slots = sink.place<uint32_t>(l.used_slots);
    record.used_slots_end = record.used_slots + (set->used_slots_end - set->used_slots);
    record.used_words = sink.place<uint32_t>(l.used_words);
    record.used_words_end = record.used_words + (set->used_words_end - set->used_words);
    sink.put(&record, sizeof record);
    sink.align();
    if (set->pairs != nullptr)
        emit_pairs(sink, set->pairs, set->maximum);
    emit_hash2_l(sink, set->hash);
    sink.put(set->used_slots, sizeof(uint32_t) * (static_cast<uint64_t>(set->maximum) + 1));
    sink.align();
    sink.put(set->used_words, sizeof(uint32_t) * (2 * static_cast<uint64_t>(set->maximum) + 2));
    sink.align();
    return sink.ok() ? sink.position() : 0;
}

bool aligned_stream(FILE *file, uint64_t *start)
{
    const long position = ftell(file);
    if (position < 0 || position % 8 != 0) {
        QV_RAISE(QV_ERR_WARNING, "Image position %ld is not a multiple of 8", position);
        return false;
    }
    *start = static_cast<uint64_t>(position);
    return true;
}

}  // namespace

uint64_t mem_hash2_l(const hash2 *hash)
{
    return amem_size(sizeof(hash2)) + amem_size(sizeof(uint32_t) * static_cast<uint64_t>(hash->size)) +
           amem_size(sizeof(uint32_t) * filter_words_for(hash->size));
}

uint64_t serialize_hash2_l(void *buffer, const hash2 *hash)
{
    image_sink sink(buffer);
    emit_hash2_l(sink, hash);
    return sink.position();
}

uint64_t serialize_to_file_hash2_l(FILE *file, const hash2 *hash)
{
    uint64_t start = 0;
    if (!aligned_stream(file, &start))
        return 0;
    image_sink sink(file, start);
    emit_hash2_l(sink, hash);
    return sink.ok() ? sink.position() : 0;
}

hash2 *offset_pointers_hash2_l_with_plmr(const hash2 *image, uint64_t offset, int direction, plmr *region)
{
    hash2 *hash = static_cast<hash2 *>(alloc_from(region, sizeof(hash2)));
    if (hash == nullptr)
        return nullptr;
    *hash = *image;
    hash->rebuilt_in_region = region != nullptr ? 1 : 0;
    hash->slots = relocate(image->slots, offset, direction);
    hash->filter = relocate(image->filter, offset, direction);
    return hash;
}

hash2 *offset_pointers_hash2_l(const hash2 *image, uint64_t offset, int direction)
{
    return offset_pointers_hash2_l_with_plmr(image, offset, direction, nullptr);
}

uint64_t mem_set_long_pairs(const slp *set)
{
    return layout_slp(set).end;
}

uint64_t serialize_set_long_pairs(void *buffer, const slp *set)
{
    image_sink sink(buffer);
    return emit_slp(sink, set);
}

uint64_t serialize_to_file_set_long_pairs(FILE *file, const slp *set)
{
    uint64_t start = 0;
    if (!aligned_stream(file, &start))
        return 0;
    image_sink sink(file, start);
    return emit_slp(sink, set);
}

slp *offset_pointers_set_long_pairs_with_plmr(const slp *image, uint64_t offset, int direction, plmr *region)
{
    slp *set = static_cast<slp *>(alloc_from(region, sizeof(slp)));
    if (set == nullptr)
        return nullptr;
    *set = *image;
    set->owner = -1;
    set->pairs = nullptr;
    set->hash = offset_pointers_hash2_l_with_plmr(relocate(image->hash, offset, direction), offset, direction, region);
    if (set->hash != nullptr && image->pairs != nullptr) {
        const slp_pairs *pairs_image = relocate(image->pairs, offset, direction);
        set->pairs = static_cast<slp_pairs *>(alloc_from(region, sizeof(slp_pairs)));
        if (set->pairs != nullptr) {
            set->pairs->first = relocate(pairs_image->first, offset, direction);
            set->pairs->second = relocate(pairs_image->second, offset, direction);
        }
    }
    if (set->hash == nullptr || (image->pairs != nullptr && set->pairs == nullptr)) {
        if (region == nullptr) {
            qv_free(set->hash);
            qv_free(set);
        }
        return nullptr;
    }
    set->used_slots = set->used_slots_end = relocate(image->used_slots, offset, direction);
    set->used_words = set->used_words_end = relocate(image->used_words, offset, direction);
    return set;
}

slp *offset_pointers_set_long_pairs(const slp *image, uint64_t offset, int direction)
{
    return offset_pointers_set_long_pairs_with_plmr(image, offset, direction, nullptr);
}

// ---------------------------------------------------------------------------------------
// Pool

slp_engine *init_slp_engine()
{
    slp_engine *engine = static_cast<slp_engine *>(qv_alloc0(sizeof(slp_engine)));
    if (engine == nullptr)
        return nullptr;
    engine->objects = init_dp_tab(OBJECT_ENGINE_SLOTS);
    engine->in_use = init_d_string(OBJECT_ENGINE_SLOTS);
    if (engine->objects == nullptr || engine->in_use == nullptr) {
        free_dp_tab(engine->objects);
        free_d_string(engine->in_use);
        qv_free(engine);
        return nullptr;
    }
    return engine;
}

slp *get_slp_slp_engine(slp_engine *engine)
{
    const char *flags = get_buff_d_string(engine->in_use);
    for (uint32_t i = 0; i < engine->object_count; i++)
        if (flags[i] == 0) {
            set_at_d_string(engine->in_use, i, 1);
            return static_cast<slp *>(get_at_dp_tab(engine->objects, i));
        }
    slp *set = init_slp(SLP_POOL_MAXIMUM);
    if (set == nullptr)
        return nullptr;
    const uint32_t index = engine->object_count;
    if (call_set_at_dp_tab(engine->objects, index, set) == nullptr) {
        free_slp(set);
        return nullptr;
    }
    if (set_at_d_string(engine->in_use, index, 1) == nullptr) {
        call_set_at_dp_tab(engine->objects, index, nullptr);
        free_slp(set);
        return nullptr;
    }
    engine->object_count++;
    return set;
}

void release_slp_slp_engine(slp_engine *engine, slp *set)
{
    const char *flags = get_buff_d_string(engine->in_use);
    for (uint32_t i = 0; i < engine->object_count; i++)
        if (flags[i] == 1 && get_at_dp_tab(engine->objects, i) == set) {
            set_at_d_string(engine->in_use, i, 0);
            return;
        }
}

void rm_slp_engine(slp_engine *engine, int32_t owner)
{
    if (engine == nullptr)
        return;
    if (engine->count >= 2) {
        if (engine->owner == owner)
            engine->count--;
        return;
    }
    for (uint32_t i = 0; i < engine->object_count; i++)
        free_slp(static_cast<slp *>(get_at_dp_tab(engine->objects, i)));
    free_dp_tab(engine->objects);
    free_d_string(engine->in_use);
    qv_free(engine);
}
