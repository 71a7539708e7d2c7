// Rule matching end to end: a rule set of 10^4 rules (concepts of one to three words of the
// prose's own vocabulary, and AND, SENT and DIST_3 operator rules over word pairs) matched
// over the English prose of the licence texts Debian's base-files installs, chunk by chunk
// as the match options cut it. Figures: kB of text per second on one core (BM_match_li),
// the library and C++ allocations of one trigger-set walk once the engine is warm
// (BM_walk_after_warm_up, target zero) and of one whole match, and the memory one engine
// keeps after matching the text. No Debian package matches such rule sets, so there is no
// peer to compare with.
#include <benchmark/benchmark.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "counting_alloc.h"
#include "counting_new.h"
#include "qvcl/qvcl_kinds.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvkowa/li/li.h"
#include "qvkowa/li/li_context.h"
#include "qvkowa/li/li_engine.h"
#include "qvkowa/li/li_match.h"
#include "qvkowa/li/li_match_trigset.h"
#include "qvkowa/li/li_result.h"
#include "qvkowa/li_build/li_rule.h"
#include "qvkowa/tests/li_trigger_fixture.h"
#include "qvkowa/ti/ti.h"
#include "qvltk/aut_tokenizer.h"
#include "qvltk/qvltk_kinds.h"
#include "qvmemd/mem.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "zade/alph_o.h"
#include "zade/hash_alph.h"
#include "zade/hash_string.h"

namespace {

constexpr uint32_t kRules = 10000;
constexpr uint32_t kOperatorEvery = 10;   // one rule in ten is an operator rule

std::string licence_text()
{
    std::string text;
    for (const char *name : {"GPL-3", "Apache-2.0", "GFDL-1.3", "LGPL-2.1", "MPL-2.0", "Artistic"}) {
        std::ifstream in(std::string("/usr/share/common-licenses/") + name);
        std::stringstream all;
        all << in.rdbuf();
        text += all.str();
    }
    return text;
}

// The words as the bench's tokenizer cuts them (runs of letters, apostrophes and hyphens).
std::vector<std::string> words_of(const std::string &text)
{
    std::vector<std::string> out;
    std::string w;
    for (char c : text) {
        const bool letter = std::isalpha(static_cast<unsigned char>(c)) != 0;
        if (letter || (!w.empty() && (c == '\'' || c == '-'))) {
            w += c;
            continue;
        }
        if (!w.empty())
            out.push_back(w);
        w.clear();
    }
    if (!w.empty())
        out.push_back(w);
    return out;
}

struct bench_set {
    li *set = nullptr;
    std::string text = licence_text();
    uint32_t nb_triggers = 0;

    uint32_t letter(const std::string &s) const { return inAddString_alph_o(set->alphabet, s.c_str()); }

