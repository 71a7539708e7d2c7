// qv_index_patch: added Boolean terms and new document types for a built legacy index, kept
// beside it in <prefix>.patch and consulted by the document-table accessors at query time.
// This module holds the record and its file form; building and applying a patch live with
// the patch operations.
#pragma once

#include <cstdint>
#include <cstdio>

struct dl_tab;
struct g_hash_long;

// Not shared: no use count.
struct qv_index_patch {
    uint32_t max_term;          // highest term id named by the patch
    g_hash_long *new_terms;     // term id -> 1 for every Boolean term of the patch
    uint32_t nb_new_terms;      // entries of new_terms_list
    dl_tab *new_terms_list;     // distinct term ids, first seen first
    g_hash_long *types;         // internal document id -> new type
    uint32_t nb_typed_docs;     // entries of typed_docs
    dl_tab *typed_docs;         // documents with a new type, file order
    g_hash_long *runs_by_doc;   // internal document id -> start of its run in runs
    uint32_t nb_patched_docs;   // entries of patched_docs
    dl_tab *patched_docs;       // documents with added terms, file order
    uint32_t runs_length;       // entries of runs
    dl_tab *runs;               // per patched document a run of term ids ended by QV_NONE
};

qv_index_patch *init_qv_index_patch();            // empty patch; null when no memory
void rm_qv_index_patch(qv_index_patch *patch);    // frees it with everything it holds; null passes

// File form (little-endian, no object type or version):
//   int32 max_term; new_terms (g_hash_long stream); int32 nb_new_terms, that many int32;
//   types; int32 nb_typed_docs, int32s; runs_by_doc; int32 nb_patched_docs, int32s;
//   int32 runs_length, int32s.
int write_qv_index_patch(FILE *file, qv_index_patch *patch);   // 1, or 0 when a write failed
// Replaces the patch's tables with those read: 1, or 0 after raising on a truncated or
// corrupt stream (the patch then holds what was read so far and stays releasable).
int read_qv_index_patch(qv_index_patch *patch, FILE *file);
