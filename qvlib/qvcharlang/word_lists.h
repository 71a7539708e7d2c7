// word_lists: word lists cut out of a corpus with a class line, one word a line, for the
// word-list identifier's training: the plain list with its log, the list with ASCII-word
// marks and a byte histogram, and the list written as code points. The log and the histogram
// are written into a directory the caller names, never into the current one, and are opened
// there without following a symbolic link. No state.
#pragma once

#include <cstdint>

struct d_string;

// Files written into the caller's directory (created or overwritten).
constexpr const char *WORD_LIST_LOG_FILE = "log";
constexpr const char *WORD_LIST_HISTO_FILE = "histo";

// Each gives 1, or 0 after raising (code 0): "Unable to open %s.\n" for a class file that
// cannot be read, "Unable to create %s." for an output file that cannot be made (a link in
// its place included), "Unable to write %s." when a write fails, and memory errors. words is
// emptied first; on failure it holds what was cut so far.

// Each run of word bytes becomes a line of words; the log holds the text with every word
// between "\n<<" and ">>\n".
int create_word_list(d_string *words, const char *text, uint64_t length, const char *class_path,
                     const char *out_dir);
// As create_word_list; a word made only of ASCII letters gets "#" before its line end, and
// "histo" receives, per byte value, its count among the word bytes and its share in percent
// ("*" marks word bytes), then the ASCII-letter and total counts. Shares of an empty total
// are 0.00.
int create_word_list_histogram(d_string *words, const char *text, uint64_t length, const char *class_path,
                               const char *out_dir);
// Each run of word bytes of a Unicode class line becomes a line of the bytes' code points,
// four hexadecimal digits and a blank each, then "#" when all are ASCII letters.
int create_word_list_unicode(d_string *words, const char *text, uint64_t length, const char *uclass_path);
