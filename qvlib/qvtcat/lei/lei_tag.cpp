// Grammar-rule tagging: rule search over the lattice automaton, application of matches up
// to a fixpoint, and the tags and roots of the best path.
#include "qvtcat/lei/lei_tag.h"

#include <initializer_list>

#include "qvfs/core/fso.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "qvtcat/lei/lei_d.h"
#include "qvtcat/lei/lei_gram.h"
#include "qvtcat/lei/lei_rule_matches.h"
#include "qvtcat/lei/lei_words.h"
#include "qvtcat/tei/tei.h"
#include "qvtcat/tei/tei_fso.h"
#include "zade/alph_o.h"
#include "zade/dt_engine.h"
#include "zade/stacks.h"

namespace {

// The tables store signed integers; the cast restores indices and QV_NONE to the unsigned form
// they are compared in.
uint32_t get(const dl_tab *t, uint32_t i)
{
    return static_cast<uint32_t>(get_at_dl_tab(t, i));
}

// Search nodes, five integers each in one pooled table.
enum search_field : uint32_t { LATTICE_STATE, RULE_STATE, DEPTH, ITEM, PARENT, NODE_WIDTH };

// Nodes refer to each other by number, not by pointer, because adding one can move the table. The
// table is borrowed; setting count to 0 reuses it for another search.
struct search_nodes {
    dl_tab *table;
    uint32_t count = 0;

