// rux_build: the two passes that turn a collection into an index file set. Pass 1 reads each
// document once, writes P.ccd, P.ctx and P.expt as it goes, and holds one posting per term
// and document in the column list: a budget of posting bytes in memory, flushed into chunk
// files P.<n>.cnk when it fills. Pass 2 merges the chunk files term by term into P.toc
// (postings copied as bytes; only delta and length decoded, for the skip pairs), and makes
// the loaded index record. In chunk-only mode pass 1 appends to P.0.cnk over several runs
// and pass 2 runs once the build is finished, reading the file by the offsets of each term.
//
// Chunk file: term records one after another, each: int32 term id, int32 number of
// postings, int32 byte count, then the postings (posting file layout), in increasing
// document order; one flush writes its records in increasing term id.
//
// Every failure to create or write a file stops the build: the error names the file and
// the pass gives null (the default error handler ends the program with status 1).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct d_string;
struct hf_ascii;
struct rux;
struct rux_alph;
struct rux_engine;
struct rux_build_feed;
struct rux_col_list;
struct query_mapping;

constexpr uint32_t RUX_CHUNK_BUDGET = 100000;   // bytes of postings held before a flush
constexpr uint32_t RUX_CHUNK_HEADER = 12;

// What the passes keep between documents, runs and passes.
struct rux_build_state {
    d_string *prefix;                    // the index prefix P
    rux_build_feed *feed;                // borrowed
    rux_alph *alph;                      // the word table terms are numbered in (held)
    rux_col_list *columns;
    int32_t chunk_only;                  // pass 1 appends to P.0.cnk; pass 2 comes later
    int32_t finishing;                   // set by finish_rux_build_state: pass 2 reads by term offsets
    int32_t context_level;               // 0 to 2
    int32_t concordance_level;           // 0: no P.ccd
    int32_t save_nb_doc_terms;
    int32_t log_level;                   // non-zero: progress goes to <log prefix>.log
    d_string *log_prefix;                // null: the index prefix
    uint32_t skip_interval;
    uint32_t nb_term_ids;                // largest term id seen plus one
    uint32_t nb_docs;
    uint32_t nb_vdocs;
    // Per term id: its compact index (QV_NONE before its first posting); per compact index:
    // its term id, last document and document frequency.
    std::vector<uint32_t> compact_of_term, term_of_compact, last_doc, doc_freq;
    // Document table columns.
    std::vector<uint32_t> vdoc_of_doc, field_of_doc, first_doc, url_offsets, dates, bool_starts, bool_ids;
    std::vector<int32_t> term_counts;
    std::vector<uint64_t> info_offsets;
    std::string urls, infos;
    // Contexts (level 2): first context of each document, P.ctx offset of each context.
    std::vector<uint64_t> first_contexts, context_offsets;
    uint64_t ctx_size;
    // Concordance: P.ccd offset of each document, its size and the byte code.
    std::vector<uint64_t> ccd_offsets;
    uint64_t ccd_size;
    hf_ascii *coder;
    // Chunk-only: size of P.0.cnk and, per term id, the offsets of its records there.
    uint32_t chunk_file_size;
    std::vector<std::vector<uint32_t>> record_offsets;
};

// A new state for prefix over the feed (borrowed), with its own word table; chunk budget
// 0 takes RUX_CHUNK_BUDGET. Null when no memory.
rux_build_state *init_rux_build_state(const char *prefix, rux_build_feed *feed, uint32_t chunk_budget,
                                      int32_t context_level, int32_t concordance_level, int32_t chunk_only);
void rm_rux_build_state(rux_build_state *state);   // null passes through
// Marks a chunk-only build as finished: its single chunk file is read by term offsets.
void finish_rux_build_state(rux_build_state *state);

// Both passes (pass 2 not in chunk-only mode). The index (P.idx not yet saved: save_rux),
// or null in chunk-only mode and on failure (raised). A finished state skips pass 1.
rux *build_rux(rux_build_state *state, rux_engine *engine);
// Pass 2 alone; the index or null after a raised error.
rux *pass2_build_rux(rux_build_state *state);

// Reads the feed again (from its start) and compares every token's term id with the ids the
// index's mapped P.ctx holds for it (context level 2): "term %d in doc %d does not match\n"
// on standard output for each difference, the document count on standard error every 10
// documents. 1.
int check_build_rux(rux_build_state *state, const rux *index, rux_engine *engine);

// Writes one encoded context record to P.ctx. 1, or 0 on a write error.
int dump_context_rux(FILE *file, const unsigned char *bytes, uint64_t length);
void set_query_mapping_rux(rux *index, query_mapping *mapping);
int32_t get_context_level_rux(const rux *index);

// ---------------------------------------------------------------- column list
struct rux_col_list_dchunk {
    FILE *file;
    d_string *path;
    int32_t term;                // current record
    int32_t nb_postings;
    d_string *bytes;
    int32_t exhausted;
};

struct rux_col_cells;            // per term id, the postings pushed since the last flush

struct rux_col_list {
    d_string *prefix;
    rux_col_cells *cells;
    d_string *chunk;             // the chunk being formed
    uint32_t budget;
    uint32_t pending;            // bytes in the cell set
    uint32_t nb_chunks;          // chunk files written so far
    rux_col_list_dchunk **readers;
    uint32_t nb_readers;
};

rux_col_list *init_rux_col_list(uint32_t budget, const char *prefix);   // null when no memory
void rm_rux_col_list(rux_col_list *list);                                // null passes through
// Adds one posting of term. When it would fill the budget, the pending cells are flushed and
// saved as the next chunk first (not in chunk-only mode). 1, or 0 after a raised error.
int push_rux_coll_list(rux_col_list *list, const unsigned char *posting, uint32_t size, uint32_t term,
                       rux_build_state *state);
// Turns the cell set into term records appended to chunk, and empties the set. 1, or 0
// after "ERROR: cell_size=..." or a term's bytes below 5 per posting.
int flush_rux_col_list_chunk(d_string *chunk, rux_col_list *list, rux_build_state *state);
// Writes chunk to P.<n>.cnk (appending in chunk-only mode). 1, or 0 after a raised error
// naming the file ("the chunk is not agree with the builder\n" for an appended file whose
// size is not the recorded one).
int save_rux_col_list_chunk(const char *prefix, uint32_t n, d_string *chunk, rux_build_state *state);
// One reader per chunk file, each on its first record. 1, or 0 after "can't open chunk
// file" or a corrupt first record (raised).
int open_chunks_rux_col_list(rux_col_list *list, rux_build_state *state);

rux_col_list_dchunk *init_rux_col_list_dchunk(const char *prefix, uint32_t n);   // null when it cannot be opened
void rm_rux_col_list_dchunk(rux_col_list_dchunk *reader);
// The reader's next record: 1 when one was loaded, 0 at the end, -1 after a raised error
// (a record cut short or whose counts cannot be right, or, when finishing, a stored
// offset naming another term or a term with no postings).
int load_next_term_rux_col_list_dchunk(rux_col_list_dchunk *reader, rux_build_state *state);

// Writes every chunk's postings of term to toc, where they start at offset; skip pairs are
// appended to skips. 1 with the bytes in *written and the pairs in *nb_pairs, or 0 after a
// raised error.
int flush_rux_coll_list(FILE *toc, uint32_t *nb_pairs, std::vector<uint64_t> *skips, uint64_t offset,
                        rux_col_list *list, uint32_t term, rux_build_state *state, uint64_t *written);
