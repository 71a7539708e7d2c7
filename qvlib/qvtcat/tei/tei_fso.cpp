/*
 * Builds and edits a two-band automaton kept in flat integer tables. Adding a transition appends a
 * six-integer record at next_free and ties it to the tail of its source state's doubly linked
 * list, whose two ends sit in first_trans and last_trans; deleting only rewires those links.
 * States have to exist before a transition can name them. Clearing resets the counters and keeps
 * the tables, so old entries stay behind until new states and records overwrite them. A use count
 * and an owner tag decide when the whole is freed.
 */
#include "qvtcat/tei/tei_fso.h"

#include "qvfs/core/fso.h"
#include "qvfs/core/props.h"
#include "qvmemd/mem.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"

namespace {

constexpr uint32_t STATE_TABLE_SIZE = 1000;
// Counted in integers, not transitions: 10000 hold 1666 whole records of six before the table has
// to grow.
constexpr uint32_t TRANS_TABLE_SIZE = 10000;

uint32_t field(const tei_fso *a, uint32_t transition, tei_fso_field which)
{
    return static_cast<uint32_t>(get_at_dl_tab(a->trans_table, transition + which));
}

void set_field(tei_fso *a, uint32_t transition, tei_fso_field which, uint32_t value)
{
    // The table holds signed integers; the cast back in field restores the same 32 bits, so
    // QV_NONE still compares equal after the round trip.
    set_at_dl_tab(a->trans_table, transition + which, static_cast<int32_t>(value));
}

// Also called from init when an allocation failed, with some of the parts still null.
void free_parts(tei_fso *a)
{
    if (a->alphabets != nullptr) {
        // Band 0 is borrowed from the lattice, so only the use held on band 1 is given back.
        rm_alph_o(a->alphabets[1], 0);
        qv_free(a->alphabets);
    }
    free_props(a->properties);
    free_dl_tab(a->state_types);
    free_dl_tab(a->first_trans);
    free_dl_tab(a->last_trans);
    free_dl_tab(a->trans_table);
    qv_free(a);
}

}  // namespace

tei_fso *init_tei_fso()
{
    auto *a = static_cast<tei_fso *>(qv_alloc0(sizeof(tei_fso)));
    if (a == nullptr)
        return nullptr;
    a->dimension = 2;
    a->record_width = TEI_FSO_RECORD_WIDTH;
    a->alphabets = static_cast<alph_o **>(qv_alloc0(2 * sizeof(alph_o *)));
    a->properties = init_props(2);
    a->state_types = init_dl_tab(STATE_TABLE_SIZE);
    a->first_trans = init_dl_tab(STATE_TABLE_SIZE);
    a->last_trans = init_dl_tab(STATE_TABLE_SIZE);
    a->trans_table = init_dl_tab(TRANS_TABLE_SIZE);
    if (a->alphabets == nullptr || a->properties == nullptr || a->state_types == nullptr ||
        a->first_trans == nullptr || a->last_trans == nullptr || a->trans_table == nullptr) {
        free_parts(a);
        return nullptr;
    }
    return a;
}

void rm_tei_fso(tei_fso *automaton, int32_t owner)
{
    if (automaton == nullptr || automaton->owner != owner)
        return;
    // Init takes no use, so a count of 0 or 1 means this call frees. From 2, the first matching
    // call leaves 1 and the second frees.
    if (automaton->count > 1) {
        automaton->count--;
        return;
    }
    free_parts(automaton);
}

void clear_tei_fso(tei_fso *automaton)
{
    automaton->nb_states = 0;
    automaton->nb_trans = 0;
    automaton->next_free = 0;
}

