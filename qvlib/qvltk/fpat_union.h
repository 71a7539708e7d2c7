// fpat_union: one matcher from the matchers of several files. Two plain matchers of the
// same kind are merged into one automaton pair, so that one pass finds the entries of
// both (their information tables are not carried over: the merged numbering matches
// neither); anything else becomes a union whose members are matched one after the other.
// Runs at build time, in one thread.
#pragma once

#include <cstddef>
#include <cstdint>

struct d_strings;
struct fpat;

constexpr size_t FPAT_LIST_MAX_LINE = 4096;   // longest line of a matcher list file

// Joins two matchers and takes over the caller's hold on both (each given with use count
// 0, as load_fpat gives them). The union path is taken when force is set, when either is a
// union or has a grammar block, when either is a word dictionary (single_words), or when
// they are not of the same kind (tokenizer present or not, separator, char_words,
// case_insensitive) or either lacks an automaton: a union of first's members (or first)
// then second's, each holding one more use. Otherwise the merged matcher: forward
// automaton and failure table rebuilt from the union of the forward automata, reversed
// automaton the union of the reversed ones (band 0 of a numbering transducer), first's
// tokenizer and case-semantics table shared, no information table, no grammar block, no
// char_words, first's case_insensitive. New (use count 0); null when memory ran out (both
// released). When the automata cannot be united the merged matcher has no automata and
// finds nothing.
fpat *union_fpat(fpat *first, fpat *second, int32_t force_union);
// The matchers of two files (load_fpat) joined by union_fpat. Null, after load_fpat's
// error, when either cannot be read.
fpat *union_from_file_fpat(const char *first_path, const char *second_path, int32_t force_union);

// Matcher list files: one matcher path a line; empty lines and lines starting with '#'
// are skipped, a line's closing CR is dropped; a relative path is taken from the list
// file's folder. The matchers are joined in list order, each onto the join so far.
// The paths of the text (len bytes, a NUL among them ending it) appended to paths, a
// relative one prefixed by folder (when not null). The number of paths, or QV_NONE after
// "Line %u of the matcher list is longer than %u bytes\n" or "Line %u of the matcher list
// holds a NUL byte\n" (code 0).
uint32_t parse_matcher_list_fpat(d_strings *paths, const char *text, size_t len, const char *folder);
// Null after "Unable to open %s.\n", the parser's errors, "The matcher list %s names no
// matcher\n" (code 0) or a listed file's load_fpat error.
fpat *union_from_list_file_fpat(const char *list_path, int32_t force_union);
