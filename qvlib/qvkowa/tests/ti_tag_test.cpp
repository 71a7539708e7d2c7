// Filling the lattice from a part-of-speech tagger: tag items, sentences, paragraphs, the
// tagger result and sentence info the lattice keeps across chunks.
#include "qvkowa/ti/ti_fill.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "li_test_support.h"
#include "qvkowa/li/li.h"
#include "qvkowa/li/li_context.h"
#include "qvkowa/li_classifier/li_classifier.h"
#include "qvkowa/ti/ti.h"
#include "qvltk/aut_tokenizer.h"
#include "qvltk/sentence_tkzo.h"
#include "qvltk/sentence_token.h"
#include "qvstd/d_string.h"
#include "qvtag/htagger/htagger.h"
#include "qvtag/htagger/htagger_result.h"
#include "qvtag/htagger/htagger_tag.h"
#include "qvtag/tests/hntagger_test_support.h"
#include "qvtag/tests/htagger_test_support.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"

namespace {

struct tag_fixture {
    qv_test::ScratchDir dir;
    li *set = li_test::set_with_names({"NN"});
    ti *lattice = init_ti();
    li_context *options = init_li_context();
    htagger_engine *engine = init_htagger_engine();

    tag_fixture()
    {
        htagger_test::register_tagger_kinds();
        li_classifier *main = init_li_classifier();
        main->tagger = htagger_test::build_own_tagger(htagger_test::write_own_resources(dir));
        EXPECT_NE(main->tagger, nullptr);
        if (main->tagger != nullptr)
            main->tagger->count = 1;   // the classifier's use
        set->main_classifier = main;
        add_count_alph_o(set->alphabet);
        sync_alph_ti(lattice, set->alphabet);
    }
    ~tag_fixture()
    {
        rm_htagger_engine(engine, 0);
        rm_li_context(options, 0);
        rm_ti(lattice, set, 0);
        rm_li(set, 0);
    }
    void fill(const char *text)
    {
        clear_ti(lattice);
        set_input_string_ti(lattice, text);
        ASSERT_EQ(apply_tagging_ti(lattice, set, options, engine), 1);
    }
    std::vector<std::string> labels_at(uint32_t word) const
    {
        std::vector<std::string> out;
        d_string *name = init_d_string(16);
        for (uint32_t id = 0; id < lattice->nb_items; ++id) {
            const ti_item *item = get_item_at_ti(lattice, id);
            if (item == nullptr || item->start != word)
                continue;
            getDString_alph_o(lattice->alphabet, name, item->label);
            out.push_back(std::string(get_buff_d_string(name)) + "@" + std::to_string(item->rule_id));
        }
        free_d_string(name);
        return out;
    }
};

TEST(TiTagFill, WordsGetTheirWordAndColonTagItems)
{
    tag_fixture f;
    f.fill("the big cat");
    ASSERT_EQ(f.lattice->nb_words, 3u);
    EXPECT_EQ(f.labels_at(0), (std::vector<std::string>{"the@2", ":DT@2"}));
    EXPECT_EQ(f.labels_at(2), (std::vector<std::string>{"cat@2", ":NN@2"}));
    EXPECT_EQ(f.lattice->word_start[2], 8u);
    EXPECT_EQ(f.lattice->word_end[2], 10u);
    EXPECT_EQ(f.lattice->word_sentence[0], 0u);
    EXPECT_EQ(f.lattice->nb_sentences, 1u);
    // The tag names reuse the rule alphabet's ids where the set has them.
    EXPECT_EQ(inString_alph_o(f.set->alphabet, ":DT", nullptr), QV_NONE);
    // Entry n closes the tables for windows at the chunk's end.
    EXPECT_EQ(f.lattice->word_sentence[3], 1u);
    EXPECT_EQ(assert_ti(f.lattice), 1);
}

TEST(TiTagFill, TaggerResultAndSentenceInfoAreKeptAcrossChunks)
{
    tag_fixture f;
    f.fill("the cat");
    htagger_result *first = f.lattice->tagger_result;
    ASSERT_NE(first, nullptr);
    ASSERT_NE(f.lattice->sentences, nullptr);
    EXPECT_GE(f.lattice->sentences->count, 1);
    f.fill("a dog barks");
    EXPECT_EQ(f.lattice->tagger_result, first);
    ASSERT_EQ(f.lattice->nb_words, 3u);
    EXPECT_EQ(f.labels_at(2).at(0), "barks@2");
    EXPECT_EQ(f.lattice->word_start[2], 6u);
    // A text without words leaves no words and one state.
    f.fill("");
    EXPECT_EQ(f.lattice->nb_words, 0u);
}

TEST(TiTagFill, NoTaggerOrEngineLeavesNoWords)
{
    tag_fixture f;
    clear_ti(f.lattice);
    set_input_string_ti(f.lattice, "the cat");
    EXPECT_EQ(apply_tagging_ti(f.lattice, f.set, f.options, nullptr), 1);
    EXPECT_EQ(f.lattice->nb_words, 0u);
    EXPECT_EQ(f.lattice->tagger_result, nullptr);
}

TEST(TiTagFill, WordLabelFollowsTheConceptsCaseMatching)
{
    tag_fixture f;
    f.set->main_classifier->nb_cis_concepts = 1;
    f.set->main_classifier->cis_suffix = strdup_d_string("_ci");
    f.fill("The cat");
    ASSERT_EQ(f.lattice->nb_words, 2u);
    EXPECT_EQ(f.labels_at(0).back(), "the_ci@5");
    uint32_t nn = li_test::id_of(f.set, "NN");
    uint32_t label = get_word_label_by_concept_type_ti(0, nn, f.lattice, f.set);
    uint32_t expected = is_cis_concept_match_li(f.set, nn) ? f.lattice->word_cis_label[0] : f.lattice->word_label[0];
    EXPECT_EQ(label, expected);
    EXPECT_EQ(get_word_label_by_concept_type_ti(2, nn, f.lattice, f.set), TI_NONE);
}

TEST(TiTagFill, SentenceInfoIsMadeOnlyWithoutATaggerResult)
{
    ti *l = init_ti();
    ASSERT_EQ(init_sent_info_ti(l), 1);
    sent_info *made = l->sentences;
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(init_sent_info_ti(l), 1);
    EXPECT_EQ(l->sentences, made);
    rm_ti(l, nullptr, 0);
}

}  // namespace

