// Token and word automata from a word dictionary: one token of a sentence, or one bare word,
// as a small table automaton whose paths are its readings: the template of its inflection
// code instantiated for it, fixed paths for numbers, slashes and separators, and the default
// code's reading for a word the dictionary lacks. Case variants follow the tokenizer's case
// semantics. Every function empties its target automaton first; scratch comes from the caller.
//
// The forms a reading adds (the token's text, derived forms, number classes) go into the
// target automaton's alphabet when it holds an extendable copy of the dictionary's (an
// engine's, get_alph_cp_mrph_engine), which keeps the dictionary's letters; an automaton
// without one gets the dictionary's own alphabet and the forms are added to it, which is
// then written: callers sharing one wdic between threads give each thread's automata its
// own copy, as the sentence forms do.
#pragma once

#include <cstdint>

struct at_lt44;
struct d_string;
struct dl_tab;
struct token;
struct wdic;

constexpr uint32_t WDIC_DEFAULT_CODE = 100000000;   // "the dictionary's default code"

// Token fields read: text, case_type (0 upper, 1 capitalised, 2 lower, 3 digits, 4 slash,
// 5 separator), word_start (0: the token opens its sentence, the first-word flag) and
// dash_glued (the compound flag).

// The readings of a token with its case variants, into a (emptied). text and variant are
// scratch strings, second a scratch automaton for the later readings of a group, merged into
// a by union_add_simple_at_lt44 (so each must end in its one final state with nothing entering
// its start); second must hold a's alphabet, since the merge compares letters, not texts
// (an engine's copy in a and the dictionary's alphabet in second would spell the word's
// letters differently). A proper-noun code opening its
// group reads the token's text; one following a success reads the variant that succeeded.
// a, or null after an error of the template instantiation, a refused merge or no memory.
at_lt44 *token_to_at_lt44_wdic(at_lt44 *a, const token *t, wdic *w, d_string *text, d_string *variant,
                               at_lt44 *second);
// The weighted counterpart: weights gets one entry per transition; second_weights and
// scratch_weights are scratch tables; engine (or null) goes to the alphabet's lookup of
// "PN". A compound token (dash_glued) none of whose variants is listed takes the code of its
// part after the last '-' over the whole text when that part is listed.
at_lt44 *token_to_at_lt44_with_weights_wdic(at_lt44 *a, dl_tab *weights, const token *t, wdic *w, d_string *text,
                                            d_string *variant, at_lt44 *second, dl_tab *second_weights,
                                            dl_tab *scratch_weights, void *engine);
// Readings without case variants: the listed text, a number, "/", or the default reading.
at_lt44 *token_to_at_lt44_wdic_old(at_lt44 *a, const token *t, wdic *w, d_string *text);
at_lt44 *token_to_at_lt44_with_weights_wdic_old(at_lt44 *a, dl_tab *weights, const token *t, wdic *w,
                                                d_string *text);

// Readings of a bare word. An unlisted word opening with a capital is tried with that letter
// lowered: when so listed, the word keeps the lowered letter; otherwise it is restored.
at_lt44 *word_to_at_lt44_wdic(at_lt44 *a, char *word, wdic *w, d_string *text);
at_lt44 *word_to_at_lt44_with_weights_wdic(at_lt44 *a, dl_tab *weights, char *word, wdic *w, d_string *text);

// The fixed automata: "digit", the number class (two parallel labels "num" and "year" for a
// year), the text; "slash", the text; "sep", the text. The last state is final (type 5); an
// automaton without an alphabet gets the mrph_dic's alph. a, or null when no memory.
at_lt44 *digit_at_lt44_wdic(at_lt44 *a, const char *text, wdic *w, d_string *scratch);
at_lt44 *slash_at_lt44_wdic(at_lt44 *a, const char *text, wdic *w, d_string *scratch);
at_lt44 *separator_at_lt44_wdic(at_lt44 *a, const char *text, wdic *w, d_string *scratch);

// The number class of a text: "ord", "decade", "year" (every byte a digit, value at most
// 3000: read as "num" and "year"), "num" (digits and ','), else "inc". A static text.
const char *number_class_wdic(const char *text);
int is_word_digit_wdic(const char *word, const wdic *w);   // 1: a digit, or "'" then a digit; else 0
uint32_t default_code_for_case_wdic();                     // WDIC_DEFAULT_CODE
