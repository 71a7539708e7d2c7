/*
 * Keeps a lattice over one chunk of text: items span word positions, and each item also becomes an
 * edge of a graph whose states stand for those positions. An item is first taken from the
 * lattice's pool and filled in by the caller, then added, which enters it in the graph, in its
 * label's list and in the list of each position it touches. Searches walk either the graph's edges
 * or those lists, depending on the state they are given, and keep their place in a caller's
 * cursor. Clearing empties the lattice for the next chunk but keeps objects and room, so item ids
 * and pointers do not outlive it.
 */
#include "qvkowa/ti/ti.h"

#include <algorithm>

#include "qvfs/alph/alph_set.h"
#include "qvkowa/li/li_context.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvtcat/lei/lei_d.h"
#include "zade/alph_o.h"

namespace {

constexpr const char *kModule = "VXQV.qvkowa.ti.ti";
constexpr uint32_t RUNTIME_ALPH_BUCKETS = 1000;
constexpr uint32_t WORD_ROOM = 1024;
constexpr uint32_t ITEM_ROOM = 1000;
constexpr uint32_t GRAPH_ROOM = 100;
constexpr uint32_t EDGE_ROOM = 10000;

// Offsets of the fields inside one edge. The order must match the six values that
// add_item_ti_graph appends.
enum edge_field : uint32_t { E_FROM, E_TO, E_PREV, E_NEXT, E_ITEM, E_LABEL };

// An edge is named by the offset of its first field in the flat edges array, not by a running
// number.
uint32_t edge_at(const ti *l, uint32_t edge, edge_field f) { return l->graph.edges[edge + f]; }

// Never shrinks, so tables keep entries from earlier chunks until something resets them. New
// entries are zero or empty, which is why tables whose empty mark is TI_NONE are resized by hand
// instead.
template <class T> void grow_to(std::vector<T> &v, size_t n)
{
    if (v.size() < n)
        v.resize(n);
}

// Ids of one index list; erasing keeps the others' order.
bool erase_id(std::vector<uint32_t> &list, uint32_t id)
{
    auto it = std::find(list.begin(), list.end(), id);
    if (it == list.end())
        return false;
    list.erase(it);
    return true;
}

const ti_item *item_of(const ti *l, uint32_t id) { return id < l->nb_items ? l->items[id].get() : nullptr; }

// Length in positions: an item [2-5] has span 3. An unknown id counts as 0, so it cannot beat an
// item that has a length.
uint32_t span_of(const ti *l, uint32_t id)
{
    const ti_item *it = item_of(l, id);
    return it == nullptr ? 0 : it->end - it->start;
}

// The end of the set's first alphabet is taken as its size, since that alphabet's labels come
// first. A set without alphabets gives 0.
uint32_t primary_size(alph_o *shell)
{
    const alph_set *set = static_cast<const alph_set *>(shell->object);
    return set->nb_alphs > 0 ? static_cast<uint32_t>(get_at_dl_tab(set->ends, 0)) : 0;
}

// alphabet_size and present_marks must change together: mark_label_present_ti checks a label
// against the size only and then indexes the marks.
void record_alphabet_size(ti *l)
{
    l->alphabet_size = primary_size(l->alphabet);
    grow_to(l->present_marks, l->alphabet_size);
}

// A chunk of L bytes holds at most L words, so no position of its items lies past L (or its
// word count); the tables' first room is always allowed so a lattice can be used before it is
// filled. A position further out is a caller's fault and would grow every table to match.
bool position_in_reach(const ti *l, uint32_t position)
{
    // With 5 words and 20 bytes of text the reach is 1024, so position 1024 passes and 1025 does
    // not. With 3000 bytes of text it is 3000.
    size_t reach = std::max<size_t>({l->nb_words, l->text.size(), WORD_ROOM});
    return position <= reach;
}

// The line reported is the one in this helper, so the function name passed in is what tells the
// callers apart.
void raise_out_of_reach(const char *function)
{
    QV_RAISE_AT(kModule, __LINE__, function, "Item position beyond the chunk in TI");
}

bool label_in_reach(const ti *l, uint32_t label)
{
    // Without an alphabet, or when its count is QV_NONE, labels below WORD_ROOM still pass.
    uint32_t letters = l->alphabet == nullptr ? 0 : nbStrings_alph_o(l->alphabet);
    return label < std::max<uint32_t>(letters == QV_NONE ? 0 : letters, WORD_ROOM);
}

// Positions may be past the filled words (items made by rules over later positions).
void ensure_position(ti *l, uint32_t position)
{
    // Filled with TI_NONE and not through grow_to, because 0 is a valid state number and would tie
    // every new position to the first state.
    if (l->position_state.size() <= position) {
        l->position_state.resize(position + 1, TI_NONE);
    }
    grow_to(l->position_items, position + 1);
    grow_to(l->no_break, position + 1);
}

// States are made on first use, so a position that no item starts or ends at has none. Callers
// check the reach beforehand; past it no state is made and the result is TI_NONE.
uint32_t state_of(ti *l, uint32_t position)
{
    ensure_position(l, position);
    if (l->position_state[position] == TI_NONE)
        add_primary_state_ti_graph(l, position);
    return l->position_state[position];
}

// Cursor walk over a state's edges from `edge` on, returning the first with the label (or any
// label when label is TI_NONE) and, when start is not TI_NONE, that start.
uint32_t scan_edges(const ti *l, ti_item_iterator *c, uint32_t edge, uint32_t label, uint32_t start)
{
    // The filters are tested while following E_NEXT, so the edges come in the order in which they
    // were added to the state.
    for (; edge != TI_NONE; edge = edge_at(l, edge, E_NEXT)) {
        if (label != TI_NONE && edge_at(l, edge, E_LABEL) != label)
            continue;
        uint32_t id = edge_at(l, edge, E_ITEM);
        if (start != TI_NONE && l->items[id]->start != start)
            continue;
        c->edge = edge;
        c->item = id;
        c->target = edge_at(l, edge, E_TO);
        return id;
    }
    // An edge of TI_NONE marks the cursor as finished, and the next_ functions test it before they
    // read the edge again.
    c->edge = TI_NONE;
    return TI_NONE;
}

uint32_t first_edge_of_state(const ti *l, uint32_t state)
{
    return state < l->graph.nb_states ? l->graph.first_edge[state] : TI_NONE;
}

// Mode 2: the edges leaving the targets of after_item's edges, from edge_index on.
uint32_t scan_after(const ti *l, ti_item_iterator *c, uint32_t edge, uint32_t label, uint32_t start)
{
    const std::vector<uint32_t> &own = l->item_edges[c->after_item];
    while (c->edge_index < own.size()) {
        uint32_t id = scan_edges(l, c, edge, label, start);
        if (id != TI_NONE)
            return id;
        // The current target has no more matches, so the walk goes on with the first edge of the
        // next target. When the item has no further edge, the loop ends with the cursor's edge at
        // TI_NONE.
        if (++c->edge_index < own.size())
            edge = first_edge_of_state(l, edge_at(l, own[c->edge_index], E_TO));
    }
    return TI_NONE;
}

// Mode 3 with a start position: the shorter of the label's list and the position's list.
uint32_t scan_cleared(const ti *l, ti_item_iterator *c)
{
    const std::vector<uint32_t> &by_label = l->label_items[c->label];
    // position_index doubles as the switch between the two lists: first_with sets it to 0 only
    // when the position's list is to be walked.
    if (c->position_index != TI_NONE) {
        const std::vector<uint32_t> &touching = l->position_items[c->start];
        for (; c->position_index < touching.size(); ++c->position_index) {
            const ti_item *it = l->items[touching[c->position_index]].get();
            // The position's list holds every item that touches the position, also those that
            // began earlier, so the start has to be compared too.
            if (it->label == c->label && it->start == c->start)
                return c->item = it->id;
        }
        return TI_NONE;
    }
    for (; c->label_index < by_label.size(); ++c->label_index) {
        const ti_item *it = l->items[by_label[c->label_index]].get();
        if (c->start == TI_NONE || it->start == c->start)
            return c->item = it->id;
    }
    return TI_NONE;
}

// The state picks the mode: a graph state comes first, then the last item, and with neither the
// index lists are used. The cursor is rewritten whole, so one cursor can serve several searches in
// turn, but not two at once.
uint32_t first_with(const ti *l, ti_item_iterator *c, const ti_state *s, uint32_t label, uint32_t start)
{
    *c = {TI_NONE, label, TI_NONE, TI_NONE, TI_NONE, TI_NONE, 0, 0, 0, start, TI_NONE};
    if (s->graph_state != TI_NONE) {
        c->graph_state = s->graph_state;
        return scan_edges(l, c, first_edge_of_state(l, s->graph_state), label, start);
    }
    if (s->last_item != TI_NONE) {
        // An item that was never added or has been removed has no edges, so nothing can follow it.
        if (item_of(l, s->last_item) == nullptr || l->item_edges[s->last_item].empty())
            return TI_NONE;
        c->after_item = s->last_item;
        return scan_after(l, c, first_edge_of_state(l, edge_at(l, l->item_edges[s->last_item][0], E_TO)), label,
                          start);
    }
    if (label >= l->label_items.size() || l->label_items[label].empty())
        return TI_NONE;
    if (start != TI_NONE) {
        if (start >= l->position_items.size() || l->position_items[start].empty())
            return TI_NONE;
        // If 3 items touch the position and 50 carry the label, the 3 are walked. On a tie the
        // label's list is used.
        if (l->position_items[start].size() < l->label_items[label].size())
            c->position_index = 0;
    }
    return scan_cleared(l, c);
}

// Takes the mode from the cursor and not from a state, so the cursor must come from first_with.
// The graph modes use the start passed in, the list mode the one kept in the cursor.
uint32_t next_with(const ti *l, ti_item_iterator *c, uint32_t start)
{
    if (c->graph_state != TI_NONE)
        return c->edge == TI_NONE ? TI_NONE : scan_edges(l, c, edge_at(l, c->edge, E_NEXT), c->label, start);
    if (c->after_item != TI_NONE) {
        if (c->edge == TI_NONE)
            return TI_NONE;
        return scan_after(l, c, edge_at(l, c->edge, E_NEXT), c->label, start);
    }
    if (c->label >= l->label_items.size())
        return TI_NONE;
    // The index still stands on the item returned last; without this step the same item would be
    // found again.
    if (c->position_index != TI_NONE)
        ++c->position_index;
    else
        ++c->label_index;
    return scan_cleared(l, c);
}

}  // namespace

