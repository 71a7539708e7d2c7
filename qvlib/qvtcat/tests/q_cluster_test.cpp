// Query clusters: word values and shares, the placeholder file functions and the
// rebuilding of words broken at line ends against a small dictionary.
#include "qvtcat/q_cluster/q_cluster.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "qvfs/core/fso.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"

namespace {

// The expected values fit (1 - share) / (1 - threshold): 1 where both are equal, 0 at a full
// share, above 1 for words rarer than the threshold. For 0.6 and 0.2 that is 0.4 / 0.8 = 0.5; for
// 0.1 it is 0.9 / 0.8 = 1.125. A NaN on either side gives 1 instead of spreading.
TEST(QCluster, WordValuesFallFromOneAtTheThresholdToZeroAtAFullShare)
{
    struct value_case {
        float share, threshold, want;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const value_case cases[] = {
        {0.2f, 0.2f, 1.0f}, {0.6f, 0.2f, 0.5f}, {1.0f, 0.2f, 0.0f}, {0.1f, 0.2f, 1.125f},
        {0.0f, 0.2f, 1.25f}, {0.5f, 0.0f, 0.5f}, {nan, 0.2f, 1.0f}, {0.4f, nan, 1.0f},
    };
    for (const value_case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.share << " " << c.threshold);
        EXPECT_FLOAT_EQ(get_word_value(c.share, c.threshold), c.want);
    }
}

// A share is the word's count over the 5 documents, so 3 becomes 0.6. The values are those of a
// threshold of 0.2 in the table above, though the test passes none.
TEST(QCluster, ApplyGivesEachWordItsShareAndValue)
{
    const int32_t counts[] = {1, 3, 5, 0};
    q_cluster *c = init_counts_q_cluster(5, 4, counts);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(apply_cluster_q_cluster(c), 1);
    const float shares[] = {0.2f, 0.6f, 1.0f, 0.0f}, values[] = {1.0f, 0.5f, 0.0f, 1.25f};
    for (uint32_t i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        // -1 is no expected answer, so a lookup that wrote nothing would fail.
        float share = -1, value = -1;
        get_df_tab(c->word_shares, i, &share);
        get_df_tab(c->word_values, i, &value);
        EXPECT_FLOAT_EQ(share, shares[i]);
        EXPECT_FLOAT_EQ(value, values[i]);
    }
    rm_q_cluster(c);

    // Null counts are accepted when there are no words, but applying then has nothing to do and
    // answers 0, as for a null cluster.
    q_cluster *empty = init_counts_q_cluster(3, 0, nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(apply_cluster_q_cluster(empty), 0);
    EXPECT_EQ(apply_cluster_q_cluster(nullptr), 0);
    rm_q_cluster(empty);
}

// A cluster whose counts would divide by zero or give shares above 1 is never made.
TEST(QCluster, InconsistentCountsAreRefused)
{
    const int32_t above[] = {4}, negative[] = {-1}, fine[] = {0};
    struct count_case {
        int32_t docs, words;
        const int32_t *counts;
    };
    // A count of 4 in 3 documents would be a share of 4/3, and one word over 0 documents would be
    // 0/0.
    const count_case cases[] = {
        {3, 1, above}, {3, 1, negative}, {0, 1, fine}, {-1, 0, nullptr}, {2, -1, nullptr}, {2, 1, nullptr},
    };
    for (const count_case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.docs << " " << c.words);
        // A fresh recorder each round, so that last() cannot hold the message of an earlier case.
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(init_counts_q_cluster(c.docs, c.words, c.counts), nullptr);
        EXPECT_NE(errors.last().find("Inconsistent cluster counts."), std::string::npos) << errors.last();
    }
}

TEST(QCluster, PredefinedClusterFunctionsGiveTheirFixedAnswers)
{
    EXPECT_EQ(init_q_cluster(), nullptr);
    // The left-over string and the 7 show that parsing resets both outputs; further down both are
    // null, and the answer is still 1.
    d_strings *words = init_d_strings(4);
    d_strings_add_str(words, "left over");
    uint32_t nb_words = 7;
    EXPECT_EQ(parse_predef_q_cluster("doc: alpha beta", words, &nb_words), 1);
    EXPECT_EQ(nb_words, 0u);
    EXPECT_EQ(get_nb_strings_d_strings(words), 0u);
    EXPECT_EQ(parse_predef_q_cluster("", nullptr, nullptr), 1);
    rm_d_strings(words, 0);
    EXPECT_EQ(add_doc_q_cluster(nullptr, "doc"), QV_NONE);
    EXPECT_EQ(add_word_to_doc_q_cluster(nullptr, 0, "alpha"), 1);

    qv_test::ScratchDir dir;
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(load_from_predef_q_cluster(dir.at("missing").c_str()), nullptr);
    EXPECT_EQ(load_from_predef_q_cluster(nullptr), nullptr);
    // An existing file gives null just like a missing one, so a caller cannot tell the two apart.
    EXPECT_EQ(load_from_predef_q_cluster(dir.write("c.txt", "one: a b\r\ntwo: c\n\nthree").c_str()), nullptr);
    EXPECT_EQ(errors.count(), 0u) << "nothing is reported";
}

// Hangs a four-word dictionary on a cluster without documents or words that serves only to carry
// it. The cluster borrows it: TearDown releases it through dictionary_, so a test may set
// holder_->dictionary to null without leaking it.
class QClusterText : public ::testing::Test {
  protected:
    void SetUp() override
    {
        at_l13 *a = init_at_l13(100);
        ASSERT_NE(a, nullptr);
        add_state_atl13(a);
        for (const char *word : {"information", "example", "word", "in"})
            add_path_tree_atl13(a, 0, word, 1);
        dictionary_ = at_l13_to_fsobject(a);
        ASSERT_NE(dictionary_, nullptr);
        holder_ = init_counts_q_cluster(0, 0, nullptr);
        ASSERT_NE(holder_, nullptr);
        holder_->dictionary = dictionary_;
        out_ = init_d_string(4);
    }
    void TearDown() override
    {
        free_d_string(out_);
        rm_q_cluster(holder_);
        rm_fsobject(dictionary_);
    }
    std::string rebuilt(const std::string &text, const q_cluster *holder)
    {
        // out_ is reused between calls, so a shorter answer also shows that the old text is gone.
        EXPECT_EQ(reconst_text(out_, text.c_str(), holder), 1);
        EXPECT_EQ(last_c_d_string(out_), strlen(get_buff_d_string(out_)));
        return get_buff_d_string(out_);
    }

