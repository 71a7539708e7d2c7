// li_prog_support: the bounded record readers, pooled lists and item, coreference and
// rule-pair steps the program executors share, and the values kept with lattice items.
#include "qvkowa/li/li_prog_support.h"

#include <algorithm>

#include "qvkowa/li/li.h"
#include "qvkowa/li/li_context.h"
#include "qvkowa/li/li_engine.h"
#include "qvkowa/li/li_prog_exec.h"
#include "qvkowa/li_build/li_rule.h"
#include "qvkowa/ti/ti.h"
#include "qvkowa/ti/ti_fill.h"
#include "qvkowa/ti/ti_rel.h"
#include "qvstd/dl_tab.h"
#include "zade/hash_long.h"

namespace li_prog {

// The deleted table may be shorter than the item list, so an id past its end counts as not
// deleted. The range test has to come first because ids come straight from records, where
// 100000000 stands for a missing value.
bool live_item(const ti *lattice, uint32_t id)
{
    if (id >= lattice->nb_items)
        return false;
    const ti_item *item = lattice->items[id].get();
    return item->in_lattice == 1 && (id >= lattice->deleted.size() || lattice->deleted[id] == 0);
}

const ti_item *item_at(const ti *lattice, uint32_t id)
{
    return live_item(lattice, id) ? lattice->items[id].get() : nullptr;
}

// The result borrows the table's values, so it must not outlive the record. With a count of 6 and
// values 58, 12, 100000001 and more, n becomes 2.
codes codes_of(const pli_prog_env *env)
{
    codes c{nullptr, 0};
    if (env->trailing == nullptr)
        return c;
    c.v = env->trailing->values;
    uint32_t n = std::min(env->nb_trailing, env->trailing->size);
    // Walk records may keep the trigger's end value: nothing after it belongs to the rule.
    for (uint32_t i = 0; i < n; ++i)
        if (static_cast<uint32_t>(c.v[i]) == kListEnd) {
            n = i;
            break;
        }
    c.n = n;
    return c;
}

// At the end read_at stays where it is, so further calls keep giving 100000000 and loops such as
// the one in read_group need no length test of their own.
uint32_t pop(pli_prog_env *env)
{
    if (env->mem == nullptr || env->read_at >= env->nb_mem || env->read_at >= env->mem->size)
        return kNone;
    return static_cast<uint32_t>(env->mem->values[env->read_at++]);
}

uint32_t first_rule_id(const codes &c, uint32_t type, bool *found)
{
    // Walked code by code: an operand (an item id, a position) may read 58 too.
    for (uint32_t i = 0; i + 1 < c.n;) {
        // In a concept program the codes LI_TOP_C_MARKER, 58, 3, LI_TOP_RULEID, 7 give 7: the
        // marker's two operands are stepped over, so its 58 is not taken for a rule-id code.
        const uint32_t code = c.at(i);
        if (code == LI_TOP_RULEID) {
            if (found != nullptr)
                *found = true;
            return c.at(i + 1);
        }
        // Blocks are skipped whole. block_end gives a position past i even when the end code is
        // missing, which keeps the walk moving.
        if (code == LI_TOP_RULE_START_PARAMS)
            i = block_end(c, i, LI_TOP_RULE_END_PARAMS);
        else if (code == LI_TOP_START_OR_UNLESS_TYPE)
            i = block_end(c, i, LI_TOP_END_OR_UNLESS_TYPE);
        else
            i += 1 + operands_of(code, type);
    }
    // 0 can also be the operand of a rule-id code, so a caller that must tell the two apart passes
    // found.
    if (found != nullptr)
        *found = false;
    return 0;
}

// Appends to out without clearing it. The group end is consumed, so the next call starts on the
// following group; an empty group and a used-up record both give 0.
uint32_t read_group(pli_prog_env *env, int_list *out)
{
    uint32_t n = 0;
    for (uint32_t v = pop(env); v != kNone && v != kGroupEnd; v = pop(env)) {
        out->push(v);
        ++n;
    }
    return n;
}

uint32_t add_item(ti *lattice, uint32_t label, uint32_t start, uint32_t end, uint32_t origin, uint32_t priority,
                  uint32_t rule_id, bool *existed)
{
    *existed = false;
    // A missing bound or a reversed span is refused before an item is taken from the lattice; a
    // span with start equal to end passes.
    if (start == TI_NONE || end == TI_NONE || start > end)
        return kNone;
    ti_item *item = get_ti_item(lattice);
    item->label = label;
    item->start = start;
    item->end = end;
    item->origin = origin;
    item->priority = priority;
    item->rule_id = rule_id;
    const uint32_t id = add_item_if_missing_ti(lattice, item);
    // A different id is that of the equal item already in the lattice, so the fields filled in
    // above do not apply to it.
    if (id != item->id) {
        *existed = true;
        return id;
    }
    // Refused (a no-break position, a label outside the alphabet): nothing was added.
    return live_item(lattice, id) ? id : kNone;
}

uint32_t choose(uint32_t a, uint32_t b, const li_context *options, const ti *lattice)
{
    // Without options there is no match type to decide by, and the first id wins.
    return options == nullptr ? a : get_item_id_by_match_type_ti(a, b, options, lattice);
}

uint32_t coref_of(const li_engine *engine, uint32_t id)
{
    return get_info_hash_long(static_cast<int32_t>(id), engine->coref);
}

void set_coref(li_engine *engine, uint32_t id, uint32_t target)
{
    if (id != kNone && target != kNone)
        add_elt_hash_long(engine->coref, static_cast<int32_t>(id), target);
}

uint32_t rule_pair_index(ti *lattice, uint32_t id)
{
    // Looks at the lattice's pointer directly: a lattice without rule pairs simply answers
    // 100000000.
    const ti_rules *rules = static_cast<const ti_rules *>(lattice->rule_pairs);
    return rules == nullptr ? kNone : get_info_hash_long(static_cast<int32_t>(id), rules->keys);
}

void set_rule_pair_index(ti *lattice, uint32_t id, uint32_t index)
{
    ti_rules *rules = get_ti_rules(lattice);
    // An index of 100000000 or more is not stored, since rule_pair_index would hand it back
    // looking like no entry.
    if (rules != nullptr && index < kNone)
        add_elt_hash_long(rules->keys, static_cast<int32_t>(id), index);
}

void record_pairs(ti *lattice, uint32_t key, const uint32_t *items, uint32_t n)
{
    ti_rules *rules = get_ti_rules(lattice);
    if (rules == nullptr)
        return;
    for (uint32_t k = 0; k < n; ++k)
        if (const ti_item *item = item_at(lattice, items[k]))
            add_lbl_item_id_pair_ti_rules(rules, key, item->label, item->id);
}

// Word ranges exclude their end: an item with start 4 and end 6 asks for words 4 and 5. Words
// without a label of the type add nothing, so the count can be lower than the number of words, and
// overlapping items repeat shared words.
uint32_t item_word_labels(int_list *out, const uint32_t *items, uint32_t n, uint32_t type, const ti *lattice,
                          const li *rules)
{
    uint32_t count = 0;
    for (uint32_t k = 0; k < n; ++k) {
        const ti_item *item = item_at(lattice, items[k]);
        if (item == nullptr)
            continue;
        for (uint32_t w = item->start; w < item->end; ++w) {
            const uint32_t label = get_word_label_by_concept_type_ti(w, type, lattice, rules);
            if (label == TI_NONE)
                continue;
            out->push(label);
            ++count;
        }
    }
    return count;
}

void mark_rerun(li_engine *engine)
{
    if (engine->match_a != nullptr)
        engine->match_a->rerun = 1;
}

li_trigset *dynamic_trigset(li_engine *engine)
{
    return engine->match_a == nullptr ? nullptr : engine->match_a->dyn_trigset;
}

uint32_t block_end(const codes &c, uint32_t i, uint32_t end_code)
{
    for (uint32_t k = i + 1; k < c.n; ++k)
        if (c.at(k) == end_code)
            return k + 1;
    return c.n;
}

// The same code takes a different number of operands by program type: LI_TOP_REF_MARKER has 4 in a
// coreference rule, 3 in a coreference sequence and 0 elsewhere. A wrong count here would make
// first_rule_id read operands as codes.
uint32_t operands_of(uint32_t code, uint32_t type)
{
    const bool rule = type == LIT_PROGT_COREF_RULE;
    const bool coref = type == LIT_PROGT_COREF_SEQUENCE || rule;
    switch (code) {
    case LI_TOP_RULEID:
    case LI_TOP_RULE_PARAM_POS:
    case LI_TOP_Q:
    case LI_TOP_O:
        return 1;
    case LI_TOP_C_MARKER:
        return rule ? 3 : 2;
    case LI_TOP_REF_MARKER:
        return rule ? 4 : coref ? 3 : 0;
    case LI_TOP_CANONICAL_ITEM:
        return coref ? 2 : 1;
    case LI_TOP_REF_FOLLOW_MARKER:
    case LI_TOP_REF_PRECEDE_MARKER:
    case LI_TOP_REF_EXPORT_MARKER:
        return rule ? 4 : coref ? 3 : 0;
    // Other codes stand alone, so a walk moves on by one.
    default:
        return 0;
    }
}

}  // namespace li_prog

