// The word tagger's tagging: sentences, texts, plain strings, files and lattices, and that a
// call leaves the shared tagger as it was.
#include <gtest/gtest.h>

#include <string>

#include "qvfs/algo/fso_engine.h"
#include "qvfs/alph/alp_overlay.h"
#include "qvmrph/mrph_engine.h"
#include "qvstd/dl_tab.h"
#include "qvtag/tests/wtagger_test_support.h"
#include "qvtest/qv_test_support.h"

namespace {

using namespace wtagger_test;

// Checks that the text must match in full and in case: "Npl" gives 4, while "NPL" and the longer
// "Npls" give 0, as do the empty string and null.
TEST(WtaggerEnglishTag, NumbersOnlyTheExactTexts)
{
    struct Case {
        const char *tag;
        int32_t want;
    };
    const Case cases[] = {{"V", 1},  {"V3s", 2},  {"N", 3},    {"Npl", 4}, {"Pro", 5}, {"NPL", 0},
                          {"npl", 0}, {"v", 0},   {"Npls", 0}, {"", 0},    {"X", 0},   {nullptr, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag != nullptr ? c.tag : "null");
        EXPECT_EQ(string_to_english_tag(c.tag), c.want);
    }
}

class WtaggerTag : public WtaggerFixture {};

// The model adds 5 for Npl and 3 for V3sg, so "cats runs" gains 8 on the path with both, and other
// readings of the two words gain nothing from the rules.
TEST_F(WtaggerTag, EachWordGetsTheTagsOfTheBestPath)
{
    // "cats" as a plural and "runs" as a third-person verb weigh more than their other
    // readings; an unknown word takes the default code.
    EXPECT_EQ(tag("the cats runs"), "the(inc,the) cats(Npl,cat,cats) runs(V3sg,run,runs) ");
    EXPECT_EQ(tag("dog"), "dog(Ns,dog) ");
    EXPECT_EQ(tag(""), "");
}

TEST_F(WtaggerTag, ASentenceWithoutWordsLeavesTheTagsAlone)
{
    sent_info *si = init_sent_info();
    sent_info_tags *tags = init_sent_info_tags();
    ASSERT_EQ(tag_str_wtagger(si, tags, "cats", t_, te_, 0), 1u);
    const uint32_t first = word_first_pps_sent_info_tags(0, tags);
    clear_sent_info(si);
    // A sentence without words counts as success (1), not as an error, and the tags of the earlier
    // "cats" stay readable.
    EXPECT_EQ(tag_sent_info_wtagger(si, tags, t_, te_), 1);
    EXPECT_EQ(word_first_pps_sent_info_tags(0, tags), first);
    rm_sent_info_tags(tags, 0);
    rm_sent_info(si, get_tokenizer_o_wtagger(t_), 0);
}

TEST_F(WtaggerTag, ClearOnlyCutsTheTextAndEmptiesTheTags)
{
    sent_info *si = init_sent_info();
    sent_info_tags *tags = init_sent_info_tags();
    ASSERT_EQ(tag_str_wtagger(si, tags, "cats", t_, te_, 0), 1u);
    // The last argument, 1, asks for clearing only: "dog runs" is still cut into two words and
    // counted, but no tags are computed. The tags keep an alphabet, so they can still be used.
    EXPECT_EQ(tag_str_wtagger(si, tags, "dog runs", t_, te_, 1), 2u);
    EXPECT_EQ(si->nb_words, 2u);
    EXPECT_EQ(tags->n_words, 0u);
    EXPECT_NE(tags->alph, nullptr);
    rm_sent_info_tags(tags, 0);
    rm_sent_info(si, get_tokenizer_o_wtagger(t_), 0);
}

TEST_F(WtaggerTag, ATextWithoutWordsGivesZeroAndLeavesTheResult)
{
    tag_result *r = init_tag_result(t_);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(tag_string_wtagger(r, "cats runs", t_, te_), 2u);
    // Both texts yield no tokens. A caller must look at the returned 0, because the result still
    // shows "cats runs" from the call before.
    for (const char *empty : {"", "   "}) {
        SCOPED_TRACE(empty);
        EXPECT_EQ(tag_string_wtagger(r, empty, t_, te_), 0u);
        ASSERT_EQ(get_nb_words_tag_result(r), 2u);
        EXPECT_STREQ(get_word_tag_result(r, 1), "runs");
        EXPECT_STREQ(get_tagname_tag_result(r, 0), "Npl");
    }
    rm_tag_result(r, 0);
}

TEST_F(WtaggerTag, SimpleFormTakesTwoTagsPerWord)
{
    dl_tab *positions = init_dl_tab(10);
    d_string *first = init_d_string(10), *second = init_d_string(10);
    // "cats" has three elements: only the first two are taken.
    ASSERT_EQ(tag_simple_wtagger(positions, first, second, "dog  cats", t_, te_), 2u);
    EXPECT_STREQ(get_buff_d_string(first), "Ns\nNpl\n\n");
    EXPECT_STREQ(get_buff_d_string(second), "dog\ncat\n\n");
    // A start and an inclusive end for each word. The two spaces in "dog  cats" put the second
    // word at 5, so it ends at 8.
    const int32_t want[] = {0, 2, 5, 8};
    for (uint32_t i = 0; i < 4; i++)
        EXPECT_EQ(get_at_dl_tab(positions, i), want[i]) << i;
    free_dl_tab(positions);
    free_d_string(first);
    free_d_string(second);
}

TEST_F(WtaggerTag, FilesAreTaggedLineByLine)
{
    FILE *in = qv_test::stream_of("cats\n\ndog runs\n");
    ASSERT_NE(in, nullptr);
    // The empty line has to come out as an empty line, so that output lines keep matching input
    // lines. This form takes no engine from the caller.
    const std::string out = qv_test::bytes_written_by([&](FILE *f) { return tag_file_wtagger(f, in, t_) == 1; });
    fclose(in);
    EXPECT_EQ(out, "cats(Npl,cat,cats) \n\ndog(Ns,dog) runs(V3sg,run,runs) \n");
}

TEST_F(WtaggerTag, ALatticeGivesItsBestPath)
{
    uint32_t n = 0;
    fso *input = sequence_to_fso_wdic(nullptr, &n, "cats", get_tokenizer_o_wtagger(t_), t_->dictionary);
    ASSERT_NE(input, nullptr);
    ASSERT_EQ(n, 1u);
    alph_o *ints = init_alph_o_from_type(ALPH_INT);
    // The best path needs two bands, the tags and their weights; the first shares the input's
    // alphabet so that its labels mean the same strings.
    alph_o *bands[2] = {input->slots.getAlph(input, 0), ints};
    fso *best = init_fso_from_model(2, bands, 1);
    ASSERT_NE(best, nullptr);
    // The return value is the weight of the best path: 5 from the Npl rule, and 0 from each other
    // step.
    EXPECT_EQ(tag_fso_wtagger(best, input, t_, te_), 5);
    EXPECT_EQ(wdic_sentence_test::canonical(best), "0 -: ##/0->1\n1 -: Npl/5->2\n2 -: cat/0->3\n3 -: cats/0->4\n4 final:\n");
    rm_fsobject(best);
    rm_fsobject(input);
}

TEST_F(WtaggerTag, TaggingLeavesTheSharedAlphabetsAndPoolsAsTheyWere)
{
    alph_o *lexicon = t_->dictionary->mrph_dic->alph;
    const uint32_t letters = nbStrings_alph_o(lexicon), uses = lexicon->count;
    // Tagged once before the pool is measured, so that automata made on first use don't count as
    // growth.
    ASSERT_NE(tag("unknown words here"), "");
    const uint32_t pooled = te_->mrph_engine->fso_pool->nb_fso;
    // Twenty different unknown words: if tagging stored them in the lexicon, its size would rise.
    // The use count is compared as well, since a use that is not given back would show there.
    for (int i = 0; i < 20; i++)
        ASSERT_NE(tag(("new" + std::to_string(i) + " cats").c_str()), "");
    EXPECT_EQ(nbStrings_alph_o(lexicon), letters);
    EXPECT_EQ(lexicon->count, uses);
    EXPECT_EQ(te_->mrph_engine->fso_pool->nb_fso, pooled);   // one automaton per shape
}

TEST(WtaggerWeighted, TheDictionaryWeightsAddToTheModels)
{
    // The one model rule is for Ns, so the model gives no gain to the Npl that "cats" receives.
    wtagger *t = make_tagger(weighted_nouns(), {{"Ns", 1}});
    ASSERT_NE(t, nullptr);
    tag_engine *e = init_tag_engine();
    const std::string first = tagged("cat cats", t, e);
    EXPECT_EQ(first.find("cat(Ns"), 0u) << first;
    EXPECT_NE(first.find("cats(Npl"), std::string::npos) << first;
    const uint32_t pooled = e->mrph_engine->fso_pool->nb_fso;
    // Equal output on each round shows that no weights pile up in the dictionary, the model or the
    // engine between calls.
    for (int i = 0; i < 10; i++)
        EXPECT_EQ(tagged("cat cats", t, e), first);
    EXPECT_EQ(e->mrph_engine->fso_pool->nb_fso, pooled);
    rm_tag_engine(e, 0);
    rm_wtagger(t, 0);
}

TEST_F(WtaggerTag, RefusesMissingParts)
{
    qv_test::ErrorRecorder errors;
    sent_info *si = init_sent_info();
    sent_info_tags *tags = init_sent_info_tags();
    // A missing tagger or engine gives 0, the same value as a text without words; the recorded
    // error tells them apart.
    EXPECT_EQ(tag_str_wtagger(si, tags, "cats", nullptr, te_, 0), 0u);
    EXPECT_EQ(tag_str_wtagger(si, tags, "cats", t_, nullptr, 0), 0u);
    EXPECT_EQ(build_wtagger(nullptr, nullptr, nullptr), nullptr);
    EXPECT_GT(errors.count(), 0u);
    rm_sent_info_tags(tags, 0);
    rm_sent_info(si, nullptr, 0);
}

}  // namespace