// ---------------------------------------------------------------- life cycle

ti *init_ti()
{
    ti *l = new ti{};
    l->words.reserve(WORD_ROOM);
    for (auto *v : {&l->word_sentence, &l->word_paragraph, &l->word_start, &l->word_end, &l->word_token_type,
                    &l->word_label, &l->word_cis_label})
        v->reserve(WORD_ROOM);
    l->items.reserve(ITEM_ROOM);
    l->deleted.reserve(ITEM_ROOM);
    l->values.reserve(ITEM_ROOM);
    l->label_items.reserve(WORD_ROOM);
    l->position_items.reserve(WORD_ROOM);
    init_ti_graph(&l->graph);
    // TI_NONE means that no character has been mapped yet; 0 would claim that the first one had
    // been.
    l->last_mapped_char = TI_NONE;
    return l;
}

// rm_ti acts only when it is given this same owner, and sync_alph_ti compares it with the owner of
// the alphabet it gets.
void set_threadid_ti(ti *lattice, int32_t owner)
{
    if (lattice != nullptr)
        lattice->owner = owner;
}

// With a count of 2 or more only the count drops; at 1 or 0 the lattice is destroyed. A null
// lattice or another owner leaves everything untouched.
void rm_ti(ti *lattice, const li *, int32_t owner)
{
    if (lattice == nullptr || lattice->owner != owner)
        return;
    if (lattice->count >= 2) {
        --lattice->count;
        return;
    }
    // The handlers receive the lattice itself, so they run while it is still whole, before the
    // alphabet, the graph and the object go. Each one is optional.
    if (lattice->free_taggers != nullptr)
        lattice->free_taggers(lattice);
    if (lattice->clear_xml != nullptr)
        lattice->clear_xml(lattice);
    if (lattice->free_relations != nullptr)
        lattice->free_relations(lattice);
    if (lattice->free_rule_pairs != nullptr)
        lattice->free_rule_pairs(lattice);
    if (lattice->alphabet != nullptr)
        rm_alph_o(lattice->alphabet, 0);
    free_ti_graph(&lattice->graph);
    delete lattice;
}

