// The classifier answer filter: a text is judged by the listed phrases it contains, matched
// word by word with a phrase matcher over a tokenizer, so spacing and punctuation variants
// of a phrase match alike. Each phrase names the groups it counts for and how many matches
// each group needs ("[G,N]" items, optionally separated by ";"); a text is accepted when one
// group gets its needs. In whole-answer mode a text is accepted only when one phrase covers
// it entirely (surrounding blanks aside). Unless case-sensitive, texts are lower-cased before
// matching. Read-only once built; threads share it, each asking with its own engine.
//
// Phrase list: one entry per line, "phrase,info"; lines without a comma are skipped.
// File payload (after the filter header, version 1): int32 whole-answer flag, int32
// case-sensitive flag, then the phrase matcher (write_fpat).
//
// Reading a classifier filter file needs its kind registered at start-up
// (register_classifier_vqa_filter_kind, or register_vqa_filter_kinds for every list kind)
// and the tokenizer kinds the matcher holds (register_qvltk_kinds).
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvix/client/vqa/vqa_filter.h"

struct fpat;

// Builds from the phrase list at list_path with the tokenizer file at tokenizer_path. Null
// after "Condition failed: self != NULL" (no tokenizer), "Unable to open %s." (the list),
// "Unable to open a temporary file." or "Unable to open temporary file for writing: %s.", or
// when the phrase matcher could not be built.
vqa_filter *build_classifier_vqa_filter(const char *list_path, const char *tokenizer_path, int whole_answer);
// A classifier filter without phrase matcher: it rejects every text, and its write gives 0.
vqa_filter *init_classifier_vqa_filter();
// A classifier filter over matcher (rule mode, not case-sensitive), taking over the
// caller's use of it; null passes as no matcher.
vqa_filter *init_with_fpat_classifier_vqa_filter(fpat *matcher);
// Releases the filter's matcher and takes over the caller's use of matcher (null: none).
// For another kind: "Condition failed: me->type == T_CLASSIFIER_VQA_FILTER", the matcher
// still the caller's.
void set_fpat_classifier_vqa_filter(vqa_filter *me, fpat *matcher);
// For another kind: "Condition failed: me->type == T_CLASSIFIER_VQA_FILTER" and nothing
// changes (the getter gives 0).
void set_case_sensitive_classifier_vqa_filter(vqa_filter *me, int flag);
int is_case_sensitive_classifier_vqa_filter(const vqa_filter *me);
// Whole-answer flag of a classifier filter; 0 for another kind (after the same warning).
int is_whole_answer_classifier_vqa_filter(const vqa_filter *me);

// The slots.
void free_classifier_vqa_filter(vqa_filter *filter);
void *create_engine_classifier_vqa_filter(const vqa_filter *filter);
void free_engine_classifier_vqa_filter(const vqa_filter *filter, void *engine);
// Without an engine: "Condition failed: engine != NULL" and 0. An info that is not a
// sequence of "[G,N]" items raises "Incorrect syntax in input line %s." (code 0) and the
// text is judged on the other matches.
int should_accept_classifier_vqa_filter(const vqa_filter *filter, const char *text, int32_t length, void *engine);
int write_classifier_vqa_filter(const vqa_filter *filter, FILE *file);
// After the header: version 1 only ("Unknown version", code 0, otherwise); null on a short
// or corrupt payload.
vqa_filter *_read_classifier_vqa_filter(FILE *file, uint32_t version);

// Start-up only, before threads: lets read_vqa_filter read classifier filters. 1, also on a
// second call; 0 after the registry's error.
int register_classifier_vqa_filter_kind();
