// Linguistic categories into Boolean rules: reading blocks of Debian words and writing their
// rules, and one body converted with its terms expanded into forms and thesaurus items.
// Items (term lines) per second. No peer library is run: no Debian package turns marked
// term blocks into Boolean rules.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <string>

#include "bench_support.h"
#include "qvstd/d_string.h"
#include "qvtcat/linguistic_rules/lgcat_convert.h"
#include "qvtcat/linguistic_rules/lgcat_records.h"
#include "qvtcat/tlp/language_pkg.h"
#include "qvtcat/tlp/language_pkg_context.h"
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

static void BM_ExpandedBodyToRule(benchmark::State &state)
{
    const size_t lines = static_cast<size_t>(state.range(0));
    const std::vector<std::string> &words = qv_bench::american_words();
    std::string forms;
    for (size_t i = 0; i < lines; i++) {
        const std::string &w = words[(i * 37) % words.size()];
        forms += w + ":" + w + "/N," + w + "s/N\n";
    }
    char path[] = "/tmp/lgcat_benchXXXXXX";
    const int fd = mkstemp(path);
    FILE *pkg_file = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (pkg_file == nullptr) {
        state.SkipWithError("no package file");
        return;
    }
    fputs(forms.c_str(), pkg_file);
    fclose(pkg_file);
    language_pkg *pkg = load_language_pkg(path);
    unlink(path);
    language_pkg_mem_engine *engine = init_language_pkg_mem_engine(pkg);
    language_pkg_context *context = load_txt_language_pkg_context(nullptr);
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
    rm_language_pkg_mem_engine(engine, 0);
    rm_language_pkg(pkg, 0);
}
BENCHMARK(BM_ExpandedBodyToRule)->Arg(64)->Arg(4096);
