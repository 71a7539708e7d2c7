// vterm_wildcard: query terms with wildcards made into ordinary iterator trees. A term is a
// word, a phrase, or an OR of the words of the index a glob or regular expression matches
// (at most the engine's maximum of them); a parsed wildcard term adds ordered compounds.
// The words are found over the index's word tables: a prefix by its range in text order, any
// other pattern by the regular-expression search.
#pragma once

#include <cstdint>

#include "qvix/query/vterm.h"

struct parsed_wildcard_term;
struct parsed_wildcard_term_engine;

constexpr uint32_t VTERM_WILDCARD_DEFAULT_EXPANSION_DIST = 0;   // -wildcard_expansion_dist
constexpr uint32_t VTERM_WILDCARD_DEFAULT_MAX_EXPANSIONS = 50;  // -max_wildcard_expansions

// The worker's settings come from its engine: the parsed-term pool (`wildcard_parser`), the
// expansion distance of a compound's parts and the most words one wildcard stands for; a
// null engine expands with the defaults and cannot parse compounds.

// Every iterator filled or created here is given constraints (when not null) and, when field
// is not QV_NONE, that field constraint; new iterators come from pool. A wildcard matching no
// word gives a word of term QV_NONE, which never matches.

// The term text: "^..." is a regular expression as written; a text with an unescaped '*' a
// glob over words; any other text a word or phrase (braces keep their case). 1, or 0 when
// memory ran out or the request has no wildcard expansions or terms left (raised: each
// expansion counts against the engine's request bounds, its words as terms).
int expand_vterm(vterm *v, const char *text, uint32_t field, vterm_set *pool, const rux_constraints *constraints,
                 rux *index, rux_router *router, rux_engine *engine);
// The text through the wildcard term parser: 0 when done, 1 when the parser refuses it (v is
// then untouched).
int parse_wildcard_vterm(vterm *v, const char *text, uint32_t field, vterm_set *pool,
                         const rux_constraints *constraints, rux *index, rux_router *router, rux_engine *engine);
// One parsed term into v; the number of words it stands for (compound distances add them).
// A compound one of whose parts can match nothing matches nothing itself.
uint32_t parsed_wildcard_term_to_vterm(vterm *v, const parsed_wildcard_term *term, uint32_t field, vterm_set *pool,
                                       const rux_constraints *constraints, rux *index, rux_router *router,
                                       rux_engine *engine);
