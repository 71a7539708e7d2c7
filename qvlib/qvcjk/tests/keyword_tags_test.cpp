// Keyword tags over a tokenizer that reads its tags from the text.
#include "qvcjk/chinese/keyword_tags.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "qvcjk/dtagger/tagger_o.h"
#include "qvcjk/dtagger/tagger_o_tkzo.h"
#include "qvcjk/dtagger/def_tagger.h"
#include "qvcjk/dtagger_result.h"
#include "qvcjk/qvcjk_kinds.h"
#include "qvcjk/tests/dtagger_parts_test_support.h"
#include "qvcjk/tests/keyword_tags_support.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvtest/qv_test_support.h"

namespace {

using keyword_tags_support::tagged_word_tokenizer;

using Tags = std::vector<std::pair<std::string, int32_t>>;

class KeywordTagsTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        tagger_ = init_ctag();
        context_ = init_ctag_context();
        engine_ = init_ctag_engine();
        result_ = init_ctag_result();
        ASSERT_TRUE(tagger_ && context_ && engine_ && result_);
        set_tokenizer_ctag(tagger_, tagged_word_tokenizer());
        context_->nb_tags = CTAG_NO_LIMIT;
    }
    void TearDown() override
    {
        free_ctag_result(result_);
        free_ctag_engine(engine_);
        free_ctag_context(context_);
        free_ctag(tagger_);
    }
    Tags tags(const char *text)
    {
        const uint32_t n = compute_tags_ctag(result_, text, context_, tagger_, engine_);
        Tags out;
        for (uint32_t i = 0; i < n; i++)
            out.emplace_back(get_at_d_strings(nullptr, result_->words, i), get_at_dl_tab(result_->scores, i));
        return out;
    }
    void weights(const char *text) { ASSERT_EQ(parse_tag_weight_ctag(tagger_, text, strlen(text)), 1); }

    ctag *tagger_ = nullptr;
    ctag_context *context_ = nullptr;
    ctag_engine *engine_ = nullptr;
    ctag_result *result_ = nullptr;
};

TEST_F(KeywordTagsTest, ScoresGrowWithParagraphsAndSentencesNotRepeats)
{
    // Tags N then R: the R ends the rules at 100; each new paragraph counts tenfold.
    EXPECT_EQ(tags("Beijing/N,NR\nBeijing/N,NR\nBeijing/N,NR"), (Tags{{"Beijing", 3000}}));
    EXPECT_EQ(tags("Beijing/N,NR Beijing/N,NR Beijing/N,NR"), (Tags{{"Beijing", 1000}}));
    EXPECT_EQ(tags("Beijing/NR is/V here. Beijing/NR again."), (Tags{{"Beijing", 1100}}));
}

TEST_F(KeywordTagsTest, BuiltInRulesFavourProperNamesAndCapitals)
{
    // ASCII: capitalised 100, else 1; plain N: 1; verbs nothing; short words at most 3
    // bytes only when Latin: a one-character Chinese word (3 bytes) never scores.
    EXPECT_EQ(tags("Paris/ASCII paris/ASCII book/N run/V \xe4\xba\xac/NR ab/NR a/NR"),
              (Tags{{"Paris", 1000}, {"ab", 1000}, {"book", 10}, {"paris", 10}}));
    EXPECT_EQ(tags("\xe4\xba\xac\xe5\x9f\x8e/NR"), (Tags{{"\xe4\xba\xac\xe5\x9f\x8e", 1000}}));
}

TEST_F(KeywordTagsTest, TheFirstMatchingWeightPrefixWins)
{
    weights("N,5\n\nno comma here\nNR,50\nASCII,2\n");
    EXPECT_EQ(tags("Beijing/NR Tokyo/ASCII tokyo/ASCII walk/V"),
              (Tags{{"Tokyo", 2000}, {"Beijing", 50}, {"tokyo", 20}}));
}

TEST_F(KeywordTagsTest, HugeWeightsStopAtTheInt32Bounds)
{
    // x100 for a capital, x10 per paragraph, summed over paragraphs: the score saturates.
    weights("ASCII,99999999999999999999\nN,2147483647\nV,-99999999999\n");
    EXPECT_EQ(get_at_dl_tab(tagger_->weights, 0), INT32_MAX);
    EXPECT_EQ(get_at_dl_tab(tagger_->weights, 2), INT32_MIN);
    EXPECT_EQ(tags("Paris/ASCII\nParis/ASCII\nParis/ASCII book/N\nbook/N"),
              (Tags{{"Paris", INT32_MAX}, {"book", INT32_MAX}}));
    EXPECT_EQ(tags("walk/V\nwalk/V"), (Tags{{"walk", INT32_MIN}}));
}

TEST_F(KeywordTagsTest, TheLargestMatchingWeightCountsEvenBelowZero)
{
    // Only matched tags compete: a negative weight is the value when nothing else matches,
    // and no score 0 precedes it, so it is kept.
    weights("V,-3\nA,4\n");
    EXPECT_EQ(tags("walk/V slow/V,A"), (Tags{{"slow", 40}, {"walk", -30}}));
}

