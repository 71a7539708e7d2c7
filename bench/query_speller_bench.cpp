// Query spelling next to Hunspell (Debian libhunspell with hunspell-en-us): queries spelled
// per second by the query speller (warm engines, one context, engine and result per
// benchmark thread, the speller shared), and by Hunspell checking every word of the same
// queries and suggesting for the ones it rejects. Each query is three lower-case words of
// /usr/share/dict/american-english, one of them given one edit (fixed seed) that makes no
// listed word. The finite-state speller reads the English data folder for its phases and
// context and takes a core built over the whole list, kept as a main-process speller so
// that threads share it; it is keyed "en" as the index server keys it.
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <unistd.h>
#include <unordered_set>
#include <vector>

#include <benchmark/benchmark.h>
#include <hunspell/hunspell.h>

#include "speller_bench_support.h"
#include "qvltk/language_id/language_id.h"
#include "qvstd/common_options.h"
#include "qvstd/file_cookies.h"
#include "qvstd/shared_uses.h"
#include "qvtkzo/case.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"
#include "zedaziz/query_speller/main_process_speller.h"
#include "zedaziz/query_speller/query_spell.h"
#include "zedaziz/query_speller/query_speller.h"
#include "zedaziz/query_speller/query_speller_context.h"
#include "zedaziz/query_speller/query_speller_result.h"
#include "zedaziz/speller/speller.h"
#include "zedaziz/speller/speller_core.h"
#include "zedaziz/speller/speller_core_build.h"
#include "zedaziz/speller/speller_multi.h"
#include "zedaziz/speller/speller_thread.h"
#include "zedaziz/speller/speller_tokenizer.h"

namespace {

constexpr uint32_t kQueries = 500;

// Three words, the middle one misspelt by one replacement, insertion or deletion.
std::vector<std::string> make_queries()
{
    const std::vector<const std::string *> sources = qv_bench::misspelling_sources();
    const std::unordered_set<std::string> listed = qv_bench::listed_words();
    std::vector<std::string> out;
    if (sources.empty())
        return out;
    std::mt19937 random(141);
    for (uint32_t tries = 0; out.size() < kQueries && tries < 100 * kQueries; tries++) {
        std::string typo = *sources[random() % sources.size()];
        const char letter = static_cast<char>('a' + random() % 26);
        qv_bench::apply_edit(typo, static_cast<qv_bench::edit_kind>(tries % 3), letter, random);
        if (listed.count(typo) != 0)
            continue;
        out.push_back(*sources[random() % sources.size()] + " " + typo + " " + *sources[random() % sources.size()]);
    }
    return out;
}

const std::vector<std::string> &queries()
{
    static const std::vector<std::string> list = make_queries();
    return list;
}

// The English speller over the whole list, as a main-process speller; null after a failure.
speller *english_speller()
{
    double load_ms = 0.0, build_ms = 0.0;
    speller *sp = qv_bench::english_whole_list_speller(&load_ms, &build_ms);
    if (sp == nullptr)
        return nullptr;
    return as_main_process_speller(sp);
}

// A query speller keying the English thread speller "en"; null after a failure.
query_speller *make_query_speller()
{
    speller *sp = english_speller();
    thread_speller *ts = sp != nullptr ? init_thread_speller(sp, nullptr) : nullptr;
    query_speller *qs = ts != nullptr ? init_query_speller() : nullptr;
    if (qs == nullptr)
        return nullptr;
    const uint32_t en = 2;
    thread_speller *none = nullptr;
    language_id *lid = nullptr;
    qs->tokenizer = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[a-zA-Z0-9]"));
    qs->ms = build_multi_speller(1, lid, &none, nullptr, &en, nullptr);
    qs->cs = init_case_semantic();
    if (qs->tokenizer == nullptr || qs->ms == nullptr || qs->cs == nullptr) {
        rm_query_speller(qs, qs->owner);
        return nullptr;
    }
    take_shared_use(qs->tokenizer->count);
    take_shared_use(qs->ms->count);
    take_shared_use(qs->cs->count);
    if (add_key_speller_query_speller(qs, "en", ts) == 0) {
        rm_query_speller(qs, qs->owner);
        return nullptr;
    }
    return qs;
}

query_speller *shared_query_speller()
{
    static query_speller *qs = make_query_speller();
    return qs;
}

void BM_QuerySpeller(benchmark::State &state)
{
    query_speller *qs = shared_query_speller();
    if (qs == nullptr || queries().empty()) {
        state.SkipWithError("no English speller data or word list");
        return;
    }
    query_speller_context *context = create_default_context_query_speller(qs);
    query_speller_engine *engine = init_query_speller_engine(qs);
    query_speller_result *result = init_query_speller_result();
    set_active_key_query_speller_context(context, "en", qs);
    uint64_t incorrect = 0;
    size_t i = 0;
    for (auto _ : state) {
        incorrect += spell_query_query_speller(result, queries()[i].c_str(), qs, context, engine);
        i = (i + 1) % queries().size();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.counters["incorrect_per_query"] =
        benchmark::Counter(static_cast<double>(incorrect) / static_cast<double>(state.iterations()),
                         benchmark::Counter::kAvgThreads);
    rm_query_speller_result(result, result->owner);
    rm_query_speller_engine(engine, qs, engine->owner);
    rm_query_speller_context(context, context->owner);
}
BENCHMARK(BM_QuerySpeller)->Threads(1)->Threads(2)->UseRealTime();

void BM_HunspellQueries(benchmark::State &state)
{
    Hunhandle *h = qv_bench::shared_hunspell();
    if (h == nullptr || queries().empty()) {
        state.SkipWithError("no Hunspell dictionary or word list");
        return;
    }
    uint64_t incorrect = 0;
    size_t i = 0;
    std::string word;
    for (auto _ : state) {
        const std::string &q = queries()[i];
        size_t from = 0;
        while (from < q.size()) {
            size_t to = q.find(' ', from);
            if (to == std::string::npos)
                to = q.size();
            word.assign(q, from, to - from);
            if (Hunspell_spell(h, word.c_str()) == 0) {
                char **list = nullptr;
                const int n = Hunspell_suggest(h, &list, word.c_str());
                Hunspell_free_list(h, &list, n);
                incorrect++;
            }
            from = to + 1;
        }
        i = (i + 1) % queries().size();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.counters["incorrect_per_query"] =
        benchmark::Counter(static_cast<double>(incorrect) / static_cast<double>(state.iterations()),
                         benchmark::Counter::kAvgThreads);
}
BENCHMARK(BM_HunspellQueries)->UseRealTime();

}  // namespace

int main(int argc, char **argv)
{
    return qv_bench::run_with_ratios(
        argc, argv, "Peer time over ours (above 1: the query speller is faster):",
        {
            {"queries spelled, one thread / Hunspell", "BM_QuerySpeller/real_time/threads:1", "BM_HunspellQueries/real_time"},
        });
}
