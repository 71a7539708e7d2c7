// The reader of the wildcard expander's file (P.expo), seeded by its writer over dictionaries
// built from small word lists. Whatever is read must answer patterns and write itself back
// into a file that reads again.
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>

#include "fuzz_support.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvix/index/rux_wildcard_expander.h"
#include "qvstd/d_strings.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;

namespace {

// A function-local static runs the registration on the first call only, so the target can call
// this for each input and the seeds can call it too.
void register_kinds()
{
    static const int registered = register_qvfs_kinds();
    (void)registered;
}

}   // namespace

QV_FUZZ_TARGET(rux_expo)
{
    qv_fuzz::quiet_errors();
    register_kinds();
    qv_fuzz::Selected s;
    if (!qv_fuzz::select_reader(data, size, 2, &s))
        return 0;
    // Reader 0 takes the expander from a stream, reader 1 loads it by path. The seeds below use
    // the same numbers, so the two must change together.
    rux_wildcard_expander *expander = qv_fuzz::read_stream_or_file(
        s, [](FILE *f) { return read_rux_wildcard_expander(f); },
        [](const char *path) { return load_rux_wildcard_expander(path); });
    if (expander == nullptr)
        return 0;
    d_strings *words = init_d_strings(16);
    for (const char *pattern : {"*", "A*", "?b*"}) {
        // One list serves the three patterns and is emptied before each, so the results of one do
        // not pile up on those of the last.
        clear_d_strings(words);
        (void)expand_string_rux_wildcard_expander(words, pattern, 200, expander);
    }
    rm_d_strings(words, 0);
    const std::string again = bytes_written([&](FILE *f) { return write_rux_wildcard_expander(f, expander) == 1; });
    // An empty result is not read back. Once any bytes were written, though, the reader must
    // accept them.
    if (!again.empty()) {
        MemFile in(reinterpret_cast<const uint8_t *>(again.data()), again.size());
        rux_wildcard_expander *back = read_rux_wildcard_expander(in.get());
        if (back == nullptr)
            abort();
        rm_rux_wildcard_expander(back, 0);
    }
    rm_rux_wildcard_expander(expander, 0);
    return 0;
}

QV_FUZZ_SEEDS(rux_expo)
{
    register_kinds();
    // The lists cover no words at all, a single word, a repeated word together with a line holding
    // a comma and a number, and short words built from the same letters.
    for (const char *list : {"", "abc\n", "apple\nbanana\napricot\nbanana\ncherry,5\n", "x\ny\nxy\nyx\nxyz\n"}) {
        const std::string text = list;
        qv_fuzz::TempFile file(reinterpret_cast<const uint8_t *>(text.data()), text.size());
        rux_wildcard_expander *expander = build_from_word_list_rux_wildcard_expander(file.path());
        // Removes the file beside the word list whose name is the list's path plus ".a0". This
        // comes before the null test so that it also happens when the build gives no expander.
        std::remove((std::string(file.path()) + ".a0").c_str());
        if (expander == nullptr)
            continue;
        // Each expander gives two seeds: the bare stream body for reader 0 and the saved file for
        // reader 1.
        sink.add(qv_fuzz::selected(0, bytes_written([&](FILE *f) { return write_rux_wildcard_expander(f, expander) == 1; })));
        sink.add(qv_fuzz::selected(1, qv_fuzz::file_written([&](const char *path) {
            return save_rux_wildcard_expander(path, expander) == 1;
        })));
        rm_rux_wildcard_expander(expander, 0);
    }
}
