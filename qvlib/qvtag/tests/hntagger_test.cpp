// The rule-based tagger's pipeline over a dictionary and a tokenizer alone: candidates by
// token kind and dictionary, sentence starts, roots, sentence pieces, UTF-8 text, tracing.
#include <gtest/gtest.h>

#include <string>

#include "qvltk/sentence_tkzo.h"
#include "qvstd/d_strings.h"
#include "qvstd/tables_2d.h"
#include "qvtag/tests/hntagger_test_support.h"

using namespace hntagger_test;

namespace {

class HntaggerPipelineTest : public TaggingTest {
  protected:
    std::string lexicon() const override { return kWholeWordLines; }

    DiagRecorder diag_;
};

struct TagCase {
    const char *text;
    const char *want;   // word/TAG/root per word
};

const TagCase kTexts[] = {
    {"", ""},
    {"the dog walked", "the/DT/the dog/NN/dog walked/VBD/walk"},
    {"went a", "went/VBD/go a/DT/a"},
    // A capitalised word is looked up in lower case at the text start and after a closing
    // separator (type 13), not after another mark.
    {"Walked dog", "Walked/VBD/Walk dog/NN/dog"},
    {"dog . Walked dog Walked", "dog/NN/dog ./sep/. Walked/VBD/Walk dog/NN/dog Walked/PN/Walked"},
    {"dog ; Walked", "dog/NN/dog ;/sep/; Walked/PN/Walked"},
    {"dog Paris", "dog/NN/dog Paris/PN/Paris"},
    {"dog WALKED", "dog/NN/dog WALKED/VBD/WALK"},
    // One-byte separators whatever their token kind; "%" is no separator.
    {"( dog )", "(/sep/( dog/NN/dog )/sep/)"},
    {"% dog", "%/inc/% dog/NN/dog"},
    // Type-0 tokens: numbers get the digit tag, a known word its dictionary tags.
    {"1,234.5 3rd 4th", "1,234.5/digit/1,234.5 3rd/JJ/3rd 4th/inc/4th"},
    // An unknown hyphenated word takes the analysis of its last part; the root keeps the rest.
    {"xx-walked -walked walked-", "xx-walked/VBD/xx-walk -walked/inc/-walked walked-/inc/walked-"},
    {"zzz", "zzz/inc/zzz"},
    {"http://a.b", "http://a.b/url/http://a.b"},
    // Tag names a token brings come first (an unknown one as the unknown tag), then the
    // dictionary's; the first is the default.
    {"kite walks", "kite/VB/kite walks/NNS/walk"},
};

}   // namespace

TEST_F(HntaggerPipelineTest, TagsFollowDictionaryAndTokenKind)
{
    for (const TagCase &c : kTexts) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(tag(c.text), c.want);
        // Offsets name each word's bytes in the text.
        for (uint32_t i = 0; i < get_word_count_hntagger_result(result_); i++) {
            const int32_t start = get_start_hntagger_result(result_, i);
            const int32_t end = get_end_hntagger_result(result_, i);
            EXPECT_EQ(std::string(c.text).substr(static_cast<size_t>(start), static_cast<size_t>(end - start + 1)),
                      get_word_hntagger_result(result_, i));
        }
    }
}

TEST_F(HntaggerPipelineTest, ForcedKindsOutweighAndWordsWithoutCandidatesKeepTheirDefault)
{
    tag("dog http://a.b");
    const hntagger_internal *w = engine_->internal;
    EXPECT_EQ(static_cast<uint32_t>(get_at_dl_tab(w->chosen_tag, 0)), QV_NONE);   // weight 0 chooses nothing
    EXPECT_EQ(get_at_dl_tab(w->chosen_weight, 1), static_cast<int32_t>(HNTAGGER_FORCED_WEIGHT));
    EXPECT_EQ(get_at_dl_tab(w->chosen_tag, 1), tagger_->dictionary->url_tag);
    EXPECT_STREQ(get_buff_d_string(w->word_buffer), "/dog/http://a.b/");
    EXPECT_EQ(get_at_dl_tab(w->byte_word, 0), 0);
    EXPECT_EQ(get_at_dl_tab(w->byte_word, 4), 1);   // a "/" belongs to the word after it
    EXPECT_EQ(get_at_dl_tab(w->byte_word, 15), 2);
    // Without a separator tag, a one-byte mark still gets it: the undefined code.
    tagger_->dictionary->sep_tag = static_cast<int32_t>(QV_NONE);
    tag("(");
    EXPECT_EQ(get_tag_hntagger_result(result_, 0), QV_NONE);
    EXPECT_STREQ(get_tagname_hntagger_result(result_, 0), "");
}

