// Results of the rule-based tagger: getters at their bounds, concept matches, and the
// appending of piece results.
#include <gtest/gtest.h>

#include <string>

#include "qvtag/tests/hntagger_test_support.h"
#include "qvltk/sentence_token.h"
#include "qvstd/d_tabs.h"
#include "qvstd/tables_2d.h"
#include "qvtkzo/token.h"

using namespace hntagger_test;

namespace {

class HntaggerResultTest : public HntaggerTest {
  protected:
    void SetUp() override
    {
        // The dictionary passes to the tagger here; the fixture keeps no pointer of its own and
        // TearDown releases just the engine and the tagger.
        tagger_ = make_tagger(build_dic(dir_, kWholeWordLines, false));
        ASSERT_NE(tagger_, nullptr);
        engine_ = init_hntagger_engine();
        ASSERT_NE(engine_, nullptr);
    }
    void TearDown() override
    {
        rm_hntagger_engine(engine_, 0);
        rm_hntagger(tagger_, 0);
        HntaggerTest::TearDown();
    }
    // The caller owns the result and releases it with owner 0 before TearDown removes the tagger
    // it was made for.
    hntagger_result *tagged_result(const char *text)
    {
        hntagger_result *r = init_hntagger_result(tagger_);
        tag_string_hntagger(r, text, tagger_, engine_, nullptr, nullptr);
        return r;
    }

    DiagRecorder diag_;
    hntagger *tagger_ = nullptr;
    hntagger_engine *engine_ = nullptr;
};

}   // namespace

TEST_F(HntaggerResultTest, GettersStopAtTheWordCount)
{
    hntagger_result *r = tagged_result("the dog");
    ASSERT_EQ(get_word_count_hntagger_result(r), 2u);
    EXPECT_STREQ(get_word_hntagger_result(r, 1), "dog");
    // Index 2 equals the word count and is the first one out of range. Strings come back as null
    // there, but positions and sentence ids as 0, which is also a valid value for the first word,
    // so a caller has to check the index and cannot tell from the 0.
    for (uint32_t i : {2u, 3u, 1000u}) {
        EXPECT_EQ(get_word_hntagger_result(r, i), nullptr);
        EXPECT_EQ(get_root_hntagger_result(r, i), nullptr);
        EXPECT_EQ(get_tagname_hntagger_result(r, i), nullptr);
        EXPECT_EQ(get_start_hntagger_result(r, i), 0);
        EXPECT_EQ(get_end_hntagger_result(r, i), 0);
        EXPECT_EQ(get_sent_id_hntagger_result(r, i), 0);
    }
    int32_t a = 7, b = 7;
    EXPECT_EQ(get_concept_pos_hntagger_result(&a, &b, 0, r), 0);
    // Both word numbers are inclusive: 1 to 2 would need a third word, and the last one here is 1.
    EXPECT_EQ(add_concept_match_hntagger(r, 1, 2), 0);   // past the last word
    clear_hntagger_result(r);
    EXPECT_EQ(get_word_hntagger_result(r, 0), nullptr);
    rm_hntagger_result(r, 0);
}

TEST_F(HntaggerResultTest, AConceptStringSpansItsWordsBytes)
{
    hntagger_result *r = tagged_result("the apple walked");
    // Concepts are numbered in the order they are added, not by position: the single word "apple"
    // is concept 0, and the later match over words 0 to 2 is concept 1 although it starts earlier.
    ASSERT_EQ(add_concept_match_hntagger(r, 1, 1), 1);
    ASSERT_EQ(add_concept_match_hntagger(r, 0, 2), 1);
    d_string *s = init_d_string(10);
    EXPECT_EQ(get_concept_string_hntagger_result(s, 0, r), 1);
    EXPECT_STREQ(get_buff_d_string(s), "apple");
    // The string is used a second time without being cleared, so the getter must replace its
    // content, not add to it. The new text has 16 bytes, more than the 10 asked for at creation.
    EXPECT_EQ(get_concept_string_hntagger_result(s, 1, r), 1);
    EXPECT_STREQ(get_buff_d_string(s), "the apple walked");
    int32_t first = 0, last = 0;
    EXPECT_EQ(get_concept_word_pos_hntagger_result(&first, &last, 1, r), 1);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 2);
    free_d_string(s);
    rm_hntagger_result(r, 0);
}

