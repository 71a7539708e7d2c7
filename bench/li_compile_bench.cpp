// Compiling a generated rule project of 10^4 and 10^5 rules end to end with
// build_from_config_li (reading, rule compilation, levels, classifiers, one automaton per
// level), saving the compiled set and loading it back. No Debian library compiles this rule
// language, so there is no peer and the figures are printed as they are.
//
// The project: a configuration section naming a rule-language tokenizer, then one line per
// rule: CLASSIFIER entries for one concept in ten, CONCEPT definitions and CONCEPT_RULE
// operator rules (AND, OR, DIST) over words and concepts of higher number, so the uses form
// a deep acyclic graph, and a few REMOVE_ITEM rules. Reported: compile_s and its peak
// resident memory growth, the file size, load_s and its peak, and the level count.
//
// Checked before anything is reported: the loaded set matches a text made of every
// classifier word with the same .lrt text as the set just compiled.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>

#include "bench_steps.h"
#include "bench_support.h"
#include "qvkowa/li/li.h"
#include "qvkowa/li/li_context.h"
#include "qvkowa/li/li_engine.h"
#include "qvkowa/li/li_file.h"
#include "qvkowa/li/li_match.h"
#include "qvkowa/li/li_result.h"
#include "qvkowa/li/li_result_display.h"
#include "qvkowa/li_build/li_build.h"
#include "qvkowa/li_build/li_repository.h"
#include "qvkowa/li_build/li_repository_load.h"
#include "qvstd/d_string.h"

namespace {

const bool kinds_registered = qv_bench::register_rule_kinds();

using qv_bench::quiet;
using qv_bench::Step;
using qv_bench::timed;

struct Project {
    std::string dir, path, tokenizer, text;
};

std::string concept_name(uint32_t c) { return "c" + std::to_string(c); }

Project make_project(uint32_t nb_rules)
{
    Project p;
    char pattern[] = "/tmp/qvbench_li_compile.XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return p;
    p.dir = pattern;
    p.tokenizer = qv_bench::write_rule_tokenizer(p.dir);
    if (p.tokenizer.empty())
        return p;

    std::mt19937 random(nb_rules);
    const uint32_t nb_concepts = nb_rules / 2;
    std::string rules = "tokenizer:" + p.tokenizer + "\n\n";
    auto word = [&] { return "w" + std::to_string(random() % 20000); };
    auto used = [&](uint32_t c) { return c + 1 < nb_concepts ? concept_name(c + 1 + random() % (nb_concepts - c - 1)) : word(); };
    for (uint32_t i = 0; i < nb_rules; i++) {
        const uint32_t c = i % nb_concepts;
        const std::string name = concept_name(c);
        switch (random() % 10) {
        case 0:
            rules += "CLASSIFIER:" + name + ":" + word() + "\n";
            p.text += word() + " ";
            break;
        case 1:
        case 2:
            rules += "CONCEPT:" + name + ":" + word() + " " + used(c) + "\n";
            break;
        case 3:
            rules += "CONCEPT_RULE:" + name + ":(OR, \"_c{" + word() + "}\", \"_c{" + used(c) + "}\")\n";
            break;
        case 4:
            rules += "CONCEPT_RULE:" + name + ":(DIST_3, \"_c{" + used(c) + "}\", \"" + word() + "\")\n";
            break;
        case 5:
            rules += "REMOVE_ITEM:" + name + ":(ALIGNED, \"_c{" + name + "}\", \"" + word() + "\")\n";
            break;
        default:
            rules += "CONCEPT_RULE:" + name + ":(AND, \"_c{" + word() + "}\", \"" + used(c) + "\")\n";
            break;
        }
    }
    p.path = p.dir + "/project.rules";
    std::ofstream(p.path, std::ios::binary) << rules;
    return p;
}

void remove_project(const Project &p)
{
    if (p.dir.empty())
        return;
    for (const char *name : {"/rule_tokens.txt", "/rules.tkz", "/project.rules", "/project.li"})
        std::remove((p.dir + name).c_str());
    rmdir(p.dir.c_str());
}

std::string lrt_of(li *set, const std::string &text)
{
    li_context *options = init_li_context();
    li_engine *engine = init_li_engine();
    li_result *result = init_li_result();
    d_string *out = init_d_string(1024);
    std::string lrt;
    if (match_li(result, text.c_str(), set, options, engine) == 1) {
        to_lrt_string_li_result(out, result, "bench", set);
        lrt = get_buff_d_string(out);
    }
    free_d_string(out);
    rm_li_result(result, 0);
    rm_li_engine(engine, set, 0);
    rm_li_context(options, 0);
    return lrt;
}

void BM_rule_project_compile_and_load(benchmark::State &state)
{
    if (!kinds_registered || create_li_repository() != 1) {
        state.SkipWithError("kinds or grammars missing");
        return;
    }
    const auto nb_rules = static_cast<uint32_t>(state.range(0));
    const Project p = make_project(nb_rules);
    if (p.path.empty()) {
        state.SkipWithError("no project");
        return;
    }
    const std::string saved = p.dir + "/project.li";
    Step compile, load;
    uint32_t nb_levels = 0;
    double file_mb = 0;
    bool same = true;
    for (auto _ : state) {
        li *built = nullptr;
        compile = timed([&] { built = build_from_config_li_with_callback(p.path.c_str(), quiet); });
        if (built == nullptr || save_li(saved.c_str(), built) != 1) {
            state.SkipWithError("the project did not compile");
            rm_li(built, 0);
            break;
        }
        nb_levels = built->nb_levels;
        struct stat st {};
        stat(saved.c_str(), &st);
        file_mb = static_cast<double>(st.st_size) / (1024.0 * 1024.0);
        li *loaded = nullptr;
        load = timed([&] { loaded = load_li(saved.c_str()); });
        same = loaded != nullptr && lrt_of(built, p.text) == lrt_of(loaded, p.text);
        rm_li(loaded, 0);
        rm_li(built, 0);
    }
    remove_project(p);
    delete_li_repository();
    if (!same)
        state.SkipWithError("the loaded set matches differently from the compiled one");
    state.counters["rules"] = nb_rules;
    state.counters["levels"] = nb_levels;
    state.counters["same"] = same ? 1 : 0;
    state.counters["compile_s"] = compile.seconds;
    state.counters["compile_peak_MB"] = compile.peak_mb;
    state.counters["file_MB"] = file_mb;
    state.counters["load_s"] = load.seconds;
    state.counters["load_peak_MB"] = load.peak_mb;
}
BENCHMARK(BM_rule_project_compile_and_load)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
