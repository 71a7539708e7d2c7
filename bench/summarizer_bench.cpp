// Sentence-extraction summaries of the licence texts of Debian base-files
// (/usr/share/common-licenses): documents/s of a five-sentence summary with a warm engine,
// next to Open Text Summarizer (Debian libots-dev) asked for five lines of the same texts in
// the same run; the ratio is printed at the end. Both sides must give exactly five sentences
// of every text, each a stretch of that text once white space is set aside (the two rank
// differently, so which sentences they pick is not compared). A last
// benchmark reports what an engine holds after many runs with keywords: the keyword alphabet
// keeps every keyword it ever saw, by design.
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

extern "C" {
#include <ots/libots.h>
}

#include "bench_support.h"
#include "qvcl/clmatcher.h"
#include "qvcl/qvcl_kinds.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvltk/gram_tokenizer.h"
#include "qvltk/qvltk_kinds.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvtcat/summarizer/summarizer.h"
#include "qvtcat/summarizer/summarizer_context.h"
#include "qvtcat/summarizer/summarizer_engine.h"
#include "qvtcat/summarizer/summarizer_input.h"
#include "qvtcat/summarizer/summarizer_result.h"
#include "qvtcat/summarizer/summarizer_run.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"

namespace {

constexpr uint32_t kSentences = 5;

std::vector<std::string> licence_texts()
{
    std::vector<std::string> texts;
    const std::string dir = "/usr/share/common-licenses";
    DIR *d = opendir(dir.c_str());
    if (d == nullptr)
        return texts;
    std::vector<std::string> names;
    while (dirent *e = readdir(d)) {
        struct stat st {};
        const std::string path = dir + "/" + e->d_name;
        if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))  // links repeat a text
            names.push_back(path);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    for (const std::string &path : names) {
        std::ifstream in(path);
        std::stringstream all;
        all << in.rdbuf();
        texts.push_back(all.str());
    }
    return texts;
}

// The 300 most frequent lower-case words of five letters or more, as concepts.
std::string concept_list(const std::vector<std::string> &texts)
{
    std::map<std::string, int> counts;
    for (const std::string &t : texts) {
        std::string word;
        for (char c : t + " ") {
            if (c >= 'a' && c <= 'z') {
                word += c;
            } else if (c >= 'A' && c <= 'Z') {
                word += char(c + 32);
            } else {
                if (word.size() >= 5)
                    counts[word]++;
                word.clear();
            }
        }
    }
    std::vector<std::pair<int, std::string>> order;
    for (const auto &[w, n] : counts)
        order.emplace_back(-n, w);
    std::sort(order.begin(), order.end());
    std::string list;
    for (size_t i = 0; i < order.size() && i < 300; i++)
        list += order[i].second + "," + order[i].second + "\n";
    return list;
}

struct corpus {
    std::vector<std::string> texts = licence_texts();
    summarizer sum{};
    summarizer_context *context = init_summarizer_context();

    corpus()
    {
        register_qvfs_kinds();
        register_qvtkzo_kinds();
        register_qvltk_kinds();
        register_qvcl_kinds();
        sum.tokenizer = ascii_gram_tokenizer_o();
        sum.tokenizer->count++;
        char path[] = "/tmp/summarizer_bench_XXXXXX";
        int fd = mkstemp(path);
        const std::string list = concept_list(texts);
        if (fd >= 0) {
            const ssize_t written = write(fd, list.data(), list.size());
            (void)written;  // a short file only gives fewer concepts
            close(fd);
            d_string *message = init_d_string(64);
            sum.concept_matcher = build_synonym_list(path, 1, sum.tokenizer, message);
            free_d_string(message);
            unlink(path);
        }
        set_sent_length_summarizer_context(context, 1, kSentences);
    }
};

corpus &shared_corpus()
{
    static corpus c;
    return c;
}

uint32_t summarise(const std::string &text, corpus &c, summarizer_engine *engine, summarizer_result *result,
                   d_strings *out)
{
    summarizer_input input{};
    input.text = strdup_d_string(text.c_str());
    compute_summarizer(result, &input, &c.sum, c.context, engine, 1, 0);
    free_d_string(input.text);
    return get_summary_at_summarizer_result(out, 1, &c.sum, c.context, engine, result);
}

// The text without its white space: both sides re-space what they output, so a sentence of
// the text is a stretch of it once spaces, tabs and line feeds are gone.
std::string squeezed(const char *text, size_t size)
{
    std::string out;
    for (size_t i = 0; i < size; i++)
        if (text[i] != ' ' && text[i] != '\t' && text[i] != '\n' && text[i] != '\r' && text[i] != '\f')
            out += text[i];
    return out;
}

bool sentence_of(const std::string &squeezed_text, const char *sentence, size_t size)
{
    const std::string stretch = squeezed(sentence, size);
    return !stretch.empty() && squeezed_text.find(stretch) != std::string::npos;
}

