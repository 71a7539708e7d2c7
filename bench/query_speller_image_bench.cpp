// Starting a query speller: the time to map its memory image (get_mmap_query_speller, then
// free_mmap_query_speller), the time to read its stored form as the index server does from a
// -speller_config (BINDATA naming the binary file, then the "en" thread speller file), and
// Hunspell's dictionary load time (Debian libhunspell with hunspell-en-us: Hunspell_create over
// /usr/share/hunspell/en_US.{aff,dic}, then Hunspell_destroy), in one run. The speller is the
// English data folder's with a core over the whole word list, keyed "en" in its multi-language
// speller. Before timing, the mapped and the read spellers must give the same corrections on
// a few queries. The files lie in a private temporary folder, removed at the end.
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include <benchmark/benchmark.h>
#include <hunspell/hunspell.h>

#include "speller_bench_support.h"
#include "qvltk/tests/language_id_words.h"
#include "qvstd/binio.h"
#include "qvstd/common_options.h"
#include "qvstd/d_string.h"
#include "qvstd/file_cookies.h"
#include "qvstd/shared_uses.h"
#include "qvstd/temp_files.h"
#include "qvtkzo/case.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"
#include "zedaziz/query_speller/main_process_speller.h"
#include "zedaziz/query_speller/query_spell.h"
#include "zedaziz/query_speller/query_speller.h"
#include "zedaziz/query_speller/query_speller_context.h"
#include "zedaziz/query_speller/query_speller_image.h"
#include "zedaziz/query_speller/query_speller_result.h"
#include "zedaziz/speller/speller.h"
#include "zedaziz/speller/speller_multi.h"
#include "zedaziz/speller/speller_thread.h"
#include "zedaziz/speller/speller_tokenizer.h"

