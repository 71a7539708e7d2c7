// hquery_match: a passage query applied to passages. The compiled pattern automaton is read
// into the walk's transition table once per automaton and kept in the worker's engine; the
// matches of a passage go to the engine's context result and from there into the question's
// QA result (router path), to a given context result (QA-context path), or one by one
// through an ht_result into the QA result (older path). Per worker: the query and the
// passages are only read.
#pragma once

#include <cstdint>
#include <vector>

#include "qvqa/hpattern_apply.h"

struct cont_result;
struct fso;
struct ht_result;
struct hquery;
struct htext;
struct index_qa;
struct qa_result;
struct qql_query;

// Reads a three-band pattern automaton (term id, weight as float bits, capture count) into
// view: final flags, the transitions of each state in the automaton's order, the band-0
// default letter as the wildcard. 1, or 0 for a null or wrong automaton or no memory (view
// then empty).
int hpattern_from_fso(hpattern *view, fso *f);

// The worker's scratch: its context result and the table of the last automaton read.
struct hquery_match_engine {
    cont_result *context;        // the last passage's matches
    hpattern view;
    uint64_t view_serial = 0;    // serial of the automaton view was read from
    const fso *view_of = nullptr;
    int32_t cut = 0;             // 1: an output was cut at HPATTERN_MAX_OUTPUT ids
};
hquery_match_engine *init_hquery_match_engine();     // null when no memory
void rm_hquery_match_engine(hquery_match_engine *e);  // null passes
// The table of q's pattern, read again only when the automaton changed (an automaton
// without states gives an empty table, which matches nothing); null when q has no pattern,
// its automaton is not a three-band one, or no memory.
const hpattern *pattern_view_hquery(hquery_match_engine *e, const hquery *q);

// Sum of the weights of q's weight terms that occur in t.
float pattern_score_hquery_htext(const hquery *q, const htext *t);

// Passage test (older path): clears ht; 0 when t lacks a mandatory term of q; otherwise
// ht's pattern score becomes the sum of the weights of q's weight terms found in t and the
// pattern is applied (apply_hquery_pattern): 1 when a match reached the passage's end, 0
// when none did, -1 when no memory, an unreadable automaton or a failed merge.
int match_hquery_htext(ht_result *ht, const hquery *q, const htext *t, hquery_match_engine *e = nullptr);
// The QA-context walk (first transition only, ending at the first final state reached at
// the passage's end) reporting each match through ht: relevancy (relevancy - length),
// output ids ended by QA_RESULT_END_OF_IDS, start, end, the passage and q's documents-mode
// flag, with ht's pattern score as it stands. When ht names a QA result each match is
// merged at once (update_qa_result) and taken out of ht again; the pattern score stays for
// the passage's next match. Without a result ht holds the last match. e may be null (the
// table is then read for this call; with e its context result is the walk's scratch).
// 1 when a match reached the end, 0 when none did (or q has no pattern), -1 when no
// memory, an unreadable automaton or a failed merge.
int apply_hquery_pattern(ht_result *ht, const htext *t, const hquery *q, hquery_match_engine *e = nullptr);
// The same walk adding its matches to cr (earlier matches kept). e may be null: the table
// is then read for this call. 1 when a match reached the end, 0 when none did (or q has
// no pattern), -1 when no memory or an unreadable automaton.
int apply_hquery_pattern_new3(cont_result *cr, const htext *t, const hquery *q, hquery_match_engine *e = nullptr);
// The router's walk (every transition) over t into the engine's context result, cleared
// first and given the passage's document and context, then merged into r. query, when
// given, supplies the question's word ids (answers inside the question are dropped) to a
// result that has none yet; q's documents mode makes the answers documents. index is kept
// for the full interface and not read. 0 (also without a pattern), or -1 when no memory,
// an unreadable automaton or no engine (what was merged stays).
int apply_hquery_pattern_new2(qa_result *r, const htext *t, const hquery *q, const index_qa *index,
                              const qql_query *query, hquery_match_engine *e);