#include "qvtag/bup_rtn/bup_rtn.h"
#include "qvtag/bup_rtn/bup_rtn_apply.h"
#include "qvtag/tests/bup_rtn_test_support.h"

namespace {

using namespace wtagger_test;

// A tagger over the same dictionary and model and the "new york (city)" word grammar.
class WtaggerGrammar : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // The yardstick: the same words and rules without a grammar. It has its own dictionary,
        // because building t_ moves that tagger's dictionary to the grammar's alphabet.
        plain_ = make_tagger();
        ASSERT_NE(plain_, nullptr);
        wdic *w = make_dictionary(nouns_and_verbs());
        ASSERT_NE(w, nullptr);
        // Made before build_wtagger, while the dictionary still has its own alphabet, from which
        // the model takes its tags.
        fso *model = make_model(w->mrph_dic->alph, kRules);
        grammar_.g->count++;   // the fixture's own use: the grammar outlives the tagger
        // The tagger takes over the dictionary, the model and one use of the grammar, so the
        // teardown releases just the tagger.
        t_ = build_wtagger(w, model, grammar_.g);
        ASSERT_NE(t_, nullptr);
        e_ = init_tag_engine();
    }
    void TearDown() override
    {
        rm_tag_engine(e_, 0);
        rm_wtagger(t_, 0);
        rm_wtagger(plain_, 0);
    }
    bup_rtn_test::grammar grammar_;
    wtagger *plain_ = nullptr;
    wtagger *t_ = nullptr;
    tag_engine *e_ = nullptr;
};

