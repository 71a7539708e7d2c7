// t_sort: the external sort of a text file's lines (or standard input) into a file (or
// standard output), by byte order, by leading number or by classifier-entry key. Input
// beyond the chunk size is sorted in runs held in private temporary files (owner-only, in
// the temporary directory, already unlinked while written) and merged one line per run;
// the runs disappear whatever happens. In-memory sorts are in jeepsort.h.
#pragma once

#include <cstdint>

// Modes of t_sort; any mode other than these two sorts by leading number.
constexpr int TSORT_MODE_BYTES = 0;
constexpr int TSORT_MODE_NUMERIC = 1;
constexpr int TSORT_MODE_CLASSIFIER = 3;

constexpr int TSORT_FAILED = -1;   // what t_sort returns when it could not finish

// Sorts the non-empty lines of input_path into output_path ("-" for standard input or
// output), trailing CR and LF removed, one "%s\n" each; descending when reverse is not 0
// (except by classifier entry); unique drops a line equal (byte order) to the one written
// before it. Lines of equal keys keep their order of input. At most about chunk_size bytes
// are held at once: the line text and 16 bytes a line (chunk sizes from 4 GiB on count as
// just under 4 GiB). 0 on success; TSORT_FAILED when the input cannot be opened (silently),
// when an output or run file cannot be opened ("%s: cannot open file for writing\n", code
// 0), on a read or write error or when memory ran out; the output is then incomplete.
int t_sort(const char *input_path, const char *output_path, int mode, int reverse, int unique, uint64_t chunk_size);
// t_sort with its runs inside run_dir (null: the temporary directory), for callers whose
// work must stay in a directory of their own; the runs are nameless or unlinked at once.
int t_sort_in(const char *run_dir, const char *input_path, const char *output_path, int mode, int reverse, int unique,
              uint64_t chunk_size);

// Line comparators: -1, 0 or 1. The plain forms take pointers to string pointers (the
// in-memory sort); the heap forms take merge records, a 32-bit run number followed by the
// line's text, and compare the texts.
// Bytes as unsigned values; a text that ends first sorts first.
int comp_string(const void *a, const void *b);
int comp_string_reverse(const void *a, const void *b);
// The leading decimal digits as a number of any length (leading zeros ignored; none is 0).
int comp_numerical(const void *a, const void *b);
int comp_numerical_reverse(const void *a, const void *b);
// Key (text before the first ',' or the end), shorter key first on a common prefix; equal
// keys then compare the second field up to the next ',' or the end, and the end of either
// second field makes the entries equal.
int comp_classifier_entry(const void *a, const void *b);
int comp_heap_string(const void *a, const void *b);
int comp_heap_string_reverse(const void *a, const void *b);
int comp_heap_numerical(const void *a, const void *b);
int comp_heap_numerical_reverse(const void *a, const void *b);
int comp_heap_classifier_entry(const void *a, const void *b);
