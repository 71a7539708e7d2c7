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
#include "qvix/build/rux_doc_list.h"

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
