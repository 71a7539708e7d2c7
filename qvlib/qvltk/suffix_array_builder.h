// suffix_array_builder: sorts every suffix of a sequence of word numbers in the order of
// their word texts and gives, per neighbouring pair, the number of leading words they
// share. The frequent-phrase extractor reads its repeats from these two tables. Induced
// sorting (SA-IS) over text ranks, linear whatever the repeats, then Kasai's pass for the
// shared prefixes; nothing is allocated per comparison. Words compare by text only: two numbers with one
// text are one word here. No locks: a builder belongs to one thread.
#pragma once

#include <cstdint>

struct alph_o;
struct d_strings;
struct dl_tab;

struct suffix_array_builder {
    int32_t n;             // sequence length of the next build, at most capacity
    int32_t capacity;      // the longest sequence the tables were made for
    dl_tab *ranks;         // position -> its suffix-array index, after a build
    dl_tab *keys;          // scratch: positions grouped by word number
    dl_tab *next_ranks;    // scratch of the word grouping and of the check
    dl_tab *word_ranks;    // position -> rank of its word's text, equal texts sharing one
    dl_tab *buckets;       // counting-sort buckets, one per 16-bit digit of a word number
    dl_tab *words;         // distinct word numbers of the sequence, sorted by text during a build
    dl_tab *word_starts;   // per distinct word, where its positions start in `keys`
    int32_t nb_words;      // distinct word texts of the last build
    const d_strings *word_texts;  // word number -> text, during a build only
};

// Life cycle. init_ gives null for a negative n or when memory ran out.
suffix_array_builder *init_suffix_array_builder(int32_t n);
void rm_suffix_array_builder(suffix_array_builder *builder, int32_t owner);  // frees all; null passes
// Readies the builder for sequences of length n, reusing its tables: 1, or 0 (unchanged)
// when n is negative or past its capacity, where a new builder is needed.
int set_length_suffix_array_builder(suffix_array_builder *builder, int32_t n);

// Fills suffix_array with the positions 0 to n - 1 in suffix order and prefix_table with
// entry 0 = 0 and entry i = the words shared by the suffixes at entries i - 1 and i; both
// tables are grown to at least n entries. The sequence's first n entries are read; a word
// number past the texts reads as the empty text. 1, or 0 after an error when the sequence
// is shorter than n or memory ran out. The alphabet is not used (words are read from
// word_texts); it stays for callers written against the doubling builder's signature.
int get_suffix_array_suffix_array_builder(dl_tab *suffix_array, dl_tab *prefix_table, const dl_tab *sequence,
                                          const alph_o *alphabet, const d_strings *word_texts,
                                          suffix_array_builder *builder);

// Sorting callbacks over the builder's distinct words (jeepsort): the texts of words i and
// j compared as unsigned bytes, -1, 0 or 1; the exchange swaps the two entries. They rank
// the distinct words once per build, not suffix-array entries: the induced sort orders the
// suffixes from those ranks, so the prefix-doubling callbacks over suffix-array entries and
// their groups (compare_group_symbols_callback, exchange_group_symbols_callback) have no
// use here and do not exist.
int compare_symbols_callback(uint32_t i, uint32_t j, void *builder);
void exchange_symbols_callback(uint32_t i, uint32_t j, void *builder);

// A linear check of the last build's result: 1 when the suffix array is a permutation of
// 0 to n - 1 in which each suffix sorts after its predecessor (first word's text rank,
// then the rank of the rest) and each shared length ends where the two suffixes differ or
// one ends; 0 otherwise. Reads the word ranks of the last build and uses the builder's
// scratch, so it runs right after the build, on the same builder.
int check_suffix_array_suffix_array_builder(const dl_tab *suffix_array, const dl_tab *prefix_table,
                                            suffix_array_builder *builder);
