// Readers of automata interchange and of automaton sets: FSIF text (what is read is written
// back as FSIF and read again, which must give the same counts), the fso set's stream form
// and its memory image mapped from a file, on the heap or in a pool (each set read is asked
// for every member).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/mman.h>

#include "fuzz_support.h"
#include "qvfs/algo/fso_fsif.h"
#include "qvfs/algo/fso_model.h"
#include "qvfs/algo/fso_set.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvfs/alph/alph_kinds.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_dir_13_fso.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "zade/alph_o.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;
using qv_fuzz::selected;

namespace {

void register_kinds()
{
    static const int registered = register_qvfs_kinds();
    (void)registered;
}

// Every member of the set copied out into an automaton of its shape.
void ask_members(fso_set *set)
{
    if (set->combined == nullptr)
        return;
    const uint32_t dim = set->combined->slots.spaceDim(set->combined);
    std::vector<alph_o *> alphabets(dim);
    for (uint32_t b = 0; b < dim; b++)
        alphabets[b] = set->combined->slots.getAlph(set->combined, b);
    fso *dst = init_fso_from_model(dim, alphabets.data(), 1);
    if (dst == nullptr)
        return;
    for (uint32_t i = 0; i <= set->length; i++)
        (void)cp_fso_fso_set(dst, set, i);
    rm_fsobject(dst);
}

// A set of two two-band byte automata and an absent member, as the seeds hold it.
fso_set *sample_set(fso **a, fso **b)
{
    alph_o *bytes[2] = {get_alp_ascii_alph_o(0), get_alp_ascii_alph_o(0)};
    *a = init_fso_from_model(2, bytes, 1);
    *b = init_fso_from_model(2, bytes, 1);
    for (alph_o *x : bytes)
        if (x->count == 0)
            rm_alph_o(x, 0);
    const uint32_t ax[2] = {'a', 'x'}, by[2] = {'b', 'y'};
    for (fso *f : {*a, *b}) {
        f->slots.addState(f);
        f->slots.addState(f);
        f->slots.setStateType(f, 1, 5);
    }
    (*a)->slots.addTrans(*a, 0, ax, 1);
    (*b)->slots.addTrans(*b, 0, by, 1);
    (*b)->slots.addTrans(*b, 1, ax, 0);
    fso *list[3] = {*a, nullptr, *b};
    return build_from_tab_fso_fso_set(3, list);
}

}  // namespace

QV_FUZZ_TARGET(fsif)
{
    register_kinds();
    MemFile in(data, size);
    fso *f = read_fsif(in.get(), nullptr);
    if (f == nullptr)
        return 0;
    const std::string text = bytes_written([f](FILE *file) { return write_fsif_fso(file, f) == 1; });
    // The writer's text must read back as the same automaton, up to its letter numbers.
    MemFile again(reinterpret_cast<const uint8_t *>(text.data()), text.size());
    fso *back = read_fsif(again.get(), nullptr);
    if (back == nullptr || back->nb_states != f->nb_states ||
        nb_transitions_fsobject(back) != nb_transitions_fsobject(f))
        abort();
    rm_fsobject(back);
    rm_fsobject(f);
    return 0;
}

QV_FUZZ_SEEDS(fsif)
{
    register_kinds();
    fso *a = nullptr, *b = nullptr;
    fso_set *set = sample_set(&a, &b);
    for (fso *f : {a, set->combined})
        sink.add(bytes_written([f](FILE *file) { return write_fsif_fso(file, f) == 1; }));
    rm_fso_set(set, 0);
    rm_fsobject(a);
    rm_fsobject(b);
    sink.add("DIM: 2\nBAND SEPARATOR: /\nALPHABETS: STRING_STAR:[WORD_SEP='|'] FLOAT\nSTATES: 3\n"
             "[0,0]:- \"big|cat\"/1.5 ->1;\t- x/2 ->2\n[1]:\n[2,4]:- \"a b\"/0 ->0\n");
}

// Selector 0: the stream form; 1: the memory image mapped from a file; 2: the same image
// relocated into a pool, which takes the set with it.
QV_FUZZ_TARGET(fso_set)
{
    register_kinds();
    qv_fuzz::Selected s;
    if (!qv_fuzz::select_reader(data, size, 3, &s))
        return 0;
    if (s.which == 0) {
        MemFile in(s.data, s.size);
        if (fso_set *set = read_fso_set(in.get())) {
            ask_members(set);
            (void)bytes_written([set](FILE *file) { return write_fso_set(file, set) == 1; });
            rm_fso_set(set, 0);
        }
        return 0;
    }
    return qv_fuzz::read_mapped_image(data, size, 3, [](unsigned which, void *map, const image_extent *extent) {
        if (which == 1) {
            if (fso_set *set = offset_pointers_fso_set(map, extent)) {
                ask_members(set);
                rm_fso_set(set, 0);
            }
            return;
        }
        plmr *pool = init_plmr(MMAP_IMAGE_REGION_BLOCK);
        if (pool == nullptr)
            return;
        if (fso_set *set = offset_pointers_fso_set_with_plmr(map, extent, pool))
            ask_members(set);
        free_plmr(pool);
    });
}

QV_FUZZ_SEEDS(fso_set)
{
    register_kinds();
    fso *a = nullptr, *b = nullptr;
    fso_set *set = sample_set(&a, &b);
    sink.add(selected(0, bytes_written([set](FILE *file) { return write_fso_set(file, set) == 1; })));
    if (compress_fso_set(set) == 1) {
        sink.add(selected(0, bytes_written([set](FILE *file) { return write_fso_set(file, set) == 1; })));
        sink.add(selected(1, bytes_written([set](FILE *file) { return serialize_to_file_fso_set(file, set) != 0; })));
    }
    rm_fso_set(set, 0);
    rm_fsobject(a);
    rm_fsobject(b);
    // For the pool: one-band members, the combined automaton compiled to a kind whose image
    // is rebuilt wholly inside the pool (MUL_HF's codes are still rebuilt on the heap).
    alph_o *byte = get_alp_ascii_alph_o(0);
    fso *one = init_fso_from_model(1, &byte, 1);
    if (byte->count == 0)
        rm_alph_o(byte, 0);
    one->slots.addState(one);
    one->slots.setStateType(one, one->slots.addState(one), 5);
    const uint32_t letter[1] = {'a'};
    one->slots.addTrans(one, 0, letter, 1);
    fso *list[2] = {one, one};
    fso_set *single = build_from_tab_fso_fso_set(2, list);
    if (fso *compiled = single != nullptr ? at_l13_fso_to_at_dir_13_fso(single->combined) : nullptr) {
        compiled->count++;
        single->combined->slots.rmO(single->combined, 0);
        single->combined = compiled;
        sink.add(selected(2, bytes_written([single](FILE *file) { return serialize_to_file_fso_set(file, single) != 0; })));
    }
    rm_fso_set(single, 0);
    rm_fsobject(one);
}
