// passage_route: a converted question answered straight from a QA passage index, without
// the query server. Every context the question's normalised Boolean query accepts becomes a
// passage text and goes through the passage patterns into the engine's QA result. The data
// (the index) is loaded once and shared read-only; an engine belongs to one router engine
// and so to one worker.
#pragma once

#include <cstdint>
#include <vector>

struct dl_tab;
struct hquery;
struct hquery_match_engine;
struct htext;
struct index_qa;
struct qa_result;
struct qql_query;

constexpr uint32_t TCX_MAX_PASSAGE = 999;   // words of a context kept in its passage text

struct tcx_data {
    int32_t count;      // use count
    int32_t owner;
    index_qa *index;    // one use held; never released by rm_tcx_data
};

struct tcx_engine {
    int32_t count;                 // use count
    int32_t owner;
    qa_result *answers;            // the question's answers
    hquery *query;                 // the passage query, refilled per question
    htext *text;                   // the passage text, refilled per context
    hquery_match_engine *match;    // the walk's table and context result
    dl_tab *words;                 // decoding buffer of one context
    std::vector<uint32_t> terms;   // the context's words as the passage reads them
};

tcx_data *init_tcx_data();                      // no index; null when no memory
// Frees the record at the last use (with more uses the count drops when owner matches); the
// index is left to whoever loaded it. Null passes.
void rm_tcx_data(tcx_data *d, int32_t owner);
// Reads the configuration lines: "tcx:" PATH loads the index PATH (full load) and takes one
// use of it, a later such line replacing the index; other lines are ignored. Null after
// "Unable to open %s." when the file cannot be opened or read (a folder).
tcx_data *load_config_tcx_data(const char *path);

tcx_engine *init_tcx_engine();                  // null when no memory
void rm_tcx_engine(tcx_engine *e, int32_t owner);   // same use rule as rm_tcx_data; null passes

// Obsolete entry: raises "obsolete function" first. When the handler returns, the question
// is expanded over the data's index, turned into the engine's passage query and, being a
// normalised Boolean one, matched ("Don't know how to process this query" otherwise). index
// and flag are kept for the interface and not read. 1 (also when the passage query could not
// be built), 0 for a missing argument.
int process_qql_query_tcx_data(qql_query *query, int32_t index, int32_t flag, tcx_data *data, tcx_engine *engine);

// Empties result, then walks every document and context the passage query's Boolean state
// accepts, turning each context into the engine's passage text and applying the passage
// patterns to it (query supplies the question's words). The Boolean state is left at its end.
// 1; 0 for a missing argument, no memory or an unreadable pattern automaton.
int match_normalized_boolean_tcx_data(qa_result *result, hquery *passage, qql_query *query, const index_qa *index,
                                      int32_t flag, tcx_engine *engine);

// Fills t from local context `context` of `document`: at most TCX_MAX_PASSAGE words (a longer
// context is cut). Through the index's word map a word with an indexed form is read as that
// form and is a content word, a stop word keeps its own number and is a content word, and a
// skip code makes a skip marker of its count; a skip that would pass the context's end is
// reported as "SKIP exceeds context boundaries\n" (a warning) and its count set to 0. 0, or -1
// for a context out of range, malformed bytes, a missing argument or no memory (t then holds
// no positions).
int extract_htext_tcx_data(htext *t, int32_t document, int32_t context, const index_qa *index, tcx_engine *engine);
