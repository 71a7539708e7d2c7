// Parsing into a parse DAG: an Earley parser over a grammar (rtn) and an input automaton
// (a sentence or a lattice, at_l44) whose result is one automaton holding every parse:
// each path spells a parse tree in bracketed form (open letter, children, close letter;
// the input letters as leaves). Item sets are closures of one kernel item, interned, so
// equal closures are expanded once; a backward pass over the items' back pointers writes
// the DAG. Item sets, back pointers, stacks and configurations grow as needed; the counts
// of sets, configurations and stack depth are bounded by the engine's limits (a grammar
// with unit cycles has infinitely many parses), past which the parse stops with an error.
// The input must be over the grammar's alphabet (parse_string_rtn makes it so; else
// unify_alph_rtn). Right sides that read nothing (empty rules) are not completed.
#pragma once

#include <cstdint>
#include <cstdio>

struct alph_o;
struct at_l44;
struct d_string;
struct dl_tab;
struct rtn;
struct rtn_l44;

constexpr uint32_t EARLEY_SELF = 100000003;   // origin mark: the set that holds the item

struct earley_limits {
    uint32_t max_sets = 1000000;             // item sets of one forward pass
    uint32_t max_configurations = 1000000;   // states of the DAG
    uint32_t max_stack = 10000;              // open constituents on one backward path
};

struct earley_rtn_engine;

// One engine per thread, reused across parses. alph is kept for the caller's convenience
// (one use taken when its owner is 0), null allowed.
earley_rtn_engine *init_earley_parse_dag_rtn_engine(alph_o *alph);
void clear_earley_parse_dag_rtn_engine(earley_rtn_engine *e);
void free_earley_parse_dag_rtn_engine(earley_rtn_engine *e);
void set_limits_earley_parse_dag_rtn_engine(earley_rtn_engine *e, const earley_limits &limits);

// A new at_l44 over the input's alphabet holding every parse (no state: no parse), or
// null after a limit's error ("The parse needs more than %u %s\n", code 0). The end
// marker "$" is added to the input in place. map, when given, gets per DAG state the input
// state of the first item of its set.
at_l44 *earley_parse_dag_rtn(at_l44 *input, const rtn *grammar, dl_tab *map);
// The same into result with the caller's engine; add_end 0 when the input already ends
// with "$". 1 with at least one parse, 0 without, -1 after a limit's error (result empty).
int earley_parse_dag_rtn_buff(at_l44 *result, at_l44 *input, const rtn *grammar, earley_rtn_engine *e, int add_end,
                              dl_tab *map);
at_l44 *earley_parse_dag_rtn_l44(at_l44 *input, rtn_l44 *grammar);
int earley_parse_dag_rtn_l44_buff(at_l44 *result, at_l44 *input, rtn_l44 *grammar, earley_rtn_engine *e, int add_end);

// A new final state; every final state becomes non-final with a transition labelled end to it.
void add_dollar_for_parse(at_l44 *a, uint32_t end);

// The text cut at spaces into a sentence over the grammar's alphabet, parsed; every parse
// as one line "letter:letter:..." (paths of the DAG, "/" between bands) into out, lines
// separated by "\n". The number of parses (0 after a limit's error, raised).
uint32_t parse_string_rtn(d_string *out, const char *text, const rtn *grammar);
uint32_t parse_string_rtn_l44(d_string *out, const char *text, rtn_l44 *grammar);

// Each line of in cut at separator into letters and parsed; the parses' paths, or
// "NO PARSE.\n", written to out. With seed, the outer brackets are relabelled (to_pdt_seed).
void earley_parse_file_rtn(FILE *out, FILE *in, const rtn *grammar, char separator, int seed);

// The transitions leaving state 0 labelled first_open get new_open; those labelled
// last_close into a final state get new_close. Old letters looked up, new ones added.
void to_pdt_seed(at_l44 *dag, const char *first_open, const char *last_close, const char *new_open,
                 const char *new_close);
void to_pdt_seed_num(at_l44 *dag, uint32_t first_open, uint32_t last_close, uint32_t new_open, uint32_t new_close);
