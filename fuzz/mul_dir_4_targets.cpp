// Readers of the direct-access multi-band automaton: its body from a stream, the body after
// the type tag through the fso record's read slot, and its memory image and the fso image
// mapped from a file. What is read is walked through the slots and looked up, so a table
// that lets a walk leave its cells would show.
#include <sys/mman.h>

#include <string>

#include "fuzz_support.h"
#include "qvfs/alph/alph_kinds.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_image.h"
#include "qvfs/repr/mul_dir_4.h"
#include "qvfs/repr/mul_dir_4_fso.h"
#include "qvfs/repr/mul_l4.h"
#include "qvfs/algo/mul_l4_fso.h"
#include "qvstd/mem_image.h"
#include "zade/alph_o.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;
using qv_fuzz::read_fso_slot;
using qv_fuzz::selected;
using qv_fuzz::Selected;
using qv_fuzz::select_reader;
using qv_fuzz::SeedSink;
using qv_fuzz::TempFile;

namespace {

// The transitions of the first bases and their arrivals, on every band, and a few words.
void walk_fso(fso *f)
{
    const uint32_t n = f->slots.spaceDim(f);
    void *t = f->slots.getTransX(f);
    if (t == nullptr)
        return;
    uint32_t letters[8] = {};
    for (uint32_t base = 0; base < 64; base++) {
        (void)f->slots.stateType(f, base);
        for (void *x = f->slots.firstTransX(f, t, base); x != nullptr; x = f->slots.nextTransX(f, x)) {
            if (n <= 8)
                f->slots.labelsX(f, letters, x);
            (void)f->slots.stateType(f, f->slots.arrStateX(f, x));
        }
        for (uint32_t b = 0; b < n && b < 3; b++)
            for (uint32_t l : {0u, 1u, 97u, 98u, 300u, 0xFFFFFFFFu})
                for (void *x = f->slots.firstTransLetX(f, t, base, l, b); x != nullptr;
                     x = f->slots.nextTransLetX(f, x, l, b))
                    (void)f->slots.arrStateX(f, x);
    }
    f->slots.freeTransX(f, t);
}

void use_mul_dir_4(mul_dir_4 *a)
{
    for (const char *w : {"", "a", "ab", "abc", "b", "zz"})
        (void)isin_bytes_mul_dir_4(a, w);
    fso *f = mul_dir_4_to_fsobject(a);
    if (f != nullptr) {
        walk_fso(f);
        free_fso_surface(&f);
    }
}

// Two bands: a, ab and b over a byte alphabet on band 0 (when asked), wide letters on band 1.
mul_dir_4 *sample_mul_dir_4(bool with_alphabet)
{
    mul_l4 *m = init_mul_l4(0, 2);
    for (int i = 0; i < 4; i++)
        add_state_mul_l4(m);
    const uint32_t cells[][3] = {{'a', 300, 1}, {'b', 2, 2}};
    for (const auto &c : cells)
        add_tr_mul_l4_ordered(m, 0, c, c[2]);
    const uint32_t more[] = {'b', 70000};
    add_tr_mul_l4_ordered(m, 1, more, 3);
    m->state[1]->type = 5;
    m->state[2]->type = 7;
    m->state[3]->type = 70000;
    if (with_alphabet) {
        alph_o *chars = get_alp_ascii_alph_o('0');
        add_count_alph_o(chars);
        m->alph[0] = chars;
    }
    fso *f = mul_l4_to_fsobject(m);
    mul_dir_4 *a = fso_to_mul_dir_4(f, 0);
    free_fso_surface(&f);
    free_mul_l4(m);
    return a;
}

}  // namespace

QV_FUZZ_TARGET(mul_dir_4)
{
    Selected s;
    if (!select_reader(data, size, 2, &s))
        return 0;
    MemFile in(s.data, s.size);
    if (s.which == 0) {
        if (mul_dir_4 *a = read_mul_dir_4(in.get())) {
            use_mul_dir_4(a);
            rm_mul_dir_4(a, 0);
        }
    } else {
        read_fso_slot(in.get(), init_fso_mul_dir_4(), FSO_MUL_DIR_4, [](fso *f) { walk_fso(f); });
    }
    return 0;
}

QV_FUZZ_SEEDS(mul_dir_4)
{
    for (bool with_alphabet : {false, true}) {
        mul_dir_4 *a = sample_mul_dir_4(with_alphabet);
        sink.add(selected(0, bytes_written([&](FILE *f) { return write_mul_dir_4(f, a) == 1; })));
        fso *f = mul_dir_4_to_fsobject(a);
        sink.add(selected(1, bytes_written([&](FILE *file) { return f->slots.write(f, file) == 1; })));
        rm_fsobject(f);
    }
}

// Images mapped from a file (stored places are file offsets): 0 the automaton's own image,
// 1 the fso image through the kinds registry.
QV_FUZZ_TARGET(mul_dir_4_image)
{
    return qv_fuzz::read_mapped_image(data, size, 2, [&](unsigned which, void *map, const image_extent *extent) {
        if (which == 0) {
            if (mul_dir_4 *a = offset_pointers_mul_dir_4(map, extent)) {
                use_mul_dir_4(a);
                rm_mul_dir_4(a, 0);
            }
        } else if (fso *f = offset_pointers_fsobject(map, extent)) {
            walk_fso(f);
            rm_fsobject(f);
        }
    });
}

QV_FUZZ_SEEDS(mul_dir_4_image)
{
    mul_dir_4 *a = sample_mul_dir_4(false);
    sink.add(selected(0, bytes_written([&](FILE *f) { return serialize_to_file_mul_dir_4(f, a) > 0; })));
    fso *f = mul_dir_4_to_fsobject(a);
    sink.add(selected(1, bytes_written([&](FILE *file) { return serialize_to_file_fsobject(file, f) > 0; })));
    rm_fsobject(f);
}
