// Reading a generated rule project of 10^4 and 10^5 rules, sorting its triggers and
// computing its concept levels; no Debian library does any of this, so there is no peer and
// the figures are printed as they are.
//
// The project: a configuration section naming a rule-language tokenizer, then one line per
// rule. About nine concepts in ten get a first line (CONCEPT_RULE, CONCEPT: or CLASSIFIER:),
// the remaining lines are further CONCEPT_RULE and REMOVE_ITEM lines of those concepts; a
// rule uses up to three concepts of higher number, so the uses form a deep acyclic graph.
// Timed: the configuration and rule readers filling a builder (read_s), the dependency
// reader over the same file (deps_read_s), recording every use in the builder's graph
// (record_s), the levels (levels_s), and sorting one to three made-up triggers per rule
// (sort_s). Reported as well: the growth of the peak resident memory during each step, the
// number of levels and the uses found.
//
// Checked before anything is reported: the dependency reader finds exactly the generated
// uses, every use leads to a lower level, and the sorted triggers come in ascending order.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "bench_steps.h"
#include "bench_support.h"
#include "qvkowa/li_build/li_builder.h"
#include "qvkowa/li_build/li_builder_engine.h"
#include "qvkowa/li_build/li_config.h"
#include "qvkowa/li_build/li_deps.h"
#include "qvkowa/li_build/li_rule_file.h"
#include "qvkowa/li_build/li_trigger_store.h"
#include "qvstd/d_string.h"

