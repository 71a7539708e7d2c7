// The tag result filled by the pattern tagger's own form.
#include <gtest/gtest.h>

#include "qvtag/htagger/htagger.h"
#include "qvtag/htagger/htagger_tag.h"
#include "qvtag/tests/htagger_test_support.h"
#include "qvtag/tests/wtagger_test_support.h"
#include "qvtag/wtagger/tag_result.h"

namespace {

// Fills a tag_result through the pattern tagger and checks it word by word against that tagger's
// own htagger_result for the same text.
class TagResultHtagger : public htagger_test::HtaggerTest {};

TEST_F(TagResultHtagger, ThePatternTaggerFillsTheResult)
{
    htagger *tagger = own_tagger();
    ASSERT_NE(tagger, nullptr);
    // init_tag_result wants a word tagger, so one is made just for that; the tokenizer is then
    // replaced by the pattern tagger's.
    wtagger *words = wtagger_test::make_tagger();
    ASSERT_NE(words, nullptr);
    htagger_engine *engine = init_htagger_engine();
    tag_result *r = init_tag_result(words);
    ASSERT_NE(r, nullptr);
    r->tokenizer = tagger->tokenizer;   // the result holds texts of the pattern tagger's tokenizer

    htagger_result *reference = init_htagger_result(tagger);
    const uint32_t n = tag_string_htagger(reference, "The dogs bark", nullptr, tagger, engine, nullptr, nullptr);
    ASSERT_GT(n, 0u);
    ASSERT_EQ(tag_str_htagger(r, "The dogs bark", nullptr, tagger, engine), n);
    ASSERT_EQ(get_nb_words_tag_result(r), n);
    for (uint32_t i = 0; i < n; i++) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(get_word_tag_result(r, i), get_word_htagger_result(reference, i));
        ASSERT_NE(get_tagname_tag_result(r, i), nullptr);
    }
    // An empty text empties the result here, unlike tag_string_wtagger, which returns 0 and keeps
    // the earlier words.
    EXPECT_EQ(tag_str_htagger(r, "", nullptr, tagger, engine), 0u);
    EXPECT_EQ(get_tagname_tag_result(r, 0), nullptr);   // no words are left to name

    // The results go before the taggers, since r still points at the pattern tagger's tokenizer.
    rm_htagger_result(reference, 0);
    rm_tag_result(r, 0);
    rm_htagger_engine(engine, 0);
    rm_wtagger(words, 0);
    rm_htagger(tagger, 0);
}

}  // namespace
