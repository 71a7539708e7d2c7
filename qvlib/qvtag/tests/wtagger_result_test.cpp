// The tag result and its English numbers, compounds and the pool of old result records.
#include <gtest/gtest.h>

#include <string>

#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvtag/tests/wtagger_test_support.h"
#include "qvtag/wtagger/wtagger_results.h"
#include "qvtest/qv_test_support.h"

namespace {

using namespace wtagger_test;

// Keeps one tag_result, r_, beside the fixture's tagger and engine, so a test can tag several
// texts into the same record and see whether anything of an earlier one shows through.
class TagResult : public WtaggerFixture {
  protected:
    void SetUp() override
    {
        // Stands in for the base class's setup: a dictionary that reads "go" as V and "dog" as N,
        // with an empty list of model rules.
        make(verb_noun_other(), {});
        r_ = init_tag_result(t_);
        ASSERT_NE(r_, nullptr);
    }
    void TearDown() override
    {
        // The result was made from t_, so it is released before the base teardown.
        rm_tag_result(r_, 0);
        WtaggerFixture::TearDown();
    }
    tag_result *r_ = nullptr;
};

TEST_F(TagResult, EnglishNumbersFollowTheWordsOfTheLastTagging)
{
    ASSERT_EQ(tag_string_wtagger(r_, "go dog zz", t_, te_), 3u);
    EXPECT_STREQ(get_tagname_tag_result(r_, 0), "V");
    EXPECT_EQ(get_english_tag_tag_result(r_, 0), 1);
    EXPECT_EQ(get_english_tag_tag_result(r_, 1), 3);
    EXPECT_EQ(get_english_tag_tag_result(r_, 2), 0);   // "X" has no number
    // The second text swaps the two words, so numbers kept from the first tagging would read 1, 3
    // where 3, 1 is wanted.
    clear_tag_result(r_);
    ASSERT_EQ(tag_string_wtagger(r_, "dog go", t_, te_), 2u);
    EXPECT_EQ(get_english_tag_tag_result(r_, 0), 3);
    EXPECT_EQ(get_english_tag_tag_result(r_, 1), 1);
    EXPECT_EQ(get_start_tag_result(r_, 1), 4);
    // The end is inclusive: in "dog go" the second word covers offsets 4 and 5.
    EXPECT_EQ(get_end_tag_result(r_, 1), 5);
    EXPECT_STREQ(get_word_tag_result(r_, 1), "go");
}

TEST_F(TagResult, EnglishNumbersFollowALongerSentenceAfterAShortOne)
{
    ASSERT_EQ(tag_string_wtagger(r_, "go", t_, te_), 1u);
    EXPECT_EQ(get_english_tag_tag_result(r_, 0), 1);
    std::string text;
    for (int i = 0; i < 40; i++)
        text += i % 2 == 0 ? "dog " : "go ";
    // Going from 1 word to 40 shows that the numbers grow with the result. Even indexes are "dog"
    // (3), odd ones "go" (1), and index 40 is the first past the end, which gives 0.
    ASSERT_EQ(tag_string_wtagger(r_, text.c_str(), t_, te_), 40u);
    for (uint32_t i = 0; i < 40; i++)
        EXPECT_EQ(get_english_tag_tag_result(r_, i), i % 2 == 0 ? 3 : 1) << i;
    EXPECT_EQ(get_english_tag_tag_result(r_, 40), 0);
}

TEST_F(TagResult, PastTheLastWordThereIsNoTagName)
{
    ASSERT_EQ(tag_string_wtagger(r_, "go dog", t_, te_), 2u);
    EXPECT_STREQ(get_tagname_tag_result(r_, 1), "N");
    // Index 2 equals the word count, the nearest index past the end; 100000 lies far beyond it.
    EXPECT_EQ(get_tagname_tag_result(r_, 2), nullptr);
    EXPECT_EQ(get_tagname_tag_result(r_, 100000), nullptr);
}

TEST_F(TagResult, AOneTagWordAddsNothingToTheSecondStrings)
{
    dl_tab *positions = init_dl_tab(4);
    d_string *first = init_d_string(10), *second = init_d_string(10);
    ASSERT_EQ(tag_simple_wtagger(positions, first, second, "go zz dog", t_, te_), 3u);
    EXPECT_STREQ(get_buff_d_string(first), "V\nX\nN\n\n");
    // "zz" has one tag and leaves no blank entry, so entries of the second string don't line up
    // with word numbers: "dog" is word 2 but entry 1.
    EXPECT_STREQ(get_buff_d_string(second), "go\ndog\n\n");
    free_dl_tab(positions);
    free_d_string(first);
    free_d_string(second);
}

TEST_F(TagResult, CompoundGettersPastTheCountLeaveTheirOutputs)
{
    // One compound as a phrase matcher and its caller record it.
    set_at_dl_tab(r_->compound_words, 0, 0);
    // Slots 0 and 1 hold the compound's first and last word; the offsets table pairs its start and
    // end in the same way.
    set_at_dl_tab(r_->compound_words, 1, 1);
    set_at_dl_tab(r_->compound_offsets, 0, 0);
    set_at_dl_tab(r_->compound_offsets, 1, 5);
    strcat_sep_d_string(r_->compound_infos, "info");
    set_at_dl_tab(r_->compound_info_starts, 0, 0);
    r_->nb_compounds = 1;
    EXPECT_EQ(get_nb_compounds_tag_result(r_), 1);

    int32_t first = -7, last = -7, from = -7, to = -7;
    d_string *info = init_d_string(10);
    strcpy_d_string(info, "untouched");
    // With one compound, 1 is the first index past the count, 2 lies further on and -1 is below
    // the range.
    for (int32_t i : {1, 2, -1}) {
        EXPECT_EQ(get_compound_pos_tag_result(&first, &last, &from, &to, r_, i), 0);
        EXPECT_EQ(get_compound_info_tag_result(info, r_, i), 0);
    }
    EXPECT_EQ(first, -7);
    EXPECT_EQ(to, -7);
    EXPECT_STREQ(get_buff_d_string(info), "untouched");

    // A compound that exists returns 0 as well, so the return value doesn't tell the cases apart;
    // the changed outputs do.
    EXPECT_EQ(get_compound_pos_tag_result(&first, &last, &from, &to, r_, 0), 0);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 1);
    EXPECT_EQ(to, 5);
    get_compound_info_tag_result(info, r_, 0);
    EXPECT_STREQ(get_buff_d_string(info), "info");
    clear_tag_result(r_);
    EXPECT_EQ(get_nb_compounds_tag_result(r_), 0);
    free_d_string(info);
}

