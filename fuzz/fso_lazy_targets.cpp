// Readers of the lazy automata's bodies: determinisation, union and intersection. What is
// read is walked breadth first (so its states are built from operands the bytes gave),
// reset, written back and walked again; walks are bounded, as a determinisation may grow
// without end.
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "qvfs/algo/fso_dyn_det.h"
#include "qvfs/algo/fso_dyn_inter.h"
#include "qvfs/algo/fso_dyn_union.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/props.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/repr/mul_l4.h"
#include "qvfs/algo/mul_l4_fso.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;

namespace {

void register_kinds()
{
    static const int registered = register_qvfs_kinds();
    (void)registered;
}

constexpr uint32_t MAX_WALKED_STATES = 2000;
constexpr uint64_t MAX_WALKED_STEPS = 20000;

// Breadth-first walk from state 0, labels read on every step.
void walk_lazy(fso *f)
{
    void *t = f->slots.getTransX(f);
    if (t == nullptr)
        return;
    std::vector<uint32_t> L(f->slots.spaceDim(f));
    std::set<uint32_t> seen{0};
    std::vector<uint32_t> todo{0};
    uint64_t steps = 0;
    (void)f->slots.stateType(f, 0);
    for (size_t i = 0; i < todo.size() && steps < MAX_WALKED_STEPS; i++) {
        const uint32_t s = todo[i];
        (void)f->slots.stateType(f, s);
        for (void *x = f->slots.firstTransX(f, t, s); x != nullptr && steps < MAX_WALKED_STEPS;
             x = f->slots.nextTransX(f, t), steps++) {
            f->slots.labelsX(f, L.data(), t);
            const uint32_t to = f->slots.arrStateX(f, t);
            if (seen.size() < MAX_WALKED_STATES && seen.insert(to).second)
                todo.push_back(to);
        }
    }
    f->slots.freeTransX(f, t);
}

void use_lazy(fso *f)
{
    if (f == nullptr)
        return;
    walk_lazy(f);
    f->slots.resetXFSO(f);
    (void)bytes_written([f](FILE *file) { return f->slots.write(f, file) == 1; });
    walk_lazy(f);
    rm_fsobject(f);
}

// The automaton of the words (one band), each word's end of the given type.
fso *words_fso(const std::vector<std::string> &words, int type)
{
    at_l13 *a = init_at_l13(8);
    add_state_atl13(a);
    for (const std::string &w : words)
        add_path_tree_atl13(a, 0, w.c_str(), type);
    return at_l13_to_fsobject(a);
}

// A non-deterministic one-band automaton with an epsilon letter '0'.
fso *with_epsilon_fso()
{
    fso *f = words_fso({"ab", "ac"}, 5);
    const uint32_t zero = '0', a = 'a';
    const uint32_t s = f->slots.addState(f);
    f->slots.addTrans(f, 0, &zero, s);
    f->slots.addTrans(f, s, &a, 1);
    f->slots.props(f)->epsilon[0] = zero;
    return f;
}

// A two-band automaton: (x, a) then (y, b), its band 0 with the default letter 'z', final
// outputs asked for.
fso *two_band_fso()
{
    fso *f = mul_l4_to_fsobject(init_mul_l4(4, 2));
    for (int s = 0; s < 3; s++)
        f->slots.addState(f);
    f->slots.setStateType(f, 2, 3);
    const uint32_t xa[2] = {'x', 'a'}, yb[2] = {'y', 'b'}, zz[2] = {'z', 'b'};
    f->slots.addTrans(f, 0, xa, 1);
    f->slots.addTrans(f, 1, yb, 2);
    f->slots.addTrans(f, 1, zz, 2);
    props *p = f->slots.props(f);
    p->defaults[0] = 'z';
    p->default_band = 0;
    p->global_p = 1;
    return f;
}

}  // namespace

QV_FUZZ_TARGET(dyn_det_file)
{
    register_kinds();
    MemFile in(data, size);
    if (dyn_det_record *r = read_dyn_det_fso(in.get())) {
        fso *f = dyn_det_fso_to_fso(r);
        if (f == nullptr)
            rm_dyn_det_fso(r, 0);
        use_lazy(f);
    }
    return 0;
}

QV_FUZZ_SEEDS(dyn_det_file)
{
    register_kinds();
    const uint32_t order[1] = {0};
    for (uint32_t access : {DDF_ACCESS_LABEL_SET, DDF_ACCESS_DIRECT}) {
        fso *f = dyn_det_with_reset_type_fso(nullptr, with_epsilon_fso(), RESET_BOUND_DDF, 4, access, order);
        if (f == nullptr)
            continue;
        sink.add(bytes_written([f](FILE *file) { return write_dyn_det_fso(file, dyn_det_of_fso(f)) == 1; }));
        rm_fsobject(f);
    }
}

QV_FUZZ_TARGET(dyn_union_file)
{
    register_kinds();
    MemFile in(data, size);
    if (dyn_union_record *r = read_dyn_union_fso(in.get())) {
        fso *f = dyn_union_fso_to_fso(r);
        if (f == nullptr)
            rm_dyn_union_fso(r, 0);
        use_lazy(f);
    }
    return 0;
}

QV_FUZZ_SEEDS(dyn_union_file)
{
    register_kinds();
    fso *f = dyn_union_with_reset_type_fso(words_fso({"ab", "b"}, 5), words_fso({"ac", "b", "bcd"}, 7), 1,
                                           RESET_BOUND_DUF, 3);
    if (f == nullptr)
        return;
    sink.add(bytes_written([f](FILE *file) { return write_dyn_union_fso(file, dyn_union_of_fso(f)) == 1; }));
    rm_fsobject(f);
}

QV_FUZZ_TARGET(dyn_inter_file)
{
    register_kinds();
    MemFile in(data, size);
    if (dyn_inter_record *r = read_dyn_inter_fso(in.get())) {
        fso *f = dyn_inter_fso_to_fso(r);
        if (f == nullptr)
            rm_dyn_inter_fso(r, 0);
        use_lazy(f);
    }
    return 0;
}

QV_FUZZ_SEEDS(dyn_inter_file)
{
    register_kinds();
    const uint32_t one_band[] = {0, 0, DIF_BANDS_END};
    const uint32_t three_bands[] = {0, 0, 0, 1, 1, 0, DIF_BANDS_END};
    fso *made[] = {
        dyn_inter_match_1_with_reset_type_fso(words_fso({"ab", "ac"}, 5), with_epsilon_fso(), 1, 0, 0, one_band,
                                              RESET_NORESET_DIF, QV_NONE),
        // A transducer's band 1 read against words, its band 0 and the words in the result.
        dyn_inter_match_1_with_reset_type_fso(two_band_fso(), words_fso({"ab", "b"}, 6), 0, 1, 0, three_bands,
                                              RESET_BOUND_DIF, 10),
    };
    for (fso *f : made) {
        if (f == nullptr)
            continue;
        sink.add(bytes_written([f](FILE *file) { return write_dyn_inter_fso(file, dyn_inter_of_fso(f)) == 1; }));
        rm_fsobject(f);
    }
}
