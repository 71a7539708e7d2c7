// Boolean membership over the term-document lists of a legacy index: does a document satisfy
// a conjunction of disjunctions of terms? A cursor per question remembers how far each
// term's lists were consumed, so successive documents must come in ascending order. Lists
// are read by positioned reads or from the mapping, never through a shared file position.
#pragma once

#include <cstdint>

struct qv_index;

// One term of a clause and how far its coded list (.td) and further list (.tdp) were read.
struct bool_tds_alternative {
    uint32_t term;           // term id
    uint32_t consumed;       // postings consumed from the coded list
    uint64_t offset;         // byte offset of the next coded posting in td_file
    uint32_t last_doc;       // last document id decoded
    uint32_t tdp_consumed;   // entries consumed from the further list
    uint32_t tdp_position;   // entry position (int32 units of k) of the next one in tdp_file
};

struct bool_tds_clause {
    uint32_t nb_alternatives;
    bool_tds_alternative *alternatives;   // nb_alternatives entries
};

struct bool_tds_cursor {
    uint32_t nb_clauses;
    bool_tds_clause *clauses;   // nb_clauses entries
};

// A cursor of nb_clauses empty clauses; null when memory ran out (already reported).
bool_tds_cursor *init_bool_tds_cursor(uint32_t nb_clauses);
void rm_bool_tds_cursor(bool_tds_cursor *cursor);   // null passes through
// Clause i's alternatives: the count terms, each at the start of its lists. 1, or 0 when i
// is past the clauses or memory ran out.
int set_clause_bool_tds_cursor(bool_tds_cursor *cursor, uint32_t i, const uint32_t *terms, uint32_t count,
                               const qv_index *index);

// 1 when d matches every clause (zero clauses: 1; a clause without alternatives: 0).
int is_doc_in_bool_tds(uint32_t d, bool_tds_cursor *cursor, const qv_index *index);
// The same over the coded lists only.
int is_doc_in_bool_tds_old(uint32_t d, bool_tds_cursor *cursor, const qv_index *index);