    // The new node's number, or QV_NONE when memory ran out.
    uint32_t add(uint32_t lattice_state, uint32_t rule_state, uint32_t depth, uint32_t item, uint32_t parent)
    {
        const uint32_t base = count * NODE_WIDTH;
        // Writing the last field first makes room for the whole node, so the direct writes through
        // values below stay inside the table. The pointer has to be taken after this call.
        if (set_at_dl_tab(table, base + NODE_WIDTH - 1, 0) == nullptr)
            return QV_NONE;
        int32_t *v = table->values + base;
        v[LATTICE_STATE] = static_cast<int32_t>(lattice_state);
        v[RULE_STATE] = static_cast<int32_t>(rule_state);
        v[DEPTH] = static_cast<int32_t>(depth);
        v[ITEM] = static_cast<int32_t>(item);
        v[PARENT] = static_cast<int32_t>(parent);
        return count++;
    }
    uint32_t at(uint32_t node, search_field field) const { return get(table, node * NODE_WIDTH + field); }
};

void record_match(rule_matches_lei *matches, const search_nodes &nodes, uint32_t node, uint32_t rule)
{
    const uint32_t depth = nodes.at(node, DEPTH);
    const uint32_t match = add_match_rule_matches_lei(matches, rule, depth);
    if (match == QV_NONE)
        return;
    // Follows the parents from the final node, filling positions from last to first. At depth 2
    // the node's item goes to position 1 and its parent's to position 0; the root is never read,
    // as it carries no item.
    for (uint32_t position = depth; position > 0; position--) {
        set_item_rule_matches_lei(matches, match, position - 1, nodes.at(node, ITEM));
        node = nodes.at(node, PARENT);
    }
    // Must follow the loop, since the key is complete only once every item is in it.
    disable_if_already_matched_rule_matches_lei(matches);
}

// Every path of the rule tree that follows the lattice from word boundary w.
void search_from(rule_matches_lei *matches, search_nodes &nodes, lstack *stack, fso_trans_iterator &rule_it,
                 const tei *lattice, fso *rules, uint32_t w)
{
    // Starts afresh for each word boundary. Node numbers on the stack are valid only for the
    // current search, so both are reset together.
    nodes.count = 0;
    clear_lstack(stack);
    const uint32_t root = nodes.add(w, 0, 0, QV_NONE, QV_NONE);
    if (root == QV_NONE || push_lstack(stack, static_cast<int32_t>(root)) != 1)
        return;
    const tei_fso *graph = lattice->graph;
    // The search adds no transition, so the table stays where it is.
    const int32_t *trans = graph->trans_table->values;
    // Depth-first walk of lattice and rule tree in step. Every child goes one level down the rule
    // tree, which bounds the length of a path.
    while (eolstack(stack) == 0) {
        const auto node = static_cast<uint32_t>(pop_lstack(stack));
        const uint32_t rule_state = nodes.at(node, RULE_STATE);
        // A final state stores its rule number plus one, so that 0 can mean no rule ends here:
        // type 8 records rule 7. The walk goes on afterwards, as longer rules may share this
        // beginning.
        if (const int32_t type = rules->slots.stateType(rules, rule_state); type != 0)
            record_match(matches, nodes, node, static_cast<uint32_t>(type) - 1);
        const uint32_t state = nodes.at(node, LATTICE_STATE);
        const uint32_t depth = nodes.at(node, DEPTH);
        for (uint32_t t = get(graph->first_trans, state); t != QV_NONE;
             t = static_cast<uint32_t>(trans[t + TEI_FSO_NEXT])) {
            const auto letter = static_cast<uint32_t>(trans[t + TEI_FSO_LABEL0]);
            const auto item = static_cast<uint32_t>(trans[t + TEI_FSO_LABEL1]);
            const auto arrival = static_cast<uint32_t>(trans[t + TEI_FSO_ARRIVAL]);
            for (void *c = rule_it.first(rule_state); c != nullptr; c = rule_it.next()) {
                // A child exists only where a lattice transition and a rule transition carry the
                // same letter. Two lattice items with one letter give two children, and so two
                // separate matches.
                if (rules->slots.labelX(rules, c, 0) != letter)
                    continue;
                const uint32_t child = nodes.add(arrival, rules->slots.arrStateX(rules, c), depth + 1, item, node);
                if (child != QV_NONE)
                    push_lstack(stack, static_cast<int32_t>(child));
            }
        }
    }
}

bool is_marker(uint32_t item)
{
    return item == QV_NONE;
}

// Returns an item with letter and weight taken from the rule element but without a range. The
// caller must set the range before adding the item to the lattice.
tei_item *new_rule_item(tei *lattice, const lei *engine, uint32_t element)
{
    tei_item *item = get_new_item_tei(lattice);
    if (item == nullptr)
        return nullptr;
    item->kind = TEI_ITEM_PLAIN;
    item->letter = engine->element_outputs[element];
    item->weight = static_cast<int32_t>(engine->element_weights[element]);
    return item;
}

// The new item covers the same range as its source and is linked to it by a dependency relation,
// so the source stays in the lattice beside it.
void add_over_one(tei *lattice, const lei *engine, uint32_t element, uint32_t source)
{
    const tei_item *from = get_item_tei(lattice, source);
    tei_item *item = from != nullptr ? new_rule_item(lattice, engine, element) : nullptr;
    if (item == nullptr)
        return;
    cp_range_tei_item_range(item->range, from->range);
    add_item_tei(lattice, item);
    add_rel_tei(lattice, TEI_REL_DEP, source, item->index);
}

// "[ADD" at p: one item over the real items of p up to the first closer.
void add_over_span(tei *lattice, const lei *engine, const rule_matches_lei *matches, uint32_t match, uint32_t start,
                   uint32_t p, uint32_t length)
{
    uint32_t q = p + 1;
    while (q < length && engine->element_ops[start + q] != LEI_OP_CLOSE_ADD)
        q++;
    // Without a closer inside the matched length nothing is added.
    if (q >= length)
        return;
    uint32_t first = QV_NONE, last = QV_NONE, collected = 0;
    // Both the opening and the closing element count as part of the span. Markers carry no item
    // and are passed over, so first and last are real items even when a marker stands at an edge.
    for (uint32_t i = p; i <= q; i++) {
        const uint32_t item = get_item_match_rule_matches_lei(match, i, matches);
        if (is_marker(item) || get_item_tei(lattice, item) == nullptr)
            continue;
        if (first == QV_NONE)
            first = item;
        last = item;
        collected++;
    }
    if (collected == 0)
        return;
    tei_item *item = new_rule_item(lattice, engine, start + p);
    if (item == nullptr)
        return;
    // The range runs from the start of the first item to the end of the last: items over 2 to 3
    // and 3 to 5 give 2 to 5.
    set_fixed_range_tei_item(item, get_item_tei(lattice, first)->range->start.low,
                             get_item_tei(lattice, last)->range->end.low);
    add_item_tei(lattice, item);
    for (uint32_t i = p; i <= q; i++) {
        const uint32_t source = get_item_match_rule_matches_lei(match, i, matches);
        if (!is_marker(source) && get_item_tei(lattice, source) != nullptr)
            add_rel_tei(lattice, TEI_REL_DEP, source, item->index);
    }
}

// Changes the weight of an existing item in place, so a repeated application would add it again.
// The applied keys prevent that for the same rule over the same items.
void add_weight(tei *lattice, const lei *engine, uint32_t element, uint32_t target)
{
    if (tei_item *item = is_marker(target) ? nullptr : get_item_tei(lattice, target))
        item->weight += static_cast<int32_t>(engine->element_weights[element]);
}

void print_label(FILE *stream, d_string *text, const lei *engine, uint32_t letter)
{
    // The slash is written even without a label, so the fields of an element stay in their places.
    if (letter != QV_NONE && engine->alphabet != nullptr && getDString_alph_o(engine->alphabet, text, letter) == 1)
        fputs(get_buff_d_string(text), stream);
    fputc('/', stream);
}

const char *operator_text(uint32_t op)
{
    switch (op) {
    case LEI_OP_ADD:
        return "[ADD]/";
    case LEI_OP_OPEN_ADD:
        return "[ADD/";
    case LEI_OP_CLOSE_ADD:
        return "ADD]/";
    case LEI_OP_ADDW:
        return "[ADDW]/";
    case LEI_OP_OPEN_ADDW:
        return "[ADDW/";
    case LEI_OP_CLOSE_ADDW:
        return "ADDW]/";
    default:
        return "/";
    }
}

bool has_rules(const lei *engine)
{
    // The search and the application both index through these tables, so an engine lacking one of
    // them is treated as having no rules.
    return engine->nb_rules != 0 && engine->rule_fso != nullptr && engine->rule_starts != nullptr;
}

// The first relation of the type among ids (ended by QV_END_OF_LIST) whose far end is active.
uint32_t first_relation(const dl_tab *ids, uint32_t n, int32_t wanted, bool by_target, const tei *lattice)
{
    for (uint32_t i = 0; i < n; i++) {
        uint32_t source = 0, target = 0;
        int32_t type = 0;
        get_rel_info_tei(&source, &target, &type, get(ids, i), lattice);
        const tei_item *far = get_item_tei(lattice, by_target ? target : source);
        // Activity matters only when looking for a target. With by_target false, a source is
        // accepted whether it is active or not, as long as the item exists.
        if (type == wanted && far != nullptr && (far->active == 1 || !by_target))
            return by_target ? target : source;
    }
    return QV_NONE;
}

// Goes from word to tag to root: a POS relation starting at the word's item leads to an active
// tag, and a ROOT_POS relation ending at that tag leads back to the root. Words without an active
// tag keep the entries they had.
void record_word_tags(tei *lattice, lei_engine *scratch)
{
    dt_lent_dl ids(scratch->dt_engine);
    if (ids.item == nullptr)
        return;
    for (uint32_t w = 0; w < lattice->nb_words; w++) {
        const uint32_t word_item = get(lattice->word_items, w);
        uint32_t n = get_rel_start_at_tei(ids.item, word_item, lattice);
        const uint32_t tag = first_relation(ids.item, n, TEI_REL_POS, true, lattice);
        if (tag == QV_NONE)
            continue;
        set_at_dl_tab(lattice->word_tags, w, static_cast<int32_t>(get_item_tei(lattice, tag)->letter));
        // Reuses the id list and n, so the word's relations are gone from here on; tag was saved
        // before.
        n = get_rel_end_at_tei(ids.item, tag, lattice);
        const uint32_t root = first_relation(ids.item, n, TEI_REL_ROOT_POS, false, lattice);
        if (root != QV_NONE)
            set_at_dl_tab(lattice->word_roots, w, static_cast<int32_t>(get_item_tei(lattice, root)->letter));
    }
}

}  // namespace

