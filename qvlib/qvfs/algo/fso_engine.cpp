// The per-thread pool of scratch automata and iterators.
#include "qvfs/algo/fso_engine.h"

#include <cstring>

#include "qvfs/core/fso.h"
#include "qvfs/core/fso_local_iterator.h"
#include "qvfs/algo/fso_model.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "zade/alph_o.h"

namespace {

// Keeps scratch automata and iterators for reuse, in tables where entry i of the flag string tells
// whether entry i is lent out. A request takes the first idle entry that fits, or makes a new one
// and appends it; a release only clears the flag, after emptying an automaton or wiping a zeroed
// block. Iterators are stored beside the automaton they walk, because they are freed through it,
// so that automaton must still be alive when drop_foreign_transX_fso_engine or rm_fso_engine frees
// them.
bool in_use(const d_string *flags, uint32_t i) { return get_at_d_string(flags, i) == 1; }

// Marks entry i; 0 when the flag string could not grow.
int mark(d_string *flags, uint32_t i, int value)
{
    return set_at_d_string(flags, i, value) != nullptr ? 1 : 0;
}

// The owner entry of a zeroed block of the pool's own (a null entry would read as a failed
// store). Never an automaton's address.
char zeroed_block_mark;
void *const ZEROED = &zeroed_block_mark;

// Frees the tables, not what they point to: rm_fso_engine disposes of the entries first, and a
// pool that failed to build has none.
void free_tables(fso_engine *e)
{
    free_dp_tab(e->fsos);
    free_dp_tab(e->trans);
    free_dp_tab(e->trans_owner);
    free_d_string(e->fso_used);
    free_d_string(e->trans_used);
    qv_free(e);
}

}   // namespace

fso_engine *init_fso_engine()
{
    // Zeroed memory starts the entry counts and the use count at 0, and leaves null the tables not
    // yet made if one of them fails.
    auto *e = static_cast<fso_engine *>(qv_alloc0(sizeof(fso_engine)));
    if (e == nullptr)
        return nullptr;
    e->fsos = init_dp_tab(FSO_ENGINE_ROOM);
    e->fso_used = init_d_string(FSO_ENGINE_ROOM);
    e->trans_used = init_d_string(FSO_ENGINE_ROOM);
    e->trans = init_dp_tab(FSO_ENGINE_ROOM);
    e->trans_owner = init_dp_tab(FSO_ENGINE_ROOM);
    if (e->fsos == nullptr || e->fso_used == nullptr || e->trans_used == nullptr || e->trans == nullptr ||
        e->trans_owner == nullptr) {
        free_tables(e);
        return nullptr;
    }
    return e;
}

int fso_fits_fso_engine(fso *f, uint32_t n, alph_o *const *alphabets)
{
    if (f->slots.spaceDim(f) != n)
        return 0;
    for (uint32_t b = 0; b < n; b++) {
        alph_o *have = f->slots.getAlph(f, b);
        alph_o *want = alphabets[b];
        // The same alphabet object fits, including null on both sides. Two different objects fit
        // only when both are integer alphabets; null against an alphabet does not.
        if (have == want)
            continue;
        if (have == nullptr || want == nullptr || have->type != ALPH_INT || want->type != ALPH_INT)
            return 0;
    }
    return 1;
}

fso *get_fso_fso_engine(fso_engine *e, uint32_t n, alph_o *const *alphabets)
{
    for (uint32_t i = 0; i < e->nb_fso; i++) {
        auto *f = static_cast<fso *>(get_at_dp_tab(e->fsos, i));
        if (!in_use(e->fso_used, i) && fso_fits_fso_engine(f, n, alphabets)) {
            mark(e->fso_used, i, 1);   // within the string already
            return f;
        }
    }
    fso *f = init_fso_from_model(n, alphabets, 1);
    if (f == nullptr)
        return nullptr;
    if (f->owner == 0)
        f->count++;   // the pool's use
    // The count is raised after both stores have succeeded. If the second fails, the entry written
    // at nb_fso lies beyond the count and is overwritten by the next attempt.
    if (call_set_at_dp_tab(e->fsos, e->nb_fso, f) == nullptr || mark(e->fso_used, e->nb_fso, 1) == 0) {
        rm_fsobject(f);
        return nullptr;
    }
    e->nb_fso++;
    return f;
}

void release_fso_fso_engine(fso_engine *e, fso *f)
{
    // An automaton the pool does not know, or one already given back, is ignored. Clearing comes
    // before the flag, so an idle entry is empty when it is next lent.
    for (uint32_t i = 0; i < e->nb_fso; i++)
        if (in_use(e->fso_used, i) && get_at_dp_tab(e->fsos, i) == f) {
            f->slots.clear(f);
            mark(e->fso_used, i, 0);
            return;
        }
}

