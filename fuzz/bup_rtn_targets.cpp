// Reader of the recursive network's stream form. What is read is displayed, written again
// and flattened, so that a count or a state left outside what was read would show.
#include <cstdio>
#include <initializer_list>
#include <string>
#include <tuple>

#include "fuzz_support.h"
#include "qvfs/algo/alp_dic_d143.h"
#include "qvfs/algo/fso_model.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvfs/core/fso.h"
#include "qvtag/bup_rtn/bup_rtn.h"
#include "zade/alph_o.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;

namespace {

// A one-band lattice over alph with the transitions (from, text, to); state last final.
fso *lattice(alph_o *alph, uint32_t states, std::initializer_list<std::tuple<uint32_t, const char *, uint32_t>> arcs)
{
    fso *f = init_fso_from_model(1, &alph, 1);
    if (f == nullptr)
        return nullptr;
    f->count++;
    for (uint32_t s = 0; s < states; s++)
        f->slots.addState(f);
    for (const auto &[from, text, to] : arcs) {
        const uint32_t l = inAddString_alph_o(alph, text);
        f->slots.addTrans(f, from, &l, to);
    }
    f->slots.setStateType(f, states - 1, FSO_FINAL);
    return f;
}

}  // namespace

QV_FUZZ_TARGET(bup_rtn)
{
    register_qvfs_kinds();
    MemFile in(data, size);
    bup_rtn *r = read_bup_rtn(in.get());
    if (r == nullptr)
        return 0;
    FILE *sink = fopen("/dev/null", "w");
    if (sink != nullptr) {
        display_bup_rtn(sink, r);
        (void)write_bup_rtn(sink, r);
        fclose(sink);
    }
    de_recusivizes_bup_rtn(r);
    rm_bup_rtn(r, 0);
    return 0;
}

QV_FUZZ_SEEDS(bup_rtn)
{
    register_qvfs_kinds();
    alph_o *alph = new_alp_dic_d143_alph_o(20);
    add_count_alph_o(alph);
    fso *main = lattice(alph, 4, {{0, "#c", 1}, {1, "ID0", 2}, {2, "c#", 3}, {0, "new", 3}});
    fso *unit = lattice(alph, 2, {{0, "new", 1}});
    bup_rtn *r = init_bup_rtn_from_fso(main);
    for (int round = 0; round < 2; round++) {
        sink.add(bytes_written([&](FILE *f) { return write_bup_rtn(f, r) == 1; }));
        add_sub_fso_rfso(r, unit);
    }
    rm_bup_rtn(r, 0);
    main->slots.rmO(main, 0);
    unit->slots.rmO(unit, 0);
    rm_alph_o(alph, 0);
}