TEST_F(WtaggerGrammar, TagsLikeTheTaggerWithoutGrammarWhereNoUnitMatches)
{
    // The dictionary now speaks the grammar's alphabet.
    EXPECT_EQ(t_->dictionary->mrph_dic->alph, grammar_.g->alph);
    const uint32_t letters = nbStrings_alph_o(grammar_.g->alph);
    // "york new" holds the unit's words in the wrong order, so it must not match.
    for (const char *text : {"the cats runs", "dog", "york new"}) {
        SCOPED_TRACE(text);
        // One engine serves both taggers in turn, so nothing it keeps from one call may affect the
        // next.
        EXPECT_EQ(tagged(text, t_, e_), tagged(text, plain_, e_));
    }
    EXPECT_EQ(nbStrings_alph_o(grammar_.g->alph), letters);   // the grammar's alphabet is not written
    const uint32_t networks = e_->bup_rtn_engine->n;
    for (int i = 0; i < 10; i++)
        tagged("dog runs", t_, e_);
    EXPECT_EQ(e_->bup_rtn_engine->n, networks);   // one network per number of bands
    EXPECT_EQ(networks, 1u);
}

TEST_F(WtaggerGrammar, ASentenceWithAUnitIsStillTaggedWordByWord)
{
    // The unit "new york" is recognised, but the dictionary reads token chains only.
    EXPECT_EQ(tagged("new york cats", t_, e_), tagged("new york cats", plain_, e_));
    // The literal text is needed as well: the comparison above would also pass if both taggers
    // went wrong in the same way.
    EXPECT_EQ(tagged("new york cats", t_, e_), "new(inc,new) york(inc,york) cats(Npl,cat,cats) ");
}

}  // namespace