// The item objects stay in the pool and only nb_items returns to 0, so get_ti_item hands the same
// objects out again. Pointers kept from the previous chunk would then show new items.
void clear_ti(ti *lattice)
{
    ti *l = lattice;
    l->text.clear();
    l->nb_words = 0;
    l->last_level_mark = 0;
    if (l->clear_taggers != nullptr)
        l->clear_taggers(l);
    // Only the labels listed as present are unmarked, which spares a pass over the whole alphabet.
    // This must come before the list is cleared, or the marks would stay set and those labels
    // would never be listed again.
    for (uint32_t label : l->present)
        if (label < l->present_marks.size())
            l->present_marks[label] = 0;
    l->present.clear();
    l->nb_present = 0;
    clear_ti_graph(&l->graph);
    l->words.clear();
    l->nb_items = 0;
    // The index lists keep their room; only their lengths go back to 0.
    for (auto &v : l->label_items)
        v.clear();
    for (auto &v : l->item_edges)
        v.clear();
    for (auto &v : l->position_items)
        v.clear();
    // Goes together with clearing the graph: an old state number would point into emptied arrays,
    // or later at another position's state.
    std::fill(l->position_state.begin(), l->position_state.end(), TI_NONE);
    std::fill(l->no_break.begin(), l->no_break.end(), 0);
    std::fill(l->item_slot.begin(), l->item_slot.end(), 0);
    l->nb_slots = 0;
    l->nb_values = 0;
    l->reported_facts.clear();
    l->info_strings.clear();
    if (l->rule_pairs != nullptr && l->clear_rule_pairs != nullptr)
        l->clear_rule_pairs(l);
    if (l->relations != nullptr && l->clear_relations != nullptr)
        l->clear_relations(l);
    // A new chunk maps its characters from its own first one.
    l->last_mapped_char = TI_NONE;
}

