// The accumulation shared by the ranked queries of the legacy index.
#include "qvidx/qv_index/qv_index_accumulator_query.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <numeric>

#include "qvidx/qv_index/fast_sets.h"
#include "qvidx/qv_index/qv_doc_table.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvidx/qv_index/qv_index_bool_query.h"
#include "qvidx/qv_index/qv_index_concordance.h"
#include "qvidx/qv_index/qv_index_query_engine.h"
#include "qvidx/qv_index/qv_index_term_lookup.h"
#include "qvstd/d_string.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"

// Squared logarithm of (nb_docs + 1) / ft, so a rarer term weighs more. With 999 documents, ft 10
// gives log(100) squared, about 21.2, while ft 1000 gives 0. A term with ft 0 weighs 0, which also
// avoids the division by zero.
double word_weight_qv_index(uint32_t nb_docs, uint32_t ft)
{
    if (ft == 0)
        return 0.0;
    double l = std::log((static_cast<double>(nb_docs) + 1.0) / static_cast<double>(ft));
    return l * l;
}

// The same weight for every document, so the division in fill_heap_qv_index leaves scores
// unchanged. A replacement must not return 0, because it is used as a divisor.
double get_doc_weight_qv_index(const qv_index *, uint32_t)
{
    return 1.0;
}

int next_doc_internal_qv_index()
{
    return 1;
}

// Returns the index of a posting, not a document id: the first one at or after pos whose document
// is doc or higher, or QV_NONE when the list ends first. The product is taken in 64 bits so that a
// long list cannot wrap it.
uint32_t skip_doc_doc_list(const uint32_t *postings, uint32_t count, uint32_t width, uint32_t pos, uint32_t doc)
{
    // Lists are short next to the cost of a branchy search; postings are ascending, so
    // a binary search over the rest would do too, but the common step is one or two.
    for (uint32_t f = pos; f < count; ++f)
        if (postings[static_cast<uint64_t>(f) * width] >= doc)
            return f;
    return QV_NONE;
}

// Searches strictly after pos, so the caller must already know that docs[pos] is below doc. A
// found position is therefore at least 1, which leaves 0 free to mean that no entry qualifies.
uint32_t skip_pos_accumulator(const uint32_t *docs, uint32_t bound, uint32_t pos, uint32_t doc)
{
    for (uint32_t k = pos + 1; k < bound; ++k)
        if (docs[k] >= doc)
            return k;
    return 0;
}

namespace {

inline uint32_t doc_at(const accumulation_term *t, uint32_t f)
{
    return t->postings[static_cast<uint64_t>(f) * t->width];
}

// A posting starts with the document id and then the occurrence count; the score is that count
// times the term weight. With doc_word_weights the entry at base + document scales it by 1 +
// extra: count 3, extra 0.5 and weight 2 give 9. An entry beyond the table counts as extra 0, and
// the 64-bit sum keeps the index from wrapping before that check.
inline double contribution(const accumulation_term *t, uint32_t f)
{
    const uint32_t *p = t->postings + static_cast<uint64_t>(f) * t->width;
    double tf = static_cast<double>(p[1]);
    if (t->doc_word_weights) {
        uint64_t g = static_cast<uint64_t>(t->base) + p[0];
        double extra = g < t->doc_word_weights_size ? static_cast<double>(t->doc_word_weights[g]) : 0.0;
        return tf * (1.0 + extra) * t->weight;
    }
    return tf * t->weight;
}

// A term without an accept function admits every document.
inline bool accepted(const accumulation_term *t, uint32_t doc)
{
    return !t->accept || t->accept(t->data, doc);
}

}  // namespace

// Raises the scores of documents already in acc and inserts none, so it works in place. Both sides
// must be ascending, since each one skips forward to the other. With entries 3, 7, 9 and postings
// 5, 7, entry 3 meets posting 5, k moves to 7, f moves to posting 7, and only that score grows.
// The accept function of the term is not called here.
void update_accumulation_qv_index(accumulation *acc, uint32_t capacity, const accumulation_term *term, uint32_t k,
                                  uint32_t f)
{
    uint32_t bound = acc->n < capacity ? acc->n : capacity;
    while (k < bound && f < term->count) {
        f = skip_doc_doc_list(term->postings, term->count, term->width, f, acc->docs[k]);
        if (f == QV_NONE)
            return;
        uint32_t d = doc_at(term, f);
        if (d == acc->docs[k]) {
            acc->scores[k] += contribution(term, f);
            ++k;
            ++f;
        } else {
            // Posting d lies past the current entry, so the next entry that could match is the
            // first at or above d; 0 means there is none and the walk ends.
            k = skip_pos_accumulator(acc->docs, bound, k, d);
            if (k == 0)
                return;
        }
    }
}

