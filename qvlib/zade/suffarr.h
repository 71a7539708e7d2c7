// suffarr: a text as a sequence of token ids, and its frequent phrases (maximal repeats)
// found through suffix arrays over the sequence and over its reverse. The frequent-phrase
// tool for Chinese, Japanese and Korean text relies on it. End markers (QV_END_OF_LIST)
// split the sequence into segments that no phrase crosses. No locks.
#pragma once

#include <cstdint>

struct dl_tab;
struct d_string;
struct hash_map;

struct suffarr {
    dl_tab *ids;           // token ids and end markers, owned
    uint32_t length;       // elements of ids in use
    hash_map *dictionary;  // token text <-> id, owned
    uint32_t next_id;      // id of the next new token text; ids from 0 in order of first appearance
};

// Life cycle. init_ gives null only when memory ran out.
suffarr *init_suffarr(uint32_t initial_size);
void free_suffarr(suffarr *array);  // null passes

// Appends the token's id (a new id for a new text); callers close a segment themselves by
// writing QV_END_OF_LIST at ids[length] and raising length. When memory runs out nothing is
// appended (length unchanged) and no id is used up.
void add_token_suffarr(suffarr *array, const char *token);

// The suffix array of ids[0..n) (which ends with an end marker): n pointers into ids, in
// suffix order; new, released with qv_free; null when n is 0 or memory ran out.
const uint32_t **sort_suffarr(const uint32_t *ids, uint32_t n);

// The maximal repeats of the sequence with at least min_frequency occurrences and from
// min_length to max_length ids: entry i of starts, ends and frequencies receives one
// occurrence's first index, the index after its last id, and its frequency, ordered by
// frequency, then start, then end, all descending. The number of phrases; 0 for an empty
// sequence, or after "suffix array does not end correctly\n" when the last element is not
// an end marker.
uint32_t discover_frequent_phrases_suffarr(dl_tab *starts, dl_tab *ends, dl_tab *frequencies, const suffarr *array,
                                           uint32_t min_frequency, uint32_t min_length, uint32_t max_length);

// Clears out and writes one line per suffix of the array (length pointers into ids), its
// token texts each followed by a space.
void to_string_suffarr(d_string *out, const suffarr *array, const uint32_t *const *suffixes);