// Once text_to_doc_pos is empty, to_document returns positions unchanged, as for plain text. The
// handler runs first, while the tables are still filled.
int clear_xml_field_info_li_ti(ti *lattice)
{
    if (lattice->clear_xml != nullptr)
        lattice->clear_xml(lattice);
    lattice->text_to_doc_pos.clear();
    lattice->field_positions.clear();
    lattice->field_to_text_pos.clear();
    lattice->field_spans.clear();
    lattice->field_first_span.clear();
    lattice->field_span_count.clear();
    lattice->nb_xml_fields = 0;
    return 1;
}

// A null text counts as empty. The length of the text also widens the range of positions that
// position_in_reach accepts.
void set_input_string_ti(ti *lattice, const char *text) { lattice->text = text == nullptr ? "" : text; }

// Returns 1 when the set has just been made or already has this primary alphabet. A 0 stands for a
// failure but also for a primary that was just replaced.
int sync_alph_ti(ti *lattice, alph_o *alphabet)
{
    if (lattice->alphabet == nullptr) {
        alph_o *shell = init_lattice_alph_set_lei(alphabet, RUNTIME_ALPH_BUCKETS);
        if (shell == nullptr)
            return 0;
        if (shell->owner == lattice->owner)
            add_count_alph_o(shell);
        lattice->alphabet = shell;
        record_alphabet_size(lattice);
        return 1;
    }
    if (get_object_type_alph_o(lattice->alphabet) != ALPH_SET) {
        QV_RAISE_AT(kModule, __LINE__, "sync_alph_ti", "Incorrect alphabet type in TI");
        return 0;
    }
    alph_set *set = static_cast<alph_set *>(lattice->alphabet->object);
    if (primary_of_alph_set_lei(lattice->alphabet) == alphabet) {
        reset_last_alph_alph_set(set);
        return 1;
    }
    set_primary_alph_alph_set(set, alphabet);
    reset_last_alph_alph_set(set);
    // The new primary may have another size, and later marks are checked against it.
    record_alphabet_size(lattice);
    return 0;
}

// Labels at or past the primary alphabet's size are ignored, and a label marked twice is listed
// once. The list thus keeps the order in which labels were first marked.
void mark_label_present_ti(ti *lattice, uint32_t label)
{
    if (label >= lattice->alphabet_size || lattice->present_marks[label] != 0)
        return;
    lattice->present_marks[label] = 1;
    lattice->present.push_back(label);
    ++lattice->nb_present;
}

// A label past the primary alphabet is returned but not listed as present. QV_NONE from the
// alphabet is passed on as it is.
uint32_t label_of_string_ti(ti *lattice, const char *text)
{
    uint32_t label = inAddString_alph_o(lattice->alphabet, text);
    if (label != QV_NONE)
        mark_label_present_ti(lattice, label);
    return label;
}

// ---------------------------------------------------------------- items

ti_item *get_ti_item(ti *lattice)
{
    // The lattice keeps ownership of the item. Until add_item_ti accepts it, it has an id but is
    // in no list and no graph, so searches do not find it.
    ti *l = lattice;
    uint32_t id = l->nb_items;
    // After clear_ti the pool is larger than nb_items, and existing objects are reused before new
    // ones are made. Each object is held by its own pointer, so growing the pool does not move
    // items already handed out.
    if (id == l->items.size())
        l->items.push_back(std::make_unique<ti_item>());
    // The tables indexed by item id must cover the new id before it is used; other code indexes
    // them without a check.
    grow_to(l->deleted, id + 1);
    grow_to(l->item_edges, id + 1);
    grow_to(l->item_slot, id + 1);
    ti_item *item = l->items[id].get();
    *item = ti_item{};
    item->id = id;
    item->info = TI_NONE;
    l->deleted[id] = 0;
    l->item_edges[id].clear();
    l->item_slot[id] = 0;
    ++l->nb_items;
    return item;
}

