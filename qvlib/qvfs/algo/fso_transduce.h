// Application of a transducer (an fso of two or more bands) to strings: the sequential walk
// from state 0 letter by letter on a deterministic transducer, as the numbering transducers
// of dictionaries and their alphabets use it, and the general application by intersection.
// Every representation is reached through its slots; the caller's objects only, nothing
// shared.
#pragma once

#include <cstdint>

struct d_string;
struct dl_tab;
struct fso;

// The number of text under a numbering transducer: the sum of the output-band letters along
// the walk. With a CHAR input alphabet each byte is a letter; with another the text is cut
// at separator and each piece looked up in the input alphabet (inString). 1 with the sum in
// table's first entry when the whole text ends on a final state; 0 otherwise (a letter
// without transition, an unknown piece, a non-final end). scratch receives the pieces (may
// be null for a CHAR input alphabet).
int sequ_transduce_string_to_long_fso_buff(dl_tab *table, fso *transducer, uint32_t input_band, uint32_t output_band,
                                           const char *text, int separator, d_string *scratch);
// The same with its own tables: the number, or QV_NONE.
uint32_t transduce_string_to_long_fso(const char *text, int separator, fso *transducer, uint32_t input_band,
                                      uint32_t output_band);
// The word of number n: from state 0, while n is not 0, the last transition (in list order)
// whose weight is not above n (the first when none is) is taken, its letter appended and n
// lowered by its weight; then first transitions until a final state. The letter band must
// have a CHAR alphabet ("TODO\n" otherwise). The buffer of out, or null when the walk ends
// elsewhere than on a final state (or runs longer than the automaton has states).
char *nb_to_dstring_fso(d_string *out, uint32_t n, fso *transducer, uint32_t weight_band, uint32_t letter_band);
// Walks text byte by byte, appending each output letter (a byte for a CHAR output alphabet,
// the sum printed "%d" at the end for INT, the letter's text otherwise) to out, which is
// always NUL-terminated. The final state's type, or QV_NONE (the consumed prefix's output
// is left in out).
uint32_t sequ_transduce_ascii_fso(d_string *out, const char *text, fso *transducer, uint32_t input_band,
                                  uint32_t output_band, d_string *scratch);

// General application of a two-band transducer: the linear automaton of text (its bytes for
// a CHAR input band, else its pieces between ":" or separator as letters of the input alphabet)
// intersected with the input band; the co-accessible part of the result over the other
// band, every path printed (":" between bands, "." between transitions) on a line of its own
// into out. The number of paths; 0 and an empty out when the input band does not accept
// text. Each call makes its own working objects.
uint32_t transduce_string_fso(d_string *out, fso *transducer, uint32_t input_band, const char *text, int separator);

struct l_fifo;
// A sequence of ids (ended by 100000001) to a sequence of ids, walking from state 0: each
// id takes the first transition on it on the input band, else the one on the band's
// default letter d (the id then waits in fifo), else the walk stops. Each output letter is
// expanded through the output band's word-sequence alphabet into its ids, every d among
// them replaced by the oldest waiting id; out receives them all, ended by 100000001. The
// type of the state reached, or QV_NONE when it is not final or the walk stopped (out then
// holds the ids written so far, ended). An output alphabet of another kind raises "The
// output band of the transducer must have a word-sequence alphabet\n" (code 0).
uint32_t sequ_transduce_ID_IDstar_fso_buff(dl_tab *out, const uint32_t *ids, fso *transducer, uint32_t input_band,
                                           uint32_t output_band, l_fifo *fifo, dl_tab *scratch);
// The same with its own fifo and scratch.
uint32_t sequ_transduce_ID_IDstar_fso_(dl_tab *out, const uint32_t *ids, fso *transducer, uint32_t input_band,
                                       uint32_t output_band);
