// Matching a dictionary of a thousand words of the American word list inside a text made
// of the list's words, token by token as the text analysis calls it: bytes per second in
// each mode, one call per token and one call over the whole text. The peer is PCRE (Debian
// libpcre3) scanning the same text with an alternation of the same words, studied.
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
#include "qvfs/algo/fso_match.h"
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
    std::vector<std::string> dictionary;   // the words the automaton holds
    fso *f = nullptr;
    fixture()
    {
        at_l13 *a = init_at_l13(100000);
        add_state_atl13(a);
        for (size_t i = 0; i < tokens.size(); i += tokens.size() / 1000 + 1) {
            add_path_tree_atl13(a, 0, tokens[i].c_str(), 7);
            dictionary.push_back(tokens[i]);
        }
        f = at_l13_to_fsobject(a);
    }
    ~fixture() { rm_fsobject(f); }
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

void BM_MatchPerToken(benchmark::State &state)
{
    fixture &fx = shared();
    dl_tab *positions = init_dl_tab(64);
    dl_tab *values = init_dl_tab(32);
    const auto mode = static_cast<uint32_t>(state.range(0));
    uint64_t bytes = 0;
    for (auto _ : state) {
        for (const std::string &token : fx.tokens) {
            benchmark::DoNotOptimize(match_string_fso_with_info(positions, values, token.c_str(), fx.f, mode));
            bytes += token.size();
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    free_dl_tab(positions);
    free_dl_tab(values);
}
BENCHMARK(BM_MatchPerToken)->Arg(MATCH_LONGEST)->Arg(MATCH_ALL)->Arg(MATCH_SHORTEST);

void BM_MatchWholeText(benchmark::State &state)
{
    fixture &fx = shared();
    const std::string text = fx.text();
    dl_tab *positions = init_dl_tab(1 << 16);
    for (auto _ : state)
        benchmark::DoNotOptimize(match_string_fso(positions, text.c_str(), fx.f, MATCH_LONGEST));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    free_dl_tab(positions);
}
BENCHMARK(BM_MatchWholeText);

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
    return qv_bench::run_with_ratios(argc, argv, "Time of PCRE / time of match_string_fso (above 1: ours is faster):",
                                     {{"whole text, longest matches", "BM_MatchWholeText", "BM_PcreWholeText"}});
}
