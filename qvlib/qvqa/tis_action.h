// tis_action: the actions a synonym dictionary entry carries in its INFO text, a list of
// "[" NAME ":" VALUE "]" separated by ",". The router reads them into a set; the first
// action's value decides whether the equivalent parses of a question are generated.
// A set and its scratch action belong to one router engine: no locks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct tis_action {
    int32_t use_count;     // raised by users that keep the action; 0 after init
    int32_t owner;         // owner tag
    std::string name;
    std::string value;
};

struct tis_action_set {
    int32_t use_count;
    int32_t owner;
    int32_t nb_actions;                  // actions held now
    int32_t max_actions;                 // highest count ever held: slots kept for reuse
    std::vector<tis_action *> actions;   // max_actions slots, owned
};

tis_action *init_tis_action();                          // empty name and value; null when no memory
void rm_tis_action(tis_action *action, int32_t owner);  // frees at the last use; only the owner releases
int cp_tis_action(tis_action *dst, const tis_action *src);   // name and value; 1, or 0 for a null side
// 1 when text is "[" NAME ":" VALUE "]". NAME runs to the first ":" (or the end), VALUE on
// to the first "]" (or the end); both are stored even when the form is incomplete. 0 when
// the text does not start with "[" (name and value emptied), has no ":" or no closing "]".
int parse_tis_action(tis_action *action, const char *text);

tis_action_set *init_tis_action_set();                        // no actions; null when no memory
void rm_tis_action_set(tis_action_set *set, int32_t owner);   // at the last use frees every slot; only the owner releases
void clear_tis_action_set(tis_action_set *set);               // 0 actions, slots kept
// Copies action into the next slot (made when needed); 1, or 0 when no memory.
int add_action_tis_action_set(tis_action_set *set, const tis_action *action);
// Action k of the set (borrowed), or null when the slot holds no action. With out given, the
// action is copied into out and out is returned.
tis_action *get_at_tis_action_set(tis_action *out, int32_t k, const tis_action_set *set);
// Empties the set, then appends every ","-separated item of text that parses as an action
// (an empty item never does). scratch is the caller's engine action to parse into, or null
// for a local one. The number appended.
int32_t parse_tis_action_set(tis_action_set *set, const char *text, tis_action *scratch);
