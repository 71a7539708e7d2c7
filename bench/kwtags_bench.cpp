// Keyword tags of a text (bytes per second), with the built-in rules and with a weights
// list, over words that a tagged-word tokenizer gives with their tags, so the figure is the
// tagger's scoring and selection, not a dictionary's segmentation. No Debian package picks
// keyword tags from part-of-speech tags: figures only.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "qvcjk/chinese/keyword_tags.h"
#include "qvcjk/tests/keyword_tags_support.h"

namespace {

// Paragraphs of sentences over a vocabulary of a few thousand words of several tags.
std::string sample_text(size_t words)
{
    const char *tags[] = {"NR", "N", "V", "ASCII", "NT,N", "A"};
    std::string text;
    for (size_t i = 0; i < words; i++) {
        text += (i % 3 == 0 ? "Word" : "word") + std::to_string((i * 7919) % 3000) + "/" + tags[i % 6];
        text += i % 97 == 96 ? "\n" : (i % 13 == 12 ? ". " : " ");
    }
    return text;
}

void BM_KeywordTags(benchmark::State &state)
{
    const std::string text = sample_text(static_cast<size_t>(state.range(0)));
    ctag *tagger = init_ctag();
    set_tokenizer_ctag(tagger, keyword_tags_support::tagged_word_tokenizer());
    if (state.range(1) != 0) {
        const char weights[] = "NR,50\nNT,20\nN,5\nASCII,2\nA,1\n";
        parse_tag_weight_ctag(tagger, weights, strlen(weights));
    }
    ctag_context *context = init_ctag_context();
    context->nb_tags = 20;
    ctag_engine *engine = init_ctag_engine();
    ctag_result *result = init_ctag_result();
    for (auto _ : state)
        benchmark::DoNotOptimize(compute_tags_ctag(result, text.c_str(), context, tagger, engine));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
    state.SetLabel(state.range(1) != 0 ? "weights" : "rules");
    free_ctag_result(result);
    free_ctag_engine(engine);
    free_ctag_context(context);
    free_ctag(tagger);
}
BENCHMARK(BM_KeywordTags)->Args({20000, 0})->Args({20000, 1});

}  // namespace
