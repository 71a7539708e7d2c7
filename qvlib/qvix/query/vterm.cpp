// The iterator shell: dispatch through the kinds' slot rows, the pool, the statistics
// record, and the document bounds every kind derives from a start.
#include "qvix/query/vterm.h"

#include "qvix/index/rux.h"
#include "qvix/index/rux_docs.h"
#include "qvix/query/rux_search_query.h"
#include "qvix/index/rux_source.h"
#include "qvix/query/vterm_bool.h"
#include "qvix/query/vterm_phrase.h"
#include "qvix/query/vterm_word.h"
#include "qvmemd/mem.h"
#include "qvstd/d_tabs.h"
#include "qvstd/qv_defs.h"

namespace {

// The position in this table is the kind number, so the order must follow VTERM_WORD 0,
// VTERM_PHRASE 1, VTERM_BOOL 2. Raising VTERM_NB_KINDS without adding a row leaves a null entry,
// which init_vterm would dereference.
const vterm_kind_slots *const kind_slots[VTERM_NB_KINDS] = {&vterm_word_slots, &vterm_phrase_slots,
                                                             &vterm_bool_slots};

// The row of v's kind, or null for a kind outside the table (checked before any lookup).
const vterm_kind_slots *slots_of(const vterm *v)
{
    // kind is signed and parse_vterm stores whatever its caller gives, so both ends are tested
    // before it indexes the table.
    if (v == nullptr || v->kind < 0 || v->kind >= VTERM_NB_KINDS)
        return nullptr;
    return kind_slots[v->kind];
}

void indent(FILE *file, uint32_t depth)
{
    for (uint32_t i = 0; i < depth; i++)
        fputs("   ", file);
}

}  // namespace

// Builds the parts of all three kinds, whichever one will be used, so parse_vterm can later switch
// kind without creating a part.
vterm *init_vterm(int32_t id)
{
    auto *v = static_cast<vterm *>(qv_alloc0(sizeof(vterm)));
    if (v == nullptr)
        return nullptr;
    v->id = id;
    v->kind = VTERM_WORD;
    for (const vterm_kind_slots *slots : kind_slots) {
        // The record starts zeroed, so when a row fails, rm_vterm meets null pointers for the
        // parts not yet made. Each kind's rm must therefore accept a part that was never created.
        if (slots->init(v) == 0) {
            rm_vterm(v, 0);
            return nullptr;
        }
    }
    return v;
}

// Releases through every kind's row and not just the current one, since all three parts exist
// whatever the kind. The rows are named one by one here, so a new kind needs its own line. The
// record goes last because the rows reach their parts through it.
void rm_vterm(vterm *v, int32_t owner)
{
    if (v == nullptr)
        return;
    vterm_phrase_slots.rm(v, owner);
    vterm_word_slots.rm(v, owner);
    vterm_bool_slots.rm(v, owner);
    qv_free(v);
}

int parse_vterm(vterm *v, const char *text, int32_t kind, rux_search_query *query, rux_router *router,
                rux_engine *engine)
{
    // The kind is stored before it is checked. With kind 7, say, the parse returns 0 and the
    // iterator keeps 7, so later calls give the shell's empty answers until another parse sets a
    // kind from the table.
    v->kind = kind;
    const vterm_kind_slots *slots = slots_of(v);
    return slots == nullptr ? 0 : slots->parse(v, text, query, router, engine);
}

int set_constraints_vterm(vterm *v, const rux_constraints *constraints)
{
    const vterm_kind_slots *slots = slots_of(v);
    return slots == nullptr ? 0 : slots->set_constraints(v, constraints);
}

rux_constraints *get_constraints_vterm(const vterm *v)
{
    const vterm_kind_slots *slots = slots_of(v);
    return slots == nullptr ? nullptr : slots->get_constraints(v);
}

int set_field_constraint_vterm(vterm *v, uint32_t field)
{
    const vterm_kind_slots *slots = slots_of(v);
    return slots == nullptr ? 0 : slots->set_field_constraint(v, field);
}

int add_field_constraint_vterm(vterm *v, uint32_t field)
{
    const vterm_kind_slots *slots = slots_of(v);
    return slots == nullptr ? 0 : slots->add_field_constraint(v, field);
}

void initiate_vterm(vterm *v, rux *index, rux_engine *engine)
{
    if (const vterm_kind_slots *slots = slots_of(v))
        slots->initiate(v, index, engine);
}

