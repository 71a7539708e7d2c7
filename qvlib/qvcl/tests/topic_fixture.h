// What the topic matcher tests share: the kinds registered, a counted UTF-8 tokenizer, a
// find engine and a stop list ("the", "of") in a scratch folder, released at the end.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvcl/huf_hash_string.h"
#include "qvcl/qvcl_kinds.h"
#include "qvcl/topic_matcher.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"

class TopicFixture : public ::testing::Test {
  protected:
    // Fixtures over it call this first and stop on a fatal failure; their matchers are
    // removed before TearDown releases the tokenizer they count.
    void SetUp() override
    {
        ASSERT_EQ(register_qvcl_kinds(), 1);
        set_trace_build_classifier(0);
        tk_ = charset_tkize_to_tokenizer_o(create_utf8_charset_tkize());
        add_count_tokenizer_o(tk_);   // the fixture's own use
        engine_ = init_aclmatcher_engine();
        stop_ = dir_.write("stop.txt", "the\nof\n");
    }
    void TearDown() override
    {
        rm_aclmatcher_engine(engine_, engine_->owner);
        rm_tokenizer_o(tk_, 0);
    }

    qv_test::ScratchDir dir_;
    std::string stop_;
    tokenizer_o *tk_ = nullptr;
    aclmatcher_engine *engine_ = nullptr;
};

// The first phrase of kNearTopics agrees with "internxxixxax bxxixxsx" (and its first word
// with "internxxixxax") on every character a thinned key keeps; the second phrase makes
// those words known. find(list, text) gives the rows found, each with its data.
inline const char kNearTopics[] = "international business,topic/ib\ninternxxixxax bxxixxsx x,other\n";

template <typename Find>
void expect_near_misses_find_nothing_of_them(Find find)
{
    const auto near = find("internxxixxax bxxixxsx");
    EXPECT_FALSE(near.empty());
    for (const auto &row : near)
        EXPECT_EQ(row.data, "other");
    const auto whole = find("international business");
    ASSERT_FALSE(whole.empty());
    EXPECT_EQ(whole[0].data, "topic/ib");
}
