// The pattern automata of the pattern-data build: a GRAMMAR pattern's network and minimal
// automaton, its bracket tables, a normaliser's recogniser turned into a pattern over the
// token and tag stream, and the union of one level's automata that says at each final state
// which patterns end there.
#pragma once

#include <cstdint>

struct alph_o;
struct d_string;
struct dl_tab;
struct fso;
struct rtn;

// Both outputs set, or both null on failure ("Unable to open %s.", "Syntax error in %s.",
// or the services' own messages).
void builds_rtn_and_fso(rtn **network, fso **automaton, alph_o *tags, fso *lex_syntax, const char *grammar_path,
                        const char *root);
// The bracket-flag bytes and bracket-pair table of a network's automaton.
void compute_label_type(d_string *flags, uint32_t *flags_length, dl_tab *pairs, uint32_t *pairs_length,
                        fso *automaton);
// A new deterministic automaton: every token of the recogniser preceded by "#w", "_YEAR"
// spelled "##" "digit" "year" "?". Null on failure.
fso *modify_match_pattern_noramlizer(fso *recogniser);
// The level automaton (direct-access form) of automata[0..count-1] (null entries skipped);
// runs: pattern indexes ascending, each run ended by TX_LIST_END; starts[t] is where the run
// of final type t begins (starts[0] = 0). Null on failure.
fso *combine_match_fso(dl_tab *runs, uint32_t *runs_length, dl_tab *starts, uint32_t *starts_length,
                       fso *const *automata, uint32_t count);
