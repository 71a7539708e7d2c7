// The operator iterator's record. Movement is not wired yet: every operation gives the
// empty answer, so a tree with operators matches nothing rather than something wrong.
#include "qvix/vterm_bool.h"

#include "qvix/rux_constraints.h"
#include "qvmemd/mem.h"
#include "qvstd/d_tabs.h"
#include "qvstd/qv_defs.h"

namespace {

// Fills the vterm_kind_slots table for operator iterators, so code holding a vterm reaches the
// vterm_bool record through function pointers. The init slot hangs a fresh record on v->op, the
// constraint and display slots work on that pointer, and the rm slot releases it. The constraint
// slots read through v->op directly, so init must have returned 1 before they are called. The
// movement slots share a few functions that ignore their arguments.
int init_slot(vterm *v)
{
    v->op = init_vterm_bool();
    return v->op != nullptr;
}

void rm_slot(vterm *v, int32_t owner)
{
    rm_vterm_bool(v->op, owner);
    // A second rm then meets null, which rm_vterm_bool accepts, instead of a freed record.
    v->op = nullptr;
}

int parse_slot(vterm *, const char *, rux_search_query *, rux_router *, rux_engine *)
{
    return 0;
}

int set_constraints_slot(vterm *v, const rux_constraints *constraints)
{
    return copy_rux_constraints(v->op->constraints, constraints);
}

rux_constraints *get_constraints_slot(const vterm *v)
{
    return v->op->constraints;
}

int field_slot(vterm *, uint32_t)
{
    return 1;   // the children carry their own fields
}

void initiate_slot(vterm *, rux *, rux_engine *) {}

uint32_t doc_slot(uint32_t *, vterm *, rux *, uint32_t, int32_t, rux_engine *)
{
    return QV_NONE;
}

uint32_t match_slot(match_pos *, vterm *, rux *, const match_pos *, const match_flags *, int32_t, rux_engine *)
{
    return QV_NONE;
}

uint32_t next_hoc_slot(vterm *, rux *)
{
    return QV_NONE;
}

void get_weight_slot(float *weight, vterm *, uint32_t, uint32_t, const rux_search_query *, const rux *)
{
    *weight = 0;
}

uint32_t get_match_count_slot(vterm *, uint32_t, const rux_search_query *)
{
    return 0;
}

uint32_t get_ft_slot(vterm *, const rux *)
{
    return 0;
}

uint64_t get_current_tocpos_slot(const vterm *)
{
    return 0;
}

uint32_t first_doc_slot(uint32_t *, uint64_t *, vterm *, const rux *)
{
    return QV_NONE;
}

uint32_t last_doc_slot(uint32_t *, uint64_t *, vterm *, const rux *)
{
    return QV_NONE;
}

uint32_t add_to_ccd_slot(vterm *, rux_search_query *)
{
    return 0;
}

// Indents three spaces per level, so depth 2 puts six before the tag.
void display_slot(const vterm *v, const rux_alph *, FILE *file, uint32_t depth)
{
    for (uint32_t i = 0; i < depth; i++)
        fputs("   ", file);
    fprintf(file, "(VTERM_BOOL)(%p)\n", static_cast<const void *>(v->op));
}

}  // namespace

// The min, max and date entries share doc_slot, so real movement in one of them needs a function
// of its own.
const vterm_kind_slots vterm_bool_slots = {
    .init = init_slot,
    .rm = rm_slot,
    .parse = parse_slot,
    .set_constraints = set_constraints_slot,
    .get_constraints = get_constraints_slot,
    .set_field_constraint = field_slot,
    .add_field_constraint = field_slot,
    .initiate = initiate_slot,
    .initiate_reverse = initiate_slot,
    .next_doc_min = doc_slot,
    .next_doc_max = doc_slot,
    .next_doc_min_date = doc_slot,
    .next_doc_max_date = doc_slot,
    .next_min_match = match_slot,
    .next_max_match = match_slot,
    .next_hoc = next_hoc_slot,
    .get_weight = get_weight_slot,
    .get_match_count = get_match_count_slot,
    .get_ft = get_ft_slot,
    .get_current_tocpos = get_current_tocpos_slot,
    .first_doc = first_doc_slot,
    .last_doc = last_doc_slot,
    .add_to_ccd = add_to_ccd_slot,
    .display = display_slot,
};

vterm_bool *init_vterm_bool()
{
    // Zeroed memory already is the default state: op 0 is VTERM_BOOL_OPERATOR_OR and nb_children
    // is 0.
    auto *op = static_cast<vterm_bool *>(qv_alloc0(sizeof(vterm_bool)));
    if (op == nullptr)
        return nullptr;
    op->children = init_dp_tab(VTERM_SET_CAPACITY);
    op->constraints = init_rux_constraints();
    // Both members are tested together, so the caller gets a complete record or null.
    if (op->children == nullptr || op->constraints == nullptr) {
        rm_vterm_bool(op, 0);
        return nullptr;
    }
    return op;
}

void rm_vterm_bool(vterm_bool *op, int32_t owner)
{
    if (op == nullptr)
        return;
    // owner matters only to the constraints; the children table and the record are freed whatever
    // it is.
    rm_rux_constraints(op->constraints, owner);
    free_dp_tab(op->children);
    qv_free(op);
}
