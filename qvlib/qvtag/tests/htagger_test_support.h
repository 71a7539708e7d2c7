// Shared fixture of the pattern tagger tests: an own-form tagger made from hand-written
// resources saved in a scratch directory — an automaton tokenizer file, a morphological
// dictionary, a classifier of lexical patterns, a rules text, a grammar automaton saved as a
// typed fso file (its final states carry rule + 1) and a syntax class file — and a wrapped
// tagger over a small rule-based tagger.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "qvcl/classifier.h"
#include "qvcl/qvcl_kinds.h"
#include "qvfs/algo/at_l13_dict.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvfs/algo/alp_dic_d143.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvfs/repr/at_dir_13_fso.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/repr/at_l44.h"
#include "qvfs/repr/at_l44_fso.h"
#include "qvltk/aut_tokenizer.h"
#include "qvltk/qvltk_kinds.h"
#include "qvmrph/mdic/mdic.h"
#include "qvmrph/mdic/mdic_builder.h"
#include "qvmrph/qvmrph_kinds.h"
#include "qvstd/common_options.h"
#include "qvtag/hntagger/hntagger.h"
#include "qvtag/htagger/htagger.h"
#include "qvtag/htagger/htagger_file.h"
#include "qvtag/tests/hntagger_store_test_support.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"

