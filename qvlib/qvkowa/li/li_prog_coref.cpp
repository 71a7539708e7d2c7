// li_prog_coref: the two coreference executors. Concept and reference items are linked in
// the engine's coreference map, and export markers add dynamic triggers so that later words
// are recognised as references to the concept.
#include "qvkowa/li/li_engine.h"
#include "qvkowa/li/li_prog_exec.h"
#include "qvkowa/li/li_prog_support.h"
#include "qvkowa/li/li.h"
#include "qvkowa/li/li_trigset.h"
#include "qvkowa/li_build/li_rule.h"
#include "qvkowa/ti/ti.h"
#include "qvkowa/ti/ti_rel.h"

using namespace li_prog;

namespace {

// In a sequence program an export marker carries three operands (type, from, to); in a rule
// program four, with the group number second. Both executors step over the code and its operands
// by fixed amounts, so a new marker added here must keep those counts.
bool is_export_marker(uint32_t code)
{
    return code == LI_TOP_REF_FOLLOW_MARKER || code == LI_TOP_REF_PRECEDE_MARKER || code == LI_TOP_REF_EXPORT_MARKER;
}

// Canonical condition: 39 the concept item does not start before g, 40 g does not start
// before the concept item, anything else always.
bool condition_holds(uint32_t condition, const ti_item *cur, const ti_item *g)
{
    // Equal starts satisfy both markers. With the concept item at word 5, a g at 5 passes either
    // way; a g at 6 passes only the precede marker.
    if (condition == LI_TOP_REF_FOLLOW_MARKER)
        return cur->start >= g->start;
    if (condition == LI_TOP_REF_PRECEDE_MARKER)
        return g->start >= cur->start;
    return true;
}

// Maps a reference item to the concept item, or to choose(concept, its entry) when it
// already stood with one.
void link_reference(li_engine *engine, uint32_t ref, bool existed, uint32_t cur, const li_context *options,
                    const ti *lattice)
{
    // The reference was not made, or no concept item has been made yet, so there is nothing to
    // link.
    if (ref == kNone || cur == kNone)
        return;
    // Only an item that stood before can bring an older entry into the choice; a new one goes
    // straight to the concept item.
    const uint32_t entry = existed ? coref_of(engine, ref) : kNone;
    set_coref(engine, ref, entry == kNone ? cur : choose(cur, entry, options, lattice));
}

// Registers the word labels as a dynamic trigger that carries the trailing codes, priority and
// label. The engine is marked for a rerun because the text has to be walked again for the new
// trigger to match. The path list is scratch that lives only for this call.
void add_dynamic(li_engine *engine, const int_list &words, const int_list &trailing, uint32_t priority,
                 uint32_t label)
{
    mark_rerun(engine);
    int_list path(engine->pool);
    add_match_to_dynamic_li_trigset(dynamic_trigset(engine), words.data(), words.size(), trailing.data(),
                                    trailing.size(), priority, label, path.table());
}

// Argument groups of a record: each a head value and item ids, into text order.
struct arg_groups {
    // Item ids of the groups back to back; group g is the lengths[g] ids from flat[starts[g]].
    int_list flat;
    int_list starts;
    int_list lengths;
    // Head popped first, which belongs to the group matched last. The rule executor takes its
    // concept from it, and kNone means that the memory held no group.
    uint32_t first_head = kNone;
    explicit arg_groups(dt_engine *pool) : flat(pool), starts(pool), lengths(pool) {}
    // Memory yields groups and their items last-matched first. For text groups (a b) and (c), flat
    // is read as c b a with starts 0 1 and lengths 1 2. Reversing inside the groups gives c a b,
    // and reversing both directories gives starts 1 0 and lengths 2 1, so group 0 is a b. The
    // groups themselves do not move in flat. Call it once, on empty lists.
    void read(pli_prog_env *env)
    {
        for (uint32_t head = pop(env); head != kNone; head = pop(env)) {
            if (first_head == kNone)
                first_head = head;
            // The start has to be taken before read_group appends the items to flat.
            starts.push(flat.size());
            lengths.push(read_group(env, &flat));
        }
        for (uint32_t g = 0; g < starts.size(); ++g)
            flat.reverse(starts[g], starts[g] + lengths[g]);
        starts.reverse(0, starts.size());
        lengths.reverse(0, lengths.size());
    }
    uint32_t size() const { return starts.size(); }
    // Element k of group g, 100000000 when out of range.
    uint32_t element(uint32_t g, uint32_t k) const
    {
        // A g of kNone from a failed select also ends here, since it is not below size(), so
        // callers may pass the result of select on unchecked.
        return g < size() && k < lengths[g] ? flat[starts[g] + k] : kNone;
    }
    // Turns a group number written in the rule into the index of a matched group, using the type
    // lists that read_rule_params_li left in the engine. The result is kNone when no group fits.
    uint32_t select(const ti *lattice, uint32_t g, const li_engine *engine) const
    {
        if (size() == 0)
            return kNone;
        return select_arg_group_li(lattice, g, size(), starts.data(), lengths.data(), flat.data(), engine);
    }
};

}  // namespace

