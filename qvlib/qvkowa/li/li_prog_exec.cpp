// li_prog_exec: program execution. Every read of a memory value or trailing code is bounded:
// past the end reads 100000000, and a step whose item is no live lattice item is skipped.
#include "qvkowa/li/li_prog_exec.h"

#include <algorithm>
#include <string_view>

#include "qvkowa/li/li.h"
#include "qvkowa/li/li_context.h"
#include "qvkowa/li/li_engine.h"
#include "qvkowa/li/li_prog_support.h"
#include "qvkowa/li/li_trigset.h"
#include "qvkowa/li_build/li_rule.h"
#include "qvkowa/ti/ti.h"
#include "qvkowa/ti/ti_fill.h"
#include "qvkowa/ti/ti_rel.h"
#include "qvstd/dl_tab.h"
#include "zade/dt_engine.h"
#include "zade/hash_long.h"

using namespace li_prog;

namespace {

// Parameter block of a fact: n groups, per group c parameters, each a length x and x values.
// The position after the block (its end code included); sets *complete when it was whole.
uint32_t read_param_block(const codes &c, uint32_t i, li_engine *engine, bool *complete)
{
    *complete = false;
    // For the values 2, 1, 3, 10, 0, 1, 1, 3, 11, 0, 0 after the start code, there are two groups
    // of one parameter. Row 0 holds 10 0 1, row 1 holds 11 0 0, both descriptors are (3, 0), and
    // param_group_starts becomes 0 1 2.
    uint32_t k = i + 1;
    // An empty block is whole; the group count stays at the 0 set by the caller.
    if (c.at(k) == LI_TOP_RULE_END_PARAMS) {
        *complete = true;
        return k + 1;
    }
    const uint32_t n = c.at(k++);
    uint32_t nb_params = 0;
    uint32_t w = 0;
    bool whole = true;
    // Bounded by the codes left and by the engine's slots as well as by n, since n comes from the
    // codes and reads as 100000000 when missing.
    for (; w < n && whole && k < c.n && w < kSlotRoom; ++w) {
        set_at_dl_tab(engine->param_group_starts, w, static_cast<int32_t>(nb_params));
        // Rows are made on first use and kept in the engine for later programs. Old values may
        // remain past the new ones, so read a row only through its descriptors.
        if (engine->param_values[w] == nullptr)
            engine->param_values[w] = init_dl_tab(16);
        dl_tab *row = engine->param_values[w];
        if (row == nullptr)
            break;
        const uint32_t count = c.at(k++);
        uint32_t offset = 0;
        for (uint32_t p = 0; p < count; ++p) {
            const uint32_t x = c.at(k++);
            // A parameter longer than what is left: the block was cut short.
            if (k > c.n || x > c.n - k) {
                whole = false;
                break;
            }
            // Descriptors are numbered across all groups, while the offset starts again at 0 in
            // each group's row.
            set_at_dl_tab(engine->param_descriptors, 2 * nb_params, static_cast<int32_t>(x));
            set_at_dl_tab(engine->param_descriptors, 2 * nb_params + 1, static_cast<int32_t>(offset));
            for (uint32_t v = 0; v < x; ++v)
                set_at_dl_tab(row, offset + v, static_cast<int32_t>(c.at(k++)));
            offset += x;
            ++nb_params;
        }
    }
    engine->nb_param_groups = w;
    // Closing entry: the parameters of group w run from its start to the start of group w + 1, and
    // the last group needs that bound too.
    set_at_dl_tab(engine->param_group_starts, w, static_cast<int32_t>(nb_params));
    if (whole && k < c.n && c.at(k) == LI_TOP_RULE_END_PARAMS && w == n) {
        *complete = true;
        return k + 1;
    }
    // Incomplete block: go on behind its end code, so that leftover parameter values are not taken
    // for codes.
    return block_end(c, k == 0 ? 0 : k - 1, LI_TOP_RULE_END_PARAMS);
}

// OR/UNLESS type lists: n lists, each a length and that many labels, then 66.
uint32_t read_type_lists(const codes &c, uint32_t i, li_engine *engine, bool *complete)
{
    *complete = false;
    uint32_t k = i + 1;
    const uint32_t n = c.at(k++);
    uint32_t t = 0;
    for (; t < n && k < c.n && t < kSlotRoom; ++t) {
        const uint32_t length = c.at(k++);
        // k can already be past the end; the min keeps the subtraction from wrapping to a huge
        // room.
        if (length > c.n - std::min(k, c.n))
            break;
        if (engine->or_unless_types[t] == nullptr)
            engine->or_unless_types[t] = init_dl_tab(16);
        if (engine->or_unless_types[t] == nullptr)
            break;
        for (uint32_t v = 0; v < length; ++v)
            set_at_dl_tab(engine->or_unless_types[t], v, static_cast<int32_t>(c.at(k++)));
        set_at_dl_tab(engine->or_unless_lengths, t, static_cast<int32_t>(length));
    }
    // Only lists read in full are counted, so a cut-off list is never compared with a group.
    engine->nb_or_unless = t;
    if (t == n && k < c.n && c.at(k) == LI_TOP_END_OR_UNLESS_TYPE) {
        *complete = true;
        return k + 1;
    }
    // With every list read and just the end code absent, scanning goes on at k. Otherwise the
    // position within the lists is unreliable, and returning c.n ends the caller's scan.
    return t == n ? k : c.n;
}

}  // namespace