namespace htagger_test {

// Token types of the tokenizer: words 2, numbers 4, punctuation 5 (blanks are not tokens).
inline const char kTokenPatterns[] = "[A-Za-z]+,2\n[0-9][0-9.,]*,4\n[.,!?],5\n[ ]+,1\n";
// Dictionary words with their analyses ("root:TAG", alternatives separated by ',').
inline const std::vector<std::pair<std::string, std::string>> kWords = {
    {"the", "the:DT"},  {"a", "a:DT"},           {"dog", "dog:NN,dog:VB"}, {"dogs", "dog:NNS,dog:VBZ"},
    {"bark", "bark:VB,bark:NN"}, {"barks", "bark:VBZ"}, {"cat", "cat:NN"},     {"big", "big:JJ"},
};
// Lexical patterns: phrase, then "tags:priority[:compound]".
inline const char kLexicalLines[] = "new/york,NNP/NNP:-:corvaneN\nbig/dog,JJ/NN:12\n";
// Rules: pattern $ output $ priority; rule i ends in the grammar's final states of type i + 1.
inline const char kRuleLines[] = ":DT :NN$DT/NN$20\n:DT :JJ :NN$DT/JJ/NN$30\n:NN :VBZ$NNS/VBZ$40\n";
// The grammar's paths, rule by rule (symbols separated by ' ').
inline const char *const kGrammarPaths[] = {":DT :NN", ":DT :JJ :NN", ":NN :VBZ"};
inline const char kSyntaxLines[] = "NOUN NN/NNS\nVERB VB/VBZ\nDET DT\n";
inline const char kTagMapLines[] = "NN=N\nVB=V\n=NN\nno equal sign\n";

// Analysis text "root:TAG" as a dictionary code: cut the word's tail, add the root's.
inline std::string code_of(const std::string &word, const std::string &analysis)
{
    std::string code;
    size_t from = 0;
    while (from <= analysis.size()) {
        size_t comma = analysis.find(',', from);
        if (comma == std::string::npos)
            comma = analysis.size();
        const std::string alt = analysis.substr(from, comma - from);
        const size_t colon = alt.find(':');
        const std::string root = alt.substr(0, colon);
        size_t common = 0;
        while (common < root.size() && common < word.size() && root[common] == word[common])
            common++;
        code += (code.empty() ? "" : ",") + std::to_string(word.size() - common) + root.substr(common) +
                alt.substr(colon);
        from = comma + 1;
    }
    return code;
}

// The dictionary of the words (those above unless given), saved at path; 1 or 0.
inline int save_dictionary(const std::string &path,
                           const std::vector<std::pair<std::string, std::string>> &dictionary = kWords)
{
    auto words = dictionary;
    std::sort(words.begin(), words.end());
    std::string list, codes = std::to_string(words.size()) + "\n100\n";
    for (size_t i = 0; i < words.size(); i++) {
        list += words[i].first + "," + std::to_string(i) + "\n";   // a line's type is its number + 1
        codes += code_of(words[i].first, words[i].second) + "\n";
    }
    FILE *in = qv_test::stream_of(list);
    at_l13 *a = lst_atl13(in, 1, ',', static_cast<uint32_t>(words.size() + 1));
    fclose(in);
    fso *words_fso = at_l13_to_fsobject(a);
    fso *f = at_l13_fso_to_at_dir_13_fso(words_fso);
    rm_fsobject(words_fso);
    FILE *code_stream = qv_test::stream_of(codes);
    mdic *md = f != nullptr ? mk_mdic_from_fso(f, code_stream, nullptr) : nullptr;
    fclose(code_stream);
    const int ok = md != nullptr ? save_mdic(path.c_str(), md) : 0;
    rm_mdic(md, 0);
    return ok;
}

// The grammar automaton over a dictionary alphabet of symbols, saved as a typed fso file.
inline int save_grammar(const std::string &path, const std::vector<const char *> &paths = {std::begin(kGrammarPaths),
                                                                                             std::end(kGrammarPaths)})
{
    at_l44 *a = init_at_l44(16);
    if (a == nullptr)
        return 0;
    set_alph_o_at_l44(a, new_alp_dic_d143_alph_o(4));   // room for a few dozen symbols
    add_state_at_l44(a);
    uint32_t rule = 1;
    for (const char *symbols : paths)
        add_path_string_at_l44(a, 0, symbols, ' ', rule++);
    fso *f = at_l44_to_fsobject(a);
    const int ok = f != nullptr ? save_fso(path.c_str(), f) : 0;
    rm_fsobject(f);
    return ok;
}

inline int save_tokenizer(const qv_test::ScratchDir &dir, const std::string &path,
                          const char *patterns = kTokenPatterns)
{
    aut_tokenizer *at = build_aut_tokenizer(nullptr, dir.write("token_patterns.txt", patterns).c_str());
    tokenizer_o *tk = at != nullptr ? aut_tokenizer_to_tokenizer_o(at) : nullptr;
    const int ok = tk != nullptr ? save_tokenizer_o(path.c_str(), tk) : 0;
    rm_tokenizer_o(tk, 0);
    if (tk == nullptr)
        rm_aut_tokenizer(at, 0);
    return ok;
}

inline int save_lexical_patterns(const qv_test::ScratchDir &dir, const std::string &path,
                                  const char *lines = kLexicalLines)
{
    classifier *cl = build_classifier_with_strings(dir.write("lexical.txt", lines).c_str(), '/', ',', 1);
    const int ok = cl != nullptr ? save_classifier(path.c_str(), cl) : 0;
    rm_classifier(cl, 0);
    return ok;
}

// Paths of the six resources of an own-form tagger, written into a scratch directory.
struct own_resources {
    std::string tokenizer, dictionary, classifier, rules, grammar, syntax;
};

inline own_resources write_own_resources(const qv_test::ScratchDir &dir)
{
    own_resources r{dir.at("tokenizer.bin"), dir.at("dictionary.bin"), dir.at("lexical.bin"),
                    dir.write("rules.txt", kRuleLines), dir.at("grammar.fso"), dir.write("syntax.txt", kSyntaxLines)};
    EXPECT_EQ(save_tokenizer(dir, r.tokenizer), 1);
    EXPECT_EQ(save_dictionary(r.dictionary), 1);
    EXPECT_EQ(save_lexical_patterns(dir, r.classifier), 1);
    EXPECT_EQ(save_grammar(r.grammar), 1);
    return r;
}

// A new own-form tagger over the resources (use count 0).
inline htagger *build_own_tagger(const own_resources &r)
{
    return build_htagger(r.tokenizer.c_str(), r.dictionary.c_str(), r.classifier.c_str(), r.rules.c_str(),
                         r.grammar.c_str(), r.syntax.c_str());
}

// Registers the kinds every part of both forms is read back through.
inline void register_tagger_kinds()
{
    ASSERT_EQ(register_qvfs_kinds(), 1);
    ASSERT_EQ(register_qvtkzo_kinds(), 1);
    ASSERT_EQ(register_qvltk_kinds(), 1);
    ASSERT_EQ(register_qvcl_kinds(), 1);
    ASSERT_EQ(register_qvmrph_kinds(), 1);
}

// Tests over an own-form tagger built once per test and a wrapped tagger over the complete
// rule-based tagger of its store tests.
class HtaggerTest : public hntagger_store_test::StoreTest {
  protected:
    static void SetUpTestSuite()
    {
        hntagger_store_test::StoreTest::SetUpTestSuite();
        register_tagger_kinds();
    }
    void TearDown() override
    {
        set_qv_write_time_stamp(0);
        hntagger_store_test::StoreTest::TearDown();
    }
    // A new own-form tagger (the test releases it).
    htagger *own_tagger()
    {
        if (resources_.rules.empty())
            resources_ = write_own_resources(dir_);
        return build_own_tagger(resources_);
    }
    // A new wrapped tagger over the fixture's complete rule-based tagger, which keeps a use
    // of its own (the fixture frees it at the end).
    htagger *wrapped_tagger()
    {
        hntagger *inner = full_tagger();
        inner->count++;
        return hntagger_to_htagger(inner);
    }
    // check run over a new own-form tagger, then a new wrapped one; each released after.
    template <class Check>
    void for_both_forms(Check check)
    {
        for (htagger *t : {own_tagger(), wrapped_tagger()}) {
            EXPECT_NE(t, nullptr);
            if (t != nullptr)
                check(t);
            rm_htagger(t, 0);
        }
    }
    // A new wrapped tagger over a rule-based tagger of a dictionary and a word tokenizer only.
    htagger *plain_wrapped_tagger()
    {
        hntagger *inner = init_hntagger();
        inner->dictionary = hntagger_test::build_dic(dir_, hntagger_store_test::stage_lexicon(), false);
        EXPECT_NE(inner->dictionary, nullptr);
        set_tkzo_hntagger(inner, hntagger_store_test::make_word_tokenizer());
        return hntagger_to_htagger(inner);
    }

    own_resources resources_;
};

}   // namespace htagger_test
