// fpat_build: the phrase matcher builders. Every ordinary matcher ends here: from a
// dictionary automaton of its entries, the forward automaton with its failure table (an
// Aho-Corasick machine whose states are pairs of a dictionary state and a failure state)
// and the reversed automaton that finds where an occurrence starts. Builds from strings,
// regular expressions and sorted entry streams, attaching a tokenizer, and compaction
// into the direct-access forms. Builds run once, in one thread; the matchers they give
// are read-only afterwards.
#pragma once

#include <cstdint>

struct case_semantic;
struct d_strings;
struct dl_tab;
struct fpat;
struct fso;
struct tokenizer_o;

constexpr int32_t FPAT_ENTRY_TYPE = 5;   // final type of entries added from strings

// Builds from automata. The dictionary stays the caller's. Null after an error of the
// automaton operations or when memory ran out.
// A new matcher (use count 0) with forward, fail, fail_count and reversed.
fpat *build_fpat(fso *dictionary);
// build_fpat over a copy of the dictionary with its labels lowered; case_insensitive set.
fpat *build_fpat_insensitive(fso *dictionary);
// The forward automaton of a one-band dictionary; fail receives each forward state's failure
// state and *count the forward state count. A dictionary marked acyclic goes to the acyclic
// variant. A dictionary without states gives an empty automaton and a count of 0. On a
// cycle, whose exact machine would be infinite, a state as deep as the dictionary has states
// is shared with the first forward state of its dictionary state. Null after "A phrase
// matcher is built from an automaton of one band, not %u\n" or an automaton error.
fso *build_forward_fso_fpat(dl_tab *fail, uint32_t *count, fso *dictionary);
// The same, sharing forward states through the pair table alone; a dictionary not marked
// acyclic goes to the general variant.
fso *build_forward_fso_fpat_acyclic(dl_tab *fail, uint32_t *count, fso *dictionary);

// Builds from sorted entry streams. An iterator gives the next entry (NUL-terminated) and
// writes its final type (nonzero), or gives null at the end; it moves *cursor (0 before the first
// call) itself. The forward one gives the entries, the backward one the entries read
// backwards, each in ascending byte order; an unsorted entry is refused by the dictionary
// builder ("List not sorted: ..."). flag: 1 for AT_L13 dictionaries, passed on unchanged.
using fpat_entry_iterator = const char *(*)(uint32_t *cursor, int32_t *type, void *state);
fpat *inc_build_from_iterator_fpat(fpat_entry_iterator forward, fpat_entry_iterator backward, void *state, int flag);

// Builds from strings: every entry gets the final type 5. Null after an error.
fpat *build_from_str_fpat(const char *entry);
fpat *build_from_str_fpat_insensitive(const char *entry);   // entry lowered; case_insensitive set
fpat *build_from_multiple_str_fpat(uint32_t count, d_strings *entries);   // the first count entries
fpat *build_from_multiple_str_fpat_insensitive(uint32_t count, d_strings *entries);

// Builds from a regular expression (no options). Null when it does not compile.
fpat *build_regex_fpat(const char *regex);
// The expression lowered outside "(?$...)" groups, whose file names keep their case.
fpat *build_regex_fpat_insensitive(const char *regex);
// The folded text build_regex_fpat_insensitive compiles, written over out (NUL-terminated,
// as long as regex plus one byte).
void fold_regex_fpat(char *out, const char *regex);

// Attaches a tokenizer and a case-semantics table (either may be null), releasing those the
// matcher held (owner 0). The matcher takes over the caller's uses: no count is raised.
void add_tkzo_fpat(fpat *matcher, tokenizer_o *tokenizer, case_semantic *semantic);

// Compaction. An AT_L13 forward automaton is compiled into the direct-access form with its
// failure table renumbered; an AT_L13 reversed automaton becomes, with numbering set, a
// word-numbering transducer (entries numbered in byte order), else a direct-access
// automaton. Other representations stay. The matcher's reversed automaton afterwards, or
// null when a conversion failed (the matcher then keeps the automata it had).
fso *at_l13_at_dir_13_fpat(fpat *matcher, int numbering);
fso *atd_fpat(fpat *matcher);   // without numbering
