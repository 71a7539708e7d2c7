// Trigger automata from outside bytes: what reads is walked state by state, every stored
// transition is looked up again by its letter and must be found (the reader refuses runs
// and targets it could not follow), and it is written and read back. Seeds: the writer's
// block of a small packed automaton with an OR letter and of a single state, and a block
// cut in half.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_l44.h"
#include "qvfs/repr/at_l44_fso.h"
#include "qvkowa/li/li_trigset.h"

using qv_fuzz::bytes_written;

namespace {

void exercise(const li_trigset *t)
{
    for (uint32_t s = 0; s < t->n; s++) {
        li_trigset_cursor walk{}, found{};
        for (int more = first_trans_li_trigset(t, &walk, s); more == 1; more = next_trans_li_trigset(t, &walk)) {
            if (walk.target >= t->n)
                __builtin_trap();
            first_trans_with_let_li_trigset(t, &found, s, walk.letter);
        }
        out_degree_li_trigset(t, s);
        state_has_rtn_li(t, s);
        for (uint32_t letter : {0u, 2u, 17u, 68u, 100000001u})
            if (first_trans_with_let_li_trigset(t, &found, s, letter) == 1 && found.target >= t->n)
                __builtin_trap();
    }
    check_consistency_li_trigset(t);
}

li_trigset *sample(bool single)
{
    at_l44 *a = init_at_l44(4);
    for (int i = 0; i < (single ? 1 : 4); i++)
        add_state_at_l44(a);
    if (!single) {
        add_tr_at_l44_ordered(a, 0, 2, 1);
        add_tr_at_l44_ordered(a, 0, 17, 2);
        add_tr_at_l44_ordered(a, 1, 70, 3);
        add_tr_at_l44_ordered(a, 2, 2, 3);
        set_type_at_l44(a, 3, 5);
    }
    fso *f = at_l44_to_fsobject(a);
    li_trigset *t = build_from_fso_li_trigset(f);
    free_fso_surface(&f);
    free_at_l44(a);
    return t;
}

}  // namespace

QV_FUZZ_TARGET(li_trigset)
{
    qv_fuzz::MemFile in(data, size);
    li_trigset *t = read_li_trigset(in.get(), "fuzz input");
    if (t == nullptr)
        return 0;
    exercise(t);
    const std::string again = bytes_written([t](FILE *f) { return write_li_trigset(f, t) == 1; });
    qv_fuzz::reread_or_trap(again, [](FILE *f) { return read_li_trigset(f); }, rm_li_trigset);
    rm_li_trigset(t, 0);
    return 0;
}

QV_FUZZ_SEEDS(li_trigset)
{
    for (bool single : {false, true})
        if (li_trigset *t = sample(single)) {
            const std::string block = bytes_written([t](FILE *f) { return write_li_trigset(f, t) == 1; });
            sink.add(block);
            if (!single)
                sink.add(block.substr(0, block.size() / 2));
            rm_li_trigset(t, 0);
        }
}