namespace {

const bool kinds_registered = qv_bench::register_rule_kinds();

using qv_bench::quiet;
using qv_bench::Step;
using qv_bench::timed;

struct Project {
    std::string dir;
    std::string path;
    uint32_t nb_concepts = 0;
    std::set<std::pair<uint32_t, uint32_t>> uses;   // (user, used) of every rule with a body
};

std::string concept_name(uint32_t c) { return "c" + std::to_string(c); }

Project make_project(uint32_t nb_rules)
{
    Project p;
    char pattern[] = "/tmp/qvbench_li_read.XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return p;
    p.dir = pattern;
    const std::string tokenizer = qv_bench::write_rule_tokenizer(p.dir);
    if (tokenizer.empty())
        return p;

    std::mt19937 random(nb_rules);
    p.nb_concepts = nb_rules / 10 * 9;
    std::string text = "tokenizer:" + tokenizer + "\nbuild-mode:debug\n\n";
    for (uint32_t i = 0; i < nb_rules; i++) {
        const uint32_t c = i % p.nb_concepts;
        const std::string name = concept_name(c);
        const uint32_t kind = random() % 20;
        std::string body = "\"w" + std::to_string(random() % 5000) + "\"";
        const bool first = i < p.nb_concepts;
        const bool removal = !first && kind < 5;
        const bool classifier = first && kind < 2;
        if (!classifier && c + 1 < p.nb_concepts)
            for (uint32_t k = random() % 4; k > 0; k--) {
                const uint32_t used = c + 1 + random() % (p.nb_concepts - c - 1);
                body += " _c{" + concept_name(used) + "}";
                if (!removal)
                    p.uses.emplace(c, used);
            }
        if (classifier)
            text += "CLASSIFIER:" + name + ":word" + std::to_string(i) + "\n";
        else if (removal)
            text += "REMOVE_ITEM:" + name + ":" + body + "\n";
        else if (first && kind < 4)
            text += "CONCEPT:" + name + ":PRIORITY=" + std::to_string(kind) + ":" + body + "\n";
        else
            text += "CONCEPT_RULE:" + name + ":" + body + " # rule " + std::to_string(i) + "\n";
    }
    p.path = p.dir + "/project.rules";
    std::ofstream(p.path, std::ios::binary) << text;
    return p;
}

void remove_project(const Project &p)
{
    if (p.dir.empty())
        return;
    std::remove((p.dir + "/rule_tokens.txt").c_str());
    std::remove((p.dir + "/rules.tkz").c_str());
    std::remove(p.path.c_str());
    rmdir(p.dir.c_str());
}

void BM_rule_project_read_sort_levels(benchmark::State &state)
{
    if (!kinds_registered) {
        state.SkipWithError("kinds not registered");
        return;
    }
    const auto nb_rules = static_cast<uint32_t>(state.range(0));
    const Project p = make_project(nb_rules);
    if (p.path.empty()) {
        state.SkipWithError("no project");
        return;
    }
    Step read, deps_read, record, levels, sort;
    uint64_t found_uses = 0, recorded = 0, nb_triggers = 0;
    uint32_t nb_levels = 0;
    bool same = true;
    for (auto _ : state) {
        li_builder *b = init_li_builder();
        li_builder_engine *e = init_li_builder_engine();
        b->message = quiet;
        read = timed([&] {
            FILE *f = std::fopen(p.path.c_str(), "r");
            read_config_li_builder(f, b, e);
            read_rules_li_builder(f, p.path.c_str(), b, e);
            std::fclose(f);
        });

        li_dependencies *deps = nullptr;
        deps_read = timed([&] { deps = build_dependencies_from_li_config(p.path.c_str(), quiet); });
        std::set<std::pair<uint32_t, uint32_t>> listed;
        for (uint32_t c = 0; deps != nullptr && c < deps->nb_concepts; c++)
            for (uint32_t used : deps->used[c]) {
                const std::string user = deps->names.c_str() + deps->name_offsets[c];
                const std::string target = deps->names.c_str() + deps->name_offsets[used];
                listed.emplace(std::stoul(user.substr(1)), std::stoul(target.substr(1)));
            }
        found_uses = listed.size();
        same = same && listed == p.uses;
        rm_li_dependencies(deps, 0);

        record = timed([&] {
            recorded = 0;
            for (const auto &[user, used] : p.uses)
                recorded += add_dependancy_li_builder(b, concept_name(user).c_str(), concept_name(used).c_str(), nullptr);
        });
        int computed = 0;
        levels = timed([&] { computed = compute_levels_li_builder_dependancies(b->dependencies, b); });
        same = same && computed == 1;
        nb_levels = b->nb_levels;
        for (const auto &[user, used] : p.uses) {
            const uint32_t from = get_symbol_id_li_builder(b, concept_name(user).c_str());
            const uint32_t to = get_symbol_id_li_builder(b, concept_name(used).c_str());
            if (from != LI_BUILDER_NONE && to != LI_BUILDER_NONE && b->symbol_levels[from] <= b->symbol_levels[to])
                same = false;
        }

        // Made-up triggers over the builder's symbols, one to three per rule.
        std::mt19937 random(7);
        std::vector<uint32_t> letters;
        for (uint32_t i = 0; i < nb_rules; i++)
            for (uint32_t k = 1 + random() % 3; k > 0; k--) {
                letters.clear();
                for (uint32_t n = 2 + random() % 6; n > 0; n--)
                    letters.push_back(68 + random() % (b->nb_symbols + 1));
                add_letters_li_builder(b, letters.data(), static_cast<uint32_t>(letters.size()),
                                       i % b->nb_symbols, random() % 10 == 0 ? LI_TRIGGER_REMOVE : LI_TRIGGER_PLAIN);
            }
        nb_triggers = b->nb_triggers;
        sort = timed([&] { sort_triggers_li_builder(b); });
        for (uint32_t i = 1; i < b->nb_triggers; i++)
            if (compare_triggers_callback(i - 1, i, b) > 0)
                same = false;

        rm_li_builder_engine(e, 0);
        rm_li_builder(b, 0);
    }
    remove_project(p);
    if (!same)
        state.SkipWithError("the readers, the levels or the order disagree with the generated project");
    state.counters["rules"] = nb_rules;
    state.counters["concepts"] = p.nb_concepts;
    state.counters["uses"] = static_cast<double>(found_uses);
    state.counters["recorded"] = static_cast<double>(recorded);
    state.counters["levels"] = nb_levels;
    state.counters["triggers"] = static_cast<double>(nb_triggers);
    state.counters["same"] = same ? 1 : 0;
    state.counters["read_s"] = read.seconds;
    state.counters["read_peak_MB"] = read.peak_mb;
    state.counters["deps_read_s"] = deps_read.seconds;
    state.counters["deps_read_peak_MB"] = deps_read.peak_mb;
    state.counters["record_s"] = record.seconds;
    state.counters["levels_s"] = levels.seconds;
    state.counters["levels_peak_MB"] = levels.peak_mb + record.peak_mb;
    state.counters["sort_s"] = sort.seconds;
    state.counters["sort_peak_MB"] = sort.peak_mb;
}
BENCHMARK(BM_rule_project_read_sort_levels)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
