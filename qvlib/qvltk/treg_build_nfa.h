// Regular-expression trees compiled into byte automata: Thompson fragments joined by the
// empty move 16, anchors, then the empty moves removed (treg_build_nfa) and the subset
// construction (treg_compile_tree). Byte labels 2, 3 and 16 to 20 have the meanings listed
// in treg_tree.h; no class ever yields a byte from 16 to 20.
#pragma once

#include <cstdint>

struct fso;
struct treg_context;
struct treg_tree;

// Counted repetitions above this are refused: each copy of the operand is built out.
constexpr uint32_t TREG_MAX_REPEAT = 65535;
// States the automaton under construction may reach before the expression is refused.
constexpr uint32_t TREG_MAX_NFA_STATES = 4000000;
// Work (fso_work_budget units) the epsilon removal, and then the determinisation, of one
// expression may take before it is refused as "Regular expression too complex": a small
// automaton can still cost the square of its size or more to get there.
constexpr uint64_t TREG_MAX_WORK = 4000000;

// The automaton of the tree (an AT_L13 in an fso, its own), without empty moves but not
// yet deterministic; final states have type 5; props carries the anchor fields and
// pruned, tree and acyclic 3. Null after the error of a bad node ("Unknown operator
// (%d)\n"), a refused or unreadable automaton file, a count, size or work above the limits, or
// when the tree holds no expression. The context may be null (no option).
fso *treg_build_nfa(const treg_tree *tree, const treg_context *c);
// treg_build_nfa, then determinised: the compiled expression, or null.
fso *treg_compile_tree(const treg_tree *tree, const treg_context *c);
// The automaton of treg_build_nfa determinised within TREG_MAX_WORK: a new automaton, or
// null (past the budget after the warning "Regular expression too complex"). nfa is kept.
fso *treg_determinise(fso *nfa);
