// english_marks: marks the words of a word list that an English dictionary knows, as the
// word tools' last step before a list is kept. No state.
#pragma once

#include <cstdint>
#include <cstdio>

struct mdic;

// Walks the word list (length bytes): blanks, tabs and digits are copied as they come; any
// other character starts a word that runs to the line end and loses a final '#'. A word the
// dictionary knows as it is or in lower case is written "@ word\n", another "  word\n". A
// last line without a line end is dropped. 1, or 0 after raising "Unable to write the word
// list." (code 0) when out refuses a write.
int add_english_info_to_wordlist(FILE *out, const char *word_list, uint64_t length, const mdic *english);
