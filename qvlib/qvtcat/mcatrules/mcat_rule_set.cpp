/*
 * Creates and releases the compiled rule set and the registry of concept names. Both records start
 * from zeroed memory, so tables not yet set are null and the count and owner are 0. Release
 * follows one scheme: a wrong owner changes nothing, a count of 2 or more is lowered, and
 * otherwise the record goes with what it holds. Order matters when a rule set is torn down,
 * because the length of its matcher array is known through its field manager.
 */
#include "qvtcat/mcatrules/mcat_rule_set.h"

#include "qvcl/clmatcher.h"
#include "qvltk/sentence_tkzo.h"
#include "qvmemd/mem.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvtcat/mcatrules/mcat_concept_matcher.h"
#include "qvtcat/mcatrules/mcat_fields.h"
#include "qvtcat/mcatrules/mcat_matcher.h"
#include "qvtcat/wcat/wcat.h"
#include "zade/hash_long.h"

uint32_t nb_slots_mcatrules(const mcatrules *rules)
{
    return rules->field_manager != nullptr ? nb_slots_mcat_field_manager(rules->field_manager) : 0;
}

mcatrules *init_mcatrules()
{
    auto *rules = static_cast<mcatrules *>(qv_alloc0(sizeof(mcatrules)));
    if (rules == nullptr)
        return nullptr;
    rules->nb_macro_levels = 1;
    rules->match_mode = 2;
    return rules;
}

void rm_mcatrules(mcatrules *rules, int32_t owner)
{
    if (rules == nullptr || rules->owner != owner)
        return;
    // A new set has a count of 0, and 0 and 1 alike mean that this caller is the last holder.
    if (rules->use_count >= 2) {
        rules->use_count--;
        return;
    }
    // The pointers are gathered here but freed after the sub-records: the matcher array is one of
    // them, and its elements must be released while it can still be read.
    void *tables[] = {
        rules->field_exist_actions, rules->field_not_exist_actions, rules->action_set_starts, rules->action_list,
        rules->term_enabled, rules->term_rule, rules->term_ordinals, rules->term_quiet, rules->rule_program_start,
        rules->program, rules->rule_cell_count, rules->rule_positional, rules->rule_only_or, rules->node_weights,
        rules->node_weight_kinds, rules->rule_node_start, rules->rule_macro_level, rules->rule_macro_actions,
        rules->rule_reference_start, rules->reference_list, rules->term_concept_numbers,
        rules->term_report_position, rules->term_has_output, rules->term_output_offsets, rules->outputs,
        rules->rule_concept_numbers, rules->concept_field_actions, rules->concept_action_offsets,
        rules->matchers,
    };
    // Must run before the field manager is released, since the slot count comes from it.
    if (rules->matchers != nullptr)
        for (uint32_t slot = 0, slots = nb_slots_mcatrules(rules); slot < slots; slot++)
            rm_mcat_matcher(rules->matchers[slot], 0);
    rm_mcat_concept_matcher(rules->concept_matcher, 0);
    rm_wcat(rules->wcat, 0);
    rm_clmatcher(rules->synonym_matcher, 0);
    for (void *table : tables)
        qv_free(table);
    rm_mcat_field_manager(rules->field_manager, 0);
    rm_sentence_tkzo(rules->sentence_tokenizer, 0);
    rm_sentence_tkzo(rules->paragraph_tokenizer, 0);
    free_hash_long(rules->term_links);
    qv_free(rules);
}

mcat_concept_info *init_mcat_concept_info(hash_string *concept_index, uint32_t first_number)
{
    auto *info = static_cast<mcat_concept_info *>(qv_alloc0(sizeof(mcat_concept_info)));
    if (info == nullptr)
        return nullptr;
    info->entry_numbers = init_dl_tab(16);
    info->entry_names = init_d_strings(16);
    // One allocation may have succeeded without the other, so both are given back with the record.
    if (info->entry_numbers == nullptr || info->entry_names == nullptr) {
        free_dl_tab(info->entry_numbers);
        rm_d_strings(info->entry_names, 0);
        qv_free(info);
        return nullptr;
    }
    info->next_concept_number = first_number;
    info->concept_index = concept_index;
    return info;
}

void clear_mcat_concept_info(mcat_concept_info *info)
{
    // Resets the entry count alone: next_concept_number goes on from where it was.
    info->nb_entries = 0;
}

void rm_mcat_concept_info(mcat_concept_info *info, int32_t owner)
{
    if (info == nullptr || info->owner != owner)
        return;
    if (info->use_count >= 2) {
        info->use_count--;
        return;
    }
    free_dl_tab(info->entry_numbers);
    rm_d_strings(info->entry_names, 0);
    qv_free(info);
}
