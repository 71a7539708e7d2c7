// Readers of the AT_L44 list automaton: its body from a stream, a bare file (106, 649345,
// body) by its path through the fso loader, and the body after the type tag through the
// fso record's read slot. What is read is walked (state sets, both transition interfaces,
// reordering, writing back) so a half-built automaton would show.
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "qvfs/repr/at_l44.h"
#include "qvfs/repr/at_l44_fso.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvstd/binio.h"
#include "qvstd/dl_tab.h"
#include "zade/alph_o.h"
#include "zade/hash_alph.h"
#include "zade/hash_string.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;
using qv_fuzz::read_fso_slot;
using qv_fuzz::selected;
using qv_fuzz::Selected;
using qv_fuzz::select_reader;
using qv_fuzz::TempFile;

namespace {

void walk_fso(fso *f)
{
    void *t = f->slots.getTransX(f);
    uint64_t steps = 0;
    for (uint32_t s = 0; s < f->nb_states && t != nullptr && steps < 100000; s++)
        for (void *it = f->slots.firstTransX(f, t, s); it != nullptr && steps < 100000; it = f->slots.nextTransX(f, t)) {
            (void)f->slots.labelX(f, t, 0);
            (void)f->slots.arrStateX(f, t);
            steps++;
        }
    if (t != nullptr)
        f->slots.freeTransX(f, t);
    for (uint32_t h = f->nb_states > 0 ? f->slots.firstTrans(f, 0) : 0; h != 0 && steps < 200000;
         h = f->slots.nextTrans(f, h))
        steps++;
}

void walk_at_l44(at_l44 *a)
{
    if (dl_tab *table = init_dl_tab(1)) {
        (void)acc_states_at_l44(table, a);
        (void)coacc_states_at_l44(table, a);
        free_dl_tab(table);
    }
    order_transitions_at_l44(a);
    if (fso *f = at_l44_to_fsobject(a)) {
        walk_fso(f);
        free_fso_surface(&f);
    }
    (void)bytes_written([&](FILE *file) { return write_at_l44(file, a) == 1; });
}

// Words over large labels, a cycle and, when named, a string alphabet.
at_l44 *sample_at_l44(bool named)
{
    at_l44 *a = init_at_l44(4);
    add_state_at_l44(a);
    if (named) {
        hash_string *table = init_hash_string(8, 0);
        set_id_mapping_hash_string(table);
        set_alph_o_at_l44(a, hash_string_to_alph_o(table));
        add_path_string_at_l44(a, 0, "big/dog", '/', 5);
        add_path_string_at_l44(a, 0, "big/cat", '/', 6);
    }
    const uint32_t words[][4] = {{1, 2, AT_L44_END_MARK}, {1, 3000000000u, AT_L44_END_MARK}, {70000, AT_L44_END_MARK}};
    for (const auto &word : words)
        add_path_tree_at_l44(a, 0, word, 7);
    add_tr_at_l44_ordered(a, 1, 9, 0);   // a cycle: walkers must not go round it forever
    return a;
}

}   // namespace

QV_FUZZ_TARGET(at_l44)
{
    Selected s;
    if (!select_reader(data, size, 3, &s))
        return 0;
    if (s.which == 0) {
        MemFile in(s.data, s.size);
        if (at_l44 *a = read_at_l44(in.get())) {
            walk_at_l44(a);
            free_at_l44(a);
        }
    } else if (s.which == 1) {
        TempFile file(s.data, s.size);
        if (fso *f = load_fsobject(file.path())) {
            if (f->type == FSO_AT_L44)
                walk_at_l44(static_cast<at_l44 *>(f->surface));
            rm_fsobject(f);
        }
    } else {
        MemFile in(s.data, s.size);
        read_fso_slot(in.get(), init_fso_at_l44(), FSO_AT_L44,
                      [](fso *f) { walk_at_l44(static_cast<at_l44 *>(f->surface)); });
    }
    return 0;
}

QV_FUZZ_SEEDS(at_l44)
{
    for (bool named : {false, true}) {
        at_l44 *a = sample_at_l44(named);
        sink.add(selected(0, bytes_written([&](FILE *f) { return write_at_l44(f, a) == 1; })));
        sink.add(selected(1, bytes_written([&](FILE *f) {
                              return write_file_type(f, AT_L44_OBJECT_HEADER, AT_L44_TYPE) == 1 &&
                                  write_at_l44(f, a) == 1;
                          })));
        fso *f = at_l44_to_fsobject(a);
        sink.add(selected(2, bytes_written([&](FILE *file) { return f->slots.write(f, file) == 1; })));
        free_fso_surface(&f);
        free_at_l44(a);
    }
}
