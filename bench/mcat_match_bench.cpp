// Matching plain-text documents of a few KB against rule sets of 10^3 to 10^5 synthetic rules
// (AND or OR of two or three Debian words, one rule in five under SENT or DIST), built by hand
// from rule lines and a term matcher of the rules' terms. Documents and bytes per second, and
// the library's and std:: allocations per warm document. In the same run, the matched rules
// without SENT or DIST, summed over the documents, beside a plain std:: evaluation of the same
// AND/OR rules on each document's word set: the two must agree, document by document.
// Also the weighted category matcher alone over the same documents with 10^2 to 10^4
// categories of eight words each: a hit costs its own categories, not all of them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "bench_support.h"
#include "mcat_bench_matcher.h"
#include "counting_alloc.h"
#include "counting_new.h"
#include "qvltk/qvltk_kinds.h"
#include "qvltk/sentence_tkzo.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/temp_files.h"
#include "qvtcat/mcatrules/mcat_action_sets.h"
#include "qvtcat/mcatrules/mcat_context.h"
#include "qvtcat/mcatrules/mcat_engine.h"
#include "qvtcat/mcatrules/mcat_fields.h"
#include "qvtcat/mcatrules/mcat_match.h"
#include "qvtcat/mcatrules/mcat_matcher.h"
#include "qvtcat/mcatrules/mcat_matcher_build.h"
#include "qvtcat/mcatrules/mcat_result.h"
#include "qvtcat/tests/mcat_test_rule_lines.h"
#include "qvtcat/wcat/wcat.h"
#include "qvtcat/wcat/wcat_build.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtest/qv_quiet_progress.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

// Lower-case alphabetic words, every one a plain literal term; the documents and the rules
// draw from a few thousand of them so that AND rules do match now and then.
const std::vector<std::string> &vocabulary()
{
    static const std::vector<std::string> words = qv_bench::sampled_lower_words(6000);
    return words;
}

constexpr size_t NB_DOCUMENTS = 200;
constexpr size_t WORDS_PER_DOCUMENT = 700;

struct document {
    std::string text;
    std::unordered_set<size_t> words;   // vocabulary indexes
};

const std::vector<document> &documents()
{
    static const std::vector<document> docs = [] {
        const std::vector<std::string> &words = vocabulary();
        std::mt19937 random(89);
        std::vector<document> out(NB_DOCUMENTS);
        for (document &d : out) {
            for (size_t i = 0; i < WORDS_PER_DOCUMENT; i++) {
                const size_t w = random() % words.size();
                d.words.insert(w);
                std::string word = words[w];
                if (i % 11 == 0)
                    word[0] = static_cast<char>(word[0] - 'a' + 'A');
                d.text += word;
                d.text += i % 13 == 12 ? ". " : " ";
            }
        }
        return out;
    }();
    return docs;
}

enum rule_kind { AND2, OR2, AND3, OR_AND, SENT2, DIST2 };

struct synthetic_rule {
    rule_kind kind;
    std::vector<size_t> words;   // vocabulary indexes in program order
};

std::vector<synthetic_rule> synthetic_rules(size_t n)
{
    static const rule_kind kinds[] = {AND2, OR2, AND2, OR2, AND3, OR_AND, AND2, OR2, SENT2, DIST2};
    std::mt19937 random(static_cast<unsigned>(n));
    const size_t v = vocabulary().size();
    std::vector<synthetic_rule> out;
    for (size_t i = 0; i < n; i++) {
        synthetic_rule r{kinds[i % 10], {}};
        const size_t terms = r.kind == AND3 || r.kind == OR_AND ? 3 : 2;
        for (size_t k = 0; k < terms; k++)
            r.words.push_back(random() % v);
        out.push_back(r);
    }
    return out;
}

std::string rule_line(const synthetic_rule &r)
{
    const std::vector<std::string> &w = vocabulary();
    auto q = [&w](size_t i) { return "\"" + w[i] + "\""; };
    switch (r.kind) {
    case AND2: return "(AND," + q(r.words[0]) + "," + q(r.words[1]) + ")";
    case OR2: return "(OR," + q(r.words[0]) + "," + q(r.words[1]) + ")";
    case AND3: return "(AND," + q(r.words[0]) + "," + q(r.words[1]) + "," + q(r.words[2]) + ")";
    case OR_AND: return "(OR," + q(r.words[0]) + ",(AND," + q(r.words[1]) + "," + q(r.words[2]) + "))";
    case SENT2: return "(SENT," + q(r.words[0]) + "," + q(r.words[1]) + ")";
    case DIST2: return "(DIST_5," + q(r.words[0]) + "," + q(r.words[1]) + ")";
    }
    return {};
}

