// Readers of the table automata: AT_TAB_L13's body from a stream, through the fso read
// slot and as a bare file; its memory image and fso image mapped from a file; AT_LT12's
// body, saved file and read slot; AT_LT14's body, read slot and images; AT_LT44's body,
// read slot and image. What is read is walked (lookups, every transition, word
// enumeration, edits) so a table that lets a walk leave its cells would show.
#include <sys/mman.h>

#include <string>

#include "fuzz_support.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/repr/at_lt12.h"
#include "qvfs/repr/at_lt14.h"
#include "qvfs/repr/at_lt44.h"
#include "qvfs/repr/at_tab_l13.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvfs/core/fso_image.h"
#include "qvfs/algo/fso_membership.h"
#include "qvstd/binio.h"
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

// A mix of hits and misses for the sample automaton: "a", "ab", "b" and "longer word" are stored,
// "abc" goes one letter past a stored word, and the empty word asks about the start state alone.
constexpr const char *kWords[] = {"", "a", "ab", "abc", "b", "longer word", "\x01\x02", "zz"};

// The answers are thrown away, since a table read from outside bytes may hold any set of words.
// What counts is that each walk ends without leaving the table.
void use_fso(fso *f)
{
    for (const char *w : kWords)
        (void)isin_asword_det_fso(f, w);
    uint32_t state = 0;
    (void)is_det_fso(f, &state);
    (void)nb_transitions_fsobject(f);
}

void use_at_tab_l13(at_tab_l13 *t)
{
    for (const char *w : kWords)
        (void)isin_at_tab_l13(w, t);
    if (fso *f = at_tab_l13_to_fsobject(t)) {
        use_fso(f);
        // Frees only the fso around the table. The table stays with the caller, which removes it
        // afterwards; rm_fsobject here would take the table along and the caller would remove it
        // twice.
        free_fso_surface(&f);
    }
}

void use_at_lt12(at_lt12 *a)
{
    if (fso *f = at_lt12_to_fsobject(a)) {
        use_fso(f);
        free_fso_surface(&f);
    }
    if (path_at_lt12 *p = init_path_at_lt12(4)) {
        int words = 0;
        // An automaton with a cycle has endlessly many words, so the enumeration is cut off after
        // 100. QV_NONE marks the end of the words before that.
        for (uint32_t type = first_path_at_lt12(p, a, 0, nullptr); type != QV_NONE && words < 100;
             type = next_path_at_lt12(p, a), words++)
            (void)is_path_in_at_lt12(p, a);
        free_path_at_lt12(p);
    }
    // Edits after reading stay inside the tables.
    if (a->nb_states > 1) {
        // These edits come after the walks above because they can close a cycle. With two states
        // the last one is 1, so 'q' leads from 0 to 1 and 'r' back from 1 to 0. The check for more
        // than one state keeps target 1 inside the table.
        add_tr_at_lt12(a, 0, 'q', 1);
        add_tr_at_lt12(a, a->nb_states - 1, 'r', 0);
        add_tr_at_lt12(a, 0, 's', a->nb_states - 1);
    }
}

// The automaton behind the seeds of all the formats below. "a" is a prefix of "ab", so one state
// is both final and passed through, and the type 70000 is above 65535 and does not fit in 16 bits.
// The caller owns the result.
at_l13 *sample_l13()
{
    at_l13 *l13 = init_at_l13(4);
    // The paths below start from state 0, which has to exist first.
    add_state_atl13(l13);
    add_path_tree_atl13(l13, 0, "a", 5);
    add_path_tree_atl13(l13, 0, "ab", 7);
    add_path_tree_atl13(l13, 0, "b", 70000);
    add_path_tree_atl13(l13, 0, "longer word", 3);
    return l13;
}

at_tab_l13 *sample_at_tab_l13()
{
    at_l13 *l13 = sample_l13();
    at_tab_l13 *t = at_l13_2_at_tab_l13(l13);
    // The table no longer needs its source once converted, so the source is freed here and the
    // caller has only the table to release.
    free_at_l13(l13);
    return t;
}

}  // namespace

