// query_syntax_conversion: squery to BSEARCH, mipoquery to BSEARCH and mipoquery to squery.
// Required and excluded terms restrict every optional one the way the simple query builds
// its iterator tree: OR(AND(optional, R...)..., then R once more), R being the required
// terms and NOT of the excluded ones. Trees come from the caller's pool; nothing is shared.
#pragma once

#include <cstdint>

struct parsed_bsearch;
struct parsed_bsearch_engine;
struct parsed_mipoquery;
struct parsed_squery;

// The root (never null but when memory ran out). Raw terms carry over; the squery's own
// escapes of "+" and "-", which BSEARCH terms neither need nor lex, lose their backslash.
parsed_bsearch *convert_squery_to_bsearch(const parsed_squery *squery, parsed_bsearch_engine *pool);
// The root, or null for an empty PLUS node, a node of type 0 or one of no known type.
parsed_bsearch *convert_mipoquery_to_bsearch(const parsed_mipoquery *node, parsed_bsearch_engine *pool);
// 1 when node is a term, a marked term or a list of those, with squery emptied and filled;
// 0 otherwise, with squery left empty.
int convert_mipoquery_to_squery(const parsed_mipoquery *node, parsed_squery *squery);
