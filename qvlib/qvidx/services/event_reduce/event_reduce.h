// event_reduce: turns an event file of DB_CMD records, as the updater appends them, into the
// net changes the index builds take: documents to add (a flat file), documents to delete,
// Boolean terms to add and to delete. For each URL and each term the last command decides,
// and each is written once, at that command. Reading only; the event file is not changed.
// Text lines reach the flat file as the document held them (the event file's marker escape
// undone) and the flat file's escape added (flatsite_text.h): a line the flat file reader would
// take, after any backslashes, for a boundary or a URL or type line gets one more leading
// backslash, which that reader drops again.
#pragma once

#include <cstdio>
#include <string>
#include <unordered_map>

// The outputs, named from the prefix: "%s" + suffix.
inline constexpr const char *IDX_TRANS_DOC_ADD = ".doc.add";
inline constexpr const char *IDX_TRANS_DOC_DEL = ".doc.del";
inline constexpr const char *IDX_TRANS_BLN_ADD = ".bln.add";
inline constexpr const char *IDX_TRANS_BLN_DEL = ".bln.del";

// Final state of a key: its last command (1 added, 0 deleted) and that command's place in
// the file, so the second pass writes the key only there.
struct idx_trans_state {
    int state;       // 1 added, 0 deleted
    long command;    // ordinal of the deciding command in the file, from 0
};

struct idx_trans {
    std::unordered_map<std::string, idx_trans_state> documents;   // URL -> final state
    std::unordered_map<std::string, idx_trans_state> terms;       // term key -> final state
};

// The four outputs of one reduction, in the order doc.add, doc.del, bln.add, bln.del.
struct idx_trans_outputs {
    FILE *doc_add;
    FILE *doc_del;
    FILE *bln_add;
    FILE *bln_del;
};

// Life cycle. init_ gives a new empty record (null on a memory error, raised).
idx_trans *init_idx_trans();
void free_idx_trans(idx_trans *trans);

// The term key of a Boolean term: url " <== " field ":" term.
std::string term_key_idx_trans(const std::string &url, const std::string &field, const std::string &term);

// First pass: records the final state of every URL and term key of the event stream read
// from its current position. 1, or 0 with "db data corrupt" raised when a command lacks the
// lines it needs (the states read before it are kept).
int read_states_idx_trans(idx_trans *trans, FILE *events);

// Second pass over the same stream from its start, with the states of the first: writes each
// key's deciding command to its output, flushing after every entry. 1, or 0 with
// "db data corrupt" or a write error raised; the outputs then hold what was written so far.
int write_changes_idx_trans(const idx_trans *trans, FILE *events, const idx_trans_outputs *outputs);

// Reduces "<prefix>.db" into "<prefix>.doc.add", ".doc.del", ".bln.add" and ".bln.del", each
// created empty. 1 when done; 0 with "can't open db file" raised when the event file cannot
// be read, "can't create output file %s" when an output cannot be created (nothing is written
// then), or the errors of the passes above.
int process_idx_trans(const char *prefix);
