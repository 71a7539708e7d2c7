// Rule macro references: while the rules of a rule set are parsed, every term of the macro
// field ("tmac") records that one rule uses the result of another. The build orders the
// rules into evaluation levels from these pairs; the rule set keeps only what it derives.
#pragma once

#include <cstdint>

struct dl_tab;
struct dl2_tab;

struct mcat_rule_macros {
    int32_t use_count;   // reference count, 0 at creation
    int32_t owner;       // owner tag, 0 at creation
    int32_t nb_pairs;    // references added since creation or the last clear
    dl_tab *pairs;       // (using rule, used rule) per reference, in order of addition
    dl_tab *nb_used;     // per using rule, its number of references
    dl2_tab *used;       // per using rule, the used rules in order of addition
};

// Empty record with room for 100 entries in each table; null when memory ran out.
mcat_rule_macros *init_mcat_rule_macros();
// Owner first: nothing unless owner matches; lowers a count of 2 or more, else frees the
// three tables and the record. Null passes.
void rm_mcat_rule_macros(mcat_rule_macros *macros, int32_t owner);
// Forgets the pairs (nb_pairs 0); the per-rule counts and lists stay as they were.
void clear_mcat_rule_macros(mcat_rule_macros *macros);
// Records that using_rule refers to used_rule; a pair added twice is stored twice. 1, or 0
// (nothing recorded) for a negative rule number or when memory ran out.
int add_mcat_rule_macros(mcat_rule_macros *macros, int32_t using_rule, int32_t used_rule);
