// The pattern tagger's results (own form read from its sentence and tags, wrapped form
// forwarding to the rule-based tagger's result) and its reference-tag table.
#include <gtest/gtest.h>

#include <string>

#include "qvltk/sentence_token.h"
#include "qvmemd/mem.h"
#include "qvmrph/sent_info_tags.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvtag/htagger/htagger.h"
#include "qvtag/htagger/htagger_result.h"
#include "qvtag/htagger/htagger_tag.h"
#include "qvtag/tests/hntagger_test_support.h"
#include "zade/hash_string.h"

using namespace hntagger_test;

namespace {

// Checks the reference-tag table and both forms of tagger result. The table is loaded from text
// files and looked up by start and end offset. Own-form results are filled by hand, so their
// getters are tested without any tagging, while wrapped results are compared word by word with a
// rule-based result for the same text. Objects here are counted by uses, so the fixtures take a
// use of what they share and release things in a fixed order.
class HtaggerRefTest : public testing::Test {
  protected:
    void SetUp() override { ref_ = init_htagger_ref(); }
    void TearDown() override
    {
        rm_htagger_ref(ref_, 0);
        free_d_string(out_);
    }
    // Each call overwrites the shared out_ and hands back a copy, so earlier answers survive later
    // lookups. The found flag is written without a check and must not be null.
    std::string tag_at(int32_t start, int32_t end, int *found)
    {
        *found = get_tag_htagger_ref(out_, start, end, ref_);
        return get_buff_d_string(out_);
    }

    qv_test::ScratchDir dir_;
    htagger_ref *ref_ = nullptr;
    d_string *out_ = init_d_string(20);
};

struct RefLine {
    const char *line;
    int32_t start, end;   // the span it adds
    const char *tag;      // null: the line is skipped
};

// The tag is what follows the ':' after the closing parenthesis. The first row's tag is expected
// without the ')' that ends the line, so ":NN)" gives "NN".
const RefLine kRefLines[] = {
    {"[1] the cat (4-7) :NN)", 4, 7, "NN"},
    {"[1] (5-9)::NNS", 5, 9, "NNS"},
    {"[x] (6-7):NN", 6, 7, nullptr},
    {"(8-9):NN", 8, 9, nullptr},
    {"[2] (10-11:NN)", 10, 11, nullptr},       // the ':' lies inside the parentheses
    {"[3] (12-13)", 12, 13, nullptr},          // no ':'
    {"[4] (14 15):NN", 14, 15, nullptr},       // no '-'
    {"[5] (16-17 :NN", 16, 17, nullptr},       // no ')'
    {"[6] (18-19) a:b:VB", 18, 19, "b:VB"},    // only one ':' right after the first is skipped
    {"[7] (20-21):::X", 20, 21, ":X"},
    {"[", 0, 0, nullptr},
    {"", 0, 0, nullptr},
};

}   // namespace

TEST_F(HtaggerRefTest, ReferenceLinesAddTheirSpansAndOthersAreSkipped)
{
    std::string text;
    size_t used = 0;
    for (const RefLine &l : kRefLines) {
        text += std::string(l.line) + "\n";
        used += l.tag != nullptr ? 1 : 0;
    }
    ASSERT_EQ(load_htagger_ref(ref_, dir_.write("ref.txt", text).c_str()), 1);
    // Four rows carry a tag and no two of them share a span, so the table must hold 4 entries. A
    // malformed line that slipped in would raise the count even if its span were odd.
    EXPECT_EQ(nb_elt_hash_string(ref_->spans), used);
    for (const RefLine &l : kRefLines) {
        // The last two rows have no span to look up; their 0 marks that. A new row whose span
        // starts at 0 would be skipped here too.
        if (l.start == 0)
            continue;
        SCOPED_TRACE(l.line);
        int found = 0;
        const std::string tag = tag_at(l.start, l.end, &found);
        EXPECT_EQ(found, l.tag != nullptr ? 1 : 0);
        EXPECT_EQ(tag, l.tag != nullptr ? l.tag : "");
    }
    // The flag starts at 1 to show that a failed lookup writes 0. Span 4-8 shares its start with
    // the stored 4-7, so a lookup by start alone would wrongly find NN.
    int found = 1;
    EXPECT_EQ(tag_at(4, 8, &found), "");
    EXPECT_EQ(found, 0);
}

