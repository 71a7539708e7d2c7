// German compounds analysed per second: the compounds of the ngerman list (words that are two
// other words of the list, each of at least four letters), split by a germanic dictionary built
// from the list's other words (each usable alone, as a left and as a right factor), beside
// Hunspell's analyze with its de_DE dictionary on the same words. Before the timings it prints
// on how many of them each finds an analysis and how often the two agree.
#include <hunspell.hxx>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "bench_support.h"
#include "counting_alloc.h"
#include "qvfs/algo/at_l13_dict.h"
#include "qvfs/algo/fso_det.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvmemd/mem.h"
#include "qvmrph/mdic/mdic.h"
#include "qvmrph/mdic/mdic_builder.h"
#include "qvmrph/mdic/mdic_germanic.h"
#include "qvmrph/mdic/mdic_germanic_loops.h"
#include "qvmrph/mdic/mdic_germanic_search.h"
#include "qvmrph/mdic/mdic_germanic_stem.h"
#include "qvmrph/mrph_engine.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"

namespace {

const char *const kAff = "/usr/share/hunspell/de_DE.aff";
const char *const kDic = "/usr/share/hunspell/de_DE.dic";
constexpr size_t kMinFactor = 4;           // letters of each half of a listed compound
constexpr size_t kTimedCompounds = 20000;  // a shuffled sample keeps the start-up short

// The word in ISO-8859-1, lower-cased; false when it holds a character outside Latin-1.
bool to_latin1_lower(const std::string &utf8, std::string *out)
{
    out->clear();
    for (size_t i = 0; i < utf8.size(); i++) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c >= 0x80) {
            if ((c != 0xC2 && c != 0xC3) || i + 1 >= utf8.size())
                return false;
            c = static_cast<unsigned char>(((c & 0x03) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F));
        }
        if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
            c = static_cast<unsigned char>(c + 32);
        if (c == '#' || c == '!' || c == '@' || c == ',')
            return false;
        out->push_back(static_cast<char>(c));
    }
    return !out->empty();
}

struct compound {
    std::string utf8;     // as listed, for Hunspell
    std::string latin1;   // lower-cased, for the dictionary
};

struct inputs {
    mdic *md = nullptr;
    Hunspell *hunspell = nullptr;
    std::vector<compound> compounds;
    size_t simple_words = 0;
    inputs()
    {
        const std::vector<std::string> listed = qv_bench::debian_words("ngerman");
        if (listed.empty())
            return;
        std::vector<compound> all;
        std::unordered_set<std::string> known;
        for (const std::string &w : listed) {
            compound c{w, {}};
            if (to_latin1_lower(w, &c.latin1)) {
                known.insert(c.latin1);
                all.push_back(std::move(c));
            }
        }
        std::unordered_set<std::string> compound_words;
        for (const compound &c : all) {
            const std::string &w = c.latin1;
            for (size_t i = kMinFactor; i + kMinFactor <= w.size(); i++)
                if (known.count(w.substr(0, i)) != 0 && known.count(w.substr(i)) != 0) {
                    if (compound_words.insert(w).second)
                        compounds.push_back(c);
                    break;
                }
        }
        std::vector<std::string> lines;
        for (const std::string &w : known)
            if (compound_words.count(w) == 0) {
                lines.push_back(w + ",0");
                lines.push_back(w + "#,0");
                lines.push_back("!" + w + ",0");
            }
        simple_words = lines.size() / 3;
        std::sort(lines.begin(), lines.end());
        std::string list;
        for (const std::string &l : lines)
            list += l + "\n";
        set_no_dicnum_trace(1);
        FILE *in = fmemopen(list.data(), list.size(), "r");
        at_l13 *a = dicnum_aut(in, ',', 65536, DICT_WORD_NUMBER);
        fclose(in);
        fso *source = at_l13_to_fsobject(a);
        fso *loops = make_simplified_german_loops_fso(source);
        rm_fsobject(source);
        fso *words = det_fsobject(nullptr, loops, 1);
        rm_fsobject(loops);
        std::string codes = "1\n16\n0:W\n";
        FILE *code_file = fmemopen(codes.data(), codes.size(), "r");
        md = mk_mdic_from_fso(words, code_file, nullptr);
        fclose(code_file);
        md->germanic = 1;
        std::mt19937 random(1);
        std::shuffle(compounds.begin(), compounds.end(), random);
        if (compounds.size() > kTimedCompounds)
            compounds.resize(kTimedCompounds);
        hunspell = new Hunspell(kAff, kDic);
    }
};