// Runs one pass over the trailing codes, carrying the latest concept item in cur and the codes for
// dynamic triggers in output. The order of codes therefore matters: references link to, and
// exports describe, only the concept made before them. It returns 0 only when the memory holds no
// concept id.
int execute_coref_concept_sequence_li(pli_prog_env *env, ti *lattice, const li *rules, const li_context *options,
                                      li_engine *engine)
{
    const uint32_t concept_id = pop(env);
    if (concept_id == kNone)
        return 0;
    // Sets engine->has_params for this program; the engine is shared, so without the call the flag
    // of an earlier program would be used below.
    read_rule_params_li(env, engine);
    int_list group(engine->pool);
    const uint32_t n = read_group(env, &group);
    // The operands of the markers index the items in text order, while the memory gives them
    // last-matched first.
    group.reverse(0, n);
    const codes c = codes_of(env);
    bool has_rule_id = false;
    const uint32_t rule_id = first_rule_id(c, env->type, &has_rule_id);
    const uint32_t label = get_mapped_concept_id_li(concept_id, rules);
    uint32_t cur = kNone;
    // Priority of the dynamic triggers: the program's own until a concept item is made, then that
    // of the item.
    uint32_t priority = env->arg;
    // Leading codes for the exports. It is not cleared between them, so a later export also
    // carries the markers met earlier.
    int_list output(engine->pool);
    int_list words(engine->pool);
    int_list trailing(engine->pool);
    for (uint32_t i = 0; i < c.n;) {
        const uint32_t code = c.at(i);
        if (code == LI_TOP_C_MARKER) {
            const ti_item *from = item_at(lattice, group[c.at(i + 1)]);
            const ti_item *to = item_at(lattice, group[c.at(i + 2)]);
            // The position moves on before the checks, so that a skipped step cannot repeat the
            // same code forever.
            i += 3;
            if (from == nullptr || to == nullptr)
                continue;
            bool existed = false;
            const uint32_t id = add_item(lattice, label, from->start, to->end, 1, env->arg, rule_id, &existed);
            if (id == kNone)
                continue;
            uint32_t canonical = id;
            // An item that already stood keeps the canonical item it was linked to; a new one, or
            // one without an entry, becomes its own canonical item.
            if (existed) {
                const uint32_t entry = coref_of(engine, id);
                canonical = entry == kNone ? id : entry;
            } else if (engine->has_params) {
                record_pairs(lattice, id, group.data(), n);
            }
            set_coref(engine, id, canonical);
            cur = id;
            priority = item_at(lattice, id)->priority;
            // The pair has the form that execute_concept_sequence_li reads as the canonical item,
            // with a follow or precede marker allowed right after it.
            output.push(LI_TOP_CANONICAL_ITEM);
            output.push(canonical);
        } else if (code == LI_TOP_REF_MARKER) {
            const uint32_t ref_label = get_mapped_concept_id_li(c.at(i + 1), rules);
            const ti_item *from = item_at(lattice, group[c.at(i + 2)]);
            const ti_item *to = item_at(lattice, group[c.at(i + 3)]);
            i += 4;
            // Pushed before the check, so the marker stays in output even when the reference
            // cannot be made.
            output.push(LI_TOP_REF_MARKER);
            if (from == nullptr || to == nullptr)
                continue;
            bool existed = false;
            const uint32_t id = add_item(lattice, ref_label, from->start, to->end, 1, env->arg, rule_id, &existed);
            link_reference(engine, id, existed, cur, options, lattice);
            if (id != kNone && !existed && engine->has_params)
                record_pairs(lattice, id, group.data(), n);
        } else if (code == LI_TOP_CANONICAL_ITEM) {
            // This operand is a lattice item id, not an index into group. When the condition holds
            // it replaces the entry of the concept item outright, without choose.
            const uint32_t g = c.at(i + 1);
            const uint32_t condition = c.at(i + 2);
            i += 3;
            const ti_item *canonical = item_at(lattice, g);
            const ti_item *current = item_at(lattice, cur);
            if (canonical != nullptr && current != nullptr && condition_holds(condition, current, canonical))
                set_coref(engine, cur, g);
        } else if (is_export_marker(code)) {
            const uint32_t type = c.at(i + 1);
            const uint32_t from = c.at(i + 2);
            const uint32_t to = c.at(i + 3);
            i += 4;
            output.push(code);
            // Both bounds are inclusive positions in group: with n = 3, from 1 and to 2 export two
            // words. Operands past the end read as 100000000 and fail the test.
            if (from > to || to >= n || type == kNone)
                continue;
            words.clear();
            item_word_labels(&words, group.data() + from, to - from + 1, type, lattice, rules);
            trailing.clear();
            // Copied, so that the rule id and the pair index added below stay out of the codes of
            // later exports.
            for (uint32_t k = 0; k < output.size(); ++k)
                trailing.push(output[k]);
            if (has_rule_id) {
                trailing.push(LI_TOP_RULEID);
                trailing.push(rule_id);
                // Passes on where the concept's parameter pairs are kept, so that an item made
                // from the dynamic trigger can share them.
                const uint32_t index = cur == kNone ? kNone : rule_pair_index(lattice, cur);
                if (engine->has_params && index != kNone) {
                    trailing.push(LI_TOP_RULE_PARAM_POS);
                    trailing.push(index);
                }
            }
            add_dynamic(engine, words, trailing, priority, type);
        } else if (code == LI_TOP_RULE_PARAMS) {
            // The marker may be followed by a rule id and its value. Both are stepped over, as
            // first_rule_id has already looked for the id.
            i += c.at(i + 1) == LI_TOP_RULEID ? 3 : 1;
        } else if (code == LI_TOP_RULE_START_PARAMS) {
            i = block_end(c, i, LI_TOP_RULE_END_PARAMS);
        } else if (code == LI_TOP_RULEID) {
            i += 2;
        } else {
            ++i;
        }
    }
    return 1;
}

