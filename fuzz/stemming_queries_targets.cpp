// Query stemmers from outside bytes: the first byte chooses the stream record
// (read_stemming_queries) or a stemmer file (load_stemming_queries); what reads stems a few
// phrases with and without its known phrases. Seeds, of the tests' stemmer with and without
// phrases: the writer's record, the record cut inside its dictionary, and the file.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvcl/huf_hash_string.h"
#include "qvcl/qvcl_kinds.h"
#include "qvstd/binio.h"
#include "qvtcat/stemming_queries/stemming_queries.h"
#include "qvtcat/tests/stemming_queries_sample.h"

using qv_fuzz::bytes_written;
using qv_fuzz::selected;

namespace {

void start()
{
    register_qvcl_kinds();
    set_trace_build_classifier(0);
}

// What a read stemmer must survive: items inside the phrase, texts inside the buffer.
void exercise(const stemming_queries *s)
{
    stemming_queries_context *context = init_stemming_queries_context();
    if (context == nullptr)
        return;
    stemming_queries_test::result_tables out;
    for (int phrases = 0; phrases < 2; phrases++) {
        context->do_phrases = phrases;
        for (const char *phrase : {"new york houses", "big houses and leaves", "the big apple", "\xE9t\xE9 mice"}) {
            const uint32_t n = out.stem(phrase, s, context);
            const auto length = static_cast<int32_t>(strlen(phrase));
            for (uint32_t k = 0; k < n; k++) {
                const int32_t start = get_at_dl_tab(out.starts, k), end = get_at_dl_tab(out.ends, k);
                const int32_t offset = get_at_dl_tab(out.offsets, k);
                if (start < 0 || start > end || end >= length || offset < 0 ||
                    static_cast<uint64_t>(offset) >= last_c_d_string(out.texts))
                    __builtin_trap();
            }
        }
    }
    rm_stemming_queries_context(context, 0);
}

}  // namespace

QV_FUZZ_TARGET(stemming_queries)
{
    start();
    qv_fuzz::Selected s;
    if (!qv_fuzz::select_reader(data, size, 2, &s))
        return 0;
    stemming_queries *stemmer = qv_fuzz::read_stream_or_file(
        s, [](FILE *in) { return read_stemming_queries(in); },
        [](const char *path) { return load_stemming_queries(path); });
    if (stemmer != nullptr) {
        exercise(stemmer);
        rm_stemming_queries(stemmer, 0);
    }
    return 0;
}

QV_FUZZ_SEEDS(stemming_queries)
{
    start();
    char dir[] = "/tmp/qv_stemming_queries.XXXXXX";
    if (mkdtemp(dir) == nullptr)
        return;
    for (const char *phrases : {static_cast<const char *>(nullptr), static_cast<const char *>(dir)}) {
        stemming_queries *stemmer = stemming_queries_test::make(phrases);
        if (stemmer == nullptr)
            continue;
        const std::string record = bytes_written([stemmer](FILE *f) { return write_stemming_queries(f, stemmer) == 1; });
        sink.add(selected(0, record));
        sink.add(selected(0, record.substr(0, record.size() / 4)));
        sink.add(selected(1, bytes_written([stemmer](FILE *f) {
                              return write_file_type(f, 1, STEMMING_QUERIES_TYPE) == 1 &&
                                     write_stemming_queries(f, stemmer) == 1;
                          })));
        rm_stemming_queries(stemmer, 0);
    }
    rmdir(dir);
}
