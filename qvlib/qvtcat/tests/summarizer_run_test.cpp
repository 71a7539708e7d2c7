// The pickers of a summary run over small hand-made documents: weights, special codes and
// paragraphs given directly, the sentence tests those of the special codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "qvstd/dl_tab.h"
#include "qvtcat/summarizer/summarizer_run.h"
#include "qvtcat/summarizer/summarizer_special.h"
#include "zade/keyed_heaps.h"

namespace {

constexpr uint32_t kForced = SUMMARIZER_FORCED_WEIGHT;
constexpr uint32_t kExcluded = SUMMARIZER_EXCLUDED_WEIGHT;

struct doc {
    std::vector<uint32_t> weights;
    std::vector<std::vector<int32_t>> codes;             // per sentence, may be shorter
    std::vector<std::pair<uint32_t, uint32_t>> paragraphs;  // empty: one paragraph over all
};

// The sentence tests of the special codes, over the document's own code lists.
int code_test(const void *tests, int test, uint32_t sentence)
{
    const doc &d = *static_cast<const doc *>(tests);
    if (sentence >= d.codes.size() || d.codes[sentence].empty())
        return check_sent_state_codes_summarizer(test, sentence, nullptr, 0);
    const std::vector<int32_t> &c = d.codes[sentence];
    return check_sent_state_codes_summarizer(test, sentence, c.data(), uint32_t(c.size()));
}

std::vector<uint32_t> select(const doc &d, uint32_t N)
{
    dl_tab *weights = init_dl_tab(uint32_t(d.weights.size()));
    for (size_t i = 0; i < d.weights.size(); i++)
        set_at_dl_tab(weights, uint32_t(i), int32_t(d.weights[i]));
    auto paragraphs = d.paragraphs;
    if (paragraphs.empty())
        paragraphs.emplace_back(0, d.weights.empty() ? 0 : uint32_t(d.weights.size() - 1));
    dl_tab *table = init_dl_tab(uint32_t(2 * paragraphs.size() + 2));
    uint32_t at = 0;
    for (auto [first, last] : paragraphs) {
        set_at_dl_tab(table, at++, int32_t(first));
        set_at_dl_tab(table, at++, int32_t(last));
    }
    set_at_dl_tab(table, at++, SUMMARIZER_PARAGRAPH_END);
    set_at_dl_tab(table, at++, SUMMARIZER_PARAGRAPH_END);
    summarizer_pick_view view{};
    view.nb_sentences = uint32_t(d.weights.size());
    view.weights = weights;
    view.paragraphs = table;
    view.nb_paragraphs = uint32_t(paragraphs.size());
    view.weight_margin = SUMMARIZER_WEIGHT_MARGIN;
    view.test = code_test;
    view.tests = &d;
    view.selection = init_dl_tab(100);
    view.heap = init_max_long_info_heap(1000);
    const uint32_t n = select_sentences_summarizer(&view, N);
    std::vector<uint32_t> got;
    for (uint32_t i = 0; i < n; i++)
        got.push_back(uint32_t(get_at_dl_tab(view.selection, i)));
    free_dl_tab(weights);
    free_dl_tab(table);
    free_dl_tab(view.selection);
    rm_long_info_heap(view.heap, 0);
    return got;
}

using picks = std::vector<uint32_t>;

TEST(SummarizerRun, NoSentenceAskedSelectsNothing)
{
    doc d{{kForced, 50, 40}, {{6}}, {}};
    EXPECT_TRUE(select(d, 0).empty());
    EXPECT_TRUE(select(doc{}, 3).empty());
}

TEST(SummarizerRun, ForcedSentencesComeFirstInDocumentOrderUpToN)
{
    // Forced by codes 6 and 7 whatever their weights; a code 7 that is also excluded is not forced.
    doc d{{90, 1, 80, 2, 3, 70}, {{}, {6}, {}, {7}, {7, 9}, {}}, {}};
    EXPECT_EQ(select(d, 1), (picks{1}));
    EXPECT_EQ(select(d, 2), (picks{1, 3}));
    EXPECT_EQ(select(d, 3), (picks{1, 3, 0}));
}

TEST(SummarizerRun, FirstParagraphLeadAgainstItsBestSentence)
{
    struct row {
        const char *what;
        std::vector<uint32_t> weights;
        picks want;
    };
    const std::vector<row> rows = {
        {"first of 30 stands even before a much heavier one", {30, 5, 90, 4}, {0, 2, 1}},
        {"first of 20 gives way to a later 60", {20, 5, 60, 4}, {2, 0}},
        {"first of 20 keeps its place against a later 59", {20, 5, 59, 4}, {0, 2, 1}},
        {"a heavier first than the rest is the only lead", {25, 5, 10, 4}, {0, 2, 1}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        doc d{r.weights, {}, {}};
        EXPECT_EQ(select(d, 2), picks(r.want.begin(), r.want.begin() + 2));
    }
}

TEST(SummarizerRun, BestSentenceThatCannotStandBringsItsPredecessors)
{
    // Best of paragraph 0 is sentence 3 (code 4: not free-standing past sentence 0).
    doc lean{{10, 5, 6, 90, 4}, {{}, {}, {}, {4}}, {}};
    EXPECT_EQ(select(lean, 3), (picks{2, 3, 0}));
    // Its predecessor leans too (code 3), so the one before that comes as well.
    doc chain{{10, 5, 6, 90, 4}, {{}, {}, {3}, {4}}, {}};
    EXPECT_EQ(select(chain, 3), (picks{1, 2, 3}));
    // A free-standing best brings a continuation after it.
    doc cont{{10, 5, 90, 6, 4}, {{}, {}, {}, {3}}, {}};
    EXPECT_EQ(select(cont, 2), (picks{2, 3}));
}

TEST(SummarizerRun, LeadSentencesBringTheirContinuations)
{
    // Paragraph 0 is sentences 0-1; sentence 3 is a lead (code 1) followed by two continuations.
    doc d{{60, 5, 1, 2, 3, 4, 50}, {{}, {}, {}, {1}, {3}, {10}, {}}, {{0, 1}, {2, 6}}};
    EXPECT_EQ(select(d, 4), (picks{0, 3, 4, 5}));
    EXPECT_EQ(select(d, 2), (picks{0, 3}));
}

TEST(SummarizerRun, SecondParagraphOpeningAndBest)
{
    std::vector<std::pair<uint32_t, uint32_t>> two = {{0, 1}, {2, 5}};
    // Opening of 10 or more with no much heavier sentence: taken, and the best after it.
    EXPECT_EQ(select(doc{{50, 1, 10, 2, 45, 3}, {}, two}, 3), (picks{0, 2, 4}));
    // Opening below 10: only the best.
    EXPECT_EQ(select(doc{{50, 1, 9, 2, 45, 3}, {}, two}, 2), (picks{0, 4}));
    // A much heavier sentence later: the opening is left to the weight order.
    EXPECT_EQ(select(doc{{50, 1, 10, 2, 60, 3}, {}, two}, 3), (picks{0, 4, 2}));
}

TEST(SummarizerRun, WeightOrderTakesALeaningSentenceOnlyWithItsPredecessor)
{
    // Sentence 0 stands on its weight; the heaviest of the rest, 3, opens paragraph 1 with code 3
    // (a continuation that cannot stand), so the weight order meets it first.
    doc d{{30, 1, 2, 80, 5, 7}, {{}, {}, {}, {3}}, {{0, 2}, {3, 5}}};
    EXPECT_EQ(select(d, 4), (picks{0, 2, 3, 5}));  // places left: 3 comes with 2
    EXPECT_EQ(select(d, 3), (picks{0, 2, 3}));
    EXPECT_EQ(select(d, 2), (picks{0, 5}));        // one place left: 3 is passed over
}

TEST(SummarizerRun, ExcludedSentenceRanksLowestInEveryPicker)
{
    // Stored -1 is the largest unsigned weight: it must not be the best of paragraph 0 and
    // keep sentence 1 out, nor be the first of the weight order.
    doc first_par{{20, 70, kExcluded, 4}, {{}, {}, {8}}, {}};
    EXPECT_EQ(select(first_par, 2), (picks{1, 0}));
    EXPECT_EQ(select(first_par, 4), (picks{1, 0, 3}));

    doc second_par{{50, 1, 20, kExcluded, 30}, {{}, {}, {}, {9}}, {{0, 1}, {2, 4}}};
    EXPECT_EQ(select(second_par, 3), (picks{0, 2, 4}));

    // An excluded opening of the first paragraph does not count as a heavy first sentence.
    doc opening{{kExcluded, 20, 25}, {{8}}, {}};
    EXPECT_EQ(select(opening, 3), (picks{2, 1}));
}

TEST(SummarizerRun, SelectionNeverRepeatsASentence)
{
    doc d{{kForced, 30, 20}, {{6}, {1}, {10}}, {}};
    EXPECT_EQ(select(d, 10), (picks{0, 1, 2}));
}

}  // namespace

// The incremental picker over a working state of three paragraphs.
#include "qvtcat/summarizer/summarizer_engine.h"

namespace {

std::vector<uint32_t> picked_one_by_one(const std::vector<uint32_t> &weights,
                                        const std::vector<std::pair<uint32_t, uint32_t>> &paragraphs)
{
    summarizer_internal *state = init_summarizer_internal();
    summarizer_engine *engine = init_summarizer_engine();
    state->nb_sentences = uint32_t(weights.size());
    for (size_t i = 0; i < weights.size(); i++)
        set_at_dl_tab(state->sentence_weights, uint32_t(i), int32_t(weights[i]));
    uint32_t at = 0;
    for (auto [first, last] : paragraphs) {
        set_at_dl_tab(state->paragraphs, at++, int32_t(first));
        set_at_dl_tab(state->paragraphs, at++, int32_t(last));
    }
    set_at_dl_tab(state->paragraphs, at++, SUMMARIZER_PARAGRAPH_END);
    set_at_dl_tab(state->paragraphs, at++, SUMMARIZER_PARAGRAPH_END);
    state->nb_paragraphs = uint32_t(paragraphs.size());
    std::vector<uint32_t> got;
    for (uint32_t s = find_first_sentence_summarizer(state, engine); s != QV_NONE && got.size() < 20;
         s = find_next_sentence_summarizer(state, engine))
        got.push_back(s);
    rm_summarizer_engine(engine, 0);
    rm_summarizer_internal(state, 0);
    return got;
}

TEST(SummarizerRun, IncrementalPickerWalksTheLeadParagraphsThenTheWeights)
{
    const std::vector<std::pair<uint32_t, uint32_t>> three = {{0, 3}, {4, 6}, {7, 9}};
    // Paragraph 0 from sentence 0, skipping what falls 20 or more below the last (20 after 50);
    // paragraph 1 opens on its best (40 more than its first) and drops 30 after 60; then
    // paragraph 2 by weight, the excluded one last.
    EXPECT_EQ(picked_one_by_one({50, 20, 45, 31, 10, 60, 30, 5, kExcluded, 9}, three),
              (picks{0, 2, 3, 5, 9, 7, 8}));
    // A paragraph-0 sentence 40 heavier than the first is the first answer.
    EXPECT_EQ(picked_one_by_one({10, 60, 45, 20, 30}, {{0, 3}, {4, 4}}), (picks{1, 2, 4}));
    EXPECT_EQ(picked_one_by_one({}, {{0, 0}}), (picks{}));
}

}  // namespace
