// Line sorts of the category directory's work and output files: by bytes or by leading
// number, ascending or descending, optionally dropping repeated lines. The order is the
// one an exchange sort over compare_str gives, ties included; where that order is the
// only sorted one (bytes, or numbers without two different lines of one number) it is
// reached by an n log n sort; descending by numbers with ties, by the exchange's own swaps
// found through a tree (log n per swap); ascending with ties, by the exchange itself
// (quadratic).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// 1 when a must be placed after b: with numeric set the leading decimal numbers (read like
// atol, as unsigned 32-bit values) are compared, else the bytes; ascending (descending 0)
// when a >= b, descending when a < b. Else 0.
int compare_str(const char *a, const char *b, int descending, int numeric);

// Sorts lines in place in compare_str's order; with unique, a line equal to the one before
// it is dropped afterwards.
void sort_lines_tdir(std::vector<std::string> &lines, int descending, int unique, int numeric);

// The directory files' line I/O. read_ appends up to limit non-empty lines of in (CR and LF
// removed) and is false on a read error; write_ writes each line with "\n" and is false when
// out refused a byte.
bool read_lines_tdir(FILE *in, size_t limit, std::vector<std::string> &lines);
bool write_lines_tdir(FILE *out, const std::vector<std::string> &lines);

// The non-empty lines of input_path (CR and LF removed), sorted as sort_lines_tdir, written
// to output_path with "\n" each. 1, or 0 when the input cannot be read or the output cannot
// be written whole ("%s: cannot open file for writing\n", code 0, for an output that cannot
// be created). An input without non-empty lines gives an empty output.
int sort_file(const char *output_path, const char *input_path, int descending, int unique, int numeric);
