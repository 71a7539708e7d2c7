// Building phrase matchers from word lists of the American word list: the forward machine
// with its failure table and the reversed automaton (build_from_multiple_str_fpat), then
// the compaction into the direct-access forms; and the standard numbered-dictionary build
// from a file of the same words. Reported as entries built per second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench_support.h"
#include "qvfs/algo/at_l13_dict.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvltk/fpat.h"
#include "qvltk/fpat_build.h"
#include "qvltk/fpat_dicnum.h"
#include "qvstd/d_strings.h"

namespace {

std::vector<std::string> entries(size_t n)
{
    std::vector<std::string> words = qv_bench::american_words();
    if (words.empty())
        words = {"alpha", "beta", "gamma", "delta"};
    std::vector<std::string> list;
    for (size_t i = 0; i < words.size() && list.size() < n; i += words.size() / n + 1)
        list.push_back(words[i]);
    return list;
}

void BM_BuildFromStrings(benchmark::State &state)
{
    register_qvfs_kinds();
    const std::vector<std::string> list = entries(static_cast<size_t>(state.range(0)));
    d_strings *strings = init_d_strings(static_cast<uint32_t>(list.size()));
    for (const std::string &w : list)
        d_strings_add_str(strings, w.c_str());
    for (auto _ : state) {
        fpat *m = build_from_multiple_str_fpat(get_nb_strings_d_strings(strings), strings);
        atd_fpat(m);
        benchmark::DoNotOptimize(m->fail_count);
        rm_fpat(m, m->top.owner);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(list.size()));
    rm_d_strings(strings, 0);
}
BENCHMARK(BM_BuildFromStrings)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_BuildStandardDicnum(benchmark::State &state)
{
    register_qvfs_kinds();
    set_no_dicnum_trace(1);
    const std::vector<std::string> list = entries(static_cast<size_t>(state.range(0)));
    char path[] = "/tmp/fpat_dicnum_benchXXXXXX";
    FILE *out = fdopen(mkstemp(path), "w");
    for (size_t i = 0; i < list.size(); i++)
        std::fprintf(out, "%s,%zu\n", list[i].c_str(), i);
    std::fclose(out);
    for (auto _ : state) {
        fpat *m = build_std_dicnum_fpat(path, 0, 0);
        benchmark::DoNotOptimize(m->fail_count);
        rm_fpat(m, m->top.owner);
    }
    std::remove(path);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(list.size()));
}
BENCHMARK(BM_BuildStandardDicnum)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
