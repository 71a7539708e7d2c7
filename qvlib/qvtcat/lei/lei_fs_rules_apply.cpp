// Rule search over the lattice: depth first over pairs (lattice state, rule state) from each
// place the start matcher lists, and the fact and argument items the matches give.
#include <algorithm>
#include <cstring>

#include "qvfs/core/fso.h"
#include "qvltk/fpat_words.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvstd/tables_2d.h"
#include "qvtcat/lei/lei_d.h"
#include "qvtcat/lei/lei_extract.h"
#include "qvtcat/lei/lei_fs_matches.h"
#include "qvtcat/tei/tei.h"
#include "qvtcat/tei/tei_fso.h"
#include "zade/dt_engine.h"
#include "zade/stacks.h"

namespace {

// A search node: where it stands and the transition that led to it.
enum node_field : uint32_t {
    N_STATE = 0,
    N_RULE = 1,
    N_DEPTH = 2,
    // A node number, not a pointer. Following it up to depth 0 gives back the whole path, so nodes
    // must stay in the table after they leave the stack.
    N_PARENT = 3,
    N_ITEM = 4,
    N_OUTPUT = 5,
    N_OP = 6,
    N_WEIGHT = 7,
    // The number of integers per node, hence the stride of the node table; it must stay last and
    // equal to the number of fields.
    N_WIDTH = 8,
};

uint32_t get(const dl_tab *t, uint32_t i)
{
    return static_cast<uint32_t>(get_at_dl_tab(t, i));
}

void put(dl_tab *t, uint32_t i, uint32_t v)
{
    set_at_dl_tab(t, i, static_cast<int32_t>(v));
}

// Nodes lie end to end in one flat table: field 2 of node 3 is at 3 * 8 + 2 = 26.
uint32_t field(const dl_tab *nodes, uint32_t node, uint32_t f)
{
    return get(nodes, node * N_WIDTH + f);
}

// Both parts are needed: the matcher lists the places to start from and the automaton is searched
// from there.
bool usable(const lei_fst_rules *rules)
{
    return rules != nullptr && rules->automaton != nullptr && rules->matcher != nullptr;
}

// Writes the path from the root to node as one match, unless it has no word span.
bool record_match(lei_fs_matches *matches, const dl_tab *nodes, uint32_t node, const tei *lattice)
{
    // Depth 0 is the root, reached when the rules' start state is itself final; no transition was
    // taken, so there is no item to take a span from.
    const uint32_t depth = field(nodes, node, N_DEPTH);
    if (depth == 0)
        return false;
    const uint32_t last_item = field(nodes, node, N_ITEM);
    // Climbs to the node at depth 1, whose item is the first of the path. At depth 1 that is the
    // node itself, and head and tail are the same item.
    uint32_t first = node;
    while (field(nodes, first, N_DEPTH) > 1)
        first = field(nodes, first, N_PARENT);
    const tei_item *head = get_item_tei(lattice, field(nodes, first, N_ITEM));
    const tei_item *tail = get_item_tei(lattice, last_item);
    // Only the two ends need an item. A marker in the middle of the path is recorded as a step
    // like the others.
    if (head == nullptr || tail == nullptr)
        return false;
    const uint32_t m = add_match_lei_fs_matches(matches);
    put(matches->lengths, m, depth);
    put(matches->starts, m, head->range->start.low);
    put(matches->ends, m, tail->range->end.low);
    // Walks from the last transition back to the first but writes each step at its own place, so
    // the row reads in text order: for depth 3 the offsets are 10, 5 and 0.
    for (uint32_t n = node, step = depth; step > 0; n = field(nodes, n, N_PARENT), step--) {
        const uint32_t at = (step - 1) * LEI_FS_STEP_WIDTH;
        const uint32_t values[LEI_FS_STEP_WIDTH] = {field(nodes, n, N_STATE), field(nodes, n, N_ITEM),
                                                    field(nodes, n, N_OUTPUT), field(nodes, n, N_OP),
                                                    field(nodes, n, N_WEIGHT)};
        for (uint32_t k = 0; k < LEI_FS_STEP_WIDTH; k++)
            set_at_dl2_tab(matches->steps, m, at + k, static_cast<int32_t>(values[k]));
    }
    return true;
}

}  // namespace

int comp_fpat_matches_hsort(const void *a, const void *b)
{
    uint32_t x = 0;
    uint32_t y = 0;
    // Copying the first four bytes avoids any demand on the type or alignment of the records
    // compared.
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    return x < y ? -1 : (x > y ? 1 : 0);
}