    fso *dictionary_ = nullptr;
    q_cluster *holder_ = nullptr;
    d_string *out_ = nullptr;
};

TEST_F(QClusterText, WordsBrokenAtLineEndsAreJoinedWhenTheDictionaryKnowsThem)
{
    struct text_case {
        const char *text, *want;
    };
    // Letters on both sides of a break are tried as one word first, and the join wins even where
    // the first part is itself known: "in\nformation" becomes "information". Failing that, a known
    // word loses its break, as in "word\n next", while the unknown "words" keeps it.
    const text_case cases[] = {
        {"in-\nformation", "in-\nformation"},          // the hyphen ends the word "in"
        {"infor\nmation", "information"},
        {"infor\r\nmation.", "information."},
        {"exam\n\rple ok", "example ok"},               // two break bytes of either kind
        {"exam\n\n\nple", "exam\n\n\nple"},             // a third is not skipped
        {"disin\nformation", "disin\nformation"},       // unknown joined word: as it stands
        {"word\n next", "word next"},                   // a known word loses its line break
        {"word\n", "word"},
        {"words\n next", "words\n next"},
        {"in\nformation in\nformation", "information information"},
        {"\nA1 b, c\n", "\nA1 b, c\n"},
        {"", ""},
        {"caf\xc3\xa9\nin", "caf\xc3\xa9\nin"},         // only ASCII letters make words
    };
    for (const text_case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(rebuilt(c.text, holder_), c.want);
    }
}

TEST_F(QClusterText, WithoutADictionaryEveryByteStays)
{
    EXPECT_EQ(rebuilt("infor\nmation", nullptr), "infor\nmation");
    holder_->dictionary = nullptr;
    EXPECT_EQ(rebuilt("infor\nmation", holder_), "infor\nmation");
    // Called directly because rebuilt() expects 1. A missing dictionary still gives a plain copy,
    // whereas a null output or text gives 0.
    EXPECT_EQ(reconst_text(nullptr, "x", holder_), 0);
    EXPECT_EQ(reconst_text(out_, nullptr, holder_), 0);
}

}  // namespace