TEST_F(HntaggerResultTest, AppendingShiftsOffsetsSentenceIdsAndConcepts)
{
    hntagger_result *target = tagged_result("the dog");
    hntagger_result *source = tagged_result("walked a dog");
    ASSERT_EQ(add_concept_match_hntagger(target, 0, 1), 1);
    ASSERT_EQ(add_concept_match_hntagger(source, 1, 2), 1);
    // The return value is the new word count of the target, 2 + 3. Source word j becomes target
    // word j + 2, with its byte positions moved by 100.
    EXPECT_EQ(append_hntagger_results_with_offset_and_concepts(target, source, 100, 3), 5u);
    EXPECT_EQ(tagged(target), "the/DT/the dog/NN/dog walked/VBD/walk a/DT/a dog/NN/dog");
    for (uint32_t j = 0; j < 3; j++) {
        EXPECT_EQ(get_start_hntagger_result(target, j + 2), get_start_hntagger_result(source, j) + 100);
        EXPECT_EQ(get_end_hntagger_result(target, j + 2), get_end_hntagger_result(source, j) + 100);
        EXPECT_EQ(get_sent_id_hntagger_result(target, j + 2), 3);
        EXPECT_EQ(get_tag_hntagger_result(target, j + 2), get_tag_hntagger_result(source, j));
    }
    EXPECT_EQ(get_sent_id_hntagger_result(target, 0), 0);
    ASSERT_EQ(target->concept_count, 2u);
    int32_t first = 0, last = 0, start = 0, end = 0;
    EXPECT_EQ(get_concept_word_pos_hntagger_result(&first, &last, 0, target), 1);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 1);
    EXPECT_EQ(get_concept_word_pos_hntagger_result(&first, &last, 1, target), 1);
    // The source concept covered words 1 to 2; the two words already in the target move it to 3 to
    // 4, while the target's own concept stays at 0 to 1.
    EXPECT_EQ(first, 3);
    EXPECT_EQ(last, 4);
    EXPECT_EQ(get_concept_pos_hntagger_result(&start, &end, 1, target), 1);
    // In "walked a dog" the concept "a dog" runs from byte 7 to byte 11, the end being the last
    // byte itself and not the one after it. With the offset of 100 that gives 107 and 111.
    EXPECT_EQ(start, 107);
    EXPECT_EQ(end, 111);
    // The index by first word has to follow the shift as well: one concept starts at word 3, and
    // it is concept number 1.
    EXPECT_EQ(get_at_dl_tab(target->concepts_starting, 3), 1);
    EXPECT_EQ(get_at_dl2_tab(target->concepts_by_start, 3, 0), 1);
    // The copied tokens know their word positions in the target.
    const auto *t = static_cast<const token *>(get_at_dp_tab(target->sentence->tokens, 4));
    // Word 4 is the source's "dog", which was word 2 at byte 9. A token that kept its old word
    // position would point at another word of the target.
    EXPECT_EQ(t->word_start, 4);
    EXPECT_EQ(t->start, 109);
    rm_hntagger_result(source, 0);
    rm_hntagger_result(target, 0);
}

TEST_F(HntaggerResultTest, AppendingWithParagraphsAddsTheParagraphId)
{
    hntagger_result *target = tagged_result("dog");
    hntagger_result *source = tagged_result("a dog");
    // The last three arguments are the byte offset 4, the sentence id 1 and the paragraph id 2.
    // They apply to the appended words; word 0 keeps paragraph 0.
    EXPECT_EQ(append_hntagger_results_with_offset_and_para_id(target, source, 4, 1, 2), 3u);
    EXPECT_EQ(get_para_id_hntagger_result(target, 0), 0);
    EXPECT_EQ(get_para_id_hntagger_result(target, 2), 2);
    EXPECT_EQ(get_sent_id_hntagger_result(target, 2), 1);
    EXPECT_EQ(target->concept_count, 0u);
    rm_hntagger_result(source, 0);
    rm_hntagger_result(target, 0);
}

