// Normalisers from outside bytes: the first byte chooses the stream record (read_normalizer),
// a normaliser file (load_normalizer) or a memory image mapped from a file; what loads greps
// and rewrites a fixed text. Seeds, of the tests' date normaliser: the writer's record, the
// record cut in half, its file with the header and its direct image.
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/mem_image.h"
#include "qvtag/bup_rtn/tag_engine.h"
#include "qvtcat/normalizer/normalizer.h"
#include "qvtcat/normalizer/normalizer_image.h"
#include "qvtcat/normalizer/normalizer_io.h"
#include "qvtcat/tests/normalizer_sample.h"

using qv_fuzz::bytes_written;
using qv_fuzz::selected;

namespace {

const char kText[] = "on dec 10 1998, the dec jan \xE9\xFF and jan";

// What a read normaliser must survive: a grep whose spans stay in the text, and rewritings.
void exercise(const normalizer *n)
{
    tag_engine *e = init_tag_engine();
    dl_tab *matches = init_dl_tab(8);
    d_string *out = init_d_string(16);
    if (e != nullptr && matches != nullptr && out != nullptr) {
        const uint32_t nb = lgrep_str_normalizer(matches, kText, n, e);
        for (uint32_t k = 0; k < nb; k++) {
            const int32_t start = get_at_dl_tab(matches, 2 * k), end = get_at_dl_tab(matches, 2 * k + 1);
            if (start < 0 || start >= end || static_cast<size_t>(end) >= sizeof kText)
                __builtin_trap();   // a span lies inside the text
        }
        // The marked line judges and marks the spans the read recogniser gave.
        if (FILE *sink = fopen("/dev/null", "w")) {
            display_results_normalizer(sink, kText, nb, matches, n, e);
            fclose(sink);
        }
        normalize_str_normalizer(out, kText, n, e);
        normalize_str_normalizer(out, "the dec", n, e);
        normalize_str_normalizer(out, "dec 10 1998", n, e);
    }
    free_d_string(out);
    free_dl_tab(matches);
    rm_tag_engine(e, 0);
}

}  // namespace

QV_FUZZ_TARGET(normalizer)
{
    normalizer_test::register_sample_kinds();
    qv_fuzz::Selected s;
    if (!qv_fuzz::select_reader(data, size, 3, &s))
        return 0;
    if (s.which == 2) {
        qv_fuzz::read_mapped_image(data, size, 3, [](unsigned, void *map, const image_extent *extent) {
            if (normalizer *n = offset_pointers_normalizer(static_cast<const normalizer *>(map), extent)) {
                exercise(n);
                rm_offset_normalizer(n, nullptr);
            }
        });
        return 0;
    }
    normalizer *n = qv_fuzz::read_stream_or_file(
        s, [](FILE *in) { return read_normalizer(in); }, [](const char *path) { return load_normalizer(path); });
    if (n != nullptr) {
        exercise(n);
        rm_normalizer(n, 0);
    }
    return 0;
}

QV_FUZZ_SEEDS(normalizer)
{
    normalizer_test::register_sample_kinds();
    if (normalizer *n = normalizer_test::make(true, 1)) {
        const std::string record = bytes_written([n](FILE *f) { return write_normalizer(f, n) == 1; });
        sink.add(selected(0, record));
        sink.add(selected(0, record.substr(0, record.size() / 2)));   // cut inside the transducer
        sink.add(selected(1, bytes_written([n](FILE *f) {
                              return write_file_type(f, NORMALIZER_VERSION, NORMALIZER_TYPE) == 1 &&
                                     write_normalizer(f, n) == 1;
                          })));
        rm_normalizer(n, 0);
    }
    if (normalizer *n = normalizer_test::make(true, 1, normalizer_test::tokenizer_kind::language)) {
        sink.add(selected(2, bytes_written([n](FILE *f) { return serialize_to_file_normalizer(f, n) == mem_normalizer(n); })));
        rm_normalizer(n, 0);
    }
}
