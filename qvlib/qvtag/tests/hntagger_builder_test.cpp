// The tagger builder: the dictionary is required and built first, the tokenizer next, a rule
// file that does not compile fails the whole build; a full build from small hand-written
// files, completed with lexical rules, concepts and syntax classes, tags a sentence and
// survives its file.
#include <gtest/gtest.h>

#include <string>

#include "qvtag/hntagger/hntagger_builder.h"
#include "qvtag/hntagger/hntagger_file.h"
#include "qvtag/tests/hntagger_store_test_support.h"
#include "qvtkzo/tokenizer_file.h"
#include "zade/at_val.h"

using namespace hntagger_store_test;

namespace {

// Builds taggers from small files in a scratch directory and checks what comes back, which errors
// are reported and that no work file stays behind. SetUp saves a tokenizer to a file and makes an
// empty work directory; a test then names its input files to the builder, calls build() and
// inspects the tagger, and TearDown counts what is left in the work directory. One builder serves
// a whole test, so options set for a first build still hold for the next.
class HntaggerBuilder : public StoreTest {
  protected:
    void SetUp() override
    {
        builder_ = init_hntagger_builder();
        ASSERT_NE(builder_, nullptr);
        tokenizer_o *tk = make_word_tokenizer();
        tkzo_ = dir_.at("words.tkzo");
        // The builder takes the path of a tokenizer, not the object, so the tokenizer is saved
        // here and released at once.
        ASSERT_EQ(save_tokenizer_o(tkzo_.c_str(), tk), 1);
        rm_tokenizer_o(tk, 0);
        work_ = dir_.at("work");
        ASSERT_EQ(mkdir(work_.c_str(), 0700), 0);
    }
    void TearDown() override
    {
        // Every build cleans up its work files, whatever its outcome.
        EXPECT_EQ(entries_in(work_), 0u);
        rm_hntagger_builder(builder_, 0);
        StoreTest::TearDown();
    }
    // Null when the build fails; otherwise the caller has to release the tagger or hand it to
    // owned_.
    hntagger *build() { return builder_hntagger_in(builder_, work_.c_str()); }

    hntagger_builder *builder_ = nullptr;
    std::string tkzo_, work_;
};

TEST_F(HntaggerBuilder, WithoutADictionaryNothingIsBuiltOrLoaded)
{
    // The setter accepts a path without opening it: it returns 1 although no such file exists.
    ASSERT_EQ(set_tkzo_hntagger_builder(builder_, dir_.at("missing.tkzo").c_str()), 1);
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(build(), nullptr);
    EXPECT_EQ(errors.count(), 0u) << errors.last();   // the missing tokenizer file was never opened
}

TEST_F(HntaggerBuilder, WithoutATokenizerTheBuildFailsAfterTheDictionary)
{
    ASSERT_EQ(set_dic_hntagger_builder(builder_, dir_.write("dic.txt", stage_lexicon()).c_str()), 1);
    qv_test::ErrorRecorder errors;
    {
        // This recorder lives for the first build only. The refused lexicon line is the evidence
        // that the dictionary was read before the missing tokenizer stopped the build.
        DiagRecorder diags;
        EXPECT_EQ(build(), nullptr);
        EXPECT_GT(diags.count_starting("Entry with incorrect syntax"), 0u);   // the dictionary was read
    }
    // Same builder, now with a tokenizer path that leads nowhere: the result is null again, but
    // this time an error names the file.
    ASSERT_EQ(set_tkzo_hntagger_builder(builder_, dir_.at("missing.tkzo").c_str()), 1);
    EXPECT_EQ(build(), nullptr);
    EXPECT_EQ(errors.last(), dir_.at("missing.tkzo") + ": cannot open file\n");
}

TEST_F(HntaggerBuilder, ARuleWithAnUnknownOutputTagFailsTheWholeBuild)
{
    set_dic_hntagger_builder(builder_, dir_.write("dic.txt", stage_lexicon()).c_str());
    set_tkzo_hntagger_builder(builder_, tkzo_.c_str());
    // Only the second rule names a tag the lexicon lacks, yet no tagger with the first rule alone
    // comes back.
    set_rules_hntagger_builder(builder_, dir_.write("rules.txt", ":DT/:NN$DT/NN$100\n:DT/:VB$DT/XYZ$5\n").c_str());
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(build(), nullptr);
    EXPECT_TRUE(errors.any_contains("Unknown term :XYZ")) << errors.last();
}

TEST_F(HntaggerBuilder, TheSuffixFlagIsStoredOnlyWhenSet)
{
    EXPECT_EQ(set_suffix_dic_hntagger_builder(builder_, 0), 1);
    // Setting 0 succeeds but stores no option at all; a missing option means whole words, as the
    // suffix_mode of the first build shows.
    EXPECT_EQ(get_info_value_at_val("suffix_dic", builder_->options), nullptr);
    set_dic_hntagger_builder(builder_, dir_.write("dic.txt", kSuffixLines).c_str());
    set_tkzo_hntagger_builder(builder_, tkzo_.c_str());
    hntagger *whole = build();
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->dictionary->suffix_mode, 0);
    rm_hntagger(whole, 0);
    EXPECT_EQ(set_suffix_dic_hntagger_builder(builder_, 1), 1);
    EXPECT_STREQ(get_info_value_at_val("suffix_dic", builder_->options), "1");
    // Nothing but the flag changed since the first build, so the different mode comes from it.
    hntagger *suffix = build();
    ASSERT_NE(suffix, nullptr);
    EXPECT_EQ(suffix->dictionary->suffix_mode, 1);
    rm_hntagger(suffix, 0);
}