TEST_F(HntaggerResultTest, AResultAppendedToItselfDoublesOnce)
{
    hntagger_result *r = tagged_result("walked a dog");
    ASSERT_EQ(add_concept_match_hntagger(r, 1, 2), 1);
    // Source and target are one record, so its counts grow while it is being read. The words and
    // concepts to copy must be those present at the start: 3 words become 6 and one concept
    // becomes two, where a loop against the live count would not end.
    EXPECT_EQ(append_hntagger_results_with_offset_and_concepts(r, r, 20, 1), 6u);
    EXPECT_EQ(tagged(r), "walked/VBD/walk a/DT/a dog/NN/dog walked/VBD/walk a/DT/a dog/NN/dog");
    EXPECT_EQ(get_start_hntagger_result(r, 5), get_start_hntagger_result(r, 2) + 20);
    EXPECT_EQ(get_sent_id_hntagger_result(r, 4), 1);
    ASSERT_EQ(r->concept_count, 2u);
    int32_t first = 0, last = 0;
    EXPECT_EQ(get_concept_word_pos_hntagger_result(&first, &last, 1, r), 1);
    // Words 1 to 2 move by the three words that were there before the call, giving 4 to 5.
    EXPECT_EQ(first, 4);
    EXPECT_EQ(last, 5);
    EXPECT_EQ(append_hntagger_results_with_offset(r, r, 0, 0), 12u);
    EXPECT_STREQ(get_root_hntagger_result(r, 11), "dog");
    rm_hntagger_result(r, 0);
}

TEST_F(HntaggerResultTest, AResultThatHeldALongTextServesShortOnesAlike)
{
    std::string text;
    for (int i = 0; i < 3000; i++)
        text += "the dog walked ";
    hntagger_result *r = tagged_result(text.c_str());
    ASSERT_EQ(r->word_count, 9000u);
    // Marks each "the dog", so concepts start at words 0, 3, 6 and so on, 3000 in all. This leaves
    // entries in the index by start word that the short texts below must not see.
    for (uint32_t w = 0; w + 1 < 9000; w += 3)
        ASSERT_EQ(add_concept_match_hntagger(r, w, w + 1), 1);
    // The first round follows the long text, the later ones follow a short text with a concept of
    // its own. Tagging has to clear the concepts in both situations.
    for (int round = 0; round < 3; round++) {
        SCOPED_TRACE(round);
        EXPECT_EQ(tag_string_hntagger(r, "walked a dog", tagger_, engine_, nullptr, nullptr), 3u);
        EXPECT_EQ(tagged(r), "walked/VBD/walk a/DT/a dog/NN/dog");
        EXPECT_EQ(r->concept_count, 0u);
        // In the long text word 3 existed, so a getter that looked at the storage and not at the
        // word count would return an old word.
        EXPECT_EQ(get_word_hntagger_result(r, 3), nullptr);
        ASSERT_EQ(add_concept_match_hntagger(r, 1, 2), 1);
        // A count left from the round before would make this 2. Word 3 began a concept in the long
        // text, so its entry must read 0 again.
        EXPECT_EQ(get_at_dl_tab(r->concepts_starting, 1), 1);
        EXPECT_EQ(get_at_dl_tab(r->concepts_starting, 3), 0);
    }
    // Growing back to the full size must work after the short texts; word 8999 is the last
    // "walked", whose root is "walk".
    EXPECT_EQ(tag_string_hntagger(r, text.c_str(), tagger_, engine_, nullptr, nullptr), 9000u);
    EXPECT_STREQ(get_root_hntagger_result(r, 8999), "walk");
    rm_hntagger_result(r, 0);
}

TEST_F(HntaggerResultTest, AReleaseWithAnotherOwnerLeavesTheRecordsAlone)
{
    // Records made in these tests are released with owner 0. With any other number the release
    // must do nothing, so each record is used again after the calls below.
    constexpr int32_t kStranger = 7;
    hntagger_result *r = tagged_result("the dog");
    rm_hntagger_result(r, kStranger);
    EXPECT_EQ(get_word_count_hntagger_result(r), 2u);
    rm_hntagger_engine(engine_, kStranger);
    EXPECT_EQ(tag_string_hntagger(r, "walked a dog", tagger_, engine_, nullptr, nullptr), 3u);
    // Parts held by another record, such as the engine's internal data and the tagger's
    // dictionary, check the owner too. The tagging that follows needs them all.
    rm_hntagger_internal(engine_->internal, kStranger);
    rm_hntagger_dic(tagger_->dictionary, kStranger);
    rm_hntagger(tagger_, kStranger);
    EXPECT_EQ(tag_string_hntagger(r, "the dog", tagger_, engine_, nullptr, nullptr), 2u);
    EXPECT_EQ(tagged(r), "the/DT/the dog/NN/dog");
    rm_hntagger_result(r, 0);
}