uint32_t find_rule_matches_lei(rule_matches_lei *matches, tei *lattice, const lei *engine, lei_engine *scratch)
{
    if (matches == nullptr)
        return 0;
    // Done before the other checks, so that an early return leaves no matches of an earlier search
    // behind.
    clear_rule_matches_lei(matches);
    if (lattice == nullptr || engine == nullptr || scratch == nullptr || lattice->nb_words == 0 || !has_rules(engine))
        return 0;
    // Keys name item indices, which restart whenever the lattice is cleared.
    use_sentence_rule_matches_lei(matches, lattice->sentence_stamp);
    dt_lent_dl table(scratch->dt_engine);
    fso *rules = engine->rule_fso;
    fso_trans_iterator rule_it(rules);
    if (table.item == nullptr || !rule_it.ok())
        return 0;
    search_nodes nodes{table.item};
    for (uint32_t w = 0; w < lattice->nb_words; w++)
        search_from(matches, nodes, scratch->search_stack, rule_it, lattice, rules, w);
    // Matches whose keys were applied before are already dropped, so 0 means that nothing new is
    // left to apply.
    return matches->nb_matches;
}

// Carries out the operators of one match from left to right. Single weight operators let the scan
// go on, so several can act in one match and an adding operator may follow them; any other
// operator ends the match.
void apply_match_lei(tei *lattice, const lei *engine, const rule_matches_lei *matches, uint32_t match)
{
    uint32_t length = 0, rule = 0;
    get_info_rule_matches_lei(&length, &rule, match, matches);
    if (rule >= engine->nb_rules)
        return;
    // The elements of all rules lie in shared tables. Element p of this rule is at start + p,
    // while the items of the match are indexed by p alone.
    const uint32_t start = engine->rule_starts[rule];
    for (uint32_t p = 0; p < length; p++) {
        const uint32_t op = engine->element_ops[start + p];
        const uint32_t item = get_item_match_rule_matches_lei(match, p, matches);
        if (op == LEI_OP_NONE || is_marker(item))
            continue;
        switch (op) {
        case LEI_OP_ADD:
            add_over_one(lattice, engine, start + p, item);
            return;
        case LEI_OP_OPEN_ADD:
            add_over_span(lattice, engine, matches, match, start, p, length);
            return;
        case LEI_OP_ADDW:
            add_weight(lattice, engine, start + p, item);
            continue;
        case LEI_OP_OPEN_ADDW:
            // Each element up to and including the first closer adds its own weight to its own
            // item. Weights 2, 0 and 1 change the first and third items. With no closer, the span
            // runs to the end of the match.
            for (uint32_t q = p; q < length; q++) {
                add_weight(lattice, engine, start + q, get_item_match_rule_matches_lei(match, q, matches));
                if (q > p && engine->element_ops[start + q] == LEI_OP_CLOSE_ADDW)
                    break;
            }
            return;
        default:
            return;
        }
    }
}

