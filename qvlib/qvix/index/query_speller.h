// query_speller: the spelling corrector of query text, as the index engine holds it. The
// corrector itself is not part of this library yet: loading gives none, so an index
// configured with a speller loads without one.
#pragma once

struct d_string;
struct query_speller;
struct rux;
struct rux_engine;

// A speller from its text configuration, or null.
query_speller *load_txt_query_speller(const char *path);
void rm_query_speller(query_speller *speller);   // null passes through

// The query text with each word the index's query speller has a suggestion for replaced by
// its first suggestion, in out (NUL-ended). 1 when a word was replaced, else 0. Until the
// query speller can suggest, every text comes back unchanged.
int check_spelling_rux(d_string *out, const char *text, rux *index, rux_engine *engine);
