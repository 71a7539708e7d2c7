// Readers of the pushdown transducer PDT_L44: its file form from a stream, and the body after
// the type tag 123127 through the fso record's read slot. What is read is walked through the
// slots, applied to a small automaton under tight bounds and written again, so a half-built
// transducer would show.
#include <string>

#include "fuzz_support.h"
#include "qvfs/algo/alp_dic_d143.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/props.h"
#include "qvfs/repr/at_l44.h"
#include "qvltk/pdt_l44.h"
#include "qvltk/pdt_l44_apply.h"
#include "qvltk/pdt_l44_fso.h"
#include "qvltk/qvltk_kinds.h"
#include "zade/alph_o.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;
using qv_fuzz::read_fso_slot;
using qv_fuzz::selected;
using qv_fuzz::Selected;
using qv_fuzz::select_reader;
using qv_fuzz::SeedSink;

namespace {

void walk_pdt_l44(pdt_l44 *t)
{
    fso *f = pdt_l44_to_fsobject(t);
    if (f != nullptr) {
        uint32_t letters[4] = {};
        for (uint32_t s = 0; s < f->nb_states; s++)
            for (uint32_t h = f->slots.firstTrans(f, s); h != 0; h = f->slots.nextTrans(f, h)) {
                f->slots.labels(f, letters, h);
                (void)f->slots.stateType(f, f->slots.arrState(f, h));
            }
        free_fso_surface(&f);
    }
    if (t->nb_states > 0) {
        // A linear automaton of the first letters 0, 1, 2: every cell's letter may meet it.
        at_l44 *a = init_at_l44(4);
        for (uint32_t s = 0; s < 4; s++)
            add_state_at_l44(a);
        for (uint32_t s = 0; s < 3; s++)
            add_tr_at_l44_ordered(a, s, s, s + 1);
        a->states[3]->type = AT_L44_TERMINAL;
        const pdt_l44_bounds small{.max_configurations = 2000, .max_stack_depth = 32, .max_passes = 4};
        at_l44 *r = inter_pdt_l44_at_l44(t, a, &small);
        free_at_l44(r);
        at_l44 *result = init_at_l44(4);
        (void)fp_pdt_l44_at_l44_buff(result, t, a, nullptr, nullptr, &small);
        free_at_l44(result);
        free_at_l44(a);
    }
    (void)bytes_written([&](FILE *file) { return write_pdt_l44(file, t) == 1; });
}

// Two states, words shared by input and output, a stack alphabet shared by pop and push,
// epsilon and default letters, a repeated cell and a cycle.
pdt_l44 *sample_pdt_l44(bool with_cells)
{
    pdt_l44 *t = init_pdt_l44(0);
    alph_o *words = new_alp_dic_d143_alph_o(8);
    alph_o *stack = new_alp_dic_d143_alph_o(8);
    for (uint32_t b = 0; b < 4; b++)
        set_alph_pdt_l44(t, b, b < 2 ? words : stack);
    const uint32_t eps = inAddString_alph_o(words, "<E>"), dflt = inAddString_alph_o(words, "<D>");
    const uint32_t es = inAddString_alph_o(stack, "<E>"), bottom = inAddString_alph_o(stack, "<B>");
    const uint32_t x = inAddString_alph_o(stack, "X"), a = inAddString_alph_o(words, "a");
    t->props->epsilon[0] = eps;
    t->props->defaults[0] = dflt;
    t->props->defaults[1] = dflt;
    t->props->epsilon[2] = es;
    t->props->epsilon[3] = es;
    t->stack_bottom = bottom;
    add_state_pdt_l44(t);
    add_state_pdt_l44(t);
    t->states[1]->type = PDT_L44_FINAL;
    if (with_cells) {
        add_tr_pdt_l44_ordered(t, 0, a, a, es, x, 1);
        add_tr_pdt_l44_ordered(t, 0, a, a, es, x, 1);
        add_tr_pdt_l44_ordered(t, 1, dflt, dflt, x, es, 0);
        add_tr_pdt_l44_ordered(t, 1, eps, a, es, es, 1);
    }
    return t;
}

}   // namespace

QV_FUZZ_TARGET(pdt_l44)
{
    register_qvltk_kinds();   // alphabets are read by kind
    Selected s;
    if (!select_reader(data, size, 2, &s))
        return 0;
    MemFile in(s.data, s.size);
    if (s.which == 0) {
        pdt_l44 *t = read_pdt_l44(in.get());
        if (t != nullptr) {
            walk_pdt_l44(t);
            free_pdt_l44(t);
        }
        return 0;
    }
    read_fso_slot(in.get(), init_fso_pdt_l44(), FSO_PDT_L44, [](fso *f) { walk_pdt_l44(static_cast<pdt_l44 *>(f->surface)); });
    return 0;
}

QV_FUZZ_SEEDS(pdt_l44)
{
    register_qvltk_kinds();
    for (bool with_cells : {false, true}) {
        pdt_l44 *t = sample_pdt_l44(with_cells);
        sink.add(selected(0, bytes_written([&](FILE *f) { return write_pdt_l44(f, t) == 1; })));
        fso *f = pdt_l44_to_fsobject(t);
        sink.add(selected(1, bytes_written([&](FILE *file) { return f->slots.write(f, file) == 1; })));
        free_fso_surface(&f);
        free_pdt_l44(t);
    }
}
