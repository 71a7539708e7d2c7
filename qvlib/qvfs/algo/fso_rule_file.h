// Simple rule files: text files of rewrite rules, one a line, each with an optional weight
// and an optional left and right context, handed out rule by rule as small automata through
// the rule-set reader record LOC_RS (a next-rule function and a free function, so that the
// rule-set compilers can read rules of any source alike).
//
// Line syntax (tokens are runs of characters without spaces; spaces separate them):
//   input -> output [W<c><weight>] [/ [left] _ [right]]
// where <c> is any one character and weight an unsigned decimal number. Lines beginning with
// "~t " or "~a " are skipped; another line beginning with '~' is not supported ("TODO %s,%d\n"
// on standard error, no automaton). Format faults go to standard error and never stop the
// reading: a missing '-' or '>' prints "WRONG FORMAT : line %s\n"; a weight in a file whose
// first rule had none prints "Not allowed to have weight on line %s.\n"; a context beginning
// with '~' prints "TODO MACRO NOT IMPLEMENTED IN %s %d.\n" and is used as it is.
//
// Automata handed out (letters are byte values, 0 the epsilon letter), each made at first use
// and refilled for every later rule, so valid until the next rule is read:
//   rule     the path (input letter, output letter) position by position, padded with 0 on
//            the shorter side, from state 0; its last state final (type 5). A TR_L143 in an
//            unweighted file; in a weighted one a MUL_L4 of three bands whose third band (INT)
//            carries the weight on the first transition and 0 on the others.
//   contexts the path of the token's bytes from state 0, its last state final (an AT_L13).
// A line is read whole, whatever its length.
#pragma once

#include <cstdint>
#include <cstdio>

struct fso;
struct simple_file_work;
struct simple_file_record;

struct LOC_RS;
using loc_rs_next_rule = int (*)(LOC_RS *reader, fso **rule, fso **left, fso **right);
using loc_rs_free = void (*)(LOC_RS *reader);

// The rule-set reader.
struct LOC_RS {
    loc_rs_next_rule next_rule;   // new_rule_simple_file for simple files
    loc_rs_free free_rules;       // free_simple_file for simple files
    FILE *file;                   // the rule file (the caller's)
    simple_file_work *work;       // the current line, its tokens and one transition's letters
    simple_file_record *record;   // the weight mode and the automata handed out
};

constexpr int32_t SF_WEIGHT_UNDECIDED = 3;
constexpr int32_t SF_WEIGHT_NONE = 0;
constexpr int32_t SF_WEIGHTED = 1;

// A new reader over file; null when memory ran out. The caller frees the record itself
// (qv_free) after its free function.
LOC_RS *simple_file_to_LOC_RS(FILE *file);
// Reads lines up to the next rule line and fills the outputs as sf_get_rule_line does; 1,
// or 0 at the end of the file with the outputs unchanged.
int new_rule_simple_file(LOC_RS *reader, fso **rule, fso **left, fso **right);
// 0 for a line beginning with "~t ", 1 for "~a ", 2 for any other (a rule line).
int sf_line_type(const char *line);
// Sets the three outputs to null, then fills those the line defines.
void sf_get_rule_line(LOC_RS *reader, fso **rule, fso **left, fso **right, const char *line);
// The weight mode: SF_WEIGHT_UNDECIDED until the first rule line.
int32_t weight_mode_simple_file(const LOC_RS *reader);
// Releases the reader's automata and buffers (not the record itself). Null passes.
void free_simple_file(LOC_RS *reader);
