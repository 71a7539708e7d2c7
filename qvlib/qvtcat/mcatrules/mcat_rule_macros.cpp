/*
 * Stores each macro reference twice: as a flat pair in order of addition, and in the using rule's
 * own row. After rule 5 refers to rules 2 and 7, pairs holds 5, 2, 5, 7, nb_used[5] is 2 and row 5
 * of used holds 2, 7.
 */
#include "qvtcat/mcatrules/mcat_rule_macros.h"

#include "qvmemd/mem.h"
#include "qvstd/dl_tab.h"
#include "qvstd/tables_2d.h"

namespace {

constexpr uint32_t kInitialRoom = 100;

}  // namespace

mcat_rule_macros *init_mcat_rule_macros()
{
    auto *macros = static_cast<mcat_rule_macros *>(qv_alloc0(sizeof(mcat_rule_macros)));
    if (macros == nullptr)
        return nullptr;
    macros->pairs = init_dl_tab(kInitialRoom);
    macros->nb_used = init_dl_tab(kInitialRoom);
    macros->used = init_dl2_tab(kInitialRoom);
    if (macros->pairs == nullptr || macros->nb_used == nullptr || macros->used == nullptr) {
        // The zeroed allocation gives owner 0 and null for the tables not made, so the ordinary
        // release handles a half-built record.
        rm_mcat_rule_macros(macros, 0);
        return nullptr;
    }
    return macros;
}

void rm_mcat_rule_macros(mcat_rule_macros *macros, int32_t owner)
{
    if (macros == nullptr || macros->owner != owner)
        return;
    // Counts 0 and 1 both mean a last holder, so a fresh record is freed by its first matching
    // release.
    if (macros->use_count >= 2) {
        macros->use_count--;
        return;
    }
    free_dl_tab(macros->pairs);
    free_dl_tab(macros->nb_used);
    free_dl2_tab(macros->used);
    qv_free(macros);
}

void clear_mcat_rule_macros(mcat_rule_macros *macros)
{
    if (macros != nullptr)
        macros->nb_pairs = 0;
}

int add_mcat_rule_macros(mcat_rule_macros *macros, int32_t using_rule, int32_t used_rule)
{
    if (macros == nullptr || using_rule < 0 || used_rule < 0)
        return 0;
    const auto row = static_cast<uint32_t>(using_rule);
    const int32_t count = get_at_dl_tab(macros->nb_used, row);
    // Pair k takes cells 2k and 2k + 1.
    const auto at = 2 * static_cast<uint32_t>(macros->nb_pairs);
    // Grow everything first so that a refusal leaves the record as it was.
    if (!dl_tab_adapt_size(macros->pairs, at + 2) || !dl_tab_adapt_size(macros->nb_used, row + 1) ||
        set_at_dl2_tab(macros->used, row, static_cast<uint32_t>(count), used_rule) == nullptr)
        return 0;
    set_at_dl_tab(macros->pairs, at, using_rule);
    set_at_dl_tab(macros->pairs, at + 1, used_rule);
    set_at_dl_tab(macros->nb_used, row, count + 1);
    macros->nb_pairs++;
    return 1;
}
