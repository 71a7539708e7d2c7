// Tests of the English suffix stripper: whole words, rules that pass on to the next, the
// measure bounds, words with non-letters, and the dictionary check of get_stem.
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>
#include <vector>

#include "qvmrph/mdic/mdic.h"
#include "qvmrph/porter_stemmer.h"
#include "qvmrph/tests/mdic_test_support.h"
#include "qvstd/d_string.h"

namespace {

using mdic_test::code_file;
using mdic_test::make_mdic;
using mdic_test::mdic_holder;

// Letters are the locale's: the tests pin the C locale so the results do not depend on the host.
class PorterStemmer : public ::testing::Test {
  protected:
    void SetUp() override
    {
        saved_ = setlocale(LC_ALL, nullptr);
        setlocale(LC_ALL, "C");
    }
    void TearDown() override { setlocale(LC_ALL, saved_.c_str()); }

  private:
    std::string saved_;
};

struct stem_case {
    const char *word;
    int result;
    const char *stem;   // the buffer after the call
};

std::string stemmed(const char *word, int *result)
{
    std::vector<char> buffer(word, word + strlen(word) + 1);
    *result = Stem(buffer.data());
    return buffer.data();
}

TEST_F(PorterStemmer, StemsTheWordsOfTheTable)
{
    const std::vector<stem_case> cases = {
        {"caresses", 1, "caress"},       {"ponies", 1, "poni"},
        {"cats", 1, "cat"},              {"agreed", 1, "agre"},
        {"plastered", 1, "plaster"},     {"motoring", 1, "motor"},
        {"conflated", 1, "conflat"},     {"hopping", 1, "hop"},
        {"filing", 1, "file"},           {"happy", 1, "happi"},
        {"relational", 1, "relat"},      {"adoption", 1, "adopt"},
        {"hopefulness", 1, "hopeful"},   {"generalizations", 1, "gener"},
        {"oscillators", 1, "oscill"},
        // eed matches but f has measure 0: the ed rule is tried next and applies.
        {"feed", 1, "fe"},
        // The step-5b bound is measured on contro (measure 1).
        {"controll", 1, "controll"},
        {"Running", 1, "run"},
        {"s", 1, ""},
        {"", 1, ""},
        {"abc1", 0, "abc1"},
        {"AB1C", 0, "ab1C"},
        // sion -> s measures the stem without the s: adhe has measure 1, so nothing goes.
        {"adhesion", 1, "adhesion"},
        {"conversion", 1, "convers"},
    };
    for (const stem_case &c : cases) {
        int result = -1;
        EXPECT_EQ(stemmed(c.word, &result), c.stem) << c.word;
        EXPECT_EQ(result, c.result) << c.word;
    }
}

TEST_F(PorterStemmer, TraceNamesTheRuleThatPassedOn)
{
    std::string word = "feed";
    porter_trace trace{};
    ASSERT_EQ(stem_trace_porter(word.data(), &trace), 1);
    EXPECT_EQ(trace.passed[PORTER_STEP_1B], PORTER_RULE_EED);
    EXPECT_EQ(trace.applied[PORTER_STEP_1B], PORTER_RULE_ED);
    EXPECT_EQ(trace.applied[PORTER_STEP_5A], 0);
}

TEST_F(PorterStemmer, MeasureAndConditions)
{
    struct measure_case {
        const char *stem;
        int32_t m;
    };
    for (const measure_case &c : std::vector<measure_case>{
             {"", 0}, {"tr", 0}, {"ee", 0}, {"tree", 0}, {"y", 0}, {"by", 0},
             {"trouble", 1}, {"oats", 1}, {"trees", 1}, {"ivy", 1},
             {"troubles", 2}, {"private", 2}, {"oaten", 2}, {"orrery", 2},
             {"toy", 1}, {"syzygy", 2}})
        EXPECT_EQ(measure_porter(c.stem, strlen(c.stem)), c.m) << c.stem;

    EXPECT_EQ(ContainsVowel("tr"), 0);
    EXPECT_EQ(ContainsVowel("try"), 1);    // y after a consonant
    EXPECT_EQ(ContainsVowel("y"), 0);      // a first y is a consonant
    EXPECT_EQ(ContainsVowel("a"), 1);
    EXPECT_EQ(ContainsVowel(""), 0);
    EXPECT_EQ(AddAnE("fil"), 1);
    EXPECT_EQ(AddAnE("fail"), 0);          // no consonant before the vowel
    EXPECT_EQ(AddAnE("hox"), 0);           // x ends no cvc
    EXPECT_EQ(AddAnE("lithog"), 0);        // measure 2
    EXPECT_EQ(RemoveAnE("agre"), 1);
    EXPECT_EQ(RemoveAnE("fil"), 0);
    EXPECT_EQ(RemoveAnE("f"), 0);          // measure 0
}

TEST_F(PorterStemmer, GetStemChecksTheDictionary)
{
    mdic_holder dic(make_mdic({{"motor", 1}, {"run", 1}}, code_file({"0:N"})));
    ASSERT_NE(dic.md, nullptr);
    d_string *out = init_d_string(4);
    struct get_case {
        const char *word;
        int check;
        const char *out;
    };
    for (const get_case &c : std::vector<get_case>{
             {"motoring", 1, "motor"},
             {"Running", 1, "run"},
             {"Plastered", 1, "Plastered"},   // the stem is unlisted: the word as written
             {"Plastered", 0, "plaster"},
             {"abc1", 1, "abc1"},
         }) {
        EXPECT_EQ(get_stem(out, c.word, dic.md, 0, nullptr, c.check), 1) << c.word;
        EXPECT_STREQ(get_buff_d_string(out), c.out) << c.word;
        EXPECT_EQ(last_c_d_string(out), strlen(c.out)) << c.word;
    }
    EXPECT_EQ(get_stem(out, "Cats", nullptr, 0, nullptr, 1), 1);
    EXPECT_STREQ(get_buff_d_string(out), "Cats");
    EXPECT_EQ(get_stem(out, "Cats", nullptr, 0, nullptr, 0), 1);
    EXPECT_STREQ(get_buff_d_string(out), "cat");
    free_d_string(out);
}

}  // namespace
