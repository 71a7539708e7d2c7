// Dictionary lookups per second over the wamerican word list (each word its own root with a
// tag, possessives cut back to their noun), beside Hunspell's analyze and stem of the same
// words with its en_US dictionary. The timed words are those both find (Hunspell's own
// dictionary lacks a few of the list); the analyses differ in kind (a code text here,
// affix-rule morphology there), so only the time per word is compared. The allocator's counters show what a lookup allocates once warmed up.
#include <hunspell.hxx>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "american_mdic.h"
#include "bench_support.h"
#include "counting_alloc.h"
#include "qvmemd/mem.h"
#include "qvmrph/mdic/mdic.h"
#include "qvmrph/mdic/mdic_lookup.h"
#include "qvstd/d_string.h"

namespace {

const char *const kAff = "/usr/share/hunspell/en_US.aff";
const char *const kDic = "/usr/share/hunspell/en_US.dic";

struct inputs {
    qv_bench::word_probes probes{"american-english"};
    mdic *md = nullptr;
    Hunspell *hunspell = nullptr;
    std::vector<std::string> common;   // the shuffled words Hunspell analyses too: both find each
    inputs()
    {
        if (probes.words.empty())
            return;
        md = qv_bench::american_mdic(qv_bench::sorted_debian_words("american-english"));
        hunspell = new Hunspell(kAff, kDic);
        for (const std::string &w : probes.hits)
            if (!hunspell->analyze(w).empty())
                common.push_back(w);
    }
};

inputs &shared_inputs()
{
    static inputs in;
    return in;
}

void BM_MdicLookup(benchmark::State &state)
{
    inputs &in = shared_inputs();
    if (in.md == nullptr) {
        state.SkipWithError("the word list is missing (scripts/deps.sh installs it)");
        return;
    }
    d_string *out = init_d_string(16);
    // Warm-up: the output string reaches the size the longest analysis needs.
    for (const std::string &w : in.common)
        lookup_word_mdic(out, w.c_str(), in.md);
    qv_bench::start_counting_allocations();
    qv_bench::run_lookups(state, in.common,
                          [&](const std::string &w) { return lookup_word_mdic(out, w.c_str(), in.md); });
    qv_bench::stop_counting_allocations(state, "allocations_per_lookup");
    free_d_string(out);
}
BENCHMARK(BM_MdicLookup);

void BM_MdicRoots(benchmark::State &state)
{
    inputs &in = shared_inputs();
    if (in.md == nullptr) {
        state.SkipWithError("the word list is missing (scripts/deps.sh installs it)");
        return;
    }
    d_string *out = init_d_string(16), *scratch = init_d_string(16);
    for (const std::string &w : in.common)
        get_can_mdic(out, w.c_str(), in.md, '|', scratch);
    qv_bench::start_counting_allocations();
    qv_bench::run_lookups(state, in.common, [&](const std::string &w) {
        return get_can_mdic(out, w.c_str(), in.md, '|', scratch);
    });
    qv_bench::stop_counting_allocations(state, "allocations_per_lookup");
    free_d_string(out);
    free_d_string(scratch);
}
BENCHMARK(BM_MdicRoots);

void BM_HunspellAnalyze(benchmark::State &state)
{
    inputs &in = shared_inputs();
    if (in.hunspell == nullptr) {
        state.SkipWithError("the word list is missing (scripts/deps.sh installs it)");
        return;
    }
    qv_bench::run_lookups(state, in.common, [&](const std::string &w) { return in.hunspell->analyze(w).size(); });
}
BENCHMARK(BM_HunspellAnalyze);

void BM_HunspellStem(benchmark::State &state)
{
    inputs &in = shared_inputs();
    if (in.hunspell == nullptr) {
        state.SkipWithError("the word list is missing (scripts/deps.sh installs it)");
        return;
    }
    qv_bench::run_lookups(state, in.common, [&](const std::string &w) { return in.hunspell->stem(w).size(); });
}
BENCHMARK(BM_HunspellStem);

// What both give for the same words, printed before the timings: every word must be found
// here; Hunspell's count is shown as it is (its dictionary is not this list).
bool check_same_words()
{
    inputs &in = shared_inputs();
    if (in.md == nullptr)
        return true;
    d_string *out = init_d_string(16);
    size_t ours = 0, spelled = 0, analysed = 0, stemmed = 0, possessives_cut = 0;
    for (const std::string &w : in.probes.words) {
        if (lookup_word_mdic(out, w.c_str(), in.md) == 1) {
            ours++;
            const std::string expect = qv_bench::possessive(w) ? w.substr(0, w.size() - 2) + ":POSS" : w + ":W";
            possessives_cut += get_buff_d_string(out) == expect ? 1 : 0;
        }
        spelled += in.hunspell->spell(w) ? 1 : 0;
        analysed += in.hunspell->analyze(w).empty() ? 0 : 1;
        stemmed += in.hunspell->stem(w).empty() ? 0 : 1;
    }
    free_d_string(out);
    const size_t n = in.probes.words.size();
    printf("words %zu: mdic finds %zu (analysis as built: %zu); hunspell spells %zu, analyses %zu, stems %zu; "
           "timed on the %zu both find\n",
           n, ours, possessives_cut, spelled, analysed, stemmed, in.common.size());
    return ours == n && possessives_cut == n;
}

}  // namespace

int main(int argc, char **argv)
{
    if (!check_same_words()) {
        fprintf(stderr, "the dictionary does not give back every word of the list\n");
        return 1;
    }
    return qv_bench::run_with_ratios(
        argc, argv, "Time of Hunspell / time of the dictionary (above 1: the dictionary is faster):",
        {{"analyses of a word (Hunspell analyze)", "BM_MdicLookup", "BM_HunspellAnalyze"},
         {"roots of a word (Hunspell stem)", "BM_MdicRoots", "BM_HunspellStem"}});
}
