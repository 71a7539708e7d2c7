// Shared fixture of the tagger file, image and builder tests: a complete tagger whose every
// part has a stored form — a character-set tokenizer, a sentence tokenizer, a dictionary
// with a tag mapping, grammatical and lexical rules, concept grammars and syntax classes —
// and one answer string per reference text to compare a copy with its original.
#pragma once

#include <string>

#include "qvcl/qvcl_kinds.h"
#include "qvltk/fpat.h"
#include "qvltk/fpat_build.h"
#include "qvltk/fpat_dicnum.h"
#include "qvltk/qvltk_kinds.h"
#include "qvltk/sentence_tkzo.h"
#include "qvtag/hntagger/hntagger_concept.h"
#include "qvtag/hntagger/hntagger_file.h"
#include "qvtag/hntagger/hntagger_lexical.h"
#include "qvtag/hntagger/hntagger_rules.h"
#include "qvtag/hntagger/hntagger_syntax.h"
#include "qvtag/tests/hntagger_stage_test_support.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/qvtkzo_kinds.h"

namespace hntagger_store_test {

using namespace hntagger_stage_test;

inline const char kLexicalLines[] = "new/york,NNP/NNP:-:NP\ndog,VB:30\nyork/city,;place\n";
inline const char kRuleLines[] = ":DT/:NN$DT/NN$100\n:NP/:NN$NN/NN$300\n";
inline const char kConceptLines[] = ":DT/:JJ/:NN,1\n_place,2\n:NNP/:NNP,3\n";
inline const char kSyntaxLines[] = ":NN N/NOUN\n:VB V\n:DT DET\n";
inline const char kTagMapping[] = "NN NOUN\n";
inline const char *const kReferenceTexts[] = {"the walk new york walk", "the big dog york city. that walk the dog",
                                             "Apple walked to IBM. the dog went", "walks 3rd xyz"};

// A word tokenizer of letters and digits (count 0: its holder takes the use).
inline tokenizer_o *make_word_tokenizer()
{
    charset_tkize *cs = init_from_regset_charset_tkize("[A-Za-z0-9]");
    return cs != nullptr ? charset_tkize_to_tokenizer_o(cs) : nullptr;
}

// Everything a tagger answers for the reference texts: words, tags, roots and offsets,
// concepts, the tag list and the syntax classes of a few tags.
inline std::string answers(const hntagger *t)
{
    hntagger_engine *engine = init_hntagger_engine();
    hntagger_result *result = init_hntagger_result(t);
    std::string s;
    d_string *match_text = init_d_string(40);
    for (const char *text : kReferenceTexts) {
        tag_string_hntagger(result, text, t, engine, nullptr, nullptr);
        s += tagged(result) + " |";
        for (uint32_t i = 0; i < get_word_count_hntagger_result(result); i++)
            s += " " + std::to_string(get_start_hntagger_result(result, i)) + "-" +
                 std::to_string(get_end_hntagger_result(result, i)) + "/" +
                 std::to_string(get_sent_id_hntagger_result(result, i));
        const uint32_t found = match_concept_hntagger(result, text, t, engine, nullptr);
        s += " | " + std::to_string(found);
        for (uint32_t m = 0; m < found; m++)
            if (get_concept_string_hntagger_result(match_text, m, result) == 1)
                s += " [" + std::string(get_buff_d_string(match_text)) + "]";
        s += "\n";
    }
    free_d_string(match_text);
    dl_tab *list = init_dl_tab(10);
    for (const char *name : {":NN", ":DT", ":zz"}) {
        const int n = get_pps_syntax_hntagger(list, name, t);
        s += std::string(name) + "=";
        for (int i = 0; i < n; i++)
            s += std::to_string(get_at_dl_tab(list, static_cast<uint32_t>(i))) + ",";
    }
    free_dl_tab(list);
    s += " enc=" + std::to_string(t->internal_encoding);
    rm_hntagger_result(result, 0);
    rm_hntagger_engine(engine, 0);
    return s;
}

class StoreTest : public HntaggerTest {
  protected:
    // Readers rebuild tokenizers, matchers and alphabets through their registered kinds.
    static void SetUpTestSuite()
    {
        HntaggerTest::SetUpTestSuite();
        ASSERT_EQ(register_qvtkzo_kinds(), 1);
        ASSERT_EQ(register_qvltk_kinds(), 1);
        ASSERT_EQ(register_qvcl_kinds(), 1);
    }
    // Saves t as name in the scratch directory; the tagger loaded back answers alike.
    void expect_loaded_alike(const hntagger *t, const std::string &name)
    {
        const std::string path = dir_.at(name);
        ASSERT_EQ(save_hntagger(path.c_str(), t), 1);
        hntagger *back = load_hntagger(path.c_str());
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(answers(back), answers(t));
        rm_hntagger(back, 0);
    }
    // The complete tagger, owned by the fixture.
    hntagger *full_tagger()
    {
        hntagger *t = init_hntagger();
        t->dictionary = build_dic(dir_, stage_lexicon(), false, kTagMapping);
        EXPECT_NE(t->dictionary, nullptr);
        set_tkzo_hntagger(t, make_word_tokenizer());
        EXPECT_EQ(set_stkzo_hntagger(t, build_from_config_str_sentence_tkzo(".", ",")), 1);
        t->internal_encoding = 5;
        EXPECT_EQ(add_rules_hntagger_in(t, dir_.write("rules.txt", kRuleLines).c_str(), dir_.path().c_str()), 1);
        EXPECT_NE(add_lexical_hntagger(t, dir_.write("lexical.txt", kLexicalLines).c_str()), nullptr);
        EXPECT_NE(add_concept_hntagger(t, dir_.write("concepts.txt", kConceptLines).c_str()), nullptr);
        EXPECT_EQ(set_syntax_hntagger(t, dir_.write("syntax.txt", kSyntaxLines).c_str()), 1);
        owned_ = t;
        return t;
    }
    // The complete tagger with parts that all have images: the matcher of sentence break
    // strings is of a kind without one, so the sentence tokenizer works in word mode; the
    // concept grammars here are phrase dictionaries, as the lexical rules are, with a
    // sub-grammar.
    hntagger *imageable_tagger()
    {
        hntagger *t = full_tagger();
        hntagger_concept *c = init_hntagger_concept();
        c->grammar = phrase_matcher("grammar.txt", "/the/dog/,1\n");
        c->subgrammar = phrase_matcher("sub.txt", "/york/city/,1\n/new/york/,2\n");
        rm_hntagger_concept(t->concepts, 0);
        t->concepts = c;
        c->count++;
        tokenizer_o *words = make_word_tokenizer();
        EXPECT_EQ(set_stkzo_hntagger(t, build_sentence_tkzo(words)), 1);
        return t;
    }
    fpat *phrase_matcher(const char *name, const char *lines)
    {
        fpat *m = build_dicnum_fpat(dir_.write(name, lines).c_str(), 0, 0, 0);
        EXPECT_NE(m, nullptr);
        if (m != nullptr) {
            atd_fpat(m);
            m->top.count++;
        }
        return m;
    }
    void TearDown() override
    {
        rm_hntagger(owned_, 0);
        HntaggerTest::TearDown();
    }
    hntagger *owned_ = nullptr;
};

}   // namespace hntagger_store_test
