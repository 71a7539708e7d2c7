// The word layer of the fact engine's lattice over 2,000 sentences of ten words each:
// morpho_lei from a dictionary of 3,000 wamerican words with two analyses each (one in
// five sentence words unknown), and tagging_lei from a rule-based tagger over the same
// words. Counters: sentences per second and lattice items per sentence. No Debian package
// builds this lattice (it is this system's own structure), so the figures stand alone.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_support.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvfs/alph/alph_dispatch.h"
#include "qvmrph/mdic/mdic.h"
#include "qvmrph/tests/mdic_word_codes.h"
#include "qvstd/temp_files.h"
#include "qvtag/hntagger/hntagger.h"
#include "qvtag/hntagger/hntagger_dic.h"
#include "qvtcat/lei/lei_d.h"
#include "qvtcat/lei/lei_words.h"
#include "qvtcat/tei/tei.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"
#include "zade/at_val.h"

namespace {

// Measures how fast the word layer of a lattice is built, once from a dictionary and once from a
// tagger. prepare() supplies 3750 plain words: the first 3000 go into the dictionary or tagger,
// and the last 750 are kept out as unknown words. Each benchmark then builds an engine, attaches
// its word source and hands run() the layer function to time. Sentences are made before the timed
// loop starts, and the engine is released last.
constexpr size_t kWords = 3000;
constexpr size_t kSentences = 2000;
constexpr size_t kWordsPerSentence = 10;

std::vector<std::string> lower_words()
{
    std::vector<std::string> words;
    for (const std::string &w : qv_bench::american_words()) {
        // Keeps words of at least two letters, all a to z, which drops capitals, apostrophes and
        // accented letters.
        bool plain = w.size() > 1;
        for (char c : w)
            plain = plain && c >= 'a' && c <= 'z';
        if (plain)
            words.push_back(w);
        // Stops at 3000 + 750 words. A shorter source list returns fewer, which prepare() turns
        // into a skipped benchmark.
        if (words.size() == kWords + kWords / 4)
            break;
    }
    return words;
}

// Every fifth word of a sentence is one the dictionary and the tagger do not know.
std::vector<std::string> sentences_of(const std::vector<std::string> &words)
{
    std::vector<std::string> out;
    size_t at = 0;
    for (size_t s = 0; s < kSentences; s++) {
        std::string text;
        for (size_t w = 0; w < kWordsPerSentence; w++) {
            // Positions 4 and 9 of a sentence take an unknown word. With at = 4 the index is 3000
            // + 4 = 3004, and with at = 5 it is 35. The step of 7 shares no factor with 3000, so
            // known words are spread over the whole list. The index never passes 3749, which is
            // why sentences need the full 3750 words.
            const size_t index = w % 5 == 4 ? kWords + (at % (kWords / 4)) : (at * 7) % kWords;
            text += (w > 0 ? " " : "") + words[index];
            at++;
        }
        out.push_back(text);
    }
    return out;
}

tokenizer_o *letters_tokenizer()
{
    return charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z]"));
}

lei *engine_of(tokenizer_o *tokenizer)
{
    lei *engine = init_lei();
    engine->tokenizer = tokenizer;
    add_count_tokenizer_o(tokenizer);
    engine->alphabet = init_default_alph_o(1000);
    add_count_alph_o(engine->alphabet);
    // The count taken here is paired with the rm_lei that ends each benchmark, on its failure
    // paths as well.
    engine->count++;
    return engine;
}

mdic *dictionary_of(const std::vector<std::string> &words)
{
    mdic_test::word_codes codes;
    // Codes run 1, 2, 3, 1 and so on, one for each of the three entries in the code file below.
    // Adding an entry means changing the modulus too.
    for (size_t i = 0; i < kWords; i++)
        codes.emplace_back(words[i], static_cast<uint32_t>(i % 3 + 1));
    return mdic_test::make_mdic(codes, mdic_test::code_file({"0:N,0:V", "0:A,1:N", "0:ADV"}));
}

