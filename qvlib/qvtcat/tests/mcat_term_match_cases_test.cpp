// Term matching over damaged or unusual matchers: every hit it reports must stay inside the
// text and carry an action-set number a caller can index with.
#include "qvtcat/mcatrules/mcat_term_match.h"

#include <gtest/gtest.h>

#include <string>

#include "mcat_term_match_fixture.h"
#include "qvltk/fpat.h"
#include "qvltk/fpat_dicnum.h"

namespace {

using mcat_test::Call;
using mcat_test::Engine;
using mcat_test::match;

// A term made of the bytes of the unit marker ("!!") matches the marker itself, which has
// token 0 and the table offsets 0 and 6: the hit must still name offsets inside a short text.
TEST(McatTermMatchCases, MarkerHitsStayInsideTheText)
{
    Engine engine;
    mcat_test::TermMatcher tm("!!,1\n", false, "[A-Za-z!/]");
    ASSERT_NE(tm.m, nullptr);
    for (const char *text : {"ab", "a", ""}) {
        Call call = mcat_test::full_call(tm.m);
        call.first_unit = call.last_unit = 0;
        const auto r = match(engine.e, text, call);
        const auto last = static_cast<int32_t>(std::max<size_t>(strlen(text), 1)) - 1;
        EXPECT_GE(r.count, 1u) << text;
        for (const auto &h : r.hits) {
            EXPECT_GE(h.first_offset, 0) << text;
            EXPECT_LE(h.last_offset, last) << text;
            EXPECT_LE(h.first_offset, h.last_offset) << text;
        }
    }
}

// A phrase matcher whose entry carries an information number that names no action set (here
// one that reads back negative, as a damaged or foreign file may hold): its hits are dropped
// and the good hit keeps its place.
TEST(McatTermMatchCases, HitsWithoutAnActionSetAreDropped)
{
    Engine engine;
    mcat_test::TermMatcher tm("york,1\n");
    ASSERT_NE(tm.m, nullptr);
    fpat *bare;
    {
        const qv_test::QuietProgress quiet;
        bare = build_std_dicnum_fpat(tm.dir.write("literal", "cd,4294967294\n").c_str(), 0, 0);
    }
    ASSERT_NE(bare, nullptr);
    tm.m->literal_fpat = bare;
    const auto r = match(engine.e, "ab york cd", mcat_test::full_call(tm.m));
    tm.m->literal_fpat = nullptr;
    rm_fpat(bare, 0);
    ASSERT_EQ(r.count, r.hits.size());
    ASSERT_EQ(r.count, 1u) << ::testing::PrintToString(r.hits);
    EXPECT_EQ(r.hits[0].first_offset, 3);
    EXPECT_EQ(r.hits[0].last_offset, 6);
    EXPECT_EQ(r.hits[0].info.find('-'), std::string::npos);
}

}  // namespace