// Scans the trailing codes once and leaves parameter groups and type lists in the engine, where
// the executors and select_arg_group_li find them. The result is 0 when a block was incomplete,
// but what was read from it stays usable. The data holds only until the next program is read.
int read_rule_params_li(const pli_prog_env *env, li_engine *engine)
{
    if (env == nullptr || engine == nullptr)
        return 0;
    // Reset before scanning, because the engine still holds the counts of the program before.
    engine->has_params = 0;
    engine->nb_param_groups = 0;
    engine->nb_or_unless = 0;
    const codes c = codes_of(env);
    const bool fact = env->type == LIT_PROGT_PREDICATE_SEQUENCE || env->type == LIT_PROGT_PREDICATE_SEQUENCE_UNIQ;
    int ok = 1;
    for (uint32_t i = 0; i < c.n;) {
        const uint32_t code = c.at(i);
        bool complete = true;
        if (code == LI_TOP_RULE_START_PARAMS) {
            engine->has_params = 1;
            // Only facts carry parameter groups; the other programs keep markers in the block.
            i = fact ? read_param_block(c, i, engine, &complete) : block_end(c, i, LI_TOP_RULE_END_PARAMS);
        } else if (code == LI_TOP_START_OR_UNLESS_TYPE) {
            i = read_type_lists(c, i, engine, &complete);
        } else {
            // Operands are stepped over with their code, otherwise an operand equal to a start
            // code would open a block. How many there are depends on the program type.
            i += 1 + operands_of(code, env->type);
        }
        if (!complete)
            ok = 0;
    }
    return ok;
}

// Compares one matched group with type list *type_index: same length, and the same label at each
// position. On success *type_index is overwritten with the group index; on failure it is left
// alone.
int is_arg_sequence_matched(const ti *lattice, uint32_t *type_index, uint32_t group, const uint32_t *starts,
                            const uint32_t *lengths, const uint32_t *items, const li_engine *engine)
{
    if (lattice == nullptr || type_index == nullptr || engine == nullptr || *type_index >= engine->nb_or_unless)
        return 0;
    const dl_tab *types = engine->or_unless_types[*type_index];
    const auto length = static_cast<uint32_t>(get_at_dl_tab(engine->or_unless_lengths, *type_index));
    if (types == nullptr || lengths[group] != length)
        return 0;
    for (uint32_t k = 0; k < length; ++k) {
        const ti_item *item = item_at(lattice, items[starts[group] + k]);
        if (item == nullptr || item->label != static_cast<uint32_t>(get_at_dl_tab(types, k)))
            return 0;
    }
    *type_index = group;
    return 1;
}

// Finds the matched group that stands for the rule's group g. With no type lists, or as many lists
// as groups, the numbers agree and g is returned. Otherwise the first group fitting list g is
// taken: with 3 lists and 2 groups, asking for g = 2 returns 1 if group 1 has the labels of list
// 2. No fit gives kNone.
uint32_t select_arg_group_li(const ti *lattice, uint32_t g, uint32_t nb_groups, const uint32_t *starts,
                             const uint32_t *lengths, const uint32_t *items, const li_engine *engine)
{
    if (engine == nullptr || engine->nb_or_unless == 0 || engine->nb_or_unless == nb_groups)
        return g < nb_groups ? g : kNone;
    for (uint32_t group = 0; group < nb_groups; ++group) {
        // A fresh copy for each group, since a match replaces the list number with the group index
        // that is returned.
        uint32_t index = g;
        if (is_arg_sequence_matched(lattice, &index, group, starts, lengths, items, engine))
            return index;
    }
    return kNone;
}

