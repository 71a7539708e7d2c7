// Shared fixture of the unit-step tests: a rule set of one rule over terms 0..7 whose
// action sets are the term matcher's, with hand-made sets and concept actions after them,
// and three named fields. Read-only once made, so threads may share it.
#pragma once

#include <string>
#include <vector>

#include "mcat_term_match_fixture.h"
#include "mcat_test_rules.h"
#include "qvmemd/mem.h"
#include "qvtcat/mcatrules/mcat_fields.h"
#include "qvtcat/mcatrules/mcat_rule_set.h"

namespace mcat_test {

struct UnitRules {
    TermMatcher tm;
    test_rules rules{std::vector<uint32_t>(8, 0), 1};
    std::vector<uint32_t> starts, list;

    explicit UnitRules(const std::string &entries) : tm(entries)
    {
        for (uint32_t s = 0; s < tm.counters.next_set; s++)
            starts.push_back(static_cast<uint32_t>(get_at_dl_tab(tm.counters.set_starts, s)));
        for (uint32_t p = 0; p < tm.counters.next_position; p++)
            list.push_back(static_cast<uint32_t>(get_at_dl_tab(tm.counters.actions, p)));
        mcat_field_manager *fields = init_field_manager();
        for (const char *name : {"title", "body", "tags"})
            in_add_field_name(fields, name);
        rules.rules->field_manager = fields;
        sync();
    }
    UnitRules(const UnitRules &) = delete;
    UnitRules &operator=(const UnitRules &) = delete;

    // A further action set of the given terms; its number.
    uint32_t add_set(const std::vector<uint32_t> &terms)
    {
        starts.push_back(static_cast<uint32_t>(list.size()));
        list.insert(list.end(), terms.begin(), terms.end());
        list.push_back(MCAT_RULES_LIST_END);
        sync();
        return static_cast<uint32_t>(starts.size() - 1);
    }
    void sync()
    {
        qv_free(rules.rules->action_set_starts);
        qv_free(rules.rules->action_list);
        rules.rules->nb_action_sets = static_cast<uint32_t>(starts.size());
        rules.rules->action_set_starts = test_rules_table(starts);
        rules.rules->action_list_length = static_cast<uint32_t>(list.size());
        rules.rules->action_list = test_rules_table(list);
    }
    // One concept action (number = its row) whose set for each field slot is given.
    void add_concept_action(const std::vector<int32_t> &sets_per_slot)
    {
        std::vector<uint32_t> offsets(rules.rules->concept_action_offsets,
                                      rules.rules->concept_action_offsets + rules.rules->nb_concept_actions);
        std::vector<int32_t> cells(rules.rules->concept_field_actions,
                                   rules.rules->concept_field_actions + rules.rules->nb_concept_field_actions);
        offsets.push_back(static_cast<uint32_t>(cells.size()));
        cells.insert(cells.end(), sets_per_slot.begin(), sets_per_slot.end());
        qv_free(rules.rules->concept_action_offsets);
        qv_free(rules.rules->concept_field_actions);
        rules.rules->nb_concept_actions = static_cast<uint32_t>(offsets.size());
        rules.rules->concept_action_offsets = test_rules_table(offsets);
        rules.rules->nb_concept_field_actions = static_cast<uint32_t>(cells.size());
        rules.rules->concept_field_actions = test_rules_table(cells);
    }
};

}  // namespace mcat_test
