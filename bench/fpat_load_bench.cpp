// Loading a phrase matcher over the Debian word list: reading its file record (every
// automaton and table rebuilt on the heap) against mapping its memory image (records
// rebuilt in a pool, arrays used in place). Reported as dictionary bytes per second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench_support.h"
#include "qvfs/repr/at_dir_13.h"
#include "qvfs/repr/at_dir_13_fso.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/algo/at_l13_dict.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/tr_d143.h"
#include "qvfs/repr/tr_d143_fso.h"
#include "qvltk/fpat.h"
#include "qvltk/fpat_serialized.h"
#include "qvltk/qvltk_kinds.h"
#include "qvstd/dl_tab.h"

namespace {

at_l13 *dictionary(const std::vector<std::string> &words)
{
    at_l13_stack *stack = init_at_l13_stack();
    for (const std::string &w : words)
        add_word_at_l13_stack(stack, w.c_str(), 1, 0);
    at_l13 *a = at_l13_stack_to_at_l13(stack);
    a->count++;
    rm_at_l13_stack(stack, 0);
    a->count--;
    return a;
}

// Forward automaton, a failure table of its size and the reversed word numbering: the
// parts a built matcher carries (the failure values do not matter for loading).
fpat *word_matcher(const std::vector<std::string> &words)
{
    fpat *m = init_fpat();
    at_l13 *forward = dictionary(words);
    m->forward = at_dir_13_to_fsobject(at_l13_to_at_dir_13(forward, nullptr, 0));
    m->forward->count = 1;
    free_at_l13(forward);
    std::vector<std::string> backwards = words;
    for (std::string &w : backwards)
        w.assign(w.rbegin(), w.rend());
    at_l13 *reversed = dictionary(backwards);
    fso *wrapped = at_l13_to_fsobject(reversed);
    m->reversed = tr_d143_to_fsobject(order_fso_tr_d143(wrapped, nullptr, 0));
    m->reversed->count = 1;
    free_fso_surface(&wrapped);
    free_at_l13(reversed);
    m->fail_count = m->forward->nb_states;
    m->fail = init_dl_tab(m->fail_count);
    return m;
}

// A new empty file of our own, by mkstemp.
std::string private_path()
{
    char path[] = "/tmp/fpat_load_bench.XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return std::string();
    close(fd);
    return path;
}

struct saved {
    std::string record;
    std::string image;
    uint64_t dictionary_bytes = 0;
};

const saved &files()
{
    static const saved s = [] {
        saved out;
        register_qvltk_kinds();
        const std::vector<std::string> words = qv_bench::sorted_debian_words("american-english");
        if (words.empty())
            return out;
        for (const std::string &w : words)
            out.dictionary_bytes += w.size() + 1;
        fpat *m = word_matcher(words);
        out.record = private_path();
        out.image = private_path();
        save_fpat(out.record.c_str(), m);
        create_mmapfile_fpat(m, out.image.c_str(), nullptr);
        rm_fpat(m, 0);
        return out;
    }();
    // Registered once s is made, so it runs before s goes.
    static const int removal = atexit([] {
        unlink(files().record.c_str());
        unlink(files().image.c_str());
    });
    (void)removal;
    return s;
}

void BM_ReadRecord(benchmark::State &state)
{
    const saved &s = files();
    if (s.dictionary_bytes == 0) {
        state.SkipWithError("the word list is missing (scripts/deps.sh installs it)");
        return;
    }
    for (auto _ : state) {
        fpat *m = load_fpat(s.record.c_str());
        benchmark::DoNotOptimize(m);
        rm_fpat(m, 0);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.dictionary_bytes));
}
BENCHMARK(BM_ReadRecord)->Unit(benchmark::kMillisecond);

void BM_MapImage(benchmark::State &state)
{
    const saved &s = files();
    if (s.dictionary_bytes == 0) {
        state.SkipWithError("the word list is missing (scripts/deps.sh installs it)");
        return;
    }
    for (auto _ : state) {
        fpat *m = get_mmap_fpat(s.image.c_str());
        benchmark::DoNotOptimize(m);
        free_mmap_fpat(m);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.dictionary_bytes));
}
BENCHMARK(BM_MapImage)->Unit(benchmark::kMillisecond);

}  // namespace
