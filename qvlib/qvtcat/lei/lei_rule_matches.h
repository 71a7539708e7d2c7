// rule_matches_lei: the grammar-rule matches of one search over a sentence's lattice (rule,
// length and the item at each element position) and the keys of the matches already
// applied, so that the fixpoint of rule application never applies a rule twice over the
// same items. Held by the scratch engine; one thread.
#pragma once

#include <cstdint>

struct dl_tab;
struct dl2_tab;
struct lset;

struct rule_matches_lei {
    uint32_t ref_count;
    int32_t owner;
    uint32_t nb_matches;   // matches of the current search
    dl_tab *rules;         // per match: rule number
    dl_tab *lengths;       // per match: number of elements matched
    dl2_tab *items;        // per match and position: item index (QV_NONE on a "#wp" marker)
    lset *applied;         // keys of the matches applied in the current sentence
    dl_tab *key;           // key of the match being recorded: rule, items, QV_END_OF_LIST
    uint64_t sentence_stamp;   // the lattice's sentence_stamp the applied keys belong to
};

rule_matches_lei *init_rule_matches_lei();   // count 0; null when memory ran out
void rm_rule_matches_lei(rule_matches_lei *matches, int32_t owner);   // usual rule; null passes
void clear_rule_matches_lei(rule_matches_lei *matches);   // no matches; applied keys stay
// Forgets the applied keys. Item indices restart with every sentence, so keys of an earlier
// sentence would block the same rule over unrelated items of the next one.
void clear_applied_rule_matches_lei(rule_matches_lei *matches);
// Forgets the applied keys when they belong to another sentence than stamp's, then files
// them under stamp.
void use_sentence_rule_matches_lei(rule_matches_lei *matches, uint64_t stamp);

// Records a match at index nb_matches and starts its key; the index, or QV_NONE when memory
// ran out (nothing recorded).
uint32_t add_match_rule_matches_lei(rule_matches_lei *matches, uint32_t rule, uint32_t length);
// The item at position of match, also at position + 1 of the key.
void set_item_rule_matches_lei(rule_matches_lei *matches, uint32_t match, uint32_t position, uint32_t item);
int get_info_rule_matches_lei(uint32_t *length, uint32_t *rule, uint32_t match, const rule_matches_lei *matches);   // 1
uint32_t get_item_match_rule_matches_lei(uint32_t match, uint32_t position, const rule_matches_lei *matches);
// The match just recorded is dropped when its key was applied before; otherwise its key is
// filed as applied. 1.
int disable_if_already_matched_rule_matches_lei(rule_matches_lei *matches);
