// vterm_bool: the operator iterator over child iterators (OR, AND, NOT and the positional
// operators). Its children belong to the query's pool, not to the operator.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvix/vterm.h"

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

struct vterm_bool {
    int32_t op;                     // operator code
    uint32_t nb_children;
    dp_tab *children;               // vterm *, owned by the pool
    int32_t n;                      // parameter of MIN, MINOC, DIST, NOTDIST, ORDDIST, START, END
    rux_constraints *constraints;
};

extern const vterm_kind_slots vterm_bool_slots;

vterm_bool *init_vterm_bool();   // OR without children; null when no memory
void rm_vterm_bool(vterm_bool *op, int32_t owner);   // null passes; the children stay