// Returns 1 only if the item is now in the graph and the lists. It must come from get_ti_item of
// this same lattice, which the pointer comparison below checks. A removed item may be added again
// and then goes to the end of its lists.
int add_item_ti(ti *lattice, ti_item *item)
{
    ti *l = lattice;
    // Positions are bounded by the lattice's reach: a corrupt item must not make tables of 4G entries.
    if (item->start == TI_NONE || item->end == TI_NONE || item->start > item->end || item->id >= l->nb_items ||
        l->items[item->id].get() != item)
        return 0;
    if (!position_in_reach(l, item->end)) {
        raise_out_of_reach("add_item_ti");
        return 0;
    }
    // A label past the alphabet (a failed look-up's 100000000) would grow the per-label table to match.
    if (!label_in_reach(l, item->label)) {
        QV_RAISE_AT(kModule, __LINE__, "add_item_ti", "Item label outside the alphabet of TI");
        return 0;
    }
    // Adding a live item again would leave its first edge linked after a removal.
    if (item->in_lattice == 1 && l->deleted[item->id] == 0)
        return 0;
    // Only the two ends are tested. With position 3 marked, an item [3-5] is refused, while [2-4]
    // passes over it and is accepted.
    if ((item->start < l->no_break.size() && l->no_break[item->start] != 0) ||
        (item->end < l->no_break.size() && l->no_break[item->end] != 0))
        return 0;
    item->in_lattice = 1;
    l->deleted[item->id] = 0;
    // Must come before the position lists are filled: making the state for the item's end grows
    // position_items far enough for the loop below.
    add_item_ti_graph(l, item);
    grow_to(l->label_items, static_cast<size_t>(item->label) + 1);
    l->label_items[item->label].push_back(item->id);
    // Both ends are included, so an item [2-4] is listed under 2, 3 and 4. remove_item_ti walks
    // the same range.
    for (uint32_t p = item->start; p <= item->end; ++p)
        l->position_items[p].push_back(item->id);
    if (l->relations != nullptr && l->reset_item_relations != nullptr)
        l->reset_item_relations(l, item->id);
    return 1;
}

// Two items are the same when label, start, end and priority agree. The id of the one already
// there is then returned, and the item passed in stays out of the lists.
uint32_t add_item_if_missing_ti(ti *lattice, ti_item *item)
{
    if (item->start < lattice->position_items.size())
        for (uint32_t id : lattice->position_items[item->start]) {
            const ti_item *o = lattice->items[id].get();
            if (o->label == item->label && o->start == item->start && o->end == item->end &&
                o->priority == item->priority)
                return id;
        }
    add_item_ti(lattice, item);
    return item->id;
}

// Gives any item handed out since the last clear, also one that was removed or not yet added. An
// id past them gives null.
ti_item *get_item_at_ti(const ti *lattice, uint32_t id)
{
    return id < lattice->nb_items ? lattice->items[id].get() : nullptr;
}

void remove_item_ti(ti *lattice, uint32_t id)
{
    ti *l = lattice;
    ti_item *item = get_item_at_ti(l, id);
    // Taking the id out of the label's list is also the test that the item is live. A second
    // removal stops here, so the state's out degree does not drop twice.
    if (item == nullptr || item->in_lattice == 0 || item->label >= l->label_items.size() ||
        !erase_id(l->label_items[item->label], id))
        return;
    for (uint32_t p = item->start; p <= item->end && p < l->position_items.size(); ++p)
        if (!erase_id(l->position_items[p], id))
            break;
    remove_item_ti_graph(l, item);
    // The object, its id and in_lattice stay as they are. This mark alone lets add_item_ti take
    // the item again and makes display_ti flag it.
    l->deleted[id] = 1;
}

// Removed items still count, because remove_item_ti leaves nb_items alone.
int assert_ti(const ti *lattice)
{
    if (lattice->nb_items < lattice->nb_words)
        QV_RAISE_AT(kModule, __LINE__, "assert_ti", "Insufficient number of items in TI");
    return 1;
}

// ---------------------------------------------------------------- iteration

void clear_ti_state(ti_state *state) { *state = {TI_NONE, TI_NONE}; }

uint32_t first_item_with_label_ti(const ti *lattice, ti_item_iterator *cursor, const ti_state *state, uint32_t label)
{
    return first_with(lattice, cursor, state, label, TI_NONE);
}

uint32_t next_item_with_label_ti(const ti *lattice, ti_item_iterator *cursor)
{
    return next_with(lattice, cursor, TI_NONE);
}

uint32_t first_item_with_label_and_start_pos_ti(const ti *lattice, ti_item_iterator *cursor, const ti_state *state,
                                                uint32_t label, uint32_t position)
{
    return first_with(lattice, cursor, state, label, position);
}

// The position is the one that the first call stored in the cursor, so it need not be passed
// again.
uint32_t next_item_with_label_and_start_pos_ti(const ti *lattice, ti_item_iterator *cursor)
{
    return next_with(lattice, cursor, cursor->start);
}

// Looks only at the graph state; the state's last_item plays no part here.
uint32_t first_item_ti(const ti *lattice, ti_item_iterator *cursor, const ti_state *state)
{
    *cursor = {TI_NONE, TI_NONE, state->graph_state, TI_NONE, TI_NONE, TI_NONE, 0, 0, 0, TI_NONE, TI_NONE};
    return scan_edges(lattice, cursor, first_edge_of_state(lattice, state->graph_state), TI_NONE, TI_NONE);
}

uint32_t next_item_ti(const ti *lattice, ti_item_iterator *cursor)
{
    if (cursor->edge == TI_NONE)
        return TI_NONE;
    return scan_edges(lattice, cursor, edge_at(lattice, cursor->edge, E_NEXT), TI_NONE, TI_NONE);
}

