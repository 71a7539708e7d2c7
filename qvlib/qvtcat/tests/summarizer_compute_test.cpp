// Whole summary runs over a small English summariser: several summaries of one document
// from one selection, paragraph summaries, keywords, and forced and excluded sentences.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "qvstd/dl_tab.h"
#include "qvstd/tables_2d.h"
#include "qvtcat/summarizer/summarizer_state.h"
#include "qvtcat/tests/summarizer_run_fixture.h"

namespace {

using namespace summarizer_run_test;

struct run {
    summarizer_context *context = init_summarizer_context();
    summarizer_engine *engine = init_summarizer_engine();
    summarizer_input plain{};  // plain text as it is given: all a run reads of an input
    summarizer_input *input = &plain;
    summarizer_result *result = init_summarizer_result();

    run() {}
    ~run()
    {
        rm_summarizer_result(result, 0);
        free_d_string(plain.text);
        rm_summarizer_engine(engine, 0);
        rm_summarizer_context(context, 0);
    }
    void compute(summarizer *sum, const std::string &text)
    {
        free_d_string(plain.text);
        plain.text = strdup_d_string(text.c_str());
        EXPECT_EQ(compute_summarizer(result, input, sum, context, engine, 1, 0), 1);
    }
    std::vector<uint32_t> positions_of(uint32_t row) const
    {
        std::vector<uint32_t> got;
        uint32_t n = uint32_t(get_at_dl2_tab(result->lists, row, 0));
        for (uint32_t k = 0; k < n; k++)
            got.push_back(uint32_t(get_at_dl_tab(result->sentence_ids, uint32_t(get_at_dl2_tab(result->lists, row, k + 1)))));
        return got;
    }
};

TEST(SummarizerCompute, ShortSummaryIsTheFirstChosenPartOfTheLongOne)
{
    english_summarizer english;
    run r;
    set_sent_length_summarizer_context(r.context, 2, 2);
    set_sent_length_summarizer_context(r.context, 5, 5);
    r.compute(&english.sum, thirty_sentences());
    ASSERT_EQ(r.result->state->nb_sentences, 30u);
    EXPECT_EQ(r.result->state->nb_paragraphs, 3u);
    ASSERT_EQ(r.result->nb_sentences, 5u);

    const std::vector<uint32_t> two = r.positions_of(0), five = r.positions_of(1);
    ASSERT_EQ(two.size(), 2u);
    ASSERT_EQ(five.size(), 5u);
    EXPECT_TRUE(std::is_sorted(two.begin(), two.end()));
    EXPECT_TRUE(std::is_sorted(five.begin(), five.end()));
    // The two are the first two selected, and every one of them is in the five.
    std::vector<uint32_t> first_two = {uint32_t(get_at_dl_tab(r.result->state->selection, 0)),
                                       uint32_t(get_at_dl_tab(r.result->state->selection, 1))};
    std::sort(first_two.begin(), first_two.end());
    EXPECT_EQ(two, first_two);
    EXPECT_TRUE(std::includes(five.begin(), five.end(), two.begin(), two.end()));

    const std::vector<std::string> short_one = rendered(2, &english.sum, r.context, r.engine, r.result);
    const std::vector<std::string> long_one = rendered(5, &english.sum, r.context, r.engine, r.result);
    ASSERT_EQ(short_one.size(), 2u);
    ASSERT_EQ(long_one.size(), 5u);
    for (const std::string &s : short_one)
        EXPECT_NE(std::find(long_one.begin(), long_one.end(), s), long_one.end()) << s;
    // The sentence of three concepts leads paragraph 0's best and is in both.
    EXPECT_NE(std::find(short_one.begin(), short_one.end(),
                        "The river flood reached the bridge and the council closed the bridge."),
              short_one.end());

    // A second run with the same context gives the same summaries.
    r.compute(&english.sum, thirty_sentences());
    EXPECT_EQ(rendered(2, &english.sum, r.context, r.engine, r.result), short_one);
    EXPECT_EQ(rendered(5, &english.sum, r.context, r.engine, r.result), long_one);
}

TEST(SummarizerCompute, NothingAskedGivesNoSentencesParagraphsOrKeywords)
{
    english_summarizer english;
    run r;
    set_sent_length_summarizer_context(r.context, 1, 0);
    set_extract_paragraph_summaries_context(r.context, 1);
    set_extract_keywords_summarizer_context(r.context, 5);
    r.compute(&english.sum, thirty_sentences());
    EXPECT_EQ(r.result->state->nb_sentences, 30u);
    EXPECT_EQ(r.result->nb_sentences, 0u);
    EXPECT_EQ(get_nb_paragraph_summarizer_result(r.result), 0u);
    uint32_t n = 9;
    get_keywords_summarizer_result(&n, r.result);
    EXPECT_EQ(n, 0u);
}

TEST(SummarizerCompute, ParagraphSummariesAndKeywords)
{
    english_summarizer english;
    run r;
    set_sent_length_summarizer_context(r.context, 1, 3);
    set_extract_paragraph_summaries_context(r.context, 1);
    set_extract_keywords_summarizer_context(r.context, 3);
    r.compute(&english.sum, thirty_sentences());
    ASSERT_EQ(get_nb_paragraph_summarizer_result(r.result), 3u);
    uint32_t start = 0, end = 0, weight = 0;
    const char *best = get_top_sentence_summarizer_result(&start, &end, &weight, 0, r.result);
    ASSERT_NE(best, nullptr);
    EXPECT_STREQ(best, "The river flood reached the bridge and the council closed the bridge.");
    const std::string text = thirty_sentences();
    EXPECT_EQ(text.substr(start, end - start + 1), best);
    EXPECT_GT(weight, 0u);

    uint32_t n = 0;
    d_strings *words = get_keywords_summarizer_result(&n, r.result);
    ASSERT_EQ(n, 3u);
    // "river" occurs most often, then "bridge".
    EXPECT_STREQ(get_at_d_strings(nullptr, words, 0), "river");
    EXPECT_STREQ(get_at_d_strings(nullptr, words, 1), "bridge");
    EXPECT_GE(get_at_dl_tab(r.result->keyword_counts, 0), get_at_dl_tab(r.result->keyword_counts, 1));

    uint32_t p_start = 0, p_end = 0;
    EXPECT_EQ(get_nb_para_in_text_summarizer_result(r.result), 3u);
    ASSERT_EQ(get_para_pos_in_text_summarizer_result(&p_start, &p_end, 1, r.result), 1);
    EXPECT_EQ(text.substr(p_start, 6), "Farmer");
    EXPECT_EQ(get_para_pos_in_text_summarizer_result(&p_start, &p_end, 3, r.result), 0);
    EXPECT_EQ(get_nb_sent_in_text_summarizer_result(r.result), 30u);
}

TEST(SummarizerCompute, ForcedAndExcludedSentences)
{
    // "mayor" forces its sentence in (code 7); "cows" at a sentence's start-less place excludes (code 9).
    english_summarizer english("mayor,7\ncows,9\n");
    run r;
    set_sent_length_summarizer_context(r.context, 1, 2);
    set_extract_paragraph_summaries_context(r.context, 1);
    r.compute(&english.sum, thirty_sentences());
    const std::vector<uint32_t> picked = r.positions_of(0);
    ASSERT_EQ(picked.size(), 2u);
    EXPECT_EQ(picked[1], 28u);  // the forced one, whatever its weight
    EXPECT_EQ(get_sent_weight_summarizer_internal(r.result->state, 16), SUMMARIZER_EXCLUDED_WEIGHT);
    EXPECT_FLOAT_EQ(get_sentence_weight_summarizer_result(1, 1, r.context, r.result), 100000000.0f);
    EXPECT_LT(get_sentence_weight_summarizer_result(1, 0, r.context, r.result), 1.0f);
    // The excluded sentence never stands for its paragraph.
    uint32_t start = 0, end = 0, weight = 0;
    for (uint32_t p = 0; p < get_nb_paragraph_summarizer_result(r.result); p++) {
        const char *best = get_top_sentence_summarizer_result(&start, &end, &weight, p, r.result);
        ASSERT_NE(best, nullptr);
        EXPECT_EQ(std::string(best).find("cows"), std::string::npos);
        EXPECT_NE(weight, SUMMARIZER_EXCLUDED_WEIGHT);
    }
}

}  // namespace

