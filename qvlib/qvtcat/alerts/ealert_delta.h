// Delta sets of e-mail alerts: the users and rules a batch of transactions touched, made
// from the batch's ordered lists, their maps and per-user rule lists, and the union that
// folds a delta set into a pending set or into the full alert set. Numbering and ordering
// the batch, and registering its new numbers, come first (ealert_build.h).
#pragma once

#include <cstdint>

struct ealert;
struct ealert_transactions;

// Rule data strings. The status digit of every leading digit pair of data becomes digit
// ('0' inactive, '1' active); the rest is kept.
void set_status_rule_data_ealert(char *data, char digit);

// Delta set of a batch. delta is emptied, then holds one record per user and per rule the
// ordered lists touch, numbers ascending: a record starts from the transaction (additions)
// or from the user's or rule's current data, and every later transaction of the same number
// changes it; a rule update changes only what it gives (body, STATUS, FORMAT, PTIME).
// Passwords enter as salted hashes (an existing user's PASSWD only proves the change);
// NEW_EMAIL, NEW_PASSWD and NEW_INFO replace the user's values; deleted and enabled rules
// get their status digits cleared or set; a deleted user's rules (and every rule the set
// marks deleted) are inactive. The owner of every rule in the delta set has a record too,
// so that its rule list there is whole.
// Maps and lists rebuilt, state 3, is_delta 1. 1, or 0 when a current record could not be
// found or memory ran out (delta is then unusable).
int make_aux_ealert_transactions(ealert *delta, const ealert_transactions *batch, const ealert *set);
// delta_user_map: each number of delta_users to its position; delta_rule_map likewise. 1, or
// 0 when memory ran out (the maps then miss records).
int update_localhash_ealert(ealert *delta);
// The delta set's user_rules: for each user record, the user's live rules in the set (its
// pending set included) and the delta set's live rules the user owns, ascending and closed
// by EALERT_END_OF_RULES; user_rule_start keyed by the user's record. Rules the set marks
// deleted (rule_reserved_a 0) are left out. 1, or 0 when memory ran out.
int build_user_to_rules_ealert(ealert *delta, const ealert *set);

// Union. The users and the rules of delta are merged into set by number: lower numbers
// first, delta's record replacing set's for equal ones, each user with its rule list. A
// delta set keeps the merged numbers as its delta lists (its maps are the caller's to
// rebuild); a full set then numbers its records 0 ... n - 1 (numbers it registered without a
// record get empty ones), and nb_users and nb_rules follow. 1, or 0 when memory ran out.
int partial_union_ealert(ealert *set, const ealert *delta);