void initiate_reverse_vterm(vterm *v, rux *index, rux_engine *engine)
{
    if (const vterm_kind_slots *slots = slots_of(v))
        slots->initiate_reverse(v, index, engine);
}

uint32_t next_doc_min_vterm(uint32_t *vdoc, vterm *v, rux *index, uint32_t doc, int32_t unconstrained,
                            rux_engine *engine)
{
    if (slots_of(v) == nullptr)
        return QV_NONE;
    match_pos start{};
    // A doc past the end has no vdoc to look up, so the vdoc count stands in for it. With 10 docs
    // in 4 vdocs, doc 12 starts at vdoc 4, which min_doc_bound_vterm turns into QV_NONE.
    start.vdoc = doc < get_nb_docs_rux(index) ? general_get_info_id_rux(index, doc) : get_nb_vdocs_rux(index);
    start.doc = doc;
    match_flags flags{};
    flags.vdoc = 1;
    flags.doc = 1;
    match_pos match{};
    const uint32_t found = next_min_match_vterm(&match, v, index, &start, &flags, unconstrained, engine);
    // *vdoc is written on a miss too, as QV_NONE, whereas the two date match functions below leave
    // it untouched then.
    if (vdoc != nullptr)
        *vdoc = found == QV_NONE ? QV_NONE : match.vdoc;
    return found;
}

// Hands doc straight to the kind's routine, without building a start position. For a kind outside
// the table *vdoc is left as it was.
uint32_t next_doc_min_vterm_old(uint32_t *vdoc, vterm *v, rux *index, uint32_t doc, int32_t unconstrained,
                                rux_engine *engine)
{
    const vterm_kind_slots *slots = slots_of(v);
    return slots == nullptr ? QV_NONE : slots->next_doc_min(vdoc, v, index, doc, unconstrained, engine);
}

uint32_t next_doc_max_vterm(uint32_t *vdoc, vterm *v, rux *index, uint32_t doc, int32_t unconstrained,
                            rux_engine *engine)
{
    const vterm_kind_slots *slots = slots_of(v);
    return slots == nullptr ? QV_NONE : slots->next_doc_max(vdoc, v, index, doc, unconstrained, engine);
}

uint32_t next_doc_min_date_vterm(uint32_t *vdoc, vterm *v, rux *index, uint32_t date, int32_t unconstrained,
                                 rux_engine *engine)
{
    const vterm_kind_slots *slots = slots_of(v);
    return slots == nullptr ? QV_NONE : slots->next_doc_min_date(vdoc, v, index, date, unconstrained, engine);
}

uint32_t next_doc_max_date_vterm(uint32_t *vdoc, vterm *v, rux *index, uint32_t date, int32_t unconstrained,
                                 rux_engine *engine)
{
    const vterm_kind_slots *slots = slots_of(v);
    return slots == nullptr ? QV_NONE : slots->next_doc_max_date(vdoc, v, index, date, unconstrained, engine);
}

// For a kind outside the table match is not written, so the callers in this module pass a zeroed
// one and test the returned doc first.
uint32_t next_min_match_vterm(match_pos *match, vterm *v, rux *index, const match_pos *start,
                              const match_flags *flags, int32_t unconstrained, rux_engine *engine)
{
    const vterm_kind_slots *slots = slots_of(v);
    return slots == nullptr ? QV_NONE : slots->next_min_match(match, v, index, start, flags, unconstrained, engine);
}

uint32_t next_max_match_vterm(match_pos *match, vterm *v, rux *index, const match_pos *start,
                              const match_flags *flags, int32_t unconstrained, rux_engine *engine)
{
    const vterm_kind_slots *slots = slots_of(v);
    return slots == nullptr ? QV_NONE : slots->next_max_match(match, v, index, start, flags, unconstrained, engine);
}

