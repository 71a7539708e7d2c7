// Main index patches: built from change files against an index (in the reversed document
// order the query servers load), united, mirrored, applied to the document table, and the
// merge of a term's postings with its further postings of the .tdp lists.
//
// Change files are text, one change a line (empty lines skipped): deleted documents are
// "<url>"; added and removed terms "<url> <== <field>:<value>". A document's URL is its info
// string after "url=", up to a line end; a URL names the newest document holding it. Lines
// naming no document, malformed lines and removed terms the word table lacks are skipped.
// Failures raise with code 0 and give 0 or null.
#pragma once

#include <cstdint>
#include <cstdio>

struct collection_context;
struct dl_tab;
struct qv_index;
struct qv_index_main_index_patch;

// Fills an empty patch from the streams (each may be null): deletions, then removed terms,
// then added terms. A deletion at document f covers f and the F - 1 documents before it (F:
// the context's document types; 1 without a context); runs are kept per group document.
// 1, or 0 after "mip corrupt\n" (a URL found at a document with fewer than F - 1
// predecessors; the patch then holds the changes before that line) or when memory ran out.
int build_qv_index_main_index_patch(qv_index_main_index_patch *patch, FILE *deleted_urls, FILE *added_terms,
                                    FILE *removed_terms, qv_index *index, const collection_context *context);
// A new patch holding both (the second one's runs win), or null after "can't union two
// patch without the same document sets\n".
qv_index_main_index_patch *union_qv_index_main_index_patch(const qv_index_main_index_patch *first,
                                                           const qv_index_main_index_patch *second);
// A new patch for the same index with its document order reversed, or null after
// "Corrupt main index patch: document %d of %u.\n" for a document past nb_docs.
qv_index_main_index_patch *reverse_patch_qv_index_main_index_patch(const qv_index_main_index_patch *patch);
// Writes the patch into the index's document table: deleted documents disabled, new terms'
// tables and texts, and every patched group's run replaced by its patch run (an emptied run
// stays empty). 1, or 0 after "Corrupt main index patch: %s\n" (checked before anything
// changes) or when memory ran out.
int apply_patch_qv_index_main_index_patch(qv_index *index, const void *ignored, const qv_index_main_index_patch *patch);
// Merges two posting lists of stride numbers each (document id, frequency, further numbers),
// ascending by id, list_count and patch_count postings long: a document in both gets the sum
// of its frequencies. out receives stride numbers per posting (the further numbers of the
// first list holding the document); the posting count, or 0 when stride is below 2.
uint32_t merge_patch_td_qv_index(dl_tab *out, const int32_t *list, uint32_t list_count, const int32_t *patch_list,
                                 uint32_t patch_count, uint32_t stride);