// Writes one "word,tag" line per known word to a temporary file and builds the tagger's dictionary
// from it. Any failure returns null, which the caller reports.
hntagger *tagger_of(const std::vector<std::string> &words, tokenizer_o *tokenizer)
{
    static const char *const tags[] = {":NN", ":VB", ":JJ"};
    std::string lines;
    for (size_t i = 0; i < kWords; i++)
        lines += words[i] + "," + tags[i % 3] + "\n";
    // Stays in scope until the function returns, so the directory outlives the dictionary build
    // that reads from it.
    qv_tempdir_holder dir;
    if (dir.get() == nullptr)
        return nullptr;
    const std::string path = std::string(dir.get()) + "/dic.txt";
    FILE *out = fopen(path.c_str(), "w");
    if (out == nullptr)
        return nullptr;
    fwrite(lines.data(), 1, lines.size(), out);
    // Closing flushes the buffered lines, without which the build could read an incomplete file.
    fclose(out);
    at_val *options = init_at_val();
    set_info_at_val(options, "dic", path.c_str());
    hntagger_dic *dic = build_hntagger_dic(options, dir.get());
    rm_at_val(options, 0);
    if (dic == nullptr)
        return nullptr;
    hntagger *tagger = init_hntagger();
    tagger->dictionary = dic;
    set_tkzo_hntagger(tagger, tokenizer);
    return tagger;
}

// Builds the word layer of every sentence once per iteration.
void run(benchmark::State &state, lei *engine, int (*layer)(tei *, const lei *, lei_engine *),
         const std::vector<std::string> &sentences)
{
    lei_engine *scratch = init_lei_engine();
    uint64_t items = 0;
    for (auto _ : state) {
        // Reset on every pass, so the counter below divides the items of one pass by 2000
        // sentences and does not grow with the number of iterations.
        items = 0;
        for (const std::string &s : sentences) {
            // One lattice in the scratch engine serves all sentences, so its text must be set
            // before the layer runs.
            set_string_tei(scratch->lattice, s.c_str());
            layer(scratch->lattice, engine, scratch);
            items += scratch->lattice->nb_items;
        }
    }
    state.counters["sentences_per_s"] = benchmark::Counter(static_cast<double>(state.iterations() * sentences.size()),
                                                           benchmark::Counter::kIsRate);
    state.counters["items_per_sentence"] = static_cast<double>(items) / static_cast<double>(sentences.size());
    // The lattice release needs the scratch engine, and freeing that needs the engine, so the
    // caller frees the engine only after this function.
    release_tei(scratch->lattice, scratch);
    rm_lei_engine(scratch, engine, 0);
}

// On false the skip message is already set, and the caller has only to return before creating
// anything.
bool prepare(benchmark::State &state, std::vector<std::string> *words)
{
    register_qvfs_kinds();
    *words = lower_words();
    if (words->size() < kWords + kWords / 4) {
        state.SkipWithError("wamerican is not installed");
        return false;
    }
    return true;
}

void BM_DictionaryLayer(benchmark::State &state)
{
    std::vector<std::string> words;
    if (!prepare(state, &words))
        return;
    lei *engine = engine_of(letters_tokenizer());
    engine->mdic = dictionary_of(words);
    if (engine->mdic == nullptr) {
        state.SkipWithError("the dictionary build failed");
        rm_lei(engine, 0);
        return;
    }
    // Raised only after the null test, since it writes through the pointer. No line here frees the
    // dictionary separately from the engine.
    engine->mdic->count++;
    run(state, engine, morpho_lei, sentences_of(words));
    rm_lei(engine, 0);
}
BENCHMARK(BM_DictionaryLayer)->Unit(benchmark::kMillisecond);

void BM_TaggerLayer(benchmark::State &state)
{
    std::vector<std::string> words;
    if (!prepare(state, &words))
        return;
    // Kept in a local because the engine and the tagger are given the same tokenizer, so both
    // split the sentences alike.
    tokenizer_o *tokenizer = letters_tokenizer();
    lei *engine = engine_of(tokenizer);
    engine->hntagger = tagger_of(words, tokenizer);
    if (engine->hntagger == nullptr) {
        state.SkipWithError("the tagger build failed");
        rm_lei(engine, 0);
        return;
    }
    engine->hntagger->count++;
    run(state, engine, tagging_lei, sentences_of(words));
    rm_lei(engine, 0);
}
BENCHMARK(BM_TaggerLayer)->Unit(benchmark::kMillisecond);

}  // namespace
