// Regular expressions: compiling a handful of everyday patterns (one engine kept, so the
// language's tables are built once, as callers that compile many expressions do) and
// deciding whether whole strings match them. The peer is PCRE (Debian libpcre3): the same
// patterns compiled and studied, and matched anchored at both ends.
#include <benchmark/benchmark.h>
#include <pcre.h>

#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_dir_13.h"
#include "qvfs/algo/at_l13_paths.h"
#include "qvfs/core/fso.h"
#include "qvltk/treg.h"

namespace {

// Each benchmark below walks this whole array, so a new entry changes the work of all of them, and
// the label in main that says five patterns must follow.
const char *const kPatterns[] = {
    "[A-Za-z_][A-Za-z0-9_]*",
    "\\d{1,3}(?:\\.\\d{1,3}){3}",
    "\\d{4}-\\d{2}-\\d{2}(?:T\\d{2}:\\d{2})?",
    "(?:get|set|put|post|delete)[A-Z]\\w*",
    "[a-z0-9._-]+@[a-z0-9-]+(?:\\.[a-z]{2,6})+",
};

// Strings of every shape the patterns know, and junk, in a fixed mixed order.
std::vector<std::string> probes()
{
    std::mt19937 random(7);
    // Captures the generator by reference, so each call advances the one sequence shared with
    // letters; n of 0 gives an empty string.
    auto digits = [&](int n) {
        std::string s;
        for (int k = 0; k < n; k++)
            s += static_cast<char>('0' + random() % 10);
        return s;
    };
    auto letters = [&](int n) {
        std::string s;
        for (int k = 0; k < n; k++)
            s += static_cast<char>('a' + random() % 26);
        return s;
    };
    std::vector<std::string> out;
    // 4,000 is 666 rounds of six and four more, so cases 0 to 3 occur 667 times and the other two
    // 666 times.
    for (int k = 0; k < 4000; k++) {
        switch (k % 6) {
        case 0: out.push_back(letters(3 + random() % 12) + digits(random() % 3)); break;
        case 1: out.push_back(digits(1 + random() % 3) + "." + digits(2) + "." + digits(1) + "." + digits(3)); break;
        // Here k is 2, 8, 14, 20 and so on, and k % 4 alternates between 2 and 0, so every second
        // date has a time; the third pattern takes both forms.
        case 2: out.push_back(digits(4) + "-" + digits(2) + "-" + digits(2) + (k % 4 ? "T12:30" : "")); break;
        // Matches two patterns, the identifier and the get/set one, so it counts twice in a pass.
        case 3: out.push_back("get" + std::string(1, 'A' + random() % 26) + letters(6)); break;
        case 4: out.push_back(letters(6) + "@" + letters(5) + ".org"); break;
        // The "#", the blank and the "!" keep this shape from matching any of the patterns as a
        // whole.
        default: out.push_back(letters(5) + "#" + digits(4) + " !"); break;
        }
    }
    return out;
}

void BM_TregCompile(benchmark::State &state)
{
    treg_engine *e = init_treg_engine();
    for (auto _ : state)
        for (const char *p : kPatterns) {
            fso *f = regex_to_fso_treg(p, nullptr, nullptr, e);
            benchmark::DoNotOptimize(f);
            rm_fsobject(f);
        }
    // Items are patterns, five per iteration. The product with std::size is unsigned, hence the
    // cast back.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * std::size(kPatterns)));
    rm_treg_engine(e, 0);
}
BENCHMARK(BM_TregCompile);

void BM_PcreCompile(benchmark::State &state)
{
    for (auto _ : state)
        for (const char *p : kPatterns) {
            const char *error = nullptr;
            int at = 0;
            // The group keeps both anchors around the whole pattern: without it "a|b" would become
            // "^a|b$", anchored at one end per branch. The temporary string lives until the call
            // returns.
            pcre *re = pcre_compile((std::string("^(?:") + p + ")$").c_str(), 0, &error, &at, nullptr);
            // Option 0 requests no JIT code, so matching uses the interpreter. A null result is
            // normal when studying finds nothing useful, and pcre_exec accepts it.
            pcre_extra *study = pcre_study(re, 0, &error);
            benchmark::DoNotOptimize(study);
            pcre_free_study(study);
            pcre_free(re);
        }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * std::size(kPatterns)));
}
BENCHMARK(BM_PcreCompile);

