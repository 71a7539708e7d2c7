// Readers of the AT_L13 list automaton: its body from a stream, a saved file (106, 24, body)
// by its path, and the body after the type tag 24 through the fso record's read slot. What
// is read is walked (words, membership, a copy) so a half-built automaton would show.
#include <string>

#include "fuzz_support.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/algo/at_l13_paths.h"
#include "qvfs/core/fso.h"
#include "qvstd/binio.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;
using qv_fuzz::read_fso_slot;
using qv_fuzz::selected;
using qv_fuzz::Selected;
using qv_fuzz::select_reader;
using qv_fuzz::SeedSink;
using qv_fuzz::TempFile;

namespace {

void walk_at_l13(const at_l13 *a)
{
    path_at_l13 *path = init_path_at_l13(8);
    if (path != nullptr) {
        uint32_t stops = 0;
        for (uint32_t r = first_path_at_l13(path, a, 0); r != QV_NONE && stops < 10000; r = next_path_at_l13(path, a))
            stops++;
        free_path_at_l13(path);
    }
    (void)isin_at_l13("ab", a);
    if (at_l13 *copy = duplicate_at_l13(a))
        free_at_l13(copy);
}

// The dictionary a, ab, b, a longer word and a cycle-free branch with a state of no word.
at_l13 *sample_at_l13(bool with_words)
{
    at_l13 *a = init_at_l13(4);
    add_state_atl13(a);
    if (with_words) {
        add_path_tree_atl13(a, 0, "a", 5);
        add_path_tree_atl13(a, 0, "ab", 7);
        add_path_tree_atl13(a, 0, "b", 5);
        add_path_tree_atl13(a, 0, "longer word", 3);
        add_tr_atl13_ordered(a, 0, 'z', 0);   // a cycle: readers must not walk round it forever
    }
    return a;
}

}   // namespace

QV_FUZZ_TARGET(at_l13)
{
    Selected s;
    if (!select_reader(data, size, 3, &s))
        return 0;
    at_l13 *a = nullptr;
    if (s.which == 0) {
        MemFile in(s.data, s.size);
        a = read_at_l13(in.get());
    } else if (s.which == 1) {
        TempFile file(s.data, s.size);
        a = load_at_l13(file.path());
    } else {
        MemFile in(s.data, s.size);
        read_fso_slot(in.get(), init_fso_at_l13(), FSO_AT_L13,
                      [](fso *f) { walk_at_l13(static_cast<at_l13 *>(f->surface)); });
    }
    if (a != nullptr) {
        walk_at_l13(a);
        free_at_l13(a);
    }
    return 0;
}

QV_FUZZ_SEEDS(at_l13)
{
    for (bool with_words : {false, true}) {
        at_l13 *a = sample_at_l13(with_words);
        const std::string body = bytes_written([&](FILE *f) { return write_at_l13(f, a) == 1; });
        sink.add(selected(0, body));
        sink.add(selected(1, bytes_written([&](FILE *f) {
                              return write_file_type(f, AT_L13_OBJECT_HEADER, AT_L13_TYPE) == 1 &&
                                  write_at_l13(f, a) == 1;
                          })));
        fso *f = at_l13_to_fsobject(a);
        sink.add(selected(2, bytes_written([&](FILE *file) { return f->slots.write(f, file) == 1; })));
        free_fso_surface(&f);
        free_at_l13(a);
    }
}
