// bup_rtn_apply: a bottom-up word grammar applied to a sentence lattice, every multi-word
// unit its pattern recognises becoming a template path over the unit in the network's main
// lattice and a sub-automaton holding the covered input. The grammar and its automata are
// only read: the unit letters go to the band-0 alphabet of the network's own main lattice.
#pragma once

#include <cstdint>
#include <cstdio>

struct botup_gram_word;
struct bup_rtn;
struct fso;
struct sent_info;
struct tag_engine;
struct tokenizer_o;

constexpr uint32_t BUGW_LINE_MAX = 1023;   // bytes of a line apply_on_text_bugw reads at once

// The grammar applied to input into r (cleared first): the main lattice becomes the input
// (its words developed through the grammar's dictionary when it has one), and per match
// from the first matching start upward a sub-automaton and the category's template, with
// "ID" replaced by the letter "ID<n>" of sub-automaton n, inserted between the match's
// start and end states. r's main lattice must be an editable automaton whose band-0
// alphabet extends the grammar's (the same object, or an overlay over it): the unit letters
// are added there. Scratch comes from e. 1, or 0 after an error (r then holds what was
// done).
int apply_botup_gram_word_buff(bup_rtn *r, fso *input, botup_gram_word *g, tag_engine *e);
// The same with a tag engine made and released for the call.
int apply_botup_gram_word(bup_rtn *r, fso *input, botup_gram_word *g);
// r cleared, a flat two-band lattice of the sentence (band 0 over r's main band-0
// alphabet, band 1 integers) built and applied. 1, or 0 after an error.
int apply_on_sent_info_bugw(bup_rtn *r, sent_info *si, botup_gram_word *g, tag_engine *e);
// A flat one-band lattice of text cut by tk (band 0 over r's main band-0 alphabet), then
// the application. 1, or 0 after an error.
int apply_on_str_bugw_buff(bup_rtn *r, const char *text, tokenizer_o *tk, botup_gram_word *g, tag_engine *e);
// Each line of in (cut at 1023 bytes, line end removed) tokenized by tk into a two-band
// path (token letters added to the grammar alphabet), the grammar applied, and the network
// written (mode 0, write_bup_rtn) or printed (mode 1, display_bup_rtn) on out. A program
// passes its standard input: the library reads no stream it was not handed. 1, or 0 after
// an error.
int apply_on_text_bugw(FILE *out, FILE *in, botup_gram_word *g, tokenizer_o *tk, int mode);

// Template category of g copied into out (emptied) with every band-0 label equal to g's
// id_letter changed into letter. out keeps its own alphabets, which must extend the
// grammar's (the same, or an overlay): the grammar's shared alphabets take no use. 1, or 0
// when the category has no template (out then untouched) or out cannot be edited.
int get_fso_from_id_bugw(fso *out, botup_gram_word *g, uint32_t category, uint32_t letter);
// src inserted into dst between states from and to: src's state 0 stands for from, each
// final state of src for to, any other state s becomes the new state b + s - 1 of dst (b
// its states before the call); final states of src add no transitions. 1, or 0 when dst
// lacks an editing slot.
int add_fso_from_pos_to_pos_fso(fso *dst, fso *src, uint32_t from, uint32_t to);
