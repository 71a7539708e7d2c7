// mythes_import: turns a MyThes data file (a "UTF-8" line, then for each head word a line
// "word|n" followed by n meaning lines "(pos)|word|word|...") into what the thesaurus text
// and index builders take: the entry text, the byte offset of each entry, and the head words.
// An entry is "head|related,related,...\n": '|' opens the list and '\n' ends it.
#pragma once

#include <cstdint>
#include <cstdio>

constexpr char MYTHES_LIST_START = '|';   // the entry's list-start marker
constexpr char MYTHES_LIST_END = '\n';    // the entry's list-end marker

// Reads the data file from dat and writes: the entries to entries, one decimal byte offset a
// line to offsets (the compressor's input), and one head word a line to heads, all in the
// same order. Related words keep their first occurrence across the meanings; the head itself,
// antonyms and empty words are left out, the annotations " (generic term)", " (similar
// term)" and " (related term)" are cut, and a comma inside a word becomes a blank. A head
// without a related word gets no entry. The entries written, or QV_NONE after "Malformed
// thesaurus line %llu." (a count line without "|n", or fewer meaning lines than announced)
// or a write error "Write error while importing the thesaurus.".
uint32_t import_mythes(FILE *dat, FILE *entries, FILE *offsets, FILE *heads);

// Pairs each head word of heads with the position on the same line of positions (the
// compressor's output) as "head SEP position" lines, the source of the index builders. The
// pairs written, or QV_NONE after "The head words and the positions do not pair up." or a
// write error.
uint32_t pair_heads_with_positions(FILE *out, FILE *heads, FILE *positions, char separator);
