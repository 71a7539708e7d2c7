// Boolean-term updates of a built local index: an update file names documents by URL with a
// field and value, and for every value it names the documents carrying it become exactly
// those listed. Both forms of each value change: the Boolean term in the virtual documents'
// lists and the standard Boolean term's postings. A new P.alph, P.toc and P.ccd are written
// under a new prefix, and P.ctx (the loaded context data, documents keeping their numbers)
// at context level 2 and up; the caller saves P.idx.
//
// Update file: one update a line, trailing carriage returns and line feeds cut, empty lines
// skipped: "URL <== field:value". Without " <== " (or with a URL the index lacks) a line
// names its terms, which so lose every document, and updates none.
#pragma once

#include <cstdint>

struct rux;
struct rux_engine;

// In place: rewrites the index's word table, term tables and Boolean-term lists. Failures
// end the process with status 1 after their message; with an error trap set on the calling
// thread (pup_exception.h), one met before the record changes (an update file that does not
// open or names a field the documents lack, a file that cannot be written) is raised and
// gives 0 instead, what was written under new_prefix being the caller's to remove
// (duplicated entries still end the process: comp_update_boolean_rux). An index loaded with
// a memory-map level other than 0 raises "can't do this operation with mmaped index" and
// gives 0, else 1.
// The record is then fit for saving only (its P.toc mapping is the old file's).
int mem_optimized_update_boolean_terms_rux(rux *index, const char *update_file, const char *new_prefix,
                                           rux_engine *engine);
// Copying form: a new index sharing word table, tokenizer and field mapping by use count,
// taking over the concordance (index no longer has one); null after the message is reported.
rux *update_boolean_terms_rux(rux *index, const char *update_file, const char *new_prefix, rux_engine *engine);
// The document of vdoc whose standard field number is field_id, looked for among at most the
// field mapping's standard-field count of documents from vdoc's first; QV_NONE when vdoc has
// none (or field_id is QV_NONE).
uint32_t get_field_document_rux(const rux *index, uint32_t vdoc, uint32_t field_id);
// Orders two pairs of unsigned 32-bit numbers, first then second member: positive when a
// sorts after b, negative before; equal pairs end the process with status 1 after
// "update boolean contains duplicated entries\n".
int comp_update_boolean_rux(const void *a, const void *b);
