// The attribute-combination answer filter (T_FSO_VQA_FILTER): built from an attribute
// list, a text file whose every line is one acceptable combination of items separated by
// ":" (red:sports car). A text is accepted when the items it mentions, found by a phrase
// matcher and sorted (repeats kept), form one listed combination: an automaton over item
// numbers holds the combinations. Read-only once built; threads share it, each with its
// own engine.
//
// File payload (after the filter header, version 1): the phrase matcher (write_fpat), the
// automaton (write_fsobject), the tokenizer (TOK_O_write_rux), int32 1 and the
// case-semantics table (write_case_semantic_ext), or int32 0 without one.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvix/client/vqa/vqa_filter.h"

struct d_string;
struct fpat;
struct fso;
struct tokenizer_o;

// Null when the tokenizer file cannot be loaded ("Condition failed: ..."), the list cannot be
// read or the matcher or automaton cannot be built; nothing is left in the temporary directory.
vqa_filter *init_fso_vqa_filter(const char *attribute_list_path, const char *tokenizer_path);

// Building steps. The list's items as a phrase-matcher dictionary ("key,number" lines, items
// numbered from 0 in order of first appearance) written to a new temporary file whose name
// goes into name: 1, or 0 (no file left) when the list cannot be opened or written.
int transform_attribute_list_into_fpat_input(d_string *name, const char *attribute_list_path,
                                             tokenizer_o *tokenizer);
// The minimal automaton of the list's combinations (sorted item numbers ended by
// QV_END_OF_LIST) as the matcher numbers them; null when the list cannot be read.
fso *build_fso_for_attribute_list(const char *attribute_list_path, fpat *items, tokenizer_o *tokenizer);
// qsort order of int32 values, ascending.
int compare_ints_vqa(const void *a, const void *b);

// Slots and reader.
void free_fso_vqa_filter(vqa_filter *filter);
void *create_engine_fso_vqa_filter(const vqa_filter *filter);
void free_engine_fso_vqa_filter(const vqa_filter *filter, void *engine);
int should_accept_fso_vqa_filter(const vqa_filter *filter, const char *text, int32_t length, void *engine);
int write_fso_vqa_filter(const vqa_filter *filter, FILE *file);
// "Condition failed: version == 1" for another version.
vqa_filter *_read_fso_vqa_filter(FILE *file, uint32_t version);

// Lets read_vqa_filter read this kind (start-up, before threads): 1, or 0.
int register_fso_vqa_filter_kind();
