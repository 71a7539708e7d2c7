// Sentence, word-list and lexicon automata of a word dictionary, their part-of-speech sets,
// the reduction to boundary labels and the development of transitions, each compared with
// an automaton drawn by hand.
#include "qvmrph/wdic/wdic_sentence.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "qvfs/algo/fso_model.h"
#include "qvfs/alph/alp_overlay.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_l44.h"
#include "qvfs/repr/at_l44_fso.h"
#include "qvltk/sentence_token.h"
#include "qvmrph/mrph_dic/mrph_dic.h"
#include "qvmrph/mrph_engine.h"
#include "qvmrph/tests/wdic_sentence_test_support.h"
#include "qvmrph/wdic/wdic.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"

using namespace wdic_sentence_test;

namespace {

// "cat runs": a separator, "Ns cat", a separator, then "V runs" and "V3sg run runs" sharing
// the state before the word.
const std::vector<drawn_transition> kCatRuns = {
    {0, "##", 1}, {1, "Ns", 2}, {2, "cat", 3}, {3, "##", 4}, {4, "V", 5}, {4, "V3sg", 6}, {6, "run", 5}, {5, "runs", 7},
};

class WdicSentence : public WdicFixture {
  protected:
    void SetUp() override { make(false); }

    uint32_t letter(const char *text) { return inString_alph_o(md_->alph, text, nullptr); }
    // An unweighted sentence automaton as an fso (a new at_l44 under it).
    fso *sentence_fso(const char *text)
    {
        fso *f = at_l44_to_fsobject(init_at_l44(10));
        EXPECT_EQ(sent_info_to_fso_wdic(f, sentence(text), w_, e_), f);
        return f;
    }
};

// The sentence automaton reads over an extendable copy of the dictionary's alphabet: the
// same letters for the dictionary's strings, and the forms the readings add go into the
// copy, never into the shared alphabet.
TEST_F(WdicSentence, EmptySentenceIsOneFinalStateOverACopyOfTheDictionaryAlphabet)
{
    at_l44 *a = init_at_l44(10);
    ASSERT_EQ(sent_info_to_at_l44_wdic(a, sentence(""), w_, e_), a);
    EXPECT_EQ(a->nb_states, 1u);
    EXPECT_EQ(a->nb_trans, 0u);
    EXPECT_EQ(get_type_at_l44(a, 0), 5u);
    ASSERT_NE(a->alph, nullptr);
    EXPECT_EQ(get_object_type_alph_o(a->alph), ALPH_HASH_ALPH);
    EXPECT_EQ(inString_alph_o(a->alph, "##", nullptr), letter("##"));
    const uint32_t before = nbStrings_alph_o(md_->alph);
    ASSERT_EQ(sent_info_to_at_l44_wdic(a, sentence("Zorkish blorps"), w_, e_), a);
    EXPECT_EQ(nbStrings_alph_o(md_->alph), before);
    EXPECT_NE(inString_alph_o(a->alph, "Zorkish", nullptr), QV_NONE);
    free_at_l44(a);
}

TEST_F(WdicSentence, TwoTokensGiveSeparatorReadingsSeparatorReadingsLastStateFinal)
{
    at_l44 *a = init_at_l44(10);
    ASSERT_EQ(sent_info_to_at_l44_wdic(a, sentence("cat runs"), w_, e_), a);
    EXPECT_EQ(a->nb_states, 8u);
    EXPECT_EQ(canonical(a), canonical_drawing(8, kCatRuns, {7}));
    for (uint32_t s = 0; s + 1 < a->nb_states; s++)
        EXPECT_EQ(get_type_at_l44(a, s), 0u) << s;   // only the last state is final
    // The same text through the tokenizing form, which makes its own engine.
    uint32_t n = 0;
    at_l44 *b = sequence_to_at_l44_wdic(nullptr, &n, "cat runs", tk_, w_);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(canonical(b), canonical(a));
    free_at_l44(b);
    free_at_l44(a);
}

TEST_F(WdicSentence, UnlistedTokenGetsTheDefaultReadingOfItsText)
{
    fso *f = sentence_fso("zzz");
    EXPECT_EQ(canonical(f), canonical_drawing(4, {{0, "##", 1}, {1, "inc", 2}, {2, "zzz", 3}}, {3}));
    rm_fsobject(f);
}

TEST_F(WdicSentence, WordEqualsTheListOfThatOneWord)
{
    at_l44 *word = word_to_at_l44_wdic("cats", w_);
    at_l44 *list = word_list_to_at_l44_wdic(nullptr, "cats", 1, w_, nullptr, nullptr);
    ASSERT_NE(word, nullptr);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(canonical(word), canonical(list));
    EXPECT_EQ(canonical(word),
              canonical_drawing(5, {{0, "##", 1}, {1, "Npl", 2}, {2, "cat", 3}, {3, "cats", 4}}, {4}));
    free_at_l44(word);
    free_at_l44(list);
}

TEST_F(WdicSentence, WordListChainsItsWordsAndLeavesTheCallersTextAlone)
{
    // "Cat" is listed in lower case only: its reading is found over "cat", and the caller's
    // bytes stay as they were.
    char words[] = "Cat\0runs";
    at_l44 *a = word_list_to_at_l44_wdic(nullptr, words, 2, w_, nullptr, nullptr);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(canonical(a), canonical_drawing(8, kCatRuns, {7}));
    EXPECT_STREQ(words, "Cat");
    // Given scratch objects serve, and a given automaton is emptied first.
    d_string *scratch = init_d_string(50);
    at_lt44 *readings = init_at_lt44(10, 10);
    ASSERT_EQ(word_list_to_at_l44_wdic(a, "cat", 1, w_, scratch, readings), a);
    EXPECT_EQ(canonical(a), canonical_drawing(4, {{0, "##", 1}, {1, "Ns", 2}, {2, "cat", 3}}, {3}));
    free_at_lt44(readings);
    free_d_string(scratch);
    free_at_l44(a);
}

TEST_F(WdicSentence, PartOfSpeechSetsListFirstLabelsAndMarkUnlistedTokens)
{
    dl_tab *starts = init_dl_tab(1);
    dl_tab *lists = init_dl_tab(1);
    ASSERT_EQ(sent_info_to_pps_set_wdic(starts, lists, sentence("cat zzz runs"), w_), 3u);
    EXPECT_EQ(get_at_dl_tab(starts, 0), 0);
    EXPECT_EQ(get_at_dl_tab(starts, 1), 2);
    EXPECT_EQ(get_at_dl_tab(starts, 2), 4);
    auto at = [&](uint32_t i) { return static_cast<uint32_t>(get_at_dl_tab(lists, i)); };
    EXPECT_EQ(at(0), letter("Ns"));
    EXPECT_EQ(at(1), QV_END_OF_LIST);
    EXPECT_EQ(at(2), QV_NONE);   // the unlisted second token
    EXPECT_EQ(at(3), QV_END_OF_LIST);
    EXPECT_EQ((std::set<uint32_t>{at(4), at(5)}), (std::set<uint32_t>{letter("V"), letter("V3sg")}));
    EXPECT_EQ(at(6), QV_END_OF_LIST);
    free_dl_tab(starts);
    free_dl_tab(lists);
}

TEST_F(WdicSentence, ReductionKeepsOnlyLabelsEnteringABoundaryOrTheEnd)
{
    fso *one = sentence_fso("cat");
    const std::string before = canonical(one);
    fso *copy = reduce_morph_entry(nullptr, one, 0);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(canonical(copy), canonical_drawing(2, {{0, "cat", 1}}, {1}));
    EXPECT_EQ(canonical(one), before);   // the source of a copy is left alone
    EXPECT_EQ(inString_alph_o(md_->alph, "<E>", nullptr), QV_NONE);   // the shared alphabet gained nothing
    rm_fsobject(copy);

    // In place, over two words: each word's last label survives.
    fso *two = sentence_fso("cat runs");
    ASSERT_EQ(reduce_morph_entry(nullptr, two, 1), two);
    EXPECT_EQ(canonical(two), canonical_drawing(3, {{0, "cat", 1}, {1, "runs", 2}}, {2}));
    rm_fsobject(two);
    rm_fsobject(one);
}

// A chain of n + 1 states over an alphabet of its own: the lexicon of n tokens.
fso *lexicon_chain(uint32_t n)
{
    at_l44 *a = init_at_l44(10);
    alph_o *alph = init_default_alph_o(10);
    set_alph_o_at_l44(a, alph);
    add_state_at_l44(a);
    for (uint32_t i = 0; i < n; i++) {
        add_state_at_l44(a);
        add_tr_at_l44_ordered(a, i, inAddString_alph_o(alph, "x"), i + 1);
    }
    set_type_at_l44(a, n, 5);
    return at_l44_to_fsobject(a);
}

TEST_F(WdicSentence, LexiconChainGivesTheSentenceAutomaton)
{
    sent_info *si = sentence("cat runs");
    fso *lex = lexicon_chain(2);
    fso *result = create_fso_for_lookup_wdic(w_, e_, nullptr);
    ASSERT_NE(result, nullptr);
    ASSERT_EQ(apply_on_lex_fso_wdic(result, lex, si, w_, e_), result);
    EXPECT_EQ(canonical(result), canonical_drawing(8, kCatRuns, {7}));
    release_fso_mrph_engine(e_, result);
    rm_fsobject(lex);
}

TEST_F(WdicSentence, LexiconPastTheLastTokenIsRefused)
{
    sent_info *si = sentence("cat runs");
    fso *lex = lexicon_chain(3);   // state 2 has a transition: no token 2
    fso *result = create_fso_for_lookup_wdic(w_, e_, nullptr);
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(apply_on_lex_fso_wdic(result, lex, si, w_, e_), nullptr);
    EXPECT_TRUE(errors.any_contains("transitions from state 2 but the sentence has 2 tokens")) << errors.last();
    EXPECT_EQ(result->nb_states, 0u);   // nothing half built is left
    release_fso_mrph_engine(e_, result);
    rm_fsobject(lex);
}

TEST_F(WdicSentence, DevelopmentReplacesEachWordByItsReadings)
{
    // Two words over an alphabet of their own: developed, they read as the sentence does.
    at_l44 *a = init_at_l44(10);
    alph_o *alph = init_default_alph_o(10);
    set_alph_o_at_l44(a, alph);
    for (int i = 0; i < 3; i++)
        add_state_at_l44(a);
    add_tr_at_l44_ordered(a, 0, inAddString_alph_o(alph, "cat"), 1);
    add_tr_at_l44_ordered(a, 1, inAddString_alph_o(alph, "runs"), 2);
    set_type_at_l44(a, 2, 5);
    fso *words = at_l44_to_fsobject(a);
    const int32_t count = w_->count;
    fso *developed = dev_transitions_fso_wdic(words, w_);
    ASSERT_NE(developed, nullptr);
    EXPECT_EQ(canonical(developed), canonical_drawing(8, kCatRuns, {7}));
    EXPECT_EQ(w_->count, count);   // the call's own use is given back
    rm_fsobject(developed);

    // The buffered form with a record of the pool. A tagger holding the dictionary has a use
    // of it: the records' releases then never free it.
    w_->count++;
    wdic_tfw_engine *pool = init_wdic_tfw_engine();
    get_fso_engine_dev_tfw *rec = get_tfwe_wdic_tfw_engine(pool, w_);
    fso *result = create_fso_for_lookup_wdic(w_, nullptr, nullptr);
    fso *buffer = create_fso_for_lookup_wdic(w_, nullptr, nullptr);
    ASSERT_EQ(dev_transitions_fso_wdic_buff(result, words, w_, rec, buffer), result);
    EXPECT_EQ(canonical(result), canonical_drawing(8, kCatRuns, {7}));
    EXPECT_EQ(is_rec_dev_tfw("anything", rec), 1);
    release_tfwe_wdic_tfw_engine(pool, rec);
    rm_wdic_tfw_engine(pool, 0);
    w_->count--;
    rm_fsobject(buffer);
    rm_fsobject(result);
    rm_fsobject(words);
}

// Words over an overlay of the dictionary's alphabet: the letters and forms the development
// adds go to the overlay, the dictionary's alphabet keeps its size, and the result reads as
// the development over a plain alphabet does.
TEST_F(WdicSentence, DevelopingOverAnOverlayLeavesTheDictionaryAlphabet)
{
    auto chain = [](alph_o *alph, std::initializer_list<const char *> texts) {
        fso *f = init_fso_from_model(1, &alph, 1);
        f->slots.addState(f);
        uint32_t s = 0;
        for (const char *text : texts) {
            const uint32_t l = inAddString_alph_o(alph, text);
            f->slots.addState(f);
            f->slots.addTrans(f, s, &l, s + 1);
            s++;
        }
        f->slots.setStateType(f, s, 5);
        return f;
    };
    alph_o *overlay = init_alp_overlay_alph_o(md_->alph);
    ASSERT_NE(overlay, nullptr);
    add_count_alph_o(overlay);
    const uint32_t letters = nbStrings_alph_o(md_->alph);
    fso *words = chain(overlay, {"cat", "zebras", "runs"});
    w_->count++;
    wdic_tfw_engine *pool = init_wdic_tfw_engine();
    get_fso_engine_dev_tfw *rec = get_tfwe_wdic_tfw_engine(pool, w_);
    fso *result = create_fso_for_lookup_wdic(w_, nullptr, nullptr);
    fso *buffer = create_fso_for_lookup_wdic(w_, nullptr, nullptr);
    ASSERT_EQ(dev_transitions_fso_wdic_buff(result, words, w_, rec, buffer), result);
    EXPECT_EQ(nbStrings_alph_o(md_->alph), letters);
    EXPECT_EQ(inString_alph_o(md_->alph, "zebras", nullptr), QV_NONE);
    EXPECT_EQ(result->slots.getAlph(result, 0), overlay);
    EXPECT_EQ(words->slots.getAlph(words, 0), overlay);   // the input is not relabelled
    EXPECT_EQ(rec->at->alph, md_->alph);                  // the record reads over its own again
    EXPECT_GT(nb_added_alp_overlay(overlay), 0u);
    const std::string over_overlay = canonical(result);

    // The plain path, over an alphabet of the caller's: made one with the dictionary's.
    alph_o *own = init_default_alph_o(10);
    fso *plain_words = chain(own, {"cat", "zebras", "runs"});
    fso *plain = dev_transitions_fso_wdic(plain_words, w_);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->slots.getAlph(plain, 0), md_->alph);
    EXPECT_EQ(canonical(plain), over_overlay);
    rm_fsobject(plain);
    rm_fsobject(plain_words);