// Runs two passes over the trailing codes. The first makes the concept items and the prefix, the
// second makes references and exports, so a reference may be written before its concept. When
// several concept items are made, the last one is cur for the whole second pass.
int execute_coref_concept_rule_li(pli_prog_env *env, ti *lattice, const li *rules, const li_context *options,
                                  li_engine *engine)
{
    // Has to come before the first select, which reads the type lists this call leaves in the
    // engine.
    read_rule_params_li(env, engine);
    arg_groups groups(engine->pool);
    groups.read(env);
    if (groups.first_head == kNone)
        return 0;
    const uint32_t label = get_mapped_concept_id_li(groups.first_head, rules);
    const codes c = codes_of(env);
    bool has_rule_id = false;
    uint32_t rule_id = first_rule_id(c, env->type, &has_rule_id);
    // Skips every code but the one a pass handles; the position after it.
    auto skip = [&](uint32_t i) -> uint32_t {
        // Markers are one code longer than in a sequence program, because an operand names the
        // group: a reference or export takes 5 positions, a concept marker 4. Both loops advance
        // through this in their headers, so a continue in the body still moves on.
        const uint32_t code = c.at(i);
        if (code == LI_TOP_REF_MARKER || is_export_marker(code))
            return i + 5;
        if (code == LI_TOP_C_MARKER)
            return i + 4;
        if (code == LI_TOP_CANONICAL_ITEM)
            return i + 3;
        if (code == LI_TOP_RULE_PARAMS)
            return c.at(i + 1) == LI_TOP_RULEID ? i + 3 : i + 1;
        if (code == LI_TOP_RULEID)
            return i + 2;
        if (code == LI_TOP_RULE_START_PARAMS)
            return block_end(c, i, LI_TOP_RULE_END_PARAMS);
        if (code == LI_TOP_START_OR_UNLESS_TYPE)
            return block_end(c, i, LI_TOP_END_OR_UNLESS_TYPE);
        return i + 1;
    };

    int_list prefix(engine->pool);
    uint32_t cur = kNone;
    for (uint32_t i = 0; i < c.n; i = skip(i)) {
        if (c.at(i) != LI_TOP_C_MARKER)
            continue;
        // The operand is the rule's group number. When no matched group fits, both elements read
        // as kNone and the marker makes nothing.
        const uint32_t g = groups.select(lattice, c.at(i + 1), engine);
        const ti_item *from = item_at(lattice, groups.element(g, c.at(i + 2)));
        const ti_item *to = item_at(lattice, groups.element(g, c.at(i + 3)));
        if (from == nullptr || to == nullptr)
            continue;
        bool existed = false;
        const uint32_t id = add_item(lattice, label, from->start, to->end, 1, env->arg, rule_id, &existed);
        if (id == kNone)
            continue;
        // A new item is its own canonical item. For one that already stood, choose decides between
        // its entry and the item itself.
        if (!existed) {
            if (engine->has_params)
                add_lbl_item_id_pairs_ti_rules(lattice, id, groups.size(), groups.starts.data(),
                                               groups.lengths.data(), groups.flat.data(), engine);
            set_coref(engine, id, id);
        } else {
            const uint32_t entry = coref_of(engine, id);
            set_coref(engine, id, choose(entry == kNone ? id : entry, id, options, lattice));
        }
        cur = id;
        // Read back after set_coref, so the prefix names the canonical item that choose settled
        // on.
        prefix.push(LI_TOP_CANONICAL_ITEM);
        prefix.push(coref_of(engine, id));
    }

    int_list words(engine->pool);
    int_list trailing(engine->pool);
    for (uint32_t i = 0; i < c.n; i = skip(i)) {
        const uint32_t code = c.at(i);
        if (code == LI_TOP_REF_MARKER) {
            // The reference takes the program's concept; the marker's own concept letter is
            // what the compiler wrote, not a label of this rule's items.
            const uint32_t g = groups.select(lattice, c.at(i + 2), engine);
            const ti_item *from = item_at(lattice, groups.element(g, c.at(i + 3)));
            const ti_item *to = item_at(lattice, groups.element(g, c.at(i + 4)));
            if (from == nullptr || to == nullptr)
                continue;
            bool existed = false;
            const uint32_t id = add_item(lattice, label, from->start, to->end, 1, env->arg, rule_id, &existed);
            // A reference over the concept's own span can give back the concept item, which must
            // not be linked as a reference to itself.
            if (id != cur)
                link_reference(engine, id, existed, cur, options, lattice);
        } else if (code == LI_TOP_CANONICAL_ITEM) {
            const ti_item *canonical = item_at(lattice, c.at(i + 1));
            const ti_item *current = item_at(lattice, cur);
            if (canonical != nullptr && current != nullptr && condition_holds(c.at(i + 2), current, canonical))
                set_coref(engine, cur, c.at(i + 1));
        } else if (is_export_marker(code)) {
            const uint32_t type = c.at(i + 1);
            const uint32_t g = groups.select(lattice, c.at(i + 2), engine);
            const uint32_t from = c.at(i + 3);
            const uint32_t to = c.at(i + 4);
            // g is tested first because lengths[g] may only be read for a real group.
            if (g == kNone || from > to || to >= groups.lengths[g] || type == kNone)
                continue;
            trailing.clear();
            for (uint32_t k = 0; k < prefix.size(); ++k)
                trailing.push(prefix[k]);
            // Placed right after the last canonical pair, where execute_concept_sequence_li takes
            // a follow or precede marker as the condition on the reference's position.
            trailing.push(code);
            if (has_rule_id) {
                trailing.push(LI_TOP_RULEID);
                trailing.push(rule_id);
            }
            words.clear();
            item_word_labels(&words, groups.flat.data() + groups.starts[g] + from, to - from + 1, type, lattice,
                             rules);
            add_dynamic(engine, words, trailing, env->arg, type);
        } else if (code == LI_TOP_RULEID) {
            // Applies to the references and exports that come after it; the concept items were
            // made in the first pass with the earlier id.
            rule_id = c.at(i + 1);
            has_rule_id = true;
        }
    }
    return 1;
}
