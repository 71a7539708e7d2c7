// Match records of the rule search and the applied keys.
#include "qvtcat/lei/lei_rule_matches.h"

#include "qvmemd/mem.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvstd/shared_uses.h"
#include "qvstd/tables_2d.h"
#include "zade/lset.h"

namespace {

// Starting room of the tables.
constexpr uint32_t kRoom = 100;

}  // namespace

rule_matches_lei *init_rule_matches_lei()
{
    auto *m = static_cast<rule_matches_lei *>(qv_alloc0(sizeof(rule_matches_lei)));
    if (m == nullptr)
        return nullptr;
    m->rules = init_dl_tab(kRoom);
    m->lengths = init_dl_tab(kRoom);
    m->items = init_dl2_tab(kRoom);
    m->applied = init_lset(kRoom, kRoom);
    m->key = init_dl_tab(kRoom);
    if (m->rules == nullptr || m->lengths == nullptr || m->items == nullptr || m->applied == nullptr ||
        m->key == nullptr) {
        // Gives the unfinished record one use for the release below to drop, so the tables that
        // were made are freed on the normal path.
        m->ref_count = 1;
        rm_rule_matches_lei(m, 0);
        return nullptr;
    }
    return m;
}

void rm_rule_matches_lei(rule_matches_lei *m, int32_t owner)
{
    if (m == nullptr || m->owner != owner || !drop_shared_use(m->ref_count, true))
        return;
    free_dl_tab(m->rules);
    free_dl_tab(m->lengths);
    free_dl2_tab(m->items);
    free_lset(m->applied);
    free_dl_tab(m->key);
    qv_free(m);
}

void clear_rule_matches_lei(rule_matches_lei *m)
{
    // Only the count is reset; the rows stay and are overwritten by the matches of the next
    // search.
    m->nb_matches = 0;
}

void clear_applied_rule_matches_lei(rule_matches_lei *m)
{
    clear_lset(m->applied);
}

void use_sentence_rule_matches_lei(rule_matches_lei *m, uint64_t stamp)
{
    // Every round of rule application over one sentence arrives with the same stamp and must keep
    // its keys, or the rounds would find the same matches again.
    if (m->sentence_stamp == stamp)
        return;
    clear_applied_rule_matches_lei(m);
    m->sentence_stamp = stamp;
}

uint32_t add_match_rule_matches_lei(rule_matches_lei *m, uint32_t rule, uint32_t length)
{
    const uint32_t match = m->nb_matches;
    // The key's two ends are written here and its middle by set_item_rule_matches_lei. Rule 7 over
    // three items gives 7, item, item, item, QV_END_OF_LIST, with the end mark at index 4. The
    // count rises only after all four writes succeed.
    if (set_at_dl_tab(m->rules, match, static_cast<int32_t>(rule)) == nullptr ||
        set_at_dl_tab(m->lengths, match, static_cast<int32_t>(length)) == nullptr ||
        set_at_dl_tab(m->key, 0, static_cast<int32_t>(rule)) == nullptr ||
        set_at_dl_tab(m->key, length + 1, static_cast<int32_t>(QV_END_OF_LIST)) == nullptr)
        return QV_NONE;
    m->nb_matches = match + 1;
    return match;
}

void set_item_rule_matches_lei(rule_matches_lei *m, uint32_t match, uint32_t position, uint32_t item)
{
    set_at_dl2_tab(m->items, match, position, static_cast<int32_t>(item));
    set_at_dl_tab(m->key, position + 1, static_cast<int32_t>(item));
}

int get_info_rule_matches_lei(uint32_t *length, uint32_t *rule, uint32_t match, const rule_matches_lei *m)
{
    *length = static_cast<uint32_t>(get_at_dl_tab(m->lengths, match));
    *rule = static_cast<uint32_t>(get_at_dl_tab(m->rules, match));
    return 1;
}

uint32_t get_item_match_rule_matches_lei(uint32_t match, uint32_t position, const rule_matches_lei *m)
{
    return static_cast<uint32_t>(get_at_dl2_tab(m->items, match, position));
}

// Call this once all items of the newest match are set, and before another match is added: the key
// describes that match alone, and lowering the count can only drop the last one. The key is filed
// when the match is found, not when it is applied, so a caller must apply the matches left by a
// search before searching again.
int disable_if_already_matched_rule_matches_lei(rule_matches_lei *m)
{
    const int32_t *key = m->key->values;
    if (in_lset(m->applied, key) != QV_NONE) {
        if (m->nb_matches > 0)
            m->nb_matches--;
    } else if (in_add_lset(m->applied, key) == QV_NONE && m->nb_matches > 0) {
        // Without room to remember it, the match could be applied forever: drop it.
        m->nb_matches--;
    }
    return 1;
}
