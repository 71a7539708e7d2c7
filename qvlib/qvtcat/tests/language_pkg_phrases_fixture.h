// A tiny language package for phrase extraction: a word tagger whose words each have one
// tag (Adj, N, Npl, PN, C) and noun-phrase and proper-name grammars over its tags, filled in
// by hand so that the tests choose every field, and a scratch engine.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "qvfs/algo/qvfs_kinds.h"
#include "qvfs/core/fso.h"
#include "qvmemd/mem.h"
#include "qvtag/tests/wtagger_test_support.h"
#include "qvtag/wtagger/wtagger.h"
#include "qvtcat/tests/label_paths_support.h"
#include "qvtcat/tlp/language_pkg.h"
#include "qvtcat/tlp/language_pkg_context.h"
#include "zade/alph_o.h"

namespace phrases_test {

// Every word of the lexicon with its one tag.
inline const std::vector<std::pair<const char *, const char *>> kLexicon = {
    {"big", "Adj"},   {"red", "Adj"},     {"old", "Adj"},    {"apple", "N"}, {"car", "N"},
    {"android", "N"}, {"apples", "Npl"},  {"cars", "Npl"}, {"john", "PN"}, {"smith", "PN"},
    {"paris", "PN"},  {"and", "C"},       {"sees", "C"},
};
inline const std::vector<const char *> kTags = {"Adj", "N", "Npl", "PN", "C"};

inline wtagger_test::dictionary_recipe lexicon_recipe()
{
    std::string codes = std::to_string(kTags.size()) + "\nx\n";
    std::map<std::string, uint32_t> code_of;
    for (const char *tag : kTags) {
        code_of[tag] = static_cast<uint32_t>(code_of.size());
        codes += std::string(":") + tag + "\n";
    }
    static std::string kept;   // the recipe borrows the text
    kept = codes;
    wtagger_test::dictionary_recipe recipe{kept.c_str(), {}, true};
    for (const auto &[word, tag] : kLexicon)
        recipe.words.emplace_back(word, code_of[tag]);
    return recipe;
}

// A grammar of tag sequences: every lexicon word of each tag in turn ("## TAG word" per word).
inline fso *tag_grammar(alph_o *alph, const std::vector<std::vector<std::string>> &sequences)
{
    std::vector<std::string> paths;
    for (const auto &sequence : sequences) {
        std::vector<std::string> prefixes = {""};
        for (const std::string &tag : sequence) {
            std::vector<std::string> longer;
            for (const std::string &p : prefixes)
                for (const auto &[word, t] : kLexicon)
                    if (tag == t)
                        longer.push_back(p + (p.empty() ? "" : " ") + "## " + tag + " " + word);
            prefixes = std::move(longer);
        }
        paths.insert(paths.end(), prefixes.begin(), prefixes.end());
    }
    return label_paths::tree_of_paths(alph, paths);
}

inline int32_t tag_number(alph_o *alph, const char *tag)
{
    return static_cast<int32_t>(inString_alph_o(alph, tag, nullptr));
}

inline wtagger *make_lexicon_tagger()
{
    wtagger *t = wtagger_test::make_tagger(lexicon_recipe(),
                                           {{"Adj", 1}, {"N", 1}, {"Npl", 1}, {"PN", 1}, {"C", 1}, {"inc", 1}});
    if (t != nullptr)
        for (const char *meta : {"##", "#w", "#cap", "#alpha", "inc"})
            inAddString_alph_o(t->dictionary->mrph_dic->alph, meta);
    return t;
}

inline fso *np_grammar_of(alph_o *alph)
{
    return tag_grammar(alph, {{"N"}, {"Npl"}, {"Adj", "N"}, {"Adj", "Npl"}, {"Adj", "Adj", "N"}, {"Adj", "Adj", "Npl"},
                              {"N", "N"}});
}
inline fso *pn_grammar_of(alph_o *alph)
{
    return tag_grammar(alph, {{"PN"}, {"PN", "PN"}});
}

// The package record, filled and freed by hand, and an engine.
class PhrasesFixture : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_EQ(register_qvfs_kinds(), 1);
        wtagger *t = make_lexicon_tagger();
        ASSERT_NE(t, nullptr);
        alph_o *alph = t->dictionary->mrph_dic->alph;
        pkg_ = static_cast<language_pkg *>(qv_alloc0(sizeof(language_pkg)));
        ASSERT_NE(pkg_, nullptr);
        pkg_->tagger = t;
        pkg_->adj_tag = tag_number(alph, "Adj");
        pkg_->noun_tag = tag_number(alph, "N");
        pkg_->npl_tag = tag_number(alph, "Npl");
        pkg_->pn_tag = tag_number(alph, "PN");
        pkg_->np_grammar = np_grammar_of(alph);
        pkg_->pn_grammar = pn_grammar_of(alph);
        engine_ = init_language_pkg_mem_engine(pkg_);
        ASSERT_NE(engine_, nullptr);
        ASSERT_NE(engine_->tag_engine, nullptr);
        ASSERT_NE(engine_->sentence, nullptr);
        ASSERT_NE(engine_->sentence_tags, nullptr);
    }
    void TearDown() override
    {
        rm_language_pkg_mem_engine(engine_, pkg_);
        if (pkg_ != nullptr) {
            rm_fsobject(pkg_->np_grammar);
            rm_fsobject(pkg_->pn_grammar);
            rm_wtagger(pkg_->tagger, 0);
            qv_free(pkg_);
        }
    }

    language_pkg *pkg_ = nullptr;
    language_pkg_mem_engine *engine_ = nullptr;
};

}  // namespace phrases_test
