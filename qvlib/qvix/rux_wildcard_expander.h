// rux_wildcard_expander: the precomputed expansions of wildcard terms, stored as P.expo.
// Only its life with the loaded index is here so far: loading gives none, so wildcard
// terms are expanded at query time.
#pragma once

#include <cstdint>

struct rux_wildcard_expander;

// The expander of P.expo, or null when it is absent or cannot be read.
rux_wildcard_expander *load_rux_wildcard_expander(const char *path);
void rm_rux_wildcard_expander(rux_wildcard_expander *expander, int32_t owner);   // null passes through