QV_FUZZ_TARGET(at_tab_l13)
{
    Selected s;
    // The 3 has to agree with the branches below and with the selectors 0 to 2 that the seeds
    // write. A new reader needs a change in all three places.
    if (!select_reader(data, size, 3, &s))
        return 0;
    // Only the first branch sets t. The other two release what they read themselves, so t stays
    // null and the end of the function has nothing to do for them.
    at_tab_l13 *t = nullptr;
    if (s.which == 0) {
        MemFile in(s.data, s.size);
        t = read_at_tab_l13(in.get());
    } else if (s.which == 1) {
        MemFile in(s.data, s.size);
        read_fso_slot(in.get(), init_fso_at_tab_l13(), FSO_AT_TAB_L13, [](fso *f) { use_fso(f); });
    } else {
        // load_fsobject takes a path and not a stream, so the bytes go through a real file, which
        // lasts until the end of this block.
        TempFile file(s.data, s.size);
        if (fso *f = load_fsobject(file.path())) {
            use_fso(f);
            rm_fsobject(f);
        }
    }
    if (t != nullptr) {
        use_at_tab_l13(t);
        rm_at_tab_l13(t, 0);
    }
    return 0;
}

QV_FUZZ_SEEDS(at_tab_l13)
{
    at_tab_l13 *t = sample_at_tab_l13();
    sink.add(selected(0, bytes_written([&](FILE *f) { return write_at_tab_l13(f, t) == 1; })));
    fso *f = at_tab_l13_to_fsobject(t);
    sink.add(selected(1, bytes_written([&](FILE *file) { return f->slots.write(f, file) == 1; })));
    // A bare file is the type header followed by the same body as in seed 0. It has to be written
    // while f still holds t.
    sink.add(selected(2, bytes_written([&](FILE *file) {
                          return write_file_type(file, 106, AT_TAB_L13_TYPE) == 1 && write_at_tab_l13(file, t) == 1;
                      })));
    // Removes the table t together with the fso, so there is no rm_at_tab_l13 here.
    rm_fsobject(f);
}

// Images mapped from a file (stored places are file offsets): 0 the table's own image,
// 1 the fso image through the kinds registry.
QV_FUZZ_TARGET(at_tab_l13_image)
{
    return qv_fuzz::read_mapped_image(data, size, 2, [&](unsigned which, void *map, const image_extent *extent) {
        if (which == 0) {
            if (at_tab_l13 *t = offset_pointers_at_tab_l13(map, extent)) {
                // The table lives in the mapping, so it is used and removed before the callback
                // returns.
                use_at_tab_l13(t);
                rm_at_tab_l13(t, 0);
            }
        } else if (fso *f = offset_pointers_fsobject(map, extent)) {
            use_fso(f);
            rm_fsobject(f);
        }
    });
}

QV_FUZZ_SEEDS(at_tab_l13_image)
{
    at_tab_l13 *t = sample_at_tab_l13();
    // The image writers report success by a positive result, not by exactly 1 as the stream
    // writers do.
    sink.add(selected(0, bytes_written([&](FILE *f) { return serialize_to_file_at_tab_l13(f, t) > 0; })));
    fso *f = at_tab_l13_to_fsobject(t);
    sink.add(selected(1, bytes_written([&](FILE *file) { return serialize_to_file_fsobject(file, f) > 0; })));
    rm_fsobject(f);
}

QV_FUZZ_TARGET(at_lt12)
{
    Selected s;
    // The selectors are ordered differently from at_tab_l13: here 1 is the saved file and 2 the
    // fso slot. The seeds below follow this order.
    if (!select_reader(data, size, 3, &s))
        return 0;
    at_lt12 *a = nullptr;
    if (s.which == 0) {
        MemFile in(s.data, s.size);
        a = read_at_lt12(in.get());
    } else if (s.which == 1) {
        TempFile file(s.data, s.size);
        a = load_at_lt12(file.path());
    } else {
        MemFile in(s.data, s.size);
        read_fso_slot(in.get(), init_fso_at_lt12(), FSO_AT_LT12, [](fso *f) { use_fso(f); });
    }
    if (a != nullptr) {
        use_at_lt12(a);
        rm_at_lt12(a, 0);
    }
    return 0;
}

