// query_speller: the index engine's use of the query speller (zedaziz/query_speller). An
// index loaded with -speller_config holds the speller, shared by every worker; each
// worker's query engine record holds its own speller engine, result and context, made on
// its first spelled query and given back with the record.
#pragma once

#include <cstdint>

#include "zedaziz/query_speller/query_speller.h"   // load_txt_query_speller, rm_query_speller

struct d_string;
struct rux;
struct rux_engine;

constexpr char RUX_SPELLING_KEY[] = "en";   // the speller key every query is spelled with
// A request line may carry a megabyte of query: past this many words the query is not
// spelled, so one request cannot buy a suggestion search for each of its many words.
constexpr uint32_t RUX_SPELLING_MAX_WORDS = 64;

// The query text with each incorrect word that has a suggestion replaced by its first
// suggestion, in out (NUL-ended). 1 when a word was replaced; 0, with the text copied
// unchanged, when none was, when the index has no speller, without an engine, when the
// text has more than RUX_SPELLING_MAX_WORDS words (runs between blanks) or when memory ran
// out.
int check_spelling_rux(d_string *out, const char *text, rux *index, rux_engine *engine);
// The index's speller given back (null passes).
void release_query_speller_rux(query_speller *speller);
// The worker's speller engine, result and context given back; the fields become null.
void release_speller_parts_rux_engine(rux_engine *engine);
