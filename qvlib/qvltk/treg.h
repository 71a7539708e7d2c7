// treg: the regular-expression compiler. A pattern is parsed by the toolkit's own LR parser
// with the built-in expression language (treg_lang.h), the actions build a syntax tree
// (treg_tree.h), and the tree becomes a deterministic, not minimised, byte automaton
// (treg_build_nfa.h) of the AT_L13 representation. Also: expression rules of lexers and
// files of one expression per line. Contexts are shareable; engines, their records, trees
// and automata belong to one thread.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "qvltk/treg_context.h"

struct at_l13;
struct d_string;
struct fpat;
struct fso;
struct tlex_builder;
struct treg_tree;
struct ty;
struct ty_engine;

constexpr int32_t TREG_FILE_HEADER = 106;
constexpr int32_t TREG_FILE_TYPE = 543;   // a saved automaton: 106, 543, then the automaton
constexpr uint32_t TREG_MINIMISE_EVERY = 100;   // expression files: lines united between minimisations
// Deepest group nesting a compilation takes: expressions come from outside files, and one
// line must not hold a build for long.
constexpr uint32_t TREG_MAX_NESTING = 2000;

// One compilation; pooled by an engine.
struct treg {
    uint32_t count;
    int32_t owner;
    int32_t pattern_set;    // 1 after set_pattern_treg, 0 after clear_treg
    int32_t determinised;   // 1 once nfa_to_dfa_treg ran
    d_string *pattern;
    treg_tree *tree;
    fso *automaton;         // the result; owned
    fpat *phrases;          // optional phrase matcher; owned
};

// Per-thread scratch: pooled records, the language's grammar (built on first use) and the
// parser's state.
struct treg_engine {
    uint32_t count;
    int32_t owner;
    std::vector<treg *> *pool;
    std::vector<uint8_t> *in_use;
    ty *grammar;            // one use held, or null until first needed
    ty_engine *parser;
};

// A placeholder store of compiled expressions: nothing is ever stored or found.
struct treg_rep {
    uint32_t count;
    int32_t owner;
    uint32_t word;
};
treg_rep *init_treg_rep();
void set_read_only_treg_rep(treg_rep *rep);
fso *lookup_treg_rep(treg_rep *rep, const char *pattern);   // always null
void rm_treg_rep(treg_rep *rep, int32_t owner);

// Engines. Constructors give null without memory.
treg_engine *init_treg_engine();
void rm_treg_engine(treg_engine *e, int32_t owner);
treg *get_reg_treg_engine(treg_engine *e);                 // a free pooled record, cleared, or a new one
void release_reg_treg_engine(treg_engine *e, treg *r);     // free again; its automaton released
ty *get_ty_treg_engine(treg_engine *e);                    // the grammar, built on first use; null after an error
// Gives the engine a grammar already built (one use taken), in place of building its own.
void set_ty_treg_engine(treg_engine *e, ty *grammar);
ty_engine *get_ty_engine_treg_engine(treg_engine *e);      // the parser state: its last error

// Steps, for callers that drive a record themselves.
treg *init_treg();
void rm_treg(treg *r, int32_t owner);
void clear_treg(treg *r);
int set_pattern_treg(treg *r, const char *text);           // 1, or 0 without memory
// Parse, then tree to automaton, then determinisation: 1, or 0 when a step failed.
int compile_treg(treg *r, const treg_context *c, treg_engine *e);
int parse_pattern_treg(treg *r, treg_engine *e);           // 0 unless a pattern is set and parses
int tree_to_nfa_treg(treg *r, const treg_context *c);      // 1, or 0 when the tree does not compile
int nfa_to_dfa_treg(treg *r);                              // 1; nothing again once determinised
int compile_nfa_treg(treg *r);                             // nothing to do: 1
int compile_fpat_treg(treg *r);                            // nothing to do: 1
int match_str_treg(treg *r, const char *text);             // 0

// The deepest group nesting of a pattern, as the language reads it: escaped bytes, class
// bodies and "(?$...)" paths open no group. Unbalanced closings count as none.
uint32_t nesting_depth_treg(const char *pattern);

// Compiling. Each answers an automaton the caller owns (rm_fsobject), or null when the
// pattern does not parse (the parse error stays in the engine's parser; nothing printed) or
// does not compile (its error raised; nested deeper than TREG_MAX_NESTING: "Regular
// expression nested too deeply", before any parsing). A null context means no option (file inclusion
// off); a null engine, a fresh one freed before returning. rep is always null.
fso *regex_to_fso_treg(const char *pattern, treg_rep *rep, const treg_context *c, treg_engine *e);
// The same on the pattern lowercased, except the byte after a backslash and "(?$...)" paths.
fso *regex_to_fso_treg_insensitive(const char *pattern, treg_rep *rep, const treg_context *c, treg_engine *e);
// The bare automaton (the caller's, rm_at_l13), or null.
at_l13 *regex_to_at_l13_treg(const char *pattern, treg_rep *rep, const treg_context *c, treg_engine *e);
// Compiles with defaults and writes 106, 543 and the automaton: 1, or 0 (nothing written
// when the pattern does not compile).
int regex_to_stream_treg(const char *pattern, FILE *stream);
int regex_to_file_treg(const char *pattern, const char *path);
int regex_to_stream_treg_insensitive(const char *pattern, FILE *stream);
int regex_to_file_treg_insensitive(const char *pattern, const char *path);
// 1 when the pattern parses with the engine's grammar (no tree built), else 0.
int syntax_check_treg(const char *pattern, treg_engine *e);
// The lowercased copy regex_to_fso_treg_insensitive compiles.
void lowercase_pattern_treg(d_string *out, const char *pattern);

// The union of the expressions of a file (one per line, empty lines skipped), minimised
// and pruned every 101 lines. Null when the file does not open or holds no expression, and
// after "regex error: %s" (code 0) for a line that does not compile: the whole file is
// refused, nothing is kept.
fso *build_regex_fso_treg(const char *path);

// Adds an expression rule to a lexer state: every final state of the compiled expression
// gets the rule's final type, and the automaton joins the state's rules (the earlier rule
// wins where both end on the same text). 1, or 0 when the expression does not compile
// ("Regular expression rule \"%s\" does not compile\n", code 0; the lexer state is
// unchanged) or the state is unknown.
int add_regex_tlex_builder(tlex_builder *b, uint32_t state, const char *pattern, uint32_t next_state,
                           const char *name, const char *output, treg_engine *e);
