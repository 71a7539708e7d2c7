// rux_int_constraint: the integer-field constraint tree of a request (INTCONSTR), its
// records pooled per worker. The expression parser builds the tree; the constraint set holds
// one and tests each document against it (rux_constraints.h).
#pragma once

#include <cstdint>

struct dp_tab;

// Integer-field constraint kinds.
constexpr int32_t RUX_INT_RANGE = 0;
constexpr int32_t RUX_INT_AND = 1;
constexpr int32_t RUX_INT_OR = 2;
constexpr int32_t RUX_INT_NOT = 3;

struct rux_int_constraint_engine;

struct rux_int_constraint {
    rux_int_constraint_engine *pool;   // owning pool; null while the record sits in the pool
    int32_t kind;                      // RUX_INT_RANGE .. RUX_INT_NOT
    uint32_t nb_children;
    dp_tab *children;                  // rux_int_constraint *, room for 8 at creation
    uint32_t field;                    // integer field index; 100000000 after creation
    int32_t has_lower;
    uint32_t lower;
    int32_t has_upper;
    uint32_t upper;
};

struct rux_int_constraint_engine {
    uint32_t nb_free;
    dp_tab *free_records;   // room for 16 at creation
};

// Integer constraints. Records come from a pool and go back to it; a record in the pool
// has no owning pool.
rux_int_constraint *init_rux_int_constraint();   // kind 0, field 100000000, no bounds, no pool
rux_int_constraint_engine *init_rux_int_constraint_engine();
void free_rux_int_constraint_engine(rux_int_constraint_engine *pool);   // frees the pooled records
rux_int_constraint *get_constraint_rux_int_constraint_engine(rux_int_constraint_engine *pool);
// Back to pool (or, when null, the record's own pool); nothing for a record without one.
// recursive gives the children back first, else only empties the list.
void release_constraint_rux_int_constraint_engine(rux_int_constraint_engine *pool, rux_int_constraint *constraint,
                                                  int recursive);
rux_int_constraint *clone_rux_int_constraint(const rux_int_constraint *constraint);   // deep, same pool
void free_rux_int_constraint(rux_int_constraint *constraint, int recursive);
int add_child_rux_int_constraint(rux_int_constraint *parent, rux_int_constraint *child);   // 1, or 0
