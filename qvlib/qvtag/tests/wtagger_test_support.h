// Fixtures of the word tagger's tests: a word dictionary built by the compiled-dictionary
// builder (nouns, plurals, verbs), a hand-made weighted tag automaton over its letters, the
// tagger over both, and readers of what a tagging gave.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "qvfs/algo/fso_model.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvltk/qvltk_kinds.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_dir_13_fso.h"
#include "qvmrph/mrph_dic/mrph_dic.h"
#include "qvmrph/mrph_dic/mrph_dic_builder.h"
#include "qvmrph/mrph_dic/mrph_dic_grammars.h"
#include "qvmrph/sent_info_tags.h"
#include "qvmrph/tests/wdic_sentence_test_support.h"
#include "qvmrph/wdic/wdic.h"
#include "qvmrph/wdic/wdic_sentence.h"
#include "qvstd/d_string.h"
#include "qvtag/botup_gram_word/botup_gram_word.h"
#include "qvtag/bup_rtn/tag_engine.h"
#include "qvtag/wtagger/tag_result.h"
#include "qvtag/wtagger/wtagger.h"
#include "qvtag/wtagger/wtagger_tag.h"
#include "qvtag/tests/wtagger_model_sample.h"
#include "zade/alph_o.h"

namespace wtagger_test {

// Each word of the last tagging with its elements: "word(a,b) ".
inline std::string listing(const sent_info *si, const sent_info_tags *tags)
{
    std::string out;
    d_string *text = init_d_string(20);
    for (uint32_t w = 0; w < si->nb_words; w++) {
        out += si_word(si, w);
        out += "(";
        for (uint32_t i = 0; i < nb_elts_sent_info_tags(w, tags); i++) {
            getDString_alph_o(tags->alph, text, get_elt_sent_info_tags(w, i, tags));
            out += (i > 0 ? "," : "") + std::string(get_buff_d_string(text));
        }
        out += ") ";
    }
    free_d_string(text);
    return out;
}

// The dictionary of a tagger: its code list (the builder's form) and its words with codes;
// plain: every tag is kept as written (else the emd06 tag set's grammar renames them).
struct dictionary_recipe {
    const char *codes;
    std::vector<std::pair<const char *, uint32_t>> words;
    bool plain = false;
    bool weighted = false;   // the weighted builder: "tag_N" weighs N
};

// The plain grammar: the field's tag as written, then the word; "X" alone makes a reading
// of one element.
inline int tag_as_written(mrph_dic_path *path, const char *tag, uint32_t, uint32_t word, alph_o *alph)
{
    clear_mrph_dic_path(path);
    if (push_string_mrph_dic_path(path, alph, tag) != 1)
        return -1;
    return std::string(tag) == "X" || push_mrph_dic_path(path, word) == 1 ? 1 : -1;
}
inline int tag_default_as_written(mrph_dic_path *path, uint32_t word, alph_o *alph)
{
    return tag_as_written(path, "inc", 0, word, alph);
}

inline mrph_dic *build_codes(const dictionary_recipe &recipe)
{
    if (!recipe.plain)
        return wdic_sentence_test::build_code_list(recipe.codes, recipe.weighted);
    FILE *in = qv_test::stream_of(recipe.codes);
    mrph_dic *md = in != nullptr ? build_mrph_dic(in, ',', 0, nullptr, tag_as_written, tag_default_as_written) : nullptr;
    if (in != nullptr)
        fclose(in);
    return md;
}
// Nouns, plurals and verbs (wdic_sentence_test's list); unknown words get "inc".
inline dictionary_recipe nouns_and_verbs()
{
    return {wdic_sentence_test::kCodeList, {{"cat", 0}, {"dog", 0}, {"cats", 1}, {"runs", 2}}};
}
// Weighted readings: "Ns" weighs 3, "Npl" 5 (wdic_sentence_test's list).
inline dictionary_recipe weighted_nouns()
{
    return {wdic_sentence_test::kWeightedCodeList, {{"cat", 0}, {"cats", 1}}, false, true};
}
// One tag per code: "go" V, "dog" N, "zz" X.
inline dictionary_recipe verb_noun_other()
{
    return {"3\nvnx\n:V\n:N\n:X\n", {{"go", 0}, {"dog", 1}, {"zz", 2}}, true};
}

// A word dictionary of the recipe with the case tokenizer, registered kinds first.
inline wdic *make_dictionary(const dictionary_recipe &recipe)
{
    EXPECT_EQ(register_qvfs_kinds(), 1);
    EXPECT_EQ(register_qvtkzo_kinds(), 1);
    EXPECT_EQ(register_qvltk_kinds(), 1);
    mrph_dic *md = build_codes(recipe);
    // The direct-access form, as stored dictionaries hold it (it has a memory image).
    fso *list = wdic_sentence_test::words_automaton(recipe.words);
    fso *words = list != nullptr ? at_l13_fso_to_at_dir_13_fso(list) : nullptr;
    rm_fsobject(list);
    tokenizer_o *tk = wdic_sentence_test::case_tokenizer();
    if (md == nullptr || words == nullptr || tk == nullptr)
        return nullptr;
    return make_wdic_from_fso(words, md, tk, nullptr);
}

// A new tagger over a dictionary of the recipe and a model of the rules; null after an error.
inline wtagger *make_tagger(const dictionary_recipe &recipe = nouns_and_verbs(),
                            const std::vector<weighted_tag> &rules = kRules)
{
    wdic *w = make_dictionary(recipe);
    if (w == nullptr)
        return nullptr;
    fso *model = make_model(w->mrph_dic->alph, rules);
    wtagger *t = model != nullptr ? build_wtagger(w, model, nullptr) : nullptr;
    if (t == nullptr) {
        rm_wdic(w, 0);
        rm_fsobject(model);
    }
    return t;
}

// A tagger of the default recipe over grammar g, which first gets a word dictionary of its
// own (the same recipe): its application then develops the lattice through that dictionary.
// g keeps a use of its own. Null after an error.
inline wtagger *make_tagger_with_grammar_dictionary(botup_gram_word *g)
{
    wdic *words = make_dictionary(nouns_and_verbs());
    if (words == nullptr)
        return nullptr;
    if (set_wdic_botup_gram_word(g, words) != 1) {
        rm_wdic(words, 0);
        return nullptr;
    }
    wdic *w = make_dictionary(nouns_and_verbs());
    if (w == nullptr)
        return nullptr;
    g->count++;   // the caller's own use: the grammar outlives the tagger
    wtagger *t = build_wtagger(w, make_model(w->mrph_dic->alph, kRules), g);
    if (t == nullptr)
        rm_wdic(w, 0);
    return t;
}

// What tagging text gives: "word(a,b) " per word, or "" for no word.
inline std::string tagged(const char *text, wtagger *t, tag_engine *e)
{
    sent_info *si = init_sent_info();
    sent_info_tags *tags = init_sent_info_tags();
    std::string out;
    if (tag_str_wtagger(si, tags, text, t, e, 0) > 0)
        out = listing(si, tags);
    rm_sent_info_tags(tags, 0);
    rm_sent_info(si, get_tokenizer_o_wtagger(t), 0);
    return out;
}

// A tagger and a tag engine for each test.
class WtaggerFixture : public ::testing::Test {
  protected:
    void SetUp() override { make(nouns_and_verbs()); }
    void make(const dictionary_recipe &recipe, const std::vector<weighted_tag> &rules = kRules)
    {
        t_ = make_tagger(recipe, rules);
        ASSERT_NE(t_, nullptr);
        te_ = init_tag_engine();
        ASSERT_NE(te_, nullptr);
    }
    void TearDown() override
    {
        rm_tag_engine(te_, 0);
        rm_wtagger(t_, 0);
    }
    std::string tag(const char *text) { return tagged(text, t_, te_); }

    wtagger *t_ = nullptr;
    tag_engine *te_ = nullptr;
};

}  // namespace wtagger_test
