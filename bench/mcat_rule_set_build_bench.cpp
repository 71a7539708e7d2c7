// Building a compiled rule set from a rule configuration of 10^3 to 10^5 terms over Debian
// words (wamerican): rules of four terms each, ANDs, ORs, sentence and distance operators,
// fielded terms and weight brackets in fixed proportions. Time per build and terms per
// second. No peer library compiles this rule language, so only our own figure is reported.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench_support.h"
#include "qvltk/qvltk_kinds.h"
#include "qvstd/d_string.h"
#include "qvstd/temp_files.h"
#include "qvtcat/mcatrules/mcat_rule_set.h"
#include "qvtcat/mcatrules/mcat_rule_set_build.h"
#include "qvtest/qv_quiet_progress.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"

static std::string rule_lines(size_t nb_terms)
{
    const std::vector<std::string> &words = qv_bench::american_words();
    std::string out;
    size_t t = 0;
    for (size_t rule = 0; t < nb_terms; rule++) {
        const auto w = [&](size_t k) {
            std::string word = words[(rule * 4 + k) * 7 % words.size()];
            for (char &c : word)
                if (c == '"' || c == '\\')
                    c = 'x';
            return "\"" + word + "\"";
        };
        out += "R" + std::to_string(rule) + ":";
        switch (rule % 5) {
        case 0: out += "(AND," + w(0) + "," + w(1) + ",(OR," + w(2) + "," + w(3) + "))"; break;
        case 1: out += "(OR," + w(0) + "," + w(1) + "," + w(2) + "," + w(3) + ")"; break;
        case 2: out += "(SENT," + w(0) + ",(DIST_3," + w(1) + "," + w(2) + ")," + w(3) + ")"; break;
        case 3: out += "(AND,_title:" + w(0) + ",_body:" + w(1) + ",(NOT," + w(2) + ")," + w(3) + ")"; break;
        default: out += "(OR[0.5]," + w(0) + "," + w(1) + ",(AND[2]," + w(2) + "," + w(3) + "))"; break;
        }
        out += "\n";
        t += 4;
    }
    return out;
}

static void BM_build_from_config_mcatrules(benchmark::State &state)
{
    register_qvltk_kinds();
    const qv_test::QuietProgress quiet;
    const size_t n = static_cast<size_t>(state.range(0));
    d_string *dir = init_d_string(64);
    const std::string root = qv_tempdir(dir);
    const std::string config = root + "/rules.cfg", tokenizer = root + "/words.tkzo";
    FILE *f = fopen(config.c_str(), "w");
    const std::string lines = rule_lines(n);
    fwrite(lines.data(), 1, lines.size(), f);
    fclose(f);
    tokenizer_o *tk = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z0-9]"));
    save_tokenizer_o(tokenizer.c_str(), tk);
    rm_tokenizer_o(tk, 0);
    mcat_rule_set_build_options options;
    options.config_path = config.c_str();
    options.tokenizer_path = tokenizer.c_str();
    options.log_directory = root.c_str();
    for (auto _ : state) {
        mcatrules *rules = build_from_config_mcatrules(options);
        if (rules == nullptr)
            state.SkipWithError("build failed");
        benchmark::DoNotOptimize(rules);
        rm_mcatrules(rules, 0);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
    state.SetLabel("terms; no peer compiles this rule language");
    qv_remove_tempdir(root.c_str());
    free_d_string(dir);
}
BENCHMARK(BM_build_from_config_mcatrules)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);
