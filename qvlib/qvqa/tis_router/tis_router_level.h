// The question router's conversion of one question (level 1) into the query the server
// evaluates (level 0), by the first route that applies: a concept search the query asks for,
// the router's mapping data, the synonym-dictionary analysis, and, when inexact matches are
// allowed, the keyword analysis. Runs on the worker's thread with the worker's engine; the
// router and everything it holds are only read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qvqa/tis_router/tis_router_convert.h"

struct fso;
struct qql_query;
struct tis_engine;
struct tis_router;
struct tqd;
struct tqd_engine;

// level_1_to_0_tis_router (declared with the router) gives 1 on the analysis routes and the
// route's own result on the concept-search and mapping-data routes; the type it leaves (2, 4,
// or 3 when the mapping data found no fact or no template) is what counts.

// Concept search: the Boolean form of text by build_norm_bool_tqd (the router's mapping data
// tokenizes; without any, blanks separate words). The graph texts are not touched. 1.
int csearch_level_1_to_0_tis_router(qql_query *query, const char *text, const tis_router *router,
                                    tis_engine *engine);

// Mapping-data route: the question's first fact selects the query-string, constraint and
// automaton templates of its predicate; the fact's arguments go into each, escaped, so that
// no value changes the structure of the query, the request option text or the automaton.
// Type 2 when an automaton template was found; no fact, no query-string template or (after
// the warning "No template associated to that predicate %s") no automaton template leave
// the type as it was. 0.
int level_1_to_0_tqd(qql_query *query, const tqd *data, tqd_engine *engine);
// The same route from the extracted fact on: its predicate and arguments. 0.
int convert_fact_tqd(qql_query *query, const char *predicate, const std::vector<tis_fact_arg> &args, const tqd *data,
                     tqd_engine *engine);

// The "FSO[" text of an automaton: "NB_STATES=" N ";", then per state "(STATE=" s ",TYPE="
// t "):" and its transitions "-" QUOTE WORD QUOTE ":" b1 ":" b2 "->" target ";", then "]".
// WORD is band 0's text, lower-cased unless it is its own upper-case form; a double quote or
// a backslash in it is escaped with "\". Missing bands read 0. out is replaced. 1.
int write_fso_text_tis_router(std::string *out, fso *automaton);