TEST_F(HntaggerPipelineTest, TagNamesOfATokenComeBeforeTheDictionarys)
{
    tag("kite walks");
    const hntagger_internal *w = engine_->internal;
    const hntagger_dic *dic = tagger_->dictionary;
    ASSERT_EQ(get_at_dl_tab(w->cand_count, 0), 3);
    EXPECT_EQ(tag_name(dic, static_cast<uint32_t>(get_at_dl2_tab(w->cand_tags, 0, 1))), ":inc");
    ASSERT_EQ(get_at_dl_tab(w->cand_count, 1), 2);   // NNS once, then VBZ
    EXPECT_EQ(tag_name(dic, static_cast<uint32_t>(get_at_dl2_tab(w->cand_tags, 1, 0))), ":NNS");
    EXPECT_EQ(tag_name(dic, static_cast<uint32_t>(get_at_dl2_tab(w->cand_tags, 1, 1))), ":VBZ");
    EXPECT_EQ(static_cast<uint32_t>(get_at_dl_tab(w->root_set, 1)), QV_NONE);
}

TEST_F(HntaggerPipelineTest, ATokenClaimingTagNamesItLacksGetsTheUnknownTag)
{
    tag("walks dog");
    EXPECT_EQ(tag("hollow"), "hollow/inc/hollow");
    EXPECT_EQ(tag("dog hollow"), "dog/NN/dog hollow/inc/hollow");
}

TEST_F(HntaggerPipelineTest, ACaseInsensitiveEngineLooksCapitalisedWordsUp)
{
    EXPECT_EQ(tag("dog Walked"), "dog/NN/dog Walked/PN/Walked");
    set_case_insensitive_hntagger_engine(engine_, 1);
    EXPECT_EQ(tag("dog Walked"), "dog/NN/dog Walked/VBD/Walk");
}

TEST_F(HntaggerPipelineTest, TagMappingNamesTheChosenTagOutside)
{
    hntagger *mapped = make_tagger(build_dic(dir_, kWholeWordLines, false, "VBD VERB\n"));
    ASSERT_NE(mapped, nullptr);
    hntagger_result *r = init_hntagger_result(mapped);
    tag_string_hntagger(r, "dog walked", mapped, engine_, nullptr, nullptr);
    EXPECT_EQ(tagged(r), "dog/NN/dog walked/VERB/walk");
    rm_hntagger_result(r, 0);
    rm_hntagger(mapped, 0);
}

TEST_F(HntaggerPipelineTest, SentencePiecesJoinWithTextOffsetsAndSentenceIds)
{
    sentence_tkzo *sentences = build_from_config_str_sentence_tkzo(".", nullptr);
    ASSERT_NE(sentences, nullptr);
    const std::string text = "the dog walked . Walked a dog . dog";
    const uint32_t n = tag_string_hntagger(result_, text.c_str(), tagger_, engine_, nullptr, sentences);
    EXPECT_EQ(n, get_word_count_hntagger_result(result_));
    ASSERT_EQ(n, 7u);   // the breaks stay between the sentences
    EXPECT_STREQ(get_buff_d_string(result_->text), text.c_str());
    int32_t last_sentence = 0;
    for (uint32_t i = 0; i < n; i++) {
        const int32_t start = get_start_hntagger_result(result_, i);
        const int32_t end = get_end_hntagger_result(result_, i);
        EXPECT_EQ(text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start + 1)),
                  get_word_hntagger_result(result_, i));
        EXPECT_GE(get_sent_id_hntagger_result(result_, i), last_sentence);
        last_sentence = get_sent_id_hntagger_result(result_, i);
    }
    EXPECT_EQ(last_sentence, 2);
    // "Walked" opens a sentence of its own.
    for (uint32_t i = 0; i < n; i++)
        if (std::string(get_word_hntagger_result(result_, i)) == "Walked") {
            EXPECT_STREQ(get_tagname_hntagger_result(result_, i), "VBD");
        }
    rm_sentence_tkzo(sentences, 0);
}

