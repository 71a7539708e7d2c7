// txv: phrase document vectors: filling from two phrase matchers, the byte string and the
// union of vectors.
#include "qvtcat/tx/txv.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "qvcl/clmatcher.h"
#include "qvmemd/mem.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"
#include "zade/keyed_heaps.h"

namespace {

// The value pop_into and read_list give each id. Merging sums weights, so an id listed once in
// each of three merged vectors ends at 3.0.
constexpr float TXV_FOUND_WEIGHT = 1.0f;   // one document holds the phrase

// One list of a vector seen as its three fields.
struct txv_list {
    // Points at the vector's own counter, so a txv_list can be passed by value and still change
    // the vector it views.
    int32_t *nb;
    dl_tab *ids;
    df_tab *weights;
};

txv_list main_list(txv_vector *v) { return {&v->nb_main, v->main_ids, v->main_weights}; }
txv_list extra_list(txv_vector *v) { return {&v->nb_extra, v->extra_ids, v->extra_weights}; }

// The matched bytes first to last (inclusive), cut at the end of the text, capitals lowered.
bool lowered_phrase(d_string *phrase, const char *text, uint64_t text_length, int32_t first, int32_t last)
{
    // Bounds that select no byte of the text give an empty phrase, not a failure; the result is 0
    // only when the copy itself fails.
    if (first < 0 || last < first || static_cast<uint64_t>(first) >= text_length)
        return memcpy_d_string(phrase, "", 0) != 0;
    // Turns the inclusive last into an exclusive end: first 4 and last 6 give end 7, three bytes.
    // In a text of 6 bytes the end is cut to 6 and two bytes remain.
    const uint64_t end = std::min<uint64_t>(static_cast<uint64_t>(last) + 1, text_length);
    if (memcpy_d_string(phrase, text + first, end - static_cast<uint64_t>(first)) == 0)
        return false;
    // Lowering happens in place and touches ASCII A to Z only. The bytes of a multi-byte UTF-8
    // character are all above that range, so they pass unchanged and the length stays the same.
    char *at = get_buff_d_string(phrase);
    for (uint64_t i = 0; i < end - static_cast<uint64_t>(first); i++)
        if (at[i] >= 'A' && at[i] <= 'Z')
            at[i] = static_cast<char>(at[i] - 'A' + 'a');
    return true;
}

// Pushes the known phrases the matcher finds in text onto the engine's heap.
bool push_known_phrases(txv_engine *e, const char *text, uint64_t text_length, alph_o *alphabet, const clmatcher *cm)
{
    // A missing matcher, text or alphabet counts as nothing found, so a txv with only one matcher
    // set still fills a valid vector whose other list is empty.
    if (cm == nullptr || text == nullptr || alphabet == nullptr)
        return true;
    const uint32_t found = match_string_clmatcher(e->word_bounds, e->char_bounds, e->infos, text, 1, cm);
    for (uint32_t k = 0; k < found; k++) {
        if (!lowered_phrase(e->phrase, text, text_length, get_at_dl_tab(e->char_bounds, 2 * k),
                            get_at_dl_tab(e->char_bounds, 2 * k + 1)))
            return false;
        // A phrase the alphabet has no id for is skipped without error. The match number k travels
        // with the id as heap information, but pop_into reads it and drops it.
        const uint32_t id = inString_alph_o(alphabet, get_buff_d_string(e->phrase), nullptr);
        if (id != QV_NONE && push_long_info_heap(e->heap, id, static_cast<int32_t>(k)) == 0)
            return false;
    }
    return true;
}

// Pops the heap into the list while it holds fewer than limit ids; the heap is left empty.
bool pop_into(txv_list list, long_info_heap *heap, int32_t limit)
{
    bool ok = true;
    *list.nb = 0;
    // The loop runs on after the limit is reached or a write has failed, because both matchers
    // share this heap and ids left behind would end up in the next list. A limit of 0 stores
    // nothing.
    while (!eo_long_info_heap(heap)) {
        int32_t match = 0;
        const uint32_t id = pop_long_info_heap(heap, &match);
        if (id == QV_NONE || *list.nb >= limit || !ok)
            continue;
        const auto at = static_cast<uint32_t>(*list.nb);
        // Id and weight go to the same index, and the counter rises only after both writes
        // succeed, so the count never covers half an entry.
        if (set_at_dl_tab(list.ids, at, static_cast<int32_t>(id)) == nullptr ||
            set_at_df_tab(list.weights, at, TXV_FOUND_WEIGHT) == nullptr)
            ok = false;
        else
            ++*list.nb;
    }
    clear_long_info_heap(heap);
    return ok;
}

using weighted_ids = std::vector<std::pair<int32_t, float>>;

void append_list(weighted_ids &into, const txv_vector *v, bool main)
{
    const int32_t n = main ? v->nb_main : v->nb_extra;
    const dl_tab *ids = main ? v->main_ids : v->extra_ids;
    const df_tab *weights = main ? v->main_weights : v->extra_weights;
    for (int32_t i = 0; i < n; i++) {
        // Keeps w defined even if get_df_tab were to leave it unset.
        float w = 0;
        get_df_tab(weights, static_cast<uint32_t>(i), &w);
        into.emplace_back(get_at_dl_tab(ids, static_cast<uint32_t>(i)), w);
    }
}

// The union of one list of both vectors: sorted by id, equal ids summed.
weighted_ids merged_list(const txv_vector *target, const txv_vector *v, bool main)
{
    weighted_ids all;
    append_list(all, target, main);
    append_list(all, v, main);
    // Sorting brings equal ids together, which the loop below relies on since it compares with the
    // last output entry only. Target 7:1, 3:2 and v 3:1, 9:1 sort to 3:2, 3:1, 7:1, 9:1 and merge
    // to 3:3, 7:1, 9:1. Being stable, it adds the target's weight before v's.
    std::stable_sort(all.begin(), all.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    weighted_ids out;
    out.reserve(all.size());
    for (const auto &entry : all) {
        if (!out.empty() && out.back().first == entry.first)
            out.back().second += entry.second;
        else
            out.push_back(entry);
    }
    return out;
}

// Grows both tables for n entries without touching the count. The INT32_MAX bound is there because
// the vector's counts are int32_t.
bool has_room(txv_list list, size_t n)
{
    return n <= static_cast<size_t>(INT32_MAX) && dl_tab_adjust_size(list.ids, static_cast<uint32_t>(n)) != 0 &&
           df_tab_adjust_size(list.weights, static_cast<uint32_t>(n)) != 0;
}

// Needs a successful has_room for the same size first, as the results of the writes are not looked
// at. The count is set last and replaces the old one.
void store_list(txv_list list, const weighted_ids &entries)
{
    for (size_t i = 0; i < entries.size(); i++) {
        set_at_dl_tab(list.ids, static_cast<uint32_t>(i), entries[i].first);
        set_at_df_tab(list.weights, static_cast<uint32_t>(i), entries[i].second);
    }
    *list.nb = static_cast<int32_t>(entries.size());
}

void report_corrupt(const char *reason)
{
    QV_RAISE(QV_ERR_ERROR, "Corrupt document vector: %s", reason);
}

// Reads one count and its ids, leaving room for what must still follow.
bool read_list(qv_memory_source &in, txv_list list, uint64_t after)
{
    int32_t n = 0;
    if (!in.i32(&n)) {
        report_corrupt("a count is missing");
        return false;
    }
    if (n < 0) {
        report_corrupt("negative count");
        return false;
    }
    // Computed in 64 bits so a large count cannot wrap: INT32_MAX ids give 8589934588 bytes.
    const uint64_t bytes = 4 * static_cast<uint64_t>(n);
    // Checked before any table grows, so a false count cannot cause a large allocation. In a
    // 12-byte string, 8 bytes remain after the main count: a count of 1 needs 4 + 4 and passes, a
    // count of 2 needs 8 + 4 and is refused.
    if (!in.need(bytes + after)) {
        report_corrupt("the ids are fewer than the count claims");
        return false;
    }
    if (!has_room(list, static_cast<size_t>(n)))
        return false;
    for (int32_t i = 0; i < n; i++) {
        int32_t id = 0;
        // The result needs no test, since the check above has already established that all n ids
        // are there.
        in.i32(&id);
        set_at_dl_tab(list.ids, static_cast<uint32_t>(i), id);
        // The byte string carries no weights, so each id read back starts at the weight of a
        // single document, even if the vector written had summed ones.
        set_at_df_tab(list.weights, static_cast<uint32_t>(i), TXV_FOUND_WEIGHT);
    }
    *list.nb = n;
    return true;
}

}  // namespace

// ---------------------------------------------------------------- life cycle

txv *init_txv()
{
    // Zeroed memory leaves both matchers null, which filling treats as finding nothing.
    return static_cast<txv *>(qv_alloc0(sizeof(txv)));
}

void rm_txv(txv *t)
{
    if (t == nullptr)
        return;
    // The txv owns its two matchers, so they must not be released separately or used after this.
    rm_clmatcher(t->first, 0);
    rm_clmatcher(t->second, 0);
    qv_free(t);
}

txv_vector *init_txv_vector()
{
    auto *v = static_cast<txv_vector *>(qv_alloc0(sizeof(txv_vector)));
    if (v == nullptr)
        return nullptr;
    v->main_ids = init_dl_tab(TXV_VECTOR_ROOM);
    v->main_weights = init_df_tab(TXV_VECTOR_ROOM);
    v->extra_ids = init_dl_tab(TXV_VECTOR_ROOM);
    v->extra_weights = init_df_tab(TXV_VECTOR_ROOM);
    // Tested once after all four attempts; by then each field is either null or a made table, and
    // rm_txv_vector takes the vector apart.
    if (v->main_ids == nullptr || v->main_weights == nullptr || v->extra_ids == nullptr || v->extra_weights == nullptr) {
        rm_txv_vector(v);
        return nullptr;
    }
    return v;
}

void rm_txv_vector(txv_vector *v)
{
    if (v == nullptr)
        return;
    free_dl_tab(v->main_ids);
    free_df_tab(v->main_weights);
    free_dl_tab(v->extra_ids);
    free_df_tab(v->extra_weights);
    qv_free(v);
}

// Scratch space that each filling call overwrites, so one engine must not serve two calls at the
// same time.
txv_engine *init_txv_engine()
{
    auto *e = static_cast<txv_engine *>(qv_alloc0(sizeof(txv_engine)));
    if (e == nullptr)
        return nullptr;
    e->vector = init_txv_vector();
    e->heap = init_max_long_info_heap(TXV_ENGINE_ROOM);
    e->word_bounds = init_dl_tab(TXV_ENGINE_ROOM);
    e->char_bounds = init_dl_tab(TXV_ENGINE_ROOM);
    e->phrase = init_d_string(TXV_ENGINE_ROOM);
    e->infos = init_d_string(TXV_ENGINE_ROOM);
    if (e->vector == nullptr || e->heap == nullptr || e->word_bounds == nullptr || e->char_bounds == nullptr ||
        e->phrase == nullptr || e->infos == nullptr) {
        rm_txv_engine(e);
        return nullptr;
    }
    return e;
}

void rm_txv_engine(txv_engine *e)
{
    if (e == nullptr)
        return;
    rm_txv_vector(e->vector);
    // The guard is needed because the heap's owner is read from the heap itself; an engine that
    // was only partly made may have none.
    if (e->heap != nullptr)
        rm_long_info_heap(e->heap, e->heap->owner);
    free_dl_tab(e->word_bounds);
    free_dl_tab(e->char_bounds);
    free_d_string(e->phrase);
    free_d_string(e->infos);
    qv_free(e);
}

// ---------------------------------------------------------------- filling

int get_doc_vector_txv(txv_vector *v, void * /*ignored*/, const char *text, alph_o *alphabet, const txv *t,
                       txv_engine *e)
{
    if (v == nullptr || e == nullptr)
        return 0;
    // Resetting the counts lets a vector be reused from call to call; its tables keep their room.
    v->nb_main = 0;
    v->nb_extra = 0;
    clear_long_info_heap(e->heap);
    const uint64_t length = text != nullptr ? strlen(text) : 0;
    // The first matcher's ids must be popped before the second matcher pushes, as the shared heap
    // does not record which matcher an id came from.
    if (!push_known_phrases(e, text, length, alphabet, t != nullptr ? t->first : nullptr) ||
        !pop_into(main_list(v), e->heap, TXV_MAIN_MAX)) {
        // A push that failed midway leaves ids on the heap, which are dropped here.
        clear_long_info_heap(e->heap);
        return 0;
    }
    // The extra list gets only what the main list left of the total: with 10 main ids the limit is
    // TXV_TOTAL_MAX - 10. An id both matchers find stands in both lists. If this step fails, v
    // keeps its filled main list.
    if (!push_known_phrases(e, text, length, alphabet, t != nullptr ? t->second : nullptr) ||
        !pop_into(extra_list(v), e->heap, TXV_TOTAL_MAX - v->nb_main)) {
        clear_long_info_heap(e->heap);
        return 0;
    }
    return 1;
}

int get_doc_strvector_txv(d_string *out, uint32_t *length, const char *text, alph_o *alphabet, const txv *t,
                          txv_engine *e)
{
    if (e == nullptr)
        return 0;
    // The engine's own vector is the intermediate store, so its previous content is lost.
    const int filled = get_doc_vector_txv(e->vector, nullptr, text, alphabet, t, e);
    if (filled != 1)
        return filled;
    return to_str_txv_vector(out, length, e->vector);
}

// ---------------------------------------------------------------- byte string

int to_str_txv_vector(d_string *out, uint32_t *length, const txv_vector *v)
{
    if (out == nullptr || length == nullptr || v == nullptr || v->nb_main < 0 || v->nb_extra < 0)
        return 0;
    // Two 4-byte counts plus 4 bytes for each id: 2 main and 1 extra id give 8 + 12 = 20 bytes.
    // The layout is main count, main ids, extra count, extra ids, which read_list follows. Ids may
    // contain zero bytes, so readers must go by the length and not look for a NUL.
    const uint64_t size = 8 + 4 * (static_cast<uint64_t>(v->nb_main) + static_cast<uint64_t>(v->nb_extra));
    if (size > UINT32_MAX || d_string_adapt_size(out, size + 1) == 0)
        return 0;
    auto *start = reinterpret_cast<unsigned char *>(get_buff_d_string(out));
    qv_memory_sink sink(start, start + size);
    sink.i32(v->nb_main);
    for (int32_t i = 0; i < v->nb_main; i++)
        sink.i32(get_at_dl_tab(v->main_ids, static_cast<uint32_t>(i)));
    sink.i32(v->nb_extra);
    for (int32_t i = 0; i < v->nb_extra; i++)
        sink.i32(get_at_dl_tab(v->extra_ids, static_cast<uint32_t>(i)));
    start[size] = 0;   // the byte kept past the string
    set_last_char_pos_d_string(out, size);
    *length = static_cast<uint32_t>(size);
    return 1;
}

txv_vector *from_str_txv_vector(const void *bytes, uint32_t length)
{
    // Null bytes with a length give null without a report; null with length 0 goes on to be
    // reported as too short. The caller owns the vector returned.
    if (bytes == nullptr && length != 0)
        return nullptr;
    if (length < 8) {
        report_corrupt("shorter than its two counts");
        return nullptr;
    }
    txv_vector *v = init_txv_vector();
    if (v == nullptr)
        return nullptr;
    const auto *start = static_cast<const unsigned char *>(bytes);
    qv_memory_source in(start, start + length);
    // The 4 reserves the extra list's count, which must still follow the main ids; after the extra
    // ids nothing more is required.
    if (!read_list(in, main_list(v), 4) || !read_list(in, extra_list(v), 0)) {
        rm_txv_vector(v);
        return nullptr;
    }
    if (in.remaining() != 0) {
        report_corrupt("bytes follow the last id");
        rm_txv_vector(v);
        return nullptr;
    }
    return v;
}

// ---------------------------------------------------------------- merging

int add_txv_vector(txv_vector *target, const txv_vector *v)
{
    if (target == nullptr)
        return 0;
    if (v == nullptr)
        return 1;
    // Both unions are built and room is made for both before anything is stored, so a failure to
    // grow leaves the target's entries and counts as they were. It also makes adding a vector to
    // itself work: its weights double. The limits used in filling are not applied here.
    const weighted_ids main = merged_list(target, v, true);
    const weighted_ids extra = merged_list(target, v, false);
    if (!has_room(main_list(target), main.size()) || !has_room(extra_list(target), extra.size()))
        return 0;
    store_list(main_list(target), main);
    store_list(extra_list(target), extra);
    return 1;
}

// Adds onto what the target already holds; it is not emptied first. Null entries are skipped, and
// a failure midway leaves the earlier vectors merged in.
int union_txv_vector(txv_vector *target, const txv_vector *const *vectors, uint32_t count)
{
    if (target == nullptr || (vectors == nullptr && count != 0))
        return 0;
    for (uint32_t i = 0; i < count; i++)
        if (add_txv_vector(target, vectors[i]) == 0)
            return 0;
    return 1;
}