TEST_F(HtaggerRefTest, LoadingEmptiesTheTableAndAMissingFileLeavesItEmpty)
{
    ASSERT_EQ(load_htagger_ref(ref_, dir_.write("a.txt", "[1] (4-7):NN\n").c_str()), 1);
    ASSERT_EQ(load_htagger_ref(ref_, dir_.write("b.txt", "[1] (1-2):VB\r\n").c_str()), 1);
    int found = 0;
    EXPECT_EQ(tag_at(1, 2, &found), "VB");   // read without its line end
    EXPECT_EQ(tag_at(4, 7, &found), "");
    qv_test::ErrorRecorder errors;
    const std::string missing = dir_.at("none.txt");
    // The return value is 1 even when the file can't be opened, so a caller learns of it from the
    // reported error and the empty table. The VB entry of the previous load is gone as well.
    EXPECT_EQ(load_htagger_ref(ref_, missing.c_str()), 1);
    EXPECT_EQ(errors.last(), "Unable to open " + missing);
    EXPECT_EQ(nb_elt_hash_string(ref_->spans), 0u);
    clear_htagger_ref(ref_);
    EXPECT_EQ(get_tag_htagger_ref(out_, 1, 2, nullptr), 0);
}

// Fixture for a result whose tagger is a zeroed struct with nothing but a tokenizer. That is
// enough to create the result and cut words; tags and roots come from fill().
class HtaggerOwnResultTest : public HntaggerTest {
  protected:
    void SetUp() override
    {
        tagger_ = static_cast<htagger *>(qv_alloc0(sizeof(htagger)));
        tagger_->tokenizer = make_shaped_tokenizer();
        // This use belongs to the fixture and is given back by rm_tokenizer_o in TearDown. It
        // keeps the tokenizer alive while the result, which points to it, is removed first.
        tagger_->tokenizer->count++;
        result_ = init_htagger_result(tagger_);
        ASSERT_NE(result_, nullptr);
    }
    void TearDown() override
    {
        rm_htagger_result(result_, 0);
        rm_tokenizer_o(tagger_->tokenizer, 0);
        qv_free(tagger_);
        free_d_string(out_);
    }
    // Words cut from text, each with a tag and a root field as sentence tagging writes them.
    void fill(const char *text, const std::vector<std::pair<std::string, std::string>> &fields)
    {
        tokenize_to_sent_info(result_->sentence, text, result_->tokenizer);
        // Tags go to str1 and root fields to str2, each ended by a NUL, with their offsets in the
        // start tables. For {"DT", "the"}, {"NNS", "dog,dogs"} the tags start at 0 and 3 and the
        // roots at 0 and 4. The size() + 1 copies the NUL that ends each entry.
        sent_info_tags *t = result_->tags;
        clear_d_string(t->str1);
        clear_d_string(t->str2);
        // This counts the fields, not the words cut from the text, so a test can leave the last
        // words without tags by passing fewer fields.
        t->n_words = static_cast<uint32_t>(fields.size());
        for (uint32_t x = 0; x < fields.size(); x++) {
            set_at_dl_tab(t->str1_start, x, static_cast<int32_t>(last_c_d_string(t->str1)));
            memcat_d_string(t->str1, fields[x].first.c_str(), fields[x].first.size() + 1);
            set_at_dl_tab(t->str2_start, x, static_cast<int32_t>(last_c_d_string(t->str2)));
            memcat_d_string(t->str2, fields[x].second.c_str(), fields[x].second.size() + 1);
        }
    }

    htagger *tagger_ = nullptr;
    htagger_result *result_ = nullptr;
    d_string *out_ = init_d_string(20);
};

TEST_F(HtaggerOwnResultTest, ANewResultHasNoWordsAndGettersPastTheEndGiveNothing)
{
    EXPECT_EQ(result_->hntagger_result, nullptr);
    EXPECT_EQ(result_->tokenizer, tagger_->tokenizer);
    EXPECT_EQ(nb_words_htagger_result(result_), 0u);
    clear_htagger_result(result_);
    EXPECT_EQ(nb_words_htagger_result(result_), 0u);
    EXPECT_EQ(get_start_htagger_result(result_, 0), 0);
    EXPECT_EQ(get_end_htagger_result(result_, 0), 0);
    EXPECT_EQ(get_word_htagger_result(result_, 0), nullptr);
    EXPECT_EQ(get_tagname_htagger_result(result_, 0), nullptr);
    // Old text in the output shows that a failed root lookup still empties it, besides returning
    // 0.
    strcpy_d_string(out_, "old");
    EXPECT_EQ(get_root_htagger_result(out_, result_, 0), 0);
    EXPECT_STREQ(get_buff_d_string(out_), "");
    EXPECT_EQ(get_sent_id_htagger_result(result_, 0), 0);
    EXPECT_EQ(get_para_id_htagger_result(result_, 0), 0);
    EXPECT_EQ(set_para_id_htagger_result(result_, nullptr, 0), 0);
}

