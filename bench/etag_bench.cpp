// Keyword tags with a warm engine: documents/s and MB/s of compute_tags_etag over about 4 KB
// of wamerican words in paragraphs, with a dictionary of the list's lower-case words as nouns
// and a word-list extractor of 1,000 of them as concepts. The reference printed beside it is
// concept extraction alone over the same sentences: what the tagger adds is its word lookups
// and scoring. No packaged library picks keyword tags by tag weights and paragraphs to
// compare with: figures only.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "counting_alloc.h"
#include "qvfs/algo/at_l13_dict.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvltk/sentence_tkzo.h"
#include "qvltk/tokenizer_o_2.h"
#include "qvmrph/mdic/mdic.h"
#include "qvmrph/mdic/mdic_builder.h"
#include "qvtcat/concepts/concepts.h"
#include "qvtcat/concepts/concepts_context.h"
#include "qvtcat/concepts/concepts_engine.h"
#include "qvtcat/concepts/concepts_extract.h"
#include "qvtcat/etag/etag.h"
#include "qvtcat/etag/etag_compute.h"
#include "qvtcat/tests/concepts_word_list.h"
#include "qvtkzo/qvtkzo_kinds.h"

namespace {

// One word list feeds everything here: the noun dictionary, the concept list and the document are
// all made from the sorted lower-case words. The setup constructor joins the parts into a tagger,
// and shared() builds that setup on first use for both benchmarks. Each benchmark checks the ready
// flag first and skips with an error when a part is missing. Both report through the same function
// over the same text, which makes their figures comparable.
std::vector<std::string> lower_words()
{
    std::vector<std::string> words;
    for (const std::string &w : qv_bench::american_words())
        if (w.size() >= 2 && w.find_first_not_of("abcdefghijklmnopqrstuvwxyz") == std::string::npos)
            words.push_back(w);
    // unique removes only neighbouring duplicates, so the sort has to come first.
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());
    return words;
}

// Writes one line per word, such as "apple,0", and turns the list into an automaton and then a
// dictionary. The 0 after each word corresponds to the "0:N" line of the code list. Returns null
// when the list cannot be opened or no automaton results.
mdic *noun_dictionary(const std::vector<std::string> &words)
{
    std::string list;
    for (const std::string &w : words)
        list += w + ",0\n";
    // The stream reads directly from the string's memory, so list must stay alive and unchanged
    // until fclose.
    FILE *in = fmemopen(list.data(), list.size(), "r");
    at_l13 *a = in != nullptr ? lst_atl13(in, 1, ',', static_cast<uint32_t>(words.size() + 1)) : nullptr;
    if (in != nullptr)
        fclose(in);
    fso *f = a != nullptr ? at_l13_to_fsobject(a) : nullptr;
    if (f == nullptr)
        return nullptr;
    std::string codes = "1\n100\n0:N\n";
    FILE *code_file = fmemopen(codes.data(), codes.size(), "r");
    mdic *md = mk_mdic_from_fso(f, code_file, nullptr);
    fclose(code_file);
    return md;
}

// Ten paragraphs of about 400 bytes, sentences of about twelve words.
std::string document(const std::vector<std::string> &words)
{
    // The fixed seed draws the same document for the same word list, so runs can be compared.
    std::mt19937 random(11);
    std::string text;
    for (int p = 0; p < 10; p++) {
        // Length is measured from the start of the paragraph and tested before each word, so a
        // paragraph ends at the first word that brings it to 400 bytes or more and is never cut
        // inside a word.
        for (size_t start = text.size(); text.size() - start < 400;) {
            text += words[random() % std::min<size_t>(words.size(), 3000)];
            // "!" follows one word in twelve on average and is the mark that setup gives to the
            // sentence tokenizer. Changing one means changing the other.
            text += random() % 12 == 0 ? "! " : " ";
        }
        text += "\n";
    }
    return text;
}

