// Rendering summaries out of a result filled by hand: the character limit and where it may
// cut, white space, ids sharing one result, weights and the readers' out-of-range answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/tables_2d.h"
#include "qvtcat/summarizer/summarizer_context.h"
#include "qvtcat/summarizer/summarizer_result.h"
#include "qvtcat/summarizer/summarizer_run.h"
#include "qvtest/qv_test_support.h"

namespace {

// One sentence as a test states it. start and end are character offsets in the source text and
// both are inclusive, so forty characters from the beginning are 0 and 39.
struct selected {
    std::string text;
    uint32_t start, end, weight;
};

// A result holding sentences at output positions 0.. and, per context row, the positions given.
struct filled_result {
    // Both objects exist before the constructor body runs, belong to this struct and are released
    // in its destructor.
    summarizer_result *result = init_summarizer_result();
    summarizer_context *context = init_summarizer_context();

    // Each entry of ids pairs the id a caller asks for with the output positions it shows. Several
    // ids may name the same position.
    filled_result(const std::vector<selected> &sentences, const std::vector<std::pair<int32_t, std::vector<uint32_t>>> &ids,
                  uint32_t limit = SUMMARIZER_NO_LIMIT)
    {
        for (size_t j = 0; j < sentences.size(); j++) {
            const selected &s = sentences[j];
            // Text, start, end and weight are parallel tables: the index j ties them together and
            // is also the position that the lists refer to.
            set_at_d_strings(result->texts, uint32_t(j), s.text.c_str());
            set_at_dl_tab(result->starts, uint32_t(j), int32_t(s.start));
            set_at_dl_tab(result->ends, uint32_t(j), int32_t(s.end));
            set_at_dl_tab(result->weights, uint32_t(j), int32_t(s.weight));
            // The forced weight stays out of the maximum because ordinary weights are scaled by
            // it. With a forced sentence and one of 49, max_weight is 49.
            if (s.weight != SUMMARIZER_FORCED_WEIGHT && s.weight > result->max_weight)
                result->max_weight = s.weight;
        }
        result->nb_sentences = uint32_t(sentences.size());
        for (size_t row = 0; row < ids.size(); row++) {
            // The lists row below is the loop index, so the context has to number its ids in this
            // same order: ids 1 and 2 take rows 0 and 1.
            set_char_length_summarizer_context(context, ids[row].first, limit, 0);
            const auto &positions = ids[row].second;
            // Column 0 holds the count and the positions follow from column 1, so {0, 2} is stored
            // as 2, 0, 2.
            set_at_dl2_tab(result->lists, uint32_t(row), 0, int32_t(positions.size()));
            for (size_t k = 0; k < positions.size(); k++)
                set_at_dl2_tab(result->lists, uint32_t(row), uint32_t(k + 1), int32_t(positions[k]));
        }
    }
    ~filled_result()
    {
        rm_summarizer_result(result, 0);
        rm_summarizer_context(context, 0);
    }
    std::vector<std::string> render(uint32_t id)
    {
        d_strings *out = init_d_strings(10);
        // Summarizer and engine are null: a result that is already filled needs just the context,
        // which maps the id to its row and carries the limit.
        uint32_t n = get_summary_at_summarizer_result(out, id, nullptr, context, nullptr, result);
        std::vector<std::string> got;
        for (uint32_t k = 0; k < n; k++)
            got.emplace_back(get_at_d_strings(nullptr, out, k));
        // The strings were copied into got above, so out can go before the return.
        rm_d_strings(out, 0);
        return got;
    }
};

using lines = std::vector<std::string>;

TEST(SummarizerResult, LimitKeepsWholeSentencesAndCutsTheLast)
{
    const std::string forty(40, 'a'), fifty(50, 'b');
    // The total stays below the limit: 40 characters and one between the sentences leave 19 of the
    // 60, and 18 of them are used.
    filled_result r({{forty, 0, 39, 10}, {fifty, 41, 90, 20}}, {{7, {0, 1}}}, 60);
    EXPECT_EQ(r.render(7), (lines{forty, std::string(18, 'b')}));  // 40 + 1 + 18 = 59
    // A limit of 0 sets no limit at all.
    filled_result none({{forty, 0, 39, 10}, {fifty, 41, 90, 20}}, {{7, {0, 1}}}, 0);
    EXPECT_EQ(none.render(7), (lines{forty, fifty}));
    // A sentence that would be cut down to nothing is left out.
    filled_result edge({{forty, 0, 39, 10}, {fifty, 41, 90, 20}}, {{7, {0, 1}}}, 41);
    // 40 + 1 already reaches the limit of 41, so no b fits.
    EXPECT_EQ(edge.render(7), (lines{forty}));
}

TEST(SummarizerResult, CutNeverSplitsANumberAndDropsATrailingHyphen)
{
    struct row {
        const char *text;
        // The number of characters that may be written. "They paid 1,000" is exactly 15 long, so
        // 15 keeps the number whole, while 13 ends inside it and drops all of it, leaving the
        // space before it.
        uint32_t budget;
        const char *want;
    };
    const row rows[] = {
        {"They paid 1,000 dollars", 12, "They paid "},   // cut at "1,|0"
        {"They paid 1,000 dollars", 11, "They paid "},   // cut at "1|,"
        {"They paid 1,000 dollars", 13, "They paid "},   // cut at "1,0|0"
        {"They paid 1,000 dollars", 15, "They paid 1,000"},
        {"A well-known case", 7, "A well"},            // cut right after the hyphen
        {"A well-known case", 6, "A wel"},             // cut at the hyphen moves back one
        {"A well-known case", 9, "A well-kn"},
        {"  Spaced \t\n out  text", 100, "Spaced out text"},
    };
    d_string *out = init_d_string(10);
    for (const row &r : rows) {
        // The same text comes back with several budgets, so the trace needs both to tell the rows
        // apart.
        SCOPED_TRACE(r.text + std::string(" @") + std::to_string(r.budget));
        uint32_t used = 0;
        // out is not cleared between rows, so the call has to replace the former text and not
        // append to it.
        int cut = render_sentence_summarizer_result(out, r.text, &used, r.budget);
        // The flag is compared with the raw length. The white space row shrinks from 21 to 15
        // characters, but its budget of 100 is above both, so it counts as uncut.
        EXPECT_EQ(cut, r.budget < strlen(r.text) ? 1 : 0);
        EXPECT_STREQ(get_buff_d_string(out), r.want);
    }
    free_d_string(out);
}

TEST(SummarizerResult, WhiteSpaceRunsKeepTheirFirstCharacter)
{
    d_string *out = init_d_string(10);
    uint32_t used = 0;
    // The leading run vanishes, the run that starts with a space becomes one space, and the run
    // that starts with a line end becomes one line end.
    render_sentence_summarizer_result(out, "   one \t two\n\n three", &used, 1000);
    EXPECT_STREQ(get_buff_d_string(out), "one two\nthree");
    free_d_string(out);
}

TEST(SummarizerResult, IdsSharingAResultRenderOnlyTheirSentences)
{
    // Both ids point into the same three stored sentences. Id 1 skips position 1, so a reader that
    // walked the texts instead of the id's row would give it one too many.
    filled_result r({{"First sentence.", 0, 14, 50}, {"Second one.", 16, 26, 30}, {"Third here.", 28, 38, 20}},
                    {{1, {0, 2}}, {2, {0, 1, 2}}});
    EXPECT_EQ(r.render(1), (lines{"First sentence.", "Third here."}));
    EXPECT_EQ(r.render(2), (lines{"First sentence.", "Second one.", "Third here."}));

    d_string *text = init_d_string(10);
    // The setting stays on for the calls below. It shows as the [start-end]: prefix here, while
    // the form read by get_sentences_summarizer_result still has none.
    set_with_pos_summarizer_context(r.context, 1);
    EXPECT_EQ(get_string_summarizer_result(text, 1, nullptr, r.context, nullptr, r.result), 2u);
    EXPECT_STREQ(get_buff_d_string(text), "[0-14]:First sentence.\n[28-38]:Third here.\n");
    EXPECT_EQ(get_sentences_summarizer_result(text, 1, nullptr, r.context, nullptr, r.result), 2u);
    // Compared by length, since a C string comparison would stop at the first nul. Each sentence
    // ends in a nul and one more closes the list: 15 + 1 + 11 + 1 + 1 = 29.
    EXPECT_EQ(std::string(get_buff_d_string(text), last_c_d_string(text)),
              std::string("First sentence.\0Third here.\0\0", 29));
    free_d_string(text);

    dl_tab *positions = init_dl_tab(4);
    df_tab *weights = init_df_tab(4);
    // The output strings are null: positions and weights can be asked for alone.
    EXPECT_EQ(get_summary_with_info_at_summarizer_result(nullptr, 1, positions, weights, nullptr, r.context, nullptr,
                                                         r.result),
              2u);
    // Sentence k of the summary has its start at 2k and its end at 2k + 1, so the second one is
    // read at 2 and 3.
    EXPECT_EQ(get_at_dl_tab(positions, 2), 28);
    EXPECT_EQ(get_at_dl_tab(positions, 3), 38);
    // Here weights are divided by the maximum itself: 50/50 and 20/50.
    EXPECT_FLOAT_EQ(get_pointer_df_tab(weights)[0], 1.0f);
    EXPECT_FLOAT_EQ(get_pointer_df_tab(weights)[1], 0.4f);
    free_dl_tab(positions);
    free_df_tab(weights);
    EXPECT_EQ(get_nb_sent_summarizer_result(1, r.context, r.result), 2u);
    EXPECT_EQ(get_nb_sent_summarizer_result(9, r.context, r.result), 0u);
}

TEST(SummarizerResult, UnknownIdIsReportedAndRendersNothing)
{
    filled_result r({{"First sentence.", 0, 14, 50}}, {{1, {0}}});
    // Has to exist before render is called, as the message is raised during that call.
    qv_test::ErrorRecorder errors;
    EXPECT_TRUE(r.render(5).empty());
    EXPECT_TRUE(errors.any_contains("Improper id.\n"));
}

TEST(SummarizerResult, SentenceWeightsAndInformation)
{
    filled_result r({{"Forced sentence.", 0, 15, SUMMARIZER_FORCED_WEIGHT}, {"Plain one.", 17, 26, 49}},
                    {{3, {0, 1}}});
    // A forced sentence answers this fixed value and not a ratio.
    EXPECT_FLOAT_EQ(get_sentence_weight_summarizer_result(3, 0, r.context, r.result), 100000000.0f);
    // This reader divides by the maximum plus one, 49 + 1, so an ordinary sentence stays below 1,
    // unlike the weights of get_summary_with_info_at_summarizer_result.
    EXPECT_FLOAT_EQ(get_sentence_weight_summarizer_result(3, 1, r.context, r.result), 49.0f / 50.0f);
    // The second argument counts within the id's own row. Id 3 has entries 0 and 1, so 2 is past
    // the end; id 4 is unknown. Both give 0.
    EXPECT_FLOAT_EQ(get_sentence_weight_summarizer_result(3, 2, r.context, r.result), 0.0f);
    EXPECT_FLOAT_EQ(get_sentence_weight_summarizer_result(4, 0, r.context, r.result), 0.0f);

    set_at_d_strings(r.result->infos, 1, "Imp: [x]");
    d_string *info = init_d_string(10);
    EXPECT_STREQ(get_sentence_info_summarizer_result(info, 3, 1, r.context, r.result), "Imp: [x]");
    EXPECT_EQ(get_sentence_info_summarizer_result(info, 3, 2, r.context, r.result), nullptr);
    EXPECT_EQ(get_sentence_info_summarizer_result(info, 8, 0, r.context, r.result), nullptr);
    free_d_string(info);

    // Started at 9 so that the zeros expected below must have been written by the call.
    uint32_t start = 9, end = 9, weight = 9;
    // The hand-filled result has no top sentences, so even index 0 is out of range.
    EXPECT_EQ(get_top_sentence_summarizer_result(&start, &end, &weight, 0, r.result), nullptr);
    EXPECT_EQ(start + end + weight, 0u);
    EXPECT_EQ(get_sent_pos_in_text_summarizer_result(&start, &end, 0, r.result), 0);
    EXPECT_EQ(get_para_pos_in_text_summarizer_result(&start, &end, 0, r.result), 0);
}

}  // namespace

