// Building one field's term matcher from an entry file of n terms over Debian words: plain
// terms, "_C" terms, wildcard, "?" and literal terms in fixed proportions, as a rule set's
// build hands them over. Time per build and terms per second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench_support.h"
#include "qvltk/qvltk_kinds.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/temp_files.h"
#include "qvtcat/mcatrules/mcat_matcher.h"
#include "qvtcat/mcatrules/mcat_matcher_build.h"
#include "qvtest/qv_quiet_progress.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"

static std::string entry_lines(size_t n)
{
    const std::vector<std::string> &words = qv_bench::american_words();
    std::string out;
    for (size_t i = 0; i < n; i++) {
        const std::string &w = words[i % words.size()];
        const std::string &v = words[(i * 7 + 3) % words.size()];
        switch (i % 10) {
        case 0: out += w + "*"; break;
        case 1: out += w.substr(0, 1) + "?" + w.substr(w.size() > 1 ? 2 : 1); break;
        case 2: out += w + " " + v + "_L"; break;
        case 3: out += w + "_C"; break;
        default: out += i % 2 ? w + " " + v : w; break;
        }
        out += "," + std::to_string(i) + "\n";
    }
    return out;
}

static void BM_build_mcat_matcher(benchmark::State &state)
{
    register_qvltk_kinds();
    const qv_test::QuietProgress quiet;
    const size_t n = static_cast<size_t>(state.range(0));
    d_string *dir = init_d_string(64);
    const std::string root = qv_tempdir(dir);
    const std::string entries = root + "/entries";
    FILE *f = fopen(entries.c_str(), "w");
    const std::string lines = entry_lines(n);
    fwrite(lines.data(), 1, lines.size(), f);
    fclose(f);
    tokenizer_o *tk = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z0-9]"));
    tk->count++;
    for (auto _ : state) {
        uint32_t next_set = 0, next_position = 0, exists = 0, not_exists = 0, concepts = 0;
        dl_tab *starts = init_dl_tab(1024), *actions = init_dl_tab(1024);
        mcat_action_counters counters{&next_set, starts, &next_position, actions};
        mcat_matcher_build_options o;
        o.tokenizer = tk;
        mcat_matcher *m = build_mcat_matcher(entries.c_str(), &counters, &exists, &not_exists, &concepts, o);
        if (m == nullptr)
            state.SkipWithError("build failed");
        benchmark::DoNotOptimize(m);
        rm_mcat_matcher(m, 0);
        free_dl_tab(starts);
        free_dl_tab(actions);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
    rm_tokenizer_o(tk, 0);
    qv_remove_tempdir(root.c_str());
    free_d_string(dir);
}
BENCHMARK(BM_build_mcat_matcher)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);
