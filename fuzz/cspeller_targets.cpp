// Readers of the white-space speller: its stored form from a stream, a saved file by its
// path, and its memory image mapped from a file; and the two readers of outside text, the
// word-file check and the builder's word list. What is read corrects a few words, so a part
// that lets a walk leave its tables would show.
#include <string>

#include "fuzz_support.h"
#include "sample_seeds.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvstd/d_string.h"
#include "qvstd/mem_image.h"
#include "zedaziz/cspeller/cspeller.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;
using qv_fuzz::selected;
using qv_fuzz::Selected;
using qv_fuzz::select_reader;
using qv_fuzz::TempFile;
using qv_fuzz::TextFile;

namespace {

void use_cspeller(const cspeller *c)
{
    d_string *out = init_d_string(16);
    if (out == nullptr)
        return;
    for (const char *w : {"", "a", "dont", "cats", "paris", "housse", "darkhorse", "bookstore", "x#y", "\xff\x01"}) {
        (void)is_word_correct_cspeller(w, c);
        (void)suggest_correction_cspeller(out, nullptr, nullptr, w, c, nullptr);
    }
    free_d_string(out);
}

// The speller of the examples, with or without its reversed list; null when it failed.
cspeller *sample_cspeller(bool with_reversed)
{
    static const cspeller_insertion_rule rules[] = {{'\'', "t#"}, {'\'', "#"}};
    TextFile list("Paris\ndon't\ncats'\nhouse\ndark\nhorse\nbook\nstore\n");
    return build_cspeller_from_word_list(list.path(), rules, 2, with_reversed ? 1 : 0);
}

}  // namespace

QV_FUZZ_TARGET(cspeller)
{
    register_qvfs_kinds();
    Selected s;
    if (!select_reader(data, size, 4, &s))
        return 0;
    cspeller *c = nullptr;
    if (s.which == 2) {
        // Lines to check against the speller of the examples.
        cspeller *sample = sample_cspeller(true);
        if (sample == nullptr)
            return 0;
        MemFile in(s.data, s.size);
        FILE *out = tmpfile();
        if (out != nullptr) {
            (void)check_words_file_cspeller(out, in.get(), sample);
            fclose(out);
        }
        rm_cspeller(sample, 0);
        return 0;
    }
    if (s.which == 3) {
        static const cspeller_insertion_rule rules[] = {{'\'', "t#"}, {'-', ""}, {'#', "#"}};
        TempFile list(s.data, s.size);
        c = build_cspeller_from_word_list(list.path(), rules, 3, 1);
    } else {
        c = qv_fuzz::read_stream_or_file(
            s, [](FILE *in) { return read_cspeller(in); }, [](const char *path) { return load_cspeller(path); });
    }
    if (c != nullptr) {
        use_cspeller(c);
        rm_cspeller(c, 0);
    }
    return 0;
}

QV_FUZZ_SEEDS(cspeller)
{
    register_qvfs_kinds();
    for (bool with_reversed : {false, true}) {
        cspeller *c = sample_cspeller(with_reversed);
        if (c == nullptr)
            continue;
        qv_fuzz::add_stream_and_file_seeds(sink, 106, CSPELLER_TYPE,
                                           [&](FILE *f) { return write_cspeller(f, c) == 1; });
        rm_cspeller(c, 0);
    }
    sink.add(selected(2, "house\r\ndont\n\nparis\rx\ndarkhorse\n#\xff"));
    sink.add(selected(3, "don't\nwell-known\nhouse\r\n\nboat\ndark\nhorse\n"));
}

// Images mapped from a file (stored places are file offsets).
QV_FUZZ_TARGET(cspeller_image)
{
    register_qvfs_kinds();
    return qv_fuzz::read_mapped_image(data, size, 1, [](unsigned, void *map, const image_extent *extent) {
        if (cspeller *c = offset_pointers_cspeller(static_cast<const cspeller *>(map), extent)) {
            use_cspeller(c);
            rm_cspeller(c, 0);
        }
    });
}

QV_FUZZ_SEEDS(cspeller_image)
{
    register_qvfs_kinds();
    for (bool with_reversed : {false, true}) {
        cspeller *c = sample_cspeller(with_reversed);
        if (c == nullptr)
            continue;
        sink.add(selected(0, bytes_written([&](FILE *f) { return serialize_to_file_cspeller(f, c) > 0; })));
        rm_cspeller(c, 0);
    }
}
