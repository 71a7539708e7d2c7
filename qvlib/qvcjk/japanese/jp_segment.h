// jp_segment: a greedy longest-match segmentation of UCS-2 text over a Japanese dictionary,
// for embedding programs: runs of Latin-1 characters and of katakana are words unless a
// dictionary word is at least as long. The word list holds positions and info numbers; the
// accessors read it back. The lattice segmenters of j_mdic/ are the tokenizers' path.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_ustring;
struct dl_tab;
struct j_mdic;

constexpr uint32_t JP_SEGMENT_FIELDS = 4;   // length, info, start, end (inclusive) per word
constexpr const char *JP_SEGMENT_DICTIONARY = "jm.jmd";

// Segments text up to its 0 unit into words (4 values per word from index 0: length, info
// number, start, end inclusive; info 0 for a run or an unmatched character). The number of
// words; 0 for an empty text, a null dictionary or when words could not grow.
uint32_t j_segment_ustring(dl_tab *words, const uint16_t *text, const j_mdic *d);

// Accessors by word number (0 for a number past the list's values).
int32_t get_wdlen_j_segment_ustring(const dl_tab *words, uint32_t n);
int32_t get_wdspos_j_segment_ustring(const dl_tab *words, uint32_t n);
int32_t get_wdepos_j_segment_ustring(const dl_tab *words, uint32_t n);
int32_t get_wdinfo_j_segment_ustring(const dl_tab *words, uint32_t n);
// Appends the text of word n (at the sum of the lengths of the words before it) and keeps out
// 0-terminated; 1, or 0 when out could not grow or the word lies outside text.
int get_wdstr_j_segment_ustring(d_ustring *out, const uint16_t *text, const dl_tab *words, uint32_t n);
// Appends the info text of word n: "UNKN" for info 0, else its analyses expanded against the
// word, a space between analyses. 1, or 0 when out could not grow or the word lies outside.
int get_wddicinfo_j_segment_ustring(d_ustring *out, const uint16_t *text, const dl_tab *words, uint32_t n,
                                    const j_mdic *d);

// Segments each non-empty line of a UCS-2 text file (high byte first unless a byte-order mark
// says otherwise) and appends to out, per word, its characters, a line feed, its info text and
// a line feed; out ends 0-terminated. 1, or 0 when out or the line could not grow or the
// stream failed.
int jp_segment_uni_file_with_j_mdic(d_ustring *out, FILE *file, const j_mdic *d);
// The same over the dictionary "jm.jmd" of the working directory, released at the end; 0
// after load_j_mdic's "Unable to open %s.".
int jp_segment_uni_file(d_ustring *out, FILE *file);
