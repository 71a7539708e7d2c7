// rux_patch: changes to a built index that take effect at query time without rewriting it:
// URLs of deleted documents, and Boolean terms whose documents changed. Stored beside the
// index as P.pch and loaded with it.
#pragma once

#include <cstdint>
#include <cstdio>

struct hash_string;
struct d_strings;
struct dl_tab;

// Term states.
constexpr unsigned char RUX_PATCH_UNCHANGED = 0;
constexpr unsigned char RUX_PATCH_CLEARED = '\1';    // no document carries the term any more
constexpr unsigned char RUX_PATCH_REPLACED = '\2';   // its documents are exactly those of its list
constexpr unsigned char RUX_PATCH_BUILDING = '\3';   // only while a patch is being built

struct rux_patch {
    hash_string *deleted_set;        // deleted URL -> 1
    d_strings *deleted_list;         // deleted URLs in the order added
    int32_t nb_deleted;
    unsigned char *term_states;      // by term id; terms past the length are unchanged
    uint32_t nb_term_states;
    dl_tab *term_starts;             // by term id: start of a replaced term's list in doc_lists, 0 = none
    uint32_t nb_term_starts;
    dl_tab *doc_lists;               // runs of documents, each ended by QV_NONE; entry 0 is QV_NONE
    uint32_t nb_doc_lists;
    dl_tab *vdoc_starts;             // by virtual document: start of its list in bool_lists, 0 = none
    uint32_t nb_vdoc_starts;
    dl_tab *bool_lists;              // runs of Boolean term ids, each ended by QV_NONE; entry 0 is QV_NONE
    uint32_t nb_bool_lists;
};

// A new empty patch (URL set of 100 buckets, QV_NONE at entry 0 of both lists); null when no memory.
rux_patch *init_rux_patch();
// Frees the patch and everything it holds; null passes through.
void rm_rux_patch(rux_patch *patch, int32_t owner);
// Replaces target's content with a deep copy of source's; 1, or 0 when no memory (target
// then keeps its old content).
int copy_rux_patch(rux_patch *target, const rux_patch *source);

// The term's state; RUX_PATCH_UNCHANGED past the stored states.
unsigned char get_term_state_rux_patch(const rux_patch *patch, uint32_t term);
// 1 when the URL is in the deleted set.
int is_deleted_url_rux_patch(const rux_patch *patch, const char *url);

// File layout (little-endian, no header):
//   the deleted-URL set in hash_string's stream format
//   int32   deleted-URL count
//   the deleted-URL list in d_strings' file format
//   uint32  S, then S bytes of term states
//   uint32  count, then count int32 term-list starts
//   uint32  count, then count int32 document-list entries
//   uint32  count, then count int32 virtual-document list starts
//   uint32  count, then count int32 Boolean-term list entries
// 1 when written, 0 when the file cannot be created or a write failed.
int write_rux_patch(FILE *file, const rux_patch *patch);
int save_rux_patch(const rux_patch *patch, const char *path);
// A new patch, or null after reporting (truncated or corrupt stream).
rux_patch *read_rux_patch(FILE *file);
// Null when the file cannot be opened (silently: a missing patch is no error) or is corrupt.
rux_patch *load_rux_patch(const char *path);
