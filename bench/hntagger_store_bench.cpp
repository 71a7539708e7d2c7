// Loading a large rule-based tagger — a lexicon of the wamerican words with grammatical and
// lexical rules — read from its binary file versus mapped from its image file, and tokens
// tagged per second on English text by the built and by the mapped tagger. No part-of-speech
// tagger with an offline model is packaged in Debian to compare with: figures only.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench_support.h"
#include "hntagger_bench_support.h"
#include "qvcl/qvcl_kinds.h"
#include "qvfs/algo/at_l13_dict.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvltk/qvltk_kinds.h"
#include "qvtag/hntagger/hntagger.h"
#include "qvtag/hntagger/hntagger_dic.h"
#include "qvtag/hntagger/hntagger_file.h"
#include "qvtag/hntagger/hntagger_image.h"
#include "qvtag/hntagger/hntagger_lexical.h"
#include "qvtag/hntagger/hntagger_result.h"
#include "qvtag/hntagger/hntagger_rules.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "zade/at_val.h"

namespace {

// Builds one rule-based tagger from small text files under /tmp, saves it both as a binary file
// and as an image, then times loading each form and tagging a fixed text. One shared fixture owns
// the tagger, the two saved files and the text, and the first benchmark to ask for it pays for the
// build before its timed loop starts. When there is no word list or no dictionary, the tagger
// stays null and the benchmarks report an error instead of running.
std::string temp_file(const std::string &text)
{
    char path[] = "/tmp/hntagger_store_bench.XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return "";
    FILE *out = fdopen(fd, "w");
    fwrite(text.data(), 1, text.size(), out);
    fclose(out);
    return path;
}

struct store_fixture {
    hntagger *built = nullptr;
    std::vector<std::string> words;
    std::string file_path, image_path, text;
    uint64_t tokens = 0, file_bytes = 0, image_bytes = 0;

