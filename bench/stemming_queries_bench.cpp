// Query phrases stemmed per second: phrases of 2 to 4 wamerican words, cut by the
// letters-and-digits tokenizer and each word replaced by its first canonical form from a
// dictionary of the whole list (each word its own root, possessives cut back to their
// noun), into the caller's five result tables. Beside it, Hunspell's stem (en_US) of each
// space-separated word of the same phrases. The outputs differ in kind (byte spans and
// replacement texts here, a list of stems per word there), so only the time per phrase is
// compared. The allocator's counters show what a phrase allocates once warmed up.
#include <hunspell.hxx>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "american_mdic.h"
#include "bench_support.h"
#include "counting_alloc.h"
#include "qvcl/qvcl_kinds.h"
#include "qvtcat/stemming_queries/stemming_queries.h"
#include "qvtcat/tests/stemming_queries_sample.h"

namespace {

const char *const kAff = "/usr/share/hunspell/en_US.aff";
const char *const kDic = "/usr/share/hunspell/en_US.dic";
constexpr size_t kPhrases = 20000;

struct inputs {
    stemming_queries *stemmer = nullptr;
    stemming_queries_context *context = nullptr;
    Hunspell *hunspell = nullptr;
    std::vector<std::string> phrases;                // 2 to 4 words joined by spaces
    std::vector<std::vector<std::string>> words;     // the same phrases' words, for Hunspell
    inputs()
    {
        const std::vector<std::string> list = qv_bench::sorted_debian_words("american-english");
        if (list.empty() || register_qvcl_kinds() != 1)
            return;
        mdic *md = qv_bench::american_mdic(list);
        tokenizer_o *tk = stemming_queries_test::make_tokenizer();
        if (md == nullptr || tk == nullptr)
            return;
        stemmer = build_stemming_queries(md, tk, nullptr);
        context = init_stemming_queries_context();
        hunspell = new Hunspell(kAff, kDic);
        // Words with query-syntax characters would make their phrase refused: left out.
        std::vector<std::string> usable;
        for (const std::string &w : list)
            if (w.find_first_of("\"+-:/@") == std::string::npos)
                usable.push_back(w);
        std::mt19937 random(1);
        for (size_t p = 0; p < kPhrases; p++) {
            const size_t n = 2 + random() % 3;
            std::string phrase;
            std::vector<std::string> parts;
            for (size_t k = 0; k < n; k++) {
                parts.push_back(usable[random() % usable.size()]);
                phrase += (k == 0 ? "" : " ") + parts.back();
            }
            phrases.push_back(phrase);
            words.push_back(parts);
        }
    }
};

inputs &shared_inputs()
{
    static inputs in;
    return in;
}

void BM_StemmingQueries(benchmark::State &state)
{
    inputs &in = shared_inputs();
    if (in.stemmer == nullptr || in.context == nullptr) {
        state.SkipWithError("the word list is missing (scripts/deps.sh installs it)");
        return;
    }
    stemming_queries_test::result_tables out;
    // Warm-up: the tables and this thread's scratch reach the size the longest phrase needs.
    for (const std::string &p : in.phrases)
        out.stem(p.c_str(), in.stemmer, in.context);
    qv_bench::start_counting_allocations();
    qv_bench::run_lookups(state, in.phrases,
                          [&](const std::string &p) { return out.stem(p.c_str(), in.stemmer, in.context); });
    qv_bench::stop_counting_allocations(state, "allocations_per_phrase");
}
BENCHMARK(BM_StemmingQueries);

void BM_HunspellStem(benchmark::State &state)
{
    inputs &in = shared_inputs();
    if (in.hunspell == nullptr) {
        state.SkipWithError("the word list is missing (scripts/deps.sh installs it)");
        return;
    }
    size_t i = 0;
    for (auto _ : state) {
        size_t stems = 0;
        for (const std::string &w : in.words[i])
            stems += in.hunspell->stem(w).size();
        benchmark::DoNotOptimize(stems);
        if (++i == in.words.size())
            i = 0;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_HunspellStem);

// What both give for the same phrases, printed before the timings.
bool check_phrases()
{
    inputs &in = shared_inputs();
    if (in.stemmer == nullptr)
        return true;
    stemming_queries_test::result_tables out;
    size_t items = 0, words = 0, stemmed = 0;
    for (size_t p = 0; p < in.phrases.size(); p++) {
        items += out.stem(in.phrases[p].c_str(), in.stemmer, in.context);
        for (const std::string &w : in.words[p]) {
            words++;
            stemmed += in.hunspell->stem(w).empty() ? 0 : 1;
        }
    }
    printf("phrases %zu of %zu words: %zu word items here; hunspell stems %zu of the words\n", in.phrases.size(),
           words, items, stemmed);
    return items > 0;
}

}  // namespace

int main(int argc, char **argv)
{
    if (!check_phrases()) {
        fprintf(stderr, "the stemmer gave no item for the phrases\n");
        return 1;
    }
    return qv_bench::run_with_ratios(
        argc, argv, "Time of Hunspell / time of the query stemmer (above 1: the query stemmer is faster):",
        {{"stemming of a query phrase (Hunspell stem of its words)", "BM_StemmingQueries", "BM_HunspellStem"}});
}
