// Shared fixture of the context-sensitive speller tests: a small own-form pattern tagger of
// a dozen English words (its resources saved through the pattern tagger tests' helpers in a
// scratch directory, so configurations can name them), a sentence tokenizer over the
// tagger's tokenizer, and rules of the confusion sets their/there, then/than and to/too.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "qvltk/sentence_tkzo.h"
#include "qvstd/common_options.h"
#include "qvtag/htagger/htagger.h"
#include "qvtag/htagger/htagger_file.h"
#include "qvtag/tests/htagger_test_support.h"
#include "qvtest/qv_test_support.h"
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

inline void register_kinds()
{
    htagger_test::register_tagger_kinds();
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
    EXPECT_EQ(htagger_test::save_tokenizer(dir, c.tokenizer, kTokenPatterns), 1);
    EXPECT_EQ(htagger_test::save_dictionary(dictionary, kWords), 1);
    EXPECT_EQ(htagger_test::save_lexical_patterns(dir, lexical, kLexicalLines), 1);
    EXPECT_EQ(htagger_test::save_grammar(grammar, {std::begin(kGrammarPaths), std::end(kGrammarPaths)}), 1);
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
