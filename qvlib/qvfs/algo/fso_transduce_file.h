// Application of a transducer to strings and to the lines of text files through the slots:
// by intersection of each line's linear automaton with the input band, by the sequential
// walk for subsequential transducers, numbers to words for numbering transducers, and a
// bounded simulation of a nondeterministic transducer. Input lines are read whole, of any
// length, their CR and LF removed. The caller's objects only, nothing shared.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "qvfs/algo/fso_inter.h"

struct d_string;
struct fso;
struct npath;
struct slp;

// Every path of text's intersection with the transducer (the string automaton made over the
// input band's alphabet: its bytes for a CHAR band, else tokens ended at s1 or s2) appended
// to out, bands joined by ":" and transitions by "/", each path followed by "\n". result,
// when given, receives the intersection (bands other than the input band, in order);
// otherwise one is made and freed. pairs may be null. The intersection's result: the type
// of the last final pair, or QV_NONE when nothing matched (out unchanged).
uint32_t apply_trans_string_fso(d_string *out, const char *text, fso *transducer, uint32_t input_band, char s1,
                                char s2, slp *pairs, fso *result);

// The working set of the general file application: the kept bands' map (closed by the
// map's length), a one-band string automaton over the input alphabet, the intersection,
// its co-accessible part, a path iterator over each of these two and a pair set.
struct trans_file_work {
    std::vector<inter_band> keep;
    fso *line = nullptr;
    fso *matched = nullptr;
    fso *useful = nullptr;
    npath *matched_path = nullptr;
    npath *useful_path = nullptr;
    slp *pairs = nullptr;
    d_string *scratch = nullptr;
    d_string *text = nullptr;
};
// A working set for transducer read on input_band; 1, or 0 (nothing left held) without
// memory or when the bands' alphabets cannot make a result.
int init_trans_file_work(trans_file_work *work, fso *transducer, uint32_t input_band);
void free_trans_file_work(trans_file_work *work);

// Each line of in through the intersection: every output path (":" between bands, c
// between transitions) on a line of its own, preceded by the line and ":" when flag is set;
// a line without a match gives "%s,OUT\n" (the line) when flag is set, nothing otherwise.
// The result is not trimmed when the input band is marked subsequential. Lines of any
// length. The number of lines read.
uint32_t apply_trans_file_fso_buff(FILE *out, FILE *in, fso *transducer, uint32_t input_band, int c, int flag,
                                   trans_file_work *work);
// Chooses the way per transducer: the sequential walk when props mark the input band
// subsequential; numbers to words when the input alphabet is an integer one; a TR_L143's own
// file application (flag as its mode); a TR_D143's sequential walk ("%s\n" per line with a
// result); otherwise apply_trans_file_fso_buff. 1, or 0 when nothing could be done.
int apply_trans_file_fso(FILE *out, FILE *in, fso *transducer, uint32_t input_band, int c, int flag);
// The sequential walk (output band 1 - input band) of each non-empty line; only for a CHAR
// input alphabet (0 otherwise). flag: "%s,%s\n" (line, output) or "%s,OUT\n"; without it
// "%s\n" (output) or "OUT\n". c is not used. 1, or 0.
int apply_sequ_trans_file_fso(FILE *out, FILE *in, fso *transducer, uint32_t input_band, int c, int flag);
// Each line read as a decimal number and turned into its word (nb_to_dstring_fso): flag
// "%d,%s\n" or "%d,OUT\n"; without it "%s\n" or "OUT\n". separator is not used.
void apply_trans_n_to_string_file_fso(FILE *out, FILE *in, fso *transducer, uint32_t weight_band,
                                      uint32_t letter_band, int separator, int flag);

// Bounded simulation of a nondeterministic transducer: at most N paths (state and outputs)
// are followed at once. The engine is its caller's, reused across calls.
struct transducer_maxpath_engine {
    uint32_t N;
    std::vector<uint32_t> states;                 // per path
    std::vector<std::vector<uint32_t>> outputs;   // per path: its output letters
    std::vector<uint32_t> next_states;            // the paths after one letter
    std::vector<std::vector<uint32_t>> next_outputs;
    d_string *text;                               // one letter's text
};
transducer_maxpath_engine *init_transducer_maxpath_engine(uint32_t N);   // null for N 0 or without memory
void free_transducer_maxpath_engine(transducer_maxpath_engine *engine);   // null passes
// text read byte by byte on input_band (a byte equal to the band's epsilon letter is
// skipped; the band's epsilon transitions are followed before each byte and after the
// last); a path without a transition on a byte ends there. The outputs of the paths that
// end on a final state go to out, each followed by separator and the last separator
// dropped: bytes for a CHAR output alphabet, otherwise each letter's text followed by
// separator. The output band's epsilon letter is not written. The number of outputs (0 and
// an empty out when none); paths past N are not followed, so outputs may be missing.
uint32_t transduce_string_maxpath_fso(d_string *out, fso *transducer, uint32_t input_band, uint32_t output_band,
                                      const char *text, int separator, uint32_t N,
                                      transducer_maxpath_engine *engine);
// Each non-empty line through transduce_string_maxpath_fso with ',' as separator: flag
// "%s: %s\n" (line, outputs) or "%s: OUT\n"; without it "%s\n" or "OUT\n". 1, or 0.
int apply_trans_maxpath_file_fso(FILE *out, FILE *in, fso *transducer, uint32_t input_band, uint32_t output_band,
                                 uint32_t N, int flag);

// The automata of in, one after another to its end, each read on its band 0 by the
// transducer's input band: a saved fso (header 106, 543) or an AT_L44 (106, 649345); an entry
// of another type is passed over by its header alone, its body having no length to skip
// by. The result keeps the transducer's bands but the input band, then the automaton's
// bands 1 and up; it is made from the first automaton read, and a later automaton of another
// band count is passed over. Each intersection that matches is written to out: an AT_L44
// result as header 106, 649345 and its body, any other as a saved fso. The number of
// automata written; reading stops at a damaged entry (its reader's error).
uint32_t apply_trans_to_aut_fso(FILE *out, FILE *in, fso *transducer, uint32_t input_band);
