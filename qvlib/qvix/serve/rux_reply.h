// rux_reply: the reply text of the default request protocol, written from a finished query's
// result set: the search reply (count line, document blocks, Boolean, concept and
// time-sampling alerts, query alerts, "OK"), the PING, GETDOC, ISEARCH and global-information
// replies, and the question-answering reply. A front server reads the search reply back with
// rux_reply_reader. The writers run on the worker's thread under its index read lock and only
// read the index, the result and the query.
#pragma once

#include <cstdint>

struct d_string;
struct qql_result;
struct rux;
struct rux_engine;
struct rux_qa_query;
struct rux_query;
struct rux_result;
struct rux_search_query;

// The query's kind picks the writer: search (0) or question answering (1). Any other kind
// writes nothing: 0. The protocol data is not read.
int write_results_rux_protocol(d_string *reply, rux_result *result, const rux *index, const rux_query *query,
                               void *protocol_data, rux_engine *engine);

// The search reply into reply from position 0, or nothing at all (reply as it was) for a
// result in error and for the first query of a related-document request. index null: the
// engine's index loaded on demand. 1.
// A Boolean-return value missing from the result is a damaged index: "error, index corrupt"
// on the error log and the process ends with status 1. A top concept term without text in
// the word table raises "wrong" (code 0); the reply is then left unfinished.
int write_search_results_rux_protocol(d_string *reply, rux_result *result, const rux *index,
                                      const rux_search_query *query, void *unused, rux_engine *engine);

// The question-answering reply over the result's answers: 1, or 0 when the result holds no
// answer record (reply left as it was).
int write_qa_results_rux_protocol(d_string *reply, rux_result *result, const rux *index, const rux_qa_query *query,
                                  void *unused, rux_engine *engine);

// Relevance level 0 to 5 of an answer with score s when the best answer scored best.
int qa_relevance_level_rux_protocol(uint32_t score, uint32_t best);

// Order of the top-concept-term heap over rux_protocol_term_count entries: 1 when a ranks
// above b (larger count; equal counts: the lower term number), -1 below, 0 for equal entries.
struct rux_protocol_term_count {
    uint32_t count;
    uint32_t term;
};
int cmp_by_int_int_rux_protocol(const void *a, const void *b);

// The first place in text where every byte of pattern equals the lower-case form of the
// text's byte; null when there is none or either is empty. pattern is expected lower-case.
const char *my_case_insensitive_strstr(const char *text, const char *pattern);

// In "name=value" lines: value (when given) becomes the rest of the first line that begins
// with name and "=". 0 when found, 1 when not.
int _get_info_field_value_by_name(const char *info, const char *name, d_string *value);
