// Readers of the direct-access automaton: its body from a stream, a saved file by its path,
// the body after the type tag through the fso record's read slot, and its memory image and
// the fso image mapped from a file. What is read is looked up (words, prefixes, suffixes,
// every transition of the start) so a table that lets a walk leave its cells would show.
#include <sys/mman.h>

#include <string>

#include "fuzz_support.h"
#include "qvfs/repr/at_dir_13.h"
#include "qvfs/repr/at_dir_13_fso.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_image.h"
#include "qvfs/algo/fso_membership.h"
#include "qvstd/binio.h"
#include "qvstd/common_options.h"
#include "qvstd/mem_image.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;
using qv_fuzz::read_fso_slot;
using qv_fuzz::selected;
using qv_fuzz::Selected;
using qv_fuzz::select_reader;
using qv_fuzz::SeedSink;
using qv_fuzz::TempFile;

namespace {

void use_at_dir_13(const at_dir_13 *a)
{
    uint32_t length = 0;
    for (const char *w : {"", "a", "ab", "abc", "b", "longer word", "\x01\x02", "zz"}) {
        (void)isin_at_dir_13(w, a);
        (void)longest_prefixe_at_dir_13(&length, w, a);
        (void)longest_suffixe_at_dir_13(&length, w, a);
    }
    for (uint32_t x = 0; x < 256; x++) {
        const uint32_t next = transition_at_dir_13(a, 0, x);
        if (next != QV_NONE)
            (void)state_type_at_dir_13(a, next);
    }
}

void use_fso(fso *f)
{
    for (const char *w : {"", "a", "ab", "b", "longer word"})
        (void)isin_asword_det_fso(f, w);
    uint32_t state = 0;
    (void)is_det_fso(f, &state);
    (void)nb_transitions_fsobject(f);
}

// The dictionary a, ab, b and a longer word; wide asks for 32-bit targets.
at_dir_13 *sample_at_dir_13(bool wide)
{
    at_l13 *l13 = init_at_l13(4);
    add_state_atl13(l13);
    add_path_tree_atl13(l13, 0, "a", 5);
    add_path_tree_atl13(l13, 0, "ab", 7);
    add_path_tree_atl13(l13, 0, "b", 70000);
    add_path_tree_atl13(l13, 0, "longer word", 3);
    at_dir_13 *a = at_l13_to_at_dir_13(l13, nullptr, wide ? 1 : 0);
    free_at_l13(l13);
    return a;
}

}  // namespace

QV_FUZZ_TARGET(at_dir_13)
{
    Selected s;
    if (!select_reader(data, size, 3, &s))
        return 0;
    at_dir_13 *a = nullptr;
    if (s.which == 0) {
        MemFile in(s.data, s.size);
        a = read_at_dir_13(in.get());
    } else if (s.which == 1) {
        TempFile file(s.data, s.size);
        a = load_at_dir_13(file.path());
    } else {
        MemFile in(s.data, s.size);
        read_fso_slot(in.get(), init_fso_at_dir_13(), FSO_AT_DIR_13, [](fso *f) { use_fso(f); });
    }
    if (a != nullptr) {
        use_at_dir_13(a);
        rm_at_dir_13(a, 0);
    }
    return 0;
}

QV_FUZZ_SEEDS(at_dir_13)
{
    for (bool wide : {false, true})
        for (int32_t date : {0, 20040101}) {
            at_dir_13 *a = sample_at_dir_13(wide);
            set_qv_write_time_stamp(date);
            sink.add(selected(0, bytes_written([&](FILE *f) { return write_at_dir_13(f, a) == 1; })));
            sink.add(selected(1, bytes_written([&](FILE *f) {
                                  return write_file_type(f, 106, AT_DIR_13_TYPE) == 1 && write_at_dir_13(f, a) == 1;
                              })));
            fso *f = at_dir_13_to_fsobject(a);
            sink.add(selected(2, bytes_written([&](FILE *file) { return f->slots.write(f, file) == 1; })));
            set_qv_write_time_stamp(0);
            rm_fsobject(f);
        }
}

// Images mapped from a file (stored places are file offsets): 0 the automaton's own image,
// 1 the fso image through the kinds registry.
QV_FUZZ_TARGET(at_dir_13_image)
{
    return qv_fuzz::read_mapped_image(data, size, 2, [&](unsigned which, void *map, const image_extent *extent) {
        if (which == 0) {
            if (at_dir_13 *a = offset_pointers_at_dir_13(map, extent)) {
                use_at_dir_13(a);
                rm_at_dir_13(a, 0);
            }
        } else if (fso *f = offset_pointers_fsobject(map, extent)) {
            use_fso(f);
            rm_fsobject(f);
        }
    });
}

QV_FUZZ_SEEDS(at_dir_13_image)
{
    for (bool wide : {false, true}) {
        at_dir_13 *a = sample_at_dir_13(wide);
        sink.add(selected(0, bytes_written([&](FILE *f) { return serialize_to_file_at_dir_13(f, a) > 0; })));
        fso *f = at_dir_13_to_fsobject(a);
        sink.add(selected(1, bytes_written([&](FILE *file) { return serialize_to_file_fsobject(file, f) > 0; })));
        rm_fsobject(f);
    }
}
