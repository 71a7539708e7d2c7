// bsearch_algorithm: the evaluation of a BSEARCH over one local index. The root iterator is
// walked match by match; every matching virtual document gets one scoring record from the
// engine's pool, and the engine's heap, bounded to TO+1, keeps the best of them under the
// SORT order (0 to 9, 21 to 27; any other sort leaves the result set alone). The kept
// documents go into the result set best first, with the Boolean return (counted over every
// matching document), time samples and, only where the operator enabled it, a dump file.
// Records circulate between the pool and the heap and are all back in the pool after a run.
#pragma once

#include <cstdint>
#include <cstdio>

#include "zade/callback_heaps.h"

struct boolean_return_counts;
struct d_string;
struct dl_tab;
struct dp_tab;
struct match_pos;
struct rux;
struct rux_engine;
struct rux_result;
struct rux_search_query;
struct vterm;

constexpr uint32_t BSEARCH_NB_SORTS = 28;               // table rows, indexed by SORT
constexpr uint32_t BSEARCH_RESULT_TEXT_ROOM = 1024;     // first room of a record's text
constexpr uint32_t BSEARCH_RESULT_POOL_ROOM = 128;      // first room of the pool's stack

// One matching virtual document under evaluation.
struct bsearch_result {
    uint32_t doc;      // virtual document; QV_NONE when the record is clear
    double weight;     // summed term weight; the distance under sorts 21 and 26
    uint32_t date;     // from the document table, for the sorts that order by it
    d_string *text;    // the sort field's value (STFD)
    uint32_t key;      // the sort field as a number (32 bits), or the match count (sort 25)
};

// The record pool of one engine, with what the comparisons read during a run.
struct bsearch_result_engine {
    dp_tab *free_records;              // stack of free records
    uint32_t nb_free;
    uint32_t nb_records;               // records this pool made and still owns, free or not
    const rux_search_query *query;     // of the current run
    const rux *index;
    d_string *scratch[2];              // [0] for the sort expression's info fields, [1] for text columns
    boolean_return_counts *bln_counts; // the Boolean-return slots of the current run
    dl_tab *bool_ids;                  // a patched index's Boolean terms of one document
};

// Fill one record for the first match of a virtual document: match is where it matched, doc
// the document (posting unit) of the match, root the iterator that found it.
using bsearch_result_populate_callback = void (*)(bsearch_result *record, const match_pos *match, uint32_t doc,
                                                  vterm *root, const rux_search_query *query, const rux *index);

// Indexed by SORT; empty (null) rows for 10 to 20. Comparisons give 1 when the first record
// ranks better, -1 when worse, 0 when equal; their user data is the pool.
extern const bsearch_result_populate_callback bsearch_result_populate_callback_table[BSEARCH_NB_SORTS];
extern const afpheap_compare bsearch_result_heap_compare_callback_table[BSEARCH_NB_SORTS];

// Evaluation. Runs the whole BSEARCH into result (which the caller cleared) when the sort
// is supported; otherwise returns at once and touches nothing. Errors are raised (code 0)
// and the run carries on where the result stays sound: distance sorts without coordinates
// keep weight 0. A dump file that cannot be made, a sort expression that cannot be
// evaluated on this index, or memory running out ends the run with the result unfilled.
void do_bsearch_search_query_rux(rux_result *result, rux_search_query *query, rux *index, rux_engine *engine);

// Dump mode is off unless the operator turns it on for the process; while off, DUMP_FIELD
// and DUMP_TERM are ignored. When on, a run asking for it writes "rux_dump.txt" in the
// current directory, private (0600); an earlier dump of the same user is rewritten, but a
// link or a file not solely ours is refused: "sdl;afjkwoeirjdkslk32" (code 0) then.
void set_dump_enabled_bsearch_algorithm(int enabled);
int get_dump_enabled_bsearch_algorithm();
// Writes "%s <== %s:%s\n" with the document's URL, the field and the term. 1; 0 after
// "asjd;2-390odskjf" (code 0) when the document has no URL, or on a write error.
int dump_for_rux_patch_bsearch_algorithm(FILE *file, uint32_t vdoc, const char *field, const char *term,
                                         const rux *index, rux_engine *engine);

// Pool and records. init_ give null when no memory. get_ pops a free record, cleared, or
// makes one (null when no memory); release_ pushes one back (freeing it if the stack cannot
// grow). Freeing the pool frees the free records; null passes.
bsearch_result_engine *init_bsearch_result_engine();
void free_bsearch_result_engine(bsearch_result_engine *pool);
bsearch_result *get_bsearch_result_bsearch_result_engine(bsearch_result_engine *pool);
void release_bsearch_result_bsearch_result_engine(bsearch_result_engine *pool, bsearch_result *record);
bsearch_result *init_bsearch_result();
void clear_bsearch_result(bsearch_result *record);   // no document, weight 0, empty text, key 0
void free_bsearch_result(bsearch_result *record);    // null passes
// The heap's release function: the record goes back to pool.
void bsearch_result_heap_free_callback(void *record, void *pool);

// Fill functions by SORT (what each fills: see the table rows).
void sort0_bsearch_result_populate_callback(bsearch_result *record, const match_pos *match, uint32_t doc,
                                            vterm *root, const rux_search_query *query, const rux *index);
