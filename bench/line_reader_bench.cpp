// Lines read through line_reader (fgets, every C library) against getline (POSIX), the form
// it replaced, over a stream of dictionary-sized lines and one of long lines.
#include <benchmark/benchmark.h>

#include <sys/types.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "qvstd/line_reader.h"

namespace {

// Each registered benchmark hands its width argument to run, which fills one temporary stream with
// generated lines, then in each timed iteration rewinds it and reads it to the end with the chosen
// reader. Only the reading loop differs between the two, so their times compare directly.
FILE *stream_of_lines(size_t lines, size_t width)
{
    FILE *stream = tmpfile();
    if (stream == nullptr)
        return nullptr;
    std::string line;
    for (size_t i = 0; i < lines; i++) {
        line = "entry" + std::to_string(i) + ",";
        // Pads or cuts to exactly width characters before the newline: at width 16, "entry0,"
        // gains nine x and the line takes 17 bytes.
        line.resize(width, 'x');
        line += '\n';
        fwrite(line.data(), 1, line.size(), stream);
    }
    return stream;
}

void run(benchmark::State &state, bool with_reader)
{
    const size_t lines = 200000;
    FILE *in = stream_of_lines(lines, static_cast<size_t>(state.range(0)));
    if (in == nullptr) {
        state.SkipWithError("no temporary file");
        return;
    }
    size_t bytes = 0;
    for (auto _ : state) {
        // Without the rewind, the second iteration would start at end of file and read nothing.
        rewind(in);
        bytes = 0;
        if (with_reader) {
            line_reader reader(in);
            while (reader.next())
                bytes += reader.size();
        } else {
            // A null line with zero room makes getline allocate the buffer and grow it as needed,
            // so it is freed once after the loop.
            char *line = nullptr;
            size_t room = 0;
            ssize_t got;
            while ((got = getline(&line, &room, in)) >= 0)
                bytes += static_cast<size_t>(got);
            free(line);
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * lines));
    fclose(in);
}

void BM_line_reader(benchmark::State &state) { run(state, true); }
void BM_getline(benchmark::State &state) { run(state, false); }

}  // namespace

BENCHMARK(BM_line_reader)->Arg(16)->Arg(2000);
BENCHMARK(BM_getline)->Arg(16)->Arg(2000);
