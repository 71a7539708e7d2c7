// Index build throughput and peak memory against collection size, on a real collection: the
// Debian linux-doc documentation (/usr/share/doc/linux-doc, its gzipped text files, one
// virtual document each, read through zlib; scripts/bench_index.sh installs it). The peer is
// Xapian (Debian libxapian-dev) given the same texts: positional postings of every word and
// the text kept as document data, as our build keeps positions and the coded text (.ccd),
// committed at the end. Each build runs in a child process, so its peak resident memory
// (from wait4) is its own; "base" is the peak of a child that builds nothing. Reported in
// documents/s and bytes of text/s; the table at the end gives Xapian's time over ours.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <xapian.h>

#include "bench_support.h"
#include "linux_doc_collection.h"
#include "qvix/rux.h"
#include "qvix/rux_build.h"
#include "qvix/rux_builder.h"

namespace {

namespace fs = std::filesystem;

using qv_bench::collection;
using qv_bench::collection_bytes;
using qv_bench::FileSource;
using qv_bench::read_gz;
using qv_bench::scratch_dir;

// Runs work in a child; its wall time in seconds and peak resident memory in MB.
template <class Work> bool in_child(Work work, double *seconds, double *peak_mb)
{
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        if (freopen("/dev/null", "w", stdout) == nullptr)
            _exit(2);
        _exit(work() ? 0 : 1);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return false;
    *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    *peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double base_mb()
{
    double seconds, peak;
    return in_child([] { return true; }, &seconds, &peak) ? peak : 0;
}

bool build_ours(const std::string &dir, size_t count)
{
    FileSource files{&collection(), count, 0, {}, 0};
    rux_builder *builder = qv_bench::make_builder(dir + "/ix", qv_bench::next_file, &files, 0, 0, 1);
    if (builder == nullptr)
        return false;
    rux *index = build_rux(builder, nullptr);
    const bool built = index != nullptr;
    rm_rux(index, 0);
    rm_rux_builder(builder, 0);
    return built;
}

bool build_xapian(const std::string &dir, size_t count)
{
    try {
        Xapian::WritableDatabase db(dir + "/xapian", Xapian::DB_CREATE_OR_OVERWRITE);
        Xapian::TermGenerator terms;
        std::string text;
        for (size_t i = 0; i < count; i++) {
            if (!read_gz(collection()[i], &text))
                continue;
            Xapian::Document doc;
            terms.set_document(doc);
            terms.index_text(text);
            doc.set_data(text);
            db.add_document(doc);
        }
        db.commit();
        db.close();
        return true;
    } catch (const Xapian::Error &) {
        return false;
    }
}

size_t size_of(const benchmark::State &state)
{
    const auto n = static_cast<size_t>(state.range(0));
    return n == 0 ? collection().size() : std::min(n, collection().size());
}

template <class Build> void run_build(benchmark::State &state, Build build)
{
    if (collection().empty()) {
        state.SkipWithError("the linux-doc collection is missing (scripts/bench_index.sh installs it)");
        return;
    }
    const size_t count = size_of(state);
    const uint64_t bytes = collection_bytes(count);
    double peak = 0;
    for (auto _ : state) {
        const std::string dir = scratch_dir();
        double seconds = 0;
        const bool built = !dir.empty() && in_child([&] { return build(dir, count); }, &seconds, &peak);
        std::error_code error;
        fs::remove_all(dir, error);
        if (!built) {
            state.SkipWithError("the build failed");
            return;
        }
        state.SetIterationTime(seconds);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.counters["docs"] = static_cast<double>(count);
    state.counters["text_MB"] = static_cast<double>(bytes) / 1e6;
    state.counters["peak_MB"] = peak;
    state.counters["base_MB"] = base_mb();
}

void BM_RuxBuild(benchmark::State &state)
{
    run_build(state, build_ours);
}
BENCHMARK(BM_RuxBuild)->Arg(1000)->Arg(3000)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_XapianBuild(benchmark::State &state)
{
    run_build(state, build_xapian);
}
BENCHMARK(BM_XapianBuild)->Arg(1000)->Arg(3000)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    return qv_bench::run_with_ratios(
        argc, argv, "Time of Xapian / time of our build (above 1: ours is faster):",
        {{"1000 documents", "BM_RuxBuild/1000/manual_time", "BM_XapianBuild/1000/manual_time"},
         {"3000 documents", "BM_RuxBuild/3000/manual_time", "BM_XapianBuild/3000/manual_time"},
         {"whole collection", "BM_RuxBuild/0/manual_time", "BM_XapianBuild/0/manual_time"}});
}
