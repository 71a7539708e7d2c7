// pdt_l44 records: life cycle, ordered cells, display and the conversions (layout in pdt_l44.h).
#include "qvltk/pdt_l44.h"

#include <cstring>

#include "qvfs/algo/fso_union.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/props.h"
#include "qvltk/pdt_l44_fso.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"

namespace {

void give_back_alph(alph_o *a, int32_t owner)
{
    if (a != nullptr)
        rm_alph_o(a, owner);
}

void take_alph(alph_o *a)
{
    if (a != nullptr && a->owner == 0)
        a->count++;
}

// A table of n states: pointers and records in one block each, records zeroed.
bool new_table(uint32_t n, pdt_l44_state ***states, pdt_l44_state **block)
{
    *states = static_cast<pdt_l44_state **>(qv_alloc(sizeof(pdt_l44_state *) * (n == 0 ? 1 : n)));
    *block = static_cast<pdt_l44_state *>(qv_alloc(sizeof(pdt_l44_state) * (n == 0 ? 1 : n)));
    if (*states == nullptr || *block == nullptr) {
        qv_free(*states);
        qv_free(*block);
        return false;
    }
    for (uint32_t i = 0; i < n; i++) {
        (*block)[i] = pdt_l44_state{nullptr, 0};
        (*states)[i] = &(*block)[i];
    }
    return true;
}

void letter_text(d_string *text, alph_o *a, uint32_t letter)
{
    clear_d_string(text);
    if (a == nullptr || getDString_alph_o(a, text, letter) != 1) {
        clear_d_string(text);
        char number[16];
        snprintf(number, sizeof number, "%u", letter);
        strcat_d_string(text, number);
    }
}

}   // namespace

// ---------------------------------------------------------------- life cycle

pdt_l44 *init_pdt_l44(uint32_t size)
{
    auto *t = static_cast<pdt_l44 *>(qv_alloc(sizeof(pdt_l44)));
    if (t == nullptr)
        return nullptr;
    memset(t, 0, sizeof *t);
    t->stack_bottom = PDT_L44_NO_LETTER;
    t->alph = static_cast<alph_o **>(qv_alloc(sizeof(alph_o *) * PDT_L44_BANDS));
    t->props = init_props(PDT_L44_BANDS);
    t->pool = init_plmr(PDT_L44_POOL_BLOCK);
    if (t->alph == nullptr || t->props == nullptr || t->pool == nullptr ||
        !new_table(size, &t->states, &t->state_block)) {
        qv_free(t->alph);
        t->alph = nullptr;
        free_pdt_l44(t);
        return nullptr;
    }
    for (uint32_t b = 0; b < PDT_L44_BANDS; b++)
        t->alph[b] = nullptr;
    t->capacity = size;
    return t;
}

void clear_pdt_l44(pdt_l44 *t)
{
    clear_props(t->props);
    for (uint32_t s = 0; s < t->nb_states; s++)
        *t->states[s] = pdt_l44_state{nullptr, 0};
    clear_plmr(t->pool);
    t->nb_states = 0;
    t->nb_trans = 0;
}

void free_pdt_l44(pdt_l44 *t)
{
    if (t == nullptr)
        return;
    if (t->alph != nullptr)
        for (uint32_t b = 0; b < PDT_L44_BANDS; b++)
            give_back_alph(t->alph[b], t->owner);
    qv_free(t->alph);
    if (t->props != nullptr)
        free_props(t->props);
    free_plmr(t->pool);
    qv_free(t->states);
    qv_free(t->state_block);
    qv_free(t);
}

void rm_pdt_l44(pdt_l44 *t, int32_t owner)
{
    if (t == nullptr || owner != t->owner)
        return;
    if (t->count > 1) {
        t->count--;
        return;
    }
    free_pdt_l44(t);
}

// ---------------------------------------------------------------- editing

int adjust_to_size_pdt_l44(pdt_l44 *t, uint32_t n)
{
    if (n == t->capacity)
        return 1;
    if (n < t->nb_states) {
        QV_RAISE(QV_ERR_ERROR, "A PDT_L44 table of %u entries cannot hold its %u states.\n", n, t->nb_states);
        return 0;
    }
    pdt_l44_state **states = nullptr;
    pdt_l44_state *block = nullptr;
    if (!new_table(n, &states, &block))
        return 0;
    for (uint32_t s = 0; s < t->nb_states; s++)
        block[s] = *t->states[s];
    qv_free(t->states);
    qv_free(t->state_block);
    t->states = states;
    t->state_block = block;
    t->capacity = n;
    return 1;
}

