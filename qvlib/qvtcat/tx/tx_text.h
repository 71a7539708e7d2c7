// tx_text: the text side of a matching call. The working text and its lower-cased copy, the
// input string in the tagger's encoding (with the map back to the caller's bytes), the flat
// string of words with its word maps, and the text automaton that level automata run over,
// with its semantic-dictionary labels; plus the category set of a conditional input. Every
// scratch object comes from the caller's engine; shared pattern data is only read, and new
// labels go into the engine's copy of the pattern alphabet.
#pragma once

#include <cstdint>

struct alph_o;
struct chmap;
struct classifier;
struct d_string;
struct dl_tab;
struct dt_engine;
struct fso;
struct hash_string;
struct hntagger;
struct htagger_result;
struct mrph_engine;
struct sent_info;
struct tag_engine;
struct tokenizer_o;
struct tx_context;
struct tx_data;
struct tx_engine;
struct tx_input;
struct tx_result;
struct u_tokenizer_o;

// Segmenter kind whose u_htagger keeps lower-casing on.
constexpr int32_t TX_VIETNAMESE_SEGMENTER = 329084798;
// Type of the text automaton's final state (the final type of the automata library).
constexpr uint32_t TX_TEXT_FINAL = 5;

// ---------------------------------------------------------------- case
// 1 when the data's segmenter needs the caller's case: a utf8_tokenizer, or a u_htagger whose
// segmenter is not the Vietnamese one.
int keeps_case_tx(const tx_data *data);
// text lower-cased into out: case_semantic's accent table, else the UTF-8 case mapping, else
// the standard table. 1, or 0 when out could not grow.
int lower_text_tx(d_string *out, const char *text, const tx_data *data);

// ---------------------------------------------------------------- input string
// What get_input_str_with_encoding made.
constexpr int TX_INPUT_FAILED = 0;      // out of memory
constexpr int TX_INPUT_COPIED = 1;      // out holds text as given (or segmented)
constexpr int TX_INPUT_CONVERTED = 2;   // out is in the internal encoding; offset_map filled
// The input string of text: segmented with the data's utf8_tokenizer, else converted from the
// context's encoding into the tagger's (internal_encoding, 0 when unknown) keeping offset_map
// (byte of out -> byte of text), else a copy. Without a character map for a needed conversion
// "Internal encoding (%s) not same as encoding set (%s). ..." (code 0) and a copy.
int get_input_str_with_encoding(d_string *out, dl_tab *offset_map, int32_t *internal_encoding, const tx_data *data,
                                const tx_context *context, tx_engine *engine, const char *text);
// text (in encoding) as UTF-16 through map, cut by tokenizer, each word back in encoding and
// followed by one blank. pool lends the scratch (null: made for the call). 1, or 0 when the
// text does not convert or memory ran out (out then empty).
int segment_utf8_string(d_string *out, const char *text, int32_t encoding, u_tokenizer_o *tokenizer, const chmap *map,
                        dt_engine *pool);

// ---------------------------------------------------------------- word maps
// The tokens tk cuts from input: flat (words joined by "/", a "/" inside a word written " s"),
// word_of_byte (input byte -> word; bytes between words belong to the one before),
// word_of_flat (flat position -> word), word_offsets (2w, 2w + 1: first and last byte of word
// w), backquotes (ascending numbers of the words that begin with "`", then TX_LIST_END).
// scratch is a borrowed sentence the tokens are cut into. The number of words.
uint32_t tokenize_to_flat_string_maps(d_string *flat, dl_tab *word_of_byte, dl_tab *word_of_flat, dl_tab *word_offsets,
                                      dl_tab *backquotes, const char *input, tokenizer_o *tk, sent_info *scratch);
// The word maps of a converted input string carried over to the text it came from (offset_map:
// input byte -> text byte): text_word_of_byte for each of text_length bytes (bytes between
// words belong to the one before), text_offsets the first and last text byte of each of the
// nb_words words. 1, or 0 when a table could not grow.
int word_maps_in_text_tx(dl_tab *text_word_of_byte, dl_tab *text_offsets, const dl_tab *word_of_byte,
                         const dl_tab *word_offsets, const dl_tab *offset_map, uint32_t input_length,
                         uint32_t text_length, uint32_t nb_words);
