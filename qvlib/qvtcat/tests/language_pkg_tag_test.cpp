#include "qvtcat/tlp/language_pkg.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvcl/clmatcher.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvtag/wtagger/tag_result.h"
#include "qvtcat/tests/language_pkg_test_support.h"
#include "qvtcat/tlp/language_pkg_context.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

// A tagger package over "go" V, "dog" N, "zz" X, with its engine.
struct TaggerPackage : public ::testing::Test {
    void SetUp() override { make(nullptr); }
    // compounds, when given, has no use of its own: the package becomes its holder.
    void make(clmatcher *compounds)
    {
        pkg = language_pkg_test::make_tagger_package("dog:dog/N,dogs/Npl\n", nullptr, compounds);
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

// A package with a compound matcher: "go dog" is a known compound.
struct CompoundPackage : public TaggerPackage {
    void SetUp() override
    {
        qv_test::ScratchDir dir;
        const std::string list = dir.write("compounds.txt", "go dog,walk\n");
        tokenizer_o *tk = charset_tkize_to_tokenizer_o(create_utf8_charset_tkize());
        ASSERT_NE(tk, nullptr);
        d_string *message = init_d_string(64);
        clmatcher *cm = build_synonym_list(list.c_str(), 1, tk, message);
        free_d_string(message);
        // The matcher is the tokenizer's holder from now on.
        if (cm == nullptr)
            rm_tokenizer_o(tk, 0);
        ASSERT_NE(cm, nullptr);
        make(cm);
    }
};

// The compounds of the text join the tagger's words in the tag result, each with its word
// and byte span and its text; the matcher alone gives the same spans.
TEST_F(CompoundPackage, TaggingAddsTheCompoundsOfTheText)
{
    tag_result *r = init_tag_result_tlp(pkg);
    ASSERT_NE(r, nullptr);
    for (const char *text : {"zz go dog go dog", "zz go dog go dog"}) {   // twice: nothing stays from before
        EXPECT_EQ(tag_string_tlp(r, text, pkg, engine), 5u);
        ASSERT_EQ(get_nb_compounds_tag_result(r), 2);
        int32_t first_word = -1, last_word = -1, first_byte = -1, last_byte = -1;
        d_string *info = init_d_string(16);
        get_compound_pos_tag_result(&first_word, &last_word, &first_byte, &last_byte, r, 1);
        EXPECT_EQ(std::vector<int32_t>({first_word, last_word, first_byte, last_byte}),
                  (std::vector<int32_t>{3, 4, 10, 15}));
        get_compound_info_tag_result(info, r, 1);
        EXPECT_STREQ(get_buff_d_string(info), "walk");
        clear_d_string(info);
        get_compound_info_tag_result(info, r, 0);
        EXPECT_STREQ(get_buff_d_string(info), "walk");
        free_d_string(info);
    }
    EXPECT_EQ(tag_string_tlp(r, "dog zz", pkg, engine), 2u);
    EXPECT_EQ(get_nb_compounds_tag_result(r), 0);
    rm_tag_result(r, 0);

    dl_tab *words = init_dl_tab(4), *bytes = init_dl_tab(4);
    d_string *infos = init_d_string(16);
    EXPECT_EQ(get_compounds_language_pkg(words, bytes, infos, "zz go dog", pkg), 0u);   // always 0
    EXPECT_EQ(get_at_dl_tab(words, 0), 1);
    EXPECT_EQ(get_at_dl_tab(words, 1), 2);
    EXPECT_EQ(get_at_dl_tab(bytes, 0), 3);
    EXPECT_EQ(get_at_dl_tab(bytes, 1), 8);
    EXPECT_STREQ(get_buff_d_string(infos), "walk");
    free_dl_tab(words);
    free_dl_tab(bytes);
    free_d_string(infos);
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
