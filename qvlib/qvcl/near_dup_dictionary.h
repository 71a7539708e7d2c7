// near_dup_dictionary: what the near-duplicate store does with its word dictionary (a
// classifier): ask whether a word is known, take and give back a reference, and carry it
// in the store file. Kept apart so the store's code reads the same whatever the
// dictionary's own module offers.
#pragma once

#include <cstdint>
#include <cstdio>

struct classifier;

int known_word_dupdoc(const classifier *dictionary, const char *word);   // 1 without a dictionary
classifier *take_dictionary_dupdoc(classifier *dictionary);              // one more reference; null passes
void release_dictionary_dupdoc(classifier *dictionary, int32_t owner);   // null passes
int write_dictionary_dupdoc(FILE *file, const classifier *dictionary);   // the dictionary record; 1 or 0
classifier *read_dictionary_dupdoc(FILE *file);                          // a new dictionary, or null after an error
