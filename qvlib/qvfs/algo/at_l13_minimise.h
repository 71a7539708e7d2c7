// Minimisation of AT_L13 automata. gmnm_atl13 refines a partition of the states over their
// cells and, in mode 1, rebuilds the table with one state per class; mnm_ac_atl13 minimises an acyclic automaton height by height, grouping the states of one
// height by their signatures. Both keep state types apart, so dictionary information
// survives. Each call keeps its work data to itself: minimisations may run in several
// threads on different automata.
#pragma once

#include <cstdint>

struct at_l13;
struct plmr;

constexpr int GMNM_ATL13_REDUCE = 1;   // mode of gmnm_atl13 that rebuilds the table

// Minimises a in place; minimal for a deterministic automaton with ordered lists, always
// language- and type-preserving. States start in classes by type, numbered in the order of
// each type's first state; classes split open new numbers at the end. Mode 1: one state
// per class, unreachable ones included; state 0's class becomes state 0, class 0 takes its
// number, every other class keeps its own. Other modes: every state stays with its type,
// each target other than 0 goes to its class's first state (0 for state 0's class), and
// accessible becomes unknown. pool1 (may be null) holds the work arrays and is cleared at
// the end; pool2 (may be null) is left cleared. nb_trans is recounted; a is marked minimal
// 1, tree unknown. 1; 0 when no memory was left to minimise (a then unchanged and not
// marked minimal).
int gmnm_atl13(at_l13 *a, int mode, plmr *pool1, plmr *pool2);
// Keeps the states reachable from 0, renumbered in increasing order (0 stays 0); the
// number of states kept, or 0 without memory (a then unchanged).
uint32_t keep_reachable_at_l13(at_l13 *a);

constexpr uint32_t MNM_AC_NO_LEAF = 100000000;   // leaf argument: every terminal state without transitions

// Minimises the acyclic automaton a in place by heights measured from start: states of one
// height with the same type (all 32 bits) and the same cells (label, representative of the
// target) in list order are merged into the smallest-numbered one. leaf is the only state
// of height 0, or MNM_AC_NO_LEAF. Finally prune_at_l13; its result is returned. States on a
// cycle are left as they are.
int mnm_ac_atl13(at_l13 *a, uint32_t start, uint32_t leaf);
