// Segmentations per second of the segmenting dictionaries' walk over generated long words
// and a small dictionary, with the walk's peak stack, tree and bytes per word length: the
// figures show the work and the memory grow with the word, not without bound. No packaged
// library cuts words this way: figures only.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "qvfs/core/fso.h"
#include "qvltk/treg.h"
#include "qvmemd/mem.h"
#include "qvmrph/mdic_o/ar_mdic.h"
#include "qvmrph/mdic_o/mdic_o.h"
#include "qvmrph/mdic_o/seg_mdic.h"
#include "qvmrph/mdic_o/seg_mdic_walk.h"
#include "qvmrph/qvmrph_kinds.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"

namespace {

// Stems "ab" (N or V), "aba" (a dead end) and "b" (S); the affix "b$" stands for "b" too.
// Sequences: any number of N, then an optional V or S. A word (ab)^k has three cuts.
seg_mdic *small_dictionary()
{
    char dir[] = "/tmp/seg_mdic_bench.XXXXXX";
    if (mkdtemp(dir) == nullptr)
        return nullptr;
    const std::string base(dir);
    std::ofstream(base + "/stems.txt") << "ab,ab:N\nab,ab:V\naba,aba:X\nb,b:S\n";
    std::ofstream(base + "/patterns.txt") << "";
    std::ofstream(base + "/affixes.txt") << "b$,b\n";
    std::ofstream(base + "/affix_patterns.txt") << "";
    std::ofstream(base + "/sequences.txt") << "N/\nN/N/\nN/V/\nN/N/V/\nN/S/\n";
    seg_mdic *d = build_ar_mdic((base + "/stems.txt").c_str(), (base + "/patterns.txt").c_str(),
                                (base + "/affixes.txt").c_str(), (base + "/affix_patterns.txt").c_str(),
                                (base + "/sequences.txt").c_str(), dir);
    if (d != nullptr) {
        // Any number of nouns: the sequence automaton loops.
        rm_fsobject(d->sequence_fso);
        d->sequence_fso = regex_to_fso_treg("(?:N/)*(?:V/|S/)?", nullptr, nullptr, nullptr);
    }
    for (const char *name : {"stems.txt", "patterns.txt", "affixes.txt", "affix_patterns.txt", "sequences.txt"})
        std::remove((base + "/" + name).c_str());
    rmdir(dir);
    return d;
}

int count_segmentation(void *context, const seg_walk_segment *, uint32_t)
{
    ++*static_cast<uint64_t *>(context);
    return 1;
}

// The dictionary and a word of state.range(0) times "ab"; null after the benchmark is
// skipped.
seg_mdic *prepare(benchmark::State &state, std::string *word)
{
    register_qvmrph_kinds();
    seg_mdic *d = small_dictionary();
    if (d == nullptr || d->sequence_fso == nullptr) {
        free_seg_mdic(d);
        state.SkipWithError("no dictionary");
        return nullptr;
    }
    for (int64_t i = 0; i < state.range(0); i++)
        *word += "ab";
    return d;
}

void BM_SegmentationWalk(benchmark::State &state)
{
    std::string word;
    seg_mdic *d = prepare(state, &word);
    if (d == nullptr)
        return;
    seg_walk_scratch *scratch = init_seg_walk_scratch();
    uint64_t segmentations = 0;
    for (auto _ : state) {
        seg_mdic_walk(d, word.c_str(), seg_walk_rules::plain, scratch, count_segmentation, &segmentations);
        benchmark::DoNotOptimize(segmentations);
    }
    state.SetItemsProcessed(static_cast<int64_t>(segmentations));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(word.size()));
    state.counters["word_bytes"] = static_cast<double>(word.size());
    state.counters["cuts_per_word"] = static_cast<double>(segmentations) / static_cast<double>(state.iterations());
    state.counters["peak_stack"] = static_cast<double>(peak_stack_seg_walk_scratch(scratch));
    state.counters["peak_nodes"] = static_cast<double>(peak_nodes_seg_walk_scratch(scratch));
    state.counters["peak_walk_bytes"] = static_cast<double>(peak_bytes_seg_walk_scratch(scratch));
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["process_max_rss_kb"] = static_cast<double>(usage.ru_maxrss);
    free_seg_walk_scratch(scratch);
    free_seg_mdic(d);
}
BENCHMARK(BM_SegmentationWalk)->RangeMultiplier(8)->Range(4, 4096);

// The roots of the whole lookup path (fresh tables per word, as the shell's callers make).
void BM_ArabicRoots(benchmark::State &state)
{
    std::string word;
    seg_mdic *d = prepare(state, &word);
    if (d == nullptr)
        return;
    d_strings *roots = init_d_strings(8);
    d_strings *tags = init_d_strings(8);
    uint64_t analyses = 0;
    for (auto _ : state) {
        analyses += get_roots_ar_mdic(roots, tags, word.c_str(), d);
        benchmark::DoNotOptimize(analyses);
    }
    state.SetItemsProcessed(static_cast<int64_t>(analyses));
    rm_d_strings(roots, 0);
    rm_d_strings(tags, 0);
    free_seg_mdic(d);
}
BENCHMARK(BM_ArabicRoots)->RangeMultiplier(8)->Range(4, 512);

}   // namespace
