// Tests of the per-sentence tag record: clearing, word lists, getters and the line it prints.
#include <gtest/gtest.h>

#include <string>

#include "qvltk/sentence_token.h"
#include "qvmrph/mrph_engine.h"
#include "qvmrph/sent_info_tags.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"
#include "zade/hash_alph.h"
#include "zade/hash_string.h"

namespace {

// Letters 0.. numbered in order: "NONE" is letter 0, the tags follow.
alph_o *tag_alphabet()
{
    // Runs once per record, and the record takes over the alphabet made here.
    hash_string *table = init_hash_string(16, 0);
    set_id_mapping_hash_string(table);
    // Words are numbered in the order they are added, so this list and the constants below must
    // change together: the second word, "DET", is 1 and the last, "dog", is 5.
    for (const char *t : {"NONE", "DET", "NOUN", "VERB", "go", "dog"})
        add_if_absent_hash_string_id(t, table);
    return hash_string_to_alph_o(table);
}

constexpr uint32_t DET = 1, NOUN = 2, VERB = 3, GO = 4, DOG = 5;

// Each test starts from a new record that has an alphabet but no tagged words, beside a separate
// three-word sentence. The sentence supplies the words for printing; the tags live in the record
// and are matched to it by word index.
class SentInfoTags : public ::testing::Test {
protected:
    void SetUp() override
    {
        tags_ = init_sent_info_tags();
        ASSERT_NE(tags_, nullptr);
        alph_o *a = tag_alphabet();
        set_alph_sent_info_tags(tags_, a);   // the record's reference is the only one
        si_ = init_sent_info();
        int32_t at = 0;
        for (const char *w : {"the", "dog", "goes"}) {
            // Ends are inclusive and one byte is left for the space: "the" covers 0 to 2, "dog" 4
            // to 6 and "goes" 8 to 11.
            const int32_t len = static_cast<int32_t>(std::string(w).size());
            add_word_si(si_, nullptr, w, at, at + len - 1, 0, 0);
            at += len + 1;
        }
        out_ = init_d_string(100);
    }
    void TearDown() override
    {
        free_d_string(out_);
        rm_sent_info(si_, nullptr, 0);
        // This also gives up the alphabet, whose single reference the record holds.
        rm_sent_info_tags(tags_, 0);
    }

    // Word 0 gets one element, word 1 three and word 2 none, which covers the short, long and
    // empty lists. A word has to be started before it is given elements. On a cleared record the
    // four elements fill cells 1 to 4 of the element table.
    void tag_sentence()
    {
        emit_word_sep_sent_info_tags(tags_, 0);
        emit_elt_sent_info_tags(tags_, 0, DET);
        emit_word_sep_sent_info_tags(tags_, 1);
        emit_elt_sent_info_tags(tags_, 1, NOUN);
        emit_elt_sent_info_tags(tags_, 1, DOG);
        emit_elt_sent_info_tags(tags_, 1, VERB);
        emit_word_sep_sent_info_tags(tags_, 2);
    }

    std::string printed(mrph_engine *engine = nullptr)
    {
        return qv_test::bytes_written_by([&](FILE *f) { display_sent_info_tags(f, si_, tags_, engine); });
    }