// Every probe against every pattern, one whole-string decision each.
void BM_TregMatch(benchmark::State &state)
{
    const std::vector<std::string> words = probes();
    std::vector<at_l13 *> automata;
    // Compiled before the timed loop, so building the automata does not count towards matching.
    for (const char *p : kPatterns)
        automata.push_back(regex_to_at_l13_treg(p, nullptr, nullptr, nullptr));
    for (auto _ : state) {
        uint32_t found = 0;
        // All three match benchmarks nest the loops this way, one pattern over all probes. By the
        // shapes above, 4,001 of the 20,000 pairs match in a pass, a number to check found against
        // after a change.
        for (const at_l13 *a : automata)
            for (const std::string &w : words)
                found += isin_at_l13(w.c_str(), a) != QV_NONE;
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * words.size() * automata.size()));
    for (at_l13 *a : automata)
        rm_at_l13(a, 0);
}
BENCHMARK(BM_TregMatch);

// The same decisions on the direct-access form that lexers and dictionaries run.
void BM_TregMatchDirect(benchmark::State &state)
{
    const std::vector<std::string> words = probes();
    std::vector<at_dir_13 *> automata;
    for (const char *p : kPatterns) {
        at_l13 *a = regex_to_at_l13_treg(p, nullptr, nullptr, nullptr);
        automata.push_back(at_l13_to_at_dir_13(a, nullptr, 0));
        // The source automaton goes at once, so the loop below relies on the direct form standing
        // alone.
        rm_at_l13(a, 0);
    }
    for (auto _ : state) {
        uint32_t found = 0;
        for (const at_dir_13 *a : automata)
            for (const std::string &w : words)
                found += isin_at_dir_13(w.c_str(), a) != QV_NONE;
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * words.size() * automata.size()));
    for (at_dir_13 *a : automata)
        rm_at_dir_13(a, 0);
}
BENCHMARK(BM_TregMatchDirect);

void BM_PcreMatch(benchmark::State &state)
{
    const std::vector<std::string> words = probes();
    std::vector<std::pair<pcre *, pcre_extra *>> compiled;
    for (const char *p : kPatterns) {
        const char *error = nullptr;
        int at = 0;
        pcre *re = pcre_compile((std::string("^(?:") + p + ")$").c_str(), 0, &error, &at, nullptr);
        // The study data is kept beside its pattern because each match needs both.
        compiled.emplace_back(re, pcre_study(re, 0, &error));
    }
    // PCRE wants a multiple of three: two thirds hold offset pairs, here ten, and the rest is its
    // workspace. The offsets are not read, so all calls share the array.
    int vector[30];
    for (auto _ : state) {
        uint32_t found = 0;
        // A match returns 0 or more and a failure a negative code, so the test adds 1 or 0. "$"
        // would also match before a final line feed, but no probe contains one.
        for (const auto &[re, study] : compiled)
            for (const std::string &w : words)
                found += pcre_exec(re, study, w.data(), static_cast<int>(w.size()), 0, 0, vector, 30) >= 0;
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * words.size() * compiled.size()));
    for (const auto &[re, study] : compiled) {
        pcre_free_study(study);
        pcre_free(re);
    }
}
BENCHMARK(BM_PcreMatch);

} // namespace

int main(int argc, char **argv)
{
    // The strings must equal the registered benchmark names, so renaming a function means changing
    // them here. BM_PcreMatch is the peer of both automaton forms.
    return qv_bench::run_with_ratios(argc, argv, "Time of PCRE / time of ours (above 1: ours is faster):",
                                     {{"compiling five patterns", "BM_TregCompile", "BM_PcreCompile"},
                                      {"whole-string matches (editable form)", "BM_TregMatch", "BM_PcreMatch"},
                                      {"whole-string matches (direct-access form)", "BM_TregMatchDirect", "BM_PcreMatch"}});
}