void sort1_bsearch_result_populate_callback(bsearch_result *record, const match_pos *match, uint32_t doc,
                                            vterm *root, const rux_search_query *query, const rux *index);
void sort2_bsearch_result_populate_callback(bsearch_result *record, const match_pos *match, uint32_t doc,
                                            vterm *root, const rux_search_query *query, const rux *index);
void sort3_bsearch_result_populate_callback(bsearch_result *record, const match_pos *match, uint32_t doc,
                                            vterm *root, const rux_search_query *query, const rux *index);
void sort4_bsearch_result_populate_callback(bsearch_result *record, const match_pos *match, uint32_t doc,
                                            vterm *root, const rux_search_query *query, const rux *index);
void sort5_bsearch_result_populate_callback(bsearch_result *record, const match_pos *match, uint32_t doc,
                                            vterm *root, const rux_search_query *query, const rux *index);
void sort6_bsearch_result_populate_callback(bsearch_result *record, const match_pos *match, uint32_t doc,
                                            vterm *root, const rux_search_query *query, const rux *index);
void sort7_bsearch_result_populate_callback(bsearch_result *record, const match_pos *match, uint32_t doc,
                                            vterm *root, const rux_search_query *query, const rux *index);
void sort8_bsearch_result_populate_callback(bsearch_result *record, const match_pos *match, uint32_t doc,
                                            vterm *root, const rux_search_query *query, const rux *index);
void sort9_bsearch_result_populate_callback(bsearch_result *record, const match_pos *match, uint32_t doc,
                                            vterm *root, const rux_search_query *query, const rux *index);
// Squared plane distance from the query's location (LOC_X, LOC_Y), in single precision.
void sort21_bsearch_result_populate_callback(bsearch_result *record, const match_pos *match, uint32_t doc,
                                             vterm *root, const rux_search_query *query, const rux *index);
void sort22_bsearch_result_populate_callback(bsearch_result *record, const match_pos *match, uint32_t doc,
                                             vterm *root, const rux_search_query *query, const rux *index);
void sort23_bsearch_result_populate_callback(bsearch_result *record, const match_pos *match, uint32_t doc,
                                             vterm *root, const rux_search_query *query, const rux *index);
void sort24_bsearch_result_populate_callback(bsearch_result *record, const match_pos *match, uint32_t doc,
                                             vterm *root, const rux_search_query *query, const rux *index);
void sort25_bsearch_result_populate_callback(bsearch_result *record, const match_pos *match, uint32_t doc,
                                             vterm *root, const rux_search_query *query, const rux *index);
// Great-circle distance in miles (x latitude, y longitude, degrees × 3.14 / 180).
void sort26_bsearch_result_populate_callback(bsearch_result *record, const match_pos *match, uint32_t doc,
                                             vterm *root, const rux_search_query *query, const rux *index);
void sort27_bsearch_result_populate_callback(bsearch_result *record, const match_pos *match, uint32_t doc,
                                             vterm *root, const rux_search_query *query, const rux *index);

// Comparisons by SORT. Integers compare as unsigned 32-bit values, texts byte-wise, weights
// within 1e-5 (or not comparable, NaN) as equal. "doc" is the virtual document number.
int sort0_bsearch_result_heap_compare_callback(const void *a, const void *b, void *pool);   // newest, higher doc
int sort1_bsearch_result_heap_compare_callback(const void *a, const void *b, void *pool);   // oldest, higher doc
int sort2_bsearch_result_heap_compare_callback(const void *a, const void *b, void *pool);   // heaviest, higher doc
int sort3_bsearch_result_heap_compare_callback(const void *a, const void *b, void *pool);   // as sort 0
int sort4_bsearch_result_heap_compare_callback(const void *a, const void *b, void *pool);   // oldest, lower doc
int sort5_bsearch_result_heap_compare_callback(const void *a, const void *b, void *pool);   // higher doc
int sort6_bsearch_result_heap_compare_callback(const void *a, const void *b, void *pool);   // biggest key, higher doc
int sort7_bsearch_result_heap_compare_callback(const void *a, const void *b, void *pool);   // smallest key, higher doc
int sort8_bsearch_result_heap_compare_callback(const void *a, const void *b, void *pool);   // greatest text, higher doc
int sort9_bsearch_result_heap_compare_callback(const void *a, const void *b, void *pool);   // smallest text, higher doc
int sort21_bsearch_result_heap_compare_callback(const void *a, const void *b, void *pool);  // nearest, higher doc
int sort22_bsearch_result_heap_compare_callback(const void *a, const void *b, void *pool);  // biggest key, newest, higher doc
int sort23_bsearch_result_heap_compare_callback(const void *a, const void *b, void *pool);  // biggest key, heaviest, higher doc
// No document property orders sort 24: the earlier document ranks better, so the first TO+1
// in document order are kept, in that order.
int sort24_bsearch_result_heap_compare_callback(const void *a, const void *b, void *pool);
// Most matches, heaviest, then the earlier document.
int sort25_bsearch_result_heap_compare_callback(const void *a, const void *b, void *pool);
int sort26_bsearch_result_heap_compare_callback(const void *a, const void *b, void *pool);  // as sort 21
// The query's sort expression over (document, weight, date); its ties to the earlier document.
int sort27_bsearch_result_heap_compare_callback(const void *a, const void *b, void *pool);
