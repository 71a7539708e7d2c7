// Stemming terms word@TAG over a tiny language package: each part of speech gives its own
// concept, filled with the word's forms of that part of speech.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "qvkowa/li_build/li_builder.h"
#include "qvkowa/li_build/li_builder_engine.h"
#include "qvkowa/li_classifier/li_classifier_builder.h"
#include "qvkowa/tests/rule_tokenizer_fixture.h"
#include "qvstd/d_string.h"
#include "qvtcat/tests/language_pkg_test_support.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"

namespace {

// Noun forms of light are light and lights, the Npl entry counting as N; its adjective forms are
// light and lighter. It has no V form, which the fallback case depends on.
constexpr char kLexicon[] = "light:light/N,lights/Npl,light/A,lighter/A\n"
                            "run:run/V,runs/V,ran/V,running/N\n";

// Members are initialised in declaration order, so the scratch directory exists before the
// tokenizer is built in it. The directory member is destroyed after the destructor body, when the
// tokenizer has already been released.
struct Built {
    qv_test::ScratchDir dir;
    tokenizer_o *tokenizer = li_test::rule_language_tokenizer(dir);
    li_builder *builder = init_li_builder();
    li_builder_engine *engine = init_li_builder_engine();
    d_string *name = init_d_string(16);
    Built()
    {
        set_tkzo_li_classifier_builder(builder->classifier, tokenizer);
        language_pkg *pkg = language_pkg_test::make_package(kLexicon);
        EXPECT_NE(pkg, nullptr);
        set_tlp_li_builder(builder, pkg);   // the builder's use is the package's only one
        // The context line names the three tags N, V and A under ENGLISH. The stream belongs to
        // this constructor, which closes it once the context has been read.
        FILE *tags = qv_test::stream_of("ENGLISH: N, V, A\n");
        builder->tlp_context = read_txt_language_pkg_context(tags);
        fclose(tags);
    }
    ~Built()
    {
        // The tokenizer is released after the builder, whose classifier was handed it.
        free_d_string(name);
        rm_li_builder_engine(engine, 0);
        rm_li_builder(builder, 0);
        rm_tokenizer_o(tokenizer, 0);
    }
    int stem(const char *word, const char *tag, int insensitive = 0)
    {
        // Each call overwrites the shared name, so concept_name() describes the latest call only.
        return update_stemming_entry_li_builder(name, word, tag, insensitive, builder, engine);
    }
    std::string concept_name() const { return get_buff_d_string(name); }
    // The classifier patterns of the concept, in entry order.
    std::vector<std::string> entries(const std::string &concept_name) const
    {
        const li_classifier_builder *c = builder->classifier;
        const uint32_t id = get_concept_id_from_name_li_classifier_builder(c, concept_name.c_str());
        std::vector<std::string> out;
        // Case-sensitive and case-insensitive patterns sit in separate sets, and both are searched
        // so that one helper serves both kinds. In each set values[i] is the concept of
        // patterns[i].
        for (const li_classifier_pattern_set *set : {&c->plain, &c->cis_plain})
            for (size_t i = 0; i < set->patterns.size(); i++)
                if (static_cast<uint32_t>(set->values[i]) == id)
                    out.push_back(set->patterns[i]);
        return out;
    }
    uint32_t letter(const std::string &text) const { return inString_alph_o(builder->alphabet, text.c_str(), nullptr); }
};

}  // namespace

TEST(LiBuilderStemming, TagCaseSelectsOnePartOfSpeech)
{
    Built b;
    ASSERT_EQ(b.stem("light", "n"), 0);
    EXPECT_EQ(b.concept_name(), "lightCJS0TAGN");
    EXPECT_EQ(b.entries("lightCJS0TAGN"), (std::vector<std::string>{"/light/", "/lights/"}));
    // The map leads from the concept's letter to the letter of the term as first written, here
    // with a lower-case tag. A missing key makes at() throw, which fails the test.
    EXPECT_EQ(b.builder->stemming_map.at(b.letter("lightCJS0TAGN")), b.letter("light@n"));
    // book@N after book@n: the same concept, made once.
    EXPECT_EQ(b.stem("light", "N"), 0);
    EXPECT_EQ(b.concept_name(), "lightCJS0TAGN");
    EXPECT_EQ(b.entries("lightCJS0TAGN").size(), 2u);
    ASSERT_EQ(b.stem("light", "a"), 0);
    EXPECT_EQ(b.entries("lightCJS0TAGA"), (std::vector<std::string>{"/light/", "/lighter/"}));
}

TEST(LiBuilderStemming, EmptyTagTakesEveryFormAndNoFormKeepsTheWord)
{
    Built b;
    ASSERT_EQ(b.stem("light", ""), 0);
    EXPECT_EQ(b.concept_name(), "lightCJS0TAG");
    // Two noun and two adjective forms give three entries, since light occurs in both groups.
    // Sorting keeps the check independent of the order in which the groups are visited.
    std::vector<std::string> every = b.entries("lightCJS0TAG");
    std::sort(every.begin(), every.end());
    EXPECT_EQ(every, (std::vector<std::string>{"/light/", "/lighter/", "/lights/"}));
    // No verb form of light: the word itself is the only entry.
    ASSERT_EQ(b.stem("light", "V"), 1);
    // The fallback is reported as 1, while a call that found forms returns 0.
    EXPECT_EQ(b.entries("lightCJS0TAGV"), (std::vector<std::string>{"/light/"}));
    EXPECT_EQ(b.builder->stemming_map.at(b.letter("lightCJS0TAGV")), b.letter("light@V"));
}

TEST(LiBuilderStemming, OtherTagsAreRefusedWithTheirMessage)
{
    Built b;
    qv_test::ErrorRecorder errors;
    // A refused tag also returns 0, so the return value alone does not tell it from success; the
    // recorded message and the empty map do.
    EXPECT_EQ(b.stem("light", "X"), 0);
    EXPECT_TRUE(errors.any_contains("Unknown X tag in the stemming rule"));
    EXPECT_TRUE(errors.any_contains("VXQV.qvkowa.li_build.li_builder"));
    EXPECT_TRUE(b.builder->stemming_map.empty());
}

TEST(LiBuilderStemming, CaseInsensitiveConceptTakesLowerCasedForms)
{
    Built b;
    ASSERT_EQ(b.stem("Light", "N", 1), 0);
    // The name keeps the capital of the word as given, and the digit after CJS is the insensitive
    // flag. Both noun forms are still found, although the lexicon lists light in lower case only.
    EXPECT_EQ(b.concept_name(), "LightCJS1TAGN");
    EXPECT_EQ(is_cis_concept_match_li_builder(b.builder, "LightCJS1TAGN"), 1);
    EXPECT_EQ(b.entries("LightCJS1TAGN").size(), 2u);
}
