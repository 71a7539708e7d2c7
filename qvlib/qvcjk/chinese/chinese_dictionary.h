// chinese_dictionary: the intermediate Chinese dictionary compiled from word lists "word,info"
// (UTF-8), its stored file, and the builder of the spcmdic tokenizer file over it. A word's
// final type is its info id + 2, the value the c_mdic reads as info string id, so the
// automaton goes into a c_mdic unchanged. The UTF-8 dictionary builder is in
// chinese_utf8_builder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct chmap;
struct d_ustring;
struct dp_tab;
struct fso;

constexpr int32_t CHINESE_DICTIONARY_VERSION = 1;        // first int32 of the file
constexpr int32_t CHINESE_DICTIONARY_FIRST_TYPE = 2;     // final type of info id 0
constexpr int32_t SPCMDIC_FILE_TYPE = 89134133;          // first int32 of an spcmdic tokenizer file

struct chinese_dictionary {
    fso *words;          // UCS-2 words, final type info id + 2; one use held, or null
    dp_tab *infos;       // d_ustring * by info id (owned; null for an id not given here)
    uint32_t nb_infos;   // ids in use: the next free id
};

// ---------------------------------------------------------------- life cycle
chinese_dictionary *init_chinese_dictionary();   // empty: no automaton, no info; null without memory
// Releases the automaton (its use given back), frees every info string, the table and the
// record. owner is the automaton's owner tag. Null passes.
void rm_chinese_dictionary(chinese_dictionary *dictionary, int32_t owner);
// The info string of an id (borrowed), or null.
const d_ustring *get_info_chinese_dictionary(const chinese_dictionary *dictionary, uint32_t id);

// ---------------------------------------------------------------- files
// Little-endian: int32 1, the automaton's stream form (tag, body), int32 info count, each info
// as a d_ustring record (an id without a string as an empty one). 1, or 0 on a write error
// or without an automaton.
int write_chinese_dictionary(FILE *file, const chinese_dictionary *dictionary);
// 1, or 0 when the file cannot be created ("can't open %s", code 0) or written (the partial
// file is removed).
int save_chinese_dictionary(const char *path, const chinese_dictionary *dictionary);
// A new dictionary, or null: a first int32 other than 1 (no message), or after the error of
// a part that did not read.
chinese_dictionary *read_chinese_dictionary(FILE *file);
chinese_dictionary *read_chinese_dictionary_v1(FILE *file);   // what follows the version
// Null after "can't open %s" (code 0) or the reader's failure.
chinese_dictionary *load_chinese_dictionary(const char *path);

// ---------------------------------------------------------------- orders
// Two lines (pointers to char pointers, as hsort hands them) byte by byte as unsigned values
// up to the terminating NUL: -1, 0, 1.
int compare_chinese_dictionary_entry(const void *a, const void *b);
// Pointers to d_ustring pointers. Plain lexicographic order by unit value (-1, 0, 1).
int compare_d_ustring(const void *a, const void *b);
// -1 when a sorts before b at a differing unit, 1 otherwise (a string equal to b or a prefix
// of it orders after it).
int compare_d_ustring_with_pos(const void *a, const void *b);

// ---------------------------------------------------------------- word lists
// One line "word,info" (no line end needed): the word runs to the first ',', the info from
// after it to the first CR or LF (or the end). 1 with the offsets set, or 0 for a line
// without ','.
int split_chinese_dictionary_entry(const char *line, size_t length, size_t *word_end, size_t *info_start,
                                   size_t *info_end);

// ---------------------------------------------------------------- builders
// A new dictionary from the word list at path (UTF-8 lines "word,info"): lines sorted,
// repeated lines counted once, the infos of one word joined with ','; equal infos share one
// id, new ids following the predefined dictionary's info count. "dicnum.txt" is written in
// work_dir (a private directory when null or empty). Errors (code 0): "there is an error in
// the dictionary" (unreadable list), "the entry does not contains a ," (the line is then
// skipped), "can't open working directory". Null after an error.
chinese_dictionary *build_chinese_dictionary(const char *path, const char *work_dir,
                                             const chinese_dictionary *predefined, const chmap *map);
// Writes the spcmdic tokenizer file at output (int32 89134133, int32 32120324, the c_mdic
// body): the predefined dictionary, united with the one built from word_list when given, and
// the English tokenizer loaded from english_path. 1, or 0 after "can't build without predef
// dictionary\n", "predef dictionary info wrong\n", the loaders' or the builder's errors, or
// when output cannot be written (nothing is left there then).
int build_utkzo_chinese_dictionary(const char *output, const char *predefined_path, const char *word_list,
                                   const char *work_dir, const char *english_path, const chmap *map);
