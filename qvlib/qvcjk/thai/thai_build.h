// thai_build: compiles the Thai dictionary tokenizer file (thai_utkzo after its tag) from
// UTF-8 word, compound-template and punctuation lists, or from 16-bit word and punctuation
// lists, and wraps such a file into a byte tokenizer file of the Chinese tokenizer kind.
// Intermediate files keep fixed names, so they live only in the working directory the caller
// names or, without one, in a private directory removed at the end (also on failure).
#pragma once

#include <cstdio>

struct chmap;
struct d_strings;

// UTF-8 lists, trailing CR and LF removed, empty lines skipped; lines holding a ',' are
// ignored in the word and template lists. A template's parts are separated by "/" and the
// compound is the parts written together; its info lists the parts' 16-bit lengths ("2/3"),
// a part that adds no length left out, a word's info is its own length. An entry listed twice keeps the info that sorts first; an
// entry whose info does not add up to its length is dropped after the warning "length
// mismatch\n". Either list may be null; map converts UTF-8 (encoding 85). 1 with the file
// written, or 0 after the error of the step that failed ("Cannot open template file\n",
// "the entry does not contains a ,", "can't open working directory", "Missing comma\n",
// "Wrong tag\n", "I can't open the file %s.\n", "Can't open file: %s\n").
int build_utf8_thai_utkzo(const char *output_path, const char *word_list, const char *punctuation_list,
                          const char *template_list, const char *work_dir, const chmap *map);

// 16-bit (high byte first) word and punctuation lists, one a line. Each word gets its length
// as its info and marks the validator, as above, so that the tokenizer splits Thai runs. 1,
// or 0 after "punc and dictinoary are requiered to build thai dicitonary", "I can't open the
// file %s.\n" or "Can't open file: %s\n"; nothing is written without both lists.
int build_thai_utkzo(const char *output_path, const char *word_list, const char *punctuation_list);

// The Thai tokenizer file at utkzo_path as a tokenizer file of kind 544590807 over UTF-8
// text (encoding 85) with map (wrap_u_tokenizer_file_chinese_tkzo). 1, or 0 after "Can't open
// tkzo to write\n", "%s: write error\n" or the loader's error.
int build_thai_tkzo_from_utkzo(const char *output_path, const char *utkzo_path, chmap *map);

// The check of a numbered 16-bit list, "entry,n" a line: each line whose info n (of infos)
// adds up to its entry's length is copied to out once per entry; the others are dropped
// after the warning "length mismatch\n". 1, or 0 after "Missing comma\n" or "Wrong tag\n"
// (a number that is not followed by "/" or the end, or names no info) or a write error.
int check_lengths_thai_build(FILE *in, FILE *out, const d_strings *infos);
