// The list-set answer filter (T_LSET_VQA_FILTER): built from an attribute list (each line
// one acceptable combination of ":"-separated items). A text's tokens are segmented
// greedily into items, the longest item first; a strict filter also requires every other
// token to be part of a listed filler. The sorted item numbers, as decimal texts joined by
// "/", must be a listed combination. Read-only once built; threads share it, each with its
// own engine.
//
// File payload (after the filter header, version 3): combination table and item table
// (write_static_hash_string), the tokenizer (TOK_O_write_rux), int32 1 and the
// case-semantics table (write_case_semantic_ext) or int32 0, int32 strict flag, filler
// table. Versions 1 and 2 keep the tables in the hash_string form (write_hash_string);
// version 1 has neither strict flag nor filler table. A filter read from them is version 3.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvix/client/vqa/vqa_filter.h"

// Null when a path is null or empty, the tokenizer or the case-semantics file cannot be
// loaded, or the list cannot be opened. A filler list that cannot be opened leaves the filter
// without fillers. size: the item table's initial slots (the combination table gets size / 4.8).
vqa_filter *build_lset_vqa_filter_full(const char *attribute_list_path, const char *tokenizer_path,
                                       const char *case_semantics_path, const char *filler_list_path, int strict,
                                       uint32_t size);
// No case semantics, no fillers, not strict, size 1000000.
vqa_filter *build_lset_vqa_filter(const char *attribute_list_path, const char *tokenizer_path);

// For another kind: "Condition failed: me->type == T_LSET_VQA_FILTER", nothing changed (0).
void set_strict_lset_vqa_filter(vqa_filter *filter, int flag);
int get_strict_lset_vqa_filter(const vqa_filter *filter);

// Slots and reader.
void free_lset_vqa_filter(vqa_filter *filter);
void *create_engine_lset_vqa_filter(const vqa_filter *filter);
void free_engine_lset_vqa_filter(const vqa_filter *filter, void *engine);
int should_accept_lset_vqa_filter(const vqa_filter *filter, const char *text, int32_t length, void *engine);
int write_lset_vqa_filter(const vqa_filter *filter, FILE *file);
// "Condition failed: version <= 3" above version 3.
vqa_filter *_read_lset_vqa_filter(FILE *file, uint32_t version);

// Lets read_vqa_filter read this kind (start-up, before threads): 1, or 0.
int register_lset_vqa_filter_kind();
