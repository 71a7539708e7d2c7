// A compiled rule set built by hand for the match side's tests: per-term and per-rule
// tables filled from plain lists, every other table absent, freed with the set.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "qvmemd/mem.h"
#include "qvtcat/mcatrules/mcat_rule_set.h"

template <class T>
T *test_rules_table(const std::vector<T> &values)
{
    auto *table = static_cast<T *>(qv_alloc((values.size() + 1) * sizeof(T)));
    if (!values.empty())
        std::memcpy(table, values.data(), values.size() * sizeof(T));
    return table;
}

// Terms numbered from 0, each enabled and of the rule given; a term listed as disabled takes
// no part in matching.
struct test_rules {
    mcatrules *rules = init_mcatrules();

    explicit test_rules(const std::vector<uint32_t> &rule_of_term, uint32_t nb_rules)
    {
        rules->nb_terms = static_cast<uint32_t>(rule_of_term.size());
        rules->term_rule = test_rules_table(rule_of_term);
        rules->term_enabled = test_rules_table(std::vector<int32_t>(rule_of_term.size(), 1));
        rules->nb_rules = nb_rules;
    }
    ~test_rules() { rm_mcatrules(rules, rules->owner); }
    test_rules(const test_rules &) = delete;
    test_rules &operator=(const test_rules &) = delete;

    void disable(uint32_t term) { rules->term_enabled[term] = 0; }

    // Levels per rule and each rule's reference list (rule numbers).
    void set_macros(uint32_t nb_levels, const std::vector<uint32_t> &levels,
                    const std::vector<std::vector<uint32_t>> &references)
    {
        rules->nb_macro_levels = nb_levels;
        rules->rule_macro_level = test_rules_table(levels);
        std::vector<uint32_t> starts, list;
        for (const std::vector<uint32_t> &refs : references) {
            starts.push_back(static_cast<uint32_t>(list.size()));
            list.insert(list.end(), refs.begin(), refs.end());
            list.push_back(MCAT_RULES_LIST_END);
        }
        rules->rule_reference_start = test_rules_table(starts);
        rules->reference_list_length = static_cast<uint32_t>(list.size());
        rules->reference_list = test_rules_table(list);
    }

    // Per term: its output string, or null for none.
    void set_outputs(const std::vector<const char *> &outputs)
    {
        std::vector<uint8_t> has;
        std::vector<uint32_t> offsets;
        std::string text;
        for (const char *output : outputs) {
            has.push_back(output != nullptr ? 1 : 0);
            offsets.push_back(output != nullptr ? static_cast<uint32_t>(text.size()) : MCAT_RULES_NONE);
            if (output != nullptr)
                text.append(output).push_back('\0');
        }
        rules->term_has_output = test_rules_table(has);
        rules->term_output_offsets = test_rules_table(offsets);
        rules->outputs_length = static_cast<uint32_t>(text.size());
        rules->outputs = test_rules_table(std::vector<char>(text.begin(), text.end()));
    }
};
