// Readers of the finite-state object framing: the property record's stream, fso streams and
// saved fso files (dispatched by tag to whatever kinds the library registers), and automaton
// images relocated through the kinds' relocators. What is read is walked and listed, so a
// half-built automaton would show.
#include <set>
#include <string>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvfs/repr/at_dir_13_fso.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_display.h"
#include "qvfs/core/fso_file.h"
#include "qvfs/core/fso_image.h"
#include "qvfs/repr/fso_string.h"
#include "qvfs/core/props.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvstd/common_options.h"
#include "qvstd/d_string.h"
#include "qvstd/mem_image.h"

using qv_fuzz::AlignedCopy;
using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;
using qv_fuzz::selected;
using qv_fuzz::Selected;
using qv_fuzz::select_reader;
using qv_fuzz::SeedSink;
using qv_fuzz::TempFile;

namespace {

// The library's kinds, once per process, as a program registers them at start-up.
void register_kinds()
{
    static const int registered = register_qvfs_kinds();
    (void)registered;
}

void walk_fso(fso *f)
{
    (void)nb_transitions_fsobject(f);
    d_string *text = init_d_string(64);
    if (text != nullptr) {
        sprint_fso(text, f);
        free_d_string(text);
    }
}

// A dictionary with a cycle, wrapped; the caller frees both.
at_l13 *sample_at_l13()
{
    at_l13 *a = init_at_l13(4);
    add_state_atl13(a);
    add_path_tree_atl13(a, 0, "a", 5);
    add_path_tree_atl13(a, 0, "ab", 7);
    add_path_tree_atl13(a, 0, "cd", 3);
    add_tr_atl13_ordered(a, 0, 'z', 0);
    return a;
}

props *sample_props(uint32_t dim)
{
    props *p = init_props(dim);
    if (p != nullptr && dim > 0) {
        p->epsilon[0] = 4;
        p->default_band = dim - 1;
        p->start_anchor = 1;
        p->trash_state = 2;
    }
    return p;
}

}  // namespace

// ---------------------------------------------------------------- props
QV_FUZZ_TARGET(fso_props)
{
    MemFile in(data, size);
    if (props *p = read_props(in.get())) {
        d_string *text = init_d_string(64);
        if (text != nullptr) {
            sprint_props(text, p);
            free_d_string(text);
        }
        free_props(p);
    }
    return 0;
}

QV_FUZZ_SEEDS(fso_props)
{
    const int32_t previous = get_qv_write_time_stamp();
    for (int32_t date : {0, 20040908}) {
        set_qv_write_time_stamp(date);
        for (uint32_t dim : {0u, 1u, 3u}) {
            props *p = sample_props(dim);
            sink.add(bytes_written([p](FILE *f) { return write_props(f, p) == 1; }));
            free_props(p);
        }
    }
    set_qv_write_time_stamp(previous);
}

// ---------------------------------------------------------------- fso files
// Selector 0: an fso stream (tag, body); 1: a file by its path (saved fso or bare kind).
QV_FUZZ_TARGET(fso_file)
{
    register_kinds();
    Selected s;
    if (!select_reader(data, size, 2, &s))
        return 0;
    fso *f = qv_fuzz::read_stream_or_file(s, read_fsobject, load_fsobject);
    if (f != nullptr) {
        walk_fso(f);
        rm_fsobject(f);
    }
    return 0;
}

QV_FUZZ_SEEDS(fso_file)
{
    register_kinds();
    at_l13 *a = sample_at_l13();
    fso *f = at_l13_to_fsobject(a);
    sink.add(selected(0, bytes_written([f](FILE *file) { return write_fso_stream(file, f) == 1; })));
    sink.add(selected(1, bytes_written([f](FILE *file) { return save_fso_std(file, f) == 1; })));
    sink.add(selected(1, qv_fuzz::file_written([a](const char *path) { return save_at_l13(path, a) == 1; })));
    if (fso *dir = at_l13_fso_to_at_dir_13_fso(f)) {
        sink.add(selected(0, bytes_written([dir](FILE *file) { return write_fso_stream(file, dir) == 1; })));
        rm_fsobject(dir);
    }
    free_fso_surface(&f);
    free_at_l13(a);
}

