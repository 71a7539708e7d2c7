// fpat_dicnum: phrase matchers built from numbered dictionary files, one "entry,information"
// line per entry. The standard form keeps the information in the reversed automaton (final
// type = number + 1) and may read "?" in an entry as any letter; the translation form keeps
// a word-numbering transducer and puts the information into the matcher's information
// table. Large files are built in parts joined into a union. Intermediate files are private
// temporary files, removed on every way out; builds over one input may run at once.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_string;
struct d_strings;
struct fpat;
struct fso;

constexpr uint32_t DICNUM_LINES_PER_BLOCK = 65536;   // lines per block of the dictionary builder

// Builds. Null after "Unable to open %s." (raised under build_dicnum_fpat) for the input or
// an intermediate file, "Unable to write %s." for an intermediate file that could not be
// written whole, or after an error of the automaton operations.
// question set or translation 0: build_std_dicnum_fpat (path, question, 0); otherwise
// build_ph_translate_dicnum_fpat (path, save_memory, 0).
fpat *build_dicnum_fpat(const char *path, int question, int translation, int save_memory);
fpat *build_dicnum_fpat_insensitive(const char *path, int question, int translation, int save_memory);
// Information as a decimal number (what is not a number reads 0) in the reversed automaton.
fpat *build_std_dicnum_fpat(const char *path, int question, int insensitive);
// Information in the matcher's table, numbered by the reversed word-numbering transducer.
fpat *build_ph_translate_dicnum_fpat(const char *path, int save_memory, int insensitive);
// The translation form, case-sensitive, entries reversed byte by byte (escapes not kept whole).
fpat *build_ph_dicnum_fpat(const char *path, int save_memory);
// The translation form behind both: escape_aware keeps escapes whole when reversing;
// with_info 0 leaves the information table out (null) for a caller that makes its own.
fpat *build_translate_dicnum_fpat(const char *path, int save_memory, int insensitive, int escape_aware, int with_info);

// A new automaton of f's kind in which each transition labelled "?" becomes one transition
// to the same target per byte of the question-mark class (77 bytes, 103 when case matters).
// Null when the automaton could not be made.
fso *subsitute_question_fso_fpat(fso *f, int insensitive);
// The question-mark class as a membership table of 256 entries; the member count.
int question_class_fpat(unsigned char *tab, int insensitive);
// The entry reversed, "\c", "\n" and "\r" kept whole in their forward order, into out
// (NUL-terminated; length bytes plus one).
void reverse_entry_fpat(char *out, const char *entry, size_t length);

// Split builds: the input cut into part_count parts of whole lines, each built by
// build_dicnum_fpat (case_sensitive set) or its insensitive form and joined into a union.
// Null when nothing was built (no file, an empty file, a part count of 0), and after
// "Unable to open %s." when a part's file cannot be made: the split then stops.
fpat *build_multiple_dicnum_fpat(const char *path, int question, int translation, int save_memory,
                                 uint32_t part_count, int case_sensitive);
// Fills the part file with up to part_size bytes of input, completed to the end of the line
// reached, and a line feed: 1 when the full size was read (more may follow), 0 when the
// input ended, -1 when the part file cannot be created (the input does not advance).
int create_tmp_file(const char *part_path, FILE *input, uint64_t part_size, d_string *buffer, d_string *line);
// A union whose members are the matcher files named (each loaded, then removed, whether it
// loaded or not); a file that does not load leaves a null member. Null for a count of 0.
fpat *make_multiple_fpat_from_array(d_strings *names, uint32_t count);

// Steps shared with the tokenised-entry and word-dictionary builds.
struct at_l13;
// The minimal dictionary of a list file in a line format of at_l13_dict.h (separator ","),
// wrapped; null after "Unable to open %s." or an automaton error.
fso *dictionary_of_list_fpat(const char *path, uint32_t format);
// The same through the configurable builder (save_memory: blocks kept in files); the
// caller's AT_L13, or null.
at_l13 *built_dictionary_of_list_fpat(const char *path, uint32_t format, int save_memory);
// The word-numbering transducer (TR_D143, use count 0) of an acyclic dictionary, which is
// freed in every case; null when it could not be made.
fso *numbered_dictionary_fpat(at_l13 *dictionary);
// A new matcher with forward, fail and fail_count from the dictionary (pruned; "?" expanded,
// determinised and minimised when question is set); the dictionary is released. Null after an error.
fpat *forward_matcher_of_dictionary_fpat(fso *dictionary, int question, int insensitive);
// The dictionary minimised and pruned ("?" expanded and determinised first when question
// is set), to serve as a reversed automaton (use count 0); the dictionary is released. Null after an error.
fso *reversed_of_dictionary_fpat(fso *dictionary, int question, int insensitive);
// Split builds with any part builder: as build_multiple_dicnum_fpat, each part file given
// to build (null: the part is skipped).
using fpat_part_builder = fpat *(*)(const char *part_path, void *state);
fpat *build_multiple_parts_fpat(const char *path, uint32_t part_count, fpat_part_builder build, void *state);