int apply_lei(tei *lattice, const lei *engine, lei_engine *scratch)
{
    if (lattice == nullptr || engine == nullptr || scratch == nullptr || scratch->rule_matches == nullptr)
        return 0;
    rule_matches_lei *matches = scratch->rule_matches;
    FILE *out = qv_diag_stream(QV_DIAG_OUTPUT);
    // The bound is relative to the items present at the start, so a lattice rich in word readings
    // is not cut short. The cast makes the product 64 bits wide.
    const uint64_t limit =
        lattice->nb_items + static_cast<uint64_t>(LEI_TAG_MAX_RULE_ITEMS_PER_WORD) * (lattice->nb_words + 1);
    // Each round searches the whole lattice first and then applies what it found, so items added
    // in one round can be matched only in the next. Rules that only change weights end the loop by
    // themselves, since their keys are known in the following search.
    while (const uint32_t n = find_rule_matches_lei(matches, lattice, engine, scratch)) {
        for (uint32_t m = 0; m < n; m++) {
            uint32_t length = 0, rule = 0;
            get_info_rule_matches_lei(&length, &rule, m, matches);
            display_rule_trace_lei(out, rule, m, matches, engine, length);
            apply_match_lei(lattice, engine, matches, m);
        }
        // Needed because new items produce new keys: a rule that matches its own output would
        // never run dry. The test comes after a full round, so the count can pass the limit before
        // the loop stops. The items added so far are kept and the result is still 1.
        if (lattice->nb_items > limit) {
            QV_RAISE(QV_ERR_WARNING, "Grammar rules keep adding items over their own results: stopped at %u items.\n",
                     lattice->nb_items);
            break;
        }
    }
    return 1;
}

// The order matters: rules work on the items morpho_lei has put in the lattice, the best path is
// chosen after rules have added items and weights, and tags are read from the active items after
// that.
int tag_lei(tei *lattice, const lei *engine, lei_engine *scratch)
{
    if (lattice == nullptr || engine == nullptr || scratch == nullptr)
        return 0;
    morpho_lei(lattice, engine, scratch);
    display_tei_std(lattice);
    // The result is not checked: without match records no rules are applied, and tagging goes on
    // with the lattice as it is.
    apply_lei(lattice, engine, scratch);
    best_path_tei(lattice, scratch);
    record_word_tags(lattice, scratch);
    lattice->tagged = 1;
    return 1;
}

// Shows the rule as it is written, not the items it matched; the two unnamed parameters play no
// part.
void display_rule_trace_lei(FILE *stream, uint32_t rule, uint32_t /*match*/, const rule_matches_lei * /*matches*/,
                            const lei *engine, uint32_t length)
{
    if (stream == nullptr || engine == nullptr || rule >= engine->nb_rules)
        return;
    d_string *text = init_d_string(32);
    if (text == nullptr)
        return;
    fprintf(stream, "RULE %d MATCHED:\n", static_cast<int>(rule));
    const uint32_t start = engine->rule_starts[rule];
    // Takes the smaller of the two lengths, so the loop does not run into the elements of the next
    // rule.
    const uint32_t n = length < engine->rule_lengths[rule] ? length : engine->rule_lengths[rule];
    for (uint32_t p = 0; p < n; p++) {
        const uint32_t e = start + p;
        // An element prints as input, output, operator and weight. Input DET, output NP, operator
        // ADD and weight 3 give "DET/NP/[ADD]/3 "; a weight of 0 is left out.
        print_label(stream, text, engine, engine->element_inputs[e]);
        print_label(stream, text, engine, engine->element_outputs[e]);
        fputs(operator_text(engine->element_ops[e]), stream);
        if (const auto weight = static_cast<int32_t>(engine->element_weights[e]); weight != 0)
            fprintf(stream, "%d ", static_cast<int>(weight));
        else
            fputc(' ', stream);
    }
    fputc('\n', stream);
    free_d_string(text);
}
