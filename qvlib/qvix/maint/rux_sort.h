// Sorting a loaded local index by date: a new file set under a new prefix whose virtual
// documents stand in ascending date order (equal dates keep their old order), so that
// date-ordered searches may stop early. Every document keeps its field number, virtual
// document rows keep every column they have (URL, info, dates, sort key, term count,
// coordinates, integer fields, access string, Boolean terms); each term's postings are
// rebuilt in new document order with their positions and context data, and P.ctx and P.ccd
// are written in new document order. Term ids, the word table and document frequencies stay.
#pragma once

#include <cstdint>

struct rux;

// Writes <new prefix>.alph, .toc, .ccd (with a concordance), .ctx (context level 2 and up)
// and .expo (when <old prefix>.expo exists) and gives the new index (use count 0; sharing
// word table, tokenizer and field mapping by use count; no global frequencies; the date
// summary computed); the caller saves <new prefix>.idx with save_rux. The old index is only
// read, except that its concordance hands its code over to the new one. Null after a line on
// the error log, never ending the process: an index that is not a local file index ("can't
// sort index on this index type\n"), one with a patch, a new prefix naming the old one's
// files, an index without a word table, a file under new_prefix that cannot be created or
// written (the message names it), postings that contradict their tables ("data corrupt\n").
// A failure once writing began removes every file of an index set under new_prefix (a P.idx
// from before included), so no partial set is left that could load.
rux *sort_rux(rux *index, const char *new_prefix);
// sort_rux and save_rux of the result into new_prefix: 1, or 0 after a line on the error log
// with every file of an index set under new_prefix removed (as sort_rux does on failure).
int sort_and_save_rux(rux *index, const char *new_prefix);

// Date keys (date, old virtual document), two unsigned 32-bit values: by date, then number.
struct rux_date_key {
    uint32_t date;
    uint32_t vdoc;
};
// -1, 0 or 1 for two rux_date_key records, both members compared unsigned.
int sort_rux_compare(const void *a, const void *b);
