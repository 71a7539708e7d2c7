// wdic_sentence: automata of the readings of a whole sentence, text, word list or lexicon
// automaton through a word dictionary, by chaining the token and word readings automata of
// wdic_token with word-separator transitions; the part-of-speech sets of a sentence; the
// reduction of a readings automaton to the labels that enter a word boundary; and the
// development of an automaton of words into their readings (one level of network expansion
// whose networks are the words' readings). Taggers and pattern matchers call these with
// their per-thread mrph_engine; the wdic is only read.
//
// Sentence automaton: state 0 is initial; for each token a transition labelled with the
// mrph_dic's word_separator (the letter of "##") leads from the last state to a new state b,
// then the token's readings follow with their state k renumbered b + k; the last state is
// the only final state (type 5). Unweighted: a one-band at_l44. Its band-0 alphabet (and a
// weighted automaton's) is an extendable copy of the mrph_dic's alph: the same letters for
// the dictionary's strings, and the forms the readings add go into the copy, so the shared
// dictionary's alphabet is never written. With an engine the copy is the engine's (reset
// when the engine hands it out again: read the automaton's new forms before the engine's
// next reading call); without one, a copy is made for the call and held by the automaton.
// Weighted (mrph_dic has_weights): a two-band fso, band 0 the labels and band 1 the integer
// weights, separators weighing 0.
#pragma once

#include <cstdint>
#include <cstdio>

struct alph_o;
struct at_l44;
struct at_lt44;
struct d_string;
struct dl_tab;
struct fso;
struct get_fso_engine_dev_tfw;
struct mrph_engine;
struct sent_info;
struct tokenizer_o;
struct wdic;

constexpr uint32_t WDIC_SENTENCE_FIRST_STATES = 1000;   // room of an at_l44 made here

// ---------------------------------------------------------------- sentences
// Builds the sentence automaton of si into a (emptied first; state 0 is added here);
// readings through token_to_at_lt44_wdic, scratch from e (given back before the return).
// a, or null after an error (a is then cleared).
at_l44 *sent_info_to_at_l44_wdic(at_l44 *a, sent_info *si, wdic *w, mrph_engine *e);
// The weighted sentence automaton into the two-band f, emptied first (readings through
// token_to_at_lt44_with_weights_wdic, e's general pool handed on). The number of tokens, or
// QV_NONE after an error.
uint32_t sent_info_to_fso_weight_wdic(fso *f, sent_info *si, wdic *w, mrph_engine *e);
// The weighted form for a weighted dictionary, else the unweighted one into f's at_l44
// (f one band of kind AT_L44). f, or null after an error.
fso *sent_info_to_fso_wdic(fso *f, sent_info *si, wdic *w, mrph_engine *e);
// An empty editable fso ready for a sentence automaton: one band over alph (null: the
// mrph_dic's alph), or two bands (alph and the mrph_dic's int_alph) for a weighted
// dictionary. Borrowed from e when e is given (give it back with release_fso_mrph_engine),
// else new (rm_fso). Null after an error.
fso *create_fso_for_lookup_wdic(wdic *w, mrph_engine *e, alph_o *alph);

// ---------------------------------------------------------------- texts
// Gives the tokens of si that tk left unclassified (all of them when tk has no case rules)
// the case class the readings follow: a digit word a number, "/" a slash, any other word
// upper, capitalised or lower by tk's case rules, else the dictionary tokenizer's, else
// lower. Callers that cut texts themselves call this before the readings.
void classify_tokens_wdic(sent_info *si, tokenizer_o *tk, const wdic *w);
// Each makes an mrph_engine for the call, tokenizes text with tk and frees the engine.
// The sentence automaton of text into a (emptied) or a new at_l44 (room for 1000 states);
// *nb_tokens gets the number of tokens when nb_tokens is given. a or the new one, or null
// after an error (a new one freed).
at_l44 *sequence_to_at_l44_wdic(at_l44 *a, uint32_t *nb_tokens, const char *text, tokenizer_o *tk, wdic *w);
// The weighted automaton of text into the two-band f. The number of tokens, or QV_NONE.
uint32_t sequence_to_fso_weight_wdic(fso *f, const char *text, tokenizer_o *tk, wdic *w);
// Weighted dictionary: the weighted automaton into f, or into a new two-band fso over the
// mrph_dic's alph and a new integer alphabet when f is null. Otherwise the unweighted one
// into f's at_l44, or into a new at_l44 wrapped in a new fso. f or the new fso, or null.
fso *sequence_to_fso_wdic(fso *f, uint32_t *nb_tokens, const char *text, tokenizer_o *tk, wdic *w);
// Writes the automaton of text (display_fso) to file and releases it. 1, or 0 after an error.
int display_sequence_to_fso_wdic(FILE *file, const char *text, tokenizer_o *tk, wdic *w);
// The same on the diagnostics sink's output stream.
int display_sequence_to_fso_wdic_std(const char *text, tokenizer_o *tk, wdic *w);

