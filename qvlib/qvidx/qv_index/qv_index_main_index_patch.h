// qv_index_main_index_patch: the changes recorded against a rarely rebuilt main index
// (deleted documents, new Boolean term runs of document groups, texts of new terms), kept in
// <prefix>.mip. This module holds the record and its file form; building, uniting, mirroring
// and applying patches live with the patch operations.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_string;
struct dl_tab;
struct g_hash_long;

// Not shared: no use count.
struct qv_index_main_index_patch {
    uint32_t max_term;              // highest new Boolean term id beyond the word table, or 0
    uint32_t nb_term_texts;         // entries of term_text_offsets
    dl_tab *term_text_offsets;      // per term id, offset of its text in term_texts; 0 = none
    uint32_t term_texts_length;     // bytes used in term_texts; starts at 1
    d_string *term_texts;           // NUL-ended texts of the new terms
    g_hash_long *runs_by_doc;       // group document -> start of its newest run
    uint32_t nb_patched_docs;       // entries of patched_docs
    dl_tab *patched_docs;           // groups with a run, first change first
    uint32_t runs_length;           // entries of runs
    dl_tab *runs;                   // complete new runs, each ended by QV_NONE
    g_hash_long *deleted;           // deleted document -> 1
    uint32_t nb_deleted;            // entries of deleted_docs
    dl_tab *deleted_docs;           // deleted documents, in order of deletion
    d_string *deleted_flags;        // a byte per document, 1 = deleted; built at load, not stored
    uint32_t nb_docs;               // document count of the index the patch was made for
};

qv_index_main_index_patch *init_qv_index_main_index_patch();   // empty patch; null when no memory
void rm_qv_index_main_index_patch(qv_index_main_index_patch *patch);  // frees everything; null passes

// File form (little-endian, no object type or version):
//   int32 max_term; int32 N, N int32 term_text_offsets; int32 L, then the L text bytes
//   followed by 3 x L zero bytes; runs_by_doc (g_hash_long stream); int32 P, P int32
//   patched_docs; int32 R, R int32 runs; deleted (g_hash_long stream); int32 D, D int32
//   deleted_docs; int32 nb_docs.
int write_qv_index_main_index_patch(FILE *file, qv_index_main_index_patch *patch);  // 1, or 0
// Replaces the patch's tables with those read: 1, or 0 after raising on a truncated or
// corrupt stream (the patch stays releasable).
int read_qv_index_main_index_patch(qv_index_main_index_patch *patch, FILE *file);
