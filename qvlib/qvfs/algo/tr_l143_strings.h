// A TR_L143 applied to strings and to text files line by line, and the enumeration of its
// paths. String transduction runs the image of the string's linear automaton (see
// tr_l143_apply.h) with a scratch engine that is reused from call to call.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct at_l13;
struct d_string;
struct dl_tab;
struct path_at_l13;
struct slp;
struct tr_l143;
struct tr_l143_cell;

// The scratch of string transduction: pair queue, string automaton, image, path iterator,
// work table and text.
struct trans_string_engine {
    slp *pairs;
    at_l13 *word;
    at_l13 *image;
    path_at_l13 *path;
    dl_tab *table;
    d_string *text;
};
trans_string_engine *init_trans_string_tr_l143_eng();   // null without memory
void free_trans_string_tr_l143_eng(trans_string_engine *engine);   // null passes

// Every output of s read on tr's band (the other band written), each followed by "\n", into
// ds (emptied first); the number of outputs, 0 (ds empty) when s has no path. Byte outputs.
uint32_t transduce_string_tr_l143_buff(d_string *ds, tr_l143 *tr, uint32_t band, const char *s,
                                       trans_string_engine *engine);
// The same with the calling thread's own engine, made on first use. mode 0 frees the engine
// after the call, mode 1 keeps it, mode 2 only frees it (and returns 0). Transducers whose
// outputs are not bytes raise "String transduction needs byte outputs.\n" and give 0.
uint32_t transduce_string_tr_l143(d_string *ds, tr_l143 *tr, uint32_t band, const char *s, int mode);

// Line applications of a numbering transducer (lines of any length; CR and LF removed).
// Each line's number: "%s,%d\n" (line, number) when flag is set, else "%d\n"; "OUT\n" without.
void apply_trans_nadd_to_file(FILE *out, FILE *in, const tr_l143 *tr, int flag);
// apply_trans_nadd_to_file for integer-sum, sequential transducers; otherwise one line on
// standard error says why nothing was done.
void apply_trans_to_file(FILE *out, FILE *in, const tr_l143 *tr, int flag);
// Each line a decimal number; its word "%d,%s\n" (flag set) or "%s\n", "%d,OUT\n" or "OUT\n"
// without. A transducer without integer outputs raises "error 0\n" and writes nothing.
void apply_trans_n_to_string_file_tr_l143(FILE *out, FILE *in, const tr_l143 *tr, int flag);
// Lines KEY SEP INFO: "KEY SEP number\n", or "KEY SEP OUT\n" when INFO has no number. A line
// without sep stops the run after "The input lines must have the format <KEY><SEP><INFO>.\n".
// 1, or 0 when it stopped.
int mkdic_app_trans_info(FILE *out, FILE *in, const tr_l143 *tr, int sep);
// Any transducer on each line: a numbering transducer goes words to numbers (band 0) or
// numbers to words (any other band), with flag = mode; others transduce each non-empty line
// on band and write by mode: 0 the outputs, 1 "line:outputs" (outputs each ended by "\n"),
// 2 "line:outputs" with the line feeds turned into commas, then "\n". c is not used.
void apply_trans_file_tr_l143(FILE *out, FILE *in, tr_l143 *tr, uint32_t band, int c, int mode);

// Enumeration of the paths of an (acyclic) transducer: from a start state, its own path when
// it is final, then the paths through its cells in list order; a path stops at the first
// final state, at a state without cells or at the depth limit.
struct path_tr_l143 {
    std::vector<uint32_t> states;                 // states[k]: the state at depth k
    std::vector<const tr_l143_cell *> cells;      // cells[k]: the cell taken at depth k
    std::string input;                            // the input letters of the path
    std::string output;                           // the low byte of each output letter
    bool over = true;                             // no path left
};
// Starts at q: the type of the state reached when final, else QV_NONE.
uint32_t first_path_tr_l143(path_tr_l143 *it, const tr_l143 *tr, uint32_t q, uint32_t depth);
// The next path's end: its type when final, else QV_NONE; QV_NONE with it->over set (and the
// path emptied) after the last.
uint32_t next_path_tr_l143(path_tr_l143 *it, const tr_l143 *tr, uint32_t depth);
// Every final path's input letters as "%s\n"; the number of them.
uint32_t lst_path_tr_l143(FILE *out, const tr_l143 *tr);
// Every final path as its input letters (without the band-0 epsilon), a blank, its output
// letters (without the band-1 epsilon) and "\n", into buf (emptied first); the number of them.
uint32_t lst_matching_tr_l143(d_string *buf, void *unused, const tr_l143 *tr, path_tr_l143 *it);
