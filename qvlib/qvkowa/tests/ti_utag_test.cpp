// Filling the lattice from the hierarchical Unicode tagger: Unicode sentences with their
// byte offsets, tag items and roots.
#include "qvkowa/ti/ti_fill.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "li_test_support.h"
#include "qvcjk/dtagger/ar_tagger.h"
#include "qvcjk/tests/c_mdic_utkzo_support.h"
#include "qvcjk/tests/dtagger_parts_test_support.h"
#include "qvcjk/tests/u_htagger_test_support.h"
#include "qvcjk/u_htagger/u_htagger.h"
#include "qvkowa/li/li.h"
#include "qvkowa/li/li_context.h"
#include "qvkowa/li_classifier/li_classifier.h"
#include "qvkowa/ti/ti.h"
#include "qvltk/sentence_tkzo.h"
#include "qvmrph/mdic/mdic.h"
#include "qvmrph/mdic/mdic_builder.h"
#include "qvstd/d_string.h"
#include "zade/alph_o.h"

namespace {

class TiUtagFill : public u_htagger_test::UHtaggerTest {
  protected:
    void SetUp() override
    {
        li_classifier *main = init_li_classifier();
        main->u_tagger = mode0_tagger(U_SEGMENTER_CHINESE);
        set_->main_classifier = main;
        add_count_alph_o(set_->alphabet);
        sync_alph_ti(lattice_, set_->alphabet);
    }
    void TearDown() override
    {
        rm_u_htagger_engine(engine_, 0);
        rm_li_context(options_, 0);
        rm_ti(lattice_, set_, 0);
        rm_li(set_, 0);
        UHtaggerTest::TearDown();
    }
    void fill(const char *text)
    {
        clear_ti(lattice_);
        set_input_string_ti(lattice_, text);
        ASSERT_EQ(apply_utagging_ti(lattice_, set_, options_, &engine_), 1);
    }
    // "word@start-end/sentence:items" per word.
    std::string words() const
    {
        std::string out;
        d_string *name = init_d_string(16);
        for (uint32_t w = 0; w < lattice_->nb_words; ++w) {
            out += (w > 0 ? " " : "") + lattice_->words[w] + "@" + std::to_string(lattice_->word_start[w]) + "-" +
                   std::to_string(lattice_->word_end[w]) + "/" + std::to_string(lattice_->word_sentence[w]);
            for (uint32_t id = 0; id < lattice_->nb_items; ++id) {
                const ti_item *item = get_item_at_ti(lattice_, id);
                if (item == nullptr || item->start != w)
                    continue;
                getDString_alph_o(lattice_->alphabet, name, item->label);
                out += std::string(",") + get_buff_d_string(name) + "#" + std::to_string(item->rule_id);
            }
        }
        free_d_string(name);
        return out;
    }