uint32_t next_min_date_match_vterm(uint32_t *vdoc, vterm *v, rux *index, uint32_t date, int32_t unconstrained,
                                   rux_engine *engine)
{
    if (slots_of(v) == nullptr)
        return QV_NONE;
    const uint32_t nb_vdocs = get_nb_vdocs_rux(index);
    const uint32_t *dates = get_date_rux(index);
    uint32_t first = 0;
    // A linear scan in vdoc order that does not rely on sorted dates. With dates 0, 50, 30, 70 and
    // date 40 it stops at vdoc 1. The date fixes just the starting point: the match that follows
    // may lie in vdoc 2, dated 30.
    while (first < nb_vdocs && dates[first] < date)
        first++;
    if (first >= nb_vdocs)
        return QV_NONE;
    match_pos start{};
    start.vdoc = first;
    // This is the first doc of the starting vdoc, so the vdoc and doc bounds agree and no doc of
    // that vdoc is skipped.
    start.doc = get_first_doc_id_rux(index)[first];
    match_flags flags{};
    flags.vdoc = 1;
    flags.doc = 1;
    match_pos match{};
    const uint32_t found = next_min_match_vterm(&match, v, index, &start, &flags, unconstrained, engine);
    if (found != QV_NONE && vdoc != nullptr)
        *vdoc = match.vdoc;
    return found;
}

uint32_t next_max_date_match_vterm(uint32_t *vdoc, vterm *v, rux *index, uint32_t date, int32_t unconstrained,
                                   rux_engine *engine)
{
    if (slots_of(v) == nullptr)
        return QV_NONE;
    const uint32_t nb_vdocs = get_nb_vdocs_rux(index);
    // Without vdocs, nb_vdocs - 1 below would wrap around to a huge index into dates.
    if (nb_vdocs == 0 || get_nb_docs_rux(index) == 0)
        return QV_NONE;
    const uint32_t *dates = get_date_rux(index);
    uint32_t from = 0;
    // Stopping at 1 keeps the unsigned counter from wrapping and leaves vdoc 0 as the fallback,
    // its date untested. With dates 90, 0, 40, 80, date 50 gives vdoc 2, while date 30 finds
    // nothing and gives vdoc 0.
    for (uint32_t i = nb_vdocs - 1; i >= 1; i--) {
        if (dates[i] != 0 && dates[i] <= date) {
            from = i;
            break;
        }
    }
    match_pos start{};
    start.vdoc = from;
    match_flags flags{};
    // The doc byte must stay 0 here: start.doc is 0, and as an upper bound it would cut the search
    // down to doc 0.
    flags.vdoc = 1;
    match_pos match{};
    const uint32_t found = next_max_match_vterm(&match, v, index, &start, &flags, unconstrained, engine);
    if (found != QV_NONE && vdoc != nullptr)
        *vdoc = match.vdoc;
    return found;
}

uint32_t next_hoc_vterm(vterm *v, rux *index)
{
    const vterm_kind_slots *slots = slots_of(v);
    return slots == nullptr ? QV_NONE : slots->next_hoc(v, index);
}

void get_weight_vterm(float *weight, vterm *v, uint32_t doc, uint32_t df, const rux_search_query *query,
                      const rux *index)
{
    const vterm_kind_slots *slots = slots_of(v);
    if (slots == nullptr) {
        *weight = 0;
        return;
    }
    // Comes after the kind test, so an iterator of unknown kind weighs 0 even in the authorisation
    // pass. The kind's own weighing is not run during that pass.
    if (query != nullptr && query->auth_pass != 0) {
        *weight = 1.0f;
        return;
    }
    slots->get_weight(weight, v, doc, df, query, index);
}

uint32_t get_match_count_vterm(vterm *v, uint32_t doc, const rux_search_query *query)
{
    const vterm_kind_slots *slots = slots_of(v);
    return slots == nullptr ? 0 : slots->get_match_count(v, doc, query);
}

uint32_t get_ft_vterm(vterm *v, const rux *index)
{
    const vterm_kind_slots *slots = slots_of(v);
    return slots == nullptr ? QV_NONE : slots->get_ft(v, index);
}

uint64_t get_current_tocpos_vterm(const vterm *v)
{
    const vterm_kind_slots *slots = slots_of(v);
    return slots == nullptr ? QV_NONE : slots->get_current_tocpos(v);
}

uint32_t first_doc_vterm(uint32_t *ignored, uint64_t *offset, vterm *v, const rux *index)
{
    const vterm_kind_slots *slots = slots_of(v);
    return slots == nullptr ? QV_NONE : slots->first_doc(ignored, offset, v, index);
}

uint32_t last_doc_vterm(uint32_t *vdoc, uint64_t *offset, vterm *v, const rux *index)
{
    const vterm_kind_slots *slots = slots_of(v);
    return slots == nullptr ? QV_NONE : slots->last_doc(vdoc, offset, v, index);
}

