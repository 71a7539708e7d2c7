// Small alert sets made by hand: a full set of two users and three rules, and a delta set
// that changes one user and adds a rule for another, to hang under the full one as its
// pending set. Shared by the alert tests and the fuzz seeds, so it uses no test framework.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvtcat/alerts/ealert.h"
#include "zade/hash_long.h"
#include "zade/hash_string.h"

namespace ealert_sample {

struct User {
    const char *id, *email, *password, *info;
};
struct Rule {
    int32_t user;
    const char *name, *data;
};

inline void add_user(ealert *set, const User &u)
{
    add_text_ealert(&set->user_ids, u.id);
    add_text_ealert(&set->user_emails, u.email);
    add_text_ealert(&set->user_passwords, u.password);
    add_text_ealert(&set->user_infos, u.info);
    set->nb_user_records++;
}

inline void add_rule(ealert *set, const Rule &r)
{
    add_text_ealert(&set->rule_names, r.name);
    add_text_ealert(&set->rule_data, r.data);
    set->nb_rule_records++;
}

// Appends one user's list (its rules, then the end mark) and records its start.
inline void add_list(ealert *set, uint32_t record, std::initializer_list<int32_t> rules)
{
    set_at_dl_tab(set->user_rule_start, record, static_cast<int32_t>(set->nb_user_rule_cells));
    for (int32_t rule : rules)
        set_at_dl_tab(set->user_rules, set->nb_user_rule_cells++, rule);
    set_at_dl_tab(set->user_rules, set->nb_user_rule_cells++, EALERT_END_OF_RULES);
}

inline void register_user(ealert *set, const char *id)
{
    add_elt_hash_string(set->user_index, id, set->nb_users);
    set_at_d_string(set->user_reserved, set->nb_users, 0);
    set->nb_users++;
}

inline void register_rule(ealert *set, int32_t user, const char *name)
{
    const std::string key = std::to_string(user) + "_" + name;
    add_elt_hash_string(set->rule_index, key.c_str(), set->nb_rules);
    set_at_dl_tab(set->rule_user, set->nb_rules, user);
    set_at_d_string(set->rule_reserved_a, set->nb_rules, 1);
    set_at_d_string(set->rule_reserved_b, set->nb_rules, 0);
    set->nb_rules++;
}

// Users alice (0: rules 0 and 2) and bob (1: rule 1).
inline ealert *make_full()
{
    ealert *set = init_ealert();
    set->state = 1;
    register_user(set, "alice");
    register_user(set, "bob");
    add_user(set, {"alice", "alice@example.org", "$6$salt$alicehash", "likes fruit"});
    add_user(set, {"bob", "bob@example.org", "$6$salt$bobhash", "likes cars"});
    register_rule(set, 0, "Pears");
    register_rule(set, 1, "Plums");
    register_rule(set, 0, "Apples");
    add_rule(set, {0, "Pears", "10\"IMMEDIATE\"(OR,\"pear\")"});
    add_rule(set, {1, "Plums", "11\"DAY-0800\"(OR,\"plum\")"});
    add_rule(set, {0, "Apples", "10\"WEEK-MON\"(OR,\"apple\")"});
    add_list(set, 0, {0, 2});
    add_list(set, 1, {1});
    return set;
}

// A delta set over make_full after a new rule 3 (kiwi) for bob and a new address for bob:
// bob's record holds his whole list.
inline ealert *make_delta()
{
    ealert *delta = init_ealert();
    delta->state = 3;
    delta->is_delta = 1;
    add_user(delta, {"bob", "bob@new.example.org", "$6$salt$bobhash", "likes cars"});
    set_at_dl_tab(delta->delta_users, delta->nb_delta_users++, 1);
    add_elt_hash_long(delta->delta_user_map, 1, 0);
    add_rule(delta, {1, "Kiwis", "10\"IMMEDIATE\"(OR,\"kiwi\")"});
    set_at_dl_tab(delta->delta_rules, delta->nb_delta_rules++, 3);
    add_elt_hash_long(delta->delta_rule_map, 3, 0);
    add_list(delta, 0, {1, 3});
    return delta;
}

// make_full with make_delta pending and rule 3 registered.
inline ealert *make_with_pending()
{
    ealert *set = make_full();
    register_rule(set, 1, "Kiwis");
    set->state = 5;
    set->pending = make_delta();
    set->pending->count++;
    return set;
}

}  // namespace ealert_sample