    release_tfwe_wdic_tfw_engine(pool, rec);
    rm_wdic_tfw_engine(pool, 0);
    w_->count--;
    rm_fsobject(buffer);
    rm_fsobject(result);
    rm_fsobject(words);
    rm_alph_o(overlay, 0);
}

TEST_F(WdicSentence, TargetsOfTheWrongShapeAreRefused)
{
    sent_info *si = sentence("cat");
    qv_test::ErrorRecorder errors;
    // An unweighted dictionary writes into an AT_L44 automaton only.
    alph_o *bands[2] = {md_->alph, md_->alph};
    fso *two = init_fso_from_model(2, bands, 1);
    EXPECT_EQ(sent_info_to_fso_wdic(two, si, w_, e_), nullptr);
    EXPECT_TRUE(errors.any_contains("cannot receive an unweighted readings automaton")) << errors.last();
    // The weighted form needs two bands.
    fso *one = at_l44_to_fsobject(init_at_l44(10));
    EXPECT_EQ(sent_info_to_fso_weight_wdic(one, si, w_, e_), QV_NONE);
    EXPECT_TRUE(errors.any_contains("needs an editable automaton of two bands")) << errors.last();
    EXPECT_EQ(word_list_to_fso_weight_wdic(one, "cat", 1, w_), nullptr);
    rm_fsobject(one);
    rm_fsobject(two);
}

