// Maintenance of a loaded qv_index as a whole: disabling documents named in a list file (by
// external id, by URL, by document file), removing the disabled documents for good,
// reversing the document order, Huffman-coding the info strings, checking and repairing the
// per-term tables and printing the whole index. The scheduler's maintenance program and the
// host export vector call them. They change the index in place: nobody else may use it while
// one runs. An index lying on a memory image (owner -1) is refused.
#pragma once

#include <cstdint>
#include <cstdio>

struct collection_context;
struct qv_index;
struct qv_index_docs;

// ---------------------------------------------------------------- disabling
// configuration: its number of types n (1 when it is null or has none) is the number of
// internal documents made from one external document; universal id e x n + k is type k of
// external document e. Each returns the number of documents disabled; 0 also when the list
// file does not open (nothing disabled) and, after raising, for an index on a memory image.
// Lines naming no known document are skipped.
// Lines are "<external id>..." (the leading decimal number).
uint32_t disable_document_with_id_qv_index(qv_index *index, const void *ignored, const char *path,
                                           const collection_context *configuration);
// Lines are URLs, compared with the text after "url=" of the info strings (up to a line
// end); the newest document of a URL is disabled with the n - 1 documents after it.
uint32_t disable_document_qv_index(qv_index *index, const void *ignored, const char *path,
                                   const collection_context *configuration);
// Lines are paths of document files: a file of a type the configuration knows is parsed
// into a general document (the index's tokenizer) and the configuration's id callback gives
// its external id; without that callback no file can be identified and nothing is disabled.
uint32_t disable_document_qv_index_old(qv_index *index, const void *ignored, const char *path,
                                       collection_context *configuration);

// ---------------------------------------------------------------- renumbering
// Both write the new lists (two numbers a posting) to "<prefix>.td" and make the index read
// its lists from that file; every per-document table of the document table follows the new
// numbering (info strings, dates, end dates, types, file ids, groups, lengths, norms, string
// ids, type bits, Boolean term runs, external ids, disabled flags). The caller then saves
// the index under prefix. 1 when done; 0 after raising, with the index unchanged: "I can't
// open %s for writing.\n", "Write error in %s.\n", "The postings of term %u cannot be
// read: %s is not written.\n", or the refusals of an unusable index.
// Documents flagged disabled are dropped and the rest numbered by rank; the flags cleared.
int delete_disabled_documents_qv_index(qv_index *index, const char *prefix);
// Document d becomes nb_docs - 1 - d; docft is filled first (parent-file counts).
int reverse_qv_index(qv_index *index, const char *prefix);

// ---------------------------------------------------------------- info strings
// Huffman-codes the document table's info strings (info_compressed 1, info_length 9);
// the table (borrowed), or null after raising. An already compressed table is returned as
// it is: coding it again would lose the strings.
qv_index_docs *compress_qv_index(qv_index *index);

// ---------------------------------------------------------------- checks and display
// Prints "checking tdpos\n", a line per term whose list starts before the previous term's,
// "checking ld\n", a line per term whose last posting is not its lastdoc and per posting
// naming a document at or past nb_docs. The result is max_term (0 for an index without
// term tables). check_qv_index prints through the diagnostic hook (QV_DIAG_OUTPUT).
uint32_t check_qv_index_file(FILE *out, qv_index *index);
uint32_t check_qv_index(qv_index *index);
// Marks every term of the Boolean term runs as a Boolean term and makes tdpos
// non-decreasing; 1, or 0 for an index without term tables or a memory image.
int repair_qv_index(qv_index *index);
// "QV_INDEX:\n", the document table, "%d tokens (unique words)\n", then a line per term
// "[i,ft=..,tdpos=..,lastdoc=..]:TD:" with "doc(freq)," per posting. 1, or 0 when a write
// failed. The _std form prints through the diagnostic hook (QV_DIAG_OUTPUT).
int display_qv_index(FILE *out, const qv_index *index);
void display_qv_index_std(const qv_index *index);