// The plain evaluation of the rules without SENT or DIST on one word set; -1 for the others.
int plain_match(const synthetic_rule &r, const std::unordered_set<size_t> &words)
{
    auto has = [&words, &r](size_t k) { return words.count(r.words[k]) != 0; };
    switch (r.kind) {
    case AND2: return has(0) && has(1);
    case OR2: return has(0) || has(1);
    case AND3: return has(0) && has(1) && has(2);
    case OR_AND: return has(0) || (has(1) && has(2));
    default: return -1;
    }
}

// The rule set: the rules' programs from their lines, one term matcher over every term of the
// default field ("text"), its action sets copied into the set, sentences cut at ".".
struct built_rules {
    std::vector<synthetic_rule> list;
    test_rule_lines *lines = nullptr;
    mcat_matcher *matcher = nullptr;

    explicit built_rules(size_t n) : list(synthetic_rules(n))
    {
        std::vector<std::string> texts;
        for (const synthetic_rule &r : list)
            texts.push_back(rule_line(r));
        lines = new test_rule_lines(texts);
        if (!lines->error.empty())
            return;
        std::string entries;
        for (size_t i = 0; i < list.size(); i++)
            for (size_t k = 0; k < list[i].words.size(); k++)
                entries += vocabulary()[list[i].words[k]] + "," +
                           std::to_string(lines->term(static_cast<uint32_t>(i), static_cast<uint32_t>(k))) + "\n";
        mcatrules *r = lines->rules;
        mcat_field_manager *fields = init_field_manager();
        in_add_field_name(fields, "title");
        in_add_default_field_name(fields, "text", nullptr);
        r->field_manager = fields;
        const uint32_t slots = nb_slots_mcatrules(r);
        r->matchers = static_cast<mcat_matcher **>(qv_alloc0((slots + 1) * sizeof(mcat_matcher *)));

        qv_bench::built_mcat_matcher built = qv_bench::build_bench_mcat_matcher(entries);
        matcher = built.matcher;
        if (matcher != nullptr) {
            built.attach(r, fields->default_field);
        }
        r->sentence_tokenizer = build_from_config_str_sentence_tkzo(".", nullptr);
        r->uses_sentences = 1;
    }
    ~built_rules() { delete lines; }
    built_rules(const built_rules &) = delete;
    built_rules &operator=(const built_rules &) = delete;
};

