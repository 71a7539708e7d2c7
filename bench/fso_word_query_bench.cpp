// Wildcard and prefix queries over the automaton of the American word list, each batch of
// queries beside the peers a user would reach for with the list itself in memory: glob
// patterns with fnmatch over every word, and with one studied PCRE per pattern over the
// joined list (multiline, '*' as ".*", '?' as "."); prefixes with a binary search of the
// sorted list. Every side collects the words it finds into one string.
#include <benchmark/benchmark.h>

#include <fnmatch.h>
#include <pcre.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "bench_support.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/core/fso.h"
#include "qvfs/algo/fso_minimise.h"
#include "qvfs/algo/fso_model.h"
#include "qvfs/algo/fso_word_query.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "zade/slp.h"

namespace {

// '*' stands for any run of characters, the empty one included, and '?' for exactly one. The
// patterns overlap: "bat" matches both "?at" and "b?t*" and is counted once for each.
const std::vector<std::string> kPatterns = {"*ing", "un*able", "?at", "*a*e*i*", "b?t*", "*'s", "q*u*", "co?p*",
                                            "*tion", "s*s"};
const std::vector<std::string> kPrefixes = {"a", "un", "qu", "inter", "th", "b", "co", "pre", "zy", "st"};

// Holds the same words in three forms: a sorted vector, one newline-separated string and an
// automaton. The peers are comparable only while the three agree, so all are built from the
// cleaned vector.
struct fixture {
    std::vector<std::string> words = qv_bench::american_words();
    std::string joined;
    fso *f = nullptr;
    fixture()
    {
        // Without a word list the benchmarks still run, on four words, and their figures then say
        // little about a real dictionary.
        if (words.empty())
            words = {"alpha", "beta", "gamma", "delta"};
        // The prefix search needs this byte order for std::lower_bound, and std::unique removes
        // only neighbouring duplicates, so the sort comes first. A word left in twice would be
        // counted twice by the list scans.
        std::sort(words.begin(), words.end());
        words.erase(std::unique(words.begin(), words.end()), words.end());
        at_l13 *a = init_at_l13(100000);
        add_state_atl13(a);
        for (const std::string &w : words) {
            add_path_tree_atl13(a, 0, w.c_str(), 5);
            // The last word gets a newline too, so every word is a full line for the anchors of
            // the PCRE patterns.
            joined += w + "\n";
        }
        f = at_l13_to_fsobject(a);
        gmnm_fso(f, 0, nullptr, nullptr, nullptr);
        // A null result leaves f in use as it is. Otherwise the old automaton is released before f
        // takes the new one, so the destructor has exactly one to free.
        fso *pruned = gmnm_standard_fsobject(f);
        if (pruned != nullptr) {
            rm_fsobject(f);
            f = pruned;
        }
    }
    ~fixture() { rm_fsobject(f); }
};

fixture &shared()
{
    static fixture fx;
    return fx;
}

void BM_StarWordAutomaton(benchmark::State &state)
{
    fixture &fx = shared();
    d_string *out = init_d_string(1 << 16);
    // The output string, these two automata and the pair table are made once and handed to each
    // call, so the timed loop holds the queries and not the setup.
    fso *P = init_fso_from_fso_model(fx.f, 1);
    fso *M = init_fso_from_fso_model(fx.f, 1);
    slp *pairs = init_slp(1000);
    uint64_t found = 0;
    for (auto _ : state)
        for (const std::string &p : kPatterns)
            found += star_word_fsobject_buff(out, p.c_str(), fx.f, P, M, pairs);
    // found adds up over all iterations; the division gives the matches of one batch of patterns,
    // a figure that can be compared across the three wildcard benchmarks.
    state.counters["words"] = static_cast<double>(found) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kPatterns.size()));
    free_slp(pairs);
    rm_fsobject(P);
    rm_fsobject(M);
    free_d_string(out);
}
BENCHMARK(BM_StarWordAutomaton)->Unit(benchmark::kMillisecond);

void BM_StarWordFnmatch(benchmark::State &state)
{
    fixture &fx = shared();
    std::string out;
    uint64_t found = 0;
    for (auto _ : state)
        for (const std::string &p : kPatterns) {
            out.clear();
            // Each pattern is tried on each word, so the cost grows with the number of patterns
            // times the length of the list, however few words match.
            for (const std::string &w : fx.words)
                if (fnmatch(p.c_str(), w.c_str(), FNM_NOESCAPE) == 0) {
                    out += '\n';
                    out += w;
                    found++;
                }
            benchmark::DoNotOptimize(out.data());
        }
    state.counters["words"] = static_cast<double>(found) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kPatterns.size()));
}
BENCHMARK(BM_StarWordFnmatch)->Unit(benchmark::kMillisecond);

