// Action sets from sorted entry lines: the grouping step every term-matcher builder shares
// (the concept and numeric matchers, the macro actions). A set is a run of actions in the
// rule set's action list closed by MCAT_RULES_LIST_END; sets are numbered in the order the
// builders of one rule set make them, so every builder takes the same counters and tables.
#pragma once

#include <cstdint>
#include <cstdio>

struct dl_tab;

// The numbering state one rule set's builders share: the next set number and the next
// action-list position (both advance), the start of each set in the list, the list.
struct mcat_action_counters {
    uint32_t *next_set;       // in/out
    dl_tab *set_starts;       // per set number, its first position in actions
    uint32_t *next_position;  // in/out
    dl_tab *actions;          // the action list
};

// Sorts the entry lines of input into output, whole lines in byte order (empty lines and
// line ends dropped). 1, or 0 when input cannot be read or output not written.
int sort_entry_lines_mcat_matcher(const char *input, const char *output);

// Groups the sorted lines "key,action" of input into one set per run of equal keys (in
// file order; actions in line order, duplicates kept) and writes "key,set\n" to output;
// with all_concepts also "key,field,set\n" to it. Empty lines, lines beginning with a comma
// and lines without one are skipped. 1, or 0 after "%s: cannot open file\n" or "%s: cannot
// open file for writing\n" (code 0), the counters then as they were.
int build_action_sets_mcat_matcher(const char *output, mcat_action_counters *counters, const char *input,
                                   FILE *all_concepts, int32_t field);

// The global concept sets: input holds sorted "key,field,set" lines; each key gets one set
// of highest_field + 1 actions, entry f the key's set in field f or MCAT_RULES_NONE, and
// "key,set\n" goes to output. Fields outside 0..highest_field are ignored. 1, or 0 after
// "%s: cannot open file\n" (code 0).
int build_global_action_sets_mcat_matcher(const char *output, const char *input, mcat_action_counters *counters,
                                          int32_t highest_field);