// ---------------------------------------------------------------- attached values

int attach_values_ti(ti *lattice, uint32_t item, const uint32_t *values, uint32_t n)
{
    if (lattice == nullptr || item >= lattice->nb_items || (values == nullptr && n > 0))
        return 0;
    // Slot numbers start at 1 so that the 0 filled in here can mean that the item has no slot yet.
    if (lattice->item_slot.size() <= item)
        lattice->item_slot.resize(item + 1, 0);
    uint32_t slot = lattice->item_slot[item];
    if (slot == 0) {
        slot = ++lattice->nb_slots;
        lattice->item_slot[item] = slot;
        if (lattice->slot_first.size() < slot) {
            lattice->slot_first.resize(slot);
            lattice->slot_count.resize(slot);
        }
        lattice->slot_first[slot - 1] = lattice->nb_values;
        // The entry may already exist from earlier use when the vectors were long enough, so the
        // count is set and not assumed to be 0.
        lattice->slot_count[slot - 1] = 0;
    } else if (lattice->slot_first[slot - 1] + lattice->slot_count[slot - 1] != lattice->nb_values) {
        // Values of a slot stay together: a slot met again after another one moves to the end.
        const uint32_t old = lattice->slot_first[slot - 1];
        const uint32_t count = lattice->slot_count[slot - 1];
        // With slot 1 at 0 to 1, slot 2 at 2 and nb_values 3, adding one value to slot 1 copies
        // its two to 3 and 4, sets its first to 3 and puts the new one at 5. The old places are
        // left behind unused.
        lattice->slot_first[slot - 1] = lattice->nb_values;
        for (uint32_t k = 0; k < count; ++k) {
            if (lattice->values.size() <= lattice->nb_values)
                lattice->values.resize(lattice->nb_values + 1);
            lattice->values[lattice->nb_values++] = lattice->values[old + k];
        }
    }
    // The slot now ends exactly at nb_values, so appending there keeps it in one piece. Growing
    // the vector can move it, which is why borrowed pointers end here.
    for (uint32_t k = 0; k < n; ++k) {
        if (lattice->values.size() <= lattice->nb_values)
            lattice->values.resize(lattice->nb_values + 1);
        lattice->values[lattice->nb_values++] = static_cast<int32_t>(values[k]);
        ++lattice->slot_count[slot - 1];
    }
    return 1;
}

uint32_t get_attached_values_ti(const int32_t **values, const ti *lattice, uint32_t item)
{
    *values = nullptr;
    // A slot number above nb_slots does not belong to the current values and reads as none.
    if (lattice == nullptr || item >= lattice->item_slot.size() || lattice->item_slot[item] == 0 ||
        lattice->item_slot[item] > lattice->nb_slots)
        return 0;
    const uint32_t slot = lattice->item_slot[item] - 1;
    *values = lattice->values.data() + lattice->slot_first[slot];
    return lattice->slot_count[slot];
}