uint32_t add_state_pdt_l44(pdt_l44 *t)
{
    if (t->nb_states >= UINT32_MAX - 2) {
        QV_RAISE(QV_ERR_ERROR, "A PDT_L44 holds at most %u states.\n", UINT32_MAX - 2);
        return 0;
    }
    if (t->capacity == 0 || t->nb_states >= t->capacity - 1) {
        const uint64_t doubled = t->capacity == 0 ? PDT_L44_FIRST_CAPACITY : 2 * static_cast<uint64_t>(t->capacity);
        if (!adjust_to_size_pdt_l44(t, static_cast<uint32_t>(doubled < UINT32_MAX ? doubled : UINT32_MAX)))
            return 0;
    }
    *t->states[t->nb_states] = pdt_l44_state{nullptr, 0};
    return ++t->nb_states;
}

int cell_pdt_l44_cmp(const pdt_l44_cell *cell, uint32_t input, uint32_t output, uint32_t pop, uint32_t push)
{
    const uint32_t mine[] = {cell->input, cell->output, cell->pop, cell->push};
    const uint32_t theirs[] = {input, output, pop, push};
    for (int i = 0; i < 4; i++)
        if (mine[i] != theirs[i])
            return mine[i] > theirs[i] ? 1 : -1;
    return 0;
}

pdt_l44_cell *add_tr_pdt_l44_ordered(pdt_l44 *t, uint32_t state, uint32_t input, uint32_t output, uint32_t pop,
                                     uint32_t push, uint32_t target)
{
    pdt_l44_cell **place = &t->states[state]->cells;
    for (; *place != nullptr; place = &(*place)->next) {
        const int order = cell_pdt_l44_cmp(*place, input, output, pop, push);
        if (order > 0)
            break;
        if (order == 0 && (*place)->target == target)
            return *place;
    }
    auto *cell = static_cast<pdt_l44_cell *>(plmr_alloc(t->pool, sizeof(pdt_l44_cell)));
    if (cell == nullptr)
        return nullptr;
    *cell = pdt_l44_cell{target, input, output, pop, push, *place};
    *place = cell;
    t->nb_trans++;
    return cell;
}

void set_alph_pdt_l44(pdt_l44 *t, uint32_t b, alph_o *a)
{
    if (b >= PDT_L44_BANDS || t->alph[b] == a)
        return;
    take_alph(a);
    give_back_alph(t->alph[b], t->owner);
    t->alph[b] = a;
}

int unify_alph_pdt_l44(pdt_l44 *t, alph_o *alphabet, uint32_t band)
{
    fso *f = pdt_l44_to_fsobject(t);
    if (f == nullptr)
        return 0;
    const int ok = unify_alph_o_for_fso(f, alphabet, band);
    free_fso_surface(&f);
    return ok;
}

// ---------------------------------------------------------------- display

void display_pdt_l44(FILE *file, const pdt_l44 *t, int mode)
{
    fprintf(file, "PUSH DOWN TRANDUCER OF TYPE PDT_L44.\n\n");
    if (mode == 0 || mode == 3) {
        fprintf(file, "--- PROPERTIES-----------.\n");
        display_props(file, t->props);
    }
    if (mode == 0 || mode == 1 || mode == 2) {
        fprintf(file, "\nNUMBER OF STATES  : %d.\n", static_cast<int>(t->nb_states));
        fprintf(file, "SIZE OF STATE TAB : %d.\n", static_cast<int>(t->capacity));
        fprintf(file, "NUMBER OF TRANSITIONS : %d.\n", static_cast<int>(t->nb_trans));
    }
    if (mode != 0 && mode != 1)
        return;
    fprintf(file, "---  STATES  -----------.\n");
    d_string *text = init_d_string(32);
    if (text == nullptr)
        return;
    for (uint32_t s = 0; s < t->nb_states; s++) {
        fprintf(file, "[%d,%d]:", static_cast<int>(s), static_cast<int>(t->states[s]->type));
        for (const pdt_l44_cell *c = t->states[s]->cells; c != nullptr; c = c->next) {
            const uint32_t letters[] = {c->input, c->output, c->pop, c->push};
            for (uint32_t b = 0; b < PDT_L44_BANDS; b++) {
                letter_text(text, t->alph[b], letters[b]);
                fprintf(file, b == 0 ? "-%s," : b < 3 ? "%s," : "%s", get_buff_d_string(text));
            }
            fprintf(file, "->%d,", static_cast<int>(c->target));
        }
        fprintf(file, "\n");
    }
    free_d_string(text);
}

