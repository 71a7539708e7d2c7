// rux_wildcard_expander: the precomputed expansions of wildcard words, a dictionary
// automaton of an index's words stored as P.expo. It is built from a word list, loaded with
// the index, matched against '*' patterns and united when two indexes are. Query evaluation
// does not use it: it expands over the loaded word tables, a prefix pattern from the
// tables' words in text order (kept per thread), any other with a regular expression.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_strings;
struct dl_tab;
struct fso;
struct rux;
struct rux_engine;

constexpr int32_t RUX_EXPANDER_FILE_VERSION = 1;   // file header version
constexpr int32_t RUX_EXPANDER_TYPE = 875987;      // file type and record type code
constexpr int32_t RUX_EXPANDER_VERSION = 1;        // record version
// The engine's default maximum of words one wildcard stands for.
constexpr uint32_t RUX_MAX_WILDCARD_EXPANSIONS = 50;

struct rux_word_orders;   // per-thread word orders of the tables prefixes were looked up in

struct rux_wildcard_expander {
    int32_t count;    // 0 when created; 1 after reading or union
    int32_t owner;    // 0
    fso *automaton;   // the dictionary of words
};

rux_wildcard_expander *init_rux_wildcard_expander();   // empty record; null when no memory
// Nothing when owner differs from the record's; below 2 uses frees the automaton and the
// record, otherwise one use less. Null passes through.
void rm_rux_wildcard_expander(rux_wildcard_expander *expander, int32_t owner);

// Sorts the word list at path into path + ".a0" (left in place; unique lines) and builds
// the dictionary of its lines (fields separated by ','). Null when it cannot be built.
rux_wildcard_expander *build_from_word_list_rux_wildcard_expander(const char *path);

// P.expo: int32 1, 875987 (file header), then the record: int32 875987, int32 1, then the
// automaton's type code and representation.
int write_rux_wildcard_expander(FILE *file, const rux_wildcard_expander *expander);   // 1, or 0 on a write error
// 1; 0 when path cannot be opened (nothing written) or on a write error.
int save_rux_wildcard_expander(const char *path, const rux_wildcard_expander *expander);
// The record after the file header (use count 1), or null after "Incorrect file type\n",
// "Unknown version\n" (code 0) or the automaton reader's error.
rux_wildcard_expander *read_rux_wildcard_expander(FILE *file);
// The expander of P.expo; null silently when the file cannot be opened, after "Unknown file
// type in %s.\n" (code 0) for another file, or after the reader's errors.
rux_wildcard_expander *load_rux_wildcard_expander(const char *path);

// Adds to out, in dictionary order, the words matching pattern ('*' any sequence, '?' one
// letter; lower-cased first), at most limit of them. The number added.
uint32_t expand_string_rux_wildcard_expander(d_strings *out, const char *pattern, uint32_t limit,
                                             rux_wildcard_expander *expander);

// A dictionary of the words of both. One side null: the other, one use more (null when
// both are). Otherwise a new expander (use count 1); null when the union or pruning fails.
rux_wildcard_expander *union_rux_wildcard_expander(rux_wildcard_expander *a, rux_wildcard_expander *b);

// The word numbers of index's word tables in which the regular expression pattern finds a
// match, in word-number order, Boolean field terms ("stbt-", "xybt-") left out, at most
// RUX_MAX_WILDCARD_EXPANSIONS of them; out is overwritten from entry 0 and grown as needed.
// A set of more than two components raises "pcre_expand_string_to_term_ids_rux_wildcard_expander:
// only main/builder index set is supported" (code 0) and gives 0; a pattern that does not
// compile matches nothing. The pattern runs under the request limits of pcre_matcher: one
// that reaches them raises the matcher's "... limit exceeded in pattern ..." text (code 0)
// and gives 0. engine may be null.
uint32_t pcre_expand_string_rux_wildcard_expander(dl_tab *out, const char *pattern, rux *index, rux_engine *engine);
// The same with the maximum given (0: no word at all).
uint32_t pcre_expand_string_limit_rux_wildcard_expander(dl_tab *out, const char *pattern, rux *index,
                                                        uint32_t limit);
// The same words in the same order as pcre_expand_string_limit_rux_wildcard_expander, errors
// included. A prefix pattern, "^" then literal characters (escaped punctuation included) then
// ".*" or ".*$", runs no regular expression: it takes the range of the prefix in the tables'
// words in text order, which engine keeps from the second such look-up of an unchanged table
// on (null engine: the words are scanned in number order).
uint32_t expand_term_ids_rux_wildcard_expander(dl_tab *out, const char *pattern, rux *index, uint32_t limit,
                                               rux_engine *engine);

// The engine's word orders (rux_engine.word_orders). init_ gives an empty record or null
// when no memory; free_ releases every order it holds (null passes).
rux_word_orders *init_rux_word_orders();
void free_rux_word_orders(rux_word_orders *orders);
