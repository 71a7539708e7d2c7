// chinese_utf8_builder: compiles word lists, template lists and regular expressions, each
// line "text,info" cut at its last ',', into the UTF-8 Chinese dictionary that
// chinese_utf8_dictionary segments with. Equal infos share an id; a word's final type is its
// id + 1. Intermediate files "tmp.combined.txt" and "tmp.combined.sort.txt" live in the
// caller's working directory (a private one when none is given).
#pragma once

#include <cstddef>

struct chinese_utf8_dictionary;

// The cut of one line at its last ',': 1 with word [0, comma) and info (comma, length), or 0.
int split_chinese_utf8_entry(const char *line, size_t length, size_t *comma);

// A new dictionary (the caller saves it with save_utkzo_chinese_utf8_dictionary), or null.
// Each list may be null. sorted_path receives the sorted dictionary list (when null or empty,
// "dictionary.sort.txt" in the working directory). Lines that cannot be parsed raise (code 0)
// "can't parse the line in dictionary: %s\n", "... in template: %s\n", "... in regex: %s\n"
// and are skipped; "can't open tmp.combined.txt" and the English tokenizer's loader errors
// give null. A template line for a word of the dictionary list is dropped.
chinese_utf8_dictionary *build_chinese_utf8_dictionary(const char *dictionary_list, const char *template_list,
                                                       const char *regex_list, const char *english_path,
                                                       const char *work_dir, const char *sorted_path);
// The same over the UTF-8 Chinese dictionary tokenizer file at predefined_path: its info
// strings keep ids 0..n-1 and its automaton is united with the new one. A null predefined
// path builds the plain dictionary.
chinese_utf8_dictionary *build_chinese_utf8_dictionary_with_predefined_dic(
    const char *dictionary_list, const char *template_list, const char *regex_list, const char *predefined_path,
    const char *english_path, const char *work_dir, const char *sorted_path);
