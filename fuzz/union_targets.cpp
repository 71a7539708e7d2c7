// Readers of the union and the string automata: a stream of saved automata united one by
// one with a small automaton (what union_infile_fso and join_start_infile_fso read), and the
// STR_FSO body, bare or after its tag through the record's read slot. What is read is walked
// and written back, so a half-built automaton would show.
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "qvfs/alph/alph_kinds.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvfs/repr/fso_string.h"
#include "qvfs/algo/fso_union.h"
#include "qvfs/algo/qvfs_kinds.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;
using qv_fuzz::read_fso_slot;
using qv_fuzz::selected;
using qv_fuzz::Selected;
using qv_fuzz::select_reader;

namespace {

// The static local is initialised once per process, so the target and the seeds can both call this
// and whichever runs first does the registration.
void register_kinds()
{
    static const int registered = register_qvfs_kinds();
    (void)registered;
}

// Steps through the transitions of f by way of its own slots, then writes it out. The values are
// discarded because the reads and the write are themselves the test. The caller keeps f and must
// remove it.
void walk_fso(fso *f)
{
    void *t = f->slots.getTransX(f);
    // One budget for all states together: a chain of transitions that never ends stops after
    // 100000 steps, and the outer loop then stops too.
    uint64_t steps = 0;
    uint32_t L[2] = {0, 0};
    const uint32_t dim = f->slots.spaceDim != nullptr ? f->slots.spaceDim(f) : 1;
    for (uint32_t s = 0; s < f->nb_states && t != nullptr && steps < 100000; s++) {
        (void)f->slots.stateType(f, s);
        for (void *x = f->slots.firstTransX(f, t, s); x != nullptr && steps < 100000; x = f->slots.nextTransX(f, x)) {
            // L holds two labels, so an automaton of dimension 3 or more has its labels skipped
            // while its arrival states are still read. A missing spaceDim slot counts as dimension
            // 1.
            if (dim <= 2)
                f->slots.labelsX(f, L, x);
            (void)f->slots.arrStateX(f, x);
            steps++;
        }
    }
    if (t != nullptr)
        f->slots.freeTransX(f, t);
    (void)bytes_written([f](FILE *file) { return write_fso_stream(file, f) == 1; });
}

// The list must end with a null pointer. A state is added before the loop because each path starts
// from state 0.
at_l13 *words_at_l13(const char *const *words, int type)
{
    at_l13 *a = init_at_l13(8);
    add_state_atl13(a);
    for (const char *const *w = words; *w != nullptr; w++)
        add_path_tree_atl13(a, 0, *w, type);
    return a;
}

// The small automaton every stream is united with.
fso *first_operand()
{
    static const char *const words[] = {"ab", "b", nullptr};
    return at_l13_to_fsobject(words_at_l13(words, 5));
}

}   // namespace

QV_FUZZ_TARGET(union_stream)
{
    register_kinds();
    Selected s;
    if (!select_reader(data, size, 4, &s))
        return 0;
    MemFile in(s.data, s.size);
    if (s.which <= 1) {
        fso *A = first_operand();
        fso *U = s.which == 0 ? union_infile_fso(A, in.get()) : join_start_infile_fso(A, in.get());
        // The union may come back as A itself, so U is removed separately only when it differs. A
        // is removed in every case, also when the stream gave no union.
        if (U != nullptr) {
            walk_fso(U);
            if (U != A)
                rm_fsobject(U);
        }
        rm_fsobject(A);
    } else if (s.which == 2) {
        str_fso *r = read_str_fso(in.get());
        if (r != nullptr) {
            // After a successful conversion only the wrapper f is removed, and r goes with it. If
            // the conversion fails, r is still ours and is freed directly.
            fso *f = str_fso_to_fsobject(r);
            if (f != nullptr)
                walk_fso(f);
            if (f != nullptr)
                rm_fsobject(f);
            else
                free_str_fso(&r);
        }
    } else {
        read_fso_slot(in.get(), init_fso_str_fso(), static_cast<int32_t>(FSO_STR_FSO), walk_fso);
    }
    return 0;
}

QV_FUZZ_SEEDS(union_stream)
{
    register_kinds();
    static const char *const words[] = {"abc", "abd", "x", nullptr};
    at_l13 *a = words_at_l13(words, 6);
    fso *f = at_l13_to_fsobject(a);
    alph_o *bytes = get_alp_ascii_alph_o(0);
    fso *s = string_to_fso_buff(nullptr, "abz", '\0', '\0', 1, &bytes, nullptr);
    // Three automata lie back to back, the string one between two copies of the word automaton, so
    // a reader meets a change of kind in both directions. Both stream readers get the same bytes.
    const std::string stream = bytes_written([&](FILE *file) {
        return save_fso_std(file, f) == 1 && save_fso_std(file, s) == 1 && save_fso_std(file, f) == 1;
    });
    sink.add(selected(0, stream));
    sink.add(selected(1, stream));
    sink.add(selected(2, bytes_written([&](FILE *file) {
                          return write_str_fso(file, static_cast<str_fso *>(s->surface)) == 1;
                      })));
    sink.add(selected(3, bytes_written([&](FILE *file) { return s->slots.write(s, file) == 1; })));
    rm_fsobject(s);
    rm_alph_o(bytes, 0);
    rm_fsobject(f);
}