// Merges the ascending postings of one term with the ascending entries of cur. Returns 1 when the
// result is in next, so the caller must swap the two, and 0 when it stays in cur, either untouched
// or raised in place. cur and next need separate arrays, each with room for capacity entries.
int accumulate_term_qv_index(accumulation *cur, accumulation *next, uint32_t capacity, const accumulation_term *term)
{
    if (term->count == 0)
        return 0;
    // With no free slot nothing can be inserted, so the scores are raised in place and no copy is
    // needed.
    if (cur->n >= capacity) {
        update_accumulation_qv_index(cur, capacity, term, 0, 0);
        return 0;
    }
    const uint32_t n_old = cur->n;
    // n counts all old entries, copied or not, plus the new ones, while k counts only what has
    // been written. Testing n against capacity reserves a slot for each old entry still to be
    // copied, so a new document never pushes one out.
    uint32_t n = n_old, l = 0, f = 0, k = 0;
    uint32_t *od = next->docs;
    double *os = next->scores;
    while (l < n_old && f < term->count) {
        if (n >= capacity) {
            // Full: the rest of the current entries stay as they are and the remaining
            // postings may only raise them.
            uint32_t first = k;
            // Only the tail from first on can still match, since everything written before it is
            // below posting f. With capacity 3, entries 4, 8 and postings 2, 5, 8, document 2
            // takes the last slot; 4 and 8 are copied as the tail, 5 is passed over and 8 is
            // raised, giving 2, 4, 8.
            for (; l < n_old; ++l, ++k) {
                od[k] = cur->docs[l];
                os[k] = cur->scores[l];
            }
            next->n = k;
            accumulation view{od + first, os + first, k - first};
            update_accumulation_qv_index(&view, k - first, term, 0, f);
            return 1;
        }
        uint32_t d = doc_at(term, f);
        uint32_t c = cur->docs[l];
        if (d < c) {
            if (accepted(term, d)) {
                od[k] = d;
                os[k] = contribution(term, f);
                ++k;
                ++n;
            }
            ++f;
        } else if (c < d) {
            od[k] = c;
            os[k] = cur->scores[l];
            ++k;
            ++l;
        } else {
            od[k] = c;
            // An entry that is already present stays even when the term's filter refuses it; it
            // just gains nothing.
            os[k] = cur->scores[l] + (accepted(term, d) ? contribution(term, f) : 0.0);
            ++k;
            ++l;
            ++f;
        }
    }
    for (; l < n_old; ++l, ++k) {
        od[k] = cur->docs[l];
        os[k] = cur->scores[l];
    }
    // The old entries are used up, so what remains is new. Slots go to accepted documents in
    // ascending id order, whatever their score, until capacity is reached; refused ones take no
    // slot.
    for (; f < term->count && n < capacity; ++f) {
        uint32_t d = doc_at(term, f);
        if (!accepted(term, d))
            continue;
        od[k] = d;
        os[k] = contribution(term, f);
        ++k;
        ++n;
    }
    next->n = k;
    return 1;
}

int init_bool_doc_filter(bool_doc_filter *filter, const internal_bool_query *query, const qv_index *index,
                         const qv_index *other)
{
    *filter = {query, index, other, nullptr, nullptr, init_dl_tab(64)};
    // The terms table belongs to the filter and is released by rm_bool_doc_filter; query and both
    // indexes are only borrowed. The result is 0 when the table could not be allocated.
    return filter->terms != nullptr;
}

void rm_bool_doc_filter(bool_doc_filter *filter)
{
    free_dl_tab(filter->terms);
    filter->terms = nullptr;
}

