// What the match side reads of a compiled rule set while it stores hits, records positions
// and activates related rules. A number beyond its table's count, an absent table or an
// offset outside its list answers as absent, so a damaged rule set drops hits rather than
// reading outside its tables.
#pragma once

#include <cstdint>
#include <cstring>

#include "qvtcat/mcatrules/mcat_rule_set.h"

inline bool is_term_mcatrules(const mcatrules *rules, int32_t term)
{
    return rules != nullptr && term >= 0 && static_cast<uint32_t>(term) < rules->nb_terms;
}

inline bool is_rule_mcatrules(const mcatrules *rules, int32_t rule)
{
    return rules != nullptr && rule >= 0 && static_cast<uint32_t>(rule) < rules->nb_rules;
}

// The term takes part in matching: it is enabled and belongs to a rule of the set.
inline bool term_in_use_mcatrules(const mcatrules *rules, int32_t term)
{
    return is_term_mcatrules(rules, term) && rules->term_enabled != nullptr && rules->term_enabled[term] != 0 &&
           rules->term_rule != nullptr && rules->term_rule[term] < rules->nb_rules;
}

// Only meaningful for a term in use.
inline int32_t rule_of_term_mcatrules(const mcatrules *rules, int32_t term)
{
    return static_cast<int32_t>(rules->term_rule[term]);
}

// Rule sets older than the flag report every term.
inline bool term_reports_position_mcatrules(const mcatrules *rules, int32_t term)
{
    if (!is_term_mcatrules(rules, term))
        return false;
    return rules->term_report_position == nullptr || rules->term_report_position[term] != 0;
}

inline bool term_is_quiet_mcatrules(const mcatrules *rules, int32_t term)
{
    return is_term_mcatrules(rules, term) && rules->term_quiet != nullptr && rules->term_quiet[term] != 0;
}

inline int32_t term_concept_mcatrules(const mcatrules *rules, int32_t term)
{
    if (!is_term_mcatrules(rules, term) || rules->term_concept_numbers == nullptr)
        return static_cast<int32_t>(MCAT_RULES_NONE);
    return rules->term_concept_numbers[term];
}

// The term's output string, or null; a string not ended inside the outputs counts as none.
inline const char *term_output_mcatrules(const mcatrules *rules, int32_t term)
{
    if (!is_term_mcatrules(rules, term) || rules->term_has_output == nullptr || rules->term_has_output[term] == 0 ||
        rules->term_output_offsets == nullptr || rules->outputs == nullptr)
        return nullptr;
    const uint32_t at = rules->term_output_offsets[term];
    if (at >= rules->outputs_length)
        return nullptr;
    const char *text = rules->outputs + at;
    return std::memchr(text, '\0', rules->outputs_length - at) != nullptr ? text : nullptr;
}

inline int32_t rule_concept_mcatrules(const mcatrules *rules, int32_t rule)
{
    if (!is_rule_mcatrules(rules, rule) || rules->rule_concept_numbers == nullptr)
        return static_cast<int32_t>(MCAT_RULES_NONE);
    return rules->rule_concept_numbers[rule];
}

inline uint32_t macro_levels_mcatrules(const mcatrules *rules)
{
    return rules == nullptr || rules->nb_macro_levels == 0 ? 1 : rules->nb_macro_levels;
}

// Level 0 without macros; a level beyond the count is corrupt and keeps the rule at 0
// rather than losing it.
inline uint32_t rule_macro_level_mcatrules(const mcatrules *rules, int32_t rule)
{
    if (macro_levels_mcatrules(rules) <= 1 || rules->rule_macro_level == nullptr || !is_rule_mcatrules(rules, rule))
        return 0;
    const uint32_t level = rules->rule_macro_level[rule];
    return level < rules->nb_macro_levels ? level : 0;
}

// The rules a rule refers to, in [*first, *end) of reference_list, ended there by the list
// end or the table's end; false when the rule set has no reference lists.
inline bool rule_references_mcatrules(const mcatrules *rules, int32_t rule, const uint32_t **first,
                                      const uint32_t **end)
{
    if (macro_levels_mcatrules(rules) <= 1 || rules->rule_reference_start == nullptr ||
        rules->reference_list == nullptr || !is_rule_mcatrules(rules, rule))
        return false;
    const uint32_t start = rules->rule_reference_start[rule];
    if (start >= rules->reference_list_length)
        return false;
    const uint32_t *list = rules->reference_list + start;
    const uint32_t *stop = rules->reference_list + rules->reference_list_length;
    const uint32_t *at = list;
    while (at != stop && *at != MCAT_RULES_LIST_END)
        at++;
    *first = list;
    *end = at;
    return true;
}
