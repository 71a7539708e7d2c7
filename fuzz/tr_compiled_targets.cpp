// Readers of the compiled transducers: each body from a stream, the body after the type tag
// through the fso record's read slot, and the memory images mapped from a file (the
// representation's own and the fso image through the kinds registry). What is read is
// used (words looked up, transitions walked) so a table that lets a walk leave its
// arrays would show.
#include <sys/mman.h>

#include <string>
#include <tuple>
#include <vector>

#include "fuzz_support.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_image.h"
#include "qvfs/core/props.h"
#include "qvfs/repr/tr_d143.h"
#include "qvfs/repr/tr_d143_fso.h"
#include "qvfs/repr/tr_l143.h"
#include "qvfs/repr/tr_lt113.h"
#include "qvfs/repr/tr_lt113_fso.h"
#include "qvfs/repr/tr_lt114.h"
#include "qvfs/repr/tr_lt114_fso.h"
#include "qvstd/mem_image.h"
#include "qvstd/qv_defs.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;
using qv_fuzz::read_fso_slot;
using qv_fuzz::selected;
using qv_fuzz::Selected;
using qv_fuzz::select_reader;
using qv_fuzz::SeedSink;
using qv_fuzz::TempFile;

namespace {

// The list mixes words of the samples (a, ab, b) with the empty word, words that run on past a
// match (abc, ba) and bytes above 127, which are negative where char is signed.
const char *const kWords[] = {"", "a", "ab", "abc", "b", "ba", "\x01\x02", "zz", "\xff\xfe"};

// Walks every transition of the first states reached from state 0 through the slots.
void walk_fso(fso *f)
{
    std::vector<uint32_t> states = {0};
    fso_trans_iterator it(f);
    if (!it.ok())
        return;
    // The vector serves as a queue that grows while it is read, with no record of states already
    // seen. The limit of 64 is what ends the walk on a cycle: a state looping to itself queues
    // itself again at each visit.
    for (size_t i = 0; i < states.size() && i < 64; i++) {
        (void)f->slots.stateType(f, states[i]);
        for (void *t = it.first(states[i]); t != nullptr; t = it.next()) {
            uint32_t L[2];
            // The array has room for two labels, an input and an output, so this walk suits only
            // records with two labels to a transition.
            f->slots.labelsX(f, L, t);
            states.push_back(f->slots.arrStateX(f, t));
        }
    }
}

void use_tr_d143(const tr_d143 *d)
{
    uint32_t type = 0;
    // The results are dropped on purpose: outside data may accept or refuse any word, and only the
    // memory the lookups touch matters.
    for (const char *w : kWords)
        (void)app_trans_tr_d143(&type, w, d);
    // All 256 byte values are tried from the start state, since the words cover only a few of
    // them. A slot of QV_NONE means no transition and must not be passed on to target_tr_d143.
    for (uint32_t x = 0; x < 256; x++)
        if (const uint32_t slot = transition_tr_d143(d, 0, x); slot != QV_NONE)
            (void)state_type_tr_d143(d, target_tr_d143(d, slot));
}

// A deterministic transducer over the states written out; pruned and accessible.
tr_l143 *sample_tr_l143(const std::vector<std::vector<std::tuple<uint8_t, uint32_t, uint32_t>>> &cells,
                        const std::vector<uint32_t> &types)
{
    tr_l143 *tr = init_tr_l143(static_cast<uint32_t>(types.size()) + 1);
    // All states exist before the first transition is added, because a cell may lead to a state
    // later in the list, as from 0 to 2 in the first sample.
    for (size_t s = 0; s < types.size(); s++)
        add_state_tr_l143(tr);
    for (size_t s = 0; s < types.size(); s++) {
        set_type_tr_l143(tr, static_cast<uint32_t>(s), types[s]);
        for (auto [in, out, target] : cells[s])
            add_tr_trl143_ordered(tr, static_cast<uint32_t>(s), in, out, target);
    }
    // These properties are declared, not computed. They hold only while each state in the tables
    // can be reached from state 0 and leads to a state with a non-zero type, so keep to that when
    // adding a sample.
    tr->props->pruned = PROP_YES;
    tr->props->accessible = PROP_YES;
    return tr;
}

// The numbering of a, ab, b; and one whose start uses every byte (markers in use).
std::vector<tr_l143 *> sample_sources()
{
    std::vector<tr_l143 *> sources;
    // Summed along a path, the outputs number the words: a gives 0, ab gives 0 + 1 = 1 and b gives
    // 2.
    sources.push_back(sample_tr_l143({{{'a', 0, 1}, {'b', 2, 2}}, {{'b', 1, 2}}, {}}, {0, 5, 5}));
    std::vector<std::tuple<uint8_t, uint32_t, uint32_t>> every;
    // The counter is wider than a byte so that the loop can end; a uint8_t would go from 255 back
    // to 0.
    for (uint32_t l = 0; l < 256; l++)
        every.emplace_back(static_cast<uint8_t>(l), l, 1);
    // The type 70000 is above 65535, so it does not fit in 16 bits.
    sources.push_back(sample_tr_l143({every, {}}, {0, 70000}));
    return sources;
}

}  // namespace

