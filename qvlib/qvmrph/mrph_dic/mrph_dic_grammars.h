// mrph_dic_grammars: the tag-set grammars of the code-list builder. A grammar turns one tag
// specification of a code line into a path of labels (letters of the builder's alphabet);
// a default grammar writes the template of the default code. The sets brown, edlaf, emd01,
// emd06 and emd06 with weights live here; fmd01 and the syntax-file grammar have their own
// modules. The grammars keep no state; a specification is only read up to its NUL.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

struct alph_o;

constexpr uint32_t MRPH_DIC_PATH_END = 100000001;    // ends a path
constexpr uint32_t MRPH_DIC_PATH_FIRST_CAPACITY = 1000;

// A growable path: labels[0 .. size - 1], then MRPH_DIC_PATH_END at labels[size].
struct mrph_dic_path {
    uint32_t *labels;     // owned; capacity words
    uint32_t size;        // labels before the end mark
    uint32_t capacity;
};

// Path life cycle and editing.
int init_mrph_dic_path(mrph_dic_path *path);        // empty path; 1, or 0 without memory
void free_mrph_dic_path(mrph_dic_path *path);       // the labels; the record is the caller's
void clear_mrph_dic_path(mrph_dic_path *path);      // no label, end mark kept
int push_mrph_dic_path(mrph_dic_path *path, uint32_t label);   // 1, or 0 (raised) when it cannot grow
// The alphabet's letter for text (added when new), pushed; 0 (raised) when the alphabet
// cannot add it or the path cannot grow.
int push_string_mrph_dic_path(mrph_dic_path *path, alph_o *alph, const char *text);

// A grammar empties path and writes the specification's labels; can and word are the rule
// and word placeholder letters. 1 on success (an empty path means "the field adds nothing");
// 0 after a raised error about the specification; -1 when a label could not be added or the
// path could not grow (memory, a frozen alphabet), which fails a build. The path is empty
// after either.
using mrph_dic_grammar = int (*)(mrph_dic_path *path, const char *spec, uint32_t can, uint32_t word, alph_o *alph);
// A default grammar empties path and writes the default code's template; 1, or -1 as above.
using mrph_dic_default_grammar = int (*)(mrph_dic_path *path, uint32_t word, alph_o *alph);

// The sets.
int gram_brown_v1(mrph_dic_path *path, const char *spec, uint32_t can, uint32_t word, alph_o *alph);
int gram_edlaf_v1(mrph_dic_path *path, const char *spec, uint32_t can, uint32_t word, alph_o *alph);
int gram_emd01_v1(mrph_dic_path *path, const char *spec, uint32_t can, uint32_t word, alph_o *alph);
int gram_emd06_v1(mrph_dic_path *path, const char *spec, uint32_t can, uint32_t word, alph_o *alph);
// As emd06; a listed tag also matches the tag followed by '_' and anything, and the first
// label keeps the specification's text from its first '_' (the weight the builder splits off).
int gram_emd06_weight_v1(mrph_dic_path *path, const char *spec, uint32_t can, uint32_t word, alph_o *alph);

// Default grammars: each writes "inc", word.
int gram_default_brown_v1(mrph_dic_path *path, uint32_t word, alph_o *alph);
int gram_default_edlaf_v1(mrph_dic_path *path, uint32_t word, alph_o *alph);
int gram_default_emd01_v1(mrph_dic_path *path, uint32_t word, alph_o *alph);
int gram_default_emd06_v1(mrph_dic_path *path, uint32_t word, alph_o *alph);
int gram_default_emd06_weight_v1(mrph_dic_path *path, uint32_t word, alph_o *alph);

// Reads one line of any length into line, without its newline (and a '\r' before it): the
// line reader of the code list and of the syntax file. false at the end of the text with
// nothing read.
bool read_line_mrph_dic(FILE *in, std::string &line);
