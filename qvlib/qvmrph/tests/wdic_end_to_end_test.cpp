// The road of a text to its sentence automaton: a code list compiled by the code-list
// builder, a word automaton listing a few words with their codes, the word dictionary of
// both with a tokenizer carrying case rules, stored and read back; a byte tokenizer cuts a
// sentence and the dictionary gives its readings automaton, equal to the one traced by hand.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "qvfs/core/fso.h"
#include "qvmrph/mrph_dic/mrph_dic.h"
#include "qvmrph/tests/wdic_sentence_test_support.h"
#include "qvmrph/wdic/wdic.h"
#include "qvmrph/wdic/wdic_sentence.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tokenizer_o.h"

using namespace wdic_sentence_test;

namespace {

// Code 0: a noun ("Ns" word, or "Npl" word+"s" word); code 1: a verb ("V" word, "V3sg"
// word+"s" word, "Vpt" word+"ed" word); code 2, the default: "inc" word.
const char kEndToEndCodes[] = "2\nnouns and verbs\n:Ns,s:Npl\n:V,s:V3sg,ed:Vpt\n";

// "dog walk zzz", traced by hand. After the separator from 0, dog: Ns then dog, or Npl,
// dogs, dog, the two paths meeting before the word (the minimised template shares the state).
// walk alike over three tags; zzz, unlisted, reads "inc zzz".
const std::vector<drawn_transition> kDogWalkZzz = {
    {0, "##", 1},    {1, "Ns", 2},   {1, "Npl", 3},     {3, "dogs", 2},  {2, "dog", 4},
    {4, "##", 5},    {5, "V", 6},    {5, "V3sg", 7},    {7, "walks", 6}, {5, "Vpt", 8},
    {8, "walked", 6}, {6, "walk", 9}, {9, "##", 10},    {10, "inc", 11}, {11, "zzz", 12},
};

TEST(WdicEndToEnd, TokenizedSentenceGivesTheHandTracedAutomatonThroughAStoredDictionary)
{
    ASSERT_EQ(register_qvfs_kinds(), 1);
    ASSERT_EQ(register_qvtkzo_kinds(), 1);
    ASSERT_EQ(register_qvltk_kinds(), 1);
    mrph_dic *md = build_code_list(kEndToEndCodes, false);
    ASSERT_NE(md, nullptr);
    EXPECT_EQ(md->n_codes, 3u);
    EXPECT_EQ(md->default_code, 2u);
    fso *words = words_automaton({{"dog", 0}, {"walk", 1}});
    // The dictionary keeps the tokenizer whose case rules its readings follow; the text is
    // cut by the byte tokenizer, which classifies nothing itself.
    wdic *built = make_wdic_from_fso(words, md, case_tokenizer(), nullptr);
    tokenizer_o *tk = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[a-zA-Z]"));
    ASSERT_NE(built, nullptr);

    // Stored and read back: the dictionary a tagger loads.
    FILE *file = tmpfile();
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(write_wdic(file, built), 1);
    rewind(file);
    wdic *w = read_wdic(file);
    p_fclose(file);   // the stream held cookies: its entry goes with it
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->tokenizer, nullptr);

    for (wdic *dictionary : {built, w}) {
        uint32_t n = 0;
        // "Dog" opens the sentence: unlisted as written, it is read as "dog".
        fso *f = sequence_to_fso_wdic(nullptr, &n, "Dog, walk  zzz.", tk, dictionary);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(n, 3u);
        EXPECT_EQ(f->nb_states, 13u);
        EXPECT_EQ(canonical(f), canonical_drawing(13, kDogWalkZzz, {12}));
        rm_fsobject(f);
    }
    rm_wdic(w, 0);
    rm_wdic(built, 0);
    rm_tokenizer_o(tk, 0);
}

}   // namespace