void *get_transX_fso_engine(fso_engine *e, fso *f)
{
    // A kind whose fresh iterator is zero bytes is served a zeroed block of the pool's own,
    // whatever automaton it walks: nothing in it refers to an automaton once given back.
    if (fresh_iterator_is_zero_fso(f) != 0) {
        for (uint32_t i = 0; i < e->nb_trans; i++)
            if (!in_use(e->trans_used, i) && get_at_dp_tab(e->trans_owner, i) == ZEROED) {
                mark(e->trans_used, i, 1);
                return get_at_dp_tab(e->trans, i);
            }
        void *t = qv_alloc0(FSO_LOCAL_ITERATOR_ROOM);
        if (t == nullptr)
            return nullptr;
        if (call_set_at_dp_tab(e->trans, e->nb_trans, t) == nullptr ||
            call_set_at_dp_tab(e->trans_owner, e->nb_trans, ZEROED) == nullptr ||
            mark(e->trans_used, e->nb_trans, 1) == 0) {
            qv_free(t);
            return nullptr;
        }
        e->nb_trans++;
        return t;
    }
    // Other iterators are reused only for the very automaton they were made for, found by its
    // address. An automaton from outside the pool must therefore have its idle iterators dropped
    // before it is freed.
    for (uint32_t i = 0; i < e->nb_trans; i++)
        if (!in_use(e->trans_used, i) && get_at_dp_tab(e->trans_owner, i) == f) {
            mark(e->trans_used, i, 1);
            return get_at_dp_tab(e->trans, i);
        }
    void *t = f->slots.getTransX(f);
    if (t == nullptr)
        return nullptr;
    if (call_set_at_dp_tab(e->trans, e->nb_trans, t) == nullptr ||
        call_set_at_dp_tab(e->trans_owner, e->nb_trans, f) == nullptr || mark(e->trans_used, e->nb_trans, 1) == 0) {
        f->slots.freeTransX(f, t);
        return nullptr;
    }
    e->nb_trans++;
    return t;
}

void release_transX_fso_engine(fso_engine *e, void *t)
{
    for (uint32_t i = 0; i < e->nb_trans; i++)
        if (in_use(e->trans_used, i) && get_at_dp_tab(e->trans, i) == t) {
            // Wiping restores the all-zero state that a fresh iterator of these kinds has, so the
            // block can serve a different automaton next. Other iterators are kept as the caller
            // left them.
            if (get_at_dp_tab(e->trans_owner, i) == ZEROED)
                memset(t, 0, FSO_LOCAL_ITERATOR_ROOM);
            mark(e->trans_used, i, 0);
            return;
        }
}

void drop_foreign_transX_fso_engine(fso_engine *e)
{
    if (e == nullptr)
        return;
    // Entries are compacted in place, in order. With an idle foreign iterator, a busy one and one
    // of a pooled automaton, the first is freed and the others move to 0 and 1, leaving a count of
    // 2.
    uint32_t kept = 0;
    for (uint32_t i = 0; i < e->nb_trans; i++) {
        void *owner = get_at_dp_tab(e->trans_owner, i);
        auto *f = static_cast<fso *>(owner);
        void *t = get_at_dp_tab(e->trans, i);
        const bool busy = in_use(e->trans_used, i);
        bool pooled = owner == ZEROED;   // a zeroed block of the pool's own
        for (uint32_t k = 0; k < e->nb_fso && !pooled; k++)
            pooled = get_at_dp_tab(e->fsos, k) == f;
        // A busy iterator stays even when its automaton is foreign, since its borrower still uses
        // it. The owner is dereferenced only here, where the zeroed mark has been ruled out.
        if (!busy && !pooled) {
            f->slots.freeTransX(f, t);
            continue;
        }
        // Moving down stays within the tables' present size: nothing can fail here.
        call_set_at_dp_tab(e->trans, kept, t);
        call_set_at_dp_tab(e->trans_owner, kept, owner);
        mark(e->trans_used, kept, busy ? 1 : 0);
        kept++;
    }
    e->nb_trans = kept;
}

void rm_fso_engine(fso_engine *e, int32_t owner)
{
    if (e == nullptr)
        return;
    // With two or more uses, a matching owner gives one back and another owner changes nothing.
    // Below two, the pool is freed whatever the owner.
    if (e->count >= 2) {
        if (owner == e->owner)
            e->count--;
        return;
    }
    // Iterators first: they are freed through automata the pool may be about to release.
    for (uint32_t i = 0; i < e->nb_trans; i++) {
        void *owner = get_at_dp_tab(e->trans_owner, i);
        if (owner == ZEROED) {
            qv_free(get_at_dp_tab(e->trans, i));
        } else {
            auto *f = static_cast<fso *>(owner);
            f->slots.freeTransX(f, get_at_dp_tab(e->trans, i));
        }
    }
    for (uint32_t i = 0; i < e->nb_fso; i++) {
        auto *f = static_cast<fso *>(get_at_dp_tab(e->fsos, i));
        // Gives back the use that get_fso_fso_engine took when it made the automaton.
        f->slots.rmO(f, 0);
    }
    free_tables(e);
}