// Members are initialised in the order they are declared, so words must stay above text, which is
// generated from it.
struct setup {
    std::vector<std::string> words = lower_words();
    etag *tagger = init_etag();
    std::string text = document(words);
    bool ready = false;
    setup()
    {
        register_qvfs_kinds();
        register_qvtkzo_kinds();
        // Takes indexes 0, 3, 6 up to 2997, which is 1000 entries from a full list. The document
        // draws from the same first 3000 words, so about a third of its words are concepts.
        std::vector<concepts_word_list::list_entry> list;
        for (size_t i = 0; i < words.size() && i < 3000; i += 3)
            list.push_back({"TERM", words[i]});
        concepts *extractor = concepts_word_list::build_list_concepts(list);
        mdic *md = noun_dictionary(words);
        set_tokenizer_etag(tagger, regset_to_tokenizer_o("[A-Za-z0-9]"));
        set_sent_tkzo_etag(tagger, build_from_config_str_sentence_tkzo("!", nullptr));
        set_mdic_etag(tagger, md);
        set_concepts_etag(tagger, extractor);
        rm_concepts(extractor, 0);
        ready = tagger != nullptr && tagger->tokenizer != nullptr && tagger->sentence_tokenizer != nullptr &&
                md != nullptr && extractor != nullptr;
    }
};

setup &shared()
{
    static setup s;
    return s;
}

// kIsRate divides each value by the measured time. For example, 1000 calls on 4000 bytes make 4
// MB, which over 2 seconds gives 500 docs/s and 2 MB/s.
void report(benchmark::State &state, size_t bytes)
{
    const double calls = static_cast<double>(state.iterations());
    state.counters["docs/s"] = benchmark::Counter(calls, benchmark::Counter::kIsRate);
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(bytes) * calls / 1e6, benchmark::Counter::kIsRate);
}

void BM_compute_tags(benchmark::State &state)
{
    setup &s = shared();
    if (!s.ready) {
        state.SkipWithError("the tagger could not be built");
        return;
    }
    etag_engine *engine = init_etag_engine();
    etag_result *result = init_etag_result();
    const auto maximum = static_cast<uint32_t>(state.range(0));
    // This untimed call lets the engine and result grow to the size the document needs, so the
    // allocations counted below are those of repeated calls only.
    compute_tags_etag(result, s.text.c_str(), maximum, s.tagger, engine);
    qv_bench::start_counting_allocations();
    for (auto _ : state)
        benchmark::DoNotOptimize(compute_tags_etag(result, s.text.c_str(), maximum, s.tagger, engine));
    qv_bench::stop_counting_allocations(state, "allocs/call");
    report(state, s.text.size());
    free_etag_result(result);
    free_etag_engine(engine);
}

// The reference: the extractor alone over each paragraph.
void BM_concepts_alone(benchmark::State &state)
{
    setup &s = shared();
    if (!s.ready) {
        state.SkipWithError("the tagger could not be built");
        return;
    }
    std::vector<std::string> paragraphs;
    // Cuts the text at its newlines and leaves them out. The document ends with a newline, so the
    // last paragraph is not lost.
    for (size_t at = 0, nl; (nl = s.text.find('\n', at)) != std::string::npos; at = nl + 1)
        paragraphs.push_back(s.text.substr(at, nl - at));
    concepts_context *options = get_saved_concepts_context(s.tagger->extractor);
    concepts_engine *engine = init_concepts_engine();
    concepts_result *result = init_concepts_result(s.tagger->extractor);
    // One iteration covers all paragraphs, that is one document, which gives docs/s the same
    // meaning as in BM_compute_tags.
    for (auto _ : state)
        for (const std::string &p : paragraphs)
            benchmark::DoNotOptimize(extract_concepts(result, p.c_str(), s.tagger->extractor, options, engine));
    // The size is that of the whole text, including the newlines the extractor did not receive, to
    // keep the same base as the tagger's MB/s.
    report(state, s.text.size());
    rm_concepts_result(result, 0);
    rm_concepts_engine(engine, 0);
    rm_concepts_context(options, 0);
}

BENCHMARK(BM_compute_tags)->Arg(10)->Arg(1000);
BENCHMARK(BM_concepts_alone);

}  // namespace
