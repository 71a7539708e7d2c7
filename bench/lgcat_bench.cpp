// Linguistic categories into Boolean rules: reading blocks of Debian words and writing their
// rules, and one body converted with its terms expanded into forms and thesaurus items.
// Items (term lines) per second. No peer library is run: no Debian package turns marked
// term blocks into Boolean rules.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <map>
#include <string>
#include <vector>

#include "bench_support.h"
#include "qvstd/d_string.h"
#include "qvtcat/linguistic_rules/lgcat_convert.h"
#include "qvtcat/linguistic_rules/lgcat_records.h"
#include "qvtcat/tlp/language_pkg.h"
#include "qvtcat/tlp/language_pkg_context.h"
#include "qvfs/algo/at_l13_dict.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvmrph/mdic/mdic.h"
#include "qvmrph/mdic/mdic_builder.h"
#include "qvtkzo/case.h"
#include "qvthsrs/thesaurus.h"

static const char *const kMarks[] = {"", "*", "**", "+", "-", "--", "?", ""};

static std::string body(size_t lines, const char *suffix)
{
    const std::vector<std::string> &words = qv_bench::american_words();
    std::string out;
    for (size_t i = 0; i < lines; i++)
        out += std::string(kMarks[i % 8]) + "old " + words[(i * 37) % words.size()] + suffix + "\n";
    return out;
}

static void BM_BlocksToRules(benchmark::State &state)
{
    const size_t lines = static_cast<size_t>(state.range(0));
    const std::string blocks = "Category:bench\nRatio:30\n" + body(lines, "") + "Endcategory\n";
    cat_lgcat *cat = init_cat_lgcat();
    line_lgcat *line = init_line_lgcat();
    d_string *rule = init_d_string(1024);
    for (auto _ : state) {
        FILE *in = fmemopen(const_cast<char *>(blocks.data()), blocks.size(), "r");
        if (load_from_file_cat_lgcat(cat, in, line) != 1 || to_boolean_cat_lgcat(rule, cat) < 0)
            state.SkipWithError("conversion failed");
        fclose(in);
        benchmark::DoNotOptimize(get_buff_d_string(rule));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * lines));
    free_d_string(rule);
    free_line_lgcat(line);
    free_cat_lgcat(cat);
}
BENCHMARK(BM_BlocksToRules)->Arg(64)->Arg(4096);

// A dictionary of the sorted words, each with its code (from 1), over the code lines.
static mdic *words_mdic(const std::map<std::string, uint32_t> &words, const std::vector<std::string> &codes)
{
    std::string list;
    for (const auto &[word, code] : words)
        list += word + "," + std::to_string(code - 1) + "\n";
    std::string text = std::to_string(codes.size()) + "\n100\n";
    for (const std::string &c : codes)
        text += c + "\n";
    FILE *in = fmemopen(list.data(), list.size(), "r");
    at_l13 *a = in != nullptr ? lst_atl13(in, 1, ',', static_cast<uint32_t>(words.size() + 1)) : nullptr;
    if (in != nullptr)
        fclose(in);
    FILE *code_in = a != nullptr ? fmemopen(text.data(), text.size(), "r") : nullptr;
    mdic *md = code_in != nullptr ? mk_mdic_from_fso(at_l13_to_fsobject(a), code_in, nullptr) : nullptr;
    if (code_in != nullptr)
        fclose(code_in);
    return md;
}

// A package whose nouns are Debian words and their plurals in "s", expanding nouns.
static language_pkg *noun_package(size_t lines)
{
    const std::vector<std::string> &words = qv_bench::american_words();
    std::map<std::string, uint32_t> lemmas, forms;
    for (size_t i = 0; i < lines; i++) {
        const std::string &w = words[(i * 37) % words.size()];
        if (w.find(',') != std::string::npos)
            continue;
        lemmas[w] = 1;
        forms[w] |= 1;        // the lemma itself
        forms[w + "s"] |= 2;  // its plural
    }
    // Codes 1-3: a lemma, a plural, a word that is both.
    mdic *generation = words_mdic(lemmas, {"0:N,0s:N"});
    mdic *analysis = words_mdic(forms, {"0:N", "1:N", "0:N,1:N"});
    case_semantic *cs = init_case_semantic();
    language_pkg *pkg = generation != nullptr && analysis != nullptr && cs != nullptr
                            ? build_language_pkg(nullptr, generation, analysis, 2, nullptr, nullptr, cs, nullptr)
                            : nullptr;
    if (pkg == nullptr) {
        rm_mdic(generation, 0);
        rm_mdic(analysis, 0);
        rm_case_semantic(cs, 0);
        return nullptr;
    }
    add_tags_language_pkg(pkg, "Nouns");
    return pkg;
}

static void BM_ExpandedBodyToRule(benchmark::State &state)
{
    const size_t lines = static_cast<size_t>(state.range(0));
    const std::vector<std::string> &words = qv_bench::american_words();
    language_pkg *pkg = noun_package(lines);
    if (pkg == nullptr) {
        state.SkipWithError("no package");
        return;
    }
    language_pkg_mem_engine *engine = init_language_pkg_mem_engine(pkg);
    language_pkg_context *context = init_language_pkg_context();
    thesaurus *th = init_thesaurus();
    for (size_t i = 0; i < lines; i += 2) {
        const std::string &w = words[(i * 37) % words.size()];
        add_word_user_thesaurus(th, (w + "," + w + ",other").c_str());
    }
    std::string text;
    for (size_t i = 0; i < lines; i++)
        text += std::string(kMarks[i % 8]) + "old " + words[(i * 37) % words.size()] + (i % 2 ? "@N" : "~") + "\n";
    d_string *rule = init_d_string(1024);
    for (auto _ : state) {
        if (convert_linguistic_rule_to_boolean_preloaded_data(rule, text.c_str(), pkg, engine, context, th, 0, 30) != 1)
            state.SkipWithError("conversion failed");
        benchmark::DoNotOptimize(get_buff_d_string(rule));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * lines));
    free_d_string(rule);
    rm_thesaurus(th);
    rm_language_pkg_context(context, 0);
    rm_language_pkg_mem_engine(engine, pkg);
    rm_language_pkg(pkg, 0);
}
BENCHMARK(BM_ExpandedBodyToRule)->Arg(64)->Arg(4096);
