// rux_simple_protocol: the plain request protocol of one query per line. So far only its
// splitter of a query text into OR terms, which FSEARCH type groups share.
#pragma once

#include <cstdint>

struct d_strings;
struct dl_tab;

// OR-term kinds.
constexpr int32_t RUX_OR_TERM_WORD = 0;
constexpr int32_t RUX_OR_TERM_PHRASE = 1;
constexpr int32_t RUX_OR_TERM_OPERATOR = 2;

// Splits text into its OR terms: words (letters, digits, "-"), phrases between "^" (without
// the marks) and operator groups opened and closed by "&", "|" or "!" (with the marks).
// terms and kinds are emptied and filled from index 0. The number of terms; 0 when a mark
// is left open or memory ran out.
uint32_t get_or_terms_rux_simple_protocol(d_strings *terms, dl_tab *kinds, const char *text);
