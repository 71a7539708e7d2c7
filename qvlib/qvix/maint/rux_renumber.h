// Renumbering the documents of a loaded local index for the rewrites that keep or reorder
// them (deletion drops virtual documents, sorting by date reorders them): the numbering, the
// document table packed in new order with every column it has, and P.ctx with its two
// tables written in new document order. Postings are each rewrite's own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct rux;
struct rux_concordance;
struct rux_docs;
struct rux_toc_writer;

// Which old virtual documents and documents the new index holds, in new order.
struct rux_renumbering {
    std::vector<uint32_t> kept_vdocs;   // per new virtual document: its old number
    std::vector<uint32_t> kept_docs;    // per new document: its old number
    std::vector<uint32_t> new_doc;      // per old document: its new number, or QV_NONE
    std::vector<uint32_t> first_docs;   // per new virtual document: its new first document
};

// The virtual documents of order (old numbers, each at most once), in that order, each with
// its documents in their old order.
rux_renumbering order_rux_renumbering(const rux_docs *docs, const std::vector<uint32_t> &order);
// Every virtual document not marked in deleted (one flag per virtual document), in old order.
rux_renumbering keep_rux_renumbering(const rux_docs *docs, const std::vector<char> &deleted);

// The new document table in *out: the kept rows in new order with every column of old
// (dates, to-dates, sort keys, term counts, coordinates, integer fields, access strings,
// Boolean lists); a statistics count as old's and no summary (the caller computes it). Null,
// or the message of the failure (*out then the caller's to free).
const char *renumber_docs_rux(rux_docs **out, const rux_docs *old, const rux_renumbering &n);

// The contexts of the kept documents in new order into <prefix>.ctx, with the new first
// context of each document (*first_contexts) and offset of each context (*context_table,
// *nb_contexts); the arrays are the caller's to free. An index whose context file was not
// loaded writes an empty file and no contexts. Null, or the failure's message after a line
// naming the file on the error log when it cannot be created or written.
const char *renumber_contexts_rux(uint64_t **first_contexts, uint64_t **context_table, uint64_t *nb_contexts,
                                  const rux *index, const rux_renumbering &n, const std::string &prefix);

// The index's word table into <prefix>.alph: the new term tables name its ids. Null, or the
// failure's message after a line naming the file on the error log when the index holds no
// word table (its P.alph was missing) or the file cannot be written.
const char *save_word_table_rux_renumbering(const rux *index, const std::string &prefix);

// True when writing an index set under new_prefix would destroy the one under old_prefix that
// is being read: equal prefixes, or some file of the two sets being one file (a link). Every
// rewrite that reads one set and writes another refuses such a prefix.
bool same_files_rux_renumbering(const std::string &old_prefix, const std::string &new_prefix);

// What a renumbering rewrite builds before it is installed in a record, freed unless taken.
struct rux_rewritten {
    rux_docs *docs = nullptr;
    uint64_t *first_contexts = nullptr;
    uint64_t *context_table = nullptr;
    uint64_t nb_contexts = 0;
    rux_concordance *concordance = nullptr;
    rux_toc_writer *toc = nullptr;
    rux_rewritten() = default;
    rux_rewritten(const rux_rewritten &) = delete;
    rux_rewritten &operator=(const rux_rewritten &) = delete;
    ~rux_rewritten();
};

// A new local record under new_prefix holding what out built (taken from it: docs, context
// tables, concordance; the term tables from its posting writer), sharing index's word table,
// tokenizer and field mapping. Null when no memory (out keeps what it held).
rux *new_record_rux_rewritten(rux_rewritten *out, const rux *index, const char *new_prefix);