// ---------------------------------------------------------------- removal, no break, internal

int execute_remove_item_li(pli_prog_env *env, ti *lattice, const li *rules, const li_context *, li_engine *engine)
{
    uint32_t a = pop(env);
    if (a == kNone)
        return 0;
    // The export code, when present, comes before the concept type, so the type is then the next
    // value.
    const bool exporting = a == LI_TOP_EXPORT;
    if (exporting)
        a = pop(env);
    int_list labels(engine->pool);
    for (uint32_t id = pop(env); id != kNone && id != kGroupEnd; id = pop(env)) {
        const ti_item *item = item_at(lattice, id);
        if (item == nullptr)
            continue;
        // The word label is looked up from the item's start, so this has to happen before the item
        // is removed.
        if (exporting) {
            const uint32_t label = get_word_label_by_concept_type_ti(item->start, a, lattice, rules);
            if (label != TI_NONE)
                labels.push(label);
        }
        remove_item_ti(lattice, id);
    }
    // Without any word label there is nothing to trigger on, and no rerun is asked for. The labels
    // were gathered last-matched first and are turned into text order, the order in which a walk
    // meets the words.
    if (exporting && a != kNone && labels.size() > 0) {
        mark_rerun(engine);
        labels.reverse(0, labels.size());
        int_list path(engine->pool);
        add_remove_item_to_dynamic_li_trigset(dynamic_trigset(engine), labels.data(), labels.size(), a, path.table());
    }
    return 1;
}

// Joins the words from the first to the last matched item: the positions between them become
// unbreakable, and items with an edge at such a position are removed. The value popped first only
// shows that the memory is not empty.
int execute_no_break_li(pli_prog_env *env, ti *lattice, const li *, const li_context *, li_engine *engine)
{
    if (pop(env) == kNone)
        return 0;
    uint32_t last = kNone;    // read first: the last matched
    uint32_t first = kNone;   // read last: the first matched
    for (uint32_t id = pop(env); id != kNone && id != kGroupEnd; id = pop(env)) {
        if (last == kNone)
            last = id;
        first = id;
    }
    const ti_item *f = item_at(lattice, first);
    const ti_item *l = item_at(lattice, last);
    if (f == nullptr || l == nullptr)
        return 0;
    const uint32_t s = f->start;
    const uint32_t e = l->end;
    // Only positions strictly inside the span: for words 3 to 6 these are 4 and 5, so the text may
    // still break at 3 and at 6.
    for (uint32_t p = s + 1; p < e; ++p)
        set_no_breakable_pos_ti(lattice, p);
    int_list doomed(engine->pool);
    // For a span from 3 to 6, an item from 4 to 8 goes at position 4, while items from 3 to 6 or
    // from 2 to 9 stay, having no edge inside.
    for (uint32_t p = s + 1; p < e && p < lattice->position_items.size(); ++p) {
        doomed.clear();
        for (uint32_t id : lattice->position_items[p]) {
            const ti_item *item = lattice->items[id].get();
            // Ids are collected first, because removing items here could change the list being
            // iterated.
            if (item->start == p || item->end == p)
                doomed.push(id);
        }
        for (uint32_t k = 0; k < doomed.size(); ++k) {
            remove_item_ti(lattice, doomed[k]);
            clear_item_ti_rel(static_cast<ti_rel *>(lattice->relations), doomed[k]);
        }
    }
    return 1;
}

