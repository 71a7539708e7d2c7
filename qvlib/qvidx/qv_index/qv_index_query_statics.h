// Per-term statistics of one fsearch accumulation: what the walk saw of each ranking term,
// from which the result-count approximation estimates the documents it never reached.
#pragma once

#include <cstdint>
#include <cstdio>

struct dl_tab;

struct query_statics {
    uint32_t nb_rows;          // one row per ranking term with postings, rarest first
    dl_tab *ft;                // document frequency of the term
    dl_tab *at;                // postings that added to a score
    dl_tab *adj_at;            // posting position where the walk ended
    dl_tab *adt;               // file-id changes among accumulated postings
    dl_tab *doc_ft;            // stored parent-file frequency, 0 when never filled
    uint32_t full;             // 1 when the accumulator ran full
    uint32_t nb_results;       // results after grouping and the all-terms filter
    dl_tab *first;             // first accumulated posting position (100000000 until one)
    uint32_t date_from;        // 0 without a date range
    uint32_t date_to;
    uint32_t last_doc_date;    // date of the index's last document
    uint32_t first_doc_date;   // date of the index's first document
    dl_tab *in_range;          // postings inside the date range
    dl_tab *passed;            // postings that passed every filter
    uint32_t full_at;          // row (term with postings) at which the accumulator became full
    uint32_t has_bool;         // 1 with a Boolean group or excluded terms
    uint32_t max_acc;          // maximum accumulator count
    uint32_t bool_bound;       // smallest group sum of document frequencies, capped at nb_docs
    uint32_t excluded_sum;     // document frequencies of excluded terms, capped at nb_docs
    uint32_t nb_docs;
};

// Every table with capacity 100, every number 0; null when memory ran out.
query_statics *init_query_statics();
void free_query_statics(query_statics *statics);  // null passes through
// One line per row, "term %d: ft=%d at=%d adj_at=%d adt=%d doc_ft=%d\n"; the row count.
uint32_t display_query_statics(const query_statics *statics, FILE *out);
// Appends a row (ft, at, adj_at, adt, doc_ft, first, in_range, passed); 1, or 0 when memory
// ran out.
int add_row_query_statics(query_statics *statics, uint32_t ft, uint32_t at, uint32_t adj_at,
                          uint32_t adt, uint32_t doc_ft, uint32_t first, uint32_t in_range,
                          uint32_t passed);
