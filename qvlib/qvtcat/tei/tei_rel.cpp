// Typed relations between lattice items, with per-item lists of the relations that start
// and end at each item.
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvstd/tables_2d.h"
#include "qvtcat/tei/tei.h"

namespace {

constexpr uint32_t TABLE_SIZE = 1000;

// Init also comes here when one of the tables could not be made, so some of these may be null.
void free_parts(tei_rel *r)
{
    free_dl_tab(r->sources);
    free_dl_tab(r->targets);
    free_dl_tab(r->types);
    free_dl_tab(r->out_counts);
    free_dl2_tab(r->out_lists);
    free_dl_tab(r->in_counts);
    free_dl2_tab(r->in_lists);
    qv_free(r);
}

// The count is both the list's length and the next free column: an item with 2 relations gets the
// new one in column 2, then a count of 3. Raising the count after the store keeps a failed store
// from exposing an unwritten entry.
void append(dl_tab *counts, dl2_tab *lists, uint32_t item, uint32_t relation)
{
    auto n = static_cast<uint32_t>(get_at_dl_tab(counts, item));
    if (set_at_dl2_tab(lists, item, n, static_cast<int32_t>(relation)) != nullptr)
        set_at_dl_tab(counts, item, static_cast<int32_t>(n + 1));
}

// Overwrites out from position 0 and ends it with QV_END_OF_LIST, which the result does not count:
// relations 4 and 9 give 4, 9, end and return 2. An empty list still gets its end mark.
uint32_t copy_list(dl_tab *out, const dl_tab *counts, const dl2_tab *lists, uint32_t item)
{
    auto n = static_cast<uint32_t>(get_at_dl_tab(counts, item));
    for (uint32_t i = 0; i < n; i++)
        set_at_dl_tab(out, i, get_at_dl2_tab(lists, item, i));
    set_at_dl_tab(out, n, static_cast<int32_t>(QV_END_OF_LIST));
    return n;
}

}  // namespace

tei_rel *init_tei_rel()
{
    auto *r = static_cast<tei_rel *>(qv_alloc0(sizeof(tei_rel)));
    if (r == nullptr)
        return nullptr;
    r->sources = init_dl_tab(TABLE_SIZE);
    r->targets = init_dl_tab(TABLE_SIZE);
    r->types = init_dl_tab(TABLE_SIZE);
    r->out_counts = init_dl_tab(TABLE_SIZE);
    r->out_lists = init_dl2_tab(TABLE_SIZE);
    r->in_counts = init_dl_tab(TABLE_SIZE);
    r->in_lists = init_dl2_tab(TABLE_SIZE);
    if (r->sources == nullptr || r->targets == nullptr || r->types == nullptr || r->out_counts == nullptr ||
        r->out_lists == nullptr || r->in_counts == nullptr || r->in_lists == nullptr) {
        free_parts(r);
        return nullptr;
    }
    return r;
}

void rm_tei_rel(tei_rel *relations, int32_t owner)
{
    if (relations == nullptr || relations->owner != owner)
        return;
    // Both lowering and freeing need the matching owner, checked above.
    if (relations->count > 1) {
        relations->count--;
        return;
    }
    free_parts(relations);
}

void clear_tei_rel(tei_rel *relations)
{
    // Numbering restarts at 0, but the per-item lists keep their old identifiers.
    // clear_item_tei_rel has to run for an item number before it is used again, or its lists would
    // name relations of the previous string.
    relations->nb_relations = 0;
}

// Empties both lists of one item by their counts alone; the old entries are overwritten by later
// appends. Relations stay listed at their other end.
void clear_item_tei_rel(tei_rel *relations, uint32_t item)
{
    set_at_dl_tab(relations->out_counts, item, 0);
    set_at_dl_tab(relations->in_counts, item, 0);
}

void add_rel_tei(tei *lattice, int32_t type, uint32_t source, uint32_t target)
{
    tei_rel *r = lattice->relations;
    // The identifier is the position in the three parallel tables. If a store fails the count does
    // not move, so the next relation takes the same position and overwrites what was written.
    uint32_t id = r->nb_relations;
    // Counted only once stored whole: a relation read back as 0 -> 0 would join items that
    // were never joined.
    if (set_at_dl_tab(r->sources, id, static_cast<int32_t>(source)) == nullptr ||
        set_at_dl_tab(r->targets, id, static_cast<int32_t>(target)) == nullptr ||
        set_at_dl_tab(r->types, id, type) == nullptr)
        return;
    // The same identifier goes into the source's outgoing list and the target's incoming list; an
    // item related to itself gets it in both. Nothing looks for duplicates, so adding a pair twice
    // makes two relations.
    append(r->out_counts, r->out_lists, source, id);
    append(r->in_counts, r->in_lists, target, id);
    r->nb_relations = id + 1;
}

void add_rels_tei(tei *lattice, int32_t type, uint32_t count, const uint32_t *sources, uint32_t target)
{
    // Every source gets a relation of its own, numbered in array order; a count of 0 adds nothing.
    for (uint32_t i = 0; i < count; i++)
        add_rel_tei(lattice, type, sources[i], target);
}

// The relation must be an identifier below nb_relations, such as one from the per-item lists; it
// is not checked here and the result is 1 regardless.
int get_rel_info_tei(uint32_t *source, uint32_t *target, int32_t *type, uint32_t relation, const tei *lattice)
{
    const tei_rel *r = lattice->relations;
    *source = static_cast<uint32_t>(get_at_dl_tab(r->sources, relation));
    *target = static_cast<uint32_t>(get_at_dl_tab(r->targets, relation));
    *type = get_at_dl_tab(r->types, relation);
    return 1;
}

// Lists relations whose source is the item; get_rel_end_at_tei does the same for the target side.
uint32_t get_rel_start_at_tei(dl_tab *out, uint32_t item, const tei *lattice)
{
    return copy_list(out, lattice->relations->out_counts, lattice->relations->out_lists, item);
}

uint32_t get_rel_end_at_tei(dl_tab *out, uint32_t item, const tei *lattice)
{
    return copy_list(out, lattice->relations->in_counts, lattice->relations->in_lists, item);
}

const char *id_to_std_tei_tel_tp(d_string *out, int32_t type)
{
    // Stays in place for a type without a case below, so the caller gets text for any value.
    const char *name = "UNKNOWN TYPE";
    switch (type) {
    case TEI_REL_DEP:
        name = "TREL_DEP(default dependance)";
        break;
    case TEI_REL_ROOT:
        name = "ROOT(word-root)";
        break;
    case TEI_REL_POS:
        name = "POS(word-pos)";
        break;
    case TEI_REL_ROOT_POS:
        name = "ROOT_POS(root-pos)";
        break;
    case TEI_REL_FACT:
        name = "FACT_DEP";
        break;
    default:
        break;
    }
    strcpy_d_string(out, name);
    // The result points into out's own buffer, so it is good only as long as out is neither
    // changed nor freed.
    return get_buff_d_string(out);
}