// ---------------------------------------------------------------- fso files of every kind
// The saved automata of every kind the library registers, read through their stored tag:
// selector 0 an fso stream (tag, body), 1 a saved fso file by its path. What reads is walked
// and listed.
QV_FUZZ_TARGET(fso_kinds)
{
    return fuzz_fso_file(data, size);
}

namespace {

// The automaton targets whose seeds hold fso streams, each of its kind's own writer.
const char *const kAutomatonTargets[] = {"at_l13", "at_dir_13", "tr_l143", "tr_l143_dict", "mul_l4", "at_l44",
                                         "tr_d143", "tr_lt113", "tr_lt114", "mul_dir_4", "mul_hf", "at_tab_l13",
                                         "at_lt12", "at_lt14", "at_lt44", "fso_file", "at_l13_dict", "at_l44_dict"};

class StreamsOfKinds : public SeedSink {
  public:
    explicit StreamsOfKinds(SeedSink &out) : out_(out) {}
    // A seed whose bytes, from its first or second, open with the tag of a kind that reads:
    // the stream as it is, and as the saved file of what it reads to.
    void add(const std::string &bytes) override
    {
        for (size_t at : {size_t{0}, size_t{1}}) {
            if (bytes.size() < at + 4)
                continue;
            uint32_t tag = 0;
            for (int i = 3; i >= 0; i--)
                tag = tag << 8 | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
            const fso_kind *kind = find_fso_kind(tag);
            if (kind == nullptr || kind->reader == nullptr)
                continue;
            const std::string stream = bytes.substr(at);
            MemFile in(reinterpret_cast<const uint8_t *>(stream.data()), stream.size());
            fso *f = read_fsobject(in.get());
            if (f == nullptr)
                continue;
            out_.add(selected(0, stream));
            out_.add(selected(1, bytes_written([f](FILE *file) { return save_fso_std(file, f) == 1; })));
            kinds.insert(tag);
            rm_fsobject(f);
            return;
        }
    }
    std::set<uint32_t> kinds;   // the tags seeded

  private:
    SeedSink &out_;
};

}  // namespace

QV_FUZZ_SEEDS(fso_kinds)
{
    register_kinds();
    StreamsOfKinds streams(sink);
    for (const char *name : kAutomatonTargets)
        if (const qv_fuzz::Target *target = qv_fuzz::find_target(name))
            target->seeds(streams);
    // A string read as a linear automaton, which no target of its own seeds.
    if (fso *text = string_to_fso_buff(nullptr, "fog at dawn", '\0', '\0', 1, nullptr, nullptr)) {
        streams.add(bytes_written([text](FILE *file) { return write_fso_stream(file, text) == 1; }));
        rm_fsobject(text);
    }
    if (qv_fuzz::verbose())
        for (uint32_t tag : streams.kinds)
            fprintf(stderr, "fso_kinds: seeds of kind %s\n", find_fso_kind(tag)->name);
}

// ---------------------------------------------------------------- fso images
// An image as a file holds it (pointers as positions from its start).
QV_FUZZ_TARGET(fso_image)
{
    register_kinds();
    AlignedCopy copy(data, size);
    const image_extent extent = image_extent_of(copy.bytes(), copy.size(), 0, nullptr);
    if (fso *f = offset_pointers_fsobject(copy.bytes(), &extent)) {
        walk_fso(f);
        rm_fsobject(f);
    }
    return 0;
}

QV_FUZZ_SEEDS(fso_image)
{
    register_kinds();
    // A real image: the sample dictionary compiled into AT_DIR_13.
    at_l13 *a = sample_at_l13();
    fso *l13 = at_l13_to_fsobject(a);
    if (fso *dir = at_l13_fso_to_at_dir_13_fso(l13)) {
        sink.add(bytes_written([dir](FILE *file) { return serialize_to_file_fsobject(file, dir) != 0; }));
        rm_fsobject(dir);
    }
    free_fso_surface(&l13);
    free_at_l13(a);
    // A bare record of an image-capable tag over zeros: the refusals' side.
    fso record{};
    record.type = FSO_AT_DIR_13;
    record.surface = reinterpret_cast<void *>(amem_size(sizeof(fso)));
    std::string bytes(reinterpret_cast<const char *>(&record), sizeof record);
    bytes.resize(amem_size(sizeof record) + 80, '\0');
    sink.add(bytes);
}
