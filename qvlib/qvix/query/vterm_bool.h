// vterm_bool: the operator kind of the query-term iterator: OR, AND, NOT, MIN, MINOC,
// DIST, ORD, ORDDIST and SENT over child iterators of any kind, and the operators that
// never match (NOTDIST, START, END, NOTSENT, PAR, NOTPAR, NOTIN). The children belong to
// the query's iterator pool; the operator only drives them.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvix/query/vterm.h"

struct sheap;

// An OR asks every child for its next doc at each step; a child's answer to a target holds
// for every target between that one and the doc it gave (the same doc, or none again),
// so the child need not be asked. Only doc steps in one direction write or read it.
// Where an OR's children stand, so that weighing a doc asks only those on it: unknown (ask
// every child), the kept answers of the last doc step, or the heap slots of the last match.
constexpr int32_t VTERM_BOOL_WEIGH_ALL = 0;
constexpr int32_t VTERM_BOOL_WEIGH_BY_ANSWERS = 1;
constexpr int32_t VTERM_BOOL_WEIGH_BY_SLOTS = 2;

struct vterm_bool_answer {
    uint32_t epoch;         // the operator's answers_epoch when written
    uint32_t target;        // the doc asked from
    uint32_t doc;           // the answer; QV_NONE when none
    uint32_t vdoc;          // its virtual document
    int32_t unconstrained;  // the flag it was asked with
    int32_t backward;       // 1: asked for the last doc at or before target
};

// An OR's backward doc steps keep the children that still have a doc in a heap, latest kept
// answer on top, so a step asks only the children at the top that stand after its target,
// and weighing visits only those on the doc. (Forward steps are matches over the match heap.)
struct vterm_bool_doc_entry {
    uint32_t key;    // ~doc: least on top
    uint32_t child;  // child number
};

// Operator codes.
constexpr int32_t VTERM_BOOL_OPERATOR_OR = 0;
constexpr int32_t VTERM_BOOL_OPERATOR_AND = 1;
constexpr int32_t VTERM_BOOL_OPERATOR_NOT = 2;
constexpr int32_t VTERM_BOOL_OPERATOR_MIN = 3;
constexpr int32_t VTERM_BOOL_OPERATOR_MINOC = 4;
constexpr int32_t VTERM_BOOL_OPERATOR_DIST = 5;
constexpr int32_t VTERM_BOOL_OPERATOR_NOTDIST = 6;
constexpr int32_t VTERM_BOOL_OPERATOR_ORD = 7;
constexpr int32_t VTERM_BOOL_OPERATOR_ORDDIST = 8;
constexpr int32_t VTERM_BOOL_OPERATOR_START = 9;
constexpr int32_t VTERM_BOOL_OPERATOR_END = 10;
constexpr int32_t VTERM_BOOL_OPERATOR_SENT = 11;
constexpr int32_t VTERM_BOOL_OPERATOR_NOTSENT = 12;
constexpr int32_t VTERM_BOOL_OPERATOR_PAR = 13;
constexpr int32_t VTERM_BOOL_OPERATOR_NOTPAR = 14;
constexpr int32_t VTERM_BOOL_OPERATOR_NOTIN = 15;

// An AND whose children are all words asks them rarest first, in an order found when it is
// initiated; with more children than this it asks them in their own order.
constexpr uint32_t VTERM_BOOL_MOST_ORDERED = 16;

struct vterm_bool {
    int32_t op;                    // one of the codes above; OR when created
    uint32_t nb_children;
    dp_tab *children;              // vterm *, borrowed from the pool; room for 100 at creation
    int32_t n;                     // parameter of MIN, MINOC, DIST, NOTDIST, ORDDIST, START, END
    rux_constraints *constraints;  // owned copy of the query's
    uint32_t last_vdoc;            // vdoc of the last AND answer; NONE after initiating
    sheap *heap;                   // OR: child numbers by their current match; room for 100
    uint32_t heap_size;            // NONE until the heap is filled after initiating
    match_pos *slots;              // one current match per child (OR heap, MIN/MINOC markers)
    uint32_t nb_slots;             // capacity of slots
    uint32_t not_bound;            // NOT: doc bound of its last scan; NONE after initiating
    uint32_t not_vdoc;             // NOT: the vdoc that scan answered, NONE when none held
    int32_t not_key;               // NOT: direction, route and unconstrained flag of that scan
    vterm_bool_answer *answers;    // OR: each child's last doc answer, one per child
    uint32_t nb_answers;           // capacity of answers
    uint32_t answers_epoch;        // answers of another epoch are stale; never 0
    int32_t weigh_by;              // OR: what says where the children stand (VTERM_BOOL_WEIGH_...)
    vterm_bool_doc_entry *doc_heap;  // OR: children with a kept answer, room for nb_answers
    uint32_t doc_heap_size;        // entries in doc_heap
    uint32_t doc_heap_epoch;       // answers_epoch it was built in; 0: none
    uint32_t doc_heap_target;      // the doc its last step asked from
    int32_t doc_heap_unconstrained;  // the flag of its steps
    uint32_t ask_order[VTERM_BOOL_MOST_ORDERED];  // AND: child numbers rarest first, set when initiated
    int32_t ask_ordered;           // 1: ask_order holds; 0 (children changed since): their own order
};

