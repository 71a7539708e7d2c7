// li_prog_exec: runs the program records a trigger-set walk leaves behind against the token
// lattice: concept and fact items with their arguments and relations, removals, no-break
// spans, coreference links, and the dynamic triggers that let later words be recognised as
// a concept (or removed) again. Records are read with bounds: a record that ends early or
// names an item the lattice does not hold does nothing more for that step.
#pragma once

#include <cstdint>

struct li;
struct li_context;
struct li_engine;
struct pli_prog_env;
struct ti;
struct trigset_match_result;

// Runs every pending record of result in order by program type (other types are skipped);
// 1 when at least one record was executed (a concept sequence only counts when it gave
// nonzero), else 0.
int execute_all_trigset_matches_li(trigset_match_result *result, ti *lattice, const li *rules,
                                   const li_context *options, li_engine *engine);

// Facts: a predicate item over its argument items, related to each; unique 1 abandons the
// fact when two arguments cover equal texts. 1 when a fact item was added, else 0.
int execute_sequence_li(pli_prog_env *env, ti *lattice, const li *rules, const li_context *options,
                        li_engine *engine, int unique);
// A concept item, possibly linked to a canonical item and exported as a dynamic trigger;
// 0 when an equal item already existed and no canonical item was named, else 1.
int execute_concept_sequence_li(pli_prog_env *env, ti *lattice, const li *rules, const li_context *options,
                                li_engine *engine);
// Coreference: concept and reference items linked in the engine's coreference map, with the
// dynamic triggers the export markers ask for. 1 when the record was run, else 0.
int execute_coref_concept_sequence_li(pli_prog_env *env, ti *lattice, const li *rules, const li_context *options,
                                      li_engine *engine);
int execute_coref_concept_rule_li(pli_prog_env *env, ti *lattice, const li *rules, const li_context *options,
                                  li_engine *engine);
// Removes the matched items; with an export head the same words later in the chunk trigger
// a removal as well. 1 when the record was run, else 0.
int execute_remove_item_li(pli_prog_env *env, ti *lattice, const li *rules, const li_context *options,
                           li_engine *engine);
// Forbids breaks inside the matched span and removes the items that start or end inside it.
int execute_no_break_li(pli_prog_env *env, ti *lattice, const li *rules, const li_context *options,
                        li_engine *engine);
// An item of origin 0 (a concept only other rules see).
int execute_internal_concept_li(pli_prog_env *env, ti *lattice, const li *rules, const li_context *options,
                                li_engine *engine);

// Reads the rule parameters (62 ... 63) and OR/UNLESS type lists (65 ...) of the record's
// trailing codes into the engine's parameter tables; the rule-parameter flag says whether a
// parameter block was seen. 1, or 0 when a block ended early (what was read is kept).
int read_rule_params_li(const pli_prog_env *env, li_engine *engine);

// 1 and *type_index replaced by group when the labels of group's items equal the engine's
// OR/UNLESS type list *type_index element by element; else 0. Argument g's items are
// items[starts[g]] .. items[starts[g] + lengths[g] - 1].
int is_arg_sequence_matched(const ti *lattice, uint32_t *type_index, uint32_t group, const uint32_t *starts,
                            const uint32_t *lengths, const uint32_t *items, const li_engine *engine);
// The argument group a marker or parameter naming group g uses: g itself unless the engine
// has OR/UNLESS type lists whose number differs from nb_groups, then the first group whose
// labels equal type list g; 100000000 when none does (or g is out of range).
uint32_t select_arg_group_li(const ti *lattice, uint32_t g, uint32_t nb_groups, const uint32_t *starts,
                             const uint32_t *lengths, const uint32_t *items, const li_engine *engine);

// Values kept with a lattice item for the flush (a fact's rule-info values and excluded
// labels): appended to the item's slot, made on first use; 1, or 0 for no such item.
int attach_values_ti(ti *lattice, uint32_t item, const uint32_t *values, uint32_t n);
// The item's values (borrowed until the next attach or clear) and their count; 0 when none.
uint32_t get_attached_values_ti(const int32_t **values, const ti *lattice, uint32_t item);