// 0 the body from a stream, 1 the fso read slot after the tag.
QV_FUZZ_TARGET(tr_d143)
{
    Selected s;
    // The input carries the choice of reader as well as the body. The seeds build the same form
    // with selected(), so the numbers there must match the branches here.
    if (!select_reader(data, size, 2, &s))
        return 0;
    MemFile in(s.data, s.size);
    if (s.which == 0) {
        if (tr_d143 *d = read_tr_d143(in.get())) {
            use_tr_d143(d);
            rm_tr_d143(d, 0);
        }
    } else {
        read_fso_slot(in.get(), init_fso_tr_d143(), FSO_TR_D143, walk_fso);
    }
    return 0;
}

QV_FUZZ_SEEDS(tr_d143)
{
    for (tr_l143 *source : sample_sources()) {
        // Each source is compiled with both settings of the last argument, so the stream readers
        // get seeds of either form.
        for (int wide : {0, 1}) {
            tr_d143 *d = tr_l143_to_tr_d143(source, nullptr, wide);
            sink.add(selected(0, bytes_written([&](FILE *f) { return write_tr_d143(f, d) == 1; })));
            // From here the record stands for d as well: rm_fsobject(f) is the only release, and a
            // separate rm_tr_d143 would free the transducer twice.
            fso *f = tr_d143_to_fsobject(d);
            sink.add(selected(1, bytes_written([&](FILE *file) { return f->slots.write(f, file) == 1; })));
            rm_fsobject(f);
        }
        free_tr_l143(source);
    }
}

// Images mapped from a file (stored places are file offsets): 0 the transducer's own image,
// 1 the fso image through the kinds registry.
QV_FUZZ_TARGET(tr_d143_image)
{
    return qv_fuzz::read_mapped_image(data, size, 2, [&](unsigned which, void *map, const image_extent *extent) {
        if (which == 0) {
            // A null return means the image was refused, and then neither the walk nor the release
            // runs.
            if (tr_d143 *d = offset_pointers_tr_d143(map, extent)) {
                use_tr_d143(d);
                rm_tr_d143(d, 0);
            }
        } else if (fso *f = offset_pointers_fsobject(map, extent)) {
            walk_fso(f);
            rm_fsobject(f);
        }
    });
}

QV_FUZZ_SEEDS(tr_d143_image)
{
    for (tr_l143 *source : sample_sources()) {
        tr_d143 *d = tr_l143_to_tr_d143(source, nullptr, 0);
        // Success here is a result above 0, while the stream writers report it as exactly 1.
        sink.add(selected(0, bytes_written([&](FILE *f) { return serialize_to_file_tr_d143(f, d) > 0; })));
        fso *f = tr_d143_to_fsobject(d);
        sink.add(selected(1, bytes_written([&](FILE *file) { return serialize_to_file_fsobject(file, f) > 0; })));
        rm_fsobject(f);
        free_tr_l143(source);
    }
}

