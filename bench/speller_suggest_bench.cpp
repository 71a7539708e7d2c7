// Suggestions of the finite-state speller next to Hunspell (Debian libhunspell with
// hunspell-en-us) for the same misspellings: microseconds per misspelled word for each, and
// how well they agree: the share of words whose original is among each one's suggestions
// (overall and per kind of edit), and the share where both put the same word first. The
// misspellings are lower-case words of /usr/share/dict/american-english given one edit each
// (replacement, insertion, deletion or transposition in turn, positions and letters from a
// fixed seed), none of them a listed word. Our speller reads the English data folder for
// its phases, context and accents, then takes a core built over the whole list (the
// folder's core holds a sample of it), so both spellers know the whole language; the two
// costs are reported apart from the suggestion times.
#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <unistd.h>
#include <unordered_set>
#include <vector>

#include <hunspell/hunspell.h>

#include "speller_bench_support.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "zedaziz/speller/speller.h"
#include "zedaziz/speller/speller_core.h"
#include "zedaziz/speller/speller_core_build.h"
#include "zedaziz/speller/speller_suggest.h"
#include "zedaziz/speller/speller_tokenizer.h"

namespace {

using qv_bench::edit_kind;
using qv_bench::edit_kinds;
using qv_bench::milliseconds_since;
using qv_bench::shared_hunspell;

constexpr uint32_t kMisspellings = 1000;

const char *const kEditNames[edit_kinds] = {"replace", "insert", "delete", "transpose"};

struct misspelling {
    std::string original;
    std::string typo;
    edit_kind kind;
};

// One edit per word, the four kinds in turn; an edit that gives a listed word (or changes
// nothing) is drawn again on another word.
std::vector<misspelling> make_misspellings()
{
    const std::vector<const std::string *> sources = qv_bench::misspelling_sources();
    const std::unordered_set<std::string> listed = qv_bench::listed_words();
    std::vector<misspelling> out;
    if (sources.empty())
        return out;
    std::mt19937 random(77);
    uint32_t kind = qv_bench::replaced;
    for (uint32_t tries = 0; out.size() < kMisspellings && tries < 100 * kMisspellings; tries++) {
        const std::string &w = *sources[random() % sources.size()];
        std::string typo = w;
        const char letter = static_cast<char>('a' + random() % 26);
        qv_bench::apply_edit(typo, static_cast<edit_kind>(kind), letter, random);
        if (typo == w || listed.count(typo) != 0)
            continue;
        out.push_back({w, typo, static_cast<edit_kind>(kind)});
        kind = (kind + 1) % edit_kinds;
    }
    return out;
}

const std::vector<misspelling> &misspellings()
{
    static const std::vector<misspelling> list = make_misspellings();
    return list;
}

struct our_speller {
    speller *sp = nullptr;
    double load_ms = 0.0;    // the data folder: phases, context, accents and its sample core
    double build_ms = 0.0;   // the core over the whole list
};

our_speller make_our_speller()
{
    our_speller out;
    out.sp = qv_bench::english_whole_list_speller(&out.load_ms, &out.build_ms);
    return out;
}

const our_speller &shared_speller()
{
    static const our_speller sp = make_our_speller();
    return sp;
}

// The suggestions of one side for one word, reused between words.
struct suggestions {
    std::vector<std::string> list;
    bool has(const std::string &w) const
    {
        for (const std::string &s : list)
            if (s == w)
                return true;
        return false;
    }
};

class ours_suggester {
  public:
    explicit ours_suggester(speller *sp) : sp_(sp), text_(init_d_string(256)), offsets_(init_dl_tab(16)) {}
    ~ours_suggester()
    {
        free_dl_tab(offsets_);
        free_d_string(text_);
    }
    ours_suggester(const ours_suggester &) = delete;
    ours_suggester &operator=(const ours_suggester &) = delete;

    uint32_t count(const std::string &word)
    {
        return suggest_correction_speller(text_, offsets_, '\n', word.c_str(), sp_, nullptr, nullptr);
    }
    void fill(const std::string &word, suggestions &out)
    {
        out.list.clear();
        const uint32_t n = count(word);
        const char *buffer = get_buff_d_string(text_);
        for (uint32_t i = 0; i < n; i++) {
            const auto from = static_cast<size_t>(get_at_dl_tab(offsets_, i));
            const auto to = static_cast<size_t>(get_at_dl_tab(offsets_, i + 1));
            std::string w(buffer + from, to - from);
            while (!w.empty() && (w.back() == '\n' || w.back() == 0))
                w.pop_back();
            out.list.push_back(std::move(w));
        }
    }

