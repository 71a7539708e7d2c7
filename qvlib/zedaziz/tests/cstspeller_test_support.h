// Shared fixture of the context-sensitive speller tests: a small own-form pattern tagger of
// a dozen English words (their resources saved in a scratch directory, so configurations
// can name them), a sentence tokenizer over the tagger's tokenizer, and rules of the
// confusion sets their/there, then/than and to/too.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "qvcl/classifier.h"
#include "qvcl/qvcl_kinds.h"
#include "qvfs/algo/alp_dic_d143.h"
#include "qvfs/algo/at_l13_dict.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvfs/repr/at_dir_13_fso.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/repr/at_l44.h"
#include "qvfs/repr/at_l44_fso.h"
#include "qvltk/aut_tokenizer.h"
#include "qvltk/qvltk_kinds.h"
#include "qvltk/sentence_tkzo.h"
#include "qvmrph/mdic/mdic.h"
#include "qvmrph/mdic/mdic_builder.h"
#include "qvmrph/qvmrph_kinds.h"
#include "qvstd/common_options.h"
#include "qvtag/htagger/htagger.h"
#include "qvtag/htagger/htagger_file.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"
#include "zedaziz/cstspeller/cstspeller.h"
#include "zedaziz/cstspeller/cstspeller_build.h"
#include "zedaziz/cstspeller/cstspeller_result.h"
#include "zedaziz/speller/speller_tokenizer.h"