uint32_t add_to_ccd_vterm(vterm *v, rux_search_query *query)
{
    const vterm_kind_slots *slots = slots_of(v);
    return slots == nullptr ? 0 : slots->add_to_ccd(v, query);
}

void display_vterm(const vterm *v, const rux_alph *alph, FILE *file, uint32_t depth)
{
    indent(file, depth);
    // Printed before the kind is looked up, so a null iterator or one of unknown kind still shows
    // its header.
    fprintf(file, "(VTERM)(%p)\n", static_cast<const void *>(v));
    if (const vterm_kind_slots *slots = slots_of(v))
        slots->display(v, alph, file, depth + 1);
}

// ---------------------------------------------------------------- pool

constexpr uint32_t kVtermsKept = 256;   // iterators a cleared pool keeps for reuse

vterm_set *init_vterm_set()
{
    auto *set = static_cast<vterm_set *>(qv_alloc0(sizeof(vterm_set)));
    if (set == nullptr)
        return nullptr;
    set->vterms = init_dp_tab(VTERM_SET_CAPACITY);
    if (set->vterms == nullptr) {
        qv_free(set);
        return nullptr;
    }
    return set;
}

// Iterators past nb_vterms are kept ones, cleared, waiting in the table for the next query.
// A wide prefix takes thousands: past the first kVtermsKept they are freed, so one such query
// does not hold its memory for the life of the pool.
void clear_vterm_set(vterm_set *set)
{
    // Entries past nb_vterms were cleared by an earlier call and need no visit. After a query that
    // took 300 iterators, 0 to 255 are reset and 256 to 299 freed. Either way, pointers obtained
    // before this call must not be used after it.
    for (uint32_t i = 0; i < set->nb_vterms; i++) {
        auto *v = static_cast<vterm *>(get_at_dp_tab(set->vterms, i));
        if (i >= kVtermsKept) {
            rm_vterm(v, 0);
            // The emptied entry tells get_new_vterm_vterm_set to build a new iterator there, and
            // keeps rm_vterm_set from freeing this one twice.
            call_set_at_dp_tab(set->vterms, i, nullptr);
            continue;
        }
        // All three parts are cleared, not just the one in use, because the next query may parse
        // this iterator as another kind. The id stays, since it equals the entry's place in the
        // table.
        for (const vterm_kind_slots *slots : kind_slots)
            slots->clear(v);
        v->type = 0;
        v->kind = VTERM_WORD;
    }
    set->nb_vterms = 0;
}

void rm_vterm_set(vterm_set *set, int32_t owner)
{
    if (set == nullptr)
        return;
    // Runs over the table's whole room and not just nb_vterms, because the kept iterators past the
    // count belong to the pool too. Empty entries pass through rm_vterm as null.
    for (uint32_t i = 0; i < get_size_buff_dp_tab(set->vterms); i++)
        rm_vterm(static_cast<vterm *>(get_at_dp_tab(set->vterms, i)), owner);
    free_dp_tab(set->vterms);
    qv_free(set);
}

vterm *get_new_vterm_vterm_set(vterm_set *set, rux_router *router)
{
    (void)router;
    // The entry at nb_vterms is the next one to hand out. If an earlier query left an iterator
    // there, clear_vterm_set has already reset it and raising the count is enough.
    if (set->nb_vterms < get_size_buff_dp_tab(set->vterms))
        if (auto *kept = static_cast<vterm *>(get_at_dp_tab(set->vterms, set->nb_vterms))) {
            set->nb_vterms++;
            return kept;
        }
    vterm *v = init_vterm(static_cast<int32_t>(set->nb_vterms));
    if (v == nullptr)
        return nullptr;
    // The count rises after the store has succeeded, so a failure leaves the pool as it was.
    // Iterators are allocated one by one, so pointers already handed out do not depend on where
    // the table lies.
    if (call_set_at_dp_tab(set->vterms, set->nb_vterms, v) == nullptr) {
        rm_vterm(v, 0);
        return nullptr;
    }
    set->nb_vterms++;
    return v;
}

vterm *get_vterm_vterm_set(const vterm_set *set, uint32_t n)
{
    // The count is the limit, not the table's room, so kept iterators waiting for reuse stay
    // hidden.
    return n < set->nb_vterms ? static_cast<vterm *>(get_at_dp_tab(set->vterms, n)) : nullptr;
}

