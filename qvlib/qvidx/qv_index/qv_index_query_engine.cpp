/*
 * Keeps the reusable working memory of queries and makes two decisions with it: which candidates
 * stay in a bounded heap, and whether a document passes the type filter. The engine owns the
 * buffers; accumulators and heap are made on request, kept between queries and remade when their
 * size does not fit. The filter is a bit vector filled from the caller's lists and compared with
 * each document's stored bits, so both must number sets alike. The rm_ functions here first ask
 * last_release_qv_index with an owner tag and free nothing unless it answers true.
 */
#include "qvidx/qv_index/qv_index_query_engine.h"
#include <cstring>
#include <initializer_list>
#include <utility>
#include "qvidx/qv_index/qv_doc_table.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvidx/qv_index/qv_index_query_result.h"
#include "qvidx/qv_index/qv_index_release.h"
#include "zedaziz/query_speller/query_speller_context.h"
#include "zedaziz/query_speller/query_speller_result.h"
#include "qvmemd/mem.h"
#include "qvstd/d2_strings.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvtcat/tx/tx_context.h"
#include "qvtcat/tx/tx_engine.h"
#include "qvtcat/tx/tx_result.h"
#include "zade/keyed_heaps.h"

namespace {

constexpr uint32_t ACC_BYTES_PER_ENTRY = 10;
constexpr uint32_t QUERY_TABLE_ROOM = 1000;

// Asks for at least one element, so a count of 0 does not turn into a request for 0 bytes. The
// product is taken in 64 bits, since a large 32-bit count times 8 would wrap.
template <typename T> T *alloc_array(uint32_t n)
{
    return static_cast<T *>(qv_alloc0(uint64_t(n == 0 ? 1 : n) * sizeof(T)));
}

void alloc_number_columns(query_accumulator *acc, uint32_t capacity)
{
    acc->docs = alloc_array<uint32_t>(capacity);
    acc->scores = alloc_array<double>(capacity);
    acc->signed_col = alloc_array<int32_t>(capacity);
    acc->unsigned_col = alloc_array<uint32_t>(capacity);
}

void free_number_columns(query_accumulator *acc)
{
    qv_free(acc->docs);
    qv_free(acc->scores);
    qv_free(acc->signed_col);
    qv_free(acc->unsigned_col);
    acc->docs = nullptr;
    acc->scores = nullptr;
    acc->signed_col = nullptr;
    acc->unsigned_col = nullptr;
}

// Both the object and its release function must be present for the call. The slot is then emptied,
// so releasing it again does nothing.
void release_slot(query_engine_slot &slot, int32_t arg)
{
    if (slot.object != nullptr && slot.release != nullptr)
        slot.release(slot.object, arg);
    slot = {};
}

// Bits are numbered from the high end of each byte: bit 10 is in byte 1, shifted down by 5, which
// is mask 0x20. set_search_types_query_context writes in the same order, and changing one without
// the other breaks the filter.
bool bit_set(const uint8_t *bytes, uint32_t bit)
{
    return (bytes[bit / 8] >> (7 - bit % 8)) & 1u;
}

const qv_index_docs *docs_of(const qv_index *index)
{
    return index == nullptr ? nullptr : index->docs;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Accumulator.

query_accumulator *init_query_accumulator(uint32_t capacity)
{
    auto *acc = static_cast<query_accumulator *>(qv_alloc0(sizeof(query_accumulator)));
    if (acc == nullptr)
        return nullptr;
    acc->capacity = capacity;
    alloc_number_columns(acc, capacity);
    acc->bytes = init_d_string(uint64_t(capacity) * ACC_BYTES_PER_ENTRY);
    // A second pointer to the string's own buffer, not a separate allocation. It must be taken
    // again whenever the string may have moved, and it is never freed by itself.
    acc->bytes_buff = acc->bytes != nullptr ? acc->bytes->buff : nullptr;
    return acc;
}

void clear_query_accumulator(query_accumulator *acc)
{
    if (acc == nullptr)
        return;
    // Wipes the full capacity, not just the positions in use, so the cost follows the size of the
    // accumulator.
    const uint32_t n = acc->capacity;
    std::memset(acc->docs, 0, uint64_t(n) * sizeof(uint32_t));
    std::memset(acc->scores, 0, uint64_t(n) * sizeof(double));
    std::memset(acc->signed_col, 0, uint64_t(n) * sizeof(int32_t));
    std::memset(acc->unsigned_col, 0, uint64_t(n) * sizeof(uint32_t));
    if (acc->bytes != nullptr)
        std::memset(acc->bytes->buff, 0, acc->bytes->capacity);
}

void set_at_query_accumulator(query_accumulator *acc, uint32_t position, uint32_t doc, double score)
{
    // A position past the columns would write outside them; such a call is dropped.
    if (acc == nullptr || position >= acc->capacity)
        return;
    acc->docs[position] = doc;
    acc->scores[position] = score;
}

void adjust_size_query_accumulator(query_accumulator *acc, uint32_t capacity, int32_t)
{
    if (acc == nullptr)
        return;
    // The number columns are replaced, not copied: earlier entries are lost and pointers taken to
    // the old columns become invalid.
    free_number_columns(acc);
    alloc_number_columns(acc, capacity);
    const uint64_t bytes = uint64_t(capacity) * ACC_BYTES_PER_ENTRY;
    // The byte string, unlike the columns, is kept when it is large enough and never shrinks. For
    // 500 entries it is resized only if its capacity is below 5001.
    if (acc->bytes == nullptr)
        acc->bytes = init_d_string(bytes);
    else if (acc->bytes->capacity < bytes + 1)
        d_string_adjust_size(acc->bytes, bytes + 1);
    acc->bytes_buff = acc->bytes != nullptr ? acc->bytes->buff : nullptr;
    acc->capacity = capacity;
}

void rm_query_accumulator(query_accumulator *acc, int32_t owner)
{
    if (!last_release_qv_index(acc, owner))
        return;
    free_number_columns(acc);
    free_d_string(acc->bytes);
    qv_free(acc);
}

// ---------------------------------------------------------------------------------------
// Result heap. Order 0 keeps the largest weights with the smallest kept at the root; order 1
// mirrors every comparison.

qv_query_heap *init_qv_query_heap(uint32_t capacity)
{
    auto *heap = static_cast<qv_query_heap *>(qv_alloc0(sizeof(qv_query_heap)));
    if (heap == nullptr)
        return nullptr;
    heap->capacity = capacity;
    // Entries are stored from slot 1, so the parent of n is n / 2 and its children are 2n and 2n +
    // 1. Slot 0 is unused, hence the extra element in both arrays.
    heap->ids = alloc_array<int32_t>(capacity + 1);
    heap->weights = alloc_array<double>(capacity + 1);
    return heap;
}

// Keeps the capacity and the order; a caller that wants the other direction must set the order
// itself.
void clear_qv_query_heap(qv_query_heap *heap)
{
    if (heap == nullptr)
        return;
    std::memset(heap->ids, 0, (uint64_t(heap->capacity) + 1) * sizeof(int32_t));
    std::memset(heap->weights, 0, (uint64_t(heap->capacity) + 1) * sizeof(double));
    // The slots are gone, so the heap holds nothing: a kept count would hand the next query
    // the previous one's (now zeroed) entries.
    heap->count = 0;
}

// Ids and weights are parallel arrays, so both must move together or an id ends up with another
// entry's weight.
void exchange_qv_query_heap(qv_query_heap *heap, uint32_t i, uint32_t j)
{
    std::swap(heap->ids[i], heap->ids[j]);
    std::swap(heap->weights[i], heap->weights[j]);
}

namespace {

// "a comes before b" toward the root: smaller for order 0, larger for order 1.
bool above(const qv_query_heap *heap, double a, double b)
{
    return heap->order == 0 ? a < b : a > b;
}

bool above_or_equal(const qv_query_heap *heap, double a, double b)
{
    return heap->order == 0 ? a <= b : a >= b;
}

// Moves the root down until no child belongs above it. Slots up to bound / 2 are those with a
// child. With bound 4, slot 2 has the left child 4 but no slot 5; the test on right comes first,
// so that slot is not read.
void sift_down(qv_query_heap *heap, uint32_t bound)
{
    const double *w = heap->weights;
    for (uint32_t e = 1; e <= bound / 2;) {
        const uint32_t left = 2 * e;
        const uint32_t right = left + 1;
        const uint32_t child = (right > bound || above_or_equal(heap, w[left], w[right])) ? left : right;
        if (!above(heap, w[child], w[e]))
            break;
        exchange_qv_query_heap(heap, e, child);
        e = child;
    }
}

} // namespace

// Returns 1 when the entry was stored and 0 when it was refused. With capacity 2 and order 0,
// pushing 5, 3 and 4 gives the weights (5), then (3, 5), then (4, 5): 4 beats the root 3 and
// replaces it. Another 4 is refused. The id takes no part in the comparison.
int push_qv_query_heap(qv_query_heap *heap, int32_t id, double weight)
{
    if (heap == nullptr || heap->capacity == 0)
        return 0;
    if (heap->count < heap->capacity) {
        uint32_t n = ++heap->count;
        heap->ids[n] = id;
        heap->weights[n] = weight;
        // The strict comparison stops the climb at an equal parent, so ties cost no exchange.
        while (n > 1 && above(heap, heap->weights[n], heap->weights[n / 2])) {
            exchange_qv_query_heap(heap, n, n / 2);
            n /= 2;
        }
        return 1;
    }
    // Full: a weight no better than the root's is refused, so on ties the first-pushed stays.
    if (above_or_equal(heap, weight, heap->weights[1]))
        return 0;
    heap->ids[1] = id;
    heap->weights[1] = weight;
    sift_down(heap, heap->capacity);
    return 1;
}

// Takes the root, which is the weakest entry kept: for order 0 the weights come out ascending, so
// a caller wanting the best first fills its list from the back. Either output pointer may be null.
int pop_qv_query_heap(qv_query_heap *heap, int32_t *id, double *weight)
{
    if (heap == nullptr || heap->count == 0)
        return 0;
    if (id != nullptr)
        *id = heap->ids[1];
    if (weight != nullptr)
        *weight = heap->weights[1];
    // The emptied root is exchanged with the last entry before the count drops, so the slot that
    // leaves the heap is already zero and the former last entry sinks to its place.
    heap->ids[1] = 0;
    heap->weights[1] = 0;
    exchange_qv_query_heap(heap, 1, heap->count);
    --heap->count;
    sift_down(heap, heap->count);
    return 1;
}

void rm_qv_query_heap(qv_query_heap *heap, int32_t owner)
{
    if (!last_release_qv_index(heap, owner))
        return;
    qv_free(heap->ids);
    qv_free(heap->weights);
    qv_free(heap);
}

// ---------------------------------------------------------------------------------------
// Context.

namespace {

// Overwrites every field, including the bitmap pointer, so a context that owns a bitmap must have
// it freed first, as clear_query_context does.
void set_context_defaults(query_context *c)
{
    *c = {};
    c->max_accumulators = 1000;
    c->max_results = 200;
    c->fsearch_b = QUERY_NO_LIMIT;
}

} // namespace

query_context *init_query_context()
{
    auto *c = static_cast<query_context *>(qv_alloc0(sizeof(query_context)));
    if (c != nullptr)
        set_context_defaults(c);
    return c;
}

void clear_query_context(query_context *context)
{
    if (context == nullptr)
        return;
    qv_free(context->type_bitmap);
    set_context_defaults(context);
}

void rm_query_context(query_context *context, int32_t owner)
{
    if (!last_release_qv_index(context, owner))
        return;
    qv_free(context->type_bitmap);
    qv_free(context);
}

// A nonzero strict raises the cap on ranked terms from 4 to 15. Switching off lifts the cap but
// leaves freq_divisor as it was. The context must not be null.
void set_long_queries_query_context(query_context *context, int strict, int on)
{
    if (on != 0) {
        context->rank_terms = 1;
        context->max_rank_terms = strict != 0 ? 15 : 4;
        context->freq_divisor = 5;
    } else {
        context->rank_terms = 0;
        context->max_rank_terms = QUERY_NO_LIMIT;
    }
}

// set_lists holds one list per entry of families, back to back, each closed by QUERY_SET_LIST_END,
// even an empty one. With 3 sets in family 0 and 4 in family 1, choosing set 2 of family 1 gives
// bit 3 + 2 = 5, so byte 0 gets 0x04.
void set_search_types_query_context(query_context *context, const qv_index *index, uint32_t count,
                                    const int32_t *families, const int32_t *set_lists)
{
    const qv_index_docs *docs = docs_of(index);
    if (context == nullptr || docs == nullptr)
        return;
    // A count of 0 empties the bitmap below but leaves restrict_types as it was.
    if (count != 0)
        context->restrict_types = 1;
    const uint32_t bytes = docs->type_bytes;
    if (context->type_bitmap == nullptr || context->type_bitmap_length != bytes) {
        qv_free(context->type_bitmap);
        context->type_bitmap = alloc_array<uint8_t>(bytes);
        context->type_bitmap_length = bytes;
    }
    // The bitmap may be reused from an earlier call, so it is wiped to keep old choices from
    // adding to the new ones.
    std::memset(context->type_bitmap, 0, bytes == 0 ? 1 : bytes);
    uint64_t pos = 0;
    for (uint32_t j = 0; j < count; ++j) {
        const int32_t family = families[j];
        uint64_t first = 0;
        // Adds up the set counts of the families before this one, which gives the number of its
        // first bit.
        for (int32_t f = 0; f < family && uint32_t(f) < docs->nb_types; ++f)
            first += uint32_t(get_at_dl_tab(docs->sets_per_type, uint32_t(f)));
        for (; uint32_t(set_lists[pos]) != QUERY_SET_LIST_END; ++pos) {
            // A set outside the vector (or negative) has no bit to set; it selects nothing.
            const int64_t bit = int64_t(first) + set_lists[pos];
            if (family < 0 || set_lists[pos] < 0 || uint64_t(bit) >= uint64_t(bytes) * 8)
                continue;
            context->type_bitmap[bit / 8] |= uint8_t(0x80u >> (bit % 8));
        }
        ++pos;   // past this family's end mark
    }
}

// Sets within a family are alternatives, but each family must match. With families of 3 and 4
// sets, a document with bits 0 and 5 passes a selection of bits 0, 1 and 5, and fails one of bit 0
// alone because family 1 shares nothing. The scratch buffer must hold type_bytes bytes, and the
// bitmap must have been built for the same index.
int is_doc_relevant_qv_index(const query_context *context, const qv_index *index, uint32_t document,
                             uint8_t *scratch)
{
    if (context == nullptr || context->restrict_types == 0)
        return 1;
    const qv_index_docs *docs = docs_of(index);
    if (docs == nullptr || docs->nb_types == 0)
        return 1;
    const uint32_t bytes = docs->type_bytes;
    // A document past the table has no type sets: it matches no family.
    const uint64_t start = uint64_t(document) * bytes;
    // The end of the document's bits is computed in 64 bits, so a large document number can't wrap
    // round to a valid position.
    if (docs->type_bits == nullptr || start + bytes > docs->type_bits->length || context->type_bitmap == nullptr)
        return 0;
    std::memcpy(scratch, docs->type_bits->buff + start, bytes);
    const uint32_t limit = bytes * 8;
    uint32_t first = 0;
    for (uint32_t f = 0; f < docs->nb_types; ++f) {
        const uint32_t sets = uint32_t(get_at_dl_tab(docs->sets_per_type, f));
        bool common = false;
        // Stops at the first shared set, and at the end of the vector if the set counts add up to
        // more bits than it holds.
        for (uint32_t b = first; b < first + sets && b < limit && !common; ++b)
            common = bit_set(scratch, b) && bit_set(context->type_bitmap, b);
        if (!common)
            return 0;
        first += sets;
    }
    return 1;
}

// ---------------------------------------------------------------------------------------
// Internal query.

internal_query *init_internal_query()
{
    auto *q = static_cast<internal_query *>(qv_alloc0(sizeof(internal_query)));
    if (q == nullptr)
        return nullptr;
    q->token_offsets = init_dl_tab(QUERY_TABLE_ROOM);
    q->token_texts = init_d_string(QUERY_TABLE_ROOM);
    q->table_a = init_dl_tab(QUERY_TABLE_ROOM);
    q->table_b = init_dl_tab(QUERY_TABLE_ROOM);
    q->term_ids = init_dl_tab(QUERY_TABLE_ROOM);
    q->term_values = init_dl_tab(QUERY_TABLE_ROOM);
    q->term_freqs = init_dl_tab(QUERY_TABLE_ROOM);
    q->compound_starts = init_dl_tab(QUERY_TABLE_ROOM);
    q->compound_words = init_dl_tab(QUERY_TABLE_ROOM);
    return q;
}

void clear_internal_query(internal_query *query)
{
    if (query == nullptr)
        return;
    // Only the counts go back to 0. The tables keep their room and their old values, so entries
    // beyond a count must not be read.
    query->nb_terms = 0;
    query->nb_compounds = 0;
    query->count_a = 0;
    query->count_b = 0;
}

void rm_internal_query(internal_query *query, int32_t owner)
{
    if (!last_release_qv_index(query, owner))
        return;
    for (dl_tab *t : {query->token_offsets, query->table_a, query->table_b, query->term_ids, query->term_values,
                      query->term_freqs, query->compound_starts, query->compound_words})
        free_dl_tab(t);
    free_d_string(query->token_texts);
    qv_free(query);
}

// ---------------------------------------------------------------------------------------
// Engine.

query_engine *init_query_engine()
{
    // The heap, acc1 and acc2 are not made here; they wait for the first request, which brings the
    // size they need.
    auto *e = static_cast<query_engine *>(qv_alloc0(sizeof(query_engine)));
    if (e == nullptr)
        return nullptr;
    e->query = init_internal_query();
    e->result = init_query_result();
    e->aux_result = init_query_result();
    e->rank_heap = init_min_long_info_heap(QUERY_ENGINE_SCRATCH);
    e->rank_offsets = init_dl_tab(QUERY_ENGINE_SCRATCH);
    e->rank_ids = init_dl_tab(QUERY_ENGINE_SCRATCH);
    e->rank_values = init_dl_tab(QUERY_ENGINE_SCRATCH);
    e->text_buffer = init_d_string(QUERY_ENGINE_TEXT);
    e->concordance_buffer = init_d_string(QUERY_ENGINE_TEXT);
    e->concordance_words = init_dd_string(100);
    // Iterates by reference to the pointer, so that each new accumulator is stored in the engine's
    // array and not in a loop copy.
    for (query_accumulator *&acc : e->fsearch)
        acc = init_query_accumulator(QUERY_ENGINE_SCRATCH);
    e->speller_engine = init_query_speller_engine(nullptr);
    if (e->speller_engine != nullptr)
        ++e->speller_engine->count;
    e->speller_result = init_query_speller_result();
    if (e->speller_result != nullptr)
        ++e->speller_result->count;
    e->analysis_engine = init_tx_engine();
    e->analysis_context = init_tx_context();
    if (e->analysis_context != nullptr) {
        set_tagging_tx_context(e->analysis_context, 0);
        set_analysis_tx_context(e->analysis_context, 0);
    }
    e->analysis_result = init_tx_result();
    return e;
}

void rm_query_engine(query_engine *engine, const query_speller *speller, int32_t owner)
{
    if (!last_release_qv_index(engine, owner))
        return;
    // Parts are released under their own tags: the engine made them, so a tag given to the
    // engine after it was made must not leave them behind.
    if (engine->heap != nullptr)
        rm_qv_query_heap(engine->heap, engine->heap->owner);
    // These two are null if no query ever asked for an accumulator.
    for (query_accumulator *acc : {engine->acc1, engine->acc2})
        if (acc != nullptr)
            rm_query_accumulator(acc, acc->owner);
    for (query_result *r : {engine->result, engine->aux_result})
        if (r != nullptr)
            rm_query_result(r, r->owner);
    if (engine->query != nullptr)
        rm_internal_query(engine->query, engine->query->owner);
    if (engine->rank_heap != nullptr)
        rm_long_info_heap(engine->rank_heap, engine->rank_heap->owner);
    free_dl_tab(engine->rank_offsets);
    free_dl_tab(engine->rank_ids);
    free_dl_tab(engine->rank_values);
    free_d_string(engine->text_buffer);
    free_d_string(engine->concordance_buffer);
    if (engine->concordance_words != nullptr)
        rm_dd_string(engine->concordance_words, engine->concordance_words->owner);
    for (query_accumulator *acc : engine->fsearch)
        if (acc != nullptr)
            rm_query_accumulator(acc, acc->owner);
    // The cursors are released through the function stored in their slot and receive the caller's
    // owner, unlike the parts above, which use their own tags.
    release_slot(engine->index_cursor, owner);
    release_slot(engine->bool_cursor, owner);
    if (engine->speller_result != nullptr)
        rm_query_speller_result(engine->speller_result, engine->speller_result->owner);
    if (engine->speller_engine != nullptr)
        rm_query_speller_engine(engine->speller_engine, speller, engine->speller_engine->owner);
    if (engine->speller_context != nullptr)
        rm_query_speller_context(engine->speller_context, engine->speller_context->owner);
    if (engine->analysis_context != nullptr)
        rm_tx_context(engine->analysis_context, engine->analysis_context->owner);
    if (engine->analysis_result != nullptr)
        rm_tx_result(engine->analysis_result, engine->analysis_result->owner);
    if (engine->analysis_engine != nullptr)
        rm_tx_engine(engine->analysis_engine, engine->analysis_engine->owner);
    qv_free(engine);
}

// Returns null when the requested accumulator is already taken. Any which other than 1 means the
// second. The result may be larger than size and still hold earlier values: after a request for
// 1000, one for 500 gets the same 1000 entries back.
query_accumulator *get_accumulator_query_engine(query_engine *engine, int which, uint32_t size)
{
    int32_t &in_use = which == 1 ? engine->acc1_in_use : engine->acc2_in_use;
    if (in_use == 1)
        return nullptr;
    // Testing acc1 is enough for both, because the two are made together with one size.
    if (engine->acc1 == nullptr || engine->acc1->capacity < size) {
        // Both are remade together: never free the other one while its caller still holds it.
        if ((which == 1 ? engine->acc2_in_use : engine->acc1_in_use) == 1)
            return nullptr;
        rm_query_accumulator(engine->acc1, engine->owner);
        rm_query_accumulator(engine->acc2, engine->owner);
        engine->acc1 = init_query_accumulator(size);
        engine->acc2 = init_query_accumulator(size);
        if (engine->acc1 != nullptr)
            engine->acc1->owner = engine->owner;
        if (engine->acc2 != nullptr)
            engine->acc2->owner = engine->owner;
    }
    in_use = 1;
    return which == 1 ? engine->acc1 : engine->acc2;
}

// Drops both marks at once, so neither accumulator may still be in use by its caller. The memory
// stays with the engine for the next request.
void release_accumulators_query_engine(query_engine *engine)
{
    engine->acc1_in_use = 0;
    engine->acc2_in_use = 0;
}

qv_query_heap *get_tqheap_query_engine(query_engine *engine, uint32_t capacity)
{
    // Needs the exact capacity, not just enough room: push treats the heap as full only at its
    // capacity, so a larger one would keep more results than asked for. A reused heap still has
    // its entries and order, so the caller clears it before a new query.
    if (engine->heap != nullptr && engine->heap->capacity == capacity)
        return engine->heap;
    rm_qv_query_heap(engine->heap, engine->owner);
    engine->heap = init_qv_query_heap(capacity);
    if (engine->heap != nullptr) {
        engine->heap->owner = engine->owner;
        ++engine->heap->use_count;
    }
    return engine->heap;
}

// Nothing to do: the heap stays with the engine, and get_tqheap_query_engine hands it out again or
// replaces it.
void release_tqheap_query_engine(query_engine *, qv_query_heap *) {}
