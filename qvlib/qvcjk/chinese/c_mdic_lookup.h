// c_mdic_lookup: what the Chinese segmenters ask of a c_mdic: the dictionary prefixes of a
// UCS-2 text, whole-word values, the greedy longest-prefix segmentation, a segment's info
// rendered as text, and a debugging dump of an automaton. Everything only reads the
// dictionary; scratch lives in the caller's tables or on the call's stack, so one loaded
// dictionary serves any number of threads.
#pragma once

#include <cstdint>
#include <cstdio>

struct c_mdic;
struct d_ustring;
struct dl_tab;
struct fso;

// Texts are NUL-terminated UCS-2; the walk starts at state 0 and stops at the first unit
// without a transition (the terminating 0 never has one).

// ---------------------------------------------------------------- prefix walks
// Every dictionary prefix of text: lengths[i] (in characters, strictly increasing) and
// values[i] (its entry value, never 0) from index 0; their count k. 0 for a null argument
// or a dictionary without automaton.
uint32_t prefixes_in_num_fso_fast(dl_tab *lengths, const uint16_t *text, const c_mdic *dic, dl_tab *values);
// The same over a bare one-band automaton.
uint32_t prefixes_in_num_fso(dl_tab *lengths, const uint16_t *text, fso *automaton, dl_tab *values);
// The length of the longest dictionary prefix of text, its entry value into *value; 0 with
// *value untouched when text has none.
uint32_t c_longest_prefixes_ustring_fso(const uint16_t *text, const c_mdic *dic, int32_t *value);
// The value of the whole word in the automaton minus 1; 0 when the word is absent, its
// value is 0, or an argument is null (the frequency automaton stores frequency + 1).
int32_t lookup_fso_entry(const uint16_t *word, fso *automaton);

// ---------------------------------------------------------------- infos
// out is cleared and gets the info string of the longest dictionary prefix of text;
// 1, or 0 (out empty) when text has no dictionary prefix or its value names no string.
int get_token_info_c_mdic(d_ustring *out, const uint16_t *text, const c_mdic *dic);
// out is cleared; for a value v >= 2 naming a string, info string v - 2 is copied into
// it: 1. Any other value leaves it empty: 0.
int get_token_info_by_type_c_mdic(d_ustring *out, int32_t value, const c_mdic *dic);
// A segment's info as text into out (cleared, 0-terminated): the fixed text of a segment
// code ("UNKN" for 0, "ASCII", "KATAKANA", "HIRAGANA", "NUM", "UNKNOWN"), or info string
// v - 2 item by item (items end at ',' or a newline; each loses its leading digits; items
// cut by ',' are followed by one space): "12n,5v" gives "n v". A value that names no
// string leaves out empty. word, the segment's text, is not read.
void get_wddicinfo_c_state_ustring(d_ustring *out, const uint16_t *word, int32_t value, const c_mdic *dic);

// ---------------------------------------------------------------- segmentation
// Greedy segmentation: a maximal run of units below U+4E00 is one segment of value 0; at
// any other unit the longest dictionary prefix is one segment (one character of value 0
// when there is none). out gets (length, value) per segment from index 0; the segment
// count (0 for an empty text, or when out cannot grow).
uint32_t c_segment_ustring(dl_tab *out, const uint16_t *text, const c_mdic *dic);

// ---------------------------------------------------------------- debugging
// For every state "[%d,%d]:" (state, value), one "- %x -> %d," per transition (letter in
// hexadecimal, target state), then a newline; written to stream. Nothing for a null argument.
void display_dicchinese_fso(FILE *stream, fso *automaton);