// ---------------------------------------------------------------- word lists
// words: n words one after another, each NUL-terminated; each word's readings come from
// word_to_at_lt44_wdic over a copy of the word (the caller's text is never changed).
// The word-list automaton into a (emptied) or a new at_l44 (1000 states); scratch and
// readings are used when given, else made and freed here. a or the new one, or null.
at_l44 *word_list_to_at_l44_wdic(at_l44 *a, const char *words, uint32_t n, wdic *w, d_string *scratch,
                                 at_lt44 *readings);
// The weighted word-list automaton into the two-band f (emptied first). f, or null.
fso *word_list_to_fso_weight_wdic(fso *f, const char *words, uint32_t n, wdic *w);
// Dispatch as sequence_to_fso_wdic. f or the new fso, or null.
fso *word_list_to_fso_wdic(fso *f, const char *words, uint32_t n, wdic *w);
// A new at_l44: the word-list automaton of the list of this one word. Null after an error.
at_l44 *word_to_at_l44_wdic(const char *word, wdic *w);
// The weighted automaton of one word into the two-band f (emptied first). f, or null.
fso *word_to_fso_weight_wdic(fso *f, const char *word, wdic *w);
// Writes the automaton of one word (weighted for a weighted dictionary) to file and
// releases it. 1, or 0 after an error.
int display_word_wdic(FILE *file, const char *word, wdic *w);
int display_word_wdic_std(const char *word, wdic *w);   // on the diagnostics sink's output stream

// ---------------------------------------------------------------- lexicon, sets, reduction
// Reads lex as a chain over si's tokens (state i stands for token i): result is emptied,
// gets state 0, and for each transition leaving state i of lex, token i's readings
// (weighted for a weighted dictionary) are chained on; the last state is final. A lexicon
// state with transitions at or past the sentence's last token is refused ("The lexicon
// automaton has transitions from state %u but the sentence has %u tokens\n", code 0).
// result (a one-band AT_L44 fso, or two bands for a weighted dictionary), or null.
fso *apply_on_lex_fso_wdic(fso *result, fso *lex, sent_info *si, wdic *w, mrph_engine *e);
// Part-of-speech sets: starts gets, for token t, the index in lists of token t's list;
// lists gets the labels leaving the first state of the template of the token's code, then
// 100000001; an unlisted token's list is QV_NONE, 100000001. Both tables are emptied
// first. The number of tokens, or QV_NONE after an error.
uint32_t sent_info_to_pps_set_wdic(dl_tab *starts, dl_tab *lists, sent_info *si, wdic *w);
// Keeps only the labels that enter a state that is final or has a "##" transition: the
// others become band 0's empty word, then empty-word transitions are removed. The empty word
// is the declared one, else "<E>" when the alphabet knows it, else a letter no transition
// carries: the alphabet, shared with the dictionary, is never written to. Works on src
// itself when in_place is not 0, else on a copy into dst (or a new fso of src's model).
// The automaton worked on, or null after an error.
fso *reduce_morph_entry(fso *dst, fso *src, int in_place);

// ---------------------------------------------------------------- development
// A new fso of f's model in which every transition is replaced by the one-word automaton
// of its band-0 label (separator, then the word's readings); f's band-0 alphabet is first
// made one with the dictionary's. w's count is raised for the call only when w has no
// owner, and lowered again by hand (never freed here). Null after an error.
fso *dev_transitions_fso_wdic(fso *f, wdic *w);
// The same into result, with the development record rec (from the wdic_tfw_engine pool of
// w) and the buffer fso each label's automaton is built into. When f's band 0 stands over
// an overlay of the dictionary's alphabet (alp_overlay), f is left as it is, the letters
// the readings add go to that overlay and result's band 0 gets it: the dictionary's
// alphabet is never written. Otherwise f is first made one with the dictionary's alphabet
// and result's band 0 gets that. result, or null.
fso *dev_transitions_fso_wdic_buff(fso *result, fso *f, wdic *w, get_fso_engine_dev_tfw *rec, fso *buffer);
// The recogniser of the development: 1 (every label is developed).
int is_rec_dev_tfw(const char *text, void *record);
// The loader of the development: buffer (emptied) gets state 0, the separator 0 -> 1 and
// the readings of label (a copy of it) shifted by one state, the last state final (type 5).
// record is the get_fso_engine_dev_tfw. buffer, or null after an error.
fso *get_fso_dev_tfw(fso *buffer, const char *label, fso *source, void *record);