uint32_t add_state_tei_fso(tei_fso *automaton)
{
    // The new state's number is the old count: with 3 states it becomes state 3 and the result is
    // 4. If a table cannot grow, the result stays 3, which is how a caller notices.
    uint32_t s = automaton->nb_states;
    // Room in all three tables first: a state half made would point at a stale list.
    if (dl_tab_adapt_size(automaton->state_types, s + 1) == 0 || dl_tab_adapt_size(automaton->first_trans, s + 1) == 0 ||
        dl_tab_adapt_size(automaton->last_trans, s + 1) == 0)
        return s;
    set_at_dl_tab(automaton->state_types, s, 0);
    set_at_dl_tab(automaton->first_trans, s, static_cast<int32_t>(QV_NONE));
    set_at_dl_tab(automaton->last_trans, s, static_cast<int32_t>(QV_NONE));
    automaton->nb_states = s + 1;
    return automaton->nb_states;
}

uint32_t add_trans_tei_fso(tei_fso *automaton, uint32_t source, uint32_t label0, uint32_t label1, uint32_t arrival)
{
    // A state not made yet would read a stale list end left by an earlier string, and
    // generic walks index their per-state tables by arrival.
    if (source >= automaton->nb_states || arrival >= automaton->nb_states)
        return QV_NONE;
    // Identifiers are positions, so the first two records are 0 and 6. If both leave state 0, the
    // second stores 0 as its PREV, record 0 gets 6 as its NEXT, and last_trans for state 0 moves
    // from 0 to 6.
    uint32_t t = automaton->next_free;
    // Grow once for the whole record, so that a failure leaves no half-written transition.
    if (dl_tab_adapt_size(automaton->trans_table, t + automaton->record_width) == 0)
        return QV_NONE;
    auto last = static_cast<uint32_t>(get_at_dl_tab(automaton->last_trans, source));
    set_field(automaton, t, TEI_FSO_SOURCE, source);
    set_field(automaton, t, TEI_FSO_PREV, last);
    set_field(automaton, t, TEI_FSO_NEXT, QV_NONE);
    set_field(automaton, t, TEI_FSO_ARRIVAL, arrival);
    set_field(automaton, t, TEI_FSO_LABEL0, label0);
    set_field(automaton, t, TEI_FSO_LABEL1, label1);
    if (last == QV_NONE)
        set_at_dl_tab(automaton->first_trans, source, static_cast<int32_t>(t));
    else
        set_field(automaton, last, TEI_FSO_NEXT, t);
    set_at_dl_tab(automaton->last_trans, source, static_cast<int32_t>(t));
    automaton->nb_trans++;
    // Deleting does not lower next_free, so a deleted record's place is not reused before the next
    // clear.
    automaton->next_free += automaton->record_width;
    return t;
}

int delete_trans_tei_fso(tei_fso *automaton, uint32_t transition)
{
    // Turns away identifiers not handed out since the last clear. Below that bound the caller must
    // pass the start of a record, since other positions would be read as links.
    if (transition >= automaton->next_free)
        return 0;
    uint32_t source = field(automaton, transition, TEI_FSO_SOURCE);
    uint32_t prev = field(automaton, transition, TEI_FSO_PREV);
    uint32_t next = field(automaton, transition, TEI_FSO_NEXT);
    // An unlinked record keeps its links, but no live list points at it any more (links
    // only ever move to live transitions); unlinking it again would splice stale links back
    // in and miscount the live transitions.
    bool linked = prev == QV_NONE ? static_cast<uint32_t>(get_at_dl_tab(automaton->first_trans, source)) == transition
                                  : field(automaton, prev, TEI_FSO_NEXT) == transition;
    if (!linked)
        return 0;
    // With records 0, 6 and 12 in one list, deleting 6 makes 12 the NEXT of 0 and 0 the PREV of
    // 12. Record 6 itself is not written, so a cursor standing on it can still step to 12.
    if (prev == QV_NONE)
        set_at_dl_tab(automaton->first_trans, source, static_cast<int32_t>(next));
    else
        set_field(automaton, prev, TEI_FSO_NEXT, next);
    if (next == QV_NONE)
        set_at_dl_tab(automaton->last_trans, source, static_cast<int32_t>(prev));
    else
        set_field(automaton, next, TEI_FSO_PREV, prev);
    automaton->nb_trans--;
    return 1;
}
