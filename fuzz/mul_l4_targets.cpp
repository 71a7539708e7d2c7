// Readers of the multi-band MUL_L4 automaton: its body from a stream with alphabets stored
// plainly or with compressed dictionaries, and the body after the type tag 17765 through
// the fso record's read slot. What is read is walked, checked, reordered and written again
// so a half-built automaton would show.
#include <string>

#include "fuzz_support.h"
#include "qvfs/alph/alph_kinds.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/mul_l4.h"
#include "qvfs/algo/mul_l4_fso.h"
#include "qvstd/binio.h"
#include "zade/alph_o.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;
using qv_fuzz::read_fso_slot;
using qv_fuzz::selected;
using qv_fuzz::Selected;
using qv_fuzz::select_reader;
using qv_fuzz::SeedSink;

namespace {

void walk_mul_l4(fso *f)
{
    auto *m = static_cast<mul_l4 *>(f->surface);
    void *t = f->slots.getTransX(f);
    uint32_t letters[4] = {};
    for (uint32_t s = 0; s < f->nb_states && t != nullptr; s++)
        for (void *x = f->slots.firstTransX(f, t, s); x != nullptr; x = f->slots.nextTransX(f, x)) {
            (void)f->slots.labelX(f, x, 0);
            if (m->nb_bands <= 4)
                f->slots.labelsX(f, letters, x);
            (void)f->slots.stateType(f, f->slots.arrStateX(f, x));
        }
    f->slots.freeTransX(f, t);
    uint32_t bad = 0;
    (void)is_det_mul_l4(m, &bad);
    order_transitions_mul_l4(m);
    (void)is_trans_ordered_mul_l4(m, &bad);
    (void)bytes_written([&](FILE *file) { return write_mul_l4(file, m) == 1; });
}

// Three bands, a CHAR alphabet shared by bands 0 and 2, an unset band 1, cells out of the
// insertion order, a repeated cell, a cycle and rho letters on the final state.
mul_l4 *sample_mul_l4(bool with_cells)
{
    mul_l4 *m = init_mul_l4(0, 3);
    for (int i = 0; i < 3; i++)
        add_state_mul_l4(m);
    alph_o *chars = get_alp_ascii_alph_o('0');
    add_count_alph_o(chars);
    add_count_alph_o(chars);
    m->alph[0] = chars;
    m->alph[2] = chars;
    if (with_cells) {
        const uint32_t cells[][4] = {{'b', 1, 'x', 1}, {'a', 2, 'y', 2}, {'b', 1, 'x', 1}, {'a', 0, 0xFFFFFFFFu, 0}};
        for (const auto &c : cells)
            add_tr_mul_l4_ordered(m, 0, c, c[3]);
        const uint32_t back[] = {'c', 0, 'z'};
        add_tr_mul_l4_ordered(m, 1, back, 0);
        m->state[2]->type = 5;
        add_rho_mul_l4(m, 2, 1, 4);
        add_rho_mul_l4(m, 2, 1, 9);
    }
    return m;
}

}   // namespace

QV_FUZZ_TARGET(mul_l4)
{
    Selected s;
    if (!select_reader(data, size, 3, &s))
        return 0;
    MemFile in(s.data, s.size);
    if (s.which < 2) {
        mul_l4 *m = s.which == 0 ? read_mul_l4(in.get()) : read_mul_l4_compress(in.get());
        if (m != nullptr) {
            fso *f = mul_l4_to_fsobject(m);
            if (f != nullptr) {
                walk_mul_l4(f);
                free_fso_surface(&f);
            }
            free_mul_l4(m);
        }
        return 0;
    }
    read_fso_slot(in.get(), init_fso_mul_l4(), FSO_MUL_L4, [](fso *f) { walk_mul_l4(f); });
    return 0;
}

QV_FUZZ_SEEDS(mul_l4)
{
    for (bool with_cells : {false, true}) {
        mul_l4 *m = sample_mul_l4(with_cells);
        const std::string body = bytes_written([&](FILE *f) { return write_mul_l4(f, m) == 1; });
        sink.add(selected(0, body));
        sink.add(selected(1, body));
        fso *f = mul_l4_to_fsobject(m);
        sink.add(selected(2, bytes_written([&](FILE *file) { return f->slots.write(f, file) == 1; })));
        free_fso_surface(&f);
        free_mul_l4(m);
    }
}
