// Throughput of the flatsite record reader on a file of crawled records (tag lines, a
// title and some content lines each), read front to back as an index build reads it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "qvix/build/flatsite_coll.h"
#include "qvstd/d_string.h"

// Builds a temporary file of records that differ only in the number ending their URL, then times
// whole passes over it; setup stays outside the timed loop, and the byte count taken after writing
// turns passes into throughput.
static FILE *make_file(int64_t records, int64_t content_bytes, int64_t *bytes)
{
    FILE *file = tmpfile();
    std::string content;
    while (static_cast<int64_t>(content.size()) < content_bytes)
        content += "Plain words run on for a while, as lines of a crawled page do.\n";
    flatsite_record record;
    record.type = "txt";
    record.title = "A title";
    record.date = 1700000000;
    record.crawl_time = 1700000000;
    // Borrowed pointer: content must not grow after this. Whole 63-byte lines overshoot the
    // request, so 512 gives 9 lines, 567 bytes.
    record.content = content.data();
    record.length = content.size();
    record.with_length = 1;
    for (int64_t i = 0; i < records; i++) {
        const std::string url = "http://host/page" + std::to_string(i);
        // Points into this pass's url string, so it is set anew for each record.
        record.url = url.c_str();
        write_record_flatsite(file, &record);
    }
    *bytes = ftell(file);
    return file;
}

static void BM_FlatsiteReader(benchmark::State &state)
{
    int64_t bytes = 0;
    FILE *file = make_file(1000, state.range(0), &bytes);
    d_string *url = init_d_string(100), *content = init_d_string(10000), *type = init_d_string(100);
    for (auto _ : state) {
        // Writing and each earlier pass leave the position at the end; without this the loop would
        // find nothing to read.
        rewind(file);
        int64_t n = 0;
        while (get_next_doc_flatsite(url, content, type, file, FLATSITE_START, FLATSITE_END, FLATSITE_URL, "",
                                     FLATSITE_TYPE, "", "txt") == 1)
            n++;
        benchmark::DoNotOptimize(n);
    }
    // Counts the whole file, tag lines included, not just content.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
    free_d_string(url);
    free_d_string(content);
    free_d_string(type);
    fclose(file);
}
BENCHMARK(BM_FlatsiteReader)->Arg(512)->Arg(16 << 10);
