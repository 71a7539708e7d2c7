// Term lookup and postings retrieval over a qv_index: a term's decoded list (coded, plain or
// blocked; with its .tdp postings merged in for the accumulator queries), document-id-only
// views, tc lists, global document frequencies, word lookups of a text, intersections and
// unions of lists and phrase documents. Every read is positioned (pread) or from memory, so
// any number of threads may read one loaded index; out tables are the caller's.
#pragma once

#include <cstdint>

struct d_string;
struct dl_tab;
struct internal_query;
struct qv_index;
struct query_engine;

// A term's full decoded list: td_width numbers per posting (document id, frequency, .tocc
// offset, tc offset) into out (grown to ft x td_width). ft, or 0 for a term without postings
// (out untouched). Blocked indexes (skip_td) read through get_tds_qv_index.
uint32_t get_td_qv_index(dl_tab *out, uint32_t term, const qv_index *index);
// The first min(limit, ft) postings of a coded list; the number decoded. Plain lists are
// copied whole and give ft.
uint32_t get_partial_td_qv_index(dl_tab *out, uint32_t term, const qv_index *index, uint32_t limit);
// The same over the blocked lists of skip_file (at most three numbers per posting decoded).
uint32_t get_tds_qv_index(dl_tab *out, uint32_t term, const qv_index *index);
uint32_t get_partial_tds_qv_index(dl_tab *out, uint32_t term, const qv_index *index, uint32_t limit);
// get_td_qv_index for coded lists with the caller's byte buffer (td_width x 5 x ft bytes) and
// one-posting table (at least 3 entries); at most three numbers per posting decoded. 0 for
// plain lists.
uint32_t fast_get_td_qv_index(dl_tab *out, uint32_t term, const qv_index *index, unsigned char *buffer,
                              uint32_t *posting);
// The term's .tdp postings (idxp_ft x td_width numbers, unchanged); idxp_ft.
uint32_t get_patch_td_qv_index(dl_tab *out, uint32_t term, const qv_index *index);
// The postings of the accumulator queries: with .tdp lists the merge of both lists (limit not
// applied), else the first min(limit, ft) postings (all with limit 0). The term's full count.
uint32_t term_doc_list_qv_index(dl_tab *out, const qv_index *index, uint32_t term, uint32_t limit);
// Document ids only; ft, 0 for a term above max_term or without postings.
uint32_t get_docs_qv_index(dl_tab *out, uint32_t term, const qv_index *index);
// The term's tc list as 32-bit numbers; their number.
uint32_t get_tc_qv_index(dl_tab *out, uint32_t term, const qv_index *index, int ignored);
// ft over the index and its aux index.
uint32_t get_global_ft_from_id_qv_index(uint32_t term, const qv_index *index);
// Term numbers of the space-ended words of text (the aux index's word table when there is
// one); absent words and text after the last space are skipped. Their number.
uint32_t tokenize_text_qv_index(dl_tab *out, const char *text, const qv_index *index);

// Term lists below end with 0. Plain lists are read one document id per posting.
// Documents in every term's plain list; out's size is set to their number. 0.
uint32_t get_td_and_qv_index(dl_tab *out, const uint32_t *terms, const qv_index *index);
// The merge of the terms' plain lists (a document once per list), ended by 4294967295. 0.
uint32_t get_qv_or_qv_index(dl_tab *out, const uint32_t *terms, const qv_index *index);

// Filters hold one byte per document id; non-zero admits. Results are document counts.
uint32_t get_td_filter_qv_index(dl_tab *out, const unsigned char *filter, uint32_t term, const qv_index *index);
// The term's filtered documents into scratch, then their union with the first count entries
// of current into out.
uint32_t add_td_filter_qv_index(dl_tab *out, dl_tab *scratch, uint32_t count, const dl_tab *current,
                                const unsigned char *filter, uint32_t term, const qv_index *index);
// Union of two ascending lists (equal heads written once); its size.
uint32_t merge_long_list_qv_index(dl_tab *out, uint32_t count_a, const int32_t *a, uint32_t count_b,
                                  const int32_t *b);
// Documents holding the terms as a phrase (postings with .tocc offsets). Raises and returns 0
// on plain lists.
uint32_t get_compound_docs_qv_index(dl_tab *out, const uint32_t *terms, const qv_index *index);
uint32_t get_compound_td_filter_qv_index(dl_tab *out, const unsigned char *filter, const uint32_t *terms,
                                         const qv_index *index);
uint32_t add_compound_td_filter_qv_index(dl_tab *out, dl_tab *scratch, uint32_t count, const dl_tab *current,
                                         const unsigned char *filter, const uint32_t *terms,
                                         const qv_index *index);

// The term's postings with its .tdp postings merged in; the sum of both counts.
uint32_t get_td_qv_index_new(dl_tab *out, uint32_t term, const qv_index *index);
// Merges further postings (two numbers each) into the first count postings of table; the
// merged count. Other widths raise and return 0.
uint32_t add_td_qv_index(dl_tab *table, uint32_t count, const int32_t *further, uint32_t further_count,
                         const qv_index *index);

// The OR query with quoted phrases. Fills query (emptied first) with the term numbers of the
// words outside quotes and the phrases whose every word is known; 1, 0 when query is null.
int preprocess_boolean_or_query_with_phrase_and_star(internal_query *query, const char *text, const qv_index *index,
                                                     query_engine *engine);
// The documents matching any word or phrase of text and admitted by filter, into out; their
// number. Uses the engine's internal query, or a query of its own when the engine has none.
uint32_t get_td_query_qv_index(dl_tab *out, const unsigned char *filter, const char *text, const qv_index *index,
                               int ignored, query_engine *engine);
// Every document admitted; out is cleared and gets each id as "%d\n". The documents' number.
uint32_t query_boolean_qv_index(d_string *out, const char *text, const qv_index *index);