// Translates a glob into an expression for one whole line: "co?p*" becomes "^co[^\n]p[^\n]*$". The
// classes exclude the newline so that a match cannot run on into the next word.
std::string pcre_of(const std::string &glob)
{
    std::string re = "^";
    for (char c : glob) {
        if (c == '*')
            re += "[^\\n]*";
        else if (c == '?')
            re += "[^\\n]";
        else {
            // PCRE reads a backslash before a non-alphanumeric character as that literal
            // character, so "*'s" becomes "^[^\n]*\'s$". Letters and digits stay bare, since a
            // backslash could give them a special meaning.
            if (!isalnum(static_cast<unsigned char>(c)))
                re += '\\';
            re += c;
        }
    }
    return re + "$";
}

void BM_StarWordPcre(benchmark::State &state)
{
    fixture &fx = shared();
    struct compiled {
        pcre *re;
        pcre_extra *study;
    };
    std::vector<compiled> res;
    for (const std::string &p : kPatterns) {
        const char *error = nullptr;
        int at = 0;
        // PCRE_MULTILINE lets '^' and '$' match at each line of the joined list and not only at
        // its two ends. No UTF option is set, so '?' covers one byte.
        pcre *re = pcre_compile(pcre_of(p).c_str(), PCRE_MULTILINE, &error, &at, nullptr);
        if (re == nullptr) {
            state.SkipWithError(error);
            return;
        }
        // pcre_study may return null when it has nothing to add, and pcre_exec accepts that.
        res.push_back({re, pcre_study(re, 0, &error)});
    }
    const int length = static_cast<int>(fx.joined.size());
    std::string out;
    uint64_t found = 0;
    // PCRE wants a multiple of three integers here. The patterns have no groups, so only the first
    // pair, start and end of the match, is read.
    int vector[30];
    for (auto _ : state)
        for (const compiled &c : res) {
            out.clear();
            // On "bat\nbet\n" with "b?t*" the first match is 0 to 3, so the search resumes at 4,
            // past the newline; the second is 4 to 7, and at becomes 8, the length, which ends the
            // loop. The whole subject is passed with an offset, so '^' can still see the newline
            // before it.
            for (int at = 0; at < length;) {
                if (pcre_exec(c.re, c.study, fx.joined.data(), length, at, 0, vector, 30) < 0)
                    break;
                out += '\n';
                out.append(fx.joined, static_cast<size_t>(vector[0]), static_cast<size_t>(vector[1] - vector[0]));
                found++;
                at = vector[1] + 1;
            }
            benchmark::DoNotOptimize(out.data());
        }
    state.counters["words"] = static_cast<double>(found) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kPatterns.size()));
    for (const compiled &c : res) {
        pcre_free_study(c.study);
        pcre_free(c.re);
    }
}
BENCHMARK(BM_StarWordPcre)->Unit(benchmark::kMillisecond);

void BM_WordPrefixAutomaton(benchmark::State &state)
{
    fixture &fx = shared();
    d_string *out = init_d_string(1 << 16);
    dl_tab *info = init_dl_tab(1 << 12);
    uint64_t found = 0;
    for (auto _ : state)
        for (const std::string &p : kPrefixes)
            found += word_prefix_fsobject(out, info, p.c_str(), fx.f);
    state.counters["words"] = static_cast<double>(found) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kPrefixes.size()));
    free_dl_tab(info);
    free_d_string(out);
}
BENCHMARK(BM_WordPrefixAutomaton)->Unit(benchmark::kMicrosecond);

void BM_WordPrefixSortedList(benchmark::State &state)
{
    fixture &fx = shared();
    std::string out;
    std::vector<int32_t> info;
    uint64_t found = 0;
    for (auto _ : state)
        for (const std::string &p : kPrefixes) {
            out.clear();
            info.clear();
            // In sorted order the words with one prefix stand together, starting at the first word
            // not less than the prefix. The scan can therefore stop at the first word that does
            // not begin with it.
            for (auto it = std::lower_bound(fx.words.begin(), fx.words.end(), p);
                 it != fx.words.end() && it->compare(0, p.size(), p) == 0; ++it) {
                out.append(*it);
                out += '\0';
                // The same 5 that the fixture gives each word in the automaton, stored once per
                // word found.
                info.push_back(5);
                found++;
            }
            benchmark::DoNotOptimize(out.data());
        }
    state.counters["words"] = static_cast<double>(found) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kPrefixes.size()));
}
BENCHMARK(BM_WordPrefixSortedList)->Unit(benchmark::kMicrosecond);

}   // namespace

int main(int argc, char **argv)
{
    // The automaton benchmark comes second in each row and its peer third. These benchmarks have
    // no arguments or fixed iteration counts, so the names carry no suffix; adding either would
    // change them.
    return qv_bench::run_with_ratios(argc, argv, "Peer time / automaton time (above 1: the automaton is faster)",
                                     {{"wildcards: fnmatch scan", "BM_StarWordAutomaton", "BM_StarWordFnmatch"},
                                      {"wildcards: PCRE over the joined list", "BM_StarWordAutomaton", "BM_StarWordPcre"},
                                      {"prefixes: sorted list, binary search", "BM_WordPrefixAutomaton",
                                       "BM_WordPrefixSortedList"}});
}
