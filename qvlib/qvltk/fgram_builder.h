// fgram_builder: the phrase grammar builder. Reads a small grammar file (a root line, then
// rules "*N = item item ..." over nonterminals "*", outputs "@" and terminals), keeps its
// symbols and rules, and expands them into the two-band language automaton (symbol, value).
// Outputs mark sub-phrases: their opening and closing markers surround the output's
// nonterminal in the automaton, for the grammar matcher builds of fpat_match_fgram.h.
// Grammars are not recursive: a nonterminal that reaches itself is refused, and so is a
// language whose expansion outgrows the builder's state limit. One thread builds.
#pragma once

#include <cstdint>
#include <cstdio>

struct alph_o;
struct d_string;
struct dl_tab;
struct dl2_tab;
struct fso;
struct tvf;

constexpr uint32_t FGRAM_SYMBOL_ROOM = 100;            // room of the dictionary alphabets
constexpr uint32_t FGRAM_STATE_LIMIT = 1000000;        // default bound of the expanded automaton
constexpr int32_t FGRAM_VALUE_LIMIT = 99999999;        // values are kept below the list sentinels
constexpr uint32_t FGRAM_SEQUENCE_END = 100000001;     // ends each row of output_sequences

struct fgram_builder {
    uint32_t count;              // use count
    int32_t owner;               // owner tag
    alph_o *symbols;             // symbol alphabet (dictionary; the empty name is symbol 0)
    alph_o *values;              // value alphabet (integers)
    uint32_t symbol_count;       // symbols entered through add_symbol_fgram_builder, symbol 0 included
    dl_tab *is_terminal;         // one cell per symbol: 1 for a terminal (symbol 0 included)
    dl_tab *is_output;           // one cell per symbol: 1 for an output ("@")
    dl_tab *output_nonterminal;  // output symbol to the number of its nonterminal
    int32_t root;                // root symbol, QV_NONE before the root line is read
    int32_t root_value;
    uint32_t rule_count;
    dl_tab *rule_lhs;            // per rule, its left-hand symbol
    dl_tab *rule_length;         // per rule, its number of items
    dl2_tab *rule_items;         // per rule, (symbol, value) pairs
    dl_tab *symbol_rule_count;   // per symbol, its number of rules
    dl2_tab *symbol_rules;       // per symbol, its rule numbers in file order
    fso *language_automaton;     // set by build_fso_fgram_builder (one use held)
    int32_t language_letters;    // 1 when language_automaton reads bytes, 0 when symbols
    int32_t transducer_built;    // 1 once build_transfso_fgram_builder has run
    fso *transducer;             // set by the transducer build (one use held)
    int32_t empty_output;        // number of the output name "1"
    alph_o *output_alphabet;     // output names: markers, and "1" right after the empty name
    dl2_tab *output_sequences;   // per output-sequence number, output names ended by FGRAM_SEQUENCE_END
    uint32_t output_sequence_count;
    uint32_t output_uses;        // names beginning with "@" entered, repeats included
    dl_tab *spare_table;         // created empty, never filled (the matcher carries it)
    dl_tab *is_marker;           // per symbol: 1 for an opening or closing marker
    dl_tab *marker_close;        // opening marker to its closing marker
    dl_tab *marker_open;         // closing marker to its opening marker
    dl_tab *marker_output;       // marker symbol to its output-alphabet number
    dl_tab *output_marker;       // output-alphabet number to its marker symbol
    uint32_t state_limit;        // states the expansion may make (FGRAM_STATE_LIMIT at first)
};

// Life cycle. The release does nothing unless owner matches the builder's tag; at a use
// count of 0 or 1 it frees everything the builder holds (alphabets, tables, the language
// automaton, the transducer, the output alphabet and the marker tables), else it lowers
// the count.
fgram_builder *init_fgram_builder();                   // empty; null when memory ran out
void rm_fgram_builder(fgram_builder *builder, int32_t owner);   // null passes

// Reading a grammar. Line 1 holds "ROOT=*name" with an optional "/value"; later lines that
// begin with "*" are rules, other lines are ignored. A new builder (use count 0), or null:
// for an empty file (error, when given, then says so), after "No root defined.\n", "wrong
// format for root\n", "Value %ld out of range in line %u\n" or when memory ran out.
fgram_builder *load_from_tvf_fgram_builder(tvf *reader, d_string *error);
// Null after "Unable to open %s." or, when reading gave no builder, "%s." with the reason.
fgram_builder *load_from_file_fgram_builder(const char *path, d_string *error);

// Symbols and rules.
void skip_spaces_fgram_builder(const char **cursor);   // past bytes 32
// The name's symbol, entered when new (an "@" name enters its "*" nonterminal too);
// QV_NONE when memory ran out.
uint32_t add_symbol_fgram_builder(fgram_builder *builder, const char *name);
// The new rule's number; items holds count (symbol, value) pairs. QV_NONE when memory ran out.
uint32_t add_rule_fgram_builder(fgram_builder *builder, uint32_t lhs, uint32_t count, const int32_t *items);
int output_label_fgram_builder(uint32_t symbol, const fgram_builder *builder);        // is_output
int nonterminal_label_fgram_builder(uint32_t symbol, const fgram_builder *builder);   // 1 for a nonterminal
uint32_t nb_rules_nt_fgram_builder(uint32_t symbol, const fgram_builder *builder);
// Copies the index-th rule of the symbol as (symbol, value) pairs into out; its item count,
// 0 when there is no such rule.
uint32_t get_rule_nt_fgram_builder(dl_tab *out, uint32_t symbol, uint32_t index, const fgram_builder *builder);
int get_root_fgram_builder(int32_t *root, int32_t *value, const fgram_builder *builder);   // 1

// The language automaton: the grammar expanded from the root, determinised, minimised and
// pruned. With use_letters 1 and no output in the grammar, band 0 holds the first byte of
// each terminal's name; otherwise the symbols themselves. Kept when one is built already
// (1 then). 1, or 0 after "No root defined.\n", "The nonterminal %s reaches itself\n",
// "The language of the grammar exceeds %u states\n", "The marker %s of the output %s is
// a symbol of the grammar\n" or an automaton error.
int build_fso_fgram_builder(fgram_builder *builder, int use_letters);

// Readable dump: "BUILDER fso", the language automaton and its paths; with a transducer,
// its states and transitions.
void display_fgram_builder(FILE *file, fgram_builder *builder);
void display_fgram_builder_std(fgram_builder *builder);