// The bundled sample resources over the bundled English text, read through a real input.
#include <fstream>
#include <sstream>

#include "qvtcat/tx/tx_data.h"
#include "qvtcat/tx/tx_data_io.h"

namespace {

TEST(SummarizerCompute, SampleTextSummarisedForTwoAndFiveSentences)
{
    register_qvfs_kinds();
    register_qvtkzo_kinds();
    register_qvltk_kinds();
    register_qvcl_kinds();
    const std::string dir = qv_test::source_path("samples/summarizer/");
    summarizer sum{};
    sum.tokenizer = universal_load_tokenizer_o((dir + "english.tkzo").c_str());
    sum.concept_matcher = load_clmatcher((dir + "concepts.cm").c_str());
    sum.special_matcher = load_clmatcher((dir + "special.cm").c_str());
    sum.name_matcher = load_clmatcher((dir + "names.cm").c_str());
    sum.name_patterns = load_tx_data((dir + "names.tx").c_str());
    ASSERT_NE(sum.tokenizer, nullptr);
    ASSERT_NE(sum.concept_matcher, nullptr);
    ASSERT_NE(sum.special_matcher, nullptr);
    std::ifstream in(dir + "english.txt");
    std::stringstream whole;
    whole << in.rdbuf();
    const std::string text = whole.str();

    summarizer_context *context = init_summarizer_context();
    summarizer_engine *engine = init_summarizer_engine();
    summarizer_input *input = init_summarizer_input();
    summarizer_result *result = init_summarizer_result();
    set_sent_length_summarizer_context(context, 2, 2);
    set_sent_length_summarizer_context(context, 5, 5);
    ASSERT_EQ(set_text_summarizer_input(input, text.c_str(), engine), 1);
    ASSERT_EQ(compute_summarizer(result, input, &sum, context, engine, 1, 0), 1);
    EXPECT_GE(get_nb_sent_in_text_summarizer_result(result), 20u);
    EXPECT_GE(get_nb_para_in_text_summarizer_result(result), 2u);

    const std::vector<std::string> two = rendered(2, &sum, context, engine, result);
    const std::vector<std::string> five = rendered(5, &sum, context, engine, result);
    ASSERT_EQ(two.size(), 2u);
    ASSERT_EQ(five.size(), 5u);
    // The short summary's sentences appear in the long one, in the same (document) order.
    size_t at = 0;
    for (const std::string &s : two) {
        auto found = std::find(five.begin() + long(at), five.end(), s);
        ASSERT_NE(found, five.end()) << s;
        at = size_t(found - five.begin()) + 1;
    }
    // Forced by its special concept ("damaged by a storm", code 7), whatever its weight.
    bool storm = false;
    for (const std::string &s : two)
        storm = storm || s.find("damaged by a storm") != std::string::npos;
    EXPECT_TRUE(storm);
    // Every sentence comes from the text, positions included; the copyright line never does.
    uint32_t start = 0, end = 0;
    for (uint32_t j = 0; j < result->nb_sentences; j++) {
        start = uint32_t(get_at_dl_tab(result->starts, j));
        end = uint32_t(get_at_dl_tab(result->ends, j));
        ASSERT_LT(end, text.size());
        EXPECT_EQ(text.substr(start, end - start + 1).find("COPYRIGHT"), std::string::npos);
    }

    rm_summarizer_result(result, 0);
    rm_summarizer_input(input, 0);
    rm_summarizer_engine(engine, 0);
    rm_summarizer_context(context, 0);
    rm_tx_data(sum.name_patterns, 0);
    rm_clmatcher(sum.name_matcher, 0);
    rm_clmatcher(sum.special_matcher, 0);
    rm_clmatcher(sum.concept_matcher, 0);
    rm_tokenizer_o(sum.tokenizer, 0);
}

}  // namespace

