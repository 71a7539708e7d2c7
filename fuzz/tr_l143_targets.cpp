// Readers of the TR_L143 transducer: its body from a stream, and the body after the type tag
// 154 through the fso record's read slot. What is read is walked, displayed, edited and
// written again, so a half-built transducer or a target past the states would show.
#include <string>

#include "fuzz_support.h"
#include "qvfs/alph/alph_kinds.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/tr_l143.h"
#include "qvfs/repr/tr_l143_fso.h"
#include "qvstd/binio.h"
#include "qvstd/file_cookies.h"
#include "zade/alph_o.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;
using qv_fuzz::read_fso_slot;
using qv_fuzz::selected;
using qv_fuzz::Selected;
using qv_fuzz::select_reader;
using qv_fuzz::SeedSink;

namespace {

void walk_tr_l143(tr_l143 *tr)
{
    uint64_t steps = 0;
    for (uint32_t s = 0; s < tr->nb_states; s++)
        for (const tr_l143_cell *c = tr->state[s]->trans; c != nullptr; c = c->next)
            steps += tr->state[cel_d_l143(c)]->type != 0 ? 1 : 0;   // every target is a state
    (void)steps;
    (void)are_trans_ordered_tr_l143(tr);
    (void)mem_tr_l143(tr);
    if (FILE *sink = fopen("/dev/null", "w")) {
        display_tr_l143(sink, tr, 0);
        (void)write_tr_l143(sink, tr);
        p_fclose(sink);
    }
    const uint32_t added = add_state_tr_l143(tr);
    if (added != 0)
        (void)add_tr_trl143_ordered(tr, added - 1, 'a', 1, 0);
}

// Three states with non-deterministic cells, rho lists and a cycle; the output kind given.
tr_l143 *sample_tr_l143(uint32_t kind)
{
    tr_l143 *tr = init_tr_l143(2);
    for (int i = 0; i < 3; i++)
        add_state_tr_l143(tr);
    tr->output_kind = kind;
    if (kind == TR_L143_OUT_ALPH_O) {
        tr->out_alph = get_alp_ascii_alph_o('#');
        add_count_alph_o(tr->out_alph);
    }
    add_tr_trl143_ordered(tr, 0, 'a', 'x', 1);
    add_tr_trl143_ordered(tr, 0, 'a', 'y', 2);
    add_tr_trl143_ordered(tr, 0, 'a', 'x', 2);
    add_tr_trl143_ordered(tr, 1, 'b', 70000, 2);
    add_tr_trl143_ordered(tr, 2, 'c', 0, 0);   // a cycle
    set_type_tr_l143(tr, 2, TR_L143_TERMINAL);
    add_rho_tr_l143(tr, 2, 1, 'q');
    add_rho_tr_l143(tr, 2, 1, 'r');
    add_rho_tr_l143(tr, 1, 0, 'e');
    return tr;
}

}   // namespace

QV_FUZZ_TARGET(tr_l143)
{
    Selected s;
    if (!select_reader(data, size, 2, &s))
        return 0;
    MemFile in(s.data, s.size);
    if (s.which == 0) {
        if (tr_l143 *tr = read_tr_l143(in.get())) {
            walk_tr_l143(tr);
            free_tr_l143(tr);
        }
        return 0;
    }
    read_fso_slot(in.get(), init_fso_tr_l143(), FSO_TR_L143,
                  [](fso *f) { walk_tr_l143(static_cast<tr_l143 *>(f->surface)); });
    return 0;
}

QV_FUZZ_SEEDS(tr_l143)
{
    for (uint32_t kind : {TR_L143_OUT_BYTES, TR_L143_OUT_INTEGERS, TR_L143_OUT_ALPH_O}) {
        tr_l143 *tr = sample_tr_l143(kind);
        sink.add(selected(0, bytes_written([&](FILE *f) { return write_tr_l143(f, tr) == 1; })));
        fso *f = tr_l143_to_fsobject(tr);
        sink.add(selected(1, bytes_written([&](FILE *file) { return f->slots.write(f, file) == 1; })));
        free_fso_surface(&f);
        free_tr_l143(tr);
    }
}