// Adds one item for the mapped concept from the start of the first matched item to the end of the
// last, with rule id 0. It gives 1 whether the item is new or already stood, and uses neither the
// trailing codes nor the engine.
int execute_internal_concept_li(pli_prog_env *env, ti *lattice, const li *rules, const li_context *, li_engine *)
{
    const uint32_t cur = pop(env);
    if (cur == kNone)
        return 0;
    uint32_t last = kNone;
    uint32_t first = kNone;
    for (uint32_t id = pop(env); id != kNone && id != kGroupEnd; id = pop(env)) {
        if (last == kNone)
            last = id;
        first = id;
    }
    const ti_item *f = item_at(lattice, first);
    const ti_item *l = item_at(lattice, last);
    if (f == nullptr || l == nullptr)
        return 0;
    bool existed = false;
    add_item(lattice, get_mapped_concept_id_li(cur, rules), f->start, l->end, 0, env->arg, 0, &existed);
    return 1;
}

// ---------------------------------------------------------------- concept sequence

int execute_concept_sequence_li(pli_prog_env *env, ti *lattice, const li *rules, const li_context *options,
                                li_engine *engine)
{
    uint32_t a = pop(env);
    bool exporting = false;
    if (a == LI_TOP_EXPORT) {
        exporting = true;
        a = pop(env);
    }
    // Empty memory returns 1, unlike an empty group or a dead item below, which return 0 and are
    // not counted by the dispatcher.
    if (a == kNone)
        return 1;
    int_list listed(engine->pool);
    const uint32_t n = read_group(env, &listed);
    // An earlier program of the same result may have removed an item this match was built on; then
    // nothing is made.
    for (uint32_t k = 0; k < n; ++k)
        if (!live_item(lattice, listed[k]))
            return 0;
    // Has to come before n - 1 below, which would wrap for an empty group.
    if (n == 0)
        return 0;
    // Read last-matched first: into text order.
    listed.reverse(0, n);
    uint32_t first = 0;
    uint32_t last = n - 1;
    bool params = false;
    uint32_t canonical = kNone;
    uint32_t condition = 0;
    uint32_t param_pos = kNone;
    bool has_rule_id = false;
    const codes c = codes_of(env);
    // Starting value only: a rule id met in the loop below replaces it.
    uint32_t rule_id = first_rule_id(c, env->type, &has_rule_id);
    for (uint32_t i = 0; i < c.n;) {
        const uint32_t code = c.at(i);
        if (code == LI_TOP_CANONICAL_ITEM) {
            // The canonical item is a lattice item id, as the coreference executors write it into
            // dynamic triggers. The marker that may follow restricts where the reference can
            // stand.
            canonical = c.at(i + 1);
            i += 2;
            if (c.at(i) == LI_TOP_REF_FOLLOW_MARKER || c.at(i) == LI_TOP_REF_PRECEDE_MARKER)
                condition = c.at(i++);
        } else if (code == LI_TOP_RULE_PARAMS) {
            ++i;
            if (c.at(i) == LI_TOP_RULEID) {
                rule_id = c.at(i + 1);
                has_rule_id = true;
                i += 2;
            }
            if (c.at(i) == LI_TOP_RULE_START_PARAMS) {
                ++i;
                params = true;
                uint32_t from = 0;
                uint32_t to = 0;
                if (c.at(i) == LI_TOP_C_MARKER) {
                    from = c.at(i + 1);
                    to = c.at(i + 2);
                    i += 3;
                }
                // Inclusive positions in text order that narrow the span of the new item. With n =
                // 4, 1 and 2 cover the two middle items; 1 and 7 are out of range and leave the
                // whole group.
                if (from <= to && to < n) {
                    first = from;
                    last = to;
                }
                if (c.at(i) == LI_TOP_EXPORT) {
                    exporting = true;
                    ++i;
                }
                i = block_end(c, i == 0 ? 0 : i - 1, LI_TOP_RULE_END_PARAMS);
            }
        } else if (code == LI_TOP_RULEID) {
            rule_id = c.at(i + 1);
            has_rule_id = true;
            i += 2;
            if (c.at(i) == LI_TOP_RULE_PARAM_POS) {
                // Index of parameter pairs recorded for the exporting item; a new item made here
                // is pointed at the same pairs.
                param_pos = c.at(i + 1);
                i += 2;
            }
        } else {
            i += 1 + operands_of(code, env->type);
        }
    }
    const ti_item *from = item_at(lattice, listed[first]);
    const ti_item *to = item_at(lattice, listed[last]);
    const uint32_t label = get_mapped_concept_id_li(a, rules);
    // Null without a canonical code, and also when that item is no longer live; the match is then
    // handled as a plain concept.
    const ti_item *g = item_at(lattice, canonical);
    if (g != nullptr) {
        // A reference that does not stand where its marker asks is no reference.
        if ((condition == LI_TOP_REF_FOLLOW_MARKER && from->start < g->start) ||
            (condition == LI_TOP_REF_PRECEDE_MARKER && g->start < from->start))
            return 0;
    }
    bool existed = false;
    const uint32_t id = add_item(lattice, label, from->start, to->end, 1, env->arg, rule_id, &existed);
    if (id == kNone)
        return 0;
    // A plain concept that already stands is nothing new. Returning here also keeps it from being
    // exported again and asking for another rerun.
    if (g == nullptr && existed)
        return 0;
    if (g != nullptr) {
        // A new reference takes the canonical item directly. One that already stood may be linked
        // elsewhere, so choose settles between its entry and this canonical item.
        if (!existed) {
            set_coref(engine, id, canonical);
        } else {
            const uint32_t entry = coref_of(engine, id);
            set_coref(engine, id, choose(entry == kNone ? canonical : entry, canonical, options, lattice));
        }
    }
    // An item that already stood keeps the pairs it has.
    if (!existed) {
        if (params)
            record_pairs(lattice, id, listed.data(), n);
        if (param_pos != kNone)
            set_rule_pair_index(lattice, id, param_pos);
    }
    if (exporting) {
        mark_rerun(engine);
        int_list words(engine->pool);
        // Only the words of the narrowed span become the trigger, not the whole matched group.
        item_word_labels(&words, listed.data() + first, last - first + 1, a, lattice, rules);
        int_list trailing(engine->pool);
        if (has_rule_id) {
            trailing.push(LI_TOP_RULEID);
            trailing.push(rule_id);
            const uint32_t index = rule_pair_index(lattice, id);
            // Written in the form the RULEID branch above reads back, so items made from the
            // trigger can share these pairs.
            if (params && index != kNone) {
                trailing.push(LI_TOP_RULE_PARAM_POS);
                trailing.push(index);
            }
        }
        int_list path(engine->pool);
        add_match_to_dynamic_li_trigset(dynamic_trigset(engine), words.data(), words.size(), trailing.data(),
                                        trailing.size(), env->arg, a, path.table());
    }
    return 1;
}

