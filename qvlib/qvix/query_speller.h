// query_speller: the spelling corrector of query text, as the index engine holds it. The
// corrector itself is not part of this library yet: loading gives none, so an index
// configured with a speller loads without one.
#pragma once

struct query_speller;

// A speller from its text configuration, or null.
query_speller *load_txt_query_speller(const char *path);
void rm_query_speller(query_speller *speller);   // null passes through
