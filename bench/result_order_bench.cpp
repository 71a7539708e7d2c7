// Ranking a local search's candidates: the collecting step keeps the best TO+1 of 100,000
// accumulator entries by relevance through the engine's bounded heap, against
// std::partial_sort of the same (relevance, entry) keys with the same tolerance and tie
// order. The collecting step also fills the kept ranks (ids, scores, URL and info), which
// the peer does not, so the ratio slightly favours the peer.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "bench_support.h"
#include "qvix/query/accumulator.h"
#include "qvix/index/rux.h"
#include "qvix/index/rux_docs.h"
#include "qvix/index/rux_engine.h"
#include "qvix/serve/rux_engine_make.h"
#include "qvix/query/rux_result.h"
#include "qvix/query/rux_search_query.h"
#include "qvstd/qv_defs.h"

namespace {

// Sets the accumulator's size, the fill loops and both items-per-second figures, so the two
// benchmarks rank the same number of entries.
constexpr uint32_t kCandidates = 100000;

// The fixed seed makes every call return the same sequence, so both benchmarks rank identical
// relevances although each calls this for itself.
std::vector<float> relevances()
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(0.0f, 100.0f);
    std::vector<float> out(kCandidates);
    for (float &v : out)
        v = value(random);
    return out;
}

struct ranking {
    rux_engine *engine = init_rux_engine();
    rux_search_query *query = init_rux_search_query();
    rux *index = init_rux();
    rux_result *result = init_rux_result();
    accumulator *acc = init_accumulator(kCandidates, 1);

    ranking()
    {
        index->docs = init_rux_docs();
        const std::vector<float> values = relevances();
        // Entry v carries relevance values[v], the same pairing the peer puts in its keys, so ties
        // fall between the same entries on both sides.
        for (uint32_t v = 0; v < kCandidates; v++)
            append_accumulator(acc, v, 1, QV_NONE, nullptr, values[v]);
        acc->count = kCandidates;
        query->sort = RUX_SORT_REL;
    }

    ~ranking()
    {
        rm_accumulator(acc, 0);
        rm_rux_result(result, 0);
        rm_rux_engine(engine, 0);
        rm_rux_search_query(query, 0);
        rm_rux(index, 0);
    }
};

void BM_CollectTopK(benchmark::State &state)
{
    ranking r;
    // The query's last rank is counted from 0 and included: an argument of 10 gives to = 9, which
    // keeps 10 entries.
    r.query->to = static_cast<uint32_t>(state.range(0)) - 1;
    for (auto _ : state) {
        flush_from_accumulator_rux_result(r.result, r.acc, r.query, r.index, r.engine);
        benchmark::DoNotOptimize(r.result->nb_doc_returned);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kCandidates);
}

void BM_PartialSort(benchmark::State &state)
{
    const std::vector<float> values = relevances();
    const auto k = static_cast<size_t>(state.range(0));
    std::vector<std::pair<float, uint32_t>> keys(kCandidates);
    for (auto _ : state) {
        // The keys are refilled inside the timed loop because the sort reorders them in place;
        // otherwise later iterations would start from partly ordered data. The copying therefore
        // counts in the peer's time.
        for (uint32_t v = 0; v < kCandidates; v++)
            keys[v] = {values[v], v};
        std::partial_sort(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(k), keys.end(),
                          [](const auto &a, const auto &b) {
                              // Relevances at most 1e-5 apart count as a tie and the lower entry
                              // goes first: 2.000004 and 2.0 are tied, while 2.0001 goes before
                              // 2.0.
                              if (std::fabs(static_cast<double>(a.first) - b.first) > 1e-5)
                                  return a.first > b.first;
                              return a.second < b.second;
                          });
        benchmark::DoNotOptimize(keys.data());
    }
    // Items are the candidates examined, not the k kept, so rates can be compared across values of
    // k.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kCandidates);
}

BENCHMARK(BM_CollectTopK)->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK(BM_PartialSort)->Arg(10)->Arg(100)->Arg(1000);

}  // namespace

int main(int argc, char **argv)
{
    // Rows find their runs by registered name, the function plus "/" and its argument, so a
    // changed Arg needs its row changed too.
    return qv_bench::run_with_ratios(
        argc, argv, "Time of std::partial_sort / time of the collecting step (above 1: the collecting step is faster):",
        {{"best 10 of 100,000", "BM_CollectTopK/10", "BM_PartialSort/10"},
         {"best 100 of 100,000", "BM_CollectTopK/100", "BM_PartialSort/100"},
         {"best 1000 of 100,000", "BM_CollectTopK/1000", "BM_PartialSort/1000"}});
}