// Uses nothing of the cursor but present_index, and gives labels in the order in which they were
// first marked.
uint32_t first_label_ti(const ti *lattice, ti_item_iterator *cursor)
{
    cursor->present_index = 0;
    return lattice->present.empty() ? TI_NONE : lattice->present[0];
}

uint32_t next_label_ti(const ti *lattice, ti_item_iterator *cursor)
{
    uint32_t next = cursor->present_index + 1;
    // present_index stays on the last label, so further calls keep returning TI_NONE.
    if (next >= lattice->present.size())
        return TI_NONE;
    cursor->present_index = next;
    return lattice->present[next];
}

// Without a graph state the answer is the number of words; a state number that does not exist
// gives 0.
uint32_t out_degree_ti(const ti_state *state, const ti *lattice)
{
    if (state->graph_state == TI_NONE)
        return lattice->nb_words;
    return state->graph_state < lattice->graph.nb_states ? lattice->graph.out_degree[state->graph_state] : 0;
}

// The count is known only for the lattice as a whole; at a graph state the answer is TI_NONE.
// nb_items_at_ti_state is the reverse.
uint32_t nb_labels_at_ti_state(const ti *lattice, const ti_state *state)
{
    return state->graph_state == TI_NONE ? lattice->nb_present : TI_NONE;
}

uint32_t nb_items_at_ti_state(const ti *lattice, const ti_state *state)
{
    if (state->graph_state == TI_NONE)
        return TI_NONE;
    return state->graph_state < lattice->graph.nb_states ? lattice->graph.out_degree[state->graph_state] : 0;
}

// Type 1 takes the longer item, type 2 the higher priority and then the longer, and other types
// keep a. If a has priority 1 and span 4 and b has priority 3 and span 1, type 2 gives b and the
// others a.
uint32_t get_item_id_by_match_type_ti(uint32_t a, uint32_t b, const li_context *context, const ti *lattice)
{
    if (context->match_type == 1)
        return get_longest_item_id_ti(a, b, lattice);
    if (context->match_type == 2) {
        const ti_item *x = item_of(lattice, a);
        const ti_item *y = item_of(lattice, b);
        if (x != nullptr && y != nullptr && x->priority != y->priority)
            return y->priority > x->priority ? b : a;
        return get_longest_item_id_ti(a, b, lattice);
    }
    return a;
}

// The comparison is strict, so a is kept when both are equally long.
uint32_t get_longest_item_id_ti(uint32_t a, uint32_t b, const ti *lattice)
{
    return span_of(lattice, b) > span_of(lattice, a) ? b : a;
}

// ---------------------------------------------------------------- words and characters

uint32_t get_word_start_ti(uint32_t word, const ti *lattice)
{
    return word < lattice->word_start.size() ? lattice->word_start[word] : TI_NONE;
}

uint32_t get_word_end_ti(uint32_t word, const ti *lattice)
{
    return word < lattice->word_end.size() ? lattice->word_end[word] : TI_NONE;
}

// Both ends are inclusive and a last past the text is cut back. From "abcdef" with 2 and 10, stop
// becomes 5 and the result is "cdef". On failure the output is left empty.
int get_string_atpos_ti(std::string *out, uint32_t first, uint32_t last, const ti *lattice)
{
    out->clear();
    if (last < first || first >= lattice->text.size())
        return 0;
    uint32_t stop = std::min<uint32_t>(last, static_cast<uint32_t>(lattice->text.size()) - 1);
    out->assign(lattice->text, first, stop - first + 1);
    return 1;
}

// Here end is exclusive and counts words: 2 and 4 take the text from the start of word 2 to the
// end of word 3. Zero is tested first because end - 1 would wrap around.
int get_string_at_word_pos_ti(std::string *out, uint32_t start, uint32_t end, const ti *lattice)
{
    if (end == 0 || start >= lattice->word_start.size() || end - 1 >= lattice->word_end.size()) {
        out->clear();
        return 0;
    }
    return get_string_atpos_ti(out, lattice->word_start[start], lattice->word_end[end - 1], lattice);
}

namespace {
uint32_t to_document(const ti *l, uint32_t p)
{
    // The map exists only for XML input (emptied with the XML field information), also when
    // the rule set names no fields.
    if (l->text_to_doc_pos.empty())
        return p;
    // Once there is a map, a position beyond it has no place in the document.
    return p < l->text_to_doc_pos.size() ? l->text_to_doc_pos[p] : TI_NONE;
}
}  // namespace

// Word offsets count from the start of the chunk. With chunk_start 1000 and a word starting at 12,
// the result is 1012, or what the map holds for 1012.
uint32_t get_absolute_char_start_pos_ti(uint32_t word, const ti *lattice)
{
    uint32_t c = get_word_start_ti(word, lattice);
    return c == TI_NONE ? TI_NONE : to_document(lattice, lattice->chunk_start + c);
}