// ---------------------------------------------------------------- the byte-table transducer

namespace {

void use_tr_lt113(const tr_lt113 *tr)
{
    // One work record serves all 18 calls, nine words by two bands, so whatever one call leaves in
    // it is met by the next.
    apply_tr_lt113 *a = alloc_apply_tr_lt113(8, 16);
    if (a == nullptr)
        return;
    char **outputs = nullptr;
    for (const char *w : kWords)
        for (uint32_t band : {1u, 2u})
            (void)apply_tr_lt113_buff(&outputs, w, tr, a, band, 0);
    free_apply_tr_lt113(&a);
}

// {ab:xy, ab:zw} with an epsilon move, and a terminal start.
std::vector<tr_l143 *> byte_sources()
{
    std::vector<tr_l143 *> sources;
    // The path 0, 1, 3 gives ab:xy and the path 0, 2, 3 gives ab:zw. Two cells leave state 0 on
    // the same byte a, so a lookup has to follow both.
    sources.push_back(sample_tr_l143({{{'a', 'x', 1}, {'a', 'z', 2}}, {{'b', 'y', 3}}, {{'b', 'w', 3}, {'#', 'e', 3}}, {}},
                                     {0, 0, 0, 5}));
    // This makes '#' the epsilon of the input side, so the cell from 2 to 3 reads nothing and a
    // alone gives ze. It has to be set before the conversion; otherwise the cell would read a
    // literal '#'.
    sources.back()->props->epsilon[0] = '#';
    // The only state is both start and terminal and loops on a, so the empty word is accepted and
    // so is a run of a of any length.
    sources.push_back(sample_tr_l143({{{'a', 'a', 0}}}, {5}));
    return sources;
}

}  // namespace

// 0 the body from a stream, 1 the fso read slot after the tag.
QV_FUZZ_TARGET(tr_lt113)
{
    Selected s;
    if (!select_reader(data, size, 2, &s))
        return 0;
    MemFile in(s.data, s.size);
    if (s.which == 0) {
        if (tr_lt113 *tr = read_tr_lt113(in.get())) {
            use_tr_lt113(tr);
            rm_tr_lt113(tr, 0);
        }
    } else {
        read_fso_slot(in.get(), init_fso_tr_lt113(), FSO_TR_LT113, walk_fso);
    }
    return 0;
}

QV_FUZZ_SEEDS(tr_lt113)
{
    for (tr_l143 *source : byte_sources()) {
        tr_lt113 *tr = tr_l143_2_tr_lt113(source);
        sink.add(selected(0, bytes_written([&](FILE *f) { return write_tr_lt113(f, tr) == 1; })));
        // The body starts after the type tag, so the kind of record to fill is fixed by the
        // arguments, not by the input.
        fso *f = tr_lt113_to_fsobject(tr);
        sink.add(selected(1, bytes_written([&](FILE *file) { return f->slots.write(f, file) == 1; })));
        rm_fsobject(f);
        free_tr_l143(source);
    }
}

QV_FUZZ_TARGET(tr_lt113_image)
{
    return qv_fuzz::read_mapped_image(data, size, 2, [&](unsigned which, void *map, const image_extent *extent) {
        if (which == 0) {
            // The transducer's own image comes back as a typed pointer, so it can be applied to
            // words; the other branch yields a general record, which is walked through its slots.
            if (tr_lt113 *tr = offset_pointers_tr_lt113(map, extent)) {
                use_tr_lt113(tr);
                rm_tr_lt113(tr, 0);
            }
        } else if (fso *f = offset_pointers_fsobject(map, extent)) {
            walk_fso(f);
            rm_fsobject(f);
        }
    });
}

