// rux_build: the two passes that turn the builder's collection into an index file set, and
// the incremental build over documents under construction. Pass 1 reads each field
// document once, writes P.ccd, P.ctx and P.expt as it goes, and holds one posting per term
// and document in the column list: a budget of posting bytes in memory, flushed into chunk
// files P.<n>.cnk when it fills. Pass 2 merges the chunk files term by term into P.toc
// (postings copied as bytes; only delta and length decoded, for the skip pairs), and makes
// the loaded index record. In chunk-only mode pass 1 appends to P.0.cnk over several runs
// and pass 2 runs once the build is finished, reading the file by the recorded places of
// each term's records.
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
#include <unordered_map>
#include <vector>

struct d_string;
struct dl_tab;
struct doc_o;
struct hf_ascii;
struct rux;
struct rux_alph;
struct rux_builder;
struct rux_engine;
struct rux_col_list;
struct query_mapping;

constexpr uint32_t RUX_CHUNK_BUDGET = 100000;   // bytes of postings held before a flush
constexpr uint32_t RUX_CHUNK_HEADER = 12;
constexpr uint32_t RUX_NO_CONTEXT = 100000000;   // context number and value at context level 0

// The postings of one field document per term, in the order the terms were first met.
struct rux_doc_list {
    struct Entry {
        uint32_t term;
        std::vector<uint32_t> positions, contexts, values;
    };
    std::vector<Entry> entries;
    std::unordered_map<uint32_t, uint32_t> place;
};
rux_doc_list *init_rux_doc_list();              // null when no memory
void rm_rux_doc_list(rux_doc_list *list);      // null passes through
void clear_rux_doc_list(rux_doc_list *list);
// One occurrence of term; 1, or 0 when no memory.
int push_rux_doc_list(rux_doc_list *list, uint32_t term, uint32_t position, uint32_t context, uint32_t value);
// The posting of entry i with the document gap into out; its length, 0 when it cannot be coded.
uint64_t flush_rux_doc_list(d_string *out, const rux_doc_list *list, uint32_t i, uint32_t gap, int with_contexts,
                            d_string *scratch);

// Both passes over the builder's collection (pass 2 not in chunk-only mode). The index
// (P.idx not yet saved: save_rux), or null in chunk-only mode and on failure (raised). With
// the builder's no-source flag set no collection is read: a chunk-only builder is finished
// into its index from P.0.cnk by the recorded places of each term's records. The chunk
// files of a fresh build are removed once pass 2 has merged them; P.0.cnk of a chunk-only
// builder, finished or not, stays with its state.
rux *build_rux(rux_builder *builder, rux_engine *engine);
// Pass 2 alone; the index or null after a raised error.
rux *pass2_build_rux(rux_builder *builder);

// Everything one field document adds to the builder: document information, concordance,
// contexts, postings into the column list and the Boolean run (the open files are the
// builder's). expt, when not null, takes the document's wildcard words. 1, or 0 after a
// raised error.
int index_field_doc_rux_builder(rux_builder *builder, int32_t field_doc, doc_o *doc, rux_engine *engine,
                                FILE *expt);
// Closes the files and frees the objects of an incremental build left open.
void release_incremental_rux_builder(rux_builder *builder);

// Reads the builder's collection again and compares every token's term id with the ids the
// index's mapped P.ctx holds for it (context level 2): "term %d in doc %d does not match\n"
// on standard output for each difference, the document count on standard error every 10
// documents. 1.
int check_build_rux(rux_builder *builder, const rux *index, rux_engine *engine);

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
    uint64_t size;               // of the file when opened: a record may not run past it
    uint64_t position;           // of the next read, kept here so no record costs a system call
    dl_tab *places;              // a finished chunk-only build's record offsets of one term, reused
};

struct rux_col_cells;            // per term id, the postings pushed since the last flush

struct rux_col_list {
    d_string *prefix;
    rux_col_cells *cells;
    d_string *chunk;             // the chunk being formed
    uint32_t budget;
    uint32_t pending;            // bytes in the cell set
    uint32_t nb_chunks;          // chunk files written so far (a build removes its own once merged)
    rux_col_list_dchunk **readers;
    uint32_t nb_readers;
};

rux_col_list *init_rux_col_list(uint32_t budget, const char *prefix);   // null when no memory
void rm_rux_col_list(rux_col_list *list);                                // null passes through
// Adds one posting of term. When it would fill the budget, the pending cells are flushed and
// saved as the next chunk first (not in chunk-only mode). 1, or 0 after a raised error.
int push_rux_coll_list(rux_col_list *list, const unsigned char *posting, uint32_t size, uint32_t term,
                       rux_builder *builder);
// Turns the cell set into term records appended to chunk, and empties the set. 1, or 0
// after "ERROR: cell_size=..." or a term's bytes below 5 per posting.
int flush_rux_col_list_chunk(d_string *chunk, rux_col_list *list, rux_builder *builder);
// Writes chunk to P.<n>.cnk (appending in chunk-only mode). 1, or 0 after a raised error
// naming the file ("the chunk is not agree with the builder\n" for an appended file whose
// size is not the recorded one).
int save_rux_col_list_chunk(const char *prefix, uint32_t n, d_string *chunk, rux_builder *builder);
// One reader per chunk file, each on its first record. 1, or 0 after "can't open chunk
// file" or a corrupt first record (raised).
int open_chunks_rux_col_list(rux_col_list *list, rux_builder *builder);

rux_col_list_dchunk *init_rux_col_list_dchunk(const char *prefix, uint32_t n);   // null when it cannot be opened
void rm_rux_col_list_dchunk(rux_col_list_dchunk *reader);
// The reader's next record: 1 when one was loaded, 0 at the end, -1 after a raised error
// (a record cut short or whose counts cannot be right, or, when finishing, a stored
// offset naming another term or a term with no postings).
int load_next_term_rux_col_list_dchunk(rux_col_list_dchunk *reader, rux_builder *builder);

// Writes every chunk's postings of term to toc, where they start at offset; skip pairs are
// appended to skips. 1 with the bytes in *written and the pairs in *nb_pairs, or 0 after a
// raised error.
int flush_rux_coll_list(FILE *toc, uint32_t *nb_pairs, std::vector<uint64_t> *skips, uint64_t offset,
                        rux_col_list *list, uint32_t term, rux_builder *builder, uint64_t *written);