inputs &shared_inputs()
{
    static inputs in;
    return in;
}

// Compounds in turn, one per iteration; with count_allocations, after one warm-up pass (the
// engine's pools and the outputs reach their sizes), the library's allocations per word.
template <typename Analyse>
void run_compounds(benchmark::State &state, Analyse analyse, bool count_allocations = true)
{
    inputs &in = shared_inputs();
    if (in.md == nullptr || in.compounds.empty()) {
        state.SkipWithError("the ngerman list is missing (scripts/deps.sh installs it)");
        return;
    }
    if (count_allocations) {
        for (const compound &c : in.compounds)
            analyse(c);
        qv_bench::start_counting_allocations();
    }
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(analyse(in.compounds[i]));
        if (++i == in.compounds.size())
            i = 0;
    }
    if (count_allocations)
        qv_bench::stop_counting_allocations(state, "allocations_per_word");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

// An engine and the outputs the German calls write into, for one benchmark.
struct compound_scratch {
    mrph_engine *engine = init_mrph_engine();
    d_string *first = init_d_string(100);    // the factors, the search path or the stems
    d_string *second = init_d_string(100);   // the analyses
    dl_tab *states = init_dl_tab(100);
    compound_scratch() = default;
    compound_scratch(const compound_scratch &) = delete;
    compound_scratch &operator=(const compound_scratch &) = delete;
    ~compound_scratch()
    {
        free_dl_tab(states);
        free_d_string(second);
        free_d_string(first);
        rm_mrph_engine(engine, 0);
    }
};

void BM_GermanCompoundAnalyze(benchmark::State &state)
{
    compound_scratch x;
    run_compounds(state, [&](const compound &c) {
        return analyze_gcompound_mdic(x.first, x.second, c.latin1.c_str(), shared_inputs().md, x.engine, 0);
    });
}
BENCHMARK(BM_GermanCompoundAnalyze);

// The factor search alone, which both of the above run once per word.
void BM_GermanCompoundSearch(benchmark::State &state)
{
    compound_scratch x;
    uint32_t count = 0;
    run_compounds(state, [&](const compound &c) {
        return decode_factor_germanic_fso(x.first, &count, x.states, c.latin1.c_str(), 0, shared_inputs().md->words,
                                          x.engine);
    });
}
BENCHMARK(BM_GermanCompoundSearch);

void BM_GermanCompoundStem(benchmark::State &state)
{
    compound_scratch x;
    run_compounds(state, [&](const compound &c) {
        return istem_germanic_mdic(x.first, c.latin1.c_str(), shared_inputs().md, 0, x.engine);
    });
}
BENCHMARK(BM_GermanCompoundStem);

void BM_HunspellAnalyze(benchmark::State &state)
{
    run_compounds(
        state, [&](const compound &c) { return shared_inputs().hunspell->analyze(c.utf8).size(); }, false);
}
BENCHMARK(BM_HunspellAnalyze);

// How many compounds each side analyses, and on how many the two agree.
void print_agreement()
{
    inputs &in = shared_inputs();
    if (in.md == nullptr)
        return;
    size_t ours = 0, theirs = 0, both = 0, neither = 0;
    compound_scratch x;
    for (const compound &c : in.compounds) {
        const bool split = analyze_gcompound_mdic(x.first, x.second, c.latin1.c_str(), in.md, x.engine, 0) >= 2;
        const bool analysed = !in.hunspell->analyze(c.utf8).empty();
        ours += split ? 1 : 0;
        theirs += analysed ? 1 : 0;
        both += split && analysed ? 1 : 0;
        neither += !split && !analysed ? 1 : 0;
    }
    const size_t n = in.compounds.size();
    printf("compounds %zu (dictionary of %zu simple words): split here %zu, analysed by hunspell %zu, "
           "both %zu, neither %zu; agreement %.1f%%\n",
           n, in.simple_words, ours, theirs, both, neither,
           n != 0 ? 100.0 * static_cast<double>(both + neither) / static_cast<double>(n) : 0.0);
}

}  // namespace

int main(int argc, char **argv)
{
    print_agreement();
    return qv_bench::run_with_ratios(
        argc, argv, "Time of Hunspell / time of the compound analysis (above 1: the analysis is faster):",
        {{"compound analysis (Hunspell analyze)", "BM_GermanCompoundAnalyze", "BM_HunspellAnalyze"},
         {"compound stemming (Hunspell analyze)", "BM_GermanCompoundStem", "BM_HunspellAnalyze"}});
}