  private:
    speller *sp_;
    d_string *text_;
    dl_tab *offsets_;
};

uint32_t hunspell_count(Hunhandle *h, const std::string &word)
{
    char **list = nullptr;
    const int n = Hunspell_suggest(h, &list, word.c_str());
    Hunspell_free_list(h, &list, n);
    return n > 0 ? static_cast<uint32_t>(n) : 0;
}

void hunspell_fill(Hunhandle *h, const std::string &word, suggestions &out)
{
    out.list.clear();
    char **list = nullptr;
    const int n = Hunspell_suggest(h, &list, word.c_str());
    for (int i = 0; i < n; i++)
        out.list.emplace_back(list[i]);
    Hunspell_free_list(h, &list, n);
}

bool inputs_ready(benchmark::State &state, bool with_ours, bool with_hunspell)
{
    if (misspellings().empty()) {
        state.SkipWithError("the word list is missing (scripts/deps.sh installs it)");
        return false;
    }
    if (with_ours && shared_speller().sp == nullptr) {
        state.SkipWithError("our speller could not be made from the data folder and the word list");
        return false;
    }
    if (with_hunspell && shared_hunspell() == nullptr) {
        state.SkipWithError("Hunspell's English dictionary is missing");
        return false;
    }
    return true;
}

void per_word_counters(benchmark::State &state, double total_ms, uint64_t total_suggestions)
{
    const double n = static_cast<double>(misspellings().size());
    state.counters["words"] = n;
    state.counters["us_per_word"] = 1000.0 * total_ms / n;
    state.counters["suggestions_per_word"] = static_cast<double>(total_suggestions) / n;
}

// Readying each speller: ours once (it is kept for the other runs), Hunspell's afresh.
void BM_SpellerReadyQvlib(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(shared_speller().sp);
    if (shared_speller().sp == nullptr) {
        state.SkipWithError("our speller could not be made from the data folder and the word list");
        return;
    }
    state.counters["data_folder_load_ms"] = shared_speller().load_ms;
    state.counters["whole_list_core_build_ms"] = shared_speller().build_ms;
    state.counters["list_words"] = static_cast<double>(qv_bench::speller_words().size());
}
BENCHMARK(BM_SpellerReadyQvlib)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SpellerReadyHunspell(benchmark::State &state)
{
    for (auto _ : state) {
        Hunhandle *h = Hunspell_create(qv_bench::kHunspellAff, qv_bench::kHunspellDic);
        benchmark::DoNotOptimize(h);
        Hunspell_destroy(h);
    }
}
BENCHMARK(BM_SpellerReadyHunspell)->Unit(benchmark::kMillisecond)->Iterations(3);

// One pass of suggestions over every misspelling, each pass timed whole; count gives the
// number of suggestions for one word.
template <typename Count> void suggest_pass(benchmark::State &state, Count count)
{
    uint64_t total = 0;
    double ms = 0.0;
    for (auto _ : state) {
        total = 0;
        const auto t0 = std::chrono::steady_clock::now();
        for (const misspelling &m : misspellings())
            total += count(m.typo);
        ms = milliseconds_since(t0);
    }
    per_word_counters(state, ms, total);
}

void BM_SuggestQvlib(benchmark::State &state)
{
    if (!inputs_ready(state, true, false))
        return;
    ours_suggester ours(shared_speller().sp);
    suggest_pass(state, [&ours](const std::string &typo) { return ours.count(typo); });
}
BENCHMARK(BM_SuggestQvlib)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SuggestHunspell(benchmark::State &state)
{
    if (!inputs_ready(state, false, true))
        return;
    Hunhandle *h = shared_hunspell();
    suggest_pass(state, [h](const std::string &typo) { return hunspell_count(h, typo); });
}
BENCHMARK(BM_SuggestHunspell)->Unit(benchmark::kMillisecond)->Iterations(1);

// Both sides over the same misspellings, word by word: where each finds the original, where
// each puts it first, where their first suggestions agree; and Hunspell's time over ours.
void BM_OverlapAndRatio(benchmark::State &state)
{
    if (!inputs_ready(state, true, true))
        return;
    Hunhandle *h = shared_hunspell();
    ours_suggester ours(shared_speller().sp);
    suggestions a, b;
    uint64_t ours_found = 0, theirs_found = 0, ours_first = 0, theirs_first = 0, same_first = 0, both_found = 0;
    uint64_t ours_none = 0, theirs_none = 0, theirs_know_original = 0;
    uint64_t ours_found_by[edit_kinds] = {}, theirs_found_by[edit_kinds] = {}, words_by[edit_kinds] = {};
    double ours_ms = 0.0, theirs_ms = 0.0;
    for (auto _ : state) {
        for (uint32_t k = 0; k < edit_kinds; k++)
            ours_found_by[k] = theirs_found_by[k] = words_by[k] = 0;
        ours_found = theirs_found = ours_first = theirs_first = same_first = both_found = 0;
        ours_none = theirs_none = theirs_know_original = 0;
        ours_ms = theirs_ms = 0.0;
        for (const misspelling &m : misspellings()) {
            auto t0 = std::chrono::steady_clock::now();
            ours.fill(m.typo, a);
            ours_ms += milliseconds_since(t0);
            t0 = std::chrono::steady_clock::now();
            hunspell_fill(h, m.typo, b);
            theirs_ms += milliseconds_since(t0);
            const bool x = a.has(m.original), y = b.has(m.original);
            ours_found += x ? 1 : 0;
            theirs_found += y ? 1 : 0;
            both_found += x && y ? 1 : 0;
            words_by[m.kind]++;
            ours_found_by[m.kind] += x ? 1 : 0;
            theirs_found_by[m.kind] += y ? 1 : 0;
            ours_first += !a.list.empty() && a.list[0] == m.original ? 1 : 0;
            theirs_first += !b.list.empty() && b.list[0] == m.original ? 1 : 0;
            same_first += !a.list.empty() && !b.list.empty() && a.list[0] == b.list[0] ? 1 : 0;
            ours_none += a.list.empty() ? 1 : 0;
            theirs_none += b.list.empty() ? 1 : 0;
            theirs_know_original += Hunspell_spell(h, m.original.c_str()) != 0 ? 1 : 0;
        }
    }
    const double n = static_cast<double>(misspellings().size());
    const auto pct = [n](uint64_t k) { return 100.0 * static_cast<double>(k) / n; };
    state.counters["words"] = n;
    state.counters["qvlib_us_per_word"] = 1000.0 * ours_ms / n;
    state.counters["hunspell_us_per_word"] = 1000.0 * theirs_ms / n;
    state.counters["qvlib_speedup"] = ours_ms > 0.0 ? theirs_ms / ours_ms : 0.0;
    state.counters["qvlib_original_pct"] = pct(ours_found);
    state.counters["hunspell_original_pct"] = pct(theirs_found);
    state.counters["both_original_pct"] = pct(both_found);
    state.counters["qvlib_original_first_pct"] = pct(ours_first);
    state.counters["hunspell_original_first_pct"] = pct(theirs_first);
    state.counters["same_first_pct"] = pct(same_first);
    state.counters["qvlib_none_pct"] = pct(ours_none);
    state.counters["hunspell_none_pct"] = pct(theirs_none);
    state.counters["hunspell_knows_original_pct"] = pct(theirs_know_original);
    // The share found per kind of edit; a deleted first letter is the search's blind spot
    // (it inserts no letter before the word's first).
    for (uint32_t k = 0; k < edit_kinds; k++) {
        const double of = words_by[k] > 0 ? static_cast<double>(words_by[k]) : 1.0;
        state.counters[std::string("qvlib_original_pct_") + kEditNames[k]] =
            100.0 * static_cast<double>(ours_found_by[k]) / of;
        state.counters[std::string("hunspell_original_pct_") + kEditNames[k]] =
            100.0 * static_cast<double>(theirs_found_by[k]) / of;
    }
}
BENCHMARK(BM_OverlapAndRatio)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char **argv)
{
    return qv_bench::run_with_ratios(
        argc, argv, "Peer time over ours (above 1: our speller is faster):",
        {
            {"suggestions for every misspelling / Hunspell", "BM_SuggestQvlib/iterations:3", "BM_SuggestHunspell/iterations:1"},
        });
}
