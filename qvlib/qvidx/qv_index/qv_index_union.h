// Union of two legacy indexes: B's documents are appended after A's (B's document d becomes
// nA + d), the document tables are concatenated and every term's lists are merged into a new
// P.td, streaming both inputs' lists in blocks of about 100,000 bytes. Both inputs number
// their words alike and hold two-number postings in their open .td files.
#pragma once

#include <cstdint>

struct d_string;
struct dl_tab;
struct qv_index;

constexpr uint32_t QV_INDEX_UNION_NO_LIST = 100000000;   // offset of a word without a list in a block
constexpr uint32_t QV_INDEX_UNION_BLOCK = 100000;        // bytes of a block of lists read at once
constexpr uint32_t QV_INDEX_UNION_OUTPUT = 1000000;      // bytes of output written at once

// The union, a new index (count 0, owner 0) whose lists are in <prefix>.td, written under a
// staged name, placed, and held open for reading in td_file. It takes B's kind, header word,
// tokenizer and word table (one reference each), A's type configuration and date-range flag;
// nb_terms counts every word number the merge passed, with or without a list. After success,
// unless one input is a memory image, the inputs' document tables lose the per-document
// tables that were copied (doc_types, fids, groups, extern_ids, extern_to_intern, dates,
// end_dates, doc_lengths, info_offsets, infos, bt_positions, bt_list) when no other holder
// shares them. Null after raising (code 0): "Union of an index whose document table was given
// to an earlier union" (such an input is refused, not read), "Union of an index whose term
// tables end before its max_term", "Union of indexes with postings of %u and %u numbers is
// not supported", "Union of indexes whose lists are not in an open term-document file",
// "Union of indexes with compressed document infos is not supported", "Union of %u and %u
// documents is too large", "Union of indexes with document type rows of %u and %u bytes is
// not supported" (B, with documents and type sets, has rows of another width than A's; an
// input without type sets joins with rows of zeros), "Cannot open %s for writing", "Cannot
// write %s", and the block reader's errors; the inputs are left unchanged then.
qv_index *union_qv_index(qv_index *a, qv_index *b, const char *prefix);

// Reads the next block of index's lists from word *word on: words without a list get
// QV_INDEX_UNION_NO_LIST in offsets (grown to max_term + 1 as needed; words past the ft and
// tdpos tables have no list); from the first word with
// a list, each word gets its list's offset in buffer, until the block holds target bytes or
// the words end. The block's bytes are read from td_file at the first list's tdpos into
// buffer (its length set), *length is their count and *word moves past the block's last
// word. 1 with a block, 0 when no list remains, -1 after raising "Corrupt term-document
// positions of word %u in %s" (a list before the previous one, or past td_size or the
// file) or "Cannot read %u bytes at %u of %s".
int load_next_td_block_for_union_qv_index(dl_tab *offsets, d_string *buffer, uint32_t *word, uint32_t target,
                                          uint32_t *length, const qv_index *index);
