// rux_build: the two passes that turn the builder's collection into an index file set, and
// the incremental build over documents under construction. Pass 1 reads each field
// document once, writes P.ccd, P.ctx and P.expt as it goes, and holds one posting per term
// and document in the column list: a budget of posting bytes in memory, flushed into chunk
// files P.<n>.cnk when it fills. Pass 2 merges the chunk files term by term into P.toc
// (postings copied as bytes; only delta and length decoded, for the skip pairs), and makes
// the loaded index record. In chunk-only mode pass 1 appends to P.0.cnk over several runs
// and pass 2 runs once the build is finished, reading the file by the recorded places of
// each term's records.
// The column list and its chunk files: rux_build_chunks.h.
//
// Every failure to create or write a file stops the build: the error names the file and
// the pass gives null (the default error handler ends the program with status 1).
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "qvix/build/rux_build_chunks.h"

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

constexpr uint32_t RUX_NO_CONTEXT = 100000000;   // context number and value at context level 0

constexpr uint32_t RUX_DOC_LIST_PAGE_BITS = 12;   // term ids per page of rux_doc_list::of_term: 4096

// The postings of one field document per term, in the order the terms were first met. The
// entries and their short lists keep their memory from one document to the next (a long
// list's is let go), and a term finds its entry by its id (word-table ids are dense), so a
// common document costs few allocations.
struct rux_doc_list {
    struct Contexts {
        std::vector<uint32_t> numbers, values;    // only those pushed other than RUX_NO_CONTEXT
    };
    struct Entry {
        uint32_t term;
        std::vector<uint32_t> positions;
        std::unique_ptr<Contexts> contexts;   // made by the first context pushed: none at level 0
    };
    struct Term {
        uint32_t entry;   // its entry + 1 in this document; 0 when absent
        uint32_t local;   // the builder's local index + 1 once looked up; 0 before
    };
    std::vector<Entry> entries;   // the first nb_entries are this document's terms
    uint32_t nb_entries = 0;
    // By term id, in pages of 2^RUX_DOC_LIST_PAGE_BITS made as ids first come (the table
    // never moves or doubles); the build keeps a list only while its builder's local indexes
    // stay as they are (one pass).
    std::vector<std::unique_ptr<Term[]>> of_term;
    uint64_t nb_pushed = 0;       // occurrences pushed since the list was made
    // Set by a pass that starts with no local terms: every term it posts is new, so the
    // builder's term map (term id -> local index) is not asked during the pass and is filled
    // at its end, when the largest document's text and lists are gone.
    bool map_locals_later = false;
};
rux_doc_list *init_rux_doc_list();              // null when no memory
void rm_rux_doc_list(rux_doc_list *list);      // null passes through
void clear_rux_doc_list(rux_doc_list *list);   // costs the terms of the last document
// One occurrence of term; the context number and value are kept unless RUX_NO_CONTEXT. 1,
// or 0 when no memory.
int push_rux_doc_list(rux_doc_list *list, uint32_t term, uint32_t position, uint32_t context, uint32_t value);
// The posting of entry i with the document gap into out; its length, or 0 when it cannot be
// coded (with contexts, an entry whose context lists are not as long as its positions raises
// "para and hoc does not match\n").
uint64_t flush_rux_doc_list(d_string *out, const rux_doc_list *list, uint32_t i, uint32_t gap, int with_contexts,
                            d_string *scratch);

// Both passes over the builder's collection (pass 2 not in chunk-only mode). The index
// (P.idx not yet saved: save_rux), or null in chunk-only mode and on failure (raised; the
// builder's failed flag tells the two apart, and the files of a failed build are removed as
// rm_failed_build_files_rux says). Progress and figures go to the builder's report hook. With
// the builder's no-source flag set no collection is read: a chunk-only builder is finished
// into its index from P.0.cnk by the recorded places of each term's records. The chunk
// files of a fresh build are removed once pass 2 has merged them; P.0.cnk of a chunk-only
// builder, finished or not, stays with its state.
rux *build_rux(rux_builder *builder, rux_engine *engine);
// Pass 2 alone; the index or null after a raised error.
rux *pass2_build_rux(rux_builder *builder);

// What the running build wrote itself, for the files a failure must not leave behind.
constexpr int32_t RUX_BUILD_KEEPS_FILES = 0;     // a chunk-only run: every file it wrote is state
constexpr int32_t RUX_BUILD_OWNS_POSTINGS = 1;   // finishing or extending: P.toc and what comes after
constexpr int32_t RUX_BUILD_OWNS_FILES = 2;      // a fresh build: the whole file set and its chunks
// Removes what a failed build must not leave, so that no stale or partial file set passes
// for an index: P.toc, P.expo, P.idx and the memory images, and for a fresh build P.alph,
// P.ccd, P.ctx, P.expt and its chunk files too. A chunk-only run's files are its state and
// stay. build_rux does this itself when it fails; a program whose error handler ends the
// process calls it first.
void rm_failed_build_files_rux(rux_builder *builder);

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