QV_FUZZ_SEEDS(at_lt12)
{
    at_l13 *l13 = sample_l13();
    at_lt12 *a = at_l13_to_at_lt12(l13);
    free_at_l13(l13);
    // A linked block, so the seeds carry a link to mutate.
    add_tr_at_lt12(a, 0, 'z', 1);
    sink.add(selected(0, bytes_written([&](FILE *f) { return write_at_lt12(f, a) == 1; })));
    sink.add(selected(1, bytes_written([&](FILE *f) {
                          return write_file_type(f, 106, AT_LT12_TYPE) == 1 && write_at_lt12(f, a) == 1;
                      })));
    // From here on f holds a, and the rm_fsobject below releases both. The two seeds above are
    // written from the bare automaton first.
    fso *f = at_lt12_to_fsobject(a);
    sink.add(selected(2, bytes_written([&](FILE *file) { return f->slots.write(f, file) == 1; })));
    rm_fsobject(f);
    // The smallest automaton with a transition, two states joined by 'a', once for each of three
    // ways to store the types, so that the reader's branch for each kind starts from a well-formed
    // body.
    for (uint32_t kind : {AT_LT12_BYTE_TYPES, AT_LT12_SHORT_TYPES, AT_LT12_FLOAT_TYPES}) {
        at_lt12 *small = init_at_lt12(kind);
        add_state_at_lt12(small);
        add_state_at_lt12(small);
        add_tr_at_lt12(small, 0, 'a', 1);
        // The float setter is meant for the float kind alone; the byte and short automata are
        // written with the types they got when their states were added.
        if (kind == AT_LT12_FLOAT_TYPES)
            set_float_type_at_lt12(small, 1, 0.5f);
        sink.add(selected(0, bytes_written([&](FILE *file) { return write_at_lt12(file, small) == 1; })));
        rm_at_lt12(small, 0);
    }
}

namespace {

// The conversion starts from an fso, so the sample is wrapped first. Removing that fso also
// removes l13, which is why free_at_l13 is not called as it is in sample_at_tab_l13.
at_lt14 *sample_at_lt14()
{
    at_l13 *l13 = sample_l13();
    fso *f = at_l13_to_fsobject(l13);
    at_lt14 *t = fsobject_to_at_lt14(f);
    rm_fsobject(f);
    return t;
}

void use_at_lt14(at_lt14 *t)
{
    if (fso *f = at_lt14_to_fsobject(t)) {
        use_fso(f);
        free_fso_surface(&f);
    }
}

}  // namespace

QV_FUZZ_TARGET(at_lt14)
{
    Selected s;
    // Two readers only, the body and the fso slot; the mapped images have a target of their own
    // below.
    if (!select_reader(data, size, 2, &s))
        return 0;
    MemFile in(s.data, s.size);
    if (s.which == 0) {
        if (at_lt14 *t = read_at_lt14(in.get())) {
            use_at_lt14(t);
            rm_at_lt14(t, 0);
        }
    } else {
        read_fso_slot(in.get(), init_fso_at_lt14(), FSO_AT_LT14, [](fso *f) { use_fso(f); });
    }
    return 0;
}

QV_FUZZ_SEEDS(at_lt14)
{
    at_lt14 *t = sample_at_lt14();
    sink.add(selected(0, bytes_written([&](FILE *f) { return write_at_lt14(f, t) == 1; })));
    fso *f = at_lt14_to_fsobject(t);
    sink.add(selected(1, bytes_written([&](FILE *file) { return f->slots.write(f, file) == 1; })));
    // Changes t in place, so it comes after the two seeds in the first form. f still holds t and
    // releases it at the end.
    use_8bit_state_types_at_lt14(t);
    sink.add(selected(0, bytes_written([&](FILE *file) { return write_at_lt14(file, t) == 1; })));
    rm_fsobject(f);
}

// 0 the table's own image, 1 the fso image through the kinds registry.
QV_FUZZ_TARGET(at_lt14_image)
{
    return qv_fuzz::read_mapped_image(data, size, 2, [&](unsigned which, void *map, const image_extent *extent) {
        if (which == 0) {
            if (at_lt14 *t = offset_pointers_at_lt14(map, extent)) {
                use_at_lt14(t);
                rm_at_lt14(t, 0);
            }
        } else if (fso *f = offset_pointers_fsobject(map, extent)) {
            use_fso(f);
            rm_fsobject(f);
        }
    });
}

QV_FUZZ_SEEDS(at_lt14_image)
{
    // The same table is written twice, first as its own image and then through the fso that takes
    // it over, so a single rm_fsobject ends both.
    at_lt14 *t = sample_at_lt14();
    sink.add(selected(0, bytes_written([&](FILE *f) { return serialize_to_file_at_lt14(f, t) > 0; })));
    fso *f = at_lt14_to_fsobject(t);
    sink.add(selected(1, bytes_written([&](FILE *file) { return serialize_to_file_fsobject(file, f) > 0; })));
    rm_fsobject(f);
}