namespace {

// Refused allocations while a result is made and while a summary is rendered: null or a
// complete result, never a crash or a leak, and rendering gives fewer sentences at worst.
TEST(SummarizerResult, RefusedAllocationsLeaveNothingBehind)
{
    qv_test::ErrorRecorder errors;  // memory errors raised on the way are recorded, not fatal
    // Refuses the first allocation, then the second and so on, until a round ends without a
    // refusal. The 400 just bounds the loop.
    for (uint64_t n = 1; n < 400; n++) {
        qv_test::FailNthAllocation fail(n);
        summarizer_result *result = init_summarizer_result();
        // May be handed null, when the refusal made init give up.
        rm_summarizer_result(result, 0);
        if (!fail.failed())
            break;
        // One refusal anywhere gives null, not a partly built result.
        EXPECT_EQ(result, nullptr);
    }
    // Built while no allocation is refused, then shared by all rounds below.
    filled_result r({{"First sentence here.", 0, 19, 50}, {"Second one there.", 21, 37, 30}}, {{1, {0, 1}}});
    for (uint64_t n = 1; n < 400; n++) {
        uint32_t rendered = 0;
        bool failed = false;
        {
            // The inner block ends the refusals before the expectations run; failed carries the
            // answer out.
            qv_test::FailNthAllocation fail(n);
            d_strings *out = init_d_strings(10);
            if (out != nullptr)
                rendered = get_summary_at_summarizer_result(out, 1, nullptr, r.context, nullptr, r.result);
            rm_d_strings(out, 0);
            failed = fail.failed();
        }
        EXPECT_LE(rendered, 2u);
        if (!failed) {
            // The round without a refusal must render both sentences, which also shows that the
            // earlier rounds left the shared result intact.
            EXPECT_EQ(rendered, 2u);
            break;
        }
    }
}

}  // namespace