    bench_set()
    {
        register_qvfs_kinds();
        register_qvtkzo_kinds();
        register_qvltk_kinds();
        register_qvcl_kinds();
        const std::vector<std::string> words = words_of(text);
        if (words.size() < 1000)
            return;
        const char *path = "/tmp/li_match_bench_tokens.txt";
        std::FILE *f = std::fopen(path, "w");
        if (f == nullptr)
            return;
        std::fputs("[A-Za-z][A-Za-z'-]*,2\n[0-9]+,4\n[.,;:!?()\"],5\n", f);
        std::fclose(f);
        set = init_li();
        hash_string *table = init_hash_string(1 << 15, 0);
        set_id_mapping_hash_string(table);
        set->alphabet = hash_string_to_alph_o(table);
        for (uint32_t c = 0; c < LI_TOP_NB_CODES; ++c)
            letter("op" + std::to_string(c));
        aut_tokenizer *at = build_aut_tokenizer(nullptr, path);
        set->tokenizer = at != nullptr ? aut_tokenizer_to_tokenizer_o(at) : nullptr;
        std::remove(path);

        std::vector<std::vector<uint32_t>> triggers;
        const std::vector<uint32_t> program = {LI_TOP_SET_PROG_POINTER, LIT_PROGT_CONCEPT_SEQUENCE, 10};
        const size_t step = words.size() / kRules;
        std::set<std::string> used;    // phrases of the concept rules
        std::set<std::string> heads;   // first words of the operator rules
        for (uint32_t r = 0; r < kRules; ++r) {
            const size_t at_word = r * step;
            const uint32_t concept_id = letter("C" + std::to_string(r));
            std::vector<uint32_t> t;
            if (r % kOperatorEvery == 0) {
                // AND, SENT or DIST_3 over a word no operator rule starts with yet and the word three on,
                // the concept on the first.
                size_t from = at_word;
                while (heads.count(words[from % words.size()]) != 0 && from < at_word + words.size())
                    ++from;
                heads.insert(words[from % words.size()]);
                const uint32_t a = letter(words[from % words.size()]);
                const uint32_t b = letter(words[(from + 3) % words.size()]);
                const uint32_t kind = (r / kOperatorEvery) % 3;
                std::vector<uint32_t> open =
                    kind == 0 ? std::vector<uint32_t>{LI_TOP_START_AND}
                              : (kind == 1 ? std::vector<uint32_t>{LI_TOP_START_SENT}
                                           : std::vector<uint32_t>{LI_TOP_START_DIST, 3});
                const uint32_t close = kind == 0 ? LI_TOP_END_AND : (kind == 1 ? LI_TOP_END_SENT : LI_TOP_END_DIST);
                t = open;
                t.insert(t.end(), {LI_TOP_START_MATCH, LI_TOP_START_PUSH, a, LI_TOP_END_PUSH, concept_id,
                                   LI_TOP_END_MATCH, LI_TOP_START_MATCH, b, LI_TOP_END_MATCH, close});
            } else {
                // A phrase no other concept has, from this place of the text on: one concept
                // per phrase, as a curated rule set has.
                const size_t n = 1 + r % 3;
                std::string phrase;
                for (size_t from = at_word; phrase.empty() || used.count(phrase) != 0; ++from) {
                    phrase.clear();
                    for (size_t k = 0; k < n; ++k)
                        phrase += words[(from + k) % words.size()] + " ";
                    if (from > at_word + words.size())
                        break;
                }
                used.insert(phrase);
                t = {LI_TOP_START_MATCH, LI_TOP_START_PUSH};
                std::istringstream in(phrase);
                for (std::string w; in >> w;)
                    t.push_back(letter(w));
                t.insert(t.end(), {LI_TOP_END_PUSH, concept_id, LI_TOP_END_MATCH});
            }
            t.insert(t.end(), program.begin(), program.end());
            triggers.push_back(t);
        }
        nb_triggers = static_cast<uint32_t>(triggers.size());
        set->nb_levels = 1;
        set->levels = static_cast<li_trigset **>(qv_alloc0(sizeof(li_trigset *)));
        set->levels[0] = li_test::trigset_of(triggers);
        if (set->levels[0] == nullptr || set->tokenizer == nullptr) {
            rm_li(set, 0);
            set = nullptr;
        }
    }
};

bench_set &data()
{
    static bench_set d;
    return d;
}

struct engine_run {
    li_context *options = init_li_context();
    li_engine *engine = init_li_engine();
    li_result *result = init_li_result();
    explicit engine_run(li *set)
    {
        set_input_type_li_context(options, 1);
        add_count_alph_o(set->alphabet);   // the lattice's alphabet set gives one use back
        sync_alph_ti(engine->lattice, set->alphabet);
    }
    void release(li *set)
    {
        rm_li_result(result, 0);
        rm_li_engine(engine, set, 0);
        rm_li_context(options, 0);
    }
    void match(li *set, const char *text)
    {
        clear_li_result(result);
        match_li(result, text, set, options, engine);
    }
};

void BM_match_li(benchmark::State &state)
{
    bench_set &d = data();
    if (d.set == nullptr) {
        state.SkipWithError("no licence texts or no rule set");
        return;
    }
    const uint64_t before_kb = qv_bench::proc_status_kb("VmRSS");
    engine_run run(d.set);
    run.match(d.set, d.text.c_str());   // warm-up
    const uint64_t engine_kb = qv_bench::proc_status_kb("VmRSS") - before_kb;
    uint64_t concepts = 0;
    for (auto _ : state) {
        run.match(d.set, d.text.c_str());
        concepts += get_nb_concepts_li_result(run.result);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.text.size()));
    state.counters["kB/s"] = benchmark::Counter(static_cast<double>(state.iterations() * d.text.size()) / 1024.0,
                                                benchmark::Counter::kIsRate);
    state.counters["concepts"] = static_cast<double>(concepts) / static_cast<double>(state.iterations());
    state.counters["rules"] = static_cast<double>(d.nb_triggers);
    state.counters["engine_kB"] = static_cast<double>(engine_kb);
    // One more match with the allocators counted: what a warm engine still asks for per text.
    qv_bench::allocations = 0;
    qv_bench::counting = true;
    qv_bench::start_counting_allocations();
    run.match(d.set, d.text.c_str());
    reset_extern_malloc();
    qv_bench::counting = false;
    state.counters["allocs/match"] =
        static_cast<double>(qv_bench::counted_allocations + qv_bench::allocations.load());
    run.release(d.set);
}

// The walk alone over the lattice of the text's last chunk, again and again.
void BM_walk_after_warm_up(benchmark::State &state)
{
    bench_set &d = data();
    if (d.set == nullptr) {
        state.SkipWithError("no licence texts or no rule set");
        return;
    }
    engine_run run(d.set);
    run.match(d.set, d.text.c_str());
    trigset_match_result *a = run.engine->match_a;
    for (int i = 0; i < 3; ++i) {   // warm-up
        clear_trigset_match_result(a);
        match_trigset_li(a, run.engine->lattice, d.set, d.set->levels[0], run.options, run.engine);
    }
    uint64_t records = 0;
    qv_bench::allocations = 0;
    qv_bench::counting = true;
    qv_bench::start_counting_allocations();
    for (auto _ : state) {
        clear_trigset_match_result(a);
        match_trigset_li(a, run.engine->lattice, d.set, d.set->levels[0], run.options, run.engine);
        records += a->nb_pending;
    }
    reset_extern_malloc();
    qv_bench::counting = false;
    const double n = static_cast<double>(state.iterations());
    state.counters["allocs/walk"] =
        static_cast<double>(qv_bench::counted_allocations + qv_bench::allocations.load()) / n;
    state.counters["records/walk"] = static_cast<double>(records) / n;
    state.counters["lattice_items"] = static_cast<double>(run.engine->lattice->nb_items);
    run.release(d.set);
}

BENCHMARK(BM_match_li)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_walk_after_warm_up)->Unit(benchmark::kMicrosecond);

}  // namespace