vterm_stat *init_vterm_stat()
{
    return static_cast<vterm_stat *>(qv_alloc0(sizeof(vterm_stat)));
}

void clear_vterm_stat(vterm_stat *stat)
{
    stat->counts[0] = 0;
    stat->counts[1] = 0;
}

void rm_vterm_stat(vterm_stat *stat, int32_t owner)
{
    (void)owner;
    qv_free(stat);
}

// ---------------------------------------------------------------- bounds shared by the kinds

uint32_t min_doc_bound_vterm(const rux *index, const match_pos *start, const match_flags *flags)
{
    // With first docs 0, 3, 7, a start at vdoc 1 gives 3. Doc 5 raises that to 5, while doc 2
    // leaves it at 3, since the tighter of the two bounds wins. A result of 0 means the search
    // begins at the first doc, and QV_NONE that there is nothing to search.
    uint32_t bound = 0;
    if (flags->vdoc != 0) {
        if (start->vdoc >= get_nb_vdocs_rux(index))
            return QV_NONE;
        bound = get_first_doc_id_rux(index)[start->vdoc];
    }
    if (flags->doc != 0 && start->doc > bound)
        bound = start->doc;
    return bound;
}

uint32_t max_doc_bound_vterm(const rux *index, const match_pos *start, const match_flags *flags)
{
    uint32_t bound = QV_NONE;
    if (flags->vdoc != 0) {
        const uint32_t nb_vdocs = get_nb_vdocs_rux(index);
        // With first docs 0, 3, 7 and 10 docs, vdoc 1 gives 6. The last vdoc, like one past the
        // end, gives the doc count 10, one beyond the last real doc, so the result is a limit to
        // compare with and not a doc to look up.
        if (start->vdoc + 1 < nb_vdocs)
            bound = last_doc_of_table_vterm(get_first_doc_id_rux(index), nb_vdocs, get_nb_docs_rux(index), start->vdoc);
        else
            bound = get_nb_docs_rux(index);
    }
    // QV_NONE means no bound so far, so start.doc replaces it outright; otherwise the lower value
    // wins. Continuing with bound 6, doc 5 gives 5 and doc 8 leaves 6.
    if (flags->doc != 0 && (bound == QV_NONE || start->doc < bound))
        bound = start->doc;
    return bound;
}

uint32_t min_date_start_doc_vterm(const rux *index, uint32_t date)
{
    const uint32_t nb_vdocs = get_nb_vdocs_rux(index);
    const uint32_t *dates = get_date_rux(index);
    for (uint32_t i = 0; i < nb_vdocs; i++)
        if (dates[i] != 0 && dates[i] >= date)
            return get_first_doc_id_rux(index)[i];
    return QV_NONE;
}

uint32_t max_date_start_doc_vterm(const rux *index, uint32_t date)
{
    const uint32_t nb_vdocs = get_nb_vdocs_rux(index);
    const uint32_t *dates = get_date_rux(index);
    // Testing before decrementing lets the scan reach vdoc 0 without wrapping, and an index
    // without vdocs skips the loop.
    for (uint32_t i = nb_vdocs; i-- > 0;) {
        if (dates[i] != 0 && dates[i] <= date) {
            const uint32_t nb_docs = get_nb_docs_rux(index);
            // last_doc_of_table_vterm has no meaningful answer for a table without docs, hence the
            // test. With first docs 0, 3, 7 and 10 docs, vdoc 1 gives 6 and vdoc 2 gives 9.
            return nb_docs == 0 ? QV_NONE : last_doc_of_table_vterm(get_first_doc_id_rux(index), nb_vdocs, nb_docs, i);
        }
    }
    return QV_NONE;
}

uint32_t sorted_boundary_vterm(const rux *index)
{
    if (copies_postings_rux(index) || index->docs == nullptr)
        return QV_NONE;
    const int32_t until = index->docs->sorted_until;
    // The sign is tested before the cast, which would turn a negative value into a large doc
    // number. With 100 docs, 40 is returned as it is, while 100 or more leaves no boundary inside
    // the index and gives QV_NONE.
    if (until < 0 || static_cast<uint32_t>(until) >= index->docs->nb_docs)
        return QV_NONE;
    return static_cast<uint32_t>(until);
}
