// rux_build_chunks: the column list of an index build. Pass 1 pushes each posting under its
// term; a budget of posting bytes is held in memory and flushed into chunk files P.<n>.cnk
// when it fills. Pass 2 reads the chunk files back term by term: more of them than a merge
// may hold open at once (a share of the process's open-file limit) are first merged in
// rounds into fewer files of the same layout, so a build of any size opens a bounded number
// of files. A chunk-only build appends every flush to P.0.cnk, which its state keeps.
//
// Chunk file: term records one after another, each: int32 term id, int32 number of
// postings, int32 byte count, then the postings (posting file layout), in increasing
// document order; the records of one file are in increasing term id. A merged record holds
// the postings of its term's records in chunk order, which is document order.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

struct d_string;
struct dl_tab;
struct rux_builder;

constexpr uint32_t RUX_CHUNK_BUDGET = 100000;   // bytes of postings held before a flush
constexpr uint32_t RUX_CHUNK_HEADER = 12;
constexpr uint32_t RUX_SMALLEST_POSTING = 5;    // delta, length, count, one position, back length
constexpr uint32_t RUX_MERGE_FAN_IN_MAX = 256;  // chunk files one merge opens, however high the limit

struct rux_col_list_dchunk {
    FILE *file;
    d_string *path;
    int32_t term;                // current record
    int32_t nb_postings;
    d_string *bytes;
    int32_t exhausted;
    uint64_t size;               // of the file when opened: a record may not run past it
    uint64_t position;           // of the next read, kept here so no record costs a system call
    dl_tab *places;              // a finished chunk-only build's record offsets of one term, reused
};

struct rux_col_cells;            // the postings pushed since the last flush, and the readers' order

struct rux_col_list {
    d_string *prefix;
    rux_col_cells *cells;
    d_string *chunk;             // the chunk being formed
    uint32_t budget;
    uint32_t pending;            // bytes in the cell set
    uint32_t nb_chunks;          // chunk files written so far (a build removes its own once merged)
    rux_col_list_dchunk **readers;
    uint32_t nb_readers;
    uint32_t fan_in;             // chunk files a merge opens at once; 0: a quarter of the open-file limit
};

rux_col_list *init_rux_col_list(uint32_t budget, const char *prefix);   // null when no memory
void rm_rux_col_list(rux_col_list *list);                                // null passes through
// Adds one posting of term. When it would fill the budget, the pending cells are flushed and
// saved as the next chunk first (not in chunk-only mode). 1, or 0 after a raised error.
int push_rux_coll_list(rux_col_list *list, const unsigned char *posting, uint32_t size, uint32_t term,
                       rux_builder *builder);
// The same for a term whose local index the caller knows (QV_NONE: look it up at the flush).
int push_local_rux_coll_list(rux_col_list *list, const unsigned char *posting, uint32_t size, uint32_t term,
                             uint32_t local, rux_builder *builder);
// Turns the cell set into term records appended to chunk, and empties the set. 1, or 0
// after "ERROR: cell_size=..." or a term's bytes below 5 per posting.
int flush_rux_col_list_chunk(d_string *chunk, rux_col_list *list, rux_builder *builder);
// The pass's last flush: the pending cells saved as the next chunk (P.0.cnk in chunk-only
// mode), counted, and the memory they and the chunk took given back, since what follows
// (pass 2, or a later pass) does not need it. 1, or 0 after a raised error.
int flush_last_rux_col_list_chunk(rux_col_list *list, const char *prefix, rux_builder *builder);
// Writes chunk to P.<n>.cnk (appending in chunk-only mode). 1, or 0 after a raised error
// naming the file ("the chunk is not agree with the builder\n" for an appended file whose
// size is not the recorded one).
int save_rux_col_list_chunk(const char *prefix, uint32_t n, d_string *chunk, rux_builder *builder);

// Chunk files one merge holds open: the list's fan_in, or a quarter of the soft open-file
// limit, between 2 and RUX_MERGE_FAN_IN_MAX.
uint32_t get_fan_in_rux_col_list(const rux_col_list *list);
// Progress of the merge rounds: chunk files merged so far (0 as they start, then after each
// merged group), of all the rounds' inputs.
typedef void (*rux_merge_progress)(uint64_t merged, uint64_t to_merge, void *user);
// While the build's own chunk files outnumber the fan-in, merges them in rounds of fan-in
// files into P.<g>.cnk (written as P.<g>.mrg, then renamed over its inputs), so nb_chunks
// ends at most the fan-in; the postings of every term keep their bytes and order. A
// chunk-only build's single file is left alone. progress may be null. 1, or 0 after a
// raised error (a chunk file of the build then may be gone or merged: the build is lost).
int merge_rounds_rux_col_list(rux_col_list *list, rux_builder *builder, rux_merge_progress progress, void *user);
// Merges the chunk files first to end - 1 into out_path: one record per term. 1, or 0 after
// a raised error (out_path removed).
int merge_chunks_rux_col_list(rux_col_list *list, uint32_t first, uint32_t end, const char *out_path,
                              rux_builder *builder);
// After the merge rounds, one reader per chunk file, each on its first record. 1, or 0
// after "can't open chunk file" (with the system's reason) or a corrupt first record.
int open_chunks_rux_col_list(rux_col_list *list, rux_builder *builder);
// Closes the readers and removes the chunk files P.0.cnk to P.<nb_chunks>.cnk and any merge
// output left, for a build whose chunk files are its own.
void rm_chunk_files_rux_col_list(rux_col_list *list);

rux_col_list_dchunk *init_rux_col_list_dchunk(const char *prefix, uint32_t n);   // null when it cannot be opened
void rm_rux_col_list_dchunk(rux_col_list_dchunk *reader);
// The reader's next record: 1 when one was loaded, 0 at the end, -1 after a raised error
// (a record cut short or whose counts cannot be right, or, when finishing, a stored
// offset naming another term or a term with no postings).
int load_next_term_rux_col_list_dchunk(rux_col_list_dchunk *reader, rux_builder *builder);

// Skip pairs (document sum, P.toc offset), two values each, in one heap array (qv_alloc,
// grown by qv_realloc) that the index takes over as it is: a copy would hold them twice.
struct rux_skip_pairs {
    uint64_t *values = nullptr;
    uint64_t size = 0;       // values held
    uint64_t capacity = 0;   // values the array has room for
};
// Room for pairs more pairs; false when no memory (reported).
bool reserve_rux_skip_pairs(rux_skip_pairs *skips, uint64_t pairs);

// Writes every chunk's postings of term to toc, where they start at offset; skip pairs are
// appended to skips. Terms are to be asked in increasing order: the readers are swept in
// that order, so a term costs the readers that hold it. 1 with the bytes in *written and the
// pairs in *nb_pairs, or 0 after a raised error.
int flush_rux_coll_list(FILE *toc, uint32_t *nb_pairs, rux_skip_pairs *skips, uint64_t offset,
                        rux_col_list *list, uint32_t term, rux_builder *builder, uint64_t *written);
