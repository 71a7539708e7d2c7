/*
 * Finds the words that fill the gap of a word pattern, counted per document, and prints them as
 * text. The query text is cut into word ids in an internal_hole, once in query order for matching
 * and once ranked, so that entry 0 is the driver whose postings are read. Each occurrence of the
 * driver gives a window of word ids; where the pattern fits, the pair of filler and document goes
 * into the hole_accumulator, which is then sorted into a hole_result. The engine owns the
 * accumulator and the scratch tables that a search writes to, so one engine serves one search at a
 * time. Ranking must come before the search, because the search trusts entry 0 of term_ids.
 */
#include "qvidx/qv_index/qv_index_hole.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "qvidx/qv_index/qv_doc_table.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvidx/qv_index/qv_index_accumulator_query.h"
#include "qvidx/qv_index/qv_index_query_engine.h"
#include "qvidx/qv_index/qv_index_term_lookup.h"
#include "qvidx/qv_index/qv_index_release.h"
#include "qvidx/qv_index/qv_index_pread.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvzp/vbyte.h"
#include "zade/alph_o.h"
#include "zade/keyed_heaps.h"

namespace {

constexpr uint32_t kResultFillers = 10;     // initial room of a result's filler tables
constexpr uint32_t kWordTextMost = 4096;    // bytes of a word read from the tokens file

// A missing table reads as all 0. The cast back to unsigned lets the stored ids be compared with
// HOLE_GAP and QV_NONE.
uint32_t at(const dl_tab *table, uint32_t i)
{
    return table == nullptr ? 0 : static_cast<uint32_t>(get_at_dl_tab(table, i));
}

// Reads the index's own ft table, while the ranking uses get_global_ft_from_id_qv_index. Ids past
// max_term have no entry there and count as 0.
uint32_t own_ft(const qv_index *index, uint32_t term)
{
    return term > index->max_term ? 0 : at(index->ft, term);
}

// The pattern's shape: where the driver and the filler sit in it.
struct pattern_shape {
    // Borrowed from the pattern_ids table of the internal_hole: not to be used once that table is
    // changed or freed.
    const int32_t *ids;   // query order, HOLE_GAP at a gap
    uint32_t n;
    uint32_t driver_at;   // c: first position of the driver
    uint32_t filler_at;   // e: first gap, or n
};

// Works on pattern_ids, as the ranked term_ids no longer have the query order. For the pattern b
// HOLE a with driver a, driver_at is 2 and filler_at is 1.
pattern_shape shape_of(const internal_hole *hole, uint32_t driver)
{
    pattern_shape s{get_pointer_dl_tab(hole->pattern_ids), hole->nb_terms, 0, hole->nb_terms};
    for (uint32_t k = 0; k < s.n; k++)
        if (static_cast<uint32_t>(s.ids[k]) == driver) {
            s.driver_at = k;
            break;
        }
    // The first gap alone gives the filler; later gaps are places where a word of any kind is
    // accepted.
    for (uint32_t k = 0; k < s.n; k++)
        if (static_cast<uint32_t>(s.ids[k]) == HOLE_GAP) {
            s.filler_at = k;
            break;
        }
    return s;
}

// The filler of the pattern placed so that its first word sits at window position start
// (1-based, window of size values from window[1]); false when a word differs or a position
// falls outside the window.
bool match_window(const pattern_shape &s, const int32_t *window, int64_t size, int64_t start, uint32_t *filler)
{
    for (uint32_t k = 0; k < s.n; k++) {
        // A gap puts no condition on the word, so only the real words are compared here.
        if (static_cast<uint32_t>(s.ids[k]) == HOLE_GAP)
            continue;
        const int64_t pos = start + k;
        if (pos < 1 || pos > size || window[pos] != s.ids[k])
            return false;
    }
    // Without a gap filler_at is n, so the filler is the word right after the pattern, and a
    // window that ends with the pattern is no match.
    const int64_t pos = start + s.filler_at;
    if (pos < 1 || pos > size)
        return false;
    *filler = static_cast<uint32_t>(window[pos]);
    return true;
}

// Gives back -1 so that a search can report and leave in one statement; hole_standard_qv_index
// treats a count of 0 or less as no answer.
int raise_corrupt(uint32_t term, uint32_t doc)
{
    QV_RAISE(QV_ERR_ERROR, "data corrupt: term=%d doc=%d", static_cast<int>(term), static_cast<int>(doc));
    return -1;
}

void free_tables(std::initializer_list<dl_tab *> tables)
{
    for (dl_tab *t : tables)
        free_dl_tab(t);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Accumulator.

hole_accumulator *init_hole_accumulator(uint32_t key_capacity, uint32_t value_capacity)
{
    // The product is taken in 64 bits: 65536 keys of 65536 values would wrap to 0 in 32 bits and
    // pass the check below.
    const uint64_t cells = static_cast<uint64_t>(key_capacity) * value_capacity;
    // With this limit the size in bytes, four per cell, still fits in 32 bits.
    if (cells > UINT32_MAX / 4)
        return nullptr;
    auto *acc = static_cast<hole_accumulator *>(qv_alloc0(sizeof(hole_accumulator)));
    if (acc == nullptr)
        return nullptr;
    acc->key_capacity = key_capacity;
    acc->value_capacity = value_capacity;
    // At least one cell is asked for, so a capacity of 0 does not lead to a request for 0 bytes
    // and a null here means that memory ran out.
    acc->value_counts = static_cast<uint32_t *>(qv_alloc0(std::max<uint64_t>(key_capacity, 1) * 4));
    acc->values = static_cast<uint32_t *>(qv_alloc0(std::max<uint64_t>(cells, 1) * 4));
    acc->counters = static_cast<uint32_t *>(qv_alloc0(std::max<uint64_t>(cells, 1) * 4));
    acc->keys = static_cast<uint32_t *>(qv_alloc0(std::max<uint64_t>(key_capacity, 1) * 4));
    if (acc->value_counts == nullptr || acc->values == nullptr || acc->counters == nullptr || acc->keys == nullptr) {
        rm_hole_accumulator(acc);
        return nullptr;
    }
    return acc;
}

void rm_hole_accumulator(hole_accumulator *acc)
{
    if (acc == nullptr)
        return;
    qv_free(acc->value_counts);
    qv_free(acc->values);
    qv_free(acc->counters);
    qv_free(acc->keys);
    qv_free(acc);
}

// Counts one more occurrence of value (a document) under key (a filler). The return is 0 just when
// a known key meets a new value and its row is full; the searches take that as the signal to stop.
int add_hole_accumulator(uint32_t key, uint32_t value, hole_accumulator *acc)
{
    uint32_t k = 0;
    while (k < acc->key_count && acc->keys[k] != key)
        k++;
    if (k == acc->key_count) {
        // When all key places are taken a new key is dropped and the call still returns 1, so the
        // keys already held go on being counted.
        if (acc->key_count < acc->key_capacity && acc->value_capacity > 0) {
            acc->keys[k] = key;
            acc->value_counts[k] = 1;
            // Each key owns a row of value_capacity cells, in values and counters alike: with 3
            // values per key, key 2 has the cells 6 to 8.
            acc->values[static_cast<uint64_t>(k) * acc->value_capacity] = value;
            acc->counters[static_cast<uint64_t>(k) * acc->value_capacity] = 1;
            acc->key_count++;
        }
        return 1;
    }
    uint32_t *values = acc->values + static_cast<uint64_t>(k) * acc->value_capacity;
    uint32_t *counters = acc->counters + static_cast<uint64_t>(k) * acc->value_capacity;
    const uint32_t held = acc->value_counts[k];
    // A value already in the row raises its counter, even when the row is full; a full row refuses
    // new values only.
    for (uint32_t j = 0; j < held; j++)
        if (values[j] == value) {
            counters[j]++;
            return 1;
        }
    if (held >= acc->value_capacity)
        return 0;
    values[held] = value;
    counters[held] = 1;
    acc->value_counts[k]++;
    return 1;
}

// Selection sort in place, largest first; order receives the former index of each value. The
// values 3, 9, 5 become 9, 5, 3 with order 1, 2, 0. Equal values may change places, and the time
// grows with the square of count.
void sort_long_array(uint32_t *values, uint32_t count, uint32_t *order)
{
    for (uint32_t i = 0; i < count; i++)
        order[i] = i;
    // Written as i + 1 < count because count - 1 would wrap for a count of 0.
    for (uint32_t i = 0; i + 1 < count; i++) {
        uint32_t best = i;
        for (uint32_t j = i + 1; j < count; j++)
            if (values[j] > values[best])
                best = j;
        std::swap(values[i], values[best]);
        std::swap(order[i], order[best]);
    }
}

// Fillers come out by falling number of documents, and the documents of each by falling number of
// occurrences. docs and freqs are flat lists shared by all fillers: with doc_counts 3 and 1, the
// entries 0 to 2 belong to the first filler and entry 3 to the second.
void get_result_hole_accumulator(hole_result *result, const hole_accumulator *acc)
{
    const uint32_t keys = acc->key_count;
    result->nb_fillers = keys;
    // The counts are copied since the sort reorders its input; the accumulator keeps its rows in
    // place and order leads back to them.
    std::vector<uint32_t> counts(acc->value_counts, acc->value_counts + keys), order(keys);
    sort_long_array(counts.data(), keys, order.data());
    uint32_t next = 0;
    std::vector<uint32_t> counters, doc_order;
    for (uint32_t i = 0; i < keys; i++) {
        const uint32_t k = order[i];
        const uint32_t held = counts[i];
        set_at_dl_tab(result->filler_ids, i, static_cast<int32_t>(acc->keys[k]));
        set_at_dl_tab(result->doc_counts, i, static_cast<int32_t>(held));
        const uint32_t *values = acc->values + static_cast<uint64_t>(k) * acc->value_capacity;
        const uint32_t *kept = acc->counters + static_cast<uint64_t>(k) * acc->value_capacity;
        counters.assign(kept, kept + held);
        doc_order.resize(held);
        sort_long_array(counters.data(), held, doc_order.data());
        for (uint32_t j = 0; j < held; j++, next++) {
            // The counters have been moved by the sort but the values have not, so the document is
            // found through doc_order and its counter directly at j.
            set_at_dl_tab(result->docs, next, static_cast<int32_t>(values[doc_order[j]]));
            set_at_df_tab(result->freqs, next, static_cast<float>(counters[j]));
        }
    }
}

// ---------------------------------------------------------------------------------------
// Records.

hole_context *init_hole_context()
{
    auto *c = static_cast<hole_context *>(qv_alloc0(sizeof(hole_context)));
    if (c == nullptr)
        return nullptr;
    c->result_limit = 200;
    c->switch_value = 1;
    return c;
}

// Nothing is freed unless last_release_qv_index reports that this was the last release of the
// record.
void rm_hole_context(hole_context *context, int32_t owner)
{
    if (!last_release_qv_index(context, owner))
        return;
    qv_free(context->bytes);
    qv_free(context);
}

internal_hole *init_internal_hole()
{
    auto *h = static_cast<internal_hole *>(qv_alloc0(sizeof(internal_hole)));
    if (h == nullptr)
        return nullptr;
    h->token_offsets = init_dl_tab(HOLE_TABLE_ROOM);
    h->token_texts = init_d_string(HOLE_TABLE_ROOM);
    h->table_a = init_dl_tab(HOLE_TABLE_ROOM);
    h->table_b = init_dl_tab(HOLE_TABLE_ROOM);
    h->term_ids = init_dl_tab(HOLE_TABLE_ROOM);
    h->pattern_ids = init_dl_tab(HOLE_TABLE_ROOM);
    h->term_values = init_dl_tab(HOLE_TABLE_ROOM);
    h->term_freqs = init_dl_tab(HOLE_TABLE_ROOM);
    h->table_c = init_dl_tab(HOLE_TABLE_ROOM);
    h->table_d = init_dl_tab(HOLE_TABLE_ROOM);
    // The tables are checked together after the last allocation, so one release path serves a
    // failure at any of them.
    if (!h->token_offsets || !h->token_texts || !h->table_a || !h->table_b || !h->term_ids || !h->pattern_ids ||
        !h->term_values || !h->term_freqs || !h->table_c || !h->table_d) {
        rm_internal_hole(h, 0);
        return nullptr;
    }
    return h;
}

void rm_internal_hole(internal_hole *hole, int32_t owner)
{
    if (!last_release_qv_index(hole, owner))
        return;
    free_tables({hole->token_offsets, hole->table_a, hole->table_b, hole->term_ids, hole->pattern_ids,
                 hole->term_values, hole->term_freqs, hole->table_c, hole->table_d});
    free_d_string(hole->token_texts);
    qv_free(hole);
}

hole_result *init_hole_result()
{
    auto *r = static_cast<hole_result *>(qv_alloc0(sizeof(hole_result)));
    if (r == nullptr)
        return nullptr;
    r->filler_ids = init_dl_tab(kResultFillers);
    r->doc_counts = init_dl_tab(kResultFillers);
    r->docs = init_dl_tab(HOLE_TABLE_ROOM);
    r->freqs = init_df_tab(HOLE_TABLE_ROOM);
    if (!r->filler_ids || !r->doc_counts || !r->docs || !r->freqs) {
        rm_hole_result(r);
        return nullptr;
    }
    return r;
}

// Empties the four tables but leaves nb_fillers as it is; hole_qv_index resets that number at its
// start.
void clear_hole_result(hole_result *result)
{
    clear_dl_tab(result->filler_ids);
    clear_dl_tab(result->doc_counts);
    clear_dl_tab(result->docs);
    clear_df_tab(result->freqs);
}

void rm_hole_result(hole_result *result)
{
    if (result == nullptr)
        return;
    free_tables({result->filler_ids, result->doc_counts, result->docs});
    free_df_tab(result->freqs);
    qv_free(result);
}

hole_result_format *init_hole_result_format()
{
    return static_cast<hole_result_format *>(qv_alloc0(sizeof(hole_result_format)));
}

void rm_hole_result_format(hole_result_format *format, int32_t owner)
{
    if (last_release_qv_index(format, owner))
        qv_free(format);
}

void format_result() {}

// heap is not created here and stays null from the zeroed allocation, which is why rm_hole_engine
// tests it before releasing it.
hole_engine *init_hole_engine()
{
    auto *e = static_cast<hole_engine *>(qv_alloc0(sizeof(hole_engine)));
    if (e == nullptr)
        return nullptr;
    e->acc = init_hole_accumulator(HOLE_ENGINE_KEYS, HOLE_ENGINE_VALUES);
    e->result = init_hole_result();
    e->hole = init_internal_hole();
    e->rank_heap = init_min_long_info_heap(HOLE_TABLE_ROOM);
    e->scratch_a = init_dl_tab(HOLE_TABLE_ROOM);
    e->scratch_b = init_dl_tab(HOLE_TABLE_ROOM);
    e->scratch_c = init_dl_tab(HOLE_TABLE_ROOM);
    if (!e->acc || !e->result || !e->hole || !e->rank_heap || !e->scratch_a || !e->scratch_b || !e->scratch_c) {
        rm_hole_engine(e, 0);
        return nullptr;
    }
    return e;
}

void rm_hole_engine(hole_engine *engine, int32_t owner)
{
    if (!last_release_qv_index(engine, owner))
        return;
    if (engine->heap != nullptr)
        rm_qv_query_heap(engine->heap, engine->heap->owner);
    rm_hole_accumulator(engine->acc);
    rm_hole_result(engine->result);
    // Parts that carry an owner of their own are released with that owner, not with the one given
    // for the engine.
    if (engine->hole != nullptr)
        rm_internal_hole(engine->hole, engine->hole->owner);
    if (engine->rank_heap != nullptr)
        rm_long_info_heap(engine->rank_heap, engine->rank_heap->owner);
    free_tables({engine->scratch_a, engine->scratch_b, engine->scratch_c});
    qv_free(engine);
}

// ---------------------------------------------------------------------------------------
// Preprocessing and term ranking.

int preprocess_hole_qv_index(internal_hole *hole, const char *text, const qv_index *index,
                             const hole_context *context, hole_engine *engine)
{
    // The texts are appended one after another, so an earlier query must be emptied first; the
    // number tables are overwritten by index. With nb_terms at 0 from the start, each early return
    // leaves an empty pattern.
    clear_d_string(hole->token_texts);
    hole->nb_terms = 0;
    if (text == nullptr)
        text = "";
    tokenizer_o *tk = index->tokenizer;
    alph_o *alph = index->alph;
    if (tk == nullptr || !tk->slots.first_token || !tk->slots.next_token || !tk->slots.getToken || alph == nullptr)
        return 0;
    token *t = tk->slots.getToken(tk);
    if (t == nullptr)
        return 0;
    uint32_t n = 0;
    int ok = 1;
    for (token *c = tk->slots.first_token(tk, t, text); c != nullptr; c = tk->slots.next_token(tk, t, text)) {
        const char *word = c->text && c->text->buff ? c->text->buff : "";
        uint32_t id = HOLE_GAP;
        // The exact word HOLE, in capitals, marks the gap. It is not looked up in the alph, but
        // its text is kept like that of the other tokens.
        if (std::strcmp(word, "HOLE") != 0) {
            id = inString_alph_o(alph, word, nullptr);
            // One word that the alph does not know ends the whole query without an answer, since
            // the pattern could not be matched in full.
            if (id == QV_NONE) {
                ok = 0;
                break;
            }
        }
        // The length includes the ending NUL, which keeps the texts apart in the shared buffer.
        memcat_d_string(hole->token_texts, word, std::strlen(word) + 1);
        set_at_dl_tab(hole->token_offsets, n, c->start);
        // The ids are stored twice: ranking reorders term_ids, while pattern_ids keeps the query
        // order that shape_of and match_window need.
        set_at_dl_tab(hole->term_ids, n, static_cast<int32_t>(id));
        set_at_dl_tab(hole->pattern_ids, n, static_cast<int32_t>(id));
        set_at_dl_tab(hole->term_values, n, 1);
        n++;
    }
    // Done before ok is looked at, so the token is also given back when an unknown word broke the
    // loop.
    if (tk->slots.rmToken)
        tk->slots.rmToken(tk, t, t->owner);
    if (!ok) {
        hole->nb_terms = 0;
        return 0;
    }
    hole->nb_terms = n;
    // The text length closes the list of offsets at entry n. The ranking below writes entries
    // before n and leaves it alone.
    set_at_dl_tab(hole->token_offsets, n, static_cast<int32_t>(std::strlen(text)));
    set_at_dl_tab(hole->token_offsets, n + 1, 0);
    // Has to follow the setting of nb_terms, from which the ranking takes its number of entries.
    sort_ranking_terms_internal_hole(hole, index, context, engine);
    return 1;
}

// Rewrites the ranked tables so that the driver comes first. With frequencies 500, gap, 20 and no
// limit or divisor cutting terms, the new order is the word of 20, the word of 500, then the gap.
void sort_ranking_terms_internal_hole(internal_hole *hole, const qv_index *index, const hole_context *context,
                                      hole_engine *)
{
    const uint32_t n = hole->nb_terms;
    if (n == 0)
        return;
    // Words the index holds are ranked rarest first; gaps and words without postings come
    // after them in query order and add nothing to the frequency sum.
    std::vector<uint32_t> ids(n), values(n), offsets(n), freqs(n), words, word_freqs, rest;
    // All columns are copied out first, because the loop at the end writes into the same tables
    // that are read here.
    for (uint32_t i = 0; i < n; i++) {
        ids[i] = at(hole->term_ids, i);
        values[i] = at(hole->term_values, i);
        offsets[i] = at(hole->token_offsets, i);
        const uint32_t ft = ids[i] == HOLE_GAP ? 0 : get_global_ft_from_id_qv_index(ids[i], index);
        // HOLE_GAP also serves as the frequency of a term without postings, so gaps and such words
        // take the same branch.
        freqs[i] = ft == 0 ? HOLE_GAP : ft;
        if (freqs[i] == HOLE_GAP) {
            rest.push_back(i);
        } else {
            words.push_back(i);
            word_freqs.push_back(ft);
        }
    }
    // A max_rank_terms of 0, or no context at all, means no limit.
    const uint32_t limit = context != nullptr && context->max_rank_terms != 0 ? context->max_rank_terms : QV_NONE;
    const uint32_t divisor = context != nullptr ? context->freq_divisor : 0;
    std::vector<uint32_t> order(words.size() + 1);
    // order receives indexes into words, not query positions, hence words[order[j]] below.
    const uint32_t kept_words = rank_terms_qv_index(order.data(), word_freqs.data(),
                                                    static_cast<uint32_t>(words.size()), limit, divisor,
                                                    get_nb_doc_qv_index(index));
    std::vector<uint32_t> ranked;
    for (uint32_t j = 0; j < kept_words; j++)
        ranked.push_back(words[order[j]]);
    // Gaps and words without postings take only the room that the ranked words leave under the
    // limit.
    for (const uint32_t i : rest)
        if (ranked.size() < limit)
            ranked.push_back(i);
    for (uint32_t j = 0; j < ranked.size(); j++) {
        const uint32_t i = ranked[j];
        set_at_dl_tab(hole->token_offsets, j, static_cast<int32_t>(offsets[i]));
        set_at_dl_tab(hole->term_ids, j, static_cast<int32_t>(ids[i]));
        set_at_dl_tab(hole->term_values, j, static_cast<int32_t>(values[i]));
        set_at_dl_tab(hole->term_freqs, j, static_cast<int32_t>(freqs[i]));
    }
    // The pattern keeps every term in query order: the count is the pattern's length.
}

// ---------------------------------------------------------------------------------------
// The query.

int hole_qv_index(hole_result *result, const char *text, const qv_index *index, const hole_context *context,
                  hole_engine *engine)
{
    // Returns the number of matching documents, 0 without an answer and -1 after corrupt data. The
    // context may be null, as the ranking copes with that.
    if (result == nullptr)
        return 0;
    // A query that gives no answer leaves no earlier answer behind in a reused result.
    result->nb_fillers = 0;
    if (index == nullptr || engine == nullptr || engine->hole == nullptr)
        return 0;
    if (!preprocess_hole_qv_index(engine->hole, text, index, context, engine))
        return 0;
    return internal_hole_qv_index(result, engine->hole, index, context, engine);
}

int internal_hole_qv_index(hole_result *result, internal_hole *hole, const qv_index *index,
                           const hole_context *context, hole_engine *engine)
{
    // An index with has_aux set gets 0 here, before any postings are read.
    if (index->has_aux)
        return 0;
    return hole_simple_qv_index(result, hole, index, context, engine, 0);
}

// Reads the postings of the driver and the window stored with each occurrence, so no text file is
// opened. It returns the number of matching documents; after corrupt data it returns -1 and the
// accumulator is not turned into a result.
int hole_simple_qv_index(hole_result *result, internal_hole *hole, const qv_index *index, const hole_context *,
                         hole_engine *engine, int)
{
    const uint32_t n = hole->nb_terms;
    if (n == 0)
        return 0;
    const uint32_t a = at(hole->term_ids, 0);
    // A gap in entry 0 leaves no word to drive the search. A driver in too many documents is
    // refused as well, since all its postings and windows would be loaded.
    if (a == HOLE_GAP || own_ft(index, a) > HOLE_MAX_DRIVER_FT)
        return 0;
    // Column 3 of a posting holds the offset of its windows, so rows of fewer than 4 numbers
    // cannot be used.
    if (index->td_width < 4) {
        QV_RAISE(QV_ERR_ERROR, "Hole query: postings of %u numbers carry no tc offsets", index->td_width);
        return 0;
    }
    const uint32_t nb_postings = get_td_qv_index(engine->scratch_a, a, index);
    const uint32_t nb_values = get_tc_qv_index(engine->scratch_b, a, index, 0);
    if (nb_postings == 0)
        return 0;
    const pattern_shape shape = shape_of(hole, a);
    const uint32_t w = index->td_width;
    const int32_t *postings = get_pointer_dl_tab(engine->scratch_a);
    const int32_t *tc = get_pointer_dl_tab(engine->scratch_b);
    // The offsets in the postings count from a common start, while scratch_b begins with this
    // term's own windows. With a first offset of 1000, a posting at 1040 has its records from
    // entry 40 on.
    const auto first = static_cast<uint32_t>(postings[3]);
    int matched_docs = 0;
    bool full = false;
    for (uint32_t i = 0; i < nb_postings && !full; i++) {
        const int32_t *row = postings + static_cast<uint64_t>(i) * w;
        const auto d = static_cast<uint32_t>(row[0]);
        const auto f = static_cast<uint32_t>(row[1]);
        const auto t = static_cast<uint32_t>(row[3]);
        // Checked before the subtraction, which is unsigned and would wrap to a huge offset.
        if (t < first)
            return raise_corrupt(a, d);
        uint64_t record = t - first;
        bool matched = false;
        for (uint32_t r = 0; r < f; r++) {
            // A record holds m, p and m - 2 window values, the term at window position p.
            if (record + 2 > nb_values)
                return raise_corrupt(a, d);
            const int64_t m = tc[record];
            const int64_t p = tc[record + 1];
            const int64_t size = m - 2;
            // These tests keep both p and the whole record inside the loaded values. As size is at
            // least 1, m is at least 3 and record always moves forward.
            if (size < 1 || p < 1 || p > size || record + static_cast<uint64_t>(m) > nb_values)
                return raise_corrupt(a, d);
            // For the record 7, 3 and five values, m is 7, p is 3 and size is 5. If the driver is
            // the third word of the pattern, the pattern starts at 3 - 2 = 1.
            const int32_t *window = tc + record + 1;   // window[1] is the first window value
            // The window must show the driver at its stated position; a different id means that
            // the offsets and the windows do not belong together.
            if (static_cast<uint32_t>(window[p]) != a)
                return raise_corrupt(a, d);
            uint32_t filler = 0;
            if (match_window(shape, window, size, p - shape.driver_at, &filler)) {
                matched = true;
                // Once a row is full nothing more is added, but the rest of this document is still
                // checked, and the document still counts as matched. The outer loop then stops.
                if (!full && add_hole_accumulator(filler, d, engine->acc) == 0)
                    full = true;
            }
            record += static_cast<uint64_t>(m);
        }
        if (matched)
            matched_docs++;
    }
    get_result_hole_accumulator(result, engine->acc);
    return matched_docs;
}

// Matches against the stored text files instead of the windows: candidate documents are narrowed
// down by the other words, then the text around each driver position is read. The return is the
// driver's document frequency, not the number of matches.
int hole_simple_qv_index_old(hole_result *result, internal_hole *hole, const qv_index *index, int,
                             hole_engine *engine)
{
    const uint32_t n = hole->nb_terms;
    if (n == 0)
        return 0;
    const uint32_t a = at(hole->term_ids, 0);
    const uint32_t b = a == HOLE_GAP ? 0 : own_ft(index, a);
    if (a == HOLE_GAP || b > HOLE_MAX_DRIVER_FT || b == 0)
        return 0;
    // Needs column 2 of the postings, the offset into tocc_file, and the text files whose names
    // are built from prefix.
    if (index->td_width < 3 || index->index_type == nullptr || index->index_type->docs_per_text_file == 0 ||
        index->prefix == nullptr || index->tocc_file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Hole query: the index keeps no texts with occurrence positions");
        return 0;
    }
    const uint32_t w = index->td_width;
    const uint32_t nb = get_td_qv_index(engine->scratch_a, a, index);
    std::vector<int32_t> candidates(get_pointer_dl_tab(engine->scratch_a),
                                    get_pointer_dl_tab(engine->scratch_a) + static_cast<uint64_t>(nb) * w);
    std::vector<char> keep(nb, 1);
    // Drops the candidates that lack one of the other words. Gaps and very frequent words are
    // passed over, which costs more text reads but no accuracy, as match_window compares every
    // word anyway.
    for (uint32_t j = 1; j < n; j++) {
        const uint32_t term = at(hole->term_ids, j);
        if (term == HOLE_GAP || own_ft(index, term) >= HOLE_MAX_DRIVER_FT)
            continue;
        const uint32_t count = get_docs_qv_index(engine->scratch_c, term, index);
        const int32_t *docs = get_pointer_dl_tab(engine->scratch_c);
        // The binary search relies on the document list being in ascending order.
        for (uint32_t i = 0; i < nb; i++)
            if (keep[i] && !std::binary_search(docs, docs + count, candidates[static_cast<uint64_t>(i) * w]))
                keep[i] = 0;
    }
    const pattern_shape shape = shape_of(hole, a);
    // Without a gap the filler is the word after the pattern: it is read too.
    const uint32_t span = n + (shape.filler_at == n ? 1 : 0);
    // One entry more than span because match_window counts window positions from 1.
    std::vector<int32_t> window(span + 1);
    std::vector<unsigned char> bytes(span * 4ull), coded;
    struct stat st {};
    // If the size cannot be had it is 0, so no position is read and no candidate matches.
    const uint64_t tocc_bytes =
        fstat(fileno(index->tocc_file), &st) == 0 && st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
    bool full = false;
    for (uint32_t i = 0; i < nb && !full; i++) {
        if (!keep[i])
            continue;
        const int32_t *row = &candidates[static_cast<uint64_t>(i) * w];
        const auto d = static_cast<uint32_t>(row[0]);
        const auto f = static_cast<uint32_t>(row[1]);
        // Documents are spread over text files in fixed groups: with 1000 per file, document 2500
        // is in the file ending in .txt.2.
        const std::string path =
            std::string(index->prefix) + ".txt." + std::to_string(d / index->index_type->docs_per_text_file);
        FILE *file = fopen(path.c_str(), "rb");
        if (file == nullptr)
            continue;
        // The positions: f variable-byte numbers, running sums; never more than the file holds,
        // whatever the stored count says.
        const auto o = static_cast<uint32_t>(row[2]);
        // A 32-bit number takes at most 5 variable-byte bytes, so 3 positions need up to 15; if
        // just 10 bytes follow o, 10 are read. The comparison with o keeps the difference from
        // wrapping.
        coded.resize(std::min<uint64_t>(static_cast<uint64_t>(f) * 5, tocc_bytes > o ? tocc_bytes - o : 0));
        const uint64_t got = pread_qv_index_file(index->tocc_file, o, coded.data(), coded.size());
        const unsigned char *p = coded.data(), *end = coded.data() + got;
        // Adding a driver position to base gives the place of the pattern's first word in the text
        // file. With txtpos 200, the driver third in the pattern and position 10, this is 200 - 2
        // + 10 = 208.
        const int64_t base = static_cast<int64_t>(at(index->txtpos, d)) - shape.driver_at;
        uint32_t x = 0;
        for (uint32_t r = 0; r < f && !full; r++) {
            uint32_t gap = 0;
            const uint32_t used = qv_alpha_byte::decode_near_end_32(&gap, p, end);
            // No number could be decoded from the bytes left. Later positions are sums over the
            // earlier gaps, so the rest of the document is given up.
            if (used == 0)
                break;
            p += used;
            x += gap;
            const int64_t start = static_cast<int64_t>(x) + base;
            // The text holds 4 bytes per word, hence start * 4. An occurrence so close to either
            // end of the file that the full span cannot be read is skipped.
            if (start < 0 || pread_qv_index_file(file, static_cast<uint64_t>(start) * 4, bytes.data(), bytes.size()) !=
                                 bytes.size())
                continue;
            for (uint32_t k = 0; k < span; k++) {
                const unsigned char *v = &bytes[k * 4ull];
                // The ids are put together byte by byte, lowest first, so the result does not
                // depend on the machine. The top byte is cast before the shift to keep it from
                // overflowing a signed int.
                window[k + 1] = static_cast<int32_t>(v[0] | v[1] << 8 | v[2] << 16 | static_cast<uint32_t>(v[3]) << 24);
            }
            uint32_t filler = 0;
            // The read began at the pattern's first word, so the match starts at window position
            // 1. The filler is added only after a match, as it is not set otherwise.
            if (match_window(shape, window.data(), span, 1, &filler) && add_hole_accumulator(filler, d, engine->acc) == 0)
                full = true;
        }
        fclose(file);
    }
    get_result_hole_accumulator(result, engine->acc);
    return static_cast<int>(b);
}

// ---------------------------------------------------------------------------------------
// Text form.

namespace {

// The tokens file comes first and, once it is usable for this term, is final even if nothing could
// be read: the word is then empty. The alph is asked just when the file or its offsets are missing
// or the term is past max_term.
void word_of(std::string &out, uint32_t term, const qv_index *index, d_string *scratch)
{
    out.clear();
    if (index->tokens_file != nullptr && index->tknpos != nullptr && term <= index->max_term) {
        std::vector<unsigned char> bytes(kWordTextMost);
        const uint64_t got =
            pread_qv_index_file(index->tokens_file, at(index->tknpos, term), bytes.data(), bytes.size());
        const auto *end = static_cast<const unsigned char *>(std::memchr(bytes.data(), 0, got));
        // The word ends at its NUL; a longer one is cut at the bytes read, at most kWordTextMost.
        out.assign(reinterpret_cast<const char *>(bytes.data()), end ? end - bytes.data() : static_cast<long>(got));
        return;
    }
    if (index->alph != nullptr && scratch != nullptr && getDString_alph_o(index->alph, scratch, term) == 1)
        out = get_buff_d_string(scratch);
}

}  // namespace

// Writes one line per filler and one for each of its documents, in the order of the result.
// Returns 0 when an append failed, and out then keeps the lines written so far.
int to_string_hole_result(d_string *out, const hole_result *result, const qv_index *index)
{
    clear_d_string(out);
    d_string *scratch = init_d_string(64);
    d_string *url = init_d_string(64);
    std::string word;
    uint32_t next = 0;
    int ok = 1;
    for (uint32_t i = 0; i < result->nb_fillers && ok; i++) {
        const uint32_t id = at(result->filler_ids, i);
        word_of(word, id, index, scratch);
        ok = append_sprintf_d_string(out, "%d: wordid=%d word=%s\n", static_cast<int>(i), static_cast<int>(id),
                                     word.c_str()) != 0;
        const uint32_t docs = at(result->doc_counts, i);
        // next is not reset between fillers, because docs and freqs are flat lists in filler
        // order; it must advance once for each document.
        for (uint32_t k = 0; k < docs && ok; k++, next++) {
            const uint32_t d = at(result->docs, next);
            float f = 0;
            get_df_tab(result->freqs, next, &f);
            // The url is left empty when its buffer could not be made or the document table gives
            // none; the line is written all the same.
            ok = append_sprintf_d_string(out, "  (%d) doc=%d fdt=%f url=%s\n", static_cast<int>(k), static_cast<int>(d),
                                         static_cast<double>(f),
                                         url != nullptr && get_string_id_qv_index_docs(url, index->docs, d)
                                             ? get_buff_d_string(url)
                                             : "") != 0;
        }
    }
    free_d_string(scratch);
    free_d_string(url);
    return ok;
}

// Runs one query with records made for this call alone and releases them at the end. If one of
// them cannot be made, the return is 0 and out is not touched.
int hole_standard_qv_index(d_string *out, const char *text, const qv_index *index)
{
    hole_result *result = init_hole_result();
    hole_context *context = init_hole_context();
    hole_result_format *format = init_hole_result_format();
    hole_engine *engine = init_hole_engine();
    int count = 0;
    if (result && context && format && engine) {
        count = hole_qv_index(result, text, index, context, engine);
        // After corrupt data or no match the fillers are dropped, so the text comes out empty,
        // while the caller still gets the count itself, which may be -1.
        if (count <= 0)
            result->nb_fillers = 0;
        to_string_hole_result(out, result, index);
    }
    rm_hole_result(result);
    if (context)
        rm_hole_context(context, 0);
    if (format)
        rm_hole_result_format(format, 0);
    if (engine)
        rm_hole_engine(engine, 0);
    return count;
}