// Walks lattice and rules in step: a pair of states moves on when a lattice transition and a rule
// transition carry the same letter on band 0. Nodes are numbered in order of creation and the
// stack holds the numbers still to be expanded.
uint32_t find_matches_at_state_fso_rules_lei(lei_fs_matches *matches, uint32_t start, tei *lattice, const lei *engine,
                                             lei_engine *scratch)
{
    if (matches == nullptr || engine == nullptr || !usable(engine->fst_rules))
        return 0;
    fso *rules = engine->fst_rules->automaton;
    fso *view = lattice->graph_fso;
    // The view keeps its own state count, which has to be brought up to that of the graph before
    // the search reads it.
    view->nb_states = lattice->graph->nb_states;
    if (start >= lattice->graph->nb_states)
        return 0;
    dt_lent_dl nodes(scratch->dt_engine);
    lstack *stack = scratch->search_stack;
    fso_trans_iterator lattice_it(view);
    fso_trans_iterator rule_it(rules);
    if (nodes.item == nullptr || stack == nullptr || !lattice_it.ok() || !rule_it.ok())
        return 0;
    // The stack is shared scratch, so entries left from another use must not be taken for nodes.
    clear_lstack(stack);
    // The search starts in rule state 0. The root has no parent, item or outputs.
    const uint32_t root[N_WIDTH] = {start, 0, 0, QV_NONE, QV_NONE, QV_NONE, QV_NONE, 0};
    for (uint32_t k = 0; k < N_WIDTH; k++)
        put(nodes.item, k, root[k]);
    uint32_t nb_nodes = 1;
    push_lstack(stack, 0);
    uint32_t found = 0;
    while (eolstack(stack) == 0) {
        const auto node = static_cast<uint32_t>(pop_lstack(stack));
        const uint32_t state = field(nodes.item, node, N_STATE);
        const uint32_t rule_state = field(nodes.item, node, N_RULE);
        const uint32_t depth = field(nodes.item, node, N_DEPTH);
        // A final state does not end the path: the match is recorded and the node is expanded all
        // the same, so a longer match with the same beginning is found as well.
        if (rules->slots.stateType(rules, rule_state) != 0 && record_match(matches, nodes.item, node, lattice))
            found++;
        for (void *c = lattice_it.first(state); c != nullptr; c = lattice_it.next()) {
            const uint32_t letter = view->slots.labelX(view, c, 0);
            const uint32_t item = view->slots.labelX(view, c, 1);
            const uint32_t arrival = view->slots.arrStateX(view, c);
            // Several rule transitions may read the same letter, and each gives a child of its
            // own. Once the bound is reached no child is added, but nodes already on the stack are
            // still popped and can still give matches.
            for (void *r = rules->slots.firstTransLetX(rules, rule_it.get(), rule_state, letter, 0); r != nullptr;
                 r = rules->slots.nextTransLetX(rules, rule_it.get(), letter, 0)) {
                // Past the bound the search stops growing; what it found stays.
                if (nb_nodes >= LEI_MAX_SEARCH_NODES)
                    break;
                // The arrival state and item come from the lattice, the rule state and the labels
                // of bands 1 to 3 from the rules.
                const uint32_t child[N_WIDTH] = {arrival,
                                                 rules->slots.arrStateX(rules, r),
                                                 depth + 1,
                                                 node,
                                                 item,
                                                 rules->slots.labelX(rules, r, 1),
                                                 rules->slots.labelX(rules, r, 2),
                                                 rules->slots.labelX(rules, r, 3)};
                for (uint32_t k = 0; k < N_WIDTH; k++)
                    put(nodes.item, nb_nodes * N_WIDTH + k, child[k]);
                push_lstack(stack, static_cast<int32_t>(nb_nodes++));
            }
        }
    }
    return found;
}