    li *set_ = li_test::set_with_names({"N"});
    ti *lattice_ = init_ti();
    li_context *options_ = init_li_context();
    u_htagger_engine *engine_ = nullptr;
};

TEST_F(TiUtagFill, UnicodeSentencesKeepWholeTextBytePositions)
{
    fill("我读了。他读了。");
    // The second sentence's words count the first sentence's bytes, separator included.
    EXPECT_EQ(words(), "我@0-2/0,我#2,:N#3 读@3-5/0,读#2,:N#3 了@6-8/0,了#2,:N#3 。@9-11/0,。#2,:PUC#3 "
                       "他@12-14/1,他#2,:N#3 读@15-17/1,读#2,:N#3 了@18-20/1,了#2,:N#3 。@21-23/1,。#2,:PUC#3");
    EXPECT_EQ(lattice_->nb_sentences, 2u);
    EXPECT_EQ(lattice_->sentence_start[1], 12u);
    EXPECT_EQ(lattice_->word_roots[4], "他");
    EXPECT_EQ(lattice_->word_sentence[8], 2u);
    EXPECT_NE(engine_, nullptr);   // made on first use
    EXPECT_EQ(assert_ti(lattice_), 1);
    // A second chunk reuses the engine and result.
    u_htagger_engine *first = engine_;
    fill("他读了");
    EXPECT_EQ(engine_, first);
    EXPECT_EQ(lattice_->nb_words, 3u);
    EXPECT_EQ(lattice_->word_start[2], 6u);
}

// Bytes that are not UTF-8 come back from the tagger's conversion as other bytes: the words
// after them still sit where they are in the chunk, never past its end.
TEST_F(TiUtagFill, WordsAfterBrokenUtf8KeepTheirPlaceInTheText)
{
    const std::string text = "我读了。\xe4\x86他读了。";
    fill(text.c_str());
    ASSERT_GT(lattice_->nb_words, 0u);
    uint32_t he = TI_NONE;
    for (uint32_t w = 0; w < lattice_->nb_words; ++w) {
        EXPECT_LE(lattice_->word_start[w], lattice_->word_end[w]) << w;
        EXPECT_LT(lattice_->word_end[w], text.size()) << w;
        if (lattice_->words[w] == "他")
            he = w;
    }
    ASSERT_NE(he, TI_NONE);
    EXPECT_EQ(lattice_->word_start[he], 14u);
    EXPECT_EQ(lattice_->word_end[he], 16u);
    EXPECT_EQ(lattice_->word_end[lattice_->nb_words - 1], text.size() - 1);
    EXPECT_EQ(assert_ti(lattice_), 1);
}

TEST_F(TiUtagFill, OptionsSentencesOffsetWordsByTheirStart)
{
    set_sent_tkzo_li_context(options_, build_from_config_str_sentence_tkzo("。,", ","));
    set_match_root_li_context(options_, 1);
    fill("我读了。他读了。");
    std::string got;
    for (uint32_t w = 0; w < lattice_->nb_words; ++w)
        got += lattice_->words[w] + "@" + std::to_string(lattice_->word_start[w]) + "/" +
               std::to_string(lattice_->word_sentence[w]) + " ";
    // The break strings stay out of the sentences, so the full stops make no words.
    EXPECT_EQ(got, "我@0/0 读@3/0 了@6/0 他@12/1 读@15/1 了@18/1 ");
    EXPECT_EQ(lattice_->sentence_start[1], 12u);
}

// A rule set whose project configured a sentence tokenizer splits with it when the options
// carry none; only attached, it leaves the Unicode sentences to the tagger.
TEST_F(TiUtagFill, ConfiguredRuleSetSentenceTokenizerReplacesUnicodeSentences)
{
    set_->sentence_tokenizer = build_from_config_str_sentence_tkzo("。,", ",");   // the set frees it
    ASSERT_NE(set_->sentence_tokenizer, nullptr);
    fill("我读了。他读了。");
    EXPECT_EQ(lattice_->nb_words, 8u);   // the full stops are words of the Unicode sentences
    set_->own_sentence_tokenizer = 1;
    fill("我读了。他读了。");
    EXPECT_EQ(lattice_->nb_words, 6u);
    EXPECT_EQ(lattice_->nb_sentences, 2u);
    EXPECT_EQ(lattice_->word_start[3], 12u);
}

TEST_F(TiUtagFill, NoTaggerLeavesNoWords)
{
    li_classifier *main = set_->main_classifier;
    u_htagger *t = main->u_tagger;
    main->u_tagger = nullptr;
    fill("我读了");
    EXPECT_EQ(lattice_->nb_words, 0u);
    EXPECT_EQ(lattice_->nb_sentences, 0u);
    EXPECT_EQ(engine_, nullptr);
    main->u_tagger = t;
}

// A segmenter whose information gives a word two tags makes the word ambiguous: its tag
// item is the first of them, while a word of one tag keeps its own.
TEST_F(TiUtagFill, AmbiguousWordTagsWithItsFirstAlternative)
{
    std::vector<qv_cmdic::entry> entries = u_segmenter_test::holder_entries();
    entries[0].info = "V,N";   // the first ideograph
    u_htagger *t = init_u_htagger();
    t->htagger = pattern_tagger();
    t->utkzo = c_mdic_utkzo_support::spcmdic_tokenizer(true, entries);
    t->chmap = load_chmap(map_path_->c_str());
    ASSERT_NE(t->utkzo, nullptr);
    u_htagger *old = set_->main_classifier->u_tagger;
    set_->main_classifier->u_tagger = t;
    rm_u_htagger(old, 0);
    fill("我读了");
    EXPECT_EQ(words(), "我@0-2/0,我#2,:V#3 读@3-5/0,读#2,:N#3 了@6-8/0,了#2,:N#3");
}

// A dictionary of (word, analysis code) pairs; a code cuts the word's tail and adds the root's.
mdic *dictionary_of(std::vector<std::pair<std::string, std::string>> words)
{
    std::sort(words.begin(), words.end());
    std::vector<std::string> texts;
    std::string codes = std::to_string(words.size()) + "\n100\n";
    for (const auto &w : words) {
        texts.push_back(w.first);
        codes += w.second + "\n";
    }
    fso *f = dtagger_parts_test::word_automaton(texts);
    FILE *code_stream = qv_test::stream_of(codes);
    mdic *md = f != nullptr ? mk_mdic_from_fso(f, code_stream, nullptr) : nullptr;
    fclose(code_stream);
    if (md == nullptr)
        rm_fsobject(f);
    return md;
}

// An Arabic-mode tagger has a morphological dictionary: with the match-root option each word
// gets a root item per root the dictionary gives it, consecutive words of one root alike.
TEST_F(TiUtagFill, MatchRootAddsTheDictionaryRootsOfEachWord)
{
    u_htagger *t = member_tagger(U_HTAGGER_MODE_ARABIC);
    ar_tagger *member = reinterpret_cast<ar_tagger *>(t->tagger);
    rm_mdic(member->mdic, 0);
    // "dogs" has two analyses of one root, "saw" two roots.
    member->mdic = dictionary_of({{"dogs", "1:NNS,1:VBZ"}, {"dog", "0:NN"}, {"saw", "0:NN,2ee:VBD"}, {"the", "0:DT"}});
    ASSERT_NE(member->mdic, nullptr);
    u_htagger *old = set_->main_classifier->u_tagger;
    set_->main_classifier->u_tagger = t;
    rm_u_htagger(old, 0);
    set_sent_tkzo_li_context(options_, build_from_config_str_sentence_tkzo("|", nullptr));
    fill("the dogs dog saw");
    const std::string plain = words();
    EXPECT_EQ(plain.find("#3,"), std::string::npos) << plain;   // no root items without the option
    set_match_root_li_context(options_, 1);
    fill("the dogs dog saw");
    EXPECT_EQ(words(), "the@0-2/0,the#2,:ASCII#3,the#3 dogs@4-7/0,dogs#2,:ASCII#3,dog#3 "
                       "dog@9-11/0,dog#2,:ASCII#3,dog#3 saw@13-15/0,saw#2,:ASCII#3,saw#3,see#3");
    // Without a sentence tokenizer such a tagger, which has no Unicode segmenter, tags the
    // text as one sentence.
    rm_li_context(options_, 0);
    options_ = init_li_context();
    set_match_root_li_context(options_, 1);
    fill("the dogs dog saw");
    EXPECT_EQ(lattice_->nb_words, 4u);
    EXPECT_EQ(lattice_->nb_sentences, 1u);
    EXPECT_EQ(lattice_->word_start[3], 13u);
}

}  // namespace
