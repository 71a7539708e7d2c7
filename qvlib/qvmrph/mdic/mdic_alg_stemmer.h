// mdic_alg_stemmer: the rule-based stemmer without a dictionary, an ordered list of prefix
// and suffix operators, each removing a known pattern and putting a replacement in its place.
// It runs operator after operator, or compiled into two automata that find the longest
// prefix and the longest suffix in one pass. Hosts reach it; nothing inside calls it. Its
// evaluation against a dictionary lives in mdic_alg_eval.
#pragma once

#include <cstdint>
#include <cstdio>

struct at_dir_13;
struct d_string;
struct d_strings;
struct dl_tab;

constexpr int32_t MDIC_ALG_TYPE = 23438909;   // the record's type word and file type
constexpr int32_t MDIC_ALG_VERSION = 1;
constexpr int32_t MDIC_ALG_MIN_STEM = 3;      // letters an operator leaves at least, at creation

// Operator kinds, one byte each in op_types.
constexpr unsigned char MDIC_ALG_PREFIX = 1;
constexpr unsigned char MDIC_ALG_SUFFIX = 2;

struct mdic_alg {
    int32_t count;                 // use count
    int32_t owner;                 // owner tag
    int32_t min_suffix_stem;       // a suffix operator needs a word this many letters longer than its pattern
    int32_t min_prefix_stem;       // the same for prefix operators
    int32_t n_ops;                 // number of operators
    d_strings *op_lines;           // per operator, its whole configuration line
    d_strings *patterns;           // per operator, the prefix or suffix matched
    d_strings *replacements;       // per operator, what takes the removed letters' place (may be empty)
    dl_tab *op_cuts;               // per operator, the letters removed (the pattern's length)
    d_string *op_types;            // per operator one byte: MDIC_ALG_PREFIX or MDIC_ALG_SUFFIX
    int32_t compiled;              // 1 when the automata below are used
    at_dir_13 *prefix_automaton;   // prefix patterns, info = operator + 1; null without any
    at_dir_13 *suffix_automaton;   // suffix patterns written backwards, info = operator + 1; null without any
};

// Per-thread scratch of stem_mdic_alg.
struct mdic_alg_engine {
    int32_t count;          // use count
    int32_t owner;          // owner tag
    int64_t reserved;       // kept 0
    d_string *scratch;      // spare
    d_string *alternate;    // the second buffer of operator-by-operator stemming
};

// Life cycle. Constructors give null when memory ran out.
mdic_alg *init_mdic_alg();   // thresholds 3 and 3, no operators, not compiled
// Nothing unless owner matches; below 2 uses frees the tables and automata and the record,
// else one use less. Nothing for null.
void rm_mdic_alg(mdic_alg *alg, int32_t owner);
mdic_alg_engine *init_mdic_alg_engine();
void rm_mdic_alg_engine(mdic_alg_engine *engine, int32_t owner);   // as rm_mdic_alg

// Configuration: one operator a line, "PREF:pattern[,replacement]" or "SUF:pattern[,replacement]";
// the pattern runs to the first ',' and the replacement is the rest; other lines are
// ignored. A new record (not compiled), or null, silently, when the file cannot be opened.
mdic_alg *load_config_mdic_alg(const char *path);
mdic_alg *read_config_mdic_alg(FILE *file);   // the same from a stream; null without memory
// Adds one operator line as the configuration reader does: 1 added, 0 ignored or no memory.
int add_op_mdic_alg(mdic_alg *alg, const char *line);

// Builds both automata from the patterns (an automaton without patterns stays null) and sets
// compiled. 1, or 0 when memory ran out (compiled then left 0).
int compile_mdic_alg(mdic_alg *alg);
void set_threshold_mdic_alg();   // does nothing: the thresholds are fields

// Stemming. out receives the stem. Not compiled: the operators in order, each on the last
// one's result, under the thresholds. Compiled: the longest prefix and the longest suffix
// once each, thresholds aside; when the two would overlap only the suffix applies. 1 when
// some operator changed the word, else 0. A null engine takes scratch of its own.
// The flag is kept deliberately in both forms, never a constant 0: callers learn whether it stemmed.
int stem_mdic_alg(d_string *out, const char *word, const mdic_alg *alg, mdic_alg_engine *engine);
// Operator op alone: 1 when it applied and removed or put something, else 0 with out a copy
// of the word (also for an operator number out of range).
int stem_op_mdic_alg(d_string *out, const char *word, int32_t op, const mdic_alg *alg);

// Files. The record: int32 type, version, min_suffix_stem, min_prefix_stem, n_ops, then
// op_lines, patterns, replacements (write_d_strings), op_cuts (write_dl_tab), op_types
// (write_d_string_2, its length + 1 bytes, so that a record read and written again is the same), int32 compiled, and each automaton as int32 1 and write_at_dir_13, or
// int32 100000000 when absent.
int write_mdic_alg(FILE *file, const mdic_alg *alg);   // 1, or 0 on a write error
// A new record, or null after "Incorrect object type (%u)\n", "Unknown version (%u)\n",
// a truncated stream or "Corrupt stemmer: %s\n" (tables that disagree with n_ops, unknown
// operator kinds, cuts outside their pattern) (code 0).
mdic_alg *read_mdic_alg(FILE *file);
// The file header (1, MDIC_ALG_TYPE) and the record; 1, or 0 (the file removed) when it
// cannot be opened ("%s: cannot open file\n") or written.
int save_mdic_alg(const char *path, const mdic_alg *alg);
// Null after "%s: cannot open file\n", "%s: incorrect file type (%u)\n" or the reader's errors.
mdic_alg *load_mdic_alg(const char *path);