    sent_info_tags *tags_ = nullptr;
    sent_info *si_ = nullptr;
    d_string *out_ = nullptr;
};

TEST_F(SentInfoTags, ClearingForgetsEveryWordAndRestartsAtCellOne)
{
    tag_sentence();
    EXPECT_EQ(word_first_pps_sent_info_tags(0, tags_), DET);
    EXPECT_EQ(word_first_pps_sent_info_tags(1, tags_), NOUN);
    // A byte is planted in the scratch string so that the clear can be seen to wipe it as well.
    set_at_d_string(tags_->scratch_bytes, 50, 'x');
    clear_sent_info_tags(tags_);
    // Words 3 and 4 were never started; they must answer the same as the three that were cleared.
    for (uint32_t w = 0; w < 5; w++)
        EXPECT_EQ(word_first_pps_sent_info_tags(w, tags_), QV_NONE) << w;
    EXPECT_EQ(get_at_d_string(tags_->scratch_bytes, 50), 0u);
    EXPECT_EQ(tags_->n_words, 0u);

    emit_word_sep_sent_info_tags(tags_, 0);
    emit_elt_sent_info_tags(tags_, 0, VERB);
    // Element cells are handed out from 1, so both the cell and the stored start of word 0 are 1
    // here, not 0.
    EXPECT_EQ(get_at_dl_tab(tags_->elts, 1), static_cast<int32_t>(VERB));
    EXPECT_EQ(get_at_dl_tab(tags_->elt_start, 0), 1);
    EXPECT_EQ(word_first_pps_sent_info_tags(0, tags_), VERB);
    // Word 1 was started before the clear: it answers nothing until it is started again.
    EXPECT_EQ(word_first_pps_sent_info_tags(1, tags_), QV_NONE);

    // Starting word 2 counts word 1 in, but word 1 keeps no elements from the last sentence.
    emit_word_sep_sent_info_tags(tags_, 2);
    // The count is the highest started word plus one, so it goes from 1 to 3 although word 1 was
    // skipped.
    EXPECT_EQ(tags_->n_words, 3u);
    EXPECT_EQ(nb_elts_sent_info_tags(1, tags_), 0u);
    EXPECT_EQ(word_first_pps_sent_info_tags(1, tags_), QV_NONE);
    // A word with fewer than two elements still counts as answered: the call returns 1 and gives
    // letter 0.
    EXPECT_EQ(get_rootstrings_sent_info_tags(out_, 1, 0, tags_), 1);
    EXPECT_STREQ(get_buff_d_string(out_), "NONE");
    {
        qv_test::ErrorRecorder errors;
        // Being counted in is not the same as being started, so word 1 still refuses elements.
        EXPECT_EQ(emit_elt_sent_info_tags(tags_, 1, DOG), 0);
    }
    // The refused element used up no cell: VERB took cell 1 and the next free one is 2.
    EXPECT_EQ(tags_->next_elt, 2u);
    EXPECT_EQ(printed(), "the(VERB) dog() goes() \n");
}

TEST_F(SentInfoTags, AWordStartedTwiceRestartsItsList)
{
    tag_sentence();
    emit_word_sep_sent_info_tags(tags_, 0);
    EXPECT_EQ(word_first_pps_sent_info_tags(0, tags_), QV_NONE);
    emit_elt_sent_info_tags(tags_, 0, GO);
    // The new element goes to a fresh cell after the four already used; the word's start moves
    // there, and the old cells are not reused.
    EXPECT_EQ(word_first_pps_sent_info_tags(0, tags_), GO);
    EXPECT_EQ(nb_elts_sent_info_tags(0, tags_), 1u);
    EXPECT_EQ(get_at_dl_tab(tags_->elts, 1), static_cast<int32_t>(DET));   // still there, unreachable
    EXPECT_EQ(word_first_pps_sent_info_tags(1, tags_), NOUN);             // other words keep theirs
    // Restarting an earlier word must not cut the sentence down to that word.
    EXPECT_EQ(tags_->n_words, 3u);
}

TEST_F(SentInfoTags, AnElementForAWordNeverStartedIsRefused)
{
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(emit_elt_sent_info_tags(tags_, 7, DET), 0);
    // A new record hands out cell 1 first, so this value shows that nothing was stored.
    EXPECT_EQ(tags_->next_elt, 1u);
    EXPECT_EQ(word_first_pps_sent_info_tags(7, tags_), QV_NONE);
}

TEST_F(SentInfoTags, GettersReadTheRightElements)
{
    tag_sentence();
    EXPECT_EQ(get_rootstrings_sent_info_tags(out_, 1, 0, tags_), 1);
    EXPECT_STREQ(get_buff_d_string(out_), "dog");   // e1 of e0 e1 e2
    EXPECT_EQ(get_rootstrings_sent_info_tags(out_, 0, 0, tags_), 1);
    EXPECT_STREQ(get_buff_d_string(out_), "NONE");  // fewer than two: letter 0
    EXPECT_EQ(get_first_tagging_sent_info_tags(out_, 1, tags_), 1);
    EXPECT_STREQ(get_buff_d_string(out_), "NOUN");
    // Unlike the call for the second element, this one returns 0 and empties the output when the
    // word has no elements.
    EXPECT_EQ(get_first_tagging_sent_info_tags(out_, 2, tags_), 0);
    EXPECT_STREQ(get_buff_d_string(out_), "");
    // Elements are counted from 0 within their word: index 2 is the third and last of word 1, and
    // index 3 is past its end.
    EXPECT_EQ(get_elt_sent_info_tags(1, 2, tags_), VERB);
    EXPECT_EQ(get_elt_sent_info_tags(1, 3, tags_), QV_NONE);
}

TEST_F(SentInfoTags, PrintsElementsOrTheTwoStrings)
{
    tag_sentence();
    EXPECT_EQ(printed(), "the(DET) dog(NOUN,dog,VERB) goes() \n");
    // An engine that has just been created must not change the printed line.
    mrph_engine *engine = init_mrph_engine();
    EXPECT_EQ(printed(engine), "the(DET) dog(NOUN,dog,VERB) goes() \n");
    rm_mrph_engine(engine, 0);

    // The first element of each word is added to str1 and the second to str2, each with its ending
    // zero byte. The start tables keep the offset where each word's text begins.
    ASSERT_EQ(update_string_tags_sent_info_tags(tags_, si_, 0), 1);
    EXPECT_EQ(get_at_dl_tab(tags_->str1_start, 0), 0);
    EXPECT_EQ(get_at_dl_tab(tags_->str1_start, 1), 4);   // after "DET\0"
    EXPECT_EQ(get_at_dl_tab(tags_->str1_start, 2), 9);   // after "NOUN\0"; word 2 adds nothing
    EXPECT_EQ(get_at_dl_tab(tags_->str2_start, 1), 0);   // word 0 has no second element
    // With this flag set, the line shows the two strings in place of the element list, so the
    // third element of "dog", VERB, no longer appears.
    tags_->has_strings = 1;
    EXPECT_EQ(printed(), "the(DET,dog) dog(NOUN,dog) goes(,) \n");

    // The next sentence on the same record starts its strings afresh.
    const uint64_t str1_length = last_c_d_string(tags_->str1), str2_length = last_c_d_string(tags_->str2);
    // If the old text were kept, str1 would grow beyond its first length and the start of word 2
    // would move on from 9.
    clear_sent_info_tags(tags_);
    tag_sentence();
    ASSERT_EQ(update_string_tags_sent_info_tags(tags_, si_, 0), 1);
    EXPECT_EQ(last_c_d_string(tags_->str1), str1_length);
    EXPECT_EQ(last_c_d_string(tags_->str2), str2_length);
    EXPECT_EQ(get_at_dl_tab(tags_->str1_start, 2), 9);
    // The flag was not set again, yet the strings are printed: clearing a record leaves
    // has_strings as it was.
    EXPECT_EQ(printed(), "the(DET,dog) dog(NOUN,dog) goes(,) \n");
}

TEST_F(SentInfoTags, PutWordsCopiesTheTextAndTheCount)
{
    // Both ends are inclusive, as in the fixture: bytes 0 to 2 are "the" and 4 to 6 are "dog".
    const int32_t starts[] = {0, 4}, ends[] = {2, 6};
    ASSERT_EQ(put_words_sent_info_tags(tags_, 0, 2, starts, ends, "the dog", nullptr), 1);
    EXPECT_STREQ(get_buff_d_string(tags_->text), "the dog");
    EXPECT_EQ(tags_->n_words, 2u);
    // The words are counted but carry no elements yet.
    EXPECT_EQ(word_first_pps_sent_info_tags(1, tags_), QV_NONE);
}

TEST(SentInfoTagsLife, UseCountsAndOwnersGuardTheRelease)
{
    sent_info_tags *tags = init_sent_info_tags();
    alph_o *a = tag_alphabet();
    set_alph_sent_info_tags(tags, a);
    EXPECT_EQ(a->count, 1u);   // creation 0 plus the record's
    set_alph_sent_info_tags(tags, a);   // the same alphabet again keeps it alive
    EXPECT_EQ(tags->alph, a);
    EXPECT_EQ(a->count, 1u);
    // The count is raised by hand to stand for another user. The first release then only lowers
    // it, and the record may still be read afterwards.
    tags->count = 2;
    rm_sent_info_tags(tags, 0);         // drops the count only
    EXPECT_EQ(tags->count, 1);
    tags->owner = 5;
    rm_sent_info_tags(tags, 4);         // another owner: nothing
    EXPECT_EQ(tags->count, 1);
    rm_sent_info_tags(tags, 5);         // frees the record and its alphabet reference
}

}  // namespace
