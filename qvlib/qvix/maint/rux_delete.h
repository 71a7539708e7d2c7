// Deleting virtual documents from a loaded local index: a complete new file set for the
// smaller index is written under a new prefix (P.alph, P.toc, P.ccd when the index has a
// concordance, P.ctx at context level 2 and up; never P.idx, which the caller saves). The
// remaining documents are renumbered without gaps in their old order; term ids stay.
//
// The in-place forms rewrite the given record and end the process with status 1 on any
// failure, or with an error trap set on the calling thread (pup_exception.h) raise it and
// give 0, the record then only fit to be released. Afterwards the record describes the new
// files (its P.toc and P.ctx mappings are still the old ones: save it, release it, and load
// the new files before searching). The copying form leaves the given index its tables (it
// loses only its concordance's code) and returns a new record, or null.
//
// A delete list is a text file of URLs, one a line, matched byte for byte after trailing
// carriage returns and line feeds are cut. A list that cannot be opened deletes nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qvix/index/rux_list_file.h"   // read_list_rux

struct rux;
struct rux_builder;


// Deletes every virtual document whose URL is listed, and rewrites even when none is.
int mem_optimized_delete_document_from_file_list_rux(rux *index, const char *list, const char *new_prefix);
// With counting, a URL listed n times deletes the first n virtual documents carrying it;
// without, every one. Without always_rewrite and nothing to delete it writes nothing and
// gives 0. Otherwise it rewrites and gives 1.
int mem_optimized_delete_document_from_file_list_rux_real(rux *index, const char *list, const char *new_prefix,
                                                          int counting, int always_rewrite);
// Deletes the given virtual documents by number (numbers past the index are ignored):
// what a builder's own marks name, so that a document added again under the same URL
// after its old version was marked keeps its new version. 0 and 1 as above.
int mem_optimized_delete_vdocs_rux(rux *index, const uint32_t *vdocs, uint32_t count, const char *new_prefix,
                                   int always_rewrite);
// Copying form: each listed URL deletes the last virtual document carrying it. The new
// index shares word table, tokenizer and field mapping by use count, has no global
// document frequencies, a statistics document count of 0 and no mapped files; null after
// the error is reported.
rux *delete_document_from_file_list_rux(rux *index, const char *list, const char *new_prefix);
// What a rewritten copy keeps of its source: the word table, tokenizer and field mapping,
// shared by use count.
void share_tables_rux(rux *copy, const rux *index);

// After a build whose builder marked documents deleted, with the index saved under prefix:
// lists their URLs in <prefix>.del.txt, loads the index, deletes the marked virtual
// documents by number into <prefix>.del, saves it and moves its files over the index's
// (.alph, .idx, .toc, then .ccd and .ctx where the index has them); <prefix>.del.txt is
// removed. 0, or 1 after reporting an index that cannot be loaded, rewritten (under an error
// trap; without one a failed rewrite ends the process), saved or moved.
int rebuild_without_deleted_rux_builder(const rux_builder *builder, const char *prefix);
