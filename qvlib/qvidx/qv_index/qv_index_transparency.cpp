/*
 * Builds, fills in on demand, prints and frees the record that explains a ranked query's scores.
 * The tables are parallel: one index names the same returned document in docs and relevances, and
 * the same term in the term tables. The per-term document and relevance lists hang in pointer
 * tables and are made on first request, so a term nobody asked about keeps a null slot, which
 * printing and freeing both accept. Printing trusts nb_docs, nb_terms and the per-term counts, so
 * whoever fills the tables must set those too.
 */
#include "qvidx/qv_index/qv_index_transparency.h"

#include "qvstd/d2_strings.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvmemd/mem.h"

namespace {
// Starting room of every table, the per-term lists included.
constexpr uint32_t ROOM = 1000;
}

idx_transparency *init_idx_transparency() {
    // Zeroed memory matters here: both counts start at 0, and a table not yet made is null, which
    // lets free_idx_transparency take a half-built record.
    auto *t = static_cast<idx_transparency *>(qv_alloc0(sizeof(idx_transparency)));
    if (t == nullptr)
        return nullptr;
    t->term_ids = init_dl_tab(ROOM);
    t->term_tokens = init_dd_string(ROOM);
    t->term_freqs = init_dl_tab(ROOM);
    t->term_weights = init_df_tab(ROOM);
    t->nb_docs_term_contributed = init_dl_tab(ROOM);
    t->term_docs = init_dp_tab(ROOM);
    t->term_relevances = init_dp_tab(ROOM);
    t->docs = init_dl_tab(ROOM);
    t->relevances = init_df_tab(ROOM);
    // All nine allocations are tried first and tested together, so one exit releases whatever was
    // made.
    if (t->term_ids == nullptr || t->term_tokens == nullptr || t->term_freqs == nullptr ||
        t->term_weights == nullptr || t->nb_docs_term_contributed == nullptr || t->term_docs == nullptr ||
        t->term_relevances == nullptr || t->docs == nullptr || t->relevances == nullptr) {
        free_idx_transparency(t);
        return nullptr;
    }
    return t;
}

void free_idx_transparency(idx_transparency *t) {
    if (t == nullptr)
        return;
    // The lists must go before the table that points at them; the null test is needed because size
    // is read from the table.
    if (t->term_docs != nullptr) {
        for (uint32_t i = 0; i < t->term_docs->size; ++i)
            free_dl_tab(static_cast<dl_tab *>(t->term_docs->items[i]));
        free_dp_tab(t->term_docs);
    }
    if (t->term_relevances != nullptr) {
        for (uint32_t i = 0; i < t->term_relevances->size; ++i)
            free_df_tab(static_cast<df_tab *>(t->term_relevances->items[i]));
        free_dp_tab(t->term_relevances);
    }
    free_dl_tab(t->term_ids);
    // The guard protects the read of owner, which is evaluated before rm_dd_string is entered.
    if (t->term_tokens != nullptr)
        rm_dd_string(t->term_tokens, t->term_tokens->owner);
    free_dl_tab(t->term_freqs);
    free_df_tab(t->term_weights);
    free_dl_tab(t->nb_docs_term_contributed);
    free_dl_tab(t->docs);
    free_df_tab(t->relevances);
    qv_free(t);
}

dl_tab *term_docs_idx_transparency(idx_transparency *t, uint32_t term) {
    auto *list = static_cast<dl_tab *>(get_at_dp_tab(t->term_docs, term));
    if (list != nullptr)
        return list;
    list = init_dl_tab(ROOM);
    // The slot owns the list once it is stored. If storing fails nothing else points at the list,
    // so it is freed here.
    if (list != nullptr && call_set_at_dp_tab(t->term_docs, term, list) == nullptr) {
        free_dl_tab(list);
        return nullptr;
    }
    return list;
}

df_tab *term_relevances_idx_transparency(idx_transparency *t, uint32_t term) {
    auto *list = static_cast<df_tab *>(get_at_dp_tab(t->term_relevances, term));
    if (list != nullptr)
        return list;
    list = init_df_tab(ROOM);
    // Same ownership rule as for the document lists: a list the table did not take is freed at
    // once.
    if (list != nullptr && call_set_at_dp_tab(t->term_relevances, term, list) == nullptr) {
        free_df_tab(list);
        return nullptr;
    }
    return list;
}

int to_string_idx_transparency(d_string *text, const idx_transparency *t) {
    clear_d_string(text);
    // After the first failed append ok stays 0 and the short-circuit skips all later appends, so
    // on failure text holds the part written so far.
    bool ok = append_sprintf_d_string(text, "nbdoc=%d\n", static_cast<int>(t->nb_docs)) != 0;
    for (uint32_t i = 0; i < t->nb_docs; ++i) {
        // Preset to 0 so that a defined number is printed even where the table supplies none.
        float rel = 0;
        get_df_tab(t->relevances, i, &rel);
        ok = ok && append_sprintf_d_string(text, "doc=%d rel=%f\n", get_at_dl_tab(t->docs, i),
                                           static_cast<double>(rel)) != 0;
    }
    ok = ok && append_sprintf_d_string(text, "nbterms=%d\n", static_cast<int>(t->nb_terms)) != 0;
    for (uint32_t i = 0; i < t->nb_terms; ++i) {
        const char *token = get_at_dd_string(t->term_tokens, i);
        float wt = 0;
        get_df_tab(t->term_weights, i, &wt);
        ok = ok && append_sprintf_d_string(text, "term=%d token=\"%s\" ft=%d wt=%f\n", get_at_dl_tab(t->term_ids, i),
                                           token != nullptr ? token : "", get_at_dl_tab(t->term_freqs, i),
                                           static_cast<double>(wt)) != 0;
    }
    // The second pass prints the per-term lists in the same term order but without the term id, so
    // a reader pairs the k-th nb_docs_term_contributed line with the k-th term line.
    for (uint32_t i = 0; i < t->nb_terms; ++i) {
        int32_t n = get_at_dl_tab(t->nb_docs_term_contributed, i);
        ok = ok && append_sprintf_d_string(text, "nb_docs_term_contributed=%d\n", n) != 0;
        const auto *docs = static_cast<const dl_tab *>(get_at_dp_tab(t->term_docs, i));
        const auto *rels = static_cast<const df_tab *>(get_at_dp_tab(t->term_relevances, i));
        // A count of 0 or less prints no document lines; a list never made prints doc=0 and rel=0
        // for each counted entry.
        for (int32_t j = 0; j < n; ++j) {
            float rel = 0;
            if (rels != nullptr)
                get_df_tab(rels, static_cast<uint32_t>(j), &rel);
            int32_t doc = docs != nullptr ? get_at_dl_tab(docs, static_cast<uint32_t>(j)) : 0;
            ok = ok && append_sprintf_d_string(text, "doc=%d rel=%f\n", doc, static_cast<double>(rel)) != 0;
        }
    }
    return ok ? 1 : 0;
}
