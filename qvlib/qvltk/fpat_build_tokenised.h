// fpat_build_tokenised: phrase matchers from entry files whose entries are cut into words
// by a tokenizer and written in the normal form "/w1/w2/" (a "/" inside a word written " s")
// before the numbered-dictionary builds compile them: entry files with escapes, class
// lists, extended class lists (with "?" wildcards and "*" anchors) and class strings (not
// tokenised). The matchers carry the tokenizer, so texts are cut the same way when matched.
// Intermediate files are private temporary files removed on every way out; builds over one
// input may run at once. Builds run in one thread each.
#pragma once

#include <cstdint>

struct case_semantic;
struct d_string;
struct fpat;
struct tokenizer_o;

constexpr char FPAT_ECL_MARKER[] = "ZXWQMARKZQJ";   // what "?" becomes before a line is tokenised
constexpr char FPAT_ECL_WILDCARD = '\x1F';           // what the marker becomes in a normal entry
constexpr char FPAT_ECL_ANCHOR[] = "*";              // the default anchor string
constexpr char FPAT_CL_STRINGS_INFO[] = "5";         // information of every normalised class string

// Normalisers: input lines to "entry,information" lines of the output file. 1, or 0 after
// "Unable to open %s." (raised under normalizes_entries_clmatcher_mcat_matcher) when the
// input cannot be read or the output cannot be created or written whole.
// Class lists: the words before the first word "," make the entry, the word after it is the
// information; a line without a comma word is an entry with an empty information.
int normalizes_entries_fpat(const char *out_path, const char *in_path, tokenizer_o *tokenizer,
                            case_semantic *semantic);
// Extended class lists: anchor (null: "*") at the start or end of an entry leaves off its
// leading or trailing "/"; "?" a wildcard (byte 0x1F in a word), "\?" a literal "?"; the last
// comma ends the entry (a line without one has the information 0); "," inside words
// becomes "\c". A normal entry that is only "/" is not written.
int normalizes_entries_ecl_fpat(const char *out_path, const char *in_path, tokenizer_o *tokenizer,
                                case_semantic *semantic, const char *anchor);
// Class strings: for each line with a comma, the bytes before the first comma and ",5".
int normalizes_cl_strings_fpat(const char *out_path, const char *in_path);

// One line of each normaliser into out (no line end): 1 when a line is written, 0 when the
// line gives none.
int normalize_cl_line_fpat(d_string *out, const char *line, tokenizer_o *tokenizer);
int normalize_ecl_line_fpat(d_string *out, const char *line, tokenizer_o *tokenizer, const char *anchor);

// Class-list builds: the translation form (information in the matcher's table), tokenizer
// and case-semantics table (may be null) attached with one use more each. Null after the
// normaliser's or the dictionary build's error, or when tokenizer is null.
fpat *build_cl_fpat(const char *path, tokenizer_o *tokenizer, case_semantic *semantic, int save_memory);
fpat *build_cl_fpat_insensitive(const char *path, tokenizer_o *tokenizer, case_semantic *semantic, int save_memory);
fpat *build_cl_fpat_actual(const char *path, tokenizer_o *tokenizer, case_semantic *semantic, int save_memory,
                           int insensitive);
// Extended class-list builds: the standard form with question marks (information numbers
// in the reversed automaton).
fpat *build_ecl_fpat(const char *path, tokenizer_o *tokenizer, case_semantic *semantic, int save_memory);
fpat *build_ecl_fpat_insensitive(const char *path, tokenizer_o *tokenizer, case_semantic *semantic, int save_memory);
fpat *build_ecl_fpat_actual(const char *path, tokenizer_o *tokenizer, case_semantic *semantic, int save_memory,
                            int insensitive);
// Class strings: matched as bytes; the information of an entry is the text after the first
// comma of its input line (Huffman-coded when compressed is set). Null after an error, or
// after "Incorrect transducer type after optimization".
fpat *build_cl_strings_fpat(const char *path, int compressed, int save_memory);
fpat *build_cl_strings_fpat_insensitive(const char *path, int compressed, int save_memory);
fpat *build_cl_strings_fpat_actual(const char *path, int compressed, int save_memory, int insensitive);
// Split builds: the input cut into part_count parts of whole lines, each built by the single
// build (case-insensitive when case_sensitive is 0) and joined into a union; null when
// nothing was built.
fpat *build_multiple_cl_fpat(const char *path, tokenizer_o *tokenizer, case_semantic *semantic, int save_memory,
                             uint32_t part_count, int case_sensitive);
fpat *build_multiple_ecl_fpat(const char *path, tokenizer_o *tokenizer, case_semantic *semantic, int save_memory,
                              uint32_t part_count, int case_sensitive);
fpat *build_multiple_cl_strings_fpat(const char *path, int compressed, int save_memory, uint32_t part_count,
                                     int case_sensitive);

// Entry files with escapes: "entry,information" lines split at the last comma; in the
// entry "/" is a word by itself and "\\", "\n", "\r", "\t" and "\xHH" stand for their byte,
// which then is a word by itself too (the matcher's char_words). question: "?" stands for
// one letter (standard form); translation (without question): information numbers in the
// matcher's table, else in the reversed automaton. Lines without a comma are skipped.
// Null after "Unable to open %s." for the input or a temporary file, "Incorrect escape in
// the entry line [%s]" (a backslash before another byte, "\x" without two hex digits) or an
// automaton error; null for a tokenizer that cannot cut text.
fpat *build_fpat_with_tokenizer(const char *path, tokenizer_o *tokenizer, int question, int translation,
                                int save_memory, int insensitive);
// The normal entry of one such line into out (no line end) and the information into info
// (either may be null), marking the bytes of special items in char_words (256 entries, may
// be null): 1, 0 for a line without a comma (nothing written), -1 on a bad escape.
int normalize_escaped_line_fpat(d_string *out, d_string *info, unsigned char *char_words, const char *line,
                                tokenizer_o *tokenizer, int insensitive);
// The normal entry reversed, the escapes "\/", "\\", "\n", "\r", "\t" and "\xHH" kept whole
// in their forward order, into out (NUL-terminated; length bytes plus one).
void reverse_escaped_entry_fpat(char *out, const char *entry, uint64_t length);
