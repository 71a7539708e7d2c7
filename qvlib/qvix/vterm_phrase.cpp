// The phrase iterator (movement being built: empty answers for now).
#include "qvix/vterm_phrase.h"

#include "qvix/rux_constraints.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"

namespace {

// Connects the phrase record to the vterm_kind_slots table, through which a vterm of this kind is
// driven. The record lives on v->phrase from the init slot to the rm slot, and the constraint
// slots read through it, so they need an init that returned 1. Document, match and occurrence
// movement answers QV_NONE, while counts, weights and positions answer 0.
int init_slot(vterm *v)
{
    v->phrase = init_vterm_phrase();
    return v->phrase != nullptr;
}

void rm_slot(vterm *v, int32_t owner)
{
    rm_vterm_phrase(v->phrase, owner);
    // Cleared so that a repeated rm passes null to rm_vterm_phrase, which returns at once.
    v->phrase = nullptr;
}

int parse_slot(vterm *, const char *, rux_search_query *, rux_router *, rux_engine *)
{
    return 0;
}

// Copies into the constraints object the phrase already has, so a pointer obtained earlier from
// get_constraints_slot still refers to the current constraints.
int set_constraints_slot(vterm *v, const rux_constraints *constraints)
{
    return copy_rux_constraints(v->phrase->constraints, constraints);
}

rux_constraints *get_constraints_slot(const vterm *v)
{
    return v->phrase->constraints;
}

int field_slot(vterm *, uint32_t)
{
    return 1;
}

void initiate_slot(vterm *, rux *, rux_engine *) {}

// The leading pointer is left untouched, so a caller has only the return value to go by.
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

void display_slot(const vterm *v, const rux_alph *, FILE *file, uint32_t depth)
{
    for (uint32_t i = 0; i < depth; i++)
        fputs("   ", file);
    fprintf(file, "(VTERM_PHRASE)(%p)\n", static_cast<const void *>(v->phrase));
}

}  // namespace

const vterm_kind_slots vterm_phrase_slots = {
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

vterm_phrase *init_vterm_phrase()
{
    // words, offsets, fts and cursors stay as the zeroed allocation leaves them; only the
    // constraints and the buffer are created here.
    auto *phrase = static_cast<vterm_phrase *>(qv_alloc0(sizeof(vterm_phrase)));
    if (phrase == nullptr)
        return nullptr;
    phrase->constraints = init_rux_constraints();
    phrase->buffer = init_d_string(100);
    if (phrase->constraints == nullptr || phrase->buffer == nullptr) {
        // The half-built phrase goes through the normal rm, so a member added to the record needs
        // its release in one place only.
        rm_vterm_phrase(phrase, 0);
        return nullptr;
    }
    return phrase;
}

void rm_vterm_phrase(vterm_phrase *phrase, int32_t owner)
{
    if (phrase == nullptr)
        return;
    // The members go before the phrase itself because their pointers are read out of it. owner is
    // passed on to the constraints alone; it does not stop the other frees.
    rm_rux_constraints(phrase->constraints, owner);
    free_d_string(phrase->buffer);
    qv_free(phrase->words);
    qv_free(phrase->offsets);
    qv_free(phrase->fts);
    qv_free(phrase->cursors);
    qv_free(phrase);
}