// The backquote list of a sentence, in the form above; the number of backquoted words.
uint32_t backquotes_of_sentence_tx(dl_tab *backquotes, const sent_info *si);

// ---------------------------------------------------------------- text automaton
// What the text automaton is built with, from the call.
struct tx_text_call {
    alph_o *alphabet;            // the engine's copy of the pattern alphabet (band 0)
    int converted;               // the input string is in the internal encoding
    const char *working_text;    // what offsets map back into
};
// Builds the empty text_fso from input and fills result's sentence (bytes in the working
// text), nb_words and, with pps_info, its roots and tags; backquotes as
// tokenize_to_flat_string_maps gives them. text_fso is over call->alphabet; for a word
// tagger it is create_fso_for_lookup_wdic's (plain) or two bands over call->alphabet and an
// integer alphabet (tagging), and plain readings end on call->alphabet. The number of words
// (0 after "uhtagger included not suitable to handle to GRAMMAR concepts"), or QV_NONE after
// an error.
uint32_t add_tagging_results_to_fso_tx(fso *text_fso, tx_result *result, const char *input, const tx_text_call *call,
                                       const tx_data *data, const tx_context *context, tx_engine *engine,
                                       int32_t internal_encoding, const dl_tab *offset_map, dl_tab *backquotes);
// word_of_state (each state's count of separator transitions on its longest path) and
// state_of_word (w: the state where word w begins; nb_words: the state after the last) of
// text_fso, then the generic word letters. 1, or 0 after an error.
int text_fso_word_maps_tx(dl_tab *word_of_state, dl_tab *state_of_word, fso *text_fso, uint32_t separator,
                          const sent_info *sentence, tag_engine *engine);

// ---------------------------------------------------------------- semantic labels
// Entries of cl found in flat (words joined by separator; match_type as the classifier's
// mode) become labels over their spans (add_semantic_words_fso_tx). The number found.
uint32_t match_w_semdic_and_add_to_fso(fso *text_fso, const char *flat, char separator, const classifier *cl,
                                       int match_type, const dl_tab *state_of_word, const sent_info *sentence,
                                       tx_engine *engine);
// For each of the n matches (word_pairs 2k, 2k + 1: first and last word) each label of its
// comma-separated list (labels: the lists one after the other, each NUL-ended) is entered in
// band 0's alphabet and one transition from the state where the span begins to the state
// after its last word carries it. The number of transitions added.
uint32_t add_semantic_words_fso_tx(fso *text_fso, uint32_t n, const dl_tab *word_pairs, const d_string *labels,
                                   const dl_tab *state_of_word, const sent_info *sentence, tag_engine *engine);

// ---------------------------------------------------------------- category set
// categories (emptied) gets the external string id of every category the data's
// classifier_mcatobj finds in input's text, with its row as information. XML text is parsed
// once per set_input_tx_input; later calls pass it as "txt". 1, or 0 without an object.
int get_mcat_match_hash_string(hash_string *categories, const tx_data *data, tx_input *input);

// ---------------------------------------------------------------- taggers' chains
// The word chains of a finished result of the data's htagger, over text_fso's band-0 alphabet
// from state 0 (made when missing): "CAN" the root, "WORD" the surface form, other letters
// their tag text; the last state final with TX_TEXT_FINAL; each word also into sentence when
// given. pool is unused (the chains borrow from a morphology pool of the call's own). The words.
uint32_t add_tag_results_to_fso_tx(fso *text_fso, sent_info *sentence, const htagger_result *tagged,
                                   const tx_data *data, dt_engine *pool);
// text tagged with the rule-based tagger (the engine's tagger result made over tk when
// missing) into the same chains as add_tag_results_to_fso_tx, with the tagger's syntax
// classes. No part of the system calls it. The words.
uint32_t add_hntagger_results_to_fso_tx(fso *text_fso, const char *text, const hntagger *tagger, tx_engine *engine,
                                        tokenizer_o *tk);
