// Grammar-rule tagging to its fixpoint over 500 sentences of 5, 10 and 20 words: a
// dictionary of 3,000 made-up words with one or two analyses each, and a grammar of six
// rules (two adding phrase items over tag pairs, one matching over those new items, three
// weighting tags). The printed working goes to a sink that drops it. Counters: sentences
// per second and lattice items per sentence. No Debian package tags over this lattice (it
// is this system's own structure), so the figures stand alone.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "qvfs/algo/qvfs_kinds.h"
#include "qvmrph/mdic/mdic.h"
#include "qvmrph/tests/mdic_word_codes.h"
#include "qvstd/qv_diag.h"
#include "qvtcat/lei/lei_d.h"
#include "qvtcat/lei/lei_gram.h"
#include "qvtcat/lei/lei_tag.h"
#include "qvtcat/tei/tei.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

constexpr size_t kWords = 3000;
constexpr size_t kSentences = 500;

std::string word_of(size_t n)
{
    std::string w = "w";
    do {
        w += static_cast<char>('a' + n % 26);
        n /= 26;
    } while (n > 0);
    return w;
}

std::vector<std::string> sentences_of(size_t words_per_sentence)
{
    std::vector<std::string> out;
    size_t at = 0;
    for (size_t s = 0; s < kSentences; s++) {
        std::string text;
        for (size_t w = 0; w < words_per_sentence; w++, at++)
            text += (w > 0 ? " " : "") + word_of((at * 7) % kWords);
        out.push_back(text);
    }
    return out;
}

lei *engine_of()
{
    struct element {
        const char *input, *output;
        int32_t op, weight;
    };
    const std::vector<std::vector<element>> rules = {
        {{":A", "NP", LEI_OP_OPEN_ADD, 2}, {":N", "", LEI_OP_CLOSE_ADD, 0}},
        {{":N", "NP", LEI_OP_OPEN_ADD, 1}, {":N", "", LEI_OP_CLOSE_ADD, 0}},
        {{":ADV", "", LEI_OP_ADDW, 1}, {":V", "", LEI_OP_ADDW, 2}},
        {{":A", "", LEI_OP_OPEN_ADDW, 1}, {":N", "", LEI_OP_CLOSE_ADDW, 1}},
        {{"NP", "", 0, 0}, {":V", "", LEI_OP_ADDW, 3}},
        {{":V", "", LEI_OP_ADDW, 1}, {":A", "", LEI_OP_ADDW, 1}},
    };
    lei_gram *gram = init_lei_gram();
    for (const auto &rule : rules) {
        for (const element &e : rule)
            add_elt_lei_gram(gram, e.input, e.output, e.op, e.weight);
        close_lei_rule(gram, nullptr);
    }
    lei *engine = lei_gram_to_lei(gram);
    rm_lei_gram(gram, 0);
    if (engine == nullptr)
        return nullptr;
    engine->count++;
    engine->tokenizer = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z]"));
    add_count_tokenizer_o(engine->tokenizer);
    mdic_test::word_codes codes;
    for (size_t i = 0; i < kWords; i++)
        codes.emplace_back(word_of(i), static_cast<uint32_t>(i % 3 + 1));
    engine->mdic = mdic_test::make_mdic(codes, mdic_test::code_file({"0:N,0:V", "0:A,1:N", "0:ADV"}));
    if (engine->mdic != nullptr)
        engine->mdic->count++;
    return engine;
}

void BM_TagToFixpoint(benchmark::State &state)
{
    register_qvfs_kinds();
    lei *engine = engine_of();
    if (engine == nullptr || engine->mdic == nullptr) {
        state.SkipWithError("the engine build failed");
        rm_lei(engine, 0);
        return;
    }
    const qv_diag_sink previous = get_qv_diag_sink();
    set_qv_diag_sink([](uint32_t, const char *, size_t) {});
    const std::vector<std::string> sentences = sentences_of(static_cast<size_t>(state.range(0)));
    lei_engine *scratch = init_lei_engine();
    uint64_t items = 0;
    for (auto _ : state) {
        items = 0;
        for (const std::string &s : sentences) {
            set_string_tei(scratch->lattice, s.c_str());
            tag_lei(scratch->lattice, engine, scratch);
            items += scratch->lattice->nb_items;
        }
    }
    set_qv_diag_sink(previous);
    state.counters["sentences_per_s"] = benchmark::Counter(static_cast<double>(state.iterations() * sentences.size()),
                                                           benchmark::Counter::kIsRate);
    state.counters["items_per_sentence"] = static_cast<double>(items) / static_cast<double>(sentences.size());
    release_tei(scratch->lattice, scratch);
    rm_lei_engine(scratch, engine, 0);
    rm_lei(engine, 0);
}
BENCHMARK(BM_TagToFixpoint)->Arg(5)->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond);

}  // namespace