TEST_F(HntaggerPipelineTest, Utf8TextComesBackWithUtf8OffsetsAndWords)
{
    const std::string text = "caf\xc3\xa9 walked \xe2\x82\xac dog";
    const uint32_t n = tag_string_with_encoding_hntagger(result_, text.c_str(), tagger_, engine_, nullptr, nullptr,
                                                         nullptr);
    ASSERT_EQ(n, 3u);   // the euro sign has no ISO-8859-1 byte: blanks while tagging
    EXPECT_STREQ(get_word_hntagger_result(result_, 0), "caf\xc3\xa9");
    EXPECT_STREQ(get_tagname_hntagger_result(result_, 1), "VBD");
    EXPECT_STREQ(get_word_hntagger_result(result_, 2), "dog");
    EXPECT_STREQ(get_buff_d_string(result_->text), text.c_str());
    for (uint32_t i = 0; i < n; i++) {
        const int32_t start = get_start_hntagger_result(result_, i);
        const int32_t end = get_end_hntagger_result(result_, i);
        EXPECT_EQ(text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start + 1)),
                  get_word_hntagger_result(result_, i));
    }
}

TEST_F(HntaggerPipelineTest, ASingleWordListsItsRootsAndTags)
{
    d_string *out = init_d_string(20);
    EXPECT_EQ(lookup_single_word_hntagger(out, "walks", tagger_, result_, engine_, nullptr), 1);
    EXPECT_STREQ(get_buff_d_string(out), "walk:VBZ,walk:NNS,");
    EXPECT_EQ(lookup_single_word_hntagger(out, "Walks", tagger_, result_, engine_, nullptr), 0);
    EXPECT_STREQ(get_buff_d_string(out), "");
    free_d_string(out);
}

TEST_F(HntaggerPipelineTest, TracingPrintsTheStagesThatRun)
{
    const std::string printed = traced("dog walk");
    EXPECT_NE(printed.find("AFTER MORPHO:\nCURRENT INTERNAL: 2 words\n[0(0-2)] dog:  (:NN,0)\n"
                           "[1(4-7)] walk:  (:VB,0) (:NN,0)\nEND OF INTERNAL\n\n"),
              std::string::npos)
        << printed;
    EXPECT_EQ(printed.find("AFTER LEXICAL"), std::string::npos);   // no lexical rules
    EXPECT_EQ(printed.find("AFTER GRAMMATICAL RULES"), std::string::npos);
}

TEST_F(HntaggerPipelineTest, WithoutATokenizerNothingIsTagged)
{
    hntagger *bare = init_hntagger();
    bare->dictionary = build_dic(dir_, "dog,:NN\n", false);
    EXPECT_EQ(tag_string_hntagger(result_, "dog", bare, engine_, nullptr, nullptr), 0u);
    EXPECT_EQ(get_word_hntagger_result(result_, 0), nullptr);
    // A tokenizer given to the call serves instead.
    EXPECT_EQ(tag_string_hntagger(result_, "dog", bare, engine_, tagger_->tokenizer, nullptr), 1u);
    EXPECT_STREQ(get_tagname_hntagger_result(result_, 0), "NN");
    rm_hntagger(bare, 0);
}

// A call takes one token record from the tokenizer and gives it back; nothing else is
// allocated once the engine and result have their room, however many words the text holds.
TEST_F(HntaggerPipelineTest, TaggingAgainAllocatesNothingPerWord)
{
    const std::string sentence = "the dog walked . Walked a dog ; 1,234.5 xx-walked Paris ( % kite walks http://a.b ";
    const std::string longer = sentence + sentence + sentence + sentence;
    auto calls_of = [&](const std::string &text) {
        tag(text.c_str());
        qv_test::FailNthAllocation counting(0);
        const std::string again = tag(text.c_str());
        EXPECT_FALSE(again.empty());
        return qv_test::alloc_calls();
    };
    tag(longer.c_str());   // the tables take the room of the longer text first
    EXPECT_EQ(calls_of(sentence), calls_of(longer));
}