// A Chinese text through the Unicode segmentation: the sample's six sentences, a dictionary
// tokenizer over a few words, UTF-8 input (no character map).
#include "qvcjk/qvcjk_kinds.h"
#include "qvcl/classifier.h"
#include "qvcjk/tests/c_mdic_utkzo_support.h"
#include "qvuni/u_tokenizer.h"
#include "qvstd/qv_encoding.h"

namespace {

TEST(SummarizerCompute, ChineseSampleGivesWholeSentences)
{
    register_qvcjk_kinds();
    std::ifstream in(qv_test::source_path("samples/summarizer/chinese.txt"));
    std::stringstream whole;
    whole << in.rdbuf();
    const std::string text = whole.str();
    ASSERT_FALSE(text.empty());
    english_summarizer english;
    english.sum.u_tokenizer = c_mdic_utkzo_support::spcmdic_tokenizer();
    ASSERT_NE(english.sum.u_tokenizer, nullptr);
    run r;
    r.plain.encoding = QV_ENCODING_UTF8;
    set_sent_length_summarizer_context(r.context, 1, 2);
    r.compute(&english.sum, text);
    // Six sentences, and the Unicode segmentation keeps the final line feed as one more.
    EXPECT_EQ(r.result->state->nb_sentences, 7u);
    const std::vector<std::string> two = rendered(1, &english.sum, r.context, r.engine, r.result);
    ASSERT_EQ(two.size(), 2u);
    for (const std::string &s : two)
        EXPECT_NE(text.find(s), std::string::npos) << s;
    // The lead sentence is chosen first.
    EXPECT_EQ(two[0], "\u706F\u5854\u5EFA\u5728\u5317\u6E2F\u7684\u9632\u6CE2\u5824\u4E0A");
    rm_u_tokenizer_o(english.sum.u_tokenizer, 0);
}

TEST(SummarizerCompute, BlankSentenceIsNeverSelected)
{
    // The Unicode segmentation keeps the text's final line feed as a sentence of its own;
    // asked for every sentence, the summary still holds only the six real ones.
    register_qvcjk_kinds();
    std::ifstream in(qv_test::source_path("samples/summarizer/chinese.txt"));
    std::stringstream whole;
    whole << in.rdbuf();
    english_summarizer english;
    english.sum.u_tokenizer = c_mdic_utkzo_support::spcmdic_tokenizer();
    ASSERT_NE(english.sum.u_tokenizer, nullptr);
    run r;
    r.plain.encoding = QV_ENCODING_UTF8;
    set_sent_length_summarizer_context(r.context, 1, 20);
    r.compute(&english.sum, whole.str());
    ASSERT_EQ(r.result->state->nb_sentences, 7u);
    EXPECT_EQ(r.result->nb_sentences, 6u);
    for (const std::string &s : rendered(1, &english.sum, r.context, r.engine, r.result))
        EXPECT_NE(s.find_first_not_of(" \t\r\n"), std::string::npos) << "blank sentence selected";
    // Nor does the blank one become the best of its paragraph.
    set_extract_paragraph_summaries_context(r.context, 1);
    r.compute(&english.sum, whole.str());
    uint32_t start = 0, end = 0, weight = 0;
    for (uint32_t p = 0; p < get_nb_paragraph_summarizer_result(r.result); p++) {
        const char *best = get_top_sentence_summarizer_result(&start, &end, &weight, p, r.result);
        ASSERT_NE(best, nullptr);
        EXPECT_NE(std::string(best).find_first_not_of(" \t\r\n"), std::string::npos);
    }
    rm_u_tokenizer_o(english.sum.u_tokenizer, 0);
}

TEST(SummarizerCompute, ChineseParagraphSummaryKeepsItsCharacters)
{
    // The best sentence (the first: the rank bonus) has 16 characters, 48 bytes; one of 11
    // characters (33 bytes) is too short, as in a Western text.
    const std::string long_first = "\u706F\u5854\u7684\u706F\u7B2C\u4E00\u6B21\u70B9\u4EAE\u662F\u5728"
                                   "\u51AC\u5929\u7684\u591C\u91CC";
    const std::string short_first = "\u706F\u5854\u5EFA\u5728\u5317\u6E2F\u7684\u9632\u6CE2\u5824\u4E0A";
    register_qvcjk_kinds();
    english_summarizer english;
    english.sum.u_tokenizer = c_mdic_utkzo_support::spcmdic_tokenizer();
    ASSERT_NE(english.sum.u_tokenizer, nullptr);
    run r;
    r.plain.encoding = QV_ENCODING_UTF8;
    set_sent_length_summarizer_context(r.context, 1, 1);
    set_extract_paragraph_summaries_context(r.context, 1);
    uint32_t start = 0, end = 0, weight = 0;
    r.compute(&english.sum, long_first + "\u3002" + short_first + "\u3002");
    ASSERT_EQ(get_nb_paragraph_summarizer_result(r.result), 1u);
    EXPECT_EQ(std::string(get_top_sentence_summarizer_result(&start, &end, &weight, 0, r.result)), long_first);
    EXPECT_GT(weight, 0u);
    r.compute(&english.sum, short_first + "\u3002" + long_first + "\u3002");
    EXPECT_EQ(get_nb_paragraph_summarizer_result(r.result), 0u);
    rm_u_tokenizer_o(english.sum.u_tokenizer, 0);
}

TEST(SummarizerCompute, ChineseSummaryKeepsItsCharactersWithAWordDictionary)
{
    // The dictionaries are read through the word tokenizer, which has no token for these
    // characters: with either of them the rendered sentence must still be the whole sentence.
    const std::string first = "\u706F\u5854\u5EFA\u5728\u5317\u6E2F\u7684\u9632\u6CE2\u5824\u4E0A";
    register_qvcjk_kinds();
    english_summarizer english;
    english.sum.u_tokenizer = c_mdic_utkzo_support::spcmdic_tokenizer();
    ASSERT_NE(english.sum.u_tokenizer, nullptr);
    classifier *dictionary = build_classifier_with_strings(
        english.dir.write("dictionary.txt", "IBM,International Business Machines\n").c_str(), '/', ',', 0);
    ASSERT_NE(dictionary, nullptr);
    english.sum.first_mention = dictionary;
    english.sum.abbreviations = dictionary;
    run r;
    r.plain.encoding = QV_ENCODING_UTF8;
    set_sent_length_summarizer_context(r.context, 1, 1);
    set_char_length_summarizer_context(r.context, 2, 0, 1);  // word compression on
    set_sent_length_summarizer_context(r.context, 2, 1);
    r.compute(&english.sum, first + "\u3002" + first + "\u3002");
    EXPECT_EQ(rendered(1, &english.sum, r.context, r.engine, r.result), (std::vector<std::string>{first}));
    EXPECT_EQ(rendered(2, &english.sum, r.context, r.engine, r.result), (std::vector<std::string>{first}));
    english.sum.first_mention = english.sum.abbreviations = nullptr;
    rm_classifier(dictionary, 0);
    rm_u_tokenizer_o(english.sum.u_tokenizer, 0);
}

}  // namespace
