// The normaliser as a matcher object: its spans, $1 templates, the owner rule of release,
// and the matcher file read back through the table of kinds.
#include "qvtcat/matcher_o_2/matcher_o_normalizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvtcat/matcher_o_2/matcher_o_kinds.h"
#include "qvtcat/normalizer/normalizer.h"
#include "qvtcat/tests/normalizer_test_support.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/matcher_o.h"

namespace {

using qv_test::le32;

class MatcherONormalizer : public ::testing::Test {
  protected:
    void SetUp() override
    {
        normalizer_test::register_kinds();
        ASSERT_EQ(register_matcher_o_kinds(), 1);
        n_ = normalizer_test::make(true, 1);
        ASSERT_NE(n_, nullptr);
        m_ = normalizer_to_matcher_o(n_);
        ASSERT_NE(m_, nullptr);
    }
    void TearDown() override
    {
        rm_matcher_o(m_, 0);   // the normaliser's one use goes with it
        free_dl_tab(matches_);
    }
    // The matched texts, longest first at each start.
    std::vector<std::string> spans(matcher_o *m, const std::string &text)
    {
        const int32_t n = matchLargeStr_matcher_o(m, matches_, text.c_str(), nullptr, 0);
        std::vector<std::string> out;
        for (int32_t j = 0; j < n; j++)
            out.push_back(text.substr(get_at_dl_tab(matches_, 2 * j),
                                      get_at_dl_tab(matches_, 2 * j + 1) - get_at_dl_tab(matches_, 2 * j)));
        std::sort(out.begin(), out.end());
        return out;
    }

    normalizer *n_ = nullptr;
    matcher_o *m_ = nullptr;
    dl_tab *matches_ = init_dl_tab(8);
};

TEST_F(MatcherONormalizer, MatchesAreTheRecognisersSpans)
{
    EXPECT_EQ(n_->ref_count, 1u);   // the wrapper took a use of an owner-0 normaliser
    EXPECT_EQ(spans(m_, "on dec 10 1998 and jan"), (std::vector<std::string>{"dec", "dec 10 1998", "jan"}));
    EXPECT_EQ(spans(m_, "nothing"), std::vector<std::string>{});
    EXPECT_EQ(getMatcherType_matcher_o(m_), NORMALIZER_MATCHER_TYPE);
    EXPECT_EQ(m_->slots.matchSubstituteLargeStr, nullptr);
}

TEST_F(MatcherONormalizer, TemplatesTakeTheMatchedText)
{
    d_string *replacements = init_d_string(16);
    dl_tab *offsets = init_dl_tab(4);
    const int32_t n =
        matchSubstituteLargeStr_matcher_o(m_, matches_, replacements, offsets, "x jan y", nullptr, "[$1|$1]", 0);
    ASSERT_EQ(n, 1);
    EXPECT_STREQ(get_buff_d_string(replacements) + get_at_dl_tab(offsets, 0), "[jan|jan]");
    free_dl_tab(offsets);
    free_d_string(replacements);
}

TEST_F(MatcherONormalizer, ReleaseFollowsTheOwnerRule)
{
    m_->count = 2;
    rm_matcher_o(m_, 5);   // not the owner: nothing
    EXPECT_EQ(m_->count, 2);
    rm_matcher_o(m_, 0);   // one use less, the normaliser untouched
    EXPECT_EQ(m_->count, 1);
    EXPECT_EQ(n_->ref_count, 1u);
    EXPECT_EQ(spans(m_, "jan"), std::vector<std::string>{"jan"});
    // The last use releases the normaliser with the matcher's owner (TearDown; the
    // sanitizer reports a leak otherwise).
}

TEST_F(MatcherONormalizer, MatcherFilesReadBackThroughTheKindTable)
{
    const std::string bytes = qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(tex_write_matcher_o(f, m_), 1); });
    // Header, then the kind code, then the record, which opens with the code once more.
    EXPECT_EQ(bytes.substr(0, 16), le32(1) + le32(MATCHER_FILE_TYPE) + le32(MATCHER_KIND_NORMALIZER) +
                                       le32(MATCHER_KIND_NORMALIZER));
    qv_test::ScratchDir dir;
    const std::string path = dir.at("dates.matcher");
    ASSERT_EQ(tex_save_matcher_o(path.c_str(), m_), 1);
    matcher_o *back = tex_load_matcher_o(path.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(spans(back, "on dec 10 1998 and jan"), (std::vector<std::string>{"dec", "dec 10 1998", "jan"}));
    EXPECT_EQ(qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(tex_write_matcher_o(f, back), 1); }), bytes);
    rm_matcher_o(back, 0);

    // A record that does not read gives no matcher.
    qv_test::ErrorRecorder errors;
    std::string damaged = bytes;
    damaged[16] = 9;   // the record's version
    FILE *in = qv_test::stream_of(damaged.substr(8));
    EXPECT_EQ(tex_read_matcher_o(in), nullptr);
    p_fclose(in);
    EXPECT_NE(errors.last().find("Unknown file type.\n"), std::string::npos) << errors.last();
}

}  // namespace