namespace {

// Every group must be met, and a group is met by any one of its terms. With groups {5, 9} and
// {12}, a document having 9 and 12 passes, while one having 5 and 9 fails on the second. Groups
// are numbered from 1, and an empty one fails the document. The terms table is scratch space
// refilled per call, so one filter must not serve two threads at once.
bool groups_match(bool_doc_filter *f, uint32_t doc)
{
    const internal_bool_query *q = f->query;
    if (q->group_count == 0)
        return true;
    uint32_t count = 0;
    // A document outside the groups table has no Boolean terms of its own to borrow;
    // taking group 0's would let it through groups it never matched.
    uint32_t group = f->index->docs ? get_group_qv_index_docs(doc, f->index->docs) : QV_INDEX_DOCS_END;
    if (group != QV_INDEX_DOCS_END)
        count = get_bt_qv_index(f->terms, group, f->index);
    const int32_t *have = f->terms ? get_pointer_dl_tab(f->terms) : nullptr;
    for (uint32_t g = 1; g <= q->group_count; ++g) {
        uint32_t size = q->group_sizes ? q->group_sizes[g] : 0;
        const uint32_t *wanted = q->group_terms ? q->group_terms[g] : nullptr;
        if (size == 0 || !wanted)
            return false;
        bool hit = false;
        for (uint32_t i = 0; i < size && !hit; ++i)
            for (uint32_t j = 0; j < count && !hit; ++j)
                hit = static_cast<uint32_t>(have[j]) == wanted[i];
        if (!hit)
            return false;
    }
    return true;
}

// A document with no known type is treated as type 0, so it passes a type restriction only when 0
// is among the wanted types.
bool type_matches(const bool_doc_filter *f, uint32_t doc)
{
    const internal_bool_query *q = f->query;
    if (q->nb_doc_types == 0)
        return true;
    uint32_t type = f->index->docs ? get_doc_type_qv_index_docs(doc, f->index->docs) : QV_INDEX_DOCS_END;
    if (type == QV_INDEX_DOCS_END)
        type = 0;
    for (uint32_t i = 0; i < q->nb_doc_types; ++i)
        if (q->doc_types && q->doc_types[i] == type)
            return true;
    return false;
}

// Once sets are required, the test fails closed: missing fast sets, a missing list or an empty
// list refuses the document. The count is cut to the table's size so that no entry past its end is
// read.
bool sets_match(const bool_doc_filter *f, uint32_t doc)
{
    const internal_bool_query *q = f->query;
    if (q->nb_required_sets == 0)
        return true;
    if (!f->index->fast_sets || !q->required_sets)
        return false;
    uint32_t n = q->nb_required_sets < q->required_sets->size ? q->nb_required_sets : q->required_sets->size;
    const auto *wanted = reinterpret_cast<const uint32_t *>(get_pointer_dl_tab(q->required_sets));
    return n != 0 && is_doc_in_fast_sets(doc, n, wanted, f->index->fast_sets) == 1;
}

}  // namespace

// Has the signature of the accept function of an accumulation_term, with the filter passed as
// data. The optional relevance test runs first, and the first failed test ends the work, so the
// disabled check is reached only by documents that match the query.
bool accept_bool_doc_filter(void *data, uint32_t doc)
{
    auto *f = static_cast<bool_doc_filter *>(data);
    if (f->relevant && !f->relevant(f->relevant_data, doc))
        return false;
    return groups_match(f, doc) && type_matches(f, doc) && sets_match(f, doc) &&
           !is_doc_disabled_qv_index_docs(doc, f->index, f->other);
}