namespace {

// The sentence tokenizer goes to the tagger; an own-form tagger tags the text as one run, and
// the lattice takes the sentence ids the tagger gives.
TEST(TiTagFill, SentenceIdsAreTheTaggers)
{
    tag_fixture f;
    set_sent_tkzo_li_context(f.options, build_from_config_str_sentence_tkzo(". ,", ","));
    f.fill("the cat. a dog barks.");
    std::string got;
    for (uint32_t w = 0; w < f.lattice->nb_words; ++w)
        got += f.lattice->words[w] + "/" + std::to_string(f.lattice->word_sentence[w]) + " ";
    EXPECT_EQ(got, "the/0 cat/0 ./0 a/0 dog/0 barks/0 ./0 ");
    EXPECT_EQ(f.lattice->nb_sentences, 1u);
    EXPECT_EQ(f.lattice->word_start[3], 9u);
}

}  // namespace

namespace {

// A tagger that wraps a dictionary tagger: unlike the own form it tags sentence by sentence
// and numbers paragraphs, so the sentence tokenizer and paragraph starts handed to it show.
struct wrapped_fixture {
    qv_test::ScratchDir dir;
    li *set = li_test::set_with_names({"NN"});
    ti *lattice = init_ti();
    li_context *options = init_li_context();
    htagger_engine *engine = init_htagger_engine();

    wrapped_fixture()
    {
        register_qvfs_kinds();
        li_classifier *main = init_li_classifier();
        hntagger *inner = hntagger_test::make_tagger(hntagger_test::build_dic(dir, hntagger_test::kWholeWordLines, false));
        EXPECT_NE(inner, nullptr);
        main->tagger = inner != nullptr ? hntagger_to_htagger(inner) : nullptr;
        if (main->tagger != nullptr)
            main->tagger->count = 1;
        set->main_classifier = main;
        add_count_alph_o(set->alphabet);
        sync_alph_ti(lattice, set->alphabet);
    }
    ~wrapped_fixture()
    {
        rm_htagger_engine(engine, 0);
        rm_li_context(options, 0);
        rm_ti(lattice, set, 0);
        rm_li(set, 0);
    }
    std::string fill(const char *text)
    {
        clear_ti(lattice);
        set_input_string_ti(lattice, text);
        EXPECT_EQ(apply_tagging_ti(lattice, set, options, engine), 1);
        std::string got;
        for (uint32_t w = 0; w < lattice->nb_words; ++w)
            got += lattice->words[w] + "/" + std::to_string(lattice->word_sentence[w]) + " ";
        return got;
    }
};

// With the sentence flag set, the rule set's own sentence tokenizer splits the text when the
// options carry none; without the flag the text is tagged whole.
TEST(TiTagFill, ConfiguredRuleSetSentenceTokenizerSplitsTheTagging)
{
    wrapped_fixture f;
    f.set->sentence_tokenizer = build_from_config_str_sentence_tkzo(". ,", ",");   // the set frees it
    ASSERT_NE(f.set->sentence_tokenizer, nullptr);
    const std::string whole = f.fill("a dog walked . went");
    EXPECT_EQ(f.lattice->nb_sentences, 1u) << whole;
    f.set->own_sentence_tokenizer = 1;
    const std::string split = f.fill("a dog walked . went");
    EXPECT_EQ(f.lattice->nb_sentences, 2u) << split;
    EXPECT_EQ(f.lattice->word_sentence[f.lattice->nb_words - 1], 1u) << split;
}

// Asked to keep the tagger result, the lattice hands it the paragraph starts: every word of
// the result then carries its paragraph, the same the lattice gives it.
TEST(TiTagFill, KeptTaggerResultCarriesTheParagraphs)
{
    wrapped_fixture f;
    set_para_tkzo_li_context(f.options, build_from_config_str_sentence_tkzo(";", nullptr));
    set_output_tagger_result_li_context(f.options, 1);
    const std::string got = f.fill("a dog ; went walks ; walked");
    ASSERT_EQ(f.lattice->nb_words, 7u) << got;
    EXPECT_EQ(f.lattice->nb_paragraphs, 3u);
    for (uint32_t w = 0; w < 7; ++w)
        EXPECT_EQ(get_para_id_htagger_result(f.lattice->tagger_result, w), static_cast<int32_t>(f.lattice->word_paragraph[w]))
            << w;
    EXPECT_EQ(f.lattice->word_paragraph[6], 2u);
}

}  // namespace
