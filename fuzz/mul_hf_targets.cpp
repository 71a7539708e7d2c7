// Readers of the Huffman-coded automaton: its body from a stream, the body after the type
// tag through the fso record's read slot, and the fso image mapped from a file. What is
// read is walked state by state, looked up and written again, so a record that lets a
// decoder leave its bits or name a state it does not have would show.
#include <sys/mman.h>

#include <string>

#include "fuzz_support.h"
#include "qvfs/alph/alph_kinds.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_image.h"
#include "qvfs/algo/fso_membership.h"
#include "qvfs/repr/mul_hf.h"
#include "qvfs/repr/mul_hf_fso.h"
#include "qvfs/repr/mul_l4.h"
#include "qvfs/algo/mul_l4_fso.h"
#include "qvstd/file_cookies.h"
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

void walk_mul_hf(fso *f)
{
    void *t = f->slots.getTransX(f);
    uint32_t letters[4] = {};
    const uint32_t dim = f->slots.spaceDim(f);
    for (uint32_t s = 0; s <= f->nb_states && t != nullptr; s++)
        for (void *x = f->slots.firstTransX(f, t, s); x != nullptr; x = f->slots.nextTransX(f, x)) {
            (void)f->slots.labelX(f, x, 0);
            if (dim <= 4)
                f->slots.labelsX(f, letters, x);
            (void)f->slots.stateType(f, f->slots.arrStateX(f, x));
        }
    if (t != nullptr)
        f->slots.freeTransX(f, t);
    (void)f->slots.getAlph(f, 0);
    auto *m = static_cast<mul_hf *>(f->surface);
    for (const char *w : {"", "a", "ab", "b", "longer word"}) {
        (void)isin_word_mul_hf(m, w);
        (void)isin_asword_det_fso(f, w);
    }
    if (m->source_type == MUL_HF_FROM_AT_L13)
        free_at_l13(unzip_mul_hf(m, nullptr));
    (void)bytes_written([&](FILE *file) {
        const bool ok = write_mul_hf(file, m) == 1;
        release_file_file_cookies(file);
        return ok;
    });
}

// A dictionary of a few words (0), a three-band automaton over CHAR and INT bands (1),
// and a chain of INT letters whose fields take the integer codes other than Huffman's (2).
mul_hf *sample_mul_hf(int which)
{
    if (which == 2) {
        mul_l4 *l4 = init_mul_l4(0, 2);
        const uint32_t n = 120;
        for (uint32_t i = 0; i < n; i++)
            add_state_mul_l4(l4);
        for (uint32_t s = 0; s + 1 < n; s++) {
            const uint32_t jump = 1u << (s % 6), common = s % 20 < 9 ? 7 : s % 20 < 18 ? 9 : 1000 + s;
            const uint32_t letters[] = {s % 7, common};
            add_tr_mul_l4_ordered(l4, s, letters, s + jump < n ? s + jump : s - jump % (s + 1));
            l4->state[s]->type = static_cast<int32_t>(s % 3 == 0 ? 1000 + s : 0);
        }
        fso *f = mul_l4_to_fsobject(l4);
        mul_hf *m = fso_to_mul_hf(f);
        free_fso_surface(&f);
        free_mul_l4(l4);
        return m;
    }
    if (which == 0) {
        at_l13 *a = init_at_l13(4);
        add_state_atl13(a);
        add_path_tree_atl13(a, 0, "a", 5);
        add_path_tree_atl13(a, 0, "ab", 7);
        add_path_tree_atl13(a, 0, "b", 700);
        add_path_tree_atl13(a, 0, "longer word", 3);
        mul_hf *m = at_l13_to_mul_hf(a);
        free_at_l13(a);
        return m;
    }
    mul_l4 *l4 = init_mul_l4(0, 3);
    for (int i = 0; i < 4; i++)
        add_state_mul_l4(l4);
    alph_o *chars = get_alp_ascii_alph_o('0');
    add_count_alph_o(chars);
    add_count_alph_o(chars);
    l4->alph[0] = chars;
    l4->alph[2] = chars;
    const uint32_t cells[][5] = {{0, 'a', 70000, 'x', 1}, {0, 'b', 3, 'y', 3}, {1, 'c', 3, 'x', 1}, {3, 'a', 7, 'x', 2}};
    for (const auto &c : cells)
        add_tr_mul_l4_ordered(l4, c[0], c + 1, c[4]);
    l4->state[2]->type = 5;
    fso *f = mul_l4_to_fsobject(l4);
    mul_hf *m = fso_to_mul_hf(f);
    free_fso_surface(&f);
    free_mul_l4(l4);
    return m;
}

}  // namespace

QV_FUZZ_TARGET(mul_hf)
{
    Selected s;
    if (!select_reader(data, size, 2, &s))
        return 0;
    MemFile in(s.data, s.size);
    if (s.which == 0) {
        if (mul_hf *m = read_mul_hf(in.get())) {
            fso *f = mul_hf_to_fsobject(m);
            if (f != nullptr)
                walk_mul_hf(f);
            rm_fsobject(f);
        }
    } else {
        read_fso_slot(in.get(), init_fso_mul_hf(), FSO_MUL_HF, [](fso *f) { walk_mul_hf(f); });
    }
    release_file_file_cookies(in.get());
    return 0;
}

QV_FUZZ_SEEDS(mul_hf)
{
    for (int which : {0, 1, 2}) {
        mul_hf *m = sample_mul_hf(which);
        sink.add(selected(0, bytes_written([&](FILE *file) { return write_mul_hf(file, m) == 1; })));
        fso *f = mul_hf_to_fsobject(m);
        sink.add(selected(1, bytes_written([&](FILE *file) { return f->slots.write(f, file) == 1; })));
        rm_fsobject(f);
    }
}

// The fso image mapped from a file (stored places are file offsets).
QV_FUZZ_TARGET(mul_hf_image)
{
    TempFile file(data, size);
    uint64_t length = 0;
    void *map = get_mmap_file(file.path(), &length);
    if (map == nullptr)
        return 0;
    const image_extent extent = image_extent_of(map, length, 0, file.path());
    if (fso *f = offset_pointersFSO_mul_hf(map, &extent, nullptr)) {
        walk_mul_hf(f);
        rm_fsobject(f);
    }
    munmap(map, length);
    return 0;
}

QV_FUZZ_SEEDS(mul_hf_image)
{
    for (int which : {0, 1, 2}) {
        fso *f = mul_hf_to_fsobject(sample_mul_hf(which));
        sink.add(bytes_written([&](FILE *file) { return serialize_to_file_fsobject(file, f) > 0; }));
        rm_fsobject(f);
    }
}
