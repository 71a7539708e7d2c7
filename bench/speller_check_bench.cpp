// Word checking of the finite-state speller next to Hunspell (Debian libhunspell with
// hunspell-en-us) over the same words of /usr/share/dict/american-english: correct-word
// checks per second, the time to make each speller ready, how often the two agree on which
// words are correct, and the ratio of their check rates. The speller here is made from the
// word list itself (a letter tree as main and checking automaton), so every listed word is
// correct for it; Hunspell's answers come from its own dictionary and affix rules.
#include <chrono>
#include <string>
#include <vector>

#include <hunspell/hunspell.hxx>

#include "bench_support.h"
#include "qvcl/qvcl_kinds.h"
#include "zedaziz/speller/speller.h"
#include "zedaziz/speller/speller_check.h"
#include "zedaziz/speller/speller_core.h"
#include "zedaziz/speller/speller_core_build.h"
#include "zedaziz/speller/speller_tokenizer.h"

namespace {

const char kAff[] = "/usr/share/hunspell/en_US.aff";
const char kDic[] = "/usr/share/hunspell/en_US.dic";

const std::vector<std::string> &words()
{
    static const std::vector<std::string> list = qv_bench::debian_words("american-english");
    return list;
}

speller *speller_of_words(const std::vector<std::string> &list)
{
    static const bool registered = register_zedaziz_kinds() == 1;
    if (!registered)
        return nullptr;
    std::vector<const char *> texts;
    texts.reserve(list.size());
    for (const std::string &w : list)
        texts.push_back(w.c_str());
    speller_core *core =
        build_speller_core(texts.data(), static_cast<uint32_t>(texts.size()), english_phonetic_code, 1);
    speller *sp = core != nullptr ? new_speller() : nullptr;
    if (sp == nullptr || set_core_speller(sp, core) == 0) {
        rm_speller(sp, 0);
        rm_speller_core(core, 0);
        return nullptr;
    }
    return sp;   // the speller holds the core's only use
}

speller *shared_speller()
{
    static speller *sp = speller_of_words(words());
    return sp;
}

Hunspell &shared_hunspell()
{
    static Hunspell hunspell(kAff, kDic);
    return hunspell;
}

// One pass of checks over every word; the words found correct.
uint64_t check_all_qvlib(speller *sp, std::string &scratch)
{
    uint64_t correct = 0;
    for (const std::string &w : words()) {
        scratch.assign(w);   // the check may touch the first byte: never the list's own text
        correct += static_cast<uint64_t>(is_word_correct_speller(scratch.data(), sp));
    }
    return correct;
}

uint64_t check_all_hunspell(Hunspell &hunspell)
{
    uint64_t correct = 0;
    for (const std::string &w : words())
        correct += hunspell.spell(w) ? 1 : 0;
    return correct;
}

void BM_CorrectWordChecksQvlib(benchmark::State &state)
{
    speller *sp = shared_speller();
    if (sp == nullptr || words().empty()) {
        state.SkipWithError("no speller or no word list");
        return;
    }
    std::string scratch;
    scratch.reserve(256);
    uint64_t correct = 0;
    for (auto _ : state)
        correct = check_all_qvlib(sp, scratch);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * words().size()));
    state.counters["correct"] = static_cast<double>(correct);
}
BENCHMARK(BM_CorrectWordChecksQvlib)->Unit(benchmark::kMillisecond);

// The same words through the checking automaton alone (no outright list, no variants).
void BM_CorrectWordChecksAutomatonQvlib(benchmark::State &state)
{
    speller *sp = shared_speller();
    if (sp == nullptr || words().empty()) {
        state.SkipWithError("no speller or no word list");
        return;
    }
    uint64_t correct = 0;
    for (auto _ : state) {
        correct = 0;
        for (const std::string &w : words())
            correct += static_cast<uint64_t>(is_word_correct_as_is_speller(w.c_str(), sp));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * words().size()));
    state.counters["correct"] = static_cast<double>(correct);
}
BENCHMARK(BM_CorrectWordChecksAutomatonQvlib)->Unit(benchmark::kMillisecond);

