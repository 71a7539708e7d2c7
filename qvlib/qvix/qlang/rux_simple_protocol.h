// rux_simple_protocol: the plain one-line request protocol. So far its three query-text
// splitters, which the default protocol's type groups and the operator iterators use too.
#pragma once

#include <cstdint>

struct d_strings;
struct dl_tab;

// Term kinds given by the splitters.
constexpr int32_t RUX_SIMPLE_TERM_WORD = 0;
constexpr int32_t RUX_SIMPLE_TERM_PHRASE = 1;
constexpr int32_t RUX_SIMPLE_TERM_OPERATOR = 2;

// Splits text into OR terms from index 0 of terms and kinds: words of ASCII letters, digits,
// '-' and the bytes of characters beyond ASCII (the index's tokenizer cuts and lowers a word
// when it is parsed, so a word of another script is not lost here); a phrase between two
// '^' (marks left out, kind 1); an operator group opened by '&', '|' or '!' up to its
// closing mark (marks kept, kind 2). The number of terms; 0 when a mark is left open (or
// when memory ran out).
uint32_t get_or_terms_rux_simple_protocol(d_strings *terms, dl_tab *kinds, const char *text);
// The number of iterators the splitter and the operator groups would make of text: its
// words, phrases and operator groups, at any depth. One pass, nothing allocated: a request
// is weighed with it before its terms are made.
uint32_t count_terms_rux_simple_protocol(const char *text);
// Web-style text: with '+' or '-' items, one operator term "&<required and excluded> |<plain> |&";
// without them, each quoted phrase a phrase term and each word a word term.
uint32_t get_simple_or_terms_rux_simple_protocol(d_strings *terms, dl_tab *kinds, const char *text);
// Terms separated by spaces; '^' opens and closes a phrase (marks left out) in which spaces
// belong to the term.
uint32_t get_or_terms_rux_simple_protocol_without_bool(d_strings *terms, dl_tab *kinds, const char *text);
