// Building an index patch from text lines and applying it to a built index's document
// table. Lines are "<external document id>,<number>" (decimal); empty lines are skipped.
// A failure raises with code 0 and gives 0; the index is untouched by a failed apply.
#pragma once

#include <cstdio>

struct qv_index;
struct qv_index_patch;

// Adds the Boolean term of each "<external id>,<term id>" line to the document's run. The
// terms of a document named again later (in this stream or an earlier one) join its earlier
// terms in one run, so the document is listed once and runs_by_doc points to a run holding
// all its terms; each stream writes a document's run once. 1, or 0 after
// "unknow doc id in the patch\n" or "Corrupt patch line: %s\n" (the patch then holds the
// lines before it, its last run closed).
int build_qv_index_patch(qv_index_patch *patch, FILE *file, qv_index *index);
// Gives each "<external id>,<type>" line's document the type. 1, or 0 after the errors above.
int apply_type_to_qv_index_patch(qv_index_patch *patch, FILE *file, qv_index *index);
// Makes the patch part of the index's document table: types, term kinds, per-term tables
// and the documents' runs (patch terms and old terms, ascending, once each). 1, or 0 after
// "wrong type in applying patch to index doc=%d\n" or "Corrupt patch: term %u.\n" (a term
// past the patch's max_term; both checked before anything changes) or when memory ran out.
int apply_patch_qv_index(qv_index *index, qv_index_patch *patch);