namespace cstspeller_test {

// Words 2 (with apostrophes), numbers 4, punctuation 5; blanks are no tokens.
inline const char kTokenPatterns[] = "[A-Za-z']+,2\n[0-9][0-9.,]*,4\n[.,!?],5\n[ ]+,1\n";
// Each word with one analysis "root:TAG", so its tag is that one.
inline const std::vector<std::pair<std::string, std::string>> kWords = {
    {"the", "the:DT"},     {"their", "their:PRPS"}, {"there", "there:EX"},  {"they're", "they're:PRP"},
    {"car", "car:NN"},     {"house", "house:NN"},   {"is", "be:VBZ"},       {"bigger", "big:JJR"},
    {"than", "than:IN"},   {"then", "then:RB"},     {"to", "to:TO"},        {"too", "too:RB"},
    {"go", "go:VB"},       {"we", "we:PRP"},        {"big", "big:JJ"},      {"red", "red:JJ"},
};
inline const char kLexicalLines[] = "big/car,JJ/NN:12\n";
inline const char kRuleLines[] = ":DT :NN$DT/NN$20\n:DT :JJ :NN$DT/JJ/NN$30\n";
inline const char *const kGrammarPaths[] = {":DT :NN", ":DT :JJ :NN"};
inline const char kSyntaxLines[] = "NOUN NN\nVERB VB/VBZ\nDET DT\n";

// The rules of the confusion sets: a noun after the word asks for "their", a verb for
// "there", a comparative before it for "than", a verb after it for "to".
inline const char *const kRules[] = {
    "_QVW_/:NN$their$there/they're$100",
    "_QVW_/:VBZ$there$their/they're$100",
    ":JJR/_QVW_$than$then$150",
    "_QVW_/:VB$to$too$80",
};

inline std::string code_of(const std::string &word, const std::string &analysis)
{
    const size_t colon = analysis.find(':');
    const std::string root = analysis.substr(0, colon);
    size_t common = 0;
    while (common < root.size() && common < word.size() && root[common] == word[common])
        common++;
    return std::to_string(word.size() - common) + root.substr(common) + analysis.substr(colon);
}

inline int save_dictionary(const std::string &path)
{
    auto words = kWords;
    std::sort(words.begin(), words.end());
    std::string list, codes = std::to_string(words.size()) + "\n100\n";
    for (size_t i = 0; i < words.size(); i++) {
        list += words[i].first + "," + std::to_string(i) + "\n";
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

inline int save_grammar(const std::string &path)
{
    at_l44 *a = init_at_l44(16);
    if (a == nullptr)
        return 0;
    set_alph_o_at_l44(a, new_alp_dic_d143_alph_o(4));
    add_state_at_l44(a);
    uint32_t rule = 1;
    for (const char *symbols : kGrammarPaths)
        add_path_string_at_l44(a, 0, symbols, ' ', rule++);
    fso *f = at_l44_to_fsobject(a);
    const int ok = f != nullptr ? save_fso(path.c_str(), f) : 0;
    rm_fsobject(f);
    return ok;
}

inline int save_tokenizer(const qv_test::ScratchDir &dir, const std::string &path)
{
    aut_tokenizer *at = build_aut_tokenizer(nullptr, dir.write("token_patterns.txt", kTokenPatterns).c_str());
    tokenizer_o *tk = at != nullptr ? aut_tokenizer_to_tokenizer_o(at) : nullptr;
    const int ok = tk != nullptr ? save_tokenizer_o(path.c_str(), tk) : 0;
    rm_tokenizer_o(tk, 0);
    if (tk == nullptr)
        rm_aut_tokenizer(at, 0);
    return ok;
}

inline int save_lexical_patterns(const qv_test::ScratchDir &dir, const std::string &path)
{
    classifier *cl = build_classifier_with_strings(dir.write("lexical.txt", kLexicalLines).c_str(), '/', ',', 1);
    const int ok = cl != nullptr ? save_classifier(path.c_str(), cl) : 0;
    rm_classifier(cl, 0);
    return ok;
}

inline void register_kinds()
{
    ASSERT_EQ(register_qvfs_kinds(), 1);
    ASSERT_EQ(register_qvtkzo_kinds(), 1);
    ASSERT_EQ(register_qvltk_kinds(), 1);
    ASSERT_EQ(register_qvcl_kinds(), 1);
    ASSERT_EQ(register_qvmrph_kinds(), 1);
    ASSERT_EQ(register_zedaziz_kinds(), 1);
}

// Paths of the saved components: the tokenizer file, the tagger file, the sentence tokenizer.
struct component_files {
    std::string tokenizer, tagger, sentence_tokenizer;
};

// Saves the tagger's resources, the tagger and a sentence tokenizer under dir.
inline component_files save_components(const qv_test::ScratchDir &dir)
{
    component_files c{dir.at("words.tkzo"), dir.at("tagger.htg"), dir.at("sentences.stkzo")};
    const std::string dictionary = dir.at("dictionary.bin"), lexical = dir.at("lexical.bin"),
                      grammar = dir.at("grammar.fso");
    EXPECT_EQ(save_tokenizer(dir, c.tokenizer), 1);
    EXPECT_EQ(save_dictionary(dictionary), 1);
    EXPECT_EQ(save_lexical_patterns(dir, lexical), 1);
    EXPECT_EQ(save_grammar(grammar), 1);
    htagger *t = build_htagger(c.tokenizer.c_str(), dictionary.c_str(), lexical.c_str(),
                               dir.write("rules.txt", kRuleLines).c_str(), grammar.c_str(),
                               dir.write("syntax.txt", kSyntaxLines).c_str());
    EXPECT_NE(t, nullptr);
    EXPECT_EQ(save_htagger(c.tagger.c_str(), t), 1);
    rm_htagger(t, 0);
    tokenizer_o *words = load_tokenizer_o(c.tokenizer.c_str());
    sentence_tkzo *st = words != nullptr ? build_sentence_tkzo(words) : nullptr;
    EXPECT_NE(st, nullptr);
    EXPECT_EQ(save_sentence_tkzo(c.sentence_tokenizer.c_str(), st), 1);
    rm_sentence_tkzo(st, 0);
    if (st == nullptr)
        rm_tokenizer_o(words, 0);
    return c;
}

// "input>suggestion@confidence" per suggestion of result, joined by " ".
inline std::string describe(const cstspeller_result *result)
{
    std::string out;
    for (uint32_t i = 0; i < get_nb_suggestions_cstspeller_result(result); i++) {
        char confidence[32];
        snprintf(confidence, sizeof confidence, "%.3f",
                 static_cast<double>(get_confidence_suggestion_cstspeller_result(result, i)));
        out += (out.empty() ? "" : " ") + std::string(get_input_word_cstspeller_result(result, i)) + ">" +
               get_suggested_word_cstspeller_result(result, i) + "@" + confidence;
    }
    return out;
}

// Tests over the saved tagger; speller() builds a speller of the given rules over it.
class CstspellerTest : public testing::Test {
  protected:
    static void SetUpTestSuite() { register_kinds(); }
    void SetUp() override
    {
        files_ = save_components(dir_);
        tagger_ = load_htagger(files_.tagger.c_str());
        ASSERT_NE(tagger_, nullptr);
        tagger_->count++;
        engine_ = init_cstspeller_engine();
        result_ = init_cstspeller_result();
        context_ = init_cstspeller_context();
        ASSERT_NE(engine_, nullptr);
        ASSERT_NE(result_, nullptr);
        ASSERT_NE(context_, nullptr);
    }
    void TearDown() override
    {
        set_qv_write_time_stamp(0);
        rm_cstspeller_engine(engine_, 0);
        rm_cstspeller_result(result_, 0);
        rm_cstspeller_context(context_, 0);
        rm_htagger(tagger_, 0);
    }

    // A new speller of the rules over the fixture's tagger (debug: rule names kept); null
    // when the builder refused.
    cstspeller *speller(const std::vector<std::string> &rules, bool debug = false, bool with_tagger = true)
    {
        cstspeller_builder *b = init_cstspeller_builder();
        cstspeller_builder_engine *e = init_cstspeller_builder_engine();
        EXPECT_NE(b, nullptr);
        set_debug_cstspeller_builder(b, debug ? 1 : 0);
        set_components_cstspeller_builder(b, nullptr, nullptr, with_tagger ? tagger_ : nullptr);
        for (const std::string &rule : rules)
            EXPECT_EQ(add_rule_cstspeller_builder(b, rule.c_str(), e), 0) << rule;
        cstspeller *s = build_cstspeller_from_builder(b, e);
        rm_cstspeller_builder(b);
        rm_cstspeller_builder_engine(e, 0);
        return s;
    }
    cstspeller *default_speller() { return speller(std::vector<std::string>(std::begin(kRules), std::end(kRules))); }

    // The suggestions of one match (see describe).
    std::string suggestions(const char *text, const cstspeller *s, uint32_t *tested = nullptr)
    {
        const uint32_t n = match_cstspeller(result_, text, s, context_, engine_);
        if (tested != nullptr)
            *tested = n;
        return describe(result_);
    }

    qv_test::ScratchDir dir_;
    component_files files_;
    htagger *tagger_ = nullptr;
    cstspeller_engine *engine_ = nullptr;
    cstspeller_result *result_ = nullptr;
    cstspeller_context *context_ = nullptr;
};

}   // namespace cstspeller_test