TEST_F(HtaggerOwnResultTest, GettersReadTheSentenceAndTheRootBeforeItsComma)
{
    fill("the dogs", {{"DT", "the"}, {"NNS", "dog,dogs"}});
    clear_htagger_result(result_);   // the own form keeps what it holds
    ASSERT_EQ(nb_words_htagger_result(result_), 2u);
    EXPECT_STREQ(get_word_htagger_result(result_, 1), "dogs");
    EXPECT_EQ(get_start_htagger_result(result_, 1), 4);
    // End offsets are inclusive: "dogs" covers bytes 4 to 7 of "the dogs".
    EXPECT_EQ(get_end_htagger_result(result_, 1), 7);
    EXPECT_STREQ(get_tagname_htagger_result(result_, 1), "NNS");
    EXPECT_EQ(get_root_htagger_result(out_, result_, 1), 1);
    EXPECT_STREQ(get_buff_d_string(out_), "dog");
    EXPECT_EQ(get_root_htagger_result(out_, result_, 0), 1);
    EXPECT_STREQ(get_buff_d_string(out_), "the");
    EXPECT_EQ(get_word_htagger_result(result_, 2), nullptr);

    // A number keeps its commas; a word the tags do not reach reads empty.
    fill("1,200 , x", {{"digit", "1,200"}, {"sep", ","}});
    // Cutting these fields at their first comma would give "1" for the number and an empty root
    // for the lone ','.
    EXPECT_EQ(get_root_htagger_result(out_, result_, 0), 1);
    EXPECT_STREQ(get_buff_d_string(out_), "1,200");
    EXPECT_EQ(get_root_htagger_result(out_, result_, 1), 1);
    EXPECT_STREQ(get_buff_d_string(out_), ",");
    // Word 2 exists in the sentence but has no tag entry, so it reads as empty strings and its
    // root call still returns 1. An index past the last word gives null or 0 instead.
    EXPECT_STREQ(get_tagname_htagger_result(result_, 2), "");
    EXPECT_EQ(get_root_htagger_result(out_, result_, 2), 1);
    EXPECT_STREQ(get_buff_d_string(out_), "");
}

// Appending works between wrapped results; with an own-form or null side it returns 0 and both
// results keep their words. The wrapped result is tagged first so that it has 2 words to lose or
// gain.
TEST_F(HtaggerOwnResultTest, AppendingWithAnOwnFormSideGivesNothing)
{
    hntagger *inner = make_tagger(build_dic(dir_, kWholeWordLines, false));
    ASSERT_NE(inner, nullptr);
    htagger *wrapped = hntagger_to_htagger(inner);
    htagger_result *other = init_htagger_result(wrapped);
    htagger_engine *engine = init_htagger_engine();
    ASSERT_EQ(tag_string_htagger(other, "the dog", nullptr, wrapped, engine, nullptr, nullptr), 2u);
    fill("dog", {{"NN", "dog"}});
    EXPECT_EQ(append_htagger_results_with_offset(other, result_, 10, 1), 0u);
    EXPECT_EQ(append_htagger_results_with_offset(result_, other, 10, 1), 0u);
    EXPECT_EQ(append_htagger_results_with_offset_and_para_id(other, result_, 10, 1, 1), 0u);
    EXPECT_EQ(append_htagger_results_with_offset(other, nullptr, 10, 1), 0u);
    EXPECT_EQ(nb_words_htagger_result(other), 2u);
    EXPECT_EQ(nb_words_htagger_result(result_), 1u);
    rm_htagger_result(other, 0);
    rm_htagger_engine(engine, 0);
    // The inner tagger has no release of its own in this test; it goes with the wrapper.
    rm_htagger(wrapped, 0);
}

// Fixture where one rule-based tagger is used both directly and through a wrapper, so the two
// paths can be compared on equal data.
class HtaggerWrappedResultTest : public TaggingTest {
  protected:
    std::string lexicon() const override { return kWholeWordLines; }
    void SetUp() override
    {
        TaggingTest::SetUp();
        tagger_->count = 1;   // the fixture's own use
        wrapped_ = hntagger_to_htagger(tagger_);
        engine2_ = init_htagger_engine();
        ASSERT_NE(engine2_, nullptr);
    }
    void TearDown() override
    {
        // The wrapper goes before the base fixture is torn down. The use set in SetUp keeps
        // tagger_ alive until TaggingTest gives it up.
        rm_htagger_engine(engine2_, 0);
        rm_htagger(wrapped_, 0);
        TaggingTest::TearDown();
    }
    htagger *wrapped_ = nullptr;
    htagger_engine *engine2_ = nullptr;
};

