// The word tagger as a matcher: words of whole texts, their substitutions, the object's slots.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvtag/tests/wtagger_test_support.h"
#include "qvtag/wtagger/wtagger_matcher.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/matcher_o.h"

namespace {

using namespace wtagger_test;

class WtaggerMatcher : public WtaggerFixture {};

std::vector<int32_t> pairs(const dl_tab *positions, int32_t n)
{
    std::vector<int32_t> out;
    for (int32_t i = 0; i < 2 * n; i++)
        out.push_back(get_at_dl_tab(positions, static_cast<uint32_t>(i)));
    return out;
}

TEST_F(WtaggerMatcher, EachTokenOnceWithWholeTextOffsets)
{
    const char text[] = "Cats run. The dog runs.";
    dl_tab *positions = init_dl_tab(4);
    const int32_t n = match_large_str_wtagger(positions, text, t_, nullptr, 0);
    ASSERT_EQ(n, 7);   // "." counts as a token of its sentence
    const std::vector<int32_t> got = pairs(positions, n);
    const std::vector<std::string> want = {"Cats", "run", ".", "The", "dog", "runs", "."};
    for (int32_t c = 0; c < n; c++) {
        const std::string word(text + got[2 * c], text + got[2 * c + 1]);   // ends exclusive
        EXPECT_EQ(word, want[c]) << c;
    }
    // By lines: the same tokens, cut at the line ends.
    const char lines[] = "cats run\ndog\n";
    EXPECT_EQ(match_large_str_wtagger(positions, lines, t_, nullptr, 1), 3);
    EXPECT_EQ(pairs(positions, 3), (std::vector<int32_t>{0, 4, 5, 8, 9, 12}));
    free_dl_tab(positions);
}

TEST_F(WtaggerMatcher, SubstitutionsAreTheWordsWithTheirFirstTagging)
{
    const char text[] = "cats run. dog";
    dl_tab *positions = init_dl_tab(4), *offsets = init_dl_tab(4);
    d_string *out = init_d_string(10);
    const int32_t n = match_substitute_large_wtagger(positions, out, offsets, text, nullptr, t_, 0);
    ASSERT_EQ(n, 4);
    std::vector<std::string> entries;
    for (int32_t c = 0; c < n; c++)
        entries.emplace_back(get_buff_d_string(out) + get_at_dl_tab(offsets, static_cast<uint32_t>(c)));
    EXPECT_EQ(entries, (std::vector<std::string>{"cats/(Npl)", "run/(inc)", "./(inc)", "dog/(Ns)"}));
    EXPECT_EQ(pairs(positions, n), (std::vector<int32_t>{0, 4, 5, 8, 8, 9, 10, 13}));
    free_dl_tab(positions);
    free_dl_tab(offsets);
    free_d_string(out);
}

TEST_F(WtaggerMatcher, TheObjectForwardsToTheTagger)
{
    matcher_o *m = wtagger_to_matcher_o(t_);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(t_->count, 1);   // the matcher's use
    EXPECT_EQ(getMatcherType_matcher_o(m), 1);
    dl_tab *positions = init_dl_tab(4);
    EXPECT_EQ(matchLargeStr_matcher_o(m, positions, "dog runs", nullptr, 0), 2);
    // Written as the type and the tagger's record (which repeats it).
    const std::string bytes = qv_test::bytes_written_by([&](FILE *f) { return m->slots.write(m, f) == 1; });
    EXPECT_EQ(bytes.substr(0, 12), qv_test::le32(430238) + qv_test::le32(430238) + qv_test::le32(3));
    rm_matcher_o(m, 7);   // another owner: nothing
    EXPECT_EQ(t_->count, 1);
    rm_matcher_o(m, 0);
    t_ = nullptr;   // its one use was the matcher's: the tagger went with it (the sanitizer checks)
    free_dl_tab(positions);
}

}  // namespace