TEST_F(KeywordTagsTest, EqualScoresAreOrderedByText)
{
    // Neighbours of different scores must not change the order of the tied words.
    EXPECT_EQ(tags("zeta/NR alpha/N mid/NR Zulu/NR"),
              (Tags{{"Zulu", 1000}, {"mid", 1000}, {"zeta", 1000}, {"alpha", 10}}));
    context_->nb_tags = 2;
    EXPECT_EQ(tags("zeta/NR alpha/N mid/NR Zulu/NR"), (Tags{{"Zulu", 1000}, {"mid", 1000}}));
}

TEST_F(KeywordTagsTest, NoTagsWantedOrNoScoreGivesNothing)
{
    EXPECT_EQ(tags("run/V walk/V"), Tags{});
    EXPECT_EQ(tags(""), Tags{});
    context_->nb_tags = 0;
    EXPECT_EQ(tags("Beijing/NR"), Tags{});
}

TEST_F(KeywordTagsTest, AHugeCountBelowTheNoLimitMarkKeepsEveryWord)
{
    // The selection is sized by the words, not by the count asked for.
    context_->nb_tags = CTAG_NO_LIMIT - 1;
    EXPECT_EQ(tags("Beijing/NR book/N"), (Tags{{"Beijing", 1000}, {"book", 10}}));
}

TEST_F(KeywordTagsTest, WeightsLoadFromAFile)
{
    qv_test::ScratchDir dir;
    const std::string path = dir.write("weights.txt", "NR, 7\r\nN,\t3");
    EXPECT_EQ(load_tag_weight_ctag(tagger_, path.c_str()), 1);
    EXPECT_EQ(load_tag_weight_ctag(tagger_, dir.at("absent").c_str()), 0);
    EXPECT_EQ(tags("Beijing/NR book/N"), (Tags{{"Beijing", 70}, {"book", 30}}));
}

TEST(KeywordTagsTokenTest, TagsComeFromTheTaggerResultOrTheCategories)
{
    // A tagging tokenizer's token: the tag of the word it last gave.
    tokenizer_o *tagging = init_tagger_o_tkzo();
    ASSERT_NE(tagging, nullptr);
    dtagger_result *tagged = init_dtagger_result(0);
    ASSERT_NE(tagged, nullptr);
    ASSERT_EQ(add_dtagger_result(tagged, 0, 1, "NR,N", "ab", "ab"), 1);
    ASSERT_EQ(add_dtagger_result(tagged, 3, 4, "V", "cd", "cd"), 1);
    tagger_o_token_holder holder{tagged, 0};
    token *t = init_token();
    ASSERT_NE(t, nullptr);
    t->kind_data = &holder;
    EXPECT_STREQ(token_tags_ctag(tagging, t), "");
    holder.cursor = 1;
    EXPECT_STREQ(token_tags_ctag(tagging, t), "NR,N");
    holder.cursor = 2;
    EXPECT_STREQ(token_tags_ctag(tagging, t), "V");
    t->kind_data = nullptr;
    // Another kind: the token's categories, or none.
    tokenizer_o *other = tagged_word_tokenizer();
    EXPECT_STREQ(token_tags_ctag(other, t), "");
    rm_token(t, t->owner);
    free_dtagger_result(tagged);
    rm_tokenizer_o(other, other->owner);
    qv_free(tagging);
}

TEST(KeywordTagsTaggerTest, ADictionaryTaggerSuppliesTheTags)
{
    // A small default-kind dictionary tagger: its Latin words come tagged ASCII, its marks
    // PUNC, and the tags reach the scores through the tagger's own tokens.
    ASSERT_EQ(register_qvcjk_kinds(), 1);
    dtagger_parts_test::register_kinds();
    dtagger_parts_test::PartsMaker parts;
    auto *dictionary_tagger = reinterpret_cast<tagger_o *>(parts.def());
    ASSERT_NE(dictionary_tagger, nullptr);
    set_incrmnt_count_tagger_o(dictionary_tagger);
    tokenizer_o *tk = to_tokenizer_o_tagger_o(dictionary_tagger);
    ASSERT_NE(tk, nullptr);
    ctag *tagger = init_ctag();
    ctag_context *context = init_ctag_context();
    ctag_engine *engine = init_ctag_engine();
    ctag_result *result = init_ctag_result();
    ASSERT_TRUE(tagger && context && engine && result);
    set_tokenizer_ctag(tagger, tk);   // its only use: free_ctag gives the tokenizer back
    context->nb_tags = 5;
    const auto run = [&](const char *text) {
        Tags out;
        const uint32_t n = compute_tags_ctag(result, text, context, tagger, engine);
        for (uint32_t i = 0; i < n; i++)
            out.emplace_back(get_at_d_strings(nullptr, result->words, i), get_at_dl_tab(result->scores, i));
        return out;
    };
    const char text[] = "Paris dog. the cat\nParis dog";
    EXPECT_EQ(run(text), (Tags{{"Paris", 2000}, {"dog", 20}, {"cat", 10}, {"the", 10}}));
    const char weights[] = "PUNC,9\nASCII,3\n";
    ASSERT_EQ(parse_tag_weight_ctag(tagger, weights, strlen(weights)), 1);
    EXPECT_EQ(run(text), (Tags{{"Paris", 6000}, {"dog", 60}, {"cat", 30}, {"the", 30}}));
    free_ctag_result(result);
    free_ctag_engine(engine);
    free_ctag_context(context);
    free_ctag(tagger);
    rm_tagger_o(dictionary_tagger, 0);
}

}  // namespace
