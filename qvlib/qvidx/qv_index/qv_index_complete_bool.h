// Complete Boolean queries: a prefix expression with named operators over field-qualified
// terms, such as (and,_title:"oil price",(or,_body:"opec",_body:"crude")), parsed into a
// tree of nodes, optionally widened first by the thesaurus attached to the index, and
// evaluated from the leaves up into a query_result of document groups with weights.
#pragma once

#include <cstdint>

struct d_string;
struct d_strings;
struct df_tab;
struct dl_tab;
struct dp_tab;
struct qv_index;
struct query_result;

// Operator kinds of a node.
constexpr uint32_t COMPLETE_BOOL_TERM = 0;
constexpr uint32_t COMPLETE_BOOL_AND = 2;
constexpr uint32_t COMPLETE_BOOL_OR = 3;
constexpr uint32_t COMPLETE_BOOL_MIN = 4;
constexpr uint32_t COMPLETE_BOOL_NOT = 5;
constexpr uint32_t COMPLETE_BOOL_DIST = 6;
constexpr uint32_t COMPLETE_BOOL_ORDDIST = 7;
constexpr uint32_t COMPLETE_BOOL_SENT = 8;
constexpr uint32_t COMPLETE_BOOL_MINOC = 9;
constexpr uint32_t COMPLETE_BOOL_PARPOS = 10;

// Deepest nesting of operator nodes the parser accepts; deeper text is a syntax error, so
// that outside text cannot exhaust the stack.
constexpr uint32_t COMPLETE_BOOL_MAX_DEPTH = 64;

// The field number of a field name absent from the field mapping: no document type has it.
constexpr uint32_t COMPLETE_BOOL_NO_FIELD = 100000000;

struct complete_bool_operator {
    uint32_t kind;                 // COMPLETE_BOOL_*
    uint32_t minimum;              // min and minoc
    uint32_t distance;             // dist and orddist
    uint32_t paragraph;            // parpos
};

struct complete_bool {
    uint32_t use_count;            // sharing header: uses
    int32_t owner;                 // sharing header: owner tag
    int32_t evaluated;             // a term node's list is computed
    uint32_t count;                // documents in the list
    dl_tab *docs;                  // document groups, ascending (repeats allowed)
    dl_tab *docs_other;            // the other buffer of a merge
    dl_tab *matches;               // per document: children containing it (or, min)
    dl_tab *matches_other;
    dl_tab *occurrences;           // per document: 1 in a term's list, summed by the joins
    dl_tab *occurrences_other;
    df_tab *weights;               // parallel to docs
    df_tab *weights_other;
    int32_t is_term;               // 1 for a term node
    d_string *text;                // term text
    d_string *field;               // field name ("" when none)
    complete_bool_operator *op;
    uint32_t nb_children;
    dp_tab *children;              // complete_bool pointers (owned)
    int32_t date_from;
    int32_t date_to;
};
using complete_bool_node = complete_bool;

// Runs the expression text over index between the two dates (YYYYMMDD, inclusive): the
// result's count, docs (document groups) and weights are filled; syntax_error is 1 on a
// syntax error (the result then stays empty), else 0. The thesaurus attached to the index,
// when there is one, widens the field terms first. 1, or 0 when memory ran out or text or
// index is null (the result then stays empty, syntax_error 0).
int complete_bool(query_result *result, const char *text, const qv_index *index, int32_t date_from,
                  int32_t date_to);

// Parses one expression at *position and leaves *position after it (text after the root is
// the caller's). Null on a syntax error, with every node made so far released.
complete_bool_node *parse_complete_bool(const char **position, int32_t date_from, int32_t date_to);

// Evaluates node and its subtree over index; the node's term flag (1 at once for a term node
// already evaluated).
int evaluate_complete_bool(complete_bool_node *node, const qv_index *index);
// A term node's list from the index's postings.
void compute_terminal_doclist_complete_bool(complete_bool_node *node, const qv_index *index);
// The joins put the children's lists into the node's and release the children they consume.
void join_and_complete_bool(complete_bool_node *node);
void join_or_min_complete_bool(complete_bool_node *node);
void join_not_complete_bool(complete_bool_node *node);

// A new empty node (use count 1, owner 0), or null when memory ran out.
complete_bool_node *init_complete_bool(int32_t date_from, int32_t date_to);
// Sharing rule: exact owner match, then the last use frees the children first (recursively),
// then every table, the texts, the operator record and the node. Null passes through.
void rm_complete_bool(complete_bool_node *node, int32_t owner);

// Writes text into out with every field term _f:"t" that has thesaurus entries e1..en
// replaced by (or,_f:"e1",...,_f:"en") (entries lower-cased, parentheses made spaces). A
// malformed field term ends the output there. Without a thesaurus the text is copied.
// 1, or 0 when memory ran out.
int expand_complete_bool_thsrs(d_string *out, const char *text, const qv_index *index);
// Appends to out the thesaurus entries of term (the key: spaces made "/", commas "/,/") and
// gives their number; 0 without a thesaurus or for a term not in it.
uint32_t check_term_complete_bool_ths(d_strings *out, const char *term, const qv_index *index);

#ifdef QVIDX_COMPLETE_BOOL_ID_FILE
// Test builds only (the CMake option QVIDX_COMPLETE_BOOL_ID_FILE): the node's documents are
// the comma-separated numbers of the next line of "fake_ids.txt" in the working directory,
// opened at the first call and kept open for the process; no more lines give an empty list.
void compute_terminal_doclist_complete_bool_old(complete_bool_node *node);
#endif
