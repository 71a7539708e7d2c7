// Constraint sets so far: their life cycle, copies, fields and the field test; the other
// filters join apply_rux_constraints as they are read from requests.
#include "qvix/rux_constraints.h"

#include "qvix/rux.h"
#include "qvmemd/mem.h"
#include "qvstd/dl_tab.h"

namespace {

constexpr uint32_t kNone = 100000000;

// Empties the set by its counts alone: the field table keeps its memory and old entries, which
// nb_fields = 0 hides. It writes through set->stat, so that must already be allocated.
void reset(rux_constraints *set)
{
    set->nb_fields = 0;
    set->nb_local_bool = 0;
    set->from_date = 0;
    set->to_date = kNone;
    set->nb_normbool = 0;
    set->nb_normbool_groups = 0;
    set->nb_nbterms = 0;
    set->stat->rejected = 0;
    set->last_dist2 = 0;
}

}  // namespace

rux_constraints *init_rux_constraints()
{
    // Zeroed memory lets the failure path below pass null, not stray pointers, for a member that
    // was not made.
    auto *set = static_cast<rux_constraints *>(qv_alloc0(sizeof(rux_constraints)));
    if (set == nullptr)
        return nullptr;
    set->fields = init_dl_tab(10);
    set->stat = static_cast<rux_constraints_stat *>(qv_alloc0(sizeof(rux_constraints_stat)));
    if (set->fields == nullptr || set->stat == nullptr) {
        rm_rux_constraints(set, 0);
        return nullptr;
    }
    reset(set);
    return set;
}

void rm_rux_constraints(rux_constraints *set, int32_t owner)
{
    (void)owner;
    if (set == nullptr)
        return;
    free_dl_tab(set->fields);
    qv_free(set->stat);
    qv_free(set);
}

void clear_rux_constraints(rux_constraints *set)
{
    reset(set);
}

// Copies the fields, the date range and the rejected count; the target's other counters keep their
// values. The table is copied first, so a failure returns 0 before any count or date changes.
int copy_rux_constraints(rux_constraints *target, const rux_constraints *source)
{
    if (source->nb_fields > 0
        && lcpy_from_to_dl_tab(target->fields, 0, source->nb_fields, get_pointer_dl_tab(source->fields)) == 0)
        return 0;
    target->nb_fields = source->nb_fields;
    target->from_date = source->from_date;
    target->to_date = source->to_date;
    target->stat->rejected = source->stat->rejected;
    return 1;
}

int add_field_constraint_rux_constraints(rux_constraints *set, uint32_t field)
{
    // The count rises only after the store succeeds, so a failed add leaves the set as it was.
    // Duplicates are kept and only lengthen the scan.
    if (set_at_dl_tab(set->fields, set->nb_fields, static_cast<int32_t>(field)) == nullptr)
        return 0;
    set->nb_fields++;
    return 1;
}

int set_field_constraint_rux_constraints(rux_constraints *set, uint32_t field)
{
    // Restarts at slot 0, overwriting the old first field; if the store fails, the set is left
    // with no fields.
    set->nb_fields = 0;
    return add_field_constraint_rux_constraints(set, field);
}

int apply_rux_constraints(int32_t *past_range, int32_t direction, rux_constraints *set,
                          uint32_t doc, int32_t accept_all, const rux *index, rux_engine *engine)
{
    (void)direction;
    (void)engine;
    if (past_range != nullptr)
        *past_range = 0;
    // A set without fields filters nothing, so it passes documents before the index is even looked
    // at.
    if (accept_all != 0 || set == nullptr || set->nb_fields == 0)
        return 1;
    const uint32_t *types = get_type_rux(index);
    // The bound protects types[doc] below. A document refused here is not added to the rejected
    // count.
    if (types == nullptr || doc >= get_nb_docs_rux(index))
        return 0;
    const int32_t *fields = get_pointer_dl_tab(set->fields);
    // One matching field is enough: with fields 2 and 5, a document of type 5 passes at i = 1,
    // while type 3 matches neither and raises rejected by one.
    for (uint32_t i = 0; i < set->nb_fields; ++i)
        if (static_cast<uint32_t>(fields[i]) == types[doc])
            return 1;
    set->stat->rejected++;
    return 0;
}

// No authorisation server answers yet, so decisions are never valid and every document passes.
int authenticate_rux_auth_constraint(const rux_auth_constraint *auth, uint32_t vdoc)
{
    (void)auth;
    (void)vdoc;
    return 1;
}