// Takes the position after the last word: 3 gives the last character of word 2, that character
// included. Position 0 has no word before it and gives TI_NONE.
uint32_t get_absolute_char_end_pos_ti(uint32_t end, const ti *lattice)
{
    uint32_t c = end == 0 ? TI_NONE : get_word_end_ti(end - 1, lattice);
    return c == TI_NONE ? TI_NONE : to_document(lattice, lattice->chunk_start + c);
}

// Goes from the caller's table to a field position, from there to a text position, then to a
// character of the chunk and its word. The index is not checked, so positions must hold more than
// index entries.
uint32_t get_word_pos_from_field_char_pos_ti(uint32_t index, const uint32_t *positions, const ti *lattice)
{
    if (positions == nullptr || lattice->char_to_word.empty()) {
        QV_RAISE_AT(kModule, __LINE__, "get_word_pos_from_field_char_pos_ti",
                    "[1001] field_pos_to_xml_pos is not initialized");
        return TI_NONE;
    }
    uint32_t field = positions[index];
    uint32_t p = field < lattice->field_to_text_pos.size() ? lattice->field_to_text_pos[field] : TI_NONE;
    // Fields may lie in another chunk. Testing this before the subtraction below also keeps the
    // unsigned result from wrapping.
    if (p == TI_NONE || p < lattice->chunk_start || p > lattice->chunk_end)
        return TI_NONE;
    uint32_t c = p - lattice->chunk_start;
    return c < lattice->char_to_word.size() ? lattice->char_to_word[c] : TI_NONE;
}

// Affects only items added later, as add_item_ti reads the marks; items already in the lattice
// stay. The marks last until clear_ti.
void set_no_breakable_pos_ti(ti *lattice, uint32_t position)
{
    if (position == TI_NONE)
        return;
    if (!position_in_reach(lattice, position)) {
        raise_out_of_reach("set_no_breakable_pos_ti");
        return;
    }
    grow_to(lattice->no_break, static_cast<size_t>(position) + 1);
    lattice->no_break[position] = 1;
}

// Characters skipped since the last call go to the previous word: if word 0 covers 0-4 and word 1
// covers 6-9, character 5 belongs to word 0. Characters before the first mapped word go to that
// word. Words must come in text order, since last_mapped_char simply moves to this call's last.
void set_char_to_word_pos_ti(ti *lattice, uint32_t word, uint32_t first, uint32_t last)
{
    if (last < first || last == TI_NONE)
        return;
    ti *l = lattice;
    if (!position_in_reach(l, last)) {
        QV_RAISE_AT(kModule, __LINE__, "set_char_to_word_pos_ti", "Character position beyond the chunk in TI");
        return;
    }
    grow_to(l->char_to_word, static_cast<size_t>(last) + 1);
    uint32_t from = l->last_mapped_char == TI_NONE ? 0 : l->last_mapped_char + 1;
    uint32_t before = l->last_mapped_char == TI_NONE ? word : l->char_to_word[l->last_mapped_char];
    for (uint32_t c = from; c < first; ++c)
        l->char_to_word[c] = before;
    for (uint32_t c = first; c <= last; ++c)
        l->char_to_word[c] = word;
    l->last_mapped_char = last;
}

// Gives the characters after the last mapped word to that word, so it belongs after the final
// set_char_to_word_pos_ti. With 12 bytes of text and 9 mapped last, characters 10 and 11 are
// filled in.
void update_to_char_word_pos_ti(ti *lattice)
{
    ti *l = lattice;
    if (l->last_mapped_char == TI_NONE || l->text.empty())
        return;
    grow_to(l->char_to_word, l->text.size());
    uint32_t word = l->char_to_word[l->last_mapped_char];
    for (size_t c = static_cast<size_t>(l->last_mapped_char) + 1; c < l->text.size(); ++c)
        l->char_to_word[c] = word;
}

// ---------------------------------------------------------------- graph

void init_ti_graph(ti_graph *graph)
{
    graph->nb_states = 0;
    graph->edge_length = 0;
    for (auto *v : {&graph->reserved, &graph->out_degree, &graph->first_edge, &graph->last_edge})
        v->reserve(GRAPH_ROOM);
    graph->edges.reserve(EDGE_ROOM);
}

void free_ti_graph(ti_graph *graph) { *graph = ti_graph{}; }

// Unlike free_ti_graph, this keeps the vectors' room for the next chunk. Edge offsets and state
// numbers held elsewhere become meaningless.
void clear_ti_graph(ti_graph *graph)
{
    graph->nb_states = 0;
    graph->edge_length = 0;
    graph->reserved.clear();
    graph->out_degree.clear();
    graph->first_edge.clear();
    graph->last_edge.clear();
    graph->edges.clear();
}

// The four arrays are indexed by state and must grow together. The new state belongs to no
// position until a caller records it in position_state.
uint32_t add_state_ti_graph(ti *lattice)
{
    ti_graph &g = lattice->graph;
    g.reserved.push_back(0);
    g.out_degree.push_back(0);
    g.first_edge.push_back(TI_NONE);
    g.last_edge.push_back(TI_NONE);
    return g.nb_states++;
}

