// Keyword tags of a text (bytes per second), with the built-in rules and with a weights
// list, over words that a tagged-word tokenizer gives with their tags, so the figure is the
// tagger's scoring and selection, not a dictionary's segmentation. No Debian package picks
// keyword tags from part-of-speech tags; what a user would write instead is a plain word
// count in a std::unordered_map with a partial sort. On a text of capitalised words, each
// at most once per line, the rules score 1000 per line reached, so both sides must name
// the same top words: that is checked before timing, and the time ratio printed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "bench_support.h"
#include "qvcjk/chinese/keyword_tags.h"
#include "qvcjk/tests/keyword_tags_support.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"

namespace {

constexpr int32_t kWanted = 20;

using Ranked = std::vector<std::pair<std::string, int32_t>>;

// Paragraphs of sentences over a vocabulary of a few thousand words of several tags.
std::string mixed_text(size_t words)
{
    const char *tags[] = {"NR", "N", "V", "ASCII", "NT,N", "A"};
    std::string text;
    for (size_t i = 0; i < words; i++) {
        text += (i % 3 == 0 ? "Word" : "word") + std::to_string((i * 7919) % 3000) + "/" + tags[i % 6];
        text += i % 97 == 96 ? "\n" : (i % 13 == 12 ? ". " : " ");
    }
    return text;
}

// Lines of twelve distinct capitalised ASCII words, common words far more often than rare
// ones, so a word's rule score is 1000 times the number of lines holding it.
std::string counted_text(size_t words)
{
    std::string text;
    uint64_t seed = 12345;
    std::unordered_set<uint32_t> line;
    for (size_t i = 0; i < words; i++) {
        uint32_t w = 0;
        do {
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            const uint32_t r = static_cast<uint32_t>(seed >> 33) % 3000;
            w = r * r / 3000;   // skewed towards small numbers
        } while (!line.insert(w).second);
        text += "Word" + std::to_string(w) + "/ASCII";
        text += line.size() == 12 ? "\n" : " ";
        if (line.size() == 12)
            line.clear();
    }
    return text;
}

struct Tagging {
    ctag *tagger = init_ctag();
    ctag_context *context = init_ctag_context();
    ctag_engine *engine = init_ctag_engine();
    ctag_result *result = init_ctag_result();
    explicit Tagging(bool weighted)
    {
        set_tokenizer_ctag(tagger, keyword_tags_support::tagged_word_tokenizer());
        if (weighted) {
            const char weights[] = "NR,50\nNT,20\nN,5\nASCII,2\nA,1\n";
            parse_tag_weight_ctag(tagger, weights, strlen(weights));
        }
        context->nb_tags = kWanted;
    }
    ~Tagging()
    {
        free_ctag_result(result);
        free_ctag_engine(engine);
        free_ctag_context(context);
        free_ctag(tagger);
    }
    uint32_t run(const std::string &text) { return compute_tags_ctag(result, text.c_str(), context, tagger, engine); }
    Ranked ranked(int32_t divisor) const
    {
        Ranked out;
        for (uint32_t i = 0; i < result->count; i++)
            out.emplace_back(get_at_d_strings(nullptr, result->words, i), get_at_dl_tab(result->scores, i) / divisor);
        return out;
    }
};

// The plain side: words between blanks, the tag after '/' dropped, counted, best first.
Ranked frequency_top(const std::string &text, std::unordered_map<std::string_view, int32_t> &counts)
{
    counts.clear();
    const char *p = text.data();
    const char *end = p + text.size();
    while (p < end) {
        while (p < end && (*p == ' ' || *p == '\n'))
            p++;
        const char *start = p;
        while (p < end && *p != ' ' && *p != '\n')
            p++;
        if (p == start)
            break;
        const void *slash = memchr(start, '/', static_cast<size_t>(p - start));
        const char *word_end = slash != nullptr ? static_cast<const char *>(slash) : p;
        counts[std::string_view(start, static_cast<size_t>(word_end - start))]++;
    }
    std::vector<std::pair<std::string_view, int32_t>> all(counts.begin(), counts.end());
    const size_t n = std::min<size_t>(kWanted, all.size());
    std::partial_sort(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(n), all.end(),
                      [](const auto &a, const auto &b) { return a.second != b.second ? a.second > b.second : a.first < b.first; });
    Ranked out;
    for (size_t i = 0; i < n; i++)
        out.emplace_back(std::string(all[i].first), all[i].second);
    return out;
}

void BM_KeywordTags(benchmark::State &state)
{
    const std::string text = mixed_text(static_cast<size_t>(state.range(0)));
    Tagging tagging(state.range(1) != 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(tagging.run(text));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
    state.SetLabel(state.range(1) != 0 ? "weights" : "rules");
}
BENCHMARK(BM_KeywordTags)->Args({20000, 0})->Args({20000, 1});

void BM_KeywordTagsCounted(benchmark::State &state)
{
    const std::string text = counted_text(20000);
    Tagging tagging(false);
    std::unordered_map<std::string_view, int32_t> counts;
    tagging.run(text);
    if (tagging.ranked(1000) != frequency_top(text, counts)) {
        state.SkipWithError("the keyword tags differ from the word counts");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(tagging.run(text));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_KeywordTagsCounted);

void BM_UnorderedMapCount(benchmark::State &state)
{
    const std::string text = counted_text(20000);
    std::unordered_map<std::string_view, int32_t> counts;
    for (auto _ : state)
        benchmark::DoNotOptimize(frequency_top(text, counts).size());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_UnorderedMapCount);

}  // namespace

int main(int argc, char **argv)
{
    return qv_bench::run_with_ratios(argc, argv, "word-count time / ours (higher: ours faster)",
                                     {{"top 20 words of 20000 capitalised words", "BM_KeywordTagsCounted",
                                       "BM_UnorderedMapCount"}});
}