    store_fixture()
    {
        register_qvfs_kinds();
        register_qvtkzo_kinds();
        register_qvltk_kinds();
        register_qvcl_kinds();
        // Set before the build below, which goes through the whole word list.
        set_no_dicnum_trace(1);
        words = qv_bench::american_words();
        if (words.empty())
            return;
        std::string lexicon;
        std::set<std::string> seen;
        // Comma, colon and slash separate fields in the lexicon and rule lines, so words holding
        // them are left out; seen keeps the first of any duplicates. "walked" gives the line
        // "walked,2:VBD,2:VBN" and "the" gives "the,:DT".
        for (const std::string &w : words)
            if (w.find_first_of(",:/") == std::string::npos && seen.insert(w).second)
                lexicon += w + "," + (w == "the" || w == "a" ? std::string(":DT") : qv_bench::hntagger_analysis_of(w, false)) + "\n";
        const std::string dic = temp_file(lexicon);
        const std::string rules = temp_file(":DT/:NN$DT/NN$100\n:DT/:VBG$DT/NN$200\n:NNS/:VB$NNS/VB$50\n");
        const std::string lexical = temp_file("new/york,NNP/NNP:20\nof/course,RB/RB:20\n");
        at_val *options = init_at_val();
        set_info_at_val(options, "dic", dic.c_str());
        hntagger_dic *d = build_hntagger_dic(options);
        rm_at_val(options, 0);
        if (d != nullptr) {
            built = init_hntagger();
            built->dictionary = d;
            // The dictionary is stored straight into the field, so its count is raised by hand for
            // the tagger's hold on it.
            d->count++;
            set_tkzo_hntagger(built, charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z0-9']")));
            add_rules_hntagger(built, rules.c_str());
            add_lexical_hntagger(built, lexical.c_str());
        }
        // The three text files are removed only here, once the dictionary, rule and lexical
        // builders have run.
        unlink(dic.c_str());
        unlink(rules.c_str());
        unlink(lexical.c_str());
        if (built == nullptr)
            return;
        // Empty files claim unique names first; the two calls below then write to those paths.
        file_path = temp_file("");
        image_path = temp_file("");
        save_hntagger(file_path.c_str(), built);
        create_mmapfile_hntagger(built, image_path.c_str(), &image_bytes);
        if (FILE *in = fopen(file_path.c_str(), "rb"); in != nullptr) {
            fseek(in, 0, SEEK_END);
            file_bytes = static_cast<uint64_t>(ftell(in));
            fclose(in);
        }
        // The fixed seed gives the same text in each run, so figures can be compared between runs.
        std::mt19937 random(7);
        for (size_t i = 0; i < 20000; i++) {
            text += words[random() % words.size()];
            // A full stop follows each fifteenth word (i = 14, 29, 44 and so on), which makes 1333
            // sentence ends in 20000 words.
            text += i % 15 == 14 ? ". " : " ";
        }
        // Counts the words drawn, not what the tokenizer cuts, so the rate does not depend on how
        // a word is split.
        tokens = 20000;
    }
    ~store_fixture()
    {
        rm_hntagger(built, 0);
        unlink(file_path.c_str());
        unlink(image_path.c_str());
    }
};

store_fixture &fixture()
{
    // Built on the first call and destroyed at program exit, so the saved files last as long as
    // the benchmarks that read them.
    static store_fixture f;
    return f;
}

void BM_LoadFromFile(benchmark::State &state)
{
    store_fixture &f = fixture();
    if (f.built == nullptr) {
        state.SkipWithError("no wamerican word list");
        return;
    }
    for (auto _ : state) {
        hntagger *t = load_hntagger(f.file_path.c_str());
        benchmark::DoNotOptimize(t);
        // Releasing is inside the timed loop too: the figure is for a load and a release together.
        rm_hntagger(t, 0);
    }
    state.counters["entries"] = static_cast<double>(f.built->dictionary->entry_count);
    state.counters["file_bytes"] = static_cast<double>(f.file_bytes);
}
BENCHMARK(BM_LoadFromFile)->Unit(benchmark::kMillisecond);

void BM_LoadMapped(benchmark::State &state)
{
    store_fixture &f = fixture();
    if (f.built == nullptr) {
        state.SkipWithError("no wamerican word list");
        return;
    }
    for (auto _ : state) {
        hntagger *t = get_mmap_hntagger(f.image_path.c_str());
        benchmark::DoNotOptimize(t);
        // A mapped tagger has its own release function; rm_hntagger is for the built and
        // file-loaded ones.
        free_mmap_hntagger(t);
    }
    state.counters["image_bytes"] = static_cast<double>(f.image_bytes);
}
// Reported in microseconds, while BM_LoadFromFile uses milliseconds: multiply that one by 1000
// before comparing.
BENCHMARK(BM_LoadMapped)->Unit(benchmark::kMicrosecond);

void tag_text(benchmark::State &state, const hntagger *t)
{
    store_fixture &f = fixture();
    // Engine and result are made once and reused, so their set-up is not part of the timing.
    hntagger_engine *engine = init_hntagger_engine();
    hntagger_result *result = init_hntagger_result(t);
    for (auto _ : state)
        benchmark::DoNotOptimize(tag_string_hntagger(result, f.text.c_str(), t, engine, nullptr, nullptr));
    // kIsRate divides the total by the measured time: 100 iterations stand for 2,000,000 tokens.
    state.counters["tokens/s"] =
        benchmark::Counter(static_cast<double>(f.tokens) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
    rm_hntagger_result(result, 0);
    rm_hntagger_engine(engine, 0);
}

void BM_TagBuilt(benchmark::State &state)
{
    if (fixture().built == nullptr) {
        state.SkipWithError("no wamerican word list");
        return;
    }
    tag_text(state, fixture().built);
}
BENCHMARK(BM_TagBuilt)->Unit(benchmark::kMillisecond);

void BM_TagMapped(benchmark::State &state)
{
    store_fixture &f = fixture();
    // Null covers both a tagger that was not built and an image that could not be mapped.
    hntagger *t = f.built != nullptr ? get_mmap_hntagger(f.image_path.c_str()) : nullptr;
    if (t == nullptr) {
        state.SkipWithError("no image");
        return;
    }
    // tag_text releases the result it made from t before returning, so the mapping is freed last.
    tag_text(state, t);
    free_mmap_hntagger(t);
}
BENCHMARK(BM_TagMapped)->Unit(benchmark::kMillisecond);

}   // namespace