uint32_t add_primary_state_ti_graph(ti *lattice, uint32_t position)
{
    // Checked before ensure_position, which would otherwise grow the tables up to the position.
    if (!position_in_reach(lattice, position)) {
        raise_out_of_reach("add_primary_state_ti_graph");
        return TI_NONE;
    }
    ensure_position(lattice, position);
    uint32_t state = add_state_ti_graph(lattice);
    lattice->position_state[position] = state;
    return state;
}

int add_item_ti_graph(ti *lattice, ti_item *item)
{
    if (item->start == TI_NONE || item->end == TI_NONE)
        return 0;
    ti *l = lattice;
    if (!position_in_reach(l, item->start) || !position_in_reach(l, item->end)) {
        raise_out_of_reach("add_item_ti_graph");
        return 0;
    }
    uint32_t from = state_of(l, item->start);
    uint32_t to = state_of(l, item->end);
    ti_graph &g = l->graph;
    // The new edge starts where the array ends: with six values an edge, the first is at 0 and the
    // second at 6. edge_length must therefore stay equal to the size of edges.
    uint32_t edge = g.edge_length;
    uint32_t prev = g.last_edge[from];
    g.edges.insert(g.edges.end(), {from, to, prev, TI_NONE, item->id, item->label});
    g.edge_length += TI_EDGE_WORDS;
    // Linking at the tail keeps a state's edges in the order in which they were added.
    if (prev == TI_NONE)
        g.first_edge[from] = edge;
    else
        g.edges[prev + E_NEXT] = edge;
    g.last_edge[from] = edge;
    ++g.out_degree[from];
    l->item_edges[item->id].assign(1, edge);
    return 1;
}

// Only the links around the edge change. With edges 0, 6 and 12 leaving one state, removing 6
// joins 0 and 12. Its values stay in the array, so the offsets of other edges remain valid, and
// the room is not reused before the graph is cleared.
void remove_item_ti_graph(ti *lattice, const ti_item *item)
{
    ti_graph &g = lattice->graph;
    for (uint32_t edge : lattice->item_edges[item->id]) {
        uint32_t from = g.edges[edge + E_FROM];
        uint32_t prev = g.edges[edge + E_PREV];
        uint32_t next = g.edges[edge + E_NEXT];
        if (prev == TI_NONE)
            g.first_edge[from] = next;
        else
            g.edges[prev + E_NEXT] = next;
        if (next == TI_NONE)
            g.last_edge[from] = prev;
        else
            g.edges[next + E_PREV] = prev;
        --g.out_degree[from];
    }
    lattice->item_edges[item->id].clear();
}

// ---------------------------------------------------------------- dumps

namespace {
// The text lives in the buffer and lasts until the buffer is next used, so one print call can hold
// only one label per buffer. Without an alphabet or a match the text is empty.
const char *label_text(const ti *l, uint32_t label, d_string *buffer)
{
    if (l->alphabet == nullptr || getDString_alph_o(l->alphabet, buffer, label) != 1)
        return "";
    return get_buff_d_string(buffer);
}
}  // namespace

void display_ti(FILE *out, const ti *lattice)
{
    d_string *buffer = init_d_string(64);
    fprintf(out, "TI (%d words), string:%s\n", lattice->nb_words, lattice->text.c_str());
    fprintf(out, "TI: %d items\n", lattice->nb_items);
    for (uint32_t id = 0; id < lattice->nb_items; ++id) {
        const ti_item *it = lattice->items[id].get();
        // Items that were handed out but never accepted are left out. Removed ones still have
        // in_lattice at 1 and are printed with a mark.
        if (it->in_lattice != 1)
            continue;
        if (lattice->deleted[id] == 1)
            fputs("<<DELETED>>", out);
        fprintf(out, "ITEM %d [%d-%d] %s(%d)\n", id, it->start, it->end, label_text(lattice, it->label, buffer),
                it->label);
    }
    free_d_string(buffer);
    display_ti_graph(out, lattice);
}

void display_ti_graph(FILE *out, const ti *lattice)
{
    const ti_graph &g = lattice->graph;
    d_string *buffer = init_d_string(64);
    fprintf(out, "TI_GRAPH %d states\n", g.nb_states);
    for (uint32_t s = 0; s < g.nb_states; ++s) {
        fprintf(out, "[%d.%d]:", s, g.reserved[s]);
        // Follows the links and not the array, so removed edges do not appear.
        for (uint32_t e = g.first_edge[s]; e != TI_NONE; e = g.edges[e + E_NEXT])
            fprintf(out, "- %s(%d) -> %d", label_text(lattice, g.edges[e + E_LABEL], buffer), g.edges[e + E_LABEL],
                    g.edges[e + E_TO]);
        fputs("\n", out);
    }
    free_d_string(buffer);
}
