// Linguistic categories into Boolean rules: reading blocks of Debian words and writing their
// rules, and one body converted with its terms expanded into forms and thesaurus items.
// Items (term lines) per second. No peer library is run: no Debian package turns marked
// term blocks into Boolean rules.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <string>
#include <vector>

#include "bench_support.h"
#include "qvstd/d_string.h"
#include "qvtcat/linguistic_rules/lgcat_convert.h"
#include "qvtcat/linguistic_rules/lgcat_records.h"
#include "qvtcat/tests/language_pkg_lexicon.h"
#include "qvtcat/tlp/language_pkg.h"
#include "qvtcat/tlp/language_pkg_context.h"
#include "qvtkzo/case.h"
#include "qvthsrs/thesaurus.h"

// Times two routes from marked term lines to a Boolean rule, at 64 and 4096 lines. One parses a
// category block from an in-memory stream into a record and writes the rule from that record; the
// other hands a bare body to a single conversion call, with a noun package and a thesaurus built
// before timing starts. The word index (i * 37) modulo the list size is repeated wherever terms,
// lemmas or thesaurus entries are made, so a change to one must be made in all. Line i takes mark
// i % 8, which ties this table to eight entries.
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
        // Reading uses up the stream, so each pass opens a new one over the same bytes; mode "r"
        // leaves the const buffer unwritten.
        FILE *in = fmemopen(const_cast<char *>(blocks.data()), blocks.size(), "r");
        // The rule is written only if the load returned 1. A failure does not leave the loop, so
        // the stream is still closed below.
        if (load_from_file_cat_lgcat(cat, in, line) != 1 || to_boolean_cat_lgcat(rule, cat) < 0)
            state.SkipWithError("conversion failed");
        fclose(in);
        benchmark::DoNotOptimize(get_buff_d_string(rule));
    }
    // Counts term lines only, not the three lines that frame the block.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * lines));
    free_d_string(rule);
    free_line_lgcat(line);
    free_cat_lgcat(cat);
}
BENCHMARK(BM_BlocksToRules)->Arg(64)->Arg(4096);

// A package whose nouns are Debian words and their plurals in "s", expanding nouns.
static language_pkg *noun_package(size_t lines)
{
    const std::vector<std::string> &words = qv_bench::american_words();
    language_pkg_test::lexicon lemmas;
    for (size_t i = 0; i < lines; i++) {
        const std::string &w = words[(i * 37) % words.size()];
        // A word skipped here still appears in the benchmark's text, just without a lemma.
        if (w.find(',') == std::string::npos)   // the dictionaries' list separator
            lemmas[w] = {{w, "N"}, {w + "s", "N"}};
    }
    language_pkg *pkg = language_pkg_test::package_of(lemmas, init_case_semantic());
    if (pkg != nullptr)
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
    // Even lines only, matching the lines that get "~" below; odd lines get "@N".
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
    // The engine's release takes the package, so it must come before the package's own.
    rm_language_pkg_mem_engine(engine, pkg);
    rm_language_pkg(pkg, 0);
}
BENCHMARK(BM_ExpandedBodyToRule)->Arg(64)->Arg(4096);
