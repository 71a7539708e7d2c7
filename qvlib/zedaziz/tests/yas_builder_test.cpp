/*
 * Builds word automata from small word lists on disk and checks which words they accept. Each test
 * makes a builder, gives it the path of a list, builds, and then queries the general form (words)
 * and the direct form (direct_words) through two lookup helpers. The lists are written through the
 * fixture's dir_, and what the builds need registered is set up once for the suite. A builder is
 * released at the end of its test, after the last lookup.
 */
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "qvfs/algo/at_l13_dict.h"
#include "qvfs/algo/at_l13_paths.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_dir_13.h"
#include "qvfs/repr/at_l13.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "zedaziz/speller/yas_builder.h"
#include "zedaziz/tests/speller_test_support.h"

namespace {

bool in_words(const yas_builder *b, const char *word)
{
    // The form is reached through its surface pointer without a null check, so b->words must have
    // been built before this is called.
    return isin_at_l13(word, static_cast<const at_l13 *>(b->words->surface)) != QV_NONE;
}
bool in_direct(const yas_builder *b, const char *word)
{
    return isin_at_dir_13(word, static_cast<const at_dir_13 *>(b->direct_words->surface)) != QV_NONE;
}

class YasBuilderTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        // Runs once, before the first test of the suite, so no test has to register the kinds
        // itself.
        speller_test::register_speller_test_kinds();
        set_no_dicnum_trace(1);
    }
    // GoogleTest makes a new fixture object for each test, so each has its own dir_.
    qv_test::ScratchDir dir_;
};

TEST_F(YasBuilderTest, ASmallListBuildsBothFormsThatAcceptItsWords)
{
    yas_builder *b = init_yas_builder();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->no_direct_form, 0u);
    EXPECT_STREQ(get_buff_d_string(b->word_list), "");
    // The comma in "co,op" belongs to the word: the whole line must be accepted, while "co" alone
    // is refused below.
    const std::string path = dir_.write("words.txt", "cat\ndog\nco,op\nthe\n");
    EXPECT_EQ(set_simple_word_check_yas_builder(b, path.c_str()), 1);
    EXPECT_EQ(get_buff_d_string(b->word_list), path);
    EXPECT_EQ(build_speller_yas_builder(b), nullptr);
    ASSERT_NE(b->words, nullptr);
    ASSERT_NE(b->direct_words, nullptr);
    for (const char *word : {"cat", "dog", "co,op", "the"}) {
        EXPECT_TRUE(in_words(b, word)) << word;
        EXPECT_TRUE(in_direct(b, word)) << word;
    }
    // Near misses: a prefix ("ca"), words that run past an entry ("cats", "then") and the empty
    // word.
    for (const char *word : {"ca", "cats", "co", "", "then"}) {
        EXPECT_FALSE(in_words(b, word)) << word;
        EXPECT_FALSE(in_direct(b, word)) << word;
    }

    // A second build replaces both forms; a list without words then leaves them as they are.
    EXPECT_EQ(set_simple_word_check_yas_builder(b, dir_.write("more.txt", "zoo\n").c_str()), 1);
    build_speller_yas_builder(b);
    EXPECT_TRUE(in_words(b, "zoo"));
    EXPECT_FALSE(in_direct(b, "cat"));
    EXPECT_EQ(set_simple_word_check_yas_builder(b, dir_.write("none.txt", "").c_str()), 1);
    build_speller_yas_builder(b);
    EXPECT_TRUE(in_direct(b, "zoo"));
    rm_yas_builder(b);
}

TEST_F(YasBuilderTest, AListWithoutWordsLeavesTheAutomataNull)
{
    // A null text marks a list that is never written, so only its path is handed to the builder.
    struct {
        const char *name;
        const char *text;
    } const lists[] = {{"empty.txt", ""}, {"missing.txt", nullptr}};
    for (const auto &list : lists) {
        SCOPED_TRACE(list.name);
        yas_builder *b = init_yas_builder();
        const std::string path =
            list.text != nullptr ? dir_.write(list.name, list.text) : dir_.at(list.name);
        set_simple_word_check_yas_builder(b, path.c_str());
        qv_test::ErrorRecorder errors;   // the missing list's "cannot open file"
        EXPECT_EQ(build_speller_yas_builder(b), nullptr);
        EXPECT_EQ(b->words, nullptr);
        EXPECT_EQ(b->direct_words, nullptr);
        rm_yas_builder(b);
    }
}

TEST_F(YasBuilderTest, TheDirectFormIsLeftOutOnRequest)
{
    yas_builder *b = init_yas_builder();
    // Set before the build, which is where the direct form would be made.
    b->no_direct_form = 1;
    set_simple_word_check_yas_builder(b, dir_.write("words.txt", "cat\n").c_str());
    build_speller_yas_builder(b);
    ASSERT_NE(b->words, nullptr);
    EXPECT_EQ(b->direct_words, nullptr);
    EXPECT_TRUE(in_words(b, "cat"));
    rm_yas_builder(b);
    rm_yas_builder(nullptr);
}

TEST_F(YasBuilderTest, ARefusedAllocationGivesNoBuilderAndLeaksNothing)
{
    qv_test::run_fault_loop([] { return init_yas_builder(); }, [](yas_builder *b) { rm_yas_builder(b); });
}

}  // namespace
