// Decorating a ranked result: each returned document's information string and its
// concordance (keyword-in-context snippets with the query words marked), read from a main
// index and, for merged results, from its aux index; and the process-wide English stop-word
// list the query preprocessing consults. Reads of the concordance text are positioned, so
// any number of query threads may extract from one loaded index at once.
#pragma once

#include <cstdint>

struct d_string;
struct dd_string;
struct internal_bool_query;
struct qv_index;
struct query_context;
struct query_engine;
struct query_result;

// One match in a document text: bytes [start, end) hold a query word.
struct qv_conc_match {
    uint32_t start;
    uint32_t end;
};

// qsort-style order of two qv_conc_match: start ascending, then end ascending.
int compare_pos(const void *a, const void *b);

// The matches of the words in text[0, length), word by word, at most limit of them, written
// to out (room for limit entries). Words are lower-case; the text is compared lower-cased.
// Returns the number written.
uint32_t get_matching_pos(qv_conc_match *out, const char *const *words, uint32_t count,
                          const char *text, uint64_t length, uint32_t limit);

// The concordance of one document into out (cleared first): at most snippet_limit snippets
// of about width bytes, each "..." text "...\n" with every match inside marked "@#" ... "#@".
// Empty without matches, with width 0 or with snippet_limit 0. 1, or 0 when memory ran out.
int extract_concordance(d_string *out, const char *const *words, uint32_t count,
                        const char *text, uint64_t length, uint32_t width,
                        uint32_t snippet_limit);

// The query words of a query text: its runs of letters (the locale's letter class),
// lower-cased, in text order, as entries 0 on of out (emptied first). Returns their number.
uint32_t split_conc_query_words(dd_string *out, const char *text);

// Document d's concordance text (global id: aux documents follow main's nb_docs) into text,
// whose capacity grows to the length + 100 when too small. Empty when d is beyond both
// indexes, the index has no concordance files or the read fails. 1, or 0 when empty.
int get_conc_text_qv_index(d_string *text, const qv_index *index, const qv_index *aux,
                           uint32_t d);
// Document d's information string (same numbering) into out; empty past both tables.
int get_info_text_qv_index(d_string *out, const qv_index *index, const qv_index *aux,
                           uint32_t d);

// The two decorations of a ranked result, over its returned documents docs[0, count)
// (global ids). Entry i of infos gets document i's information string; entry i of concs its
// concordance for the query text with width and snippet_limit. The buffers and the word
// table are the caller's per-thread scratch, zeroed between documents. 1, or 0 when memory
// ran out.
int extract_info_docs_qv_index(dd_string *infos, const uint32_t *docs, uint32_t count,
                               const qv_index *index, const qv_index *aux, d_string *text);
int extract_concordance_docs_qv_index(dd_string *concs, const uint32_t *docs, uint32_t count,
                                      const char *query_text, const qv_index *index,
                                      const qv_index *aux, uint32_t width,
                                      uint32_t snippet_limit, d_string *text,
                                      d_string *conc, dd_string *words);

// The same over a ranked result's returned documents, with the engine's buffers and word
// table and the context's concordance width and snippet limit; the concordance's query is
// the Boolean query's text. aux may be null; unused is ignored. 1, or 0 when memory ran out.
int extract_info_qv_index(query_result *result, const qv_index *index, const qv_index *aux,
                          int unused, const query_context *context, query_engine *engine);
int extract_concordance_qv_index(query_result *result, const internal_bool_query *query,
                                 const qv_index *index, const qv_index *aux, int unused,
                                 const query_context *context, query_engine *engine);

// The stop-word list: made once (later calls do nothing); it is meant to run before query
// threads start, as nothing locks it. is_stop_word is exact and case-sensitive, and 0 for
// every word until the list exists.
void create_stop_words_list();
int is_stop_word(const char *word);
