// Cascades of local rules combined into one automaton, so that a whole rule set is applied
// in one pass: each compiled rule (band 0 input, band 1 output, last band the mark band) is
// composed with the rules before it, the result determinised with default letters and
// regularly minimised. Long rule sets go by blocks of ten, merged pairwise like the carries
// of a counter so that the intermediate automata stay small. Rules come from a rule source
// LOC_RS: a rule-set file (Sfile_to_LOC_RS) or a simple rule file (simple_file_to_LOC_RS).
//
// The rule-set file holds one rule a line (read into 1024 bytes, the line end removed):
//   transducer [first-context [second-context]]
// fields separated by single spaces; a context field beginning with '0' means no context.
// An empty line ends the rule set; a line beginning with '#' is a comment. The transducer
// file begins with the header of a TR_L143 (154) or a saved fso (543); a context file with
// that of an AT_L13 (24) or a saved fso.
#pragma once

#include <cstdint>
#include <cstdio>

struct fso;
struct hash_long;
struct op_rule_compile;
struct LOC_RS;

// Trace levels (0 at start), process-wide and not locked; traces go to standard error.
void set_trace_combine_2_extloc_fsobject(int level);
void set_trace_combine_local_rule_fso(int level);
void set_trace_combine_two_loc_rules_buff(int level);
void set_trace_combine_rule_set_RS_fso(int level);

// Per state "[%d,%d]:" (state, type), per transition "- ", each band's letter and ",",
// "[1]" when hash holds the transition's handle, then " ->%d,"; on standard error.
void display_fso_with_hash(fso *f, hash_long *hash, int unused);

// The raw composition of two compiled rules: pairs of states, R1's output read as R2's
// input, default and epsilon letters of both honoured; a combined transition carries the
// mark 49 when either side does, and two marked transitions never combine. out (a
// rule-shaped automaton) is cleared first and given back. The pairs are numbered through
// compile's pair table when it has one.
fso *combine_two_loc_rules_buff(fso *out, fso *r1, fso *r2, struct op_rule_compile *compile);
// The same into a new automaton of r1's model; null when it cannot be made.
fso *combine_two_loc_rules(fso *r1, fso *r2);
// The composition into scratch, determinised with default letters into out, out minimised.
fso *combine_2_extloc_fsobject_buff(fso *out, fso *r1, fso *r2, fso *scratch, struct op_rule_compile *compile);
// The same with its own working objects; a new pruned automaton, or null.
fso *combine_2_extloc_fsobject(fso *r1, fso *r2);

// rules holds count triples (transducer, first context, second context; a context may be
// null). The combined automaton (a new one), without its mark band unless keep_marks; null
// when count is 0 or a rule cannot be compiled.
fso *combine_local_rule_linear_fso(fso **rules, uint32_t count, int keep_marks);
// Compiles the rule (T, L, R) and up to block - 1 further rules of source into acc, with
// spare1 and spare2 as working automata; the number of rules taken, or 0 after a source
// error.
uint32_t combine_rule_linear_RS_fso(fso *acc, LOC_RS *source, struct op_rule_compile *compile, fso *spare1, fso *spare2,
                                    fso *T, fso *L, fso *R, uint32_t block);
// Every rule of source combined (blocks of ten merged pairwise); the mark band removed
// unless keep_marks. Null for a source without rules or after a source error (an
// unreadable rule file, a malformed line).
fso *combine_rule_set_RS_fso(LOC_RS *source, int keep_marks);

// A rule source over an open rule-set file (the source closes it when freed); null when
// memory ran out. Its next rule: 1 with the rule's automata (valid until the source is
// freed), 0 at the end of the file or of the rule set, -1 after the error of a malformed
// line ("new_rule_Sfile incorrect line format"), of a file that cannot be opened ("I can't
// open the transducer file %s\n", "I can't open the automaton file %s\n") or of one of
// another type ("Unknown transducer type inf %s.\n", "Unknown automaton file in %s.\n"),
// all code 0.
LOC_RS *Sfile_to_LOC_RS(FILE *file);
int new_rule_Sfile(LOC_RS *source, fso **T, fso **L, fso **R);
// Releases the loaded automata, the buffer and the record, and closes the file.
void free_Sfile(LOC_RS *source);

// The combined rules of an open file (freed with its source, which closes it); null as
// combine_rule_set_RS_fso.
fso *combine_Sfile(FILE *file, int keep_marks);
fso *combine_simple_file(FILE *file, int keep_marks);
