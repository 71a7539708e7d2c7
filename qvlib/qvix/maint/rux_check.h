// rux_check: the diagnostics over a built index (the structural check, the date-order
// check, the inclusion of one index in another). Checks print what they find and carry on;
// only the conditions named below end the process. The per-term accessors and the
// document-table summary they rest on are the index source's (rux_source.h), the spelling
// pass the query speller's (query_speller.h).
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvix/index/query_speller.h"   // check_spelling_rux
#include "qvix/index/rux_source.h"      // get_ft_rux, get_last_doc_for_term_rux, compute_doc_garbage_break_rux

struct d_string;
struct rux;
struct rux_engine;

// The structural check of the term tables, skip pairs, postings and document table; one
// line per finding on out. 1. The second form writes to standard output.
int check_without_context_to_rux(FILE *out, rux *index);
int check_without_context_rux(rux *index);

// 1 when the virtual documents are in ascending date order, else 0 with the URL and date of
// the first one out of order. A stored date-sorted boundary that disagrees ends the process
// with status 1 after "wrong garbage break\n".
int is_date_sorted_rux(d_string *url, uint32_t *date, const rux *index);

// 1 when index second is contained in index first: its URLs, documents with their fields and
// dates, Boolean terms and every occurrence of every term. Non-local indexes end the process
// with status 1 ("can't do this operation on non-local index\n" on standard output);
// malformed postings too ("data corrupt\n"). engine may be null.
int inclusive_check_rux(const rux *first, const rux *second, rux_engine *engine);

// The postings checked against the context file of an index of context level 2: every token
// of every context must be an occurrence of its term at its position in the document as the
// build counts them (the first token of a context shares the position of the previous
// context's last token), except the virtual document's Boolean terms, which are never
// posted; and the skip pairs must point at the postings the walk reaches. Findings on out,
// progress ("doc/count") on standard error. 1. The second form writes to standard output.
int check_to_rux(FILE *out, const rux *index);
int check_rux(const rux *index);