// Fills order with term positions, rarest first, and returns how many leading entries to use. At
// most max_terms are kept, plus one more when their summed frequency is below a target. order
// needs room for count entries, and those past the returned length are not meaningful.
uint32_t rank_terms_qv_index(uint32_t *order, const uint32_t *freqs, uint32_t count, uint32_t max_terms,
                             uint32_t divisor, uint32_t nb_docs)
{
    if (count == 0)
        return 0;
    std::iota(order, order + count, 0u);
    // The stable sort keeps terms of equal frequency in query order.
    std::stable_sort(order, order + count, [freqs](uint32_t a, uint32_t b) { return freqs[a] < freqs[b]; });
    uint32_t k = max_terms != QV_NONE ? std::min(max_terms, count) : count;
    uint64_t sum = 0;
    for (uint32_t j = 0; j < k; ++j)
        sum += freqs[order[j]];
    // Leaves before the division when divisor is 0, and when every term is already kept and there
    // is none to add.
    if (divisor == 0 || k == count)
        return k;
    // The target always lies between 20 and 100: 5000 documents with divisor 100 give 50.
    uint64_t target = std::min<uint64_t>(nb_docs / divisor, 100);
    if (target <= 20)
        target = 20;
    if (sum >= target)
        return k;
    // Picks the rarest remaining term that reaches the target on its own together with sum, or the
    // most frequent one if none does. With sorted frequencies 5, 10, 30, 200, two kept terms and
    // target 50, 15 + 30 falls short, so the 200 term takes the third place and the 30 term is
    // dropped.
    uint32_t pick = count - 1;
    for (uint32_t j = k; j < count; ++j)
        if (sum + freqs[order[j]] >= target) {
            pick = j;
            break;
        }
    order[k] = order[pick];
    return k + 1;
}

int init_accumulator_buffers(accumulator_buffers *buffers, uint32_t capacity)
{
    *buffers = {};
    buffers->capacity = capacity;
    // The extra element keeps a capacity of 0 from requesting zero bytes, for which malloc may
    // return null and look like a failure.
    size_t room = static_cast<size_t>(capacity) + 1;
    for (int i = 0; i < 2; ++i) {
        buffers->docs[i] = static_cast<uint32_t *>(std::malloc(room * sizeof(uint32_t)));
        buffers->scores[i] = static_cast<double *>(std::malloc(room * sizeof(double)));
    }
    buffers->postings = init_dl_tab(1024);
    // All allocations are tried before this single check, so a partial failure is released in one
    // place and the caller gets back a zeroed structure.
    if (!buffers->docs[0] || !buffers->docs[1] || !buffers->scores[0] || !buffers->scores[1] ||
        !buffers->postings) {
        rm_accumulator_buffers(buffers);
        return 0;
    }
    return 1;
}

// An accumulation returned by accumulate_terms_qv_index points into these arrays and must not be
// used after this call.
void rm_accumulator_buffers(accumulator_buffers *buffers)
{
    for (int i = 0; i < 2; ++i) {
        std::free(buffers->docs[i]);
        std::free(buffers->scores[i]);
    }
    free_dl_tab(buffers->postings);
    *buffers = {};
}