// Our five-sentence summary of text: five non-empty sentences, each a stretch of the text.
bool ours_comparable(const std::string &text, corpus &c, summarizer_engine *engine, summarizer_result *result,
                     d_strings *out)
{
    if (summarise(text, c, engine, result, out) != kSentences)
        return false;
    const std::string whole = squeezed(text.data(), text.size());
    for (uint32_t k = 0; k < kSentences; k++) {
        const char *sentence = get_at_d_strings(nullptr, out, k);
        if (!sentence_of(whole, sentence, strlen(sentence)))
            return false;
    }
    return true;
}

void BM_SummarizerLicences(benchmark::State &state)
{
    corpus &c = shared_corpus();
    if (c.texts.empty() || c.sum.concept_matcher == nullptr) {
        state.SkipWithError("no licence texts or no concept matcher");
        return;
    }
    summarizer_engine *engine = init_summarizer_engine();
    summarizer_result *result = init_summarizer_result();
    d_strings *out = init_d_strings(10);
    for (const std::string &t : c.texts)
        if (!ours_comparable(t, c, engine, result, out)) {
            state.SkipWithError("a licence text did not give five sentences of the text");
            break;
        }
    uint64_t bytes = 0;
    for (auto _ : state)
        for (const std::string &t : c.texts) {
            benchmark::DoNotOptimize(summarise(t, c, engine, result, out));
            bytes += t.size();
        }
    state.SetItemsProcessed(int64_t(state.iterations() * c.texts.size()));
    state.SetBytesProcessed(int64_t(bytes));
    rm_d_strings(out, 0);
    rm_summarizer_result(result, 0);
    rm_summarizer_engine(engine, 0);
}
BENCHMARK(BM_SummarizerLicences)->Unit(benchmark::kMillisecond);

// Open Text Summarizer's five lines of text: the number selected. With check, every
// selected line must also be a non-empty stretch of the text (else the count returned is 0).
size_t ots_lines(const std::string &text, bool check = false)
{
    OtsArticle *art = ots_new_article();
    ots_load_xml_dictionary(art, reinterpret_cast<const unsigned char *>("en"));
    ots_parse_stream(reinterpret_cast<const unsigned char *>(text.data()), text.size(), art);
    ots_grade_doc(art);
    ots_highlight_doc_lines(art, int(kSentences));
    const std::string whole = check ? squeezed(text.data(), text.size()) : std::string();
    size_t selected = 0;
    bool all_of_text = true;
    for (GList *l = art->lines; l != nullptr; l = l->next) {
        const auto *line = static_cast<const OtsSentence *>(l->data);
        if (!ots_is_line_selected(line))
            continue;
        selected++;
        if (check) {
            size_t size = 0;
            unsigned char *line_text = ots_get_line_text(line, TRUE, &size);
            all_of_text = all_of_text && line_text != nullptr &&
                          sentence_of(whole, reinterpret_cast<const char *>(line_text), size);
            g_free(line_text);
        }
    }
    ots_free_article(art);
    return all_of_text ? selected : 0;
}

void BM_OtsLicences(benchmark::State &state)
{
    corpus &c = shared_corpus();
    for (const std::string &t : c.texts)
        if (ots_lines(t, true) != kSentences) {
            state.SkipWithError("Open Text Summarizer did not give five lines of the text");
            break;
        }
    uint64_t bytes = 0;
    for (auto _ : state)
        for (const std::string &t : c.texts) {
            benchmark::DoNotOptimize(ots_lines(t));
            bytes += t.size();
        }
    state.SetItemsProcessed(int64_t(state.iterations() * c.texts.size()));
    state.SetBytesProcessed(int64_t(bytes));
}
BENCHMARK(BM_OtsLicences)->Unit(benchmark::kMillisecond);

// One engine over many runs with keywords on: its keyword alphabet after every licence text
// was summarised state.range(0) times.
void BM_SummarizerEngineAfterRuns(benchmark::State &state)
{
    corpus &c = shared_corpus();
    summarizer_context *context = init_summarizer_context();
    set_sent_length_summarizer_context(context, 1, kSentences);
    set_extract_keywords_summarizer_context(context, 10);
    d_strings *out = init_d_strings(10);
    double keywords = 0, runs = 0;
    for (auto _ : state) {
        summarizer_engine *engine = init_summarizer_engine();
        summarizer_result *result = init_summarizer_result();
        for (int64_t round = 0; round < state.range(0); round++)
            for (const std::string &t : c.texts) {
                summarizer_input input{};
                input.text = strdup_d_string(t.c_str());
                compute_summarizer(result, &input, &c.sum, context, engine, 1, 0);
                free_d_string(input.text);
                runs++;
            }
        keywords = engine->keywords != nullptr ? double(nbStrings_alph_o(engine->keywords)) : 0;
        rm_summarizer_result(result, 0);
        rm_summarizer_engine(engine, 0);
    }
    state.counters["keywords_held"] = keywords;
    state.counters["runs_per_engine"] = runs / double(state.iterations());
    rm_d_strings(out, 0);
    rm_summarizer_context(context, 0);
}
BENCHMARK(BM_SummarizerEngineAfterRuns)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char **argv)
{
    return qv_bench::run_with_ratios(argc, argv, "Peer time over ours (above 1: the summariser is faster):",
                                     {{"licence texts, summariser / Open Text Summarizer", "BM_SummarizerLicences",
                                       "BM_OtsLicences"}});
}