// ---------------------------------------------------------------- facts

namespace {

// The text a word span covers, read in place.
std::string_view span_text(const ti *lattice, const ti_item *x)
{
    // The end of a span is exclusive, so its last word is end - 1; testing for 0 first keeps that
    // from wrapping.
    if (x->end == 0 || x->start >= lattice->word_start.size() || x->end - 1 >= lattice->word_end.size())
        return {};
    const uint32_t first = lattice->word_start[x->start];
    const uint32_t last = lattice->word_end[x->end - 1];
    if (last < first || first >= lattice->text.size())
        return {};
    // word_end is the index of the last character, hence the + 1: a span from character 5 to 11
    // gives 7 characters. The view points into lattice->text and is valid only while that text is
    // unchanged.
    return std::string_view(lattice->text).substr(first, last - first + 1);
}

bool same_text(const ti *lattice, const ti_item *x, const ti_item *y)
{
    return span_text(lattice, x) == span_text(lattice, y);
}

}  // namespace

// Builds a fact in three steps: argument items from the parameter block or from the group heads,
// then the fact item spanning them, then one relation from the fact to each argument. With unique
// set, two arguments of equal text stop the fact. Argument items already added stay in the lattice
// even when no fact is made.
int execute_sequence_li(pli_prog_env *env, ti *lattice, const li *rules, const li_context *, li_engine *engine,
                        int unique)
{
    const uint32_t predicate = pop(env);
    if (predicate == kNone)
        return 0;
    const uint32_t label = get_mapped_concept_id_li(predicate, rules);
    const codes c = codes_of(env);
    const uint32_t rule_id = first_rule_id(c, env->type, nullptr);
    engine->nb_param_groups = 0;
    read_rule_params_li(env, engine);

    int_list args(engine->pool);
    bool abandoned = false;
    // Adds one argument unless the fact was abandoned; a unique fact is abandoned by an
    // argument whose text repeats an earlier one (that argument is still added).
    auto add_arg = [&](uint32_t arg_label, const ti_item *from, const ti_item *to) {
        if (abandoned || from == nullptr || to == nullptr)
            return;
        bool existed = false;
        // The argument label is used as written, while the label of the predicate went through
        // get_mapped_concept_id_li.
        const uint32_t id = add_item(lattice, arg_label, from->start, to->end, 3, env->arg, rule_id, &existed);
        const ti_item *made = item_at(lattice, id);
        if (made == nullptr)
            return;
        // Compares text, not item ids, so the same word at two places in the sentence also counts
        // as a repeat.
        if (unique)
            for (uint32_t k = 0; k < args.size() && !abandoned; ++k)
                abandoned = same_text(lattice, made, item_at(lattice, args[k]));
        if (!abandoned)
            args.push(id);
    };

    // With a parameter block the block supplies labels and spans, and the popped heads only
    // separate the groups.
    if (engine->has_params) {
        int_list flat(engine->pool);
        int_list starts(engine->pool);
        int_list lengths(engine->pool);
        for (uint32_t head = pop(env); head != kNone; head = pop(env)) {
            starts.push(flat.size());
            lengths.push(read_group(env, &flat));
        }
        // Groups and their items come last-matched first: both into text order.
        for (uint32_t g = 0; g < starts.size(); ++g)
            flat.reverse(starts[g], starts[g] + lengths[g]);
        const uint32_t nb_groups = starts.size();
        starts.reverse(0, nb_groups);
        lengths.reverse(0, nb_groups);
        // Parameter group w belongs to the rule's group w; when type lists show that no matched
        // group stands for it, its parameters are skipped.
        for (uint32_t w = 0; w < engine->nb_param_groups && !abandoned; ++w) {
            const uint32_t g = select_arg_group_li(lattice, w, nb_groups, starts.data(), lengths.data(), flat.data(),
                                                   engine);
            if (g == kNone)
                continue;
            const auto p0 = static_cast<uint32_t>(get_at_dl_tab(engine->param_group_starts, w));
            const auto p1 = static_cast<uint32_t>(get_at_dl_tab(engine->param_group_starts, w + 1));
            const dl_tab *row = engine->param_values[w];
            for (uint32_t p = p0; p < p1 && row != nullptr; ++p) {
                const auto x = static_cast<uint32_t>(get_at_dl_tab(engine->param_descriptors, 2 * p));
                const auto at = static_cast<uint32_t>(get_at_dl_tab(engine->param_descriptors, 2 * p + 1));
                // A parameter is a label and the first and last position in the group, so one with
                // fewer than three values cannot be used.
                if (x < 3)
                    continue;
                const auto arg_label = static_cast<uint32_t>(get_at_dl_tab(row, at));
                const auto f = static_cast<uint32_t>(get_at_dl_tab(row, at + 1));
                const auto l = static_cast<uint32_t>(get_at_dl_tab(row, at + 2));
                // Positions are inclusive and relative to group g; a pair outside it adds no
                // argument.
                if (f > l || l >= lengths[g])
                    continue;
                add_arg(arg_label, item_at(lattice, flat[starts[g] + f]), item_at(lattice, flat[starts[g] + l]));
            }
        }
    } else {
        int_list group(engine->pool);
        for (uint32_t b = pop(env); b != kNone; b = pop(env)) {
            group.clear();
            const uint32_t n = read_group(env, &group);
            if (n == 0)
                continue;
            // Here the group is not reversed: the item matched first is at n - 1 and the one
            // matched last at 0, so the span runs from the former to the latter. The head b is the
            // argument's label.
            add_arg(b, item_at(lattice, group[n - 1]), item_at(lattice, group[0]));
        }
    }
    if (abandoned || args.size() == 0)
        return 0;

    // Leading (32, value) and (67, label) pairs: rule-info values and labels kept out of the span.
    int_list info(engine->pool);
    uint32_t excluded = kNone;
    // Stops at the first other code, so pairs further back are not seen. Both kinds of value go
    // into info, but only the first excluded label counts.
    for (uint32_t i = 0; i + 1 < c.n; i += 2) {
        const uint32_t code = c.at(i);
        if (code != LI_TOP_Q && code != LI_TOP_O)
            break;
        info.push(c.at(i + 1));
        if (code == LI_TOP_O && excluded == kNone)
            excluded = c.at(i + 1);
    }
    uint32_t start = kNone;
    uint32_t end = 0;
    // The first pass leaves out arguments with the excluded label; the second runs only if that
    // left none. With an excluded argument at 2 to 3 and another at 5 to 7 the fact covers 5 to 7;
    // with the excluded one alone it covers 2 to 3.
    for (uint32_t pass = 0; pass < 2 && start == kNone; ++pass)
        for (uint32_t k = 0; k < args.size(); ++k) {
            const ti_item *arg = item_at(lattice, args[k]);
            if (pass == 0 && excluded != kNone && arg->label == excluded)
                continue;
            // start begins at 100000000, so the first argument taken replaces it, and an unchanged
            // value tells the outer loop that none was.
            start = std::min(start, arg->start);
            end = std::max(end, arg->end);
        }
    bool existed = false;
    const uint32_t fact = add_item(lattice, label, start, end, 2, env->arg, rule_id, &existed);
    if (fact == kNone)
        return 0;
    if (!existed && c.n > 0)
        attach_values_ti(lattice, fact, info.data(), info.size());
    if (!existed && engine->has_params)
        record_pairs(lattice, fact, args.data(), args.size());
    int_list known(engine->pool);
    for (uint32_t k = 0; k < args.size(); ++k) {
        bool present = false;
        if (existed) {
            // An equal fact already stands: link it to the arguments it lacks.
            const uint32_t nb = get_rel_start_at_ti(known.table(), fact, lattice);
            for (uint32_t r = 0; r < nb && !present; ++r) {
                uint32_t from = 0, to = 0, type = 0;
                get_rel_info_ti(&from, &to, &type, static_cast<uint32_t>(get_at_dl_tab(known.table(), r)), lattice);
                // Only an argument relation counts as present; a relation of another type to the
                // same item does not stop the link.
                present = to == args[k] && type == TI_REL_PREDICATE_ARG;
            }
        }
        if (!present)
            add_rel_ti(lattice, TI_REL_PREDICATE_ARG, fact, args[k]);
    }
    return 1;
}