namespace {

void use_at_lt44(at_lt44 *a)
{
    if (fso *f = at_lt44_to_fsobject(a)) {
        use_fso(f);
        free_fso_surface(&f);
    }
    // In the sample, 97 ('a') and 98 ('b') leave state 0, while 0 and 300 are misses; 300 also
    // lies beyond the range of a byte.
    for (uint32_t l : {0u, 97u, 98u, 300u})
        (void)first_trans_let_at_lt44(a, 0, l);
    // Appends and a union after reading stay inside the tables.
    at_lt44 *w = init_at_lt44(4, 8);
    // A transition names its letter and target but no source: it belongs to the state added last,
    // so it must follow its own add_state_at_lt44. The loop gives 0 to 1 by 'p' and 1 to 2 by 'q';
    // state 2 gets none and ends the word "pq".
    for (uint32_t s = 0; s < 3; s++) {
        add_state_at_lt44(w);
        if (s < 2)
            add_tr_at_lt44(w, 'p' + s, s + 1);
    }
    // Makes state 2 final, the last state, as in the word list among the seeds. Without it w would
    // hold no word to add.
    w->int_types[2] = 5;
    (void)union_add_simple_at_lt44(a, w);
    // w is still owned here after the union, whatever the union returned.
    free_at_lt44(w);
    // The 'z' transition would leave from the state just added, so it is tried only when adding
    // one gave a nonzero result. It leads back to state 0 and can close a cycle, hence its place
    // after the walks.
    if (add_state_at_lt44(a) != 0)
        add_tr_at_lt44(a, 'z', 0);
}

}  // namespace

QV_FUZZ_TARGET(at_lt44)
{
    Selected s;
    if (!select_reader(data, size, 2, &s))
        return 0;
    MemFile in(s.data, s.size);
    if (s.which == 0) {
        if (at_lt44 *a = read_at_lt44(in.get())) {
            use_at_lt44(a);
            rm_at_lt44(a, 0);
        }
    } else {
        read_fso_slot(in.get(), init_fso_at_lt44(), FSO_AT_LT44, [](fso *f) { use_fso(f); });
    }
    return 0;
}

QV_FUZZ_SEEDS(at_lt44)
{
    at_l13 *l13 = sample_l13();
    fso *source = at_l13_to_fsobject(l13);
    at_lt44 *a = fsobject_to_at_lt44(source);
    // Removes l13 along with its fso. The converted automaton a does not depend on either and is
    // written afterwards.
    rm_fsobject(source);
    sink.add(selected(0, bytes_written([&](FILE *f) { return write_at_lt44(f, a) == 1; })));
    fso *f = at_lt44_to_fsobject(a);
    sink.add(selected(1, bytes_written([&](FILE *file) { return f->slots.write(f, file) == 1; })));
    rm_fsobject(f);
    // A word list built by unions: one final state, the last.
    at_lt44 *words = init_at_lt44(8, 16);
    add_state_at_lt44(words);
    // The target, state 1, does not exist yet; the next line adds it. The transition has to come
    // first, since after that line it would start from state 1 instead of state 0.
    add_tr_at_lt44(words, 'x', 1);
    add_state_at_lt44(words);
    words->int_types[1] = 5;
    sink.add(selected(0, bytes_written([&](FILE *file) { return write_at_lt44(file, words) == 1; })));
    rm_at_lt44(words, 0);
}

// The image mapped from a file (stored places are file offsets); the file form holds no
// alphabet.
QV_FUZZ_TARGET(at_lt44_image)
{
    // There is one reader here, so the whole input is the image, with no selector taken off its
    // front.
    TempFile file(data, size);
    uint64_t length = 0;
    void *map = get_mmap_file(file.path(), &length);
    if (map == nullptr)
        return 0;
    // Carries the bounds of the mapping, against which the stored offsets are read.
    const image_extent extent = image_extent_of(map, length, 0, file.path());
    if (at_lt44 *a = offset_pointers_at_lt44(map, &extent)) {
        if (fso *f = at_lt44_to_fsobject(a)) {
            use_fso(f);
            free_fso_surface(&f);
        }
        // The image is only walked; the appends and the union of use_at_lt44 are left out here.
        for (uint32_t l : {0u, 97u, 98u})
            (void)first_trans_let_at_lt44(a, 0, l);
        rm_at_lt44(a, 0);
    }
    // Comes last because the automaton lies in the mapping and has to be removed before it. It is
    // also reached when offset_pointers_at_lt44 returned null.
    munmap(map, length);
    return 0;
}

QV_FUZZ_SEEDS(at_lt44_image)
{
    at_l13 *l13 = sample_l13();
    fso *source = at_l13_to_fsobject(l13);
    at_lt44 *a = fsobject_to_at_lt44(source);
    rm_fsobject(source);
    // Written without selected(), to match the target, which hands its bytes straight to the file.
    sink.add(bytes_written([&](FILE *f) { return serialize_to_file_at_lt44(f, a) > 0; }));
    // No fso was made around a in this function, so it is removed directly.
    rm_at_lt44(a, 0);
}
