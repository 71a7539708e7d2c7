// jp_word_histo: how often each word of a Japanese word list occurs in a corpus at even byte
// offsets (two-byte text), for the identification training tools. Reads the list and writes
// the counts in a directory the caller names, opened there without following a symbolic
// link; never the current directory. No state.
#pragma once

#include <cstdint>

constexpr const char *JP_WORD_LIST_FILE = "inf_num.out";    // read: one word before a ',' a line
constexpr const char *JP_WORD_HISTO_FILE = "jp_histo.out";  // written: "%10d %s\n" per word
constexpr uint64_t JP_WORD_HISTO_SHORTEST = 3;              // shorter words are skipped

// The count of non-overlapping occurrences of word at even offsets of text.
uint64_t count_even_occurrences(const char *text, uint64_t length, const char *word, uint64_t word_length);
// 1, or 0 after raising (code 0): "Couldn't find a wordlist %s\n" when the list is missing,
// "Unable to create %s." when the counts file cannot be made (a link in its place included),
// "Unable to write %s." when a write fails.
int jp_word_histo(const char *text, uint64_t length, const char *dir);
