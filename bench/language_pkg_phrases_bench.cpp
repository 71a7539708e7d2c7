// Texts per second through phrase extraction with one shared package and one engine: the
// tag patterns of every kind, and the noun-phrase and proper-name grammars, over sentences of
// twelve words that mix the package's words with words it does not know. No packaged tool
// extracts phrases this way to compare with: figures only.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvltk/qvltk_kinds.h"
#include "qvtcat/tests/phrase_package_sample.h"
#include "qvtcat/tlp/language_pkg.h"
#include "qvtcat/tlp/language_pkg_context.h"
#include "qvtcat/tlp/language_pkg_phrases.h"
#include "qvtkzo/qvtkzo_kinds.h"

namespace {

// Holds one phrase package, its scratch engine and 1024 generated texts, shared by the two
// benchmarks below. The first call of shared() builds everything before any timed loop, and it
// stays alive until the program exits. Each benchmark checks the engine, then walks the texts in a
// circle and sums the phrase counts returned. One benchmark asks for nine phrase kinds in a single
// call, the other runs two grammars on each text.
struct bench_package {
    language_pkg *pkg = nullptr;
    language_pkg_mem_engine *engine = nullptr;
    std::vector<std::string> texts;

    bench_package()
    {
        register_qvfs_kinds();
        register_qvtkzo_kinds();
        register_qvltk_kinds();
        pkg = phrase_package::make_package();
        // A failed package leaves the engine null too, so the benchmarks need to test only the
        // engine.
        engine = pkg != nullptr ? init_language_pkg_mem_engine(pkg) : nullptr;
        const char *words[] = {"red", "car", "cars", "john", "John", "and", "sees", "the", "quickly", "Paris"};
        // The fixed seed gives the same texts on every run. The 10 in the modulus below must
        // follow the length of the word list.
        std::mt19937 random(3);
        for (int s = 0; s < 1024; s++) {
            std::string text;
            for (int i = 0; i < 12; i++)
                text += std::string(words[random() % 10]) + " ";
            texts.push_back(text);
        }
    }
    ~bench_package()
    {
        // The engine goes first because its release still takes the package as an argument.
        rm_language_pkg_mem_engine(engine, pkg);
        phrase_package::free_package(pkg);
    }
};

bench_package &shared()
{
    static bench_package b;
    return b;
}

void BM_PhraseKinds(benchmark::State &state)
{
    bench_package &b = shared();
    if (b.engine == nullptr) {
        state.SkipWithError("no package");
        return;
    }
    // The count 9 passed below must match this array, just as 64 must match the size of kinds.
    const int32_t requested[] = {3, 4, 7, 1, 2, 5, 6, 8, 9};
    char out[512];
    int32_t kinds[64];
    int64_t phrases = 0;
    size_t i = 0;
    // i counts calls and wraps only in the index: call 1024 reads text 0 again, while i itself
    // stays the number of texts processed.
    for (auto _ : state)
        phrases += phrase_extract(out, sizeof(out), kinds, 64, b.texts[i++ % b.texts.size()].c_str(), requested, 9,
                                  b.pkg, b.engine);
    state.SetItemsProcessed(static_cast<int64_t>(i));
    state.counters["phrases_per_text"] = static_cast<double>(phrases) / static_cast<double>(i);
}
BENCHMARK(BM_PhraseKinds)->MinTime(1.0);

void BM_GrammarPhrases(benchmark::State &state)
{
    bench_package &b = shared();
    if (b.engine == nullptr) {
        state.SkipWithError("no package");
        return;
    }
    char out[512];
    int64_t phrases = 0;
    size_t i = 0;
    for (auto _ : state) {
        const char *text = b.texts[i++ % b.texts.size()].c_str();
        // Both grammars read the same text, and the pair counts as one item, so the rate covers
        // two extractions per text.
        phrases += np_extract_language_pkg(out, sizeof(out), text, b.pkg, b.engine);
        phrases += pn_extract_language_pkg(out, sizeof(out), text, b.pkg, b.engine);
    }
    state.SetItemsProcessed(static_cast<int64_t>(i));
    state.counters["phrases_per_text"] = static_cast<double>(phrases) / static_cast<double>(i);
}
BENCHMARK(BM_GrammarPhrases)->MinTime(1.0);

}  // namespace
