// What the rule-set build derives from the macro references: the evaluation levels (every
// used rule decided before the rules that use it) with cycle detection, the action sets
// that carry a rule's success to the macro terms naming it, the per-rule reference lists
// and the spreading of the need for match positions to the rules a rule uses.
// References naming a rule outside 0..rule count - 1 are ignored throughout: such a rule
// never matches and has no row in any table.
#pragma once

#include <cstdint>

struct dl_tab;
struct mcat_action_counters;
struct mcat_rule_macros;
struct mcatrules;

// Fills levels (nb_rules entries; 0 for a rule using nothing, else 1 + the highest level of
// its used rules) and gives the number of levels (1 without references, also for no rules).
// A cycle raises "Cyclic rules: %d rules pair(s) involved in cycles\n" (code 0) with the
// pairs left undecided and gives MCAT_RULES_NONE; so does running out of memory (no raise).
uint32_t compute_levels_mcat_rule_macros(int32_t *levels, uint32_t nb_rules, const mcat_rule_macros *macros);

// compute_levels_mcat_rule_macros into the rule set: nb_macro_levels and, with more than one
// level, rule_macro_level (replacing any table there). The level count; on MCAT_RULES_NONE
// the rule set is left as it was.
uint32_t set_levels_mcatrules(mcatrules *rules, const mcat_rule_macros *macros);

// The macro field's entry file (lines "[@]used rule,term") sorted into "<entry>.m2.tmp",
// grouped into one action set per used rule into "<entry>.m3.tmp" from the shared counters,
// then macro_actions made nb_rules long: each rule's set, MCAT_RULES_NONE when no term names
// it (a key names the rule the parser read from the same text: its leading number). Both temporaries are removed afterwards. 1; 0 when the entry file cannot be read, a
// temporary not written or the table not made (the table then holds MCAT_RULES_NONE in
// every entry it has).
int build_macros_mcatrules(const char *entry_file, mcat_action_counters *counters, dl_tab *macro_actions,
                           uint32_t nb_rules, uint32_t nb_terms);

// Copies the first nb_rules entries of macro_actions into rule_macro_actions (replacing any
// table there). 1, or 0 when memory ran out.
int set_macro_actions_mcatrules(mcatrules *rules, const dl_tab *macro_actions);

// The reference lists: per rule r, rule_reference_start[r] opens its used rules in the order
// they were added, closed by MCAT_RULES_LIST_END; reference_list_length is the pairs kept +
// nb_rules. Replaces any lists there. 1, or 0 when memory ran out (the rule set unchanged).
int cp_rules_in_rules_mcatrules(mcatrules *rules, uint32_t nb_rules, const mcat_rule_macros *macros);

// Every rule used, directly or through others, by a rule whose rule_positional byte is set
// gets its byte set too. Needs the reference lists for the indirect step.
void compute_need_matches_mcatrules_macros(mcatrules *rules, const mcat_rule_macros *macros);
// Sets the byte of every rule reachable from rule through the reference lists.
void set_macro_sources_need_matches(mcatrules *rules, uint32_t rule);
