// Application of a pushdown transducer (pdt_l44) to one-band AT_L44 automata: the product
// over the reachable stack configurations, the fixed point that reapplies the transducer to
// its own output, and the drivers over the lines of a text or a stream of automata. A
// product or a fixed point that has no finite result stops with an error at the bounds of a
// pdt_l44_bounds record instead of running on. Application only reads the transducer:
// threads may share one when each passes its own automata, set and scratch table.
#pragma once

#include <cstdint>
#include <cstdio>

struct at_l44;
struct dl_tab;
struct lset;
struct pdt_l44;

// Limits of one product and of one fixed point. The defaults hold any honest input of the
// line drivers; a transducer whose epsilon cells push without end, or whose passes never
// settle, meets one of them.
struct pdt_l44_bounds {
    uint32_t max_configurations = 1000000;   // configurations one product may intern
    uint32_t max_stack_depth = 10000;        // letters one stack may hold
    uint32_t max_passes = 1000;              // products one fixed point may take
};
constexpr int PDT_L44_BOUND_REACHED = -1;    // what a product answers at a bound
constexpr uint32_t PDT_L44_LINE_BYTES = 1023;   // a longer line is taken in pieces

// The product of t with a into a new AT_L44 (its own set and scratch table); null after an
// error (a bound) or without memory.
at_l44 *inter_pdt_l44_at_l44(pdt_l44 *t, at_l44 *a, const pdt_l44_bounds *bounds = nullptr);
// The product into result (emptied first), over the caller's set and scratch table (null:
// its own). 1 when no configuration left t's state 0, 0 otherwise, PDT_L44_BOUND_REACHED
// after the bound's error (result emptied). The result's alphabet becomes a's.
int inter_pdt_l44_at_l44_buff(at_l44 *result, pdt_l44 *t, at_l44 *a, lset *set, dl_tab *scratch,
                              const pdt_l44_bounds *bounds = nullptr);
// Products until one stays in state 0: the automaton holding the answer (result or a, whose
// content is not kept), or null after an error (a bound among them).
at_l44 *fp_pdt_l44_at_l44_buff(at_l44 *result, pdt_l44 *t, at_l44 *a, lset *set, dl_tab *scratch,
                               const pdt_l44_bounds *bounds = nullptr);

// Each line of in (line end removed) becomes the linear automaton of its pieces between
// separator characters (0: the whole line is one letter) over band 0's alphabet; its product
// (apply) or fixed point (fp) is written to out: "OUT\n" when nothing is accepted ("line,OUT\n"
// with echo), else every accepted path ("line," first with echo) as fprint_path_fso prints it
// with ":" and "/". A line that meets a bound raises its error and writes "ERROR\n" ("line,
// ERROR\n" with echo); the next lines go on. 1, or 0 when a line met a bound or out failed.
int apply_trans_file_pdt_l44(FILE *out, FILE *in, pdt_l44 *t, char separator, int echo,
                             const pdt_l44_bounds *bounds = nullptr);
int fp_file_pdt_l44(FILE *out, FILE *in, pdt_l44 *t, char separator, int echo, const pdt_l44_bounds *bounds = nullptr);
// The same over the caller's line buffer (PDT_L44_LINE_BYTES + 1 bytes), two automata, set
// and scratch table. The path iterator, bound to the automaton it walks, is the drivers' own.
int apply_trans_file_pdt_l44_buff(FILE *out, FILE *in, pdt_l44 *t, char separator, int echo, char *line,
                                  at_l44 *first, at_l44 *second, lset *set, dl_tab *scratch,
                                  const pdt_l44_bounds *bounds = nullptr);
int fp_file_pdt_l44_buff(FILE *out, FILE *in, pdt_l44 *t, char separator, int echo, char *line, at_l44 *first,
                         at_l44 *second, lset *set, dl_tab *scratch, const pdt_l44_bounds *bounds = nullptr);

// A stream of automata, each after the header 106, 649345, up to the end or the first item
// of another type: each is read (an unreadable one skipped), its letters put on band 0's
// alphabet, and its product or fixed point written after the same header. 1, or 0 when an
// automaton met a bound or out failed.
int apply_trans_to_aut_file_pdt_l44(FILE *out, FILE *in, pdt_l44 *t, const pdt_l44_bounds *bounds = nullptr);
int fp_to_aut_file_pdt_l44(FILE *out, FILE *in, pdt_l44 *t, const pdt_l44_bounds *bounds = nullptr);

// The process-wide trace of the product (progress diagnostics); off at start, not locked.
void set_trace_pdt_l44_inter(int flag);
