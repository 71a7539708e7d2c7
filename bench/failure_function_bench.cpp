// Searching a text for a dictionary of a thousand words of the American word list with the
// failure-function automaton: one pass over the text, continuing through failure states
// when a letter has no transition, every position where a word ends counted. The peer is
// PCRE (Debian libpcre3) scanning the same text with an alternation of the same words,
// studied, as a user would write it. The construction is timed on its own too.
#include <benchmark/benchmark.h>


#include <cctype>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "pcre_peer.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/core/fso.h"
#include "qvfs/algo/fso_failure.h"
#include "qvstd/dl_tab.h"

namespace {

std::vector<std::string> words()
{
    std::vector<std::string> list;
    std::ifstream in("/usr/share/dict/american-english");
    for (std::string line; std::getline(in, line) && list.size() < 20000;)
        if (!line.empty())
            list.push_back(line);
    if (list.empty())
        list = {"alpha", "beta", "gamma", "delta"};
    return list;
}

struct fixture {
    std::vector<std::string> tokens = words();
    std::vector<std::string> dictionary;
    fso *patterns = nullptr;
    fso *search = nullptr;
    dl_tab *fail = init_dl_tab(1);
    fixture()
    {
        at_l13 *a = init_at_l13(100000);
        add_state_atl13(a);
        for (size_t i = 0; i < tokens.size(); i += tokens.size() / 1000 + 1) {
            add_path_tree_atl13(a, 0, tokens[i].c_str(), 7);
            dictionary.push_back(tokens[i]);
        }
        patterns = at_l13_to_fsobject(a);
        search = at_l13_to_fsobject(init_at_l13(0));
        det_failure_fso(search, fail, patterns, 0);
    }
    ~fixture()
    {
        rm_fsobject(patterns);
        rm_fsobject(search);
        free_dl_tab(fail);
    }
    std::string text() const
    {
        std::string all;
        for (const std::string &token : tokens)
            all += token + " ";
        return all;
    }
};

fixture &shared()
{
    static fixture fx;
    return fx;
}

void BM_FailureBuild(benchmark::State &state)
{
    fixture &fx = shared();
    fso *out = at_l13_to_fsobject(init_at_l13(0));
    dl_tab *fail = init_dl_tab(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(det_failure_fso(out, fail, fx.patterns, 0));
    state.counters["states"] = static_cast<double>(out->nb_states);
    rm_fsobject(out);
    free_dl_tab(fail);
}
BENCHMARK(BM_FailureBuild)->Unit(benchmark::kMillisecond);

void BM_FailureWholeText(benchmark::State &state)
{
    fixture &fx = shared();
    const std::string text = fx.text();
    fso *f = fx.search;
    const int32_t *fail = get_pointer_dl_tab(fx.fail);
    void *it = f->slots.getTransX(f);
    for (auto _ : state) {
        uint64_t found = 0;
        uint32_t s = 0;
        for (char ch : text) {
            const auto c = static_cast<uint32_t>(static_cast<unsigned char>(ch));
            for (;;) {
                if (f->slots.firstTransLetX(f, it, s, c, 0) != nullptr) {
                    s = f->slots.arrStateX(f, it);
                    break;
                }
                if (s == 0)
                    break;
                s = static_cast<uint32_t>(fail[s]);
            }
            found += f->slots.stateType(f, s) != 0;
        }
        benchmark::DoNotOptimize(found);
    }
    f->slots.freeTransX(f, it);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_FailureWholeText);

// The same words as one studied PCRE alternation, every match of the text found in turn.
void BM_PcreWholeText(benchmark::State &state)
{
    fixture &fx = shared();
    const std::string text = fx.text();
    qv_bench::run_pcre_alternation(state, fx.dictionary, text);
}
BENCHMARK(BM_PcreWholeText);

}   // namespace

int main(int argc, char **argv)
{
    return qv_bench::run_with_ratios(argc, argv,
                                     "Time of PCRE / time of the failure-function search (above 1: ours is faster):",
                                     {{"whole text, every word ending", "BM_FailureWholeText", "BM_PcreWholeText"}});
}