// Adds up the terms one after another, alternating between the two buffer pairs. The result
// borrows the arrays of buffers, so it holds only until they are reused or released. A term listed
// twice is scored twice. Order matters once capacity is reached, because later terms can then only
// raise documents that are already in.
accumulation accumulate_terms_qv_index(accumulator_buffers *buffers, const uint32_t *terms, uint32_t count,
                                       const qv_index *index, const qv_index *other,
                                       const accumulation_options *options, double *terms_weights,
                                       uint32_t *terms_ft)
{
    accumulation a{buffers->docs[0], buffers->scores[0], 0}, b{buffers->docs[1], buffers->scores[1], 0};
    // The relevance test of the context goes before the caller's filter.
    struct relevance {
        const accumulation_options *options;
        const qv_index *index;
        std::vector<uint8_t> scratch;
        static bool accept(void *data, uint32_t doc)
        {
            auto *r = static_cast<relevance *>(data);
            if (!is_doc_relevant_qv_index(r->options->context, r->index, doc, r->scratch.data()))
                return false;
            return !r->options->accept || r->options->accept(r->options->data, doc);
        }
    } rel{options, index, {}};
    const bool restricted = options && options->context && options->context->restrict_types;
    // The relevance test gets this scratch area for each document. It is sized once here, with one
    // byte more than type_bytes so that it is never empty.
    if (restricted)
        rel.scratch.assign(index->docs ? index->docs->type_bytes + 1 : 1, 0);
    accumulation *cur = &a, *next = &b;
    const uint32_t m = buffers->capacity;
    // At least 2, because scoring reads the count in the second number of each posting.
    const uint32_t width = index->td_width < 2 ? 2 : index->td_width;
    const uint64_t nb_docs = static_cast<uint64_t>(get_nb_doc_qv_index(index)) + (other ? get_nb_doc_qv_index(other) : 0);
    for (uint32_t j = 0; j < count; ++j) {
        uint32_t w = terms[j];
        // Both outputs are cleared before the term can be skipped, so a term without postings
        // reports 0 rather than an old value.
        if (terms_weights)
            terms_weights[j] = 0.0;
        if (terms_ft)
            terms_ft[j] = 0;
        if (options && options->before_term)
            options->before_term(options->before_term_data);
        // Only the first term meets an empty accumulator, where m postings can already fill every
        // slot. Under a type restriction refused documents leave slots for later postings, so the
        // whole list is needed; 0 stands for no limit.
        uint32_t limit = (j == 0 && options && options->limit_first && !restricted) ? m : 0;
        uint32_t l = term_doc_list_qv_index(buffers->postings, index, w, limit);
        if (l == 0)
            continue;
        // The count says how many postings the term has; the table holds only those read.
        uint32_t held = buffers->postings->size / width;
        uint32_t readable = std::min(l, held);
        if (limit != 0 && !index->has_idxp)
            readable = std::min(readable, limit);
        // The weight uses the full count l, not the readable part, so a limit does not change it.
        // The frequency in the other index is added: 40 here and 60 there make 100, which among
        // 999 documents weighs about 5.3.
        uint64_t f = l;
        if (other && w <= other->max_term && other->ft)
            f += static_cast<uint32_t>(get_at_dl_tab(other->ft, w));
        double weight = word_weight_qv_index(static_cast<uint32_t>(std::min<uint64_t>(nb_docs, UINT32_MAX)),
                                             static_cast<uint32_t>(std::min<uint64_t>(f, UINT32_MAX)));
        // Given weights replace the computed one. A term beyond the table weighs 0 but can still
        // bring its documents in with score 0.
        if (options && options->word_weights)
            weight = w < options->word_weights_size ? options->word_weights[w] : 0.0;
        if (terms_weights)
            terms_weights[j] = weight;
        if (terms_ft)
            terms_ft[j] = static_cast<uint32_t>(std::min<uint64_t>(f, UINT32_MAX));
        accumulation_term t{};
        t.postings = reinterpret_cast<const uint32_t *>(get_pointer_dl_tab(buffers->postings));
        t.count = readable;
        t.width = width;
        t.weight = weight;
        if (options && options->doc_word_weights && options->bases) {
            t.doc_word_weights = options->doc_word_weights;
            t.doc_word_weights_size = options->doc_word_weights_size;
            t.base = w < options->bases_size ? static_cast<uint32_t>(options->bases[w]) : 0;
        }
        // relevance::accept calls the caller's own filter after its test, so replacing the
        // function here does not lose that filter.
        if (restricted) {
            t.accept = relevance::accept;
            t.data = &rel;
        } else if (options) {
            t.accept = options->accept;
            t.data = options->data;
        }
        // The swap happens only when the merge was written to next; after an in-place update cur
        // already holds the result.
        if (accumulate_term_qv_index(cur, next, m, &t))
            std::swap(cur, next);
    }
    return *cur;
}