TEST(WresEngine, HandsBackTheReleasedRecord)
{
    qv_test::ErrorRecorder errors;   // every record announces that it is obsolete
    wres_engine *pool = init_wres_engine();
    ASSERT_NE(pool, nullptr);
    wtagger_results *a = get_wres_wres_engine(pool), *b = get_wres_wres_engine(pool), *c = get_wres_wres_engine(pool);
    ASSERT_TRUE(a != nullptr && b != nullptr && c != nullptr);
    EXPECT_TRUE(a != b && b != c && a != c);
    EXPECT_TRUE(errors.any_contains("WTAGGER_RESULTS is obsolete -- use sent_info_tags instead\n"));
    release_wres_wres_engine(pool, b);
    release_wres_wres_engine(pool, b);   // twice changes nothing more
    // b comes back without a new record, so the pool stays at 3. The double release must not have
    // offered b twice: the next request makes a fourth record.
    EXPECT_EQ(get_wres_wres_engine(pool), b);
    EXPECT_EQ(pool->nb_results, 3u);
    EXPECT_NE(get_wres_wres_engine(pool), b);
    EXPECT_EQ(pool->nb_results, 4u);
    // No record is freed on its own, since they belong to the pool and go with it.
    rm_wres_engine(pool, 0);
}

TEST(WresEngine, ReleaseFollowsTheUseCountBeforeTheOwner)
{
    qv_test::ErrorRecorder errors;
    wres_engine *pool = init_wres_engine();
    ASSERT_NE(pool, nullptr);
    ASSERT_NE(get_wres_wres_engine(pool), nullptr);
    // Two uses and owner 5: release by 9 leaves 2, release by 5 leaves 1, and the last release
    // ignores the owner.
    pool->count = 2;
    pool->owner = 5;
    rm_wres_engine(pool, 9);   // a foreign owner above one use: nothing
    EXPECT_EQ(pool->count, 2u);
    rm_wres_engine(pool, 5);
    EXPECT_EQ(pool->count, 1u);
    rm_wres_engine(pool, 9);   // one use: freed whatever the owner (the sanitizer checks)
}

TEST(WtaggerResults, MirrorTheTagList)
{
    qv_test::ErrorRecorder errors;
    wtagger_results *r = init_wtagger_results();
    ASSERT_NE(r, nullptr);
    alph_o *alph = init_default_alph_o(10);
    const uint32_t n = inAddString_alph_o(alph, "N"), v = inAddString_alph_o(alph, "V");
    set_alph_wtagger_results(r, alph);
    EXPECT_EQ(emit_elt_wtagger_results(r, 0, n), 0);   // no word started
    // A separator opens a word, and the tags that follow belong to it. The one for word 1 below
    // gets no tags and is shown as "()".
    ASSERT_EQ(emit_word_sep_wtagger_results(r, 0), 1);
    ASSERT_EQ(emit_elt_wtagger_results(r, 0, n), 1);
    ASSERT_EQ(emit_elt_wtagger_results(r, 0, v), 1);
    ASSERT_EQ(emit_word_sep_wtagger_results(r, 1), 1);
    EXPECT_EQ(word_first_pps_wtagger_results(r, 0), n);
    EXPECT_EQ(word_first_pps_wtagger_results(r, 1), QV_NONE);   // no tag
    EXPECT_EQ(word_first_pps_wtagger_results(r, 2), QV_NONE);   // no word
    d_string *text = init_d_string(10);
    EXPECT_EQ(get_first_tagging_wtagger_results(text, r, 0), 1);
    EXPECT_STREQ(get_buff_d_string(text), "N");
    const std::string shown = qv_test::bytes_written_by([&](FILE *f) {
        display_wtagger_results(f, r);
        return true;
    });
    EXPECT_EQ(shown, "(N,V) () \n");
    clear_wtagger_results(r);
    EXPECT_EQ(r->nb_words, 0u);
    EXPECT_EQ(word_first_pps_wtagger_results(r, 0), QV_NONE);
    free_d_string(text);
    rm_wtagger_results(r, 0);   // with the alphabet's last use
}

}  // namespace