QV_FUZZ_SEEDS(tr_lt113_image)
{
    for (tr_l143 *source : byte_sources()) {
        tr_lt113 *tr = tr_l143_2_tr_lt113(source);
        sink.add(selected(0, bytes_written([&](FILE *f) { return serialize_to_file_tr_lt113(f, tr) > 0; })));
        fso *f = tr_lt113_to_fsobject(tr);
        sink.add(selected(1, bytes_written([&](FILE *file) { return serialize_to_file_fsobject(file, f) > 0; })));
        rm_fsobject(f);
        free_tr_l143(source);
    }
}

// ---------------------------------------------------------------- the slot-table transducer

namespace {

void use_tr_lt114(tr_lt114 *tr)
{
    fso *f = tr_lt114_to_fsobject(tr);
    if (f != nullptr) {
        walk_fso(f);
        // Only the wrapper is freed. The caller still owns tr and releases it with rm_tr_lt114
        // after this returns, so rm_fsobject would be wrong here.
        free_fso_surface(&f);
    }
}

std::vector<tr_l143 *> slot_sources()
{
    // The first sample sends two bytes to one final state. The second is cyclic, with a loop on
    // state 0 and a way back from 1 to 0, and its two states have the different types 5 and 7.
    return {sample_tr_l143({{{'a', 'x', 1}, {'b', 'y', 1}}, {}}, {0, 5}),
            sample_tr_l143({{{'a', 'x', 0}, {'z', 'z', 1}}, {{'q', 'r', 0}}}, {5, 7})};
}

}  // namespace

// 0 the body from a stream, 1 the fso read slot after the tag.
QV_FUZZ_TARGET(tr_lt114)
{
    Selected s;
    if (!select_reader(data, size, 2, &s))
        return 0;
    MemFile in(s.data, s.size);
    if (s.which == 0) {
        if (tr_lt114 *tr = read_tr_lt114(in.get())) {
            use_tr_lt114(tr);
            rm_tr_lt114(tr, 0);
        }
    } else {
        read_fso_slot(in.get(), init_fso_tr_lt114(), FSO_TR_LT114, walk_fso);
    }
    return 0;
}

QV_FUZZ_SEEDS(tr_lt114)
{
    for (tr_l143 *source : slot_sources()) {
        tr_lt114 *tr = tr_l143_to_tr_lt114(source);
        sink.add(selected(0, bytes_written([&](FILE *f) { return write_tr_lt114(f, tr) == 1; })));
        fso *f = tr_lt114_to_fsobject(tr);
        sink.add(selected(1, bytes_written([&](FILE *file) { return f->slots.write(f, file) == 1; })));
        // Unlike the wrapper in use_tr_lt114, this record goes together with its transducer, so tr
        // needs no release of its own.
        rm_fsobject(f);
        free_tr_l143(source);
    }
}

QV_FUZZ_TARGET(tr_lt114_image)
{
    return qv_fuzz::read_mapped_image(data, size, 2, [&](unsigned which, void *map, const image_extent *extent) {
        if (which == 0) {
            if (tr_lt114 *tr = offset_pointers_tr_lt114(map, extent)) {
                use_tr_lt114(tr);
                rm_tr_lt114(tr, 0);
            }
        } else if (fso *f = offset_pointers_fsobject(map, extent)) {
            walk_fso(f);
            rm_fsobject(f);
        }
    });
}

QV_FUZZ_SEEDS(tr_lt114_image)
{
    for (tr_l143 *source : slot_sources()) {
        tr_lt114 *tr = tr_l143_to_tr_lt114(source);
        // The image is taken from tr before it is wrapped; the second seed then stores the same
        // transducer as a whole record.
        sink.add(selected(0, bytes_written([&](FILE *f) { return serialize_to_file_tr_lt114(f, tr) > 0; })));
        fso *f = tr_lt114_to_fsobject(tr);
        sink.add(selected(1, bytes_written([&](FILE *file) { return serialize_to_file_fsobject(file, f) > 0; })));
        rm_fsobject(f);
        free_tr_l143(source);
    }
}
