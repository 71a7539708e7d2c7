// Tagging with the pattern tagger: wrapped string calls and the caller's encoding, own-form
// sentence tagging (the added '.', priorities, numbers, roots, tag map, compounds), the
// file form and the chain automaton of syntax-class members.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvfs/core/fso.h"
#include "qvltk/sentence_token.h"
#include "qvmemd/mem.h"
#include "qvmrph/sent_info_tags.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_encoding.h"
#include "qvtag/htagger/htagger.h"
#include "qvtag/htagger/htagger_patterns.h"
#include "qvtag/htagger/htagger_result.h"
#include "qvtag/htagger/htagger_tag.h"
#include "qvtag/tests/hntagger_test_support.h"
#include "zade/hash_string.h"
#include "zade/static_hash_string.h"

using namespace hntagger_test;

namespace {

// "word/TAG/root" per word of a pattern-tagger result.
std::string tagged_htagger(const htagger_result *r)
{
    std::string s;
    d_string *root = init_d_string(20);
    for (uint32_t i = 0; i < nb_words_htagger_result(r); i++) {
        get_root_htagger_result(root, r, i);
        s += i > 0 ? " " : "";
        s += std::string(get_word_htagger_result(r, i)) + "/" + get_tagname_htagger_result(r, i) + "/" +
             get_buff_d_string(root);
    }
    free_d_string(root);
    return s;
}

class HtaggerWrappedTagTest : public TaggingTest {
  protected:
    std::string lexicon() const override { return kWholeWordLines; }
    void SetUp() override
    {
        TaggingTest::SetUp();
        tagger_->count = 1;   // the fixture's own use
        wrapped_ = hntagger_to_htagger(tagger_);
        engine2_ = init_htagger_engine();
        result2_ = init_htagger_result(wrapped_);
        context_ = init_htagger_context();
        ASSERT_NE(engine2_, nullptr);
        ASSERT_NE(result2_, nullptr);
        ASSERT_NE(context_, nullptr);
    }
    void TearDown() override
    {
        free_htagger_context(context_);
        rm_htagger_result(result2_, 0);
        rm_htagger_engine(engine2_, 0);
        rm_htagger(wrapped_, 0);
        TaggingTest::TearDown();
    }
    // The words with their offsets, "word(start-end)".
    std::string spans() const
    {
        std::string s;
        for (uint32_t i = 0; i < nb_words_htagger_result(result2_); i++)
            s += std::string(i > 0 ? " " : "") + get_word_htagger_result(result2_, i) + "(" +
                 std::to_string(get_start_htagger_result(result2_, i)) + "-" +
                 std::to_string(get_end_htagger_result(result2_, i)) + ")";
        return s;
    }
    std::string root(uint32_t n) const
    {
        d_string *out = init_d_string(20);
        get_root_htagger_result(out, result2_, n);
        std::string s = get_buff_d_string(out);
        free_d_string(out);
        return s;
    }

    htagger *wrapped_ = nullptr;
    htagger_engine *engine2_ = nullptr;
    htagger_result *result2_ = nullptr;
    htagger_context *context_ = nullptr;
};

}   // namespace

TEST_F(HtaggerWrappedTagTest, StringsAreTaggedByTheWrappedTagger)
{
    for (const char *text : {"the dog walked", "went a . Walked dog", "1,234.5 3rd zzz"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(tag_string_htagger(result2_, text, nullptr, wrapped_, engine2_, nullptr, nullptr),
                  tag_string_hntagger(result_, text, tagger_, engine_, nullptr, nullptr));
        EXPECT_EQ(tagged_htagger(result2_), tagged(result_));
    }
    // A text without words empties the result.
    EXPECT_EQ(tag_string_htagger(result2_, "", nullptr, wrapped_, engine2_, nullptr, nullptr), 0u);
    EXPECT_EQ(nb_words_htagger_result(result2_), 0u);
    EXPECT_EQ(tag_string_htagger(result2_, nullptr, nullptr, wrapped_, engine2_, nullptr, nullptr), 0u);
}

TEST_F(HtaggerWrappedTagTest, Utf8TextToAnIsoTaggerIsConvertedAndOffsetsComeBackInTheCallersBytes)
{
    ASSERT_EQ(get_internal_encoding_htagger(wrapped_), QV_ENCODING_ISO8859_1);
    const char text[] = "caf\xc3\xa9 dog na\xc3\xafve \xc3\xa9";
    set_encoding_htagger_context(context_, QV_ENCODING_UTF8);
    EXPECT_EQ(get_encoding_htagger_context(context_), QV_ENCODING_UTF8);
    ASSERT_EQ(tag_string_with_context_htagger(result2_, text, nullptr, wrapped_, context_, engine2_, nullptr, nullptr),
              4u);
    // Words and offsets in the UTF-8 text, a last character of two bytes kept whole; roots
    // stay in the tagger's encoding.
    EXPECT_EQ(spans(), "caf\xc3\xa9(0-4) dog(6-8) na\xc3\xafve(10-15) \xc3\xa9(17-18)");
    EXPECT_EQ(root(0), "caf\xe9");
    EXPECT_STREQ(get_tagname_htagger_result(result2_, 1), "NN");

    // A context in the tagger's own encoding, or none, converts nothing: the bytes go in as
    // they are.
    for (const htagger_context *c : {static_cast<const htagger_context *>(nullptr),
                                     static_cast<const htagger_context *>(context_)}) {
        set_encoding_htagger_context(context_, QV_ENCODING_ISO8859_1);
        ASSERT_EQ(tag_string_with_context_htagger(result2_, text, nullptr, wrapped_, c, engine2_, nullptr, nullptr), 4u);
        EXPECT_EQ(spans(), "caf\xc3\xa9(0-4) dog(6-8) na\xc3\xafve(10-15) \xc3\xa9(17-18)");
        EXPECT_EQ(root(0), "caf\xc3\xa9");
    }
    // A conversion the character maps refuse leaves the text as it is.
    set_encoding_htagger_context(context_, 9999);
    ASSERT_EQ(tag_string_with_context_htagger(result2_, "the dog", nullptr, wrapped_, context_, engine2_, nullptr,
                                              nullptr),
              2u);
    EXPECT_EQ(spans(), "the(0-2) dog(4-6)");
}

TEST_F(HtaggerWrappedTagTest, TheEngineSwitchesCaseInsensitiveLookupsOfTheWrappedTagger)
{
    set_case_insensitive_htagger_engine(engine2_, 1);
    EXPECT_EQ(engine2_->hntagger_engine->case_insensitive, 1);
    set_case_insensitive_htagger_engine(engine2_, 0);
    EXPECT_EQ(engine2_->hntagger_engine->case_insensitive, 0);
    set_case_insensitive_htagger_engine(nullptr, 1);
    // The own-form calls need the own-form parts.
    sent_info_tags *tags = init_sent_info_tags();
    EXPECT_EQ(tag_sent_info_htagger(tags, result_->sentence, nullptr, wrapped_, engine2_), 0);
    rm_sent_info_tags(tags, 0);
}