TEST_F(HntaggerBuilder, AFullBuildTagsASentenceAndSurvivesItsFile)
{
    set_dic_hntagger_builder(builder_, dir_.write("dic.txt", stage_lexicon()).c_str());
    set_tag_mapping_hntagger_builder(builder_, dir_.write("map.txt", kTagMapping).c_str());
    set_tkzo_hntagger_builder(builder_, tkzo_.c_str());
    set_sent_tkzo_hntagger_builder(builder_, dir_.at("missing.stkzo").c_str());   // left out, not fatal
    set_rules_hntagger_builder(builder_, dir_.write("rules.txt", kRuleLines).c_str());
    qv_test::ErrorRecorder errors;
    hntagger *t = build();
    ASSERT_NE(t, nullptr);
    // Handed to owned_ straight away, because a failing ASSERT further down leaves the test at
    // once.
    owned_ = t;
    EXPECT_EQ(t->sentence_tokenizer, nullptr);
    EXPECT_EQ(t->rule_count, 2);
    ASSERT_NE(add_lexical_hntagger(t, dir_.write("lexical.txt", kLexicalLines).c_str()), nullptr);
    ASSERT_NE(add_concept_hntagger(t, dir_.write("concepts.txt", kConceptLines).c_str()), nullptr);
    ASSERT_EQ(set_syntax_hntagger(t, dir_.write("syntax.txt", kSyntaxLines).c_str()), 1);
    hntagger_engine *engine = init_hntagger_engine();
    hntagger_result *result = init_hntagger_result(t);
    EXPECT_EQ(match_concept_hntagger(result, "the big dog walked to new york", t, engine, nullptr), 1u);
    // Three fields a word: the text, the tag and a base form. "walked" gives "walk", the other
    // words stay as they are.
    EXPECT_EQ(tagged(result), "the/DT/the big/JJ/big dog/VB/dog walked/VBD/walk to/inc/to new/NNP/new york/NNP/york");
    d_string *words = init_d_string(20);
    EXPECT_EQ(get_concept_string_hntagger_result(words, 0, result), 1);
    EXPECT_STREQ(get_buff_d_string(words), "new york");
    free_d_string(words);
    rm_hntagger_result(result, 0);
    rm_hntagger_engine(engine, 0);

    // Needs the live tagger to compare with, so t is not released before this.
    expect_loaded_alike(t, "built.hntagger");
}

TEST_F(HntaggerBuilder, CaseSemanticsNeedKnownEncodings)
{
    set_dic_hntagger_builder(builder_, dir_.write("dic.txt", stage_lexicon()).c_str());
    set_tkzo_hntagger_builder(builder_, tkzo_.c_str());
    hntagger *t = build();
    ASSERT_NE(t, nullptr);
    owned_ = t;
    qv_test::ErrorRecorder errors;
    // A refused call returns 0 and leaves both the dictionary's case rules and the tagger's
    // encoding as they were.
    EXPECT_EQ(add_case_semantic_ext_hntagger(t, dir_.at("none.txt").c_str(), dir_.at("none.map").c_str(), "latin1",
                                             "utf-8"),
              0);
    EXPECT_EQ(t->dictionary->case_semantics, nullptr);
    EXPECT_EQ(t->internal_encoding, HNTAGGER_DEFAULT_ENCODING);
}

}   // namespace
