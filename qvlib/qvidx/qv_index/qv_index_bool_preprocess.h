// qv_index_bool_preprocess: query text into the term lists the legacy query engine runs on.
// The process-wide simple tokenizer that finds quoted phrases, the query text analysis
// (keywords "and"/"or"/"not", quoted phrases as "__c%d" pair keys, words absent from the
// word table) and the relevant-document analysis that picks a document's characteristic
// terms, and the "AND"-separated text of a Boolean query made into its groups. Nothing here reads or writes files; a loaded index is only read.
#pragma once

#include <cstdint>

#include "qvidx/qv_index/qv_index_fsearch_query.h"   // the parsed query the analysis fills

struct alph_o;
struct d_string;
struct dd_string;
struct dl_tab;
struct internal_bool_query;
struct qv_index;
struct query_context;
struct query_engine;
struct token;
struct tokenizer_o;

// The simple tokenizer: letters, digits, the apostrophe and the ISO-8859-1 letters.
extern tokenizer_o *tkzo_simple;
// Its 51 ISO-8859-1 letters, one byte each (NUL-ended).
const char *latin1_letters_boolquery();
void init_simple_tokenizer_boolquery();   // makes tkzo_simple once per process; later calls do nothing
void init_tkzo_simple();                  // the creation step itself
// Release tkzo_simple (owner 0) when it exists and set it to null; the once-flag stays, so it
// is not made again and later analyses find no quoted phrases.
void rm_simple_tokenizer_boolquery();
void rm_tkzo_simple();
void rm_token_simple_tokenizer_boolquery(token *t);


// Analyses a query text: the found term ids into ids from the rarest to the most frequent
// (texts into texts at the same positions when with_texts), the last negated term into
// *excluded (QV_NONE when none), with boolean the number of terms a document must hold
// into *required. Returns the number of ids written; 0 when the query is conjunctive and a
// word or quoted pair is absent. The engine keeps the two token cursors (index_cursor,
// bool_cursor) for later calls. init_simple_tokenizer_boolquery must have run.
uint32_t text_analysis_qv_index(dd_string *texts, dl_tab *ids, const char *text, alph_o *lookup,
                                const qv_index *index, int with_texts, int boolean,
                                uint32_t *required, uint32_t *excluded,
                                fsearch_parsed_query *parsed, query_engine *engine);

// At most 15 characteristic terms of a document text (set-1 terms first, then set-2 terms
// occurring more than once, once, then the rest, each rarest first); every set-1 term
// (up to 200) is written even past 15. Returns min(distinct known terms, 15).
uint32_t text_analysis_reldoc_qv_index(dd_string *texts, dl_tab *ids, const char *text,
                                       alph_o *lookup, const qv_index *index, int with_texts);

// Refills query from an "AND"-separated text: the words before the first "AND" (upper case
// only) are group 0, the ranking terms; each "AND" opens the next Boolean group. Words
// absent from the word table (the aux index's when there is one) are dropped. The groups
// are then ordered rarest first. context and engine may be null. 1, or 0 when memory ran
// out (the query is then left empty).
int preprocess_bool_query_qv_index(internal_bool_query *query, const char *text, qv_index *index,
                                   query_context *context, query_engine *engine);

struct query_result;

// Runs a Boolean query: when the query's text was set, group 0 becomes the analysed text's
// terms (their texts and ids into the result's transparency record when transparency);
// then the accumulator Boolean query over the index, or over it and its aux index merged
// with the aux documents numbered after the index's, then document information and
// concordances where the indexes hold them. Returns the number of matching documents.
uint32_t internal_bool_query_qv_index(query_result *result, internal_bool_query *query, qv_index *index,
                                      query_context *context, query_engine *engine, int32_t transparency);
// Preprocesses text into a fresh query and runs it without transparency; 0 when memory ran out.
uint32_t bool_rank_query_qv_index(query_result *result, const char *text, qv_index *index,
                                  query_context *context, query_engine *engine);
// The whole query with its own result, context and engine, formatted into out.
uint32_t bool_standard_qv_index(d_string *out, const char *text, qv_index *index);