namespace {

const char kNoSpeller[] = "no English speller data (" QV_SOURCE_DIR "/qvlib/zedaziz/data/en), "
                          "or the mapped speller corrects otherwise";

const char *const kCheckQueries[] = {"activ anglr acid", "teh quick brwn fox", "recieve the pakage", "acid"};

// The files of one run: the image, the binary file, the thread speller file and the
// configuration naming the last two. Empty paths when they could not be made.
struct files {
    std::string dir, image, config;
};

// The English thread speller, its speller kept as a main-process one (as a thread speller
// file holds it); null after a failure.
thread_speller *english_thread_speller()
{
    double load_ms = 0.0, build_ms = 0.0;
    speller *sp = qv_bench::english_whole_list_speller(&load_ms, &build_ms);
    if (sp == nullptr)
        return nullptr;
    speller *shared = as_main_process_speller(sp);
    return shared != nullptr ? init_thread_speller(shared, nullptr) : nullptr;
}

tokenizer_o *word_tokenizer()
{
    return charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[a-zA-Z0-9]"));
}

// The query speller without keys (what the binary file holds); null after a failure.
query_speller *bare_query_speller()
{
    query_speller *qs = init_query_speller();
    if (qs == nullptr)
        return nullptr;
    const uint32_t en = 2;
    thread_speller *none = nullptr;
    // The stored form needs a language identifier and a tokenizer in the multi-language speller.
    language_id *lid = lid_words::build_identifier({{2, {"the", "and", "of"}}});
    qs->tokenizer = word_tokenizer();
    qs->ms = lid != nullptr ? build_multi_speller(1, lid, &none, nullptr, &en, word_tokenizer()) : nullptr;
    qs->cs = init_case_semantic();
    if (qs->tokenizer == nullptr || qs->ms == nullptr || qs->cs == nullptr) {
        rm_query_speller(qs, qs->owner);
        return nullptr;
    }
    take_shared_use(qs->tokenizer->count);
    take_shared_use(qs->ms->count);
    take_shared_use(qs->cs->count);
    return qs;
}

bool write_file(const std::string &path, const std::string &text)
{
    FILE *out = fopen(path.c_str(), "wb");
    if (out == nullptr)
        return false;
    const bool ok = fwrite(text.data(), 1, text.size(), out) == text.size();
    return p_fclose(out) == 0 && ok;
}

// The configuration the index server reads, the binary file and thread speller file it
// names, and the image of the speller it assembles.
files make_files()
{
    files f;
    d_string *name = init_d_string(64);
    const char *dir = name != nullptr ? qv_tempdir_in(nullptr, name) : nullptr;
    if (dir == nullptr || *dir == '\0') {
        free_d_string(name);
        return f;
    }
    f.dir = dir;
    free_d_string(name);
    thread_speller *en = english_thread_speller();
    query_speller *qs = en != nullptr ? bare_query_speller() : nullptr;
    bool ok = qs != nullptr && save_query_speller((f.dir + "/query.qs").c_str(), qs) == 1;
    FILE *out = ok ? fopen((f.dir + "/en.ts").c_str(), "wb") : nullptr;
    ok = out != nullptr && write_file_type(out, 1, THREAD_SPELLER_TYPE) == 1 && write_thread_speller(out, en) == 1;
    if (out != nullptr)
        ok = p_fclose(out) == 0 && ok;
    rm_query_speller(qs, qs != nullptr ? qs->owner : 0);
    if (en != nullptr)
        rm_thread_speller(en, en->owner);
    f.config = f.dir + "/speller.cfg";
    ok = ok && write_file(f.config, "BINDATA=query.qs\nen: en.ts\n");
    // The image of what that configuration assembles, keyed spellers included.
    query_speller *assembled = ok ? load_txt_query_speller(f.config.c_str()) : nullptr;
    f.image = f.dir + "/query.sqs";
    ok = assembled != nullptr && create_mmapfile_query_speller(assembled, f.image.c_str(), nullptr) == 1;
    rm_query_speller(assembled, assembled != nullptr ? assembled->owner : 0);
    if (!ok)
        f.image.clear();
    return f;
}

const files &run_files()
{
    static const files f = make_files();
    return f;
}

// The corrections of the check queries: each query rebuilt with its top suggestions.
std::vector<std::string> corrections(const query_speller *qs)
{
    std::vector<std::string> out;
    query_speller_context *c = create_default_context_query_speller(qs);
    query_speller_engine *e = init_query_speller_engine(qs);
    d_string *s = init_d_string(32);
    if (c != nullptr && e != nullptr && s != nullptr && set_active_key_query_speller_context(c, "en", qs) != 0)
        for (const char *q : kCheckQueries) {
            clear_d_string(s);
            apply_top_suggestions_query_speller(s, q, qs, c, e, 0);
            out.push_back(get_buff_d_string(s));
        }
    free_d_string(s);
    if (e != nullptr)
        rm_query_speller_engine(e, qs, e->owner);
    if (c != nullptr)
        rm_query_speller_context(c, c->owner);
    return out;
}

// Whether the mapped and the read spellers correct alike (printed once).
bool spellers_agree()
{
    static const bool agree = [] {
        const files &f = run_files();
        if (f.image.empty())
            return false;
        query_speller *mapped = get_mmap_query_speller(f.image.c_str());
        query_speller *read = load_txt_query_speller(f.config.c_str());
        const std::vector<std::string> a = mapped != nullptr ? corrections(mapped) : std::vector<std::string>();
        const std::vector<std::string> b = read != nullptr ? corrections(read) : std::vector<std::string>();
        if (mapped != nullptr)
            free_mmap_query_speller(mapped);
        rm_query_speller(read, read != nullptr ? read->owner : 0);
        const bool same = !a.empty() && a == b;
        printf("Mapped and read spellers %s on %zu queries", same ? "agree" : "DISAGREE", a.size());
        for (size_t i = 0; i < a.size(); i++)
            printf("%s \"%s\"", i == 0 ? ":" : ",", a[i].c_str());
        printf("\n");
        return same;
    }();
    return agree;
}

void BM_MapQuerySpellerImage(benchmark::State &state)
{
    if (!spellers_agree()) {
        state.SkipWithError(kNoSpeller);
        return;
    }
    const char *path = run_files().image.c_str();
    for (auto _ : state) {
        query_speller *qs = get_mmap_query_speller(path);
        benchmark::DoNotOptimize(qs);
        free_mmap_query_speller(qs);
    }
}
BENCHMARK(BM_MapQuerySpellerImage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadQuerySpellerFiles(benchmark::State &state)
{
    if (!spellers_agree()) {
        state.SkipWithError(kNoSpeller);
        return;
    }
    const char *config = run_files().config.c_str();
    for (auto _ : state) {
        query_speller *qs = load_txt_query_speller(config);
        benchmark::DoNotOptimize(qs);
        rm_query_speller(qs, qs != nullptr ? qs->owner : 0);
    }
}
BENCHMARK(BM_ReadQuerySpellerFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HunspellLoad(benchmark::State &state)
{
    if (access(qv_bench::kHunspellAff, R_OK) != 0 || access(qv_bench::kHunspellDic, R_OK) != 0) {
        static const std::string why = std::string("Hunspell's English dictionary is absent (") + qv_bench::kHunspellAff +
                                ", " + qv_bench::kHunspellDic + "): install hunspell-en-us";
        state.SkipWithError(why.c_str());
        return;
    }
    for (auto _ : state) {
        Hunhandle *h = Hunspell_create(qv_bench::kHunspellAff, qv_bench::kHunspellDic);
        benchmark::DoNotOptimize(h);
        Hunspell_destroy(h);
    }
}
BENCHMARK(BM_HunspellLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char **argv)
{
    const int status = qv_bench::run_with_ratios(
        argc, argv, "Other time over the mapping's (above 1: mapping the image is faster):",
        {
            {"read the stored form / map the image", "BM_MapQuerySpellerImage/real_time",
             "BM_ReadQuerySpellerFiles/real_time"},
            {"Hunspell load / map the image", "BM_MapQuerySpellerImage/real_time", "BM_HunspellLoad/real_time"},
            {"Hunspell load / read the stored form", "BM_ReadQuerySpellerFiles/real_time", "BM_HunspellLoad/real_time"},
        });
    if (!run_files().dir.empty())
        qv_remove_tempdir(run_files().dir.c_str());
    return status;
}
