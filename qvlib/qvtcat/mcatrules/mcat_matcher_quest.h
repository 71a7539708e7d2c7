// The "?" terms of a term matcher: every key of the sorted entries is one phrase-matcher
// entry, and keys whose action sequences are equal share one action set (local sets,
// numbered from the rule set's next set and stored in its tables at the end).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "qvtcat/mcatrules/mcat_action_sets.h"

struct fpat;
struct fso;

// Marks (1) the bytes a "?" stands for: "0" to "9", "A" to "Z", "a" to "z" and 192 to 252.
void quest_char_table_mcat_matcher(unsigned char table[256]);

struct local_action_sets {
    uint32_t base = 0;                                   // the rule set's next set number at the start
    std::vector<std::vector<int32_t>> sets;              // index k: actions, without the end mark
    std::map<std::vector<int32_t>, uint32_t> interned;   // actions -> index
};

local_action_sets *init_local_action_sets(uint32_t base);   // null when memory ran out
void free_local_action_sets(local_action_sets *sets);        // null passes
// The local set of an action sequence ended by MCAT_RULES_LIST_END (equal sequences share
// one): base + index + 1.
uint32_t create_set_local_action_sets(local_action_sets *sets, const int32_t *actions);
// The one-action set: index + 1.
uint32_t new_local_action_sets(local_action_sets *sets, int32_t action);
// The set of index + 1 with action added (ascending, duplicates dropped): index + 1.
uint32_t add_action_local_action_sets(local_action_sets *sets, uint32_t set, int32_t action);
// Appends every local set, in index order, to the rule set's tables as set base + index.
// 1, or 0 when a table could not grow.
int store_local_action_sets(local_action_sets *sets, mcat_action_counters *counters);

// A copy of f in which every transition labelled 31 (a "?" of an entry) becomes one per
// byte marked in table, to the same target; null when memory ran out.
fso *expand_quest_aut_mcat_matcher(fso *f, const unsigned char table[256]);
// Subset construction. Without merge a final state has the value 5; with merge a state
// whose subset holds final states stands for all their keys: its value is the local set
// (added to sets) of their actions merged, ascending, without repeats, so a text matching
// two keys loses neither. Null when memory ran out.
fso *det_aut_mcat_matcher(fso *f, local_action_sets *sets, int merge);
// A copy of f in which a state entered by a space, and not final, loops on further spaces:
// one space of a literal term stands for a run of them.
fso *space_normalize_fso_mcat_matcher(fso *f);

// The "?" phrase matcher of a sorted "key,action" file (keys in the phrase-matcher entry
// form, "?" as byte 31), its sets shared between keys of equal actions; null after "%s:
// cannot open file\n" (code 0) or a failed phrase-matcher build.
fpat *build_fpat_action_sets_mcat_matcher(mcat_action_counters *counters, const char *sorted_input);

// The phrase matcher of keys in the phrase-matcher entry form, each reporting its set number
// plus one. Without local sets (literal terms) one space of a key stands for a run of
// spaces; with them, "?" (byte 31) stands for one byte of the character table, the keys'
// numbers are local sets, and a text matching several keys reports the local set of their
// actions merged (added to sets). The key lists go to base + ".m4.tmp" and ".m5.tmp". Null
// after an error.
fpat *keyed_fpat_mcat_matcher(const std::string &base, const std::vector<std::pair<std::string, uint32_t>> &keys,
                              local_action_sets *merged);
