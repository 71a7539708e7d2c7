// The grammar search of the grammar-matching dictionary taggers on long tokens: one token of
// n bytes with two analyses against entries with several wild cards in one field. The time
// per byte stays flat as n grows (equal search items are expanded once), and a sentence of
// many short tokens is searched at the same rate. No Debian package searches dictionary
// analyses against such grammars: figures only.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "qvcjk/dtagger/grammar_search.h"
#include "qvcjk/match_ranker.h"
#include "qvcjk/tests/dtagger_samples.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_dir_13_fso.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvmrph/mdic_o/mdic_o.h"

namespace {

using dtagger_samples::lattice_of;

fso *grammar_of(const char *entries)
{
    char dir[] = "/tmp/dtagger_grammar_benchXXXXXX";
    if (mkdtemp(dir) == nullptr)
        return nullptr;
    const std::string path = std::string(dir) + "/grammar.txt";
    FILE *out = fopen(path.c_str(), "w");
    if (out == nullptr)
        return nullptr;
    fputs(entries, out);
    fclose(out);
    fso *list = build_fso_mdic_o(path.c_str(), 0);
    unlink(path.c_str());
    rmdir(dir);
    fso *g = list != nullptr ? at_l13_fso_to_at_dir_13_fso(list) : nullptr;
    rm_fsobject(list);
    return g;
}

const char kEntries[] = "/*a*a*/:/N/ \n/*/:/V/ \n/a*b*a/:/N/ \n/*ab*/:/*/ /x/:/P/ \n";

void run(benchmark::State &state, fso *lattice, uint32_t n, uint64_t bytes)
{
    fso *g = grammar_of(kEntries);
    if (lattice == nullptr || g == nullptr) {
        state.SkipWithError("no automaton");
        return;
    }
    match_ranker *ranker = init_match_ranker();
    grammar_search_scratch *scratch = init_grammar_search_scratch();   // as one tagging call keeps it
    uint32_t cut = 0;
    for (auto _ : state) {
        clear_match_ranker(ranker);
        cut += search_grammar_lattice(ranker, lattice, n, g, 0, GRAMMAR_SEARCH_MAX_ITEMS, scratch);
        benchmark::DoNotOptimize(get_nb_matches_match_ranker(ranker));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    // The largest number of items one start position expands, found by the cap itself.
    uint32_t low = 1, high = GRAMMAR_SEARCH_MAX_ITEMS;
    while (low < high) {
        const uint32_t mid = low + (high - low) / 2;
        clear_match_ranker(ranker);
        if (search_grammar_lattice(ranker, lattice, n, g, 0, mid, scratch) == 0)
            high = mid;
        else
            low = mid + 1;
    }
    state.counters["items_per_start"] = low;
    state.counters["cut_starts"] = cut;
    free_grammar_search_scratch(scratch);
    free_match_ranker(ranker);
    rm_fsobject(g);
    rm_fsobject(lattice);
}

void BM_LongToken(benchmark::State &state)
{
    const auto len = static_cast<size_t>(state.range(0));
    std::string root(len, 'a');
    for (size_t i = 7; i < len; i += 11)
        root[i] = 'b';
    run(state, lattice_of({{"/" + root + "/:/N/", "/" + root + "/:/V/"}, {"/x/:/P/"}}), 2, len);
}
BENCHMARK(BM_LongToken)->RangeMultiplier(4)->Range(64, 16384);

void BM_ManyShortTokens(benchmark::State &state)
{
    const auto n = static_cast<size_t>(state.range(0));
    std::vector<std::vector<std::string>> tokens;
    uint64_t bytes = 0;
    for (size_t i = 0; i < n; i++) {
        tokens.push_back({"/abab/:/N/", "/aba/:/V/", "/x/:/P/"});
        bytes += 8;
    }
    run(state, lattice_of(tokens), static_cast<uint32_t>(n), bytes);
}
BENCHMARK(BM_ManyShortTokens)->RangeMultiplier(4)->Range(16, 1024);

}   // namespace
