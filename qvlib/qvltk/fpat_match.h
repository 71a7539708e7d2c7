// fpat_match: whole-text matching with a phrase matcher: byte strings, texts cut into words
// by the matcher's tokenizer, and whole-string lookups. Read-only on the matcher, so any
// number of threads may match with one; results go into tables the caller owns and reuses.
// Incremental matching is fpat_incremental; word-dictionary lookups are fpat_words.
#pragma once

#include <cstdint>

struct d_string;
struct dl_tab;
struct fpat;
struct fpat_engine;

// Match types: which occurrences are reported.
constexpr int32_t FPAT_MATCH_ALL = 0;          // every occurrence, by end, shortest first
constexpr int32_t FPAT_MATCH_LONGEST = 1;      // per end the longest; later ones swallow those inside them
constexpr int32_t FPAT_MATCH_END_ONE = 2;      // as 0, every end reported as 1 (less the anchor shift)
constexpr int32_t FPAT_MATCH_NO_OVERLAP = 3;   // as 1, and no start inside a kept occurrence

// Results. Occurrences go to occ (two cells each: start, end, inclusive) and their
// information numbers to infos (one cell each), from the index given by the occurrences
// already found; tables are grown, never shrunk. An unknown match type raises
// "Unknown match_type" (code 0) and matching goes on as type 0.

// String matching. Byte positions of the caller's text. The scratch string is not used
// (it may be null). On a union the members are matched in order, appending. The number of
// occurrences, or 0 for a matcher with no failure table or reversed automaton.
uint32_t match_string_fpat(dl_tab *occ, d_string *scratch, dl_tab *infos, const char *text, fpat *matcher,
                           int32_t match_type);
// The same over a copy of the text passed through tolower.
uint32_t match_string_fpat_insensitive(dl_tab *occ, d_string *scratch, dl_tab *infos, const char *text,
                                       fpat *matcher, int32_t match_type);
// One non-union matcher; positions at or beyond limit are not examined (QV_NONE: no limit).
// The total: so_far plus the occurrences found.
uint32_t match_string_fpat_internal(dl_tab *occ, d_string *scratch, dl_tab *infos, const char *text,
                                    uint32_t limit, fpat *matcher, int32_t match_type, uint32_t so_far);
// The earlier form: types 0 to 2 only (3 raises like any unknown type), no anchors, no
// union, results from index 0.
uint32_t match_string_fpat_old(dl_tab *occ, d_string *scratch, dl_tab *infos, const char *text, fpat *matcher,
                               int32_t match_type);

// Word matching: the text is cut by the matcher's tokenizer into a word string
// (separator, word, separator, ...) and that is matched. word_occ receives (first word,
// last word), words counted from 0; char_occ (start offset of the first word, end offset
// of the last word). The scratch string holds pieces of text cut by char_words (it may be
// null: one is made for the call). The engine's tables are reused from call to call.
// The total; a matcher without tokenizer (or whose tokenizer kind cannot cut text) gives
// the count so far.
uint32_t match_word_string_fpat(dl_tab *word_occ, dl_tab *char_occ, d_string *scratch, dl_tab *infos,
                                const char *text, int32_t match_type, fpat *matcher, fpat_engine *engine);
uint32_t match_word_string_fpat_insensitive(dl_tab *word_occ, dl_tab *char_occ, d_string *scratch, dl_tab *infos,
                                            const char *text, int32_t match_type, fpat *matcher,
                                            fpat_engine *engine);
uint32_t match_word_string_fpat_internal(dl_tab *word_occ, dl_tab *char_occ, d_string *scratch, dl_tab *infos,
                                         const char *text, int32_t match_type, fpat *matcher, fpat_engine *engine,
                                         uint32_t so_far);
// Converts the first count byte occurrences (byte_occ: start, end in the word string) into
// word and character occurrences, from index 0: the first word is that of the start byte;
// the last that of the end byte, or of the byte before it when the end byte is the
// separator. byte_to_word holds a word for every byte of the string, word_offsets two cells
// (start, end) for every word the string maps to. count.
uint32_t char_pos_to_word_pos_fpat(dl_tab *word_occ, dl_tab *char_occ, uint32_t count, const char *word_string,
                                   uint8_t separator, const int32_t *byte_occ, const int32_t *byte_to_word,
                                   const int32_t *word_offsets);

// Whole-string questions. On a union the members are asked in order; 1 at the first member
// that answers 1, else 0.
// 1 when the whole text is an entry; *info receives its information number (the output
// sum of a transducer, else the accepting state's type), 0 when it is not an entry.
int lookup_string_fpat(int32_t *info, d_string *scratch, const char *text, fpat *matcher);
// 1 when the whole text walks through the forward automaton (a prefix of some entry); *type
// then receives the state type reached (nonzero when the text is itself an entry). 0
// otherwise, *type untouched.
int string_is_prefix_fpat(int32_t *type, const char *text, fpat *matcher);
// Walks the forward automaton as far as the text's bytes have transitions; *type receives
// the type of the state where the walk stops; 1 when it is nonzero.
int string_has_prefix_fpat(int32_t *type, const char *text, fpat *matcher);
int lookup_string_fpat_internal(int32_t *info, d_string *scratch, const char *text, fpat *matcher);
int string_is_prefix_fpat_internal(int32_t *type, const char *text, fpat *matcher);
int string_has_prefix_fpat_internal(int32_t *type, const char *text, fpat *matcher);

// Placeholders kept for callers: they take no part in matching and return 0.
int first_match_fpat(fpat *matcher);
int str_match_fpat(fpat *matcher);