TEST_F(HtaggerWrappedResultTest, GettersForwardToTheWrappedResult)
{
    htagger_result *r = init_htagger_result(wrapped_);
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r->hntagger_result, nullptr);
    EXPECT_EQ(r->sentence, nullptr);
    ASSERT_EQ(tag_string_htagger(r, "the dog walked . went", nullptr, wrapped_, engine2_, nullptr, nullptr), 5u);
    // The same text is tagged directly into result_, which serves as the reference for each getter
    // below.
    tag_string_hntagger(result_, "the dog walked . went", tagger_, engine_, nullptr, nullptr);
    d_string *root = init_d_string(20);
    for (uint32_t i = 0; i < 5; i++) {
        EXPECT_EQ(get_start_htagger_result(r, i), get_start_hntagger_result(result_, i));
        EXPECT_EQ(get_end_htagger_result(r, i), get_end_hntagger_result(result_, i));
        EXPECT_STREQ(get_word_htagger_result(r, i), get_word_hntagger_result(result_, i));
        EXPECT_STREQ(get_tagname_htagger_result(r, i), get_tagname_hntagger_result(result_, i));
        EXPECT_EQ(get_root_htagger_result(root, r, i), 1);
        EXPECT_STREQ(get_buff_d_string(root), get_root_hntagger_result(result_, i));
        EXPECT_EQ(get_sent_id_htagger_result(r, i), get_sent_id_hntagger_result(result_, i));
    }
    EXPECT_STREQ(get_word_htagger_result(r, 2), "walked");
    // The comma expression refills root before its buffer is read; after the loop it still holds
    // the root of the last word, "went".
    EXPECT_STREQ(get_buff_d_string((get_root_htagger_result(root, r, 2), root)), "walk");

    // Paragraphs from start offsets, then appending shifts offsets, sentence and paragraph ids.
    dl_tab *starts = init_dl_tab(2);
    set_at_dl_tab(starts, 0, 0);
    // Offset 15 is the '.', so the second paragraph takes in words 3 and 4, and words 0 and 4 get
    // different ids.
    set_at_dl_tab(starts, 1, 15);
    EXPECT_EQ(set_para_id_htagger_result(r, starts, 2), 1);
    EXPECT_EQ(get_para_id_htagger_result(r, 0), get_para_id_hntagger_result(r->hntagger_result, 0));
    EXPECT_NE(get_para_id_htagger_result(r, 0), get_para_id_htagger_result(r, 4));
    htagger_result *all = init_htagger_result(wrapped_);
    EXPECT_EQ(append_htagger_results_with_offset(all, r, 0, 0), 5u);
    // The return value is the new total, not the number added: 5 after the first append, 10 after
    // this one. Word 6 of the total is word 1 of r, so "dog" moves from start 4 to 104, its
    // sentence id rises by 7 and its paragraph id by 3.
    EXPECT_EQ(append_htagger_results_with_offset_and_para_id(all, r, 100, 7, 3), 10u);
    EXPECT_EQ(nb_words_htagger_result(all), 10u);
    EXPECT_EQ(get_start_htagger_result(all, 6), get_start_htagger_result(r, 1) + 100);
    EXPECT_EQ(get_sent_id_htagger_result(all, 6), get_sent_id_htagger_result(r, 1) + 7);
    EXPECT_EQ(get_para_id_htagger_result(all, 6), get_para_id_htagger_result(r, 1) + 3);
    EXPECT_STREQ(get_word_htagger_result(all, 7), "walked");

    // In the wrapped form clearing drops the words, while an own-form result keeps its words
    // through the same call.
    clear_htagger_result(r);
    EXPECT_EQ(nb_words_htagger_result(r), 0u);
    free_dl_tab(starts);
    free_d_string(root);
    rm_htagger_result(all, 0);
    rm_htagger_result(r, 0);
}

TEST_F(HtaggerWrappedResultTest, AResultOverAGivenWrappedResultTakesAUse)
{
    result_->count = 1;   // the fixture's own use
    htagger_result *r = init_from_hntagger_result_htagger_result(result_);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(result_->count, 2);
    // The text is tagged into result_ after r was made, and r shows its 2 words: r refers to the
    // given result and holds no copy.
    tag_string_hntagger(result_, "the dog", tagger_, engine_, nullptr, nullptr);
    EXPECT_EQ(nb_words_htagger_result(r), 2u);
    EXPECT_EQ(set_tkzo_htagger_result(r, nullptr), 0);
    EXPECT_EQ(set_tkzo_htagger_result(r, tagger_->tokenizer), 1);
    rm_htagger_result(r, 0);
    EXPECT_EQ(result_->count, 1);   // the wrapped result stays with its first holder
    EXPECT_EQ(init_from_hntagger_result_htagger_result(nullptr), nullptr);
}
