// qv_index_build_dumps: the text dumps the on-disk build shows when its verbosity asks for
// them: a chunk (or the block a merge record holds) with its postings decoded, a merge
// record, the merge heap and the merge's pending lists. Damaged list bytes end a term's postings with "corrupt\n"
// rather than being read past their end.
#pragma once

#include <cstdint>
#include <cstdio>

struct partial_container;
struct qv_index_chunk;
struct qvic_record;

// The chunk dump into out (positions: with each posting's positions); 1, or 0 on a write error.
int write_qv_index_chunk_dump(FILE *out, const qv_index_chunk *chunk, int positions);
// The same into the file at path (mode "w"), or on the output channel of qv_diag when path
// is null; "Unable to open %s.\n" on the error channel when the file cannot be opened.
void display_qv_index_chunk(const char *path, const qv_index_chunk *chunk, int positions);
// The record's fields and its loaded block (without positions) on the output channel.
void display_block_record(const qvic_record *record);
// The heap's entries in array order on the progress channel.
void display_block_record_heap(const qvic_record *const *heap, uint32_t size);
// The merge's lists not yet flushed: the terms started since the last flush (read from the
// index's tables: a list at or past the flushed base) and their postings decoded from the
// buffers, with positions when the merge keeps them. Flushed line by line; 1, or 0 on a
// write error.
int write_partial_container_dump(FILE *out, const partial_container *pc, int positions);
// The same into the file at path (mode "w"), or on the output channel when path is null;
// "Unable to open %s.\n" on the error channel when the file cannot be opened.
void display_partial_container(const char *path, const partial_container *pc, int positions);