// ---------------------------------------------------------------- dispatch

int execute_all_trigset_matches_li(trigset_match_result *result, ti *lattice, const li *rules,
                                   const li_context *options, li_engine *engine)
{
    if (result == nullptr || lattice == nullptr || engine == nullptr)
        return 0;
    int executed = 0;
    // Programs run in the order of their records, and a later one sees the items that earlier ones
    // added or removed.
    for (uint32_t k = 0; k < result->nb_pending && k < result->nb_allocated; ++k) {
        pli_prog_env *env = result->progs[k];
        if (env == nullptr)
            continue;
        // Rewinds the reading position, since the executors consume the memory through pop.
        env->read_at = 0;
        switch (env->type) {
        case LIT_PROGT_PREDICATE_SEQUENCE:
            execute_sequence_li(env, lattice, rules, options, engine, 0);
            executed = 1;
            break;
        case LIT_PROGT_PREDICATE_SEQUENCE_UNIQ:
            execute_sequence_li(env, lattice, rules, options, engine, 1);
            executed = 1;
            break;
        case LIT_PROGT_CONCEPT_SEQUENCE:
            // The only program whose result counts: it returns 0 when it made nothing new. The
            // other known types set executed even if they had nothing to do.
            if (execute_concept_sequence_li(env, lattice, rules, options, engine) != 0)
                executed = 1;
            break;
        case LIT_PROGT_REMOVE_ITEM:
            execute_remove_item_li(env, lattice, rules, options, engine);
            executed = 1;
            break;
        case LIT_PROGT_NO_BREAK:
            execute_no_break_li(env, lattice, rules, options, engine);
            executed = 1;
            break;
        case LIT_PROGT_COREF_SEQUENCE:
            execute_coref_concept_sequence_li(env, lattice, rules, options, engine);
            executed = 1;
            break;
        case LIT_PROGT_COREF_RULE:
            execute_coref_concept_rule_li(env, lattice, rules, options, engine);
            executed = 1;
            break;
        case LIT_PROGT_INTERNAL_CONCEPT:
            execute_internal_concept_li(env, lattice, rules, options, engine);
            executed = 1;
            break;
        default:
            break;
        }
    }
    return executed;
}