extern const vterm_kind_slots vterm_bool_slots;

// Life cycle. The record or null when memory ran out; rm frees the children table (not the
// children), the constraints, both heaps, the slots and the kept answers. Null passes.
vterm_bool *init_vterm_bool();
void rm_vterm_bool(vterm_bool *op, int32_t owner);
void clear_vterm_bool(vterm_bool *op);   // an OR without children again, its tables kept
// Appends a child; 1, or 0 when the table could not grow.
int add_child_vterm_bool(vterm_bool *op, vterm *child);
void set_operator_vterm_bool(vterm_bool *op, int32_t code, int32_t n);

// Placement: the last vdoc and NOT's last scan forgotten and every child placed for forward
// (or backward) iteration; for OR the heap is emptied and marked unfilled and the slots sized;
// the order an AND asks its children in is found again from the placed children.
void initiate_vterm_bool(vterm_bool *op, rux *index, rux_engine *engine);
void initiate_reverse_vterm_bool(vterm_bool *op, rux *index, rux_engine *engine);

// Matches: the doc of the first (last) match not before (after) start under flags, or NONE;
// match receives it. NOT inside a positional question prints
// "can't use NOT operator inside positional operator\n" and answers NONE. SENT over a phrase
// on an index without contexts raises "you need to build the index with context level >=1"
// (code 0) and answers NONE.
uint32_t next_min_match_vterm_bool(match_pos *match, vterm_bool *op, rux *index, const match_pos *start,
                                   const match_flags *flags, int32_t unconstrained, rux_engine *engine);
uint32_t next_max_match_vterm_bool(match_pos *match, vterm_bool *op, rux *index, const match_pos *start,
                                   const match_flags *flags, int32_t unconstrained, rux_engine *engine);

// Document-level movement (OR, AND and NOT; NONE for every other operator).
uint32_t next_doc_min_vterm_bool(uint32_t *vdoc, vterm_bool *op, rux *index, uint32_t doc, int32_t unconstrained,
                                 rux_engine *engine);
uint32_t next_doc_max_vterm_bool(uint32_t *vdoc, vterm_bool *op, rux *index, uint32_t doc, int32_t unconstrained,
                                 rux_engine *engine);
uint32_t next_doc_min_date_vterm_bool(uint32_t *vdoc, vterm_bool *op, rux *index, uint32_t date,
                                      int32_t unconstrained, rux_engine *engine);
uint32_t next_doc_max_date_vterm_bool(uint32_t *vdoc, vterm_bool *op, rux *index, uint32_t date,
                                      int32_t unconstrained, rux_engine *engine);
uint32_t next_hoc_vterm_bool(vterm_bool *op, rux *index);   // NONE

// Scores and counts.
// OR and AND: the sum of the children's weights; every other operator 1.0.
void get_weight_vterm_bool(float *weight, vterm_bool *op, uint32_t doc, uint32_t df, const rux_search_query *query,
                           const rux *index);
uint32_t get_match_count_vterm_bool(vterm_bool *op, uint32_t doc, const rux_search_query *query);
// OR: the sum of the children's; AND: their least (NONE without children); NOT: nb_docs
// less the sum when that is positive, else 1; every other operator 1.
uint32_t get_ft_vterm_bool(vterm_bool *op, const rux *index);
uint64_t get_current_tocpos_vterm_bool(const vterm_bool *op);   // the first child's; 0 without
// OR, AND and NOT answer for their first child; other operators store nothing and give NONE.
uint32_t first_doc_vterm_bool(uint32_t *ignored, uint64_t *offset, vterm_bool *op, const rux *index);
uint32_t last_doc_vterm_bool(uint32_t *vdoc, uint64_t *offset, vterm_bool *op, const rux *index);
uint32_t add_to_ccd_vterm_bool(vterm_bool *op, rux_search_query *query);   // none below NOT
void display_vterm_bool(const vterm_bool *op, const rux_alph *alph, FILE *file, uint32_t depth);

// Constraints: a copy of the query's (1, or 0 when memory ran out) and that copy.
int set_constraints_vterm_bool(vterm_bool *op, const rux_constraints *constraints);
rux_constraints *get_constraints_vterm_bool(const vterm_bool *op);

// The OR heap's order over two current matches: ascending vdoc, doc, position; equal
// matches put the higher child (the later slot) first.
int compare_two_docs_vterm_bool(const void *a, const void *b);
