// rux_search_query: what a FSEARCH or BSEARCH request asks of the local index. For now the
// record holds only what the snippets read: the query kind, the field row, the
// concordance paths as a trie and the concordance display settings; the rest of the
// request joins it when query evaluation does.
#pragma once

#include <cstdint>

struct d_string;
struct df_tab;
struct dl_tab;
struct rux_constraints;
struct sortexpr;
struct trie;
struct vterm_set;

constexpr int32_t RUX_QUERY_NONE = 0;
constexpr int32_t RUX_QUERY_FSEARCH = 1;
constexpr int32_t RUX_QUERY_BSEARCH = 2;

// Concordance display defaults, after creation and after clearing.
constexpr uint32_t RUX_CCD_LINE_WIDTH = 72;
constexpr uint32_t RUX_CCD_PREV_WORDS = 3;
constexpr uint32_t RUX_CCD_NEXT_WORDS = 5;
constexpr uint32_t RUX_CCD_NB_SHOWN = 3;
constexpr uint32_t RUX_CCD_MAX_LINES = 9;
constexpr uint32_t RUX_CCD_MAX_LINES_PER_WORD = 4;
constexpr uint32_t RUX_CCD_DISP = 1;

struct rux_search_query {
    int32_t kind;                     // RUX_QUERY_NONE, _FSEARCH or _BSEARCH
    trie *ccd_trie;                   // the concordance paths (runs of word ids), numbered from 1
    uint32_t nb_ccd_paths;
    d_string *field_row;              // byte f is "1" when field f was named by a TYPE
    uint32_t ccd_line_width;          // CCD_LINE_WIDTH
    uint32_t ccd_prev_words;          // CCD_PREV_WORDS
    uint32_t ccd_next_words;          // CCD_NEXT_WORDS
    uint32_t ccd_nb_shown;            // CCD_NB_SHOWN, 0 for no limit
    uint32_t ccd_max_lines;           // CCD_MAX_LINES, 0 for no limit
    uint32_t ccd_max_lines_per_word;  // CCD_MAX_LINES_PER_WORD
    uint32_t ccd_disp;                // CCD_DISP: 0 none, 1 one-line snippets, 2 snippet lines
    uint32_t nb_terms;                // the OR terms of an FSEARCH
    df_tab *term_weights;             // per term: its type's weight, normalised
    dl_tab *term_types;               // per term: its type number
    uint32_t nb_types;                // the TYPE groups of an FSEARCH
    float rel_cosine;                 // relevancy weights (REL), 0 after clearing: base,
    float rel_proximity;              //   proximity,
    float rel_position;               //   position,
    float rel_density;                //   density,
    float rel_freshness;              //   freshness
    // What the term iterators read (left null and 0 until the request fills them).
    vterm_set *vterms;                // the query's term iterators
    int32_t field_weights_given;      // FIELD_WEIGHTS was given
    df_tab *field_weights;            // per standard field id
    uint32_t global_nb_docs;          // GLOBAL_NB_DOCS
    int32_t auth_pass;                // set while the query runs only to collect documents to authorise
    // What the result set reads.
    rux_constraints *constraints;     // owned; null until the request fills it
    uint32_t from;                    // FROM and TO: the result ranks asked for; 0 and 10 after clearing
    uint32_t to;
    int32_t sort;                     // SORT
    d_string *sort_field;             // STFD; null for none
    int32_t blndisp;                  // BLNDISP
    int32_t maxbln;                   // MAXBLN
    int32_t ccd_wanted;               // 1 at creation; clearing keeps it
    sortexpr *sort_expression;        // borrowed from the worker's pool; null for none
};

// Containers empty, the display defaults; null when memory ran out.
rux_search_query *init_rux_search_query();
// Empties it for the next request: kind 0, no paths, field row zeroed, display defaults.
void clear_rux_search_query(rux_search_query *query);
void rm_rux_search_query(rux_search_query *query, int32_t owner);   // null passes
// Adds one concordance path of n word ids; its number (from 1), or 0 when the trie could not grow.
uint32_t add_ccd_path_rux_search_query(rux_search_query *query, const int32_t *ids, uint32_t n);