uint32_t find_matches_fso_rules_lei(lei_fs_matches *matches, tei *lattice, const lei *engine, lei_engine *scratch)
{
    // Comes before the checks, so that an engine without usable rules leaves an empty list and not
    // the matches of the previous member.
    clear_lei_fs_matches(matches);
    if (matches == nullptr || engine == nullptr || !usable(engine->fst_rules) || lattice->graph->nb_states == 0)
        return 0;
    dt_lent_dl occ(scratch->dt_engine);
    dt_lent_dl starts(scratch->dt_engine);
    dt_lent_ds text(scratch->dt_engine);
    if (occ.item == nullptr || starts.item == nullptr)
        return 0;
    fso *view = lattice->graph_fso;
    view->nb_states = lattice->graph->nb_states;
    // The matcher writes two integers per occurrence, and the loop below reads only the first, the
    // start state.
    const uint32_t pairs = match_fso_fpat(occ.item, text.item, view, engine->fst_rules->matcher, 1);
    uint32_t nb_starts = 0;
    for (uint32_t p = 0; p < pairs; p++)
        if (uint32_t s = get(occ.item, 2 * p); s != QV_NONE)
            put(starts.item, nb_starts++, s);
    // States are below QV_NONE, so the signed order of the stored values is theirs.
    int32_t *first = starts.item->values;
    // Sorting brings equal states together so that unique can drop the repeats: 7, 3, 7 becomes 3,
    // 7, and state 7 is searched once.
    std::sort(first, first + nb_starts);
    const int32_t *last = std::unique(first, first + nb_starts);
    for (const int32_t *s = first; s != last; s++)
        find_matches_at_state_fso_rules_lei(matches, static_cast<uint32_t>(*s), lattice, engine, scratch);
    return matches->nb_matches;
}

// All matches are gathered before the first item is added, since adding items changes the lattice
// being searched. Each match gives one fact item, and each of its steps that carries an argument
// gives one argument item.
int apply_fso_rules_lei(tei *lattice, const lei *engine, int32_t member, lei_engine *scratch)
{
    lei_fs_matches *matches = scratch->fs_matches;
    // A count above zero also proves that engine and its rules are not null, which the code below
    // relies on.
    if (matches == nullptr || find_matches_fso_rules_lei(matches, lattice, engine, scratch) == 0)
        return 1;
    const lei_fst_rules *rules = engine->fst_rules;
    for (uint32_t m = 0; m < matches->nb_matches; m++) {
        tei_item *fact = get_new_item_tei(lattice);
        if (fact == nullptr)
            return 1;
        fact->kind = TEI_ITEM_FACT;
        fact->weight = 1000;
        fact->member = member;
        // The fact covers everything from the first item of the path to the last, including words
        // that belong to no argument.
        set_simple_range_tei_item_range(fact->range, get(matches->starts, m), get(matches->ends, m));
        add_item_tei(lattice, fact);
        // The first step that yields an argument also names the predicate of the fact; later steps
        // only add arguments.
        bool first = true;
        const uint32_t length = get_length_lei_fs_matches(matches, m);
        for (uint32_t step = 0; step < length; step++) {
            const uint32_t item = get_step_lei_fs_matches(matches, m, step, LEI_FS_ITEM);
            const tei_item *found_on = get_item_tei(lattice, item);
            uint32_t concept_letter = 0;
            uint32_t position = 0;
            uint32_t predicate_letter = 0;
            uint32_t predicate = 0;
            // Steps skipped here are markers, which have no item, steps with another operator, and
            // outputs without a description in the rule tables.
            if (found_on == nullptr || get_step_lei_fs_matches(matches, m, step, LEI_FS_OP) != LEI_OP_ADD_FACTI ||
                get_output_info_lei_fst_rules(&concept_letter, &position, &predicate_letter, &predicate,
                                              get_step_lei_fs_matches(matches, m, step, LEI_FS_OUTPUT),
                                              rules) == 0)
                continue;
            if (first) {
                fact->letter = predicate_letter;
                fact->predicate_letter = predicate_letter;
                fact->predicate = predicate;
                fact->member = member;
                first = false;
            }
            tei_item *argument = get_new_item_tei(lattice);
            if (argument == nullptr)
                return 1;
            argument->kind = TEI_ITEM_ARGUMENT;
            // The argument takes the words of the item matched at this step, not those of the
            // whole fact.
            cp_range_tei_item_range(argument->range, found_on->range);
            argument->letter = concept_letter;
            argument->weight = static_cast<int32_t>(get_step_lei_fs_matches(matches, m, step, LEI_FS_WEIGHT));
            argument->arg_position = static_cast<int32_t>(position);
            add_item_tei(lattice, argument);
            // Gives the chain fact, argument, matched item. Only the second relation starts at the
            // fact, and that is the one add_arguments follows. Both use item indexes, so they come
            // after add_item_tei.
            add_rel_tei(lattice, TEI_REL_FACT, argument->index, item);
            add_rel_tei(lattice, TEI_REL_FACT, fact->index, argument->index);
        }
    }
    return 1;
}