// Rebuilds the query from text: each word that is no stop word and is found in the word table
// becomes a term, unless a + or - token marks it. Null text counts as empty, and a missing
// tokenizer, slot or word table gives a query with no terms.
void preprocess_query_qv_index(internal_query *query, const char *text, qv_index *index, query_context *context,
                               query_engine *engine)
{
    // Only the kept terms' entries are read; the rest of the tables may keep old values.
    clear_d_string(query->token_texts);
    query->nb_terms = 0;
    query->nb_compounds = 0;
    if (text == nullptr)
        text = "";
    const uint32_t total = static_cast<uint32_t>(std::strlen(text));
    uint32_t n = 0;
    tokenizer_o *tk = index->tokenizer;
    // With an aux index attached, words are looked up in its word table instead of the index's
    // own.
    alph_o *alph = index->has_aux && index->aux ? index->aux->alph : index->alph;
    if (tk && tk->slots.first_token && tk->slots.next_token && tk->slots.getToken && alph) {
        token *t = tk->slots.getToken(tk);
        bool plus = false, minus = false;
        for (token *c = t ? tk->slots.first_token(tk, t, text) : nullptr; c; c = tk->slots.next_token(tk, t, text)) {
            const char *word = c->text && c->text->buff ? c->text->buff : "";
            if (word[0] == '+') {
                plus = true;
                minus = false;
                continue;
            }
            if (word[0] == '-') {
                minus = true;
                plus = false;
                continue;
            }
            if (is_stop_word(word))
                continue;
            uint32_t id = inString_alph_o(alph, word, nullptr);
            if (id == QV_NONE)
                continue;
            // A word marked by + or - is left out of the ranked terms, and the mark is then used
            // up. Stop words and unknown words are skipped earlier, so a mark stays pending until
            // the next known word.
            if (plus || minus) {
                plus = minus = false;
                continue;
            }
            // The copied length includes the terminating zero, so token_texts holds the words as
            // consecutive zero-terminated strings.
            memcat_d_string(query->token_texts, word, std::strlen(word) + 1);
            set_at_dl_tab(query->token_offsets, n, c->start);
            set_at_dl_tab(query->term_ids, n, static_cast<int32_t>(id));
            set_at_dl_tab(query->term_values, n, 1);
            ++n;
        }
        if (t && tk->slots.rmToken)
            tk->slots.rmToken(tk, t, t->owner);
    }
    query->nb_terms = n;
    // Closes the offsets with the text length and then 0: two terms from a 7-byte text put 7 in
    // entry 2 and 0 in entry 3.
    set_at_dl_tab(query->token_offsets, n, static_cast<int32_t>(total));
    set_at_dl_tab(query->token_offsets, n + 1, 0);
    if (context && context->rank_terms)
        sort_ranking_terms_internal_query(query, index, context, engine);
}

// Reorders the terms from rare to frequent and drops those rank_terms_qv_index does not keep.
// Without a context all terms stay and only the order changes.
void sort_ranking_terms_internal_query(internal_query *query, qv_index *index, query_context *context,
                                       query_engine *)
{
    const uint32_t n = query->nb_terms;
    if (n == 0)
        return;
    // The tables are copied first because they are rewritten in place; writing entry j directly
    // could destroy a term that is still to be moved.
    std::vector<uint32_t> freqs(n), order(n + 1), offsets(n), ids(n), values(n);
    for (uint32_t i = 0; i < n; ++i) {
        ids[i] = static_cast<uint32_t>(get_at_dl_tab(query->term_ids, i));
        offsets[i] = static_cast<uint32_t>(get_at_dl_tab(query->token_offsets, i));
        values[i] = static_cast<uint32_t>(get_at_dl_tab(query->term_values, i));
        freqs[i] = get_global_ft_from_id_qv_index(ids[i], index);
    }
    uint32_t kept = rank_terms_qv_index(order.data(), freqs.data(), n,
                                        context ? context->max_rank_terms : QV_NONE,
                                        context ? context->freq_divisor : 0, get_nb_doc_qv_index(index));
    for (uint32_t j = 0; j < kept; ++j) {
        uint32_t i = order[j];
        set_at_dl_tab(query->token_offsets, j, static_cast<int32_t>(offsets[i]));
        set_at_dl_tab(query->term_ids, j, static_cast<int32_t>(ids[i]));
        set_at_dl_tab(query->term_values, j, static_cast<int32_t>(values[i]));
        // preprocess_query_qv_index does not fill term_freqs itself, so without ranking this table
        // may hold values from an earlier query.
        set_at_dl_tab(query->term_freqs, j, static_cast<int32_t>(freqs[i]));
    }
    query->nb_terms = kept;
}

// Empties the heap and offers it every accumulated document with its score. The result is the
// number of documents accumulated, not the number the heap holds.
uint32_t fill_heap_qv_index(qv_query_heap *heap, const accumulation *acc, const qv_index *index)
{
    clear_qv_query_heap(heap);
    heap->count = 0;
    for (uint32_t k = 0; k < acc->n; ++k)
        push_qv_query_heap(heap, static_cast<int32_t>(acc->docs[k]),
                           acc->scores[k] / get_doc_weight_qv_index(index, acc->docs[k]));
    return acc->n;
}
