// vqa_filter: a judge of texts (answers or questions), accepting or rejecting each. Answer
// fusion asks one before putting a question to a spot; programs screen answers with them.
// The record holds the kind's data and its slots; every kind is asked through
// should_accept_vqa_filter, so a text shorter than 2 bytes is rejected at every level,
// also inside union, intersection and inverse filters. Filters are read-only once built
// and shared by threads, each thread asking with its own engine; a plug-in filter serves
// one thread at a time.
//
// Filter file (stdio, byte mode): int32 version, int32 kind tag (write_file_type), then the
// kind's payload: nothing for accept-all and calculator; int32 child count and each child as
// a whole filter for union and intersection; the wrapped filter for inverse; the argument
// vector (write_d_strings) for a plug-in; the automaton (write_fsobject) and, from version
// 2, an int32 case-sensitive flag for a regular expression.
#pragma once

#include <cstdint>
#include <cstdio>

constexpr uint32_t T_GENERIC_VQA_FILTER = 245874416;
constexpr uint32_t T_UNION_VQA_FILTER = 245874417;
constexpr uint32_t T_CMDLINE_PLUGIN_VQA_FILTER = 245874418;
constexpr uint32_t T_CLASSIFIER_VQA_FILTER = 245874419;
constexpr uint32_t T_REGEX_VQA_FILTER = 245874420;
constexpr uint32_t T_TCALC_VQA_FILTER = 245874421;
constexpr uint32_t T_INVERSE_VQA_FILTER = 245874422;
constexpr uint32_t T_INTERSECTION_VQA_FILTER = 245874423;
constexpr uint32_t T_LSET_VQA_FILTER = 245874424;
constexpr uint32_t T_FSO_VQA_FILTER = 245874431;

struct vqa_filter;

using vqa_filter_free_slot = void (*)(vqa_filter *filter);
using vqa_filter_create_engine_slot = void *(*)(const vqa_filter *filter);
using vqa_filter_free_engine_slot = void (*)(const vqa_filter *filter, void *engine);
// text holds length bytes (length >= 2); 1 to accept, 0 to reject.
using vqa_filter_should_accept_slot = int (*)(const vqa_filter *filter, const char *text, int32_t length,
                                              void *engine);
using vqa_filter_write_slot = int (*)(const vqa_filter *filter, FILE *file);   // 1, or 0 on a failed write

struct vqa_filter {
    void *data;          // the kind's, owned
    uint32_t type;       // kind tag
    uint32_t version;    // of the kind's file layout
    vqa_filter_free_slot free;                    // each slot may be empty
    vqa_filter_create_engine_slot create_engine;
    vqa_filter_free_engine_slot free_engine;
    vqa_filter_should_accept_slot should_accept;
    vqa_filter_write_slot write;
};

// A record of the kind with empty slots and no data; null when memory ran out.
vqa_filter *_init_vqa_filter(uint32_t type, uint32_t version);
// The kind's free slot, then the record; null passes.
void free_vqa_filter(vqa_filter *filter);

// Engines: the thread's scratch, or null for kinds that need none; freed on the filter
// that made it.
void *create_engine_vqa_filter(const vqa_filter *filter);
void free_engine_vqa_filter(const vqa_filter *filter, void *engine);

// 1 to accept, 0 to reject. A length of -1 means strlen(text). A null filter or text, a
// length below 2, or a filter without should_accept slot gives 0.
int should_accept_vqa_filter(const vqa_filter *filter, const char *text, int32_t length, void *engine);

// The header, then the kind's payload: 1, or 0 when a write failed.
int write_vqa_filter(const vqa_filter *filter, FILE *file);
// Filters nested deeper than this in a file are refused ("Answer filter nested too deeply.", code 0).
constexpr uint32_t VQA_FILTER_MAX_NESTING = 64;
// One filter from the file's position, or null (a short or corrupt file, an unknown tag,
// a version the kind does not read: "Condition failed: version == 1" and the like).
vqa_filter *read_vqa_filter(FILE *file);
// One filter read from the file at path ("rb"); null when it cannot be opened or read.
vqa_filter *load_vqa_filter(const char *path);
// write_vqa_filter into a new file at path ("wb"): 1, or 0.
int save_vqa_filter(const vqa_filter *filter, const char *path);

// Readers of kinds, given the stream after the header and the header's version.
using vqa_filter_reader = vqa_filter *(*)(FILE *file, uint32_t version);
// Start-up only, before threads: lets read_vqa_filter read a kind this library does not
// build in (the phrase-list kinds). 1, or 0 after the registry's error.
int register_vqa_filter_kind(uint32_t tag, const char *name, vqa_filter_reader reader);

// ---------------------------------------------------------------- logical kinds
vqa_filter *init_generic_vqa_filter();          // accepts every text of 2 bytes or more
vqa_filter *init_union_vqa_filter();            // some child accepts; no child: accept
vqa_filter *init_intersection_vqa_filter();     // no child rejects; no child: accept
// Append child, which the filter then owns: 1, or 0 after "Condition failed: ..." (not a
// union or intersection, a null child) with the child still the caller's.
int add_filter_union_vqa_filter(vqa_filter *filter, vqa_filter *child);
int add_filter_intersection_vqa_filter(vqa_filter *filter, vqa_filter *child);
// Accepts what wrapped rejects; takes wrapped over. Null for a null wrapped.
vqa_filter *init_inverse_vqa_filter(vqa_filter *wrapped);

vqa_filter *_read_generic_vqa_filter(FILE *file, uint32_t version);
vqa_filter *_read_union_vqa_filter(FILE *file, uint32_t version);
vqa_filter *_read_intersection_vqa_filter(FILE *file, uint32_t version);
vqa_filter *_read_inverse_vqa_filter(FILE *file, uint32_t version);

// ---------------------------------------------------------------- regular expression
// Accepts a text the expression matches whole; lower-cased first unless case-sensitive
// (off when built). Null when the expression does not compile ("Condition failed: aut != NULL").
vqa_filter *init_regex_vqa_filter(const char *expression);
void set_case_sensitive_regex_vqa_filter(vqa_filter *filter, int flag);
int is_case_sensitive_regex_vqa_filter(const vqa_filter *filter);   // 0 for another kind
vqa_filter *_read_regex_vqa_filter(FILE *file, uint32_t version);

// ---------------------------------------------------------------- calculator
// Accepts a text with an explicit arithmetic operator that the unit calculator evaluates.
vqa_filter *init_tcalc_vqa_filter();
vqa_filter *_read_tcalc_vqa_filter(FILE *file, uint32_t version);
