// Building a minimal dictionary from the large American word list (wamerican-huge) in byte
// order, words per second. Ours adds the sorted words one by one and keeps the automaton
// minimal as it goes (replace or register); the peer is OpenFst compiling the list into an
// acceptor of one path per word, then Determinize and Minimize. Both end with the minimal
// acceptor of the same list.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "openfst_peer.h"
#include "qvfs/algo/at_l44_incmin.h"
#include "qvfs/core/fso.h"

namespace {

const std::vector<std::string> &sorted_words()
{
    static const std::vector<std::string> words = [] {
        std::vector<std::string> list;
        std::ifstream in("/usr/share/dict/american-english-huge");
        for (std::string line; std::getline(in, line);)
            if (!line.empty())
                list.push_back(line);
        std::sort(list.begin(), list.end());
        list.erase(std::unique(list.begin(), list.end()), list.end());
        return list;
    }();
    return words;
}

const char *next_word(uintptr_t *cursor, uint32_t *number, void *state)
{
    const auto *list = static_cast<const std::vector<std::string> *>(state);
    if (*cursor >= list->size())
        return nullptr;
    *number = 0;
    return (*list)[(*cursor)++].c_str();
}

// The reachable states: those numbered and not given back.
uint32_t reachable(fso *f)
{
    std::vector<char> seen(f->nb_states, 0);
    std::vector<uint32_t> todo{0};
    seen[0] = 1;
    uint32_t n = 1;
    void *t = f->slots.getTransX(f);
    while (!todo.empty()) {
        const uint32_t s = todo.back();
        todo.pop_back();
        for (void *it = f->slots.firstTransX(f, t, s); it != nullptr; it = f->slots.nextTransX(f, it))
            if (const uint32_t to = f->slots.arrStateX(f, it); !seen[to]) {
                seen[to] = 1;
                n++;
                todo.push_back(to);
            }
    }
    f->slots.freeTransX(f, t);
    return n;
}

void BM_IncrementalMinimal(benchmark::State &state)
{
    const std::vector<std::string> &words = sorted_words();
    if (words.empty()) {
        state.SkipWithError("the word list american-english-huge is missing");
        return;
    }
    uint32_t states = 0;
    for (auto _ : state) {
        fso *f = inc_build_from_iterator_at_l44(next_word, const_cast<std::vector<std::string> *>(&words), 0);
        state.PauseTiming();
        states = reachable(f);
        state.ResumeTiming();
        rm_fsobject(f);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(words.size()));
    state.counters["minimal_states"] = states;
}
BENCHMARK(BM_IncrementalMinimal)->Unit(benchmark::kMillisecond);

void BM_OpenFstDeterminizeMinimize(benchmark::State &state)
{
    const std::vector<std::string> &words = sorted_words();
    if (words.empty()) {
        state.SkipWithError("the word list american-english-huge is missing");
        return;
    }
    int states = 0;
    for (auto _ : state)
        states = qv_bench::minimal_word_list_openfst(words);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(words.size()));
    state.counters["minimal_states"] = states;
}
BENCHMARK(BM_OpenFstDeterminizeMinimize)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    return qv_bench::run_with_ratios(
        argc, argv, "Time of OpenFst / time of the incremental builder (above 1: ours is faster):",
        {{"minimal dictionary of the large word list", "BM_IncrementalMinimal", "BM_OpenFstDeterminizeMinimize"}});
}