namespace {

// A tagger stored with its word grammar reads back with one, over one alphabet, and tags
// as the original, a sentence holding a unit included.
TEST_F(WtaggerGrammar, ATaggerStoredWithItsGrammarReadsBackAndTagsAlike)
{
    const std::string bytes = qv_test::bytes_written_by([&](FILE *f) { return write_wtagger(f, t_) == 1; });
    wtagger *back = qv_test::read_from_bytes(bytes, [](FILE *f) { return read_wtagger(f); });
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back->grammar, nullptr);
    // Reading must restore the sharing, not just equal contents: labels are numbers that mean
    // something within one alphabet only.
    EXPECT_EQ(back->dictionary->mrph_dic->alph, back->grammar->alph);
    for (const char *text : {"the cats runs", "new york cats", "york new dog"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(tagged(text, back, e_), tagged(text, t_, e_));
    }
    rm_wtagger(back, 0);
}

}  // namespace

namespace {

// A grammar with a word dictionary develops each lattice through it; words that
// dictionary's alphabet lacks go to the call's own letters, so the shared alphabet keeps
// its size and the tags are those of the tagger without grammar.
TEST(WtaggerGrammarDictionary, TaggingLeavesTheDictionaryAlphabetAsItWas)
{
    bup_rtn_test::grammar grammar;
    wtagger *plain = make_tagger();
    ASSERT_NE(plain, nullptr);
    wtagger *t = make_tagger_with_grammar_dictionary(grammar.g);
    ASSERT_NE(t, nullptr);
    ASSERT_NE(grammar.g->wdic, nullptr);
    alph_o *shared = grammar.g->wdic->mrph_dic->alph;
    // One alphabet serves both the grammar and its dictionary, so a word stored by tagging would
    // change what the two of them see.
    ASSERT_EQ(shared, grammar.alph);
    tag_engine *e = init_tag_engine();
    ASSERT_NE(e, nullptr);
    // Counted after the tagger is built, so strings added during building don't matter.
    const uint32_t letters = nbStrings_alph_o(shared);
    for (const char *text : {"zebras quack loudly", "the cats runs", "new york cats", "dog", "unseen dog words"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(tagged(text, t, e), tagged(text, plain, e));
        // Checked after each text, so a failure names the one that made the alphabet grow.
        EXPECT_EQ(nbStrings_alph_o(shared), letters);
    }
    // "zebras" was tagged in the loop above, yet the shared alphabet must not know it. The next
    // check shows that it still comes out spelled in full, with the default tag inc.
    EXPECT_EQ(inString_alph_o(shared, "zebras", nullptr), QV_NONE);
    EXPECT_EQ(tagged("zebras cats", t, e), "zebras(inc,zebras) cats(Npl,cat,cats) ");
    rm_tag_engine(e, 0);
    rm_wtagger(t, 0);
    rm_wtagger(plain, 0);
}

}  // namespace