// The timed loop over the documents in turn on a warm engine: documents and bytes per
// second and the library's and std:: allocations per document.
template <class Match>
void match_documents_counted(benchmark::State &state, const std::vector<document> &docs, Match match)
{
    size_t next = 0, bytes = 0;
    qv_bench::start_counting_allocations();
    qv_bench::allocations = 0;
    qv_bench::counting = true;
    for (auto _ : state) {
        const document &d = docs[next];
        next = next + 1 == docs.size() ? 0 : next + 1;
        bytes += d.text.size();
        benchmark::DoNotOptimize(match(d));
    }
    qv_bench::counting = false;
    qv_bench::stop_counting_allocations(state, "lib_allocs_per_doc");
    state.counters["new_per_doc"] =
        static_cast<double>(qv_bench::allocations.load()) / static_cast<double>(state.iterations());
    state.counters["docs_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void BM_match_mcatrules_2(benchmark::State &state)
{
    const built_rules built(static_cast<size_t>(state.range(0)));
    if (!built.lines->error.empty() || built.matcher == nullptr) {
        state.SkipWithError(built.lines->error.empty() ? "matcher build failed" : built.lines->error.c_str());
        return;
    }
    const mcatrules *rules = built.lines->rules;
    init_mcat();
    mcat_engine *engine = init_mcat_engine();
    mcatrules_context *options = init_mcatrules_context();
    set_compute_weight_mcatrules_context(options, 0);
    mcat_result *result = init_mcat_result();
    mcat_input *input = init_mcat_input();
    const std::vector<document> &docs = documents();
    auto match = [&](const document &d) {
        set_type_mcat_input(input, "txt");
        set_string_mcat_input(input, d.text.c_str());
        return match_mcatrules_2(result, input, rules, options, engine, nullptr, 0, nullptr, nullptr);
    };

    // The check first, over every document, which also warms the engine.
    // Beside the totals, the documents whose own AND/OR rules differ from the plain ones.
    uint64_t matched = 0, plain = 0, all_matched = 0, differing = 0;
    for (const document &d : docs) {
        all_matched += static_cast<uint64_t>(match(d));
        std::vector<size_t> got, want;
        for (int32_t i = 0; i < get_nb_rules_mcat_result(result); i++) {
            const auto rule = static_cast<size_t>(get_internal_id_mcat_result(result, i));
            if (plain_match(built.list[rule], d.words) >= 0)
                got.push_back(rule);
        }
        for (size_t r = 0; r < built.list.size(); r++)
            if (plain_match(built.list[r], d.words) == 1)
                want.push_back(r);
        std::sort(got.begin(), got.end());
        matched += got.size();
        plain += want.size();
        differing += got != want;
    }

    match_documents_counted(state, docs, match);
    state.counters["matched_all"] = static_cast<double>(all_matched);
    state.counters["matched_and_or"] = static_cast<double>(matched);
    state.counters["plain_and_or"] = static_cast<double>(plain);
    state.counters["docs_differing"] = static_cast<double>(differing);
    if (matched != plain || differing != 0)
        state.SkipWithError("matched AND/OR rules differ from the plain evaluation");

    rm_mcat_input(input, 0);
    rm_mcat_result(result, 0);
    rm_mcatrules_context(options, 0);
    rm_mcat_engine(engine, 0);
}
BENCHMARK(BM_match_mcatrules_2)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// n categories (threshold 3) of eight vocabulary words (weight 1), built through the weights
// file with a letters-and-digits tokenizer; null when the build failed.
wcat *build_bench_wcat(size_t n, const std::string &dir)
{
    register_qvltk_kinds();   // the tokenizer file's reader
    const std::vector<std::string> &words = vocabulary();
    std::mt19937 random(static_cast<unsigned>(n) + 7);
    std::string weights;
    for (size_t c = 0; c < n; c++) {
        const std::string name = "c" + std::to_string(c);
        weights += "__threshold," + name + ":3\n";
        for (int k = 0; k < 8; k++)
            weights += words[random() % words.size()] + "," + name + ":1\n";
    }
    const std::string weights_path = dir + "/weights.txt", cases = dir + "/case.txt", tokens = dir + "/words.tkzo";
    std::ofstream(weights_path) << weights;
    std::ofstream(cases) << "CASE_STANDARD\n\n";
    tokenizer_o *tk = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z0-9]"));
    if (tk == nullptr || save_tokenizer_o(tokens.c_str(), tk) != 1) {
        rm_tokenizer_o(tk, 0);
        return nullptr;
    }
    rm_tokenizer_o(tk, 0);
    const qv_test::QuietProgress quiet;
    return build_from_file_wcat(weights_path.c_str(), tokens.c_str(), cases.c_str(), nullptr);
}

void BM_match_wcat(benchmark::State &state)
{
    d_string *dir = init_d_string(64);
    if (qv_tempdir(dir) == nullptr) {
        free_d_string(dir);
        state.SkipWithError("no temporary directory");
        return;
    }
    wcat *w = build_bench_wcat(static_cast<size_t>(state.range(0)), get_buff_d_string(dir));
    qv_remove_tempdir(get_buff_d_string(dir));
    free_d_string(dir);
    if (w == nullptr) {
        state.SkipWithError("weighted matcher build failed");
        return;
    }
    wcat_engine *engine = init_wcat_engine();
    mcat_result *result = init_mcat_result();
    const std::vector<document> &docs = documents();
    uint64_t reached = 0;
    for (const document &d : docs) {   // warms the engine
        clear_mcat_result(result);
        reached += static_cast<uint64_t>(match_wcat(result, d.text.c_str(), 0, nullptr, w, engine, nullptr));
    }
    match_documents_counted(state, docs, [&](const document &d) {
        clear_mcat_result(result);
        return match_wcat(result, d.text.c_str(), 0, nullptr, w, engine, nullptr);
    });
    state.counters["reached_per_doc"] = static_cast<double>(reached) / static_cast<double>(docs.size());
    rm_mcat_result(result, 0);
    rm_wcat_engine(engine, 0);
    rm_wcat(w, 0);
}
BENCHMARK(BM_match_wcat)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