void BM_CorrectWordChecksHunspell(benchmark::State &state)
{
    Hunspell &hunspell = shared_hunspell();
    uint64_t correct = 0;
    for (auto _ : state)
        correct = check_all_hunspell(hunspell);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * words().size()));
    state.counters["correct"] = static_cast<double>(correct);
}
BENCHMARK(BM_CorrectWordChecksHunspell)->Unit(benchmark::kMillisecond);

void BM_SpellerLoadQvlib(benchmark::State &state)
{
    if (register_zedaziz_kinds() != 1) {
        state.SkipWithError("kinds not registered");
        return;
    }
    // The whole speller of the kept English data: its core, phases and accent table.
    const std::string init = std::string(QV_SOURCE_DIR) + "/qvlib/zedaziz/data/en/speller.ini";
    for (auto _ : state) {
        speller *sp = load_speller_with_init_file(init.c_str());
        if (sp == nullptr || sp->core == nullptr) {
            state.SkipWithError("the English data folder could not be read");
            rm_speller(sp, 0);
            return;
        }
        benchmark::DoNotOptimize(sp);
        rm_speller(sp, sp->owner);
    }
}
BENCHMARK(BM_SpellerLoadQvlib)->Unit(benchmark::kMillisecond)->Iterations(5);

// Building the core from the whole list: what a speller of every word costs to make.
void BM_SpellerBuildQvlib(benchmark::State &state)
{
    for (auto _ : state) {
        speller *sp = speller_of_words(words());
        benchmark::DoNotOptimize(sp);
        if (sp != nullptr)
            rm_speller(sp, sp->owner);
    }
}
BENCHMARK(BM_SpellerBuildQvlib)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SpellerReadyHunspell(benchmark::State &state)
{
    for (auto _ : state) {
        Hunspell hunspell(kAff, kDic);
        benchmark::DoNotOptimize(&hunspell);
    }
}
BENCHMARK(BM_SpellerReadyHunspell)->Unit(benchmark::kMillisecond)->Iterations(3);

// Agreement on each word, and the ratio of the two check rates over one timed pass each.
void BM_AgreementAndRatio(benchmark::State &state)
{
    speller *sp = shared_speller();
    Hunspell &hunspell = shared_hunspell();
    if (sp == nullptr || words().empty()) {
        state.SkipWithError("no speller or no word list");
        return;
    }
    uint64_t agree = 0;
    uint64_t only_qvlib = 0;
    uint64_t only_hunspell = 0;
    double ratio = 0.0;
    std::string scratch;
    for (auto _ : state) {
        agree = only_qvlib = only_hunspell = 0;
        for (const std::string &w : words()) {
            scratch.assign(w);
            const bool ours = is_word_correct_speller(scratch.data(), sp) == 1;
            const bool theirs = hunspell.spell(w);
            agree += ours == theirs ? 1 : 0;
            only_qvlib += ours && !theirs ? 1 : 0;
            only_hunspell += theirs && !ours ? 1 : 0;
        }
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(check_all_qvlib(sp, scratch));
        const auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(check_all_hunspell(hunspell));
        const auto t2 = std::chrono::steady_clock::now();
        const double ours_seconds = std::chrono::duration<double>(t1 - t0).count();
        const double theirs_seconds = std::chrono::duration<double>(t2 - t1).count();
        ratio = ours_seconds > 0.0 ? theirs_seconds / ours_seconds : 0.0;
    }
    state.counters["words"] = static_cast<double>(words().size());
    state.counters["agree"] = static_cast<double>(agree);
    state.counters["agree_pct"] = 100.0 * static_cast<double>(agree) / static_cast<double>(words().size());
    state.counters["only_qvlib"] = static_cast<double>(only_qvlib);
    state.counters["only_hunspell"] = static_cast<double>(only_hunspell);
    state.counters["qvlib_speedup"] = ratio;   // Hunspell's time over ours for the same checks
}
BENCHMARK(BM_AgreementAndRatio)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
