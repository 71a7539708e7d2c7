// Edit-distance pairs per second on dictionary words (Debian wamerican): the weighted
// distance with a reused engine as the spellers call it, the unit-cost form that makes a
// temporary engine per pair, and a plain two-row Levenshtein as the peer.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "qvstd/edit_distance.h"

namespace {

// Pairs of dictionary words in random order, so lengths and prefixes vary as in a speller.
const std::vector<std::pair<std::string, std::string>> &word_pairs()
{
    static const std::vector<std::pair<std::string, std::string>> pairs = [] {
        std::vector<std::string> words = qv_bench::american_words();
        std::mt19937 random(3);
        std::shuffle(words.begin(), words.end(), random);
        std::vector<std::pair<std::string, std::string>> out;
        for (size_t i = 0; i + 1 < words.size() && out.size() < 50000; i += 2)
            out.emplace_back(words[i], words[i + 1]);
        return out;
    }();
    return pairs;
}

template <typename Distance> void run_pairs(benchmark::State &state, Distance distance)
{
    const auto &pairs = word_pairs();
    if (pairs.empty()) {
        state.SkipWithError("the word list is missing (scripts/deps.sh installs it)");
        return;
    }
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(distance(pairs[i].first, pairs[i].second));
        if (++i == pairs.size())
            i = 0;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void BM_EditDistanceFloatBuff(benchmark::State &state)
{
    editd_float_engine *engine = init_editd_float_engine(32, 32);
    run_pairs(state, [engine](const std::string &a, const std::string &b) {
        return edit_distance_float_buff(a.c_str(), b.c_str(), engine, 1.0f, 1.0f, 1.5f);
    });
    free_editd_float_engine(engine);
}
BENCHMARK(BM_EditDistanceFloatBuff);

void BM_EditDistanceTemporaryEngine(benchmark::State &state)
{
    run_pairs(state, [](const std::string &a, const std::string &b) { return edit_distance(a.c_str(), b.c_str()); });
}
BENCHMARK(BM_EditDistanceTemporaryEngine);

// The peer: two rows of integers kept between pairs, unit costs.
void BM_PlainLevenshtein(benchmark::State &state)
{
    std::vector<uint32_t> row;
    run_pairs(state, [&row](const std::string &a, const std::string &b) {
        row.resize(b.size() + 1);
        for (size_t j = 0; j <= b.size(); ++j)
            row[j] = static_cast<uint32_t>(j);
        for (size_t i = 1; i <= a.size(); ++i) {
            uint32_t diagonal = row[0];
            row[0] = static_cast<uint32_t>(i);
            for (size_t j = 1; j <= b.size(); ++j) {
                uint32_t next = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0u : 1u)});
                diagonal = row[j];
                row[j] = next;
            }
        }
        return row[b.size()];
    });
}
BENCHMARK(BM_PlainLevenshtein);

}  // namespace

int main(int argc, char **argv)
{
    return qv_bench::run_with_ratios(argc, argv, "Peer time over ours (above 1: ours faster)",
                                     {{"weighted, reused engine vs plain Levenshtein", "BM_EditDistanceFloatBuff",
                                       "BM_PlainLevenshtein"},
                                      {"unit, temporary engine vs plain Levenshtein", "BM_EditDistanceTemporaryEngine",
                                       "BM_PlainLevenshtein"}});
}