// ---------------------------------------------------------------- conversions

pdt_l44 *fso_to_pdt_l44(fso *f, const char *bottom)
{
    if (f->slots.spaceDim(f) != PDT_L44_BANDS) {
        QV_RAISE(QV_ERR_ERROR, "The input object should be of dimension 4");
        return nullptr;
    }
    alph_o *stack_alph = f->slots.getAlph != nullptr ? f->slots.getAlph(f, 2) : nullptr;
    if (stack_alph == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "The stack band of the object has no alphabet to name the stack bottom %s.\n", bottom);
        return nullptr;
    }
    const uint32_t bottom_letter = inAddString_alph_o(stack_alph, bottom);
    if (bottom_letter == QV_NONE) {
        QV_RAISE(QV_ERR_ERROR, "The stack bottom %s is no letter of the stack band.\n", bottom);
        return nullptr;
    }
    pdt_l44 *t = init_pdt_l44(f->nb_states + 1);
    if (t == nullptr)
        return nullptr;
    const props *from = f->slots.props(f);
    for (uint32_t b = 0; b < PDT_L44_BANDS; b++) {
        // The record holds a use of each, as of those it reads: freeing it gives them back.
        set_alph_pdt_l44(t, b, f->slots.getAlph(f, b));
        t->props->epsilon[b] = from->epsilon[b];
        t->props->defaults[b] = from->defaults[b];
    }
    t->stack_bottom = bottom_letter;
    for (uint32_t s = 0; s < f->nb_states; s++)
        if (add_state_pdt_l44(t) == 0) {
            free_pdt_l44(t);
            return nullptr;
        }
    for (uint32_t s = 0; s < f->nb_states; s++) {
        t->states[s]->type = static_cast<uint32_t>(stateType_fsobject(f, s));
        uint32_t L[PDT_L44_BANDS] = {};
        for (uint32_t h = firstTrans_fsobject(f, s); h != 0; h = nextTrans_fsobject(f, h)) {
            labels_fsobject(f, L, h);
            const uint32_t target = arrState_fsobject(f, h);
            if (target >= f->nb_states) {
                QV_RAISE(QV_ERR_ERROR, "Transition of state %u to state %u outside the object.\n", s, target);
                free_pdt_l44(t);
                return nullptr;
            }
            if (add_tr_pdt_l44_ordered(t, s, L[0], L[1], L[2], L[3], target) == nullptr) {
                free_pdt_l44(t);
                return nullptr;
            }
        }
    }
    return t;
}

int ext_Astar_L_Astar_pdt_l44(pdt_l44 *t)
{
    const uint32_t d0 = t->props->defaults[0], d1 = t->props->defaults[1];
    if (d0 == QV_NONE || d1 == QV_NONE || t->nb_states == 0) {
        QV_RAISE(QV_ERR_ERROR, "The object doesnt have a default symbol in all dimensions\n");
        return 0;
    }
    const uint32_t es = t->props->epsilon[2], eu = t->props->epsilon[3];
    t->states[0]->type = PDT_L44_FINAL;
    if (add_tr_pdt_l44_ordered(t, 0, d0, d1, es, eu, 0) == nullptr)
        return 0;
    // State 0's own cells are redirected too: a one-step rule from state 0 into a final
    // state without cells would otherwise end the copy after its first application.
    for (uint32_t j = 0; j < t->nb_states; j++) {
        pdt_l44_state *state = t->states[j];
        if (j > 0 && state->type != 0 && state->cells != nullptr)
            for (const pdt_l44_cell *c = t->states[0]->cells; c != nullptr; c = c->next)
                if (add_tr_pdt_l44_ordered(t, j, c->input, c->output, c->pop, c->push, c->target) == nullptr)
                    return 0;
        for (pdt_l44_cell *c = state->cells; c != nullptr; c = c->next) {
            const pdt_l44_state *to = t->states[c->target];
            if (to->type != 0 && to->cells == nullptr)
                c->target = 0;
        }
    }
    return 1;
}