TEST_F(WdicSentence, DisplaysWriteTheAutomatonToTheGivenStream)
{
    for (int word = 0; word < 2; word++) {
        FILE *file = tmpfile();
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(word != 0 ? display_word_wdic(file, "cats", w_) : display_sequence_to_fso_wdic(file, "cats", tk_, w_),
                  1);
        rewind(file);
        const std::string text = qv_test::rest_of_stream<std::string>(file);
        fclose(file);
        SCOPED_TRACE(text);
        EXPECT_NE(text.find("Npl"), std::string::npos);
        EXPECT_NE(text.find("cats"), std::string::npos);
    }
}

class WdicSentenceWeighted : public WdicFixture {
  protected:
    void SetUp() override { make(true); }
};

TEST_F(WdicSentenceWeighted, WeightedFormsCarryTemplateWeightsAndZeroSeparators)
{
    ASSERT_NE(md_->has_weights, 0u);
    fso *f = create_fso_for_lookup_wdic(w_, nullptr, nullptr);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->slots.spaceDim(f), 2u);
    ASSERT_EQ(word_to_fso_weight_wdic(f, "cat", w_), f);
    EXPECT_EQ(canonical(f), "0 -: ##/0->1\n1 -: Ns/3->2\n2 -: cat/0->3\n3 final:\n");

    // A sentence through the dispatching form: "cats" weighs 5 on its tag, the unlisted
    // token reads with the default code's zeros.
    sent_info *si = sentence("cats zzz");
    ASSERT_EQ(sent_info_to_fso_wdic(f, si, w_, e_), f);
    EXPECT_EQ(canonical(f), "0 -: ##/0->1\n1 -: Npl/5->2\n2 -: cat/0->3\n3 -: cats/0->4\n4 -: ##/0->5\n"
                            "5 -: inc/0->6\n6 -: zzz/0->7\n7 final:\n");
    // The tokenizing form makes its own two-band automaton.
    uint32_t n = 0;
    fso *g = sequence_to_fso_wdic(nullptr, &n, "cats zzz", tk_, w_);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(canonical(g), canonical(f));
    rm_fsobject(g);
    rm_fsobject(f);
}

}   // namespace
