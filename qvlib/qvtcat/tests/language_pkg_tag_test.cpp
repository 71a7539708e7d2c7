#include "qvtcat/tlp/language_pkg.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvtag/tests/wtagger_test_support.h"
#include "qvtag/wtagger/tag_result.h"
#include "qvtcat/tests/language_pkg_test_support.h"
#include "qvtcat/tlp/language_pkg_context.h"

namespace {

// A tagger package over "go" V, "dog" N, "zz" X, with its engine.
struct TaggerPackage : public ::testing::Test {
    void SetUp() override
    {
        wtagger *tagger = wtagger_test::make_tagger(wtagger_test::verb_noun_other());
        ASSERT_NE(tagger, nullptr);
        const auto words = language_pkg_test::parse_lexicon("dog:dog/N,dogs/Npl\n");
        alph_o *tags = tagger->dictionary->mrph_dic->alph;
        fso *np = wtagger_test::make_model(tags, {{"N", 1}});
        fso *pn = wtagger_test::make_model(tags, {{"N", 1}});
        pkg = build_language_pkg(tagger, language_pkg_test::generation_dic_of(words),
                                 language_pkg_test::analysis_dic_of(words), 2, np, pn, nullptr, nullptr);
        rm_fsobject(np);
        rm_fsobject(pn);
        ASSERT_NE(pkg, nullptr);
        engine = init_language_pkg_mem_engine(pkg);
        ASSERT_NE(engine, nullptr);
    }
    void TearDown() override
    {
        rm_language_pkg_mem_engine(engine, pkg);
        rm_language_pkg(pkg, 0);
    }
    language_pkg *pkg = nullptr;
    language_pkg_mem_engine *engine = nullptr;
};

TEST_F(TaggerPackage, TagNamesWithTheirOffsets)
{
    char out[64];
    uint32_t starts[8] = {}, ends[8] = {};
    EXPECT_EQ(tag_string(out, sizeof out, starts, ends, 8, "go dog zz", pkg, engine), 3u);
    EXPECT_STREQ(out, "V N X");
    EXPECT_EQ(std::vector<uint32_t>(starts, starts + 3), (std::vector<uint32_t>{0, 3, 7}));
    EXPECT_EQ(std::vector<uint32_t>(ends, ends + 3), (std::vector<uint32_t>{1, 5, 8}));
    // The maximum bounds the words written, not the count.
    uint32_t one_start[1] = {99}, one_end[1] = {99};
    EXPECT_EQ(tag_string(out, sizeof out, one_start, one_end, 1, "go dog zz", pkg, engine), 3u);
    EXPECT_STREQ(out, "V");
    EXPECT_EQ(one_end[0], 1u);
    EXPECT_EQ(tag_string(out, sizeof out, starts, ends, 8, "", pkg, engine), 0u);
    EXPECT_STREQ(out, "");
}

// The names stop at the last whole one that fits; no byte past the capacity is written.
TEST_F(TaggerPackage, TagNamesStayWithinTheCapacity)
{
    struct capacity_case {
        uint32_t capacity;
        const char *want;
    };
    const capacity_case cases[] = {{6, "V N X"}, {5, "V N"}, {4, "V N"}, {3, "V"}, {2, "V"}, {1, ""}};
    for (const capacity_case &c : cases) {
        SCOPED_TRACE(c.capacity);
        std::vector<char> buffer(c.capacity + 8, '#');
        uint32_t starts[8], ends[8];
        EXPECT_EQ(tag_string(buffer.data(), c.capacity, starts, ends, 8, "go dog zz", pkg, engine), 3u);
        EXPECT_STREQ(buffer.data(), c.want);
        for (size_t i = c.capacity; i < buffer.size(); i++)
            EXPECT_EQ(buffer[i], '#') << "byte " << i << " written past the capacity";
    }
}

TEST_F(TaggerPackage, TagResultOfTheTagger)
{
    tag_result *r = init_tag_result_tlp(pkg);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(tag_string_tlp(r, "dog go", pkg, engine), 2u);
    EXPECT_EQ(get_nb_words_tag_result(r), 2u);
    EXPECT_EQ(r->nb_compounds, 0);   // no compound matcher
    rm_tag_result(r, 0);
    // Without a compound matcher there is nothing to find.
    EXPECT_EQ(get_compounds_language_pkg(nullptr, nullptr, nullptr, "dog go", pkg), 0u);
}

// The analysis dictionary answers over the tagger's own word automaton: a form the tagger
// does not know has no analysis through the package.
TEST_F(TaggerPackage, AnalysesFollowTheTaggerWords)
{
    char out[64];
    EXPECT_EQ(morpho_analyze_tlp(out, sizeof out, "dogs", pkg, engine), 0u);
    EXPECT_STREQ(out, "");
    EXPECT_GE(morpho_analyze_tlp(out, sizeof out, "dog", pkg, engine), 1u);
}

}  // namespace
