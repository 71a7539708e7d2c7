// The overlay alphabet: base letters first, its own after them, emptied and reset without
// ever writing the base.
#include <gtest/gtest.h>

#include <string>

#include "qvfs/algo/qvfs_kinds.h"
#include "qvfs/alph/alp_overlay.h"
#include "qvfs/alph/alph_dispatch.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"

namespace {

// Every test starts with a fresh overlay over a base holding a, b and c, so letter numbers are
// checked relative to base_size_ and nothing carries over between tests.
class AlpOverlay : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_EQ(register_qvfs_kinds(), 1);
        base_ = init_default_alph_o(10);
        ASSERT_NE(base_, nullptr);
        // A new alphabet starts with no use counted. This use belongs to the fixture, so base_
        // outlives the overlay's own use and can still be read after a rebase.
        add_count_alph_o(base_);
        for (const char *text : {"a", "b", "c"})
            inAddString_alph_o(base_, text);
        // Read back instead of written as 3, because a dictionary alphabet already holds the empty
        // string.
        base_size_ = nbStrings_alph_o(base_);
        overlay_ = init_alp_overlay_alph_o(base_);
        ASSERT_NE(overlay_, nullptr);
    }
    void TearDown() override
    {
        // The overlay gives back its use of the base first; the fixture's use is the last one.
        rm_alph_o(overlay_, 0);
        rm_alph_o(base_, 0);
    }
    std::string text(uint32_t letter)
    {
        d_string *s = init_d_string(10);
        // The text is copied into out before the d_string that holds it is freed.
        std::string out = getDString_alph_o(overlay_, s, letter) == 1 ? get_buff_d_string(s) : "<none>";
        free_d_string(s);
        return out;
    }

    alph_o *base_ = nullptr;
    alph_o *overlay_ = nullptr;
    uint32_t base_size_ = 0;
};

TEST_F(AlpOverlay, BaseLettersFirstNewOnesAfterTheBase)
{
    EXPECT_EQ(overlay_->source, base_);   // automata over either share letters
    EXPECT_EQ(inAddString_alph_o(overlay_, "b"), inString_alph_o(base_, "b", nullptr));
    const uint32_t x = inAddString_alph_o(overlay_, "x");
    const uint32_t y = inAddString_alph_o(overlay_, "y");
    EXPECT_EQ(x, base_size_);
    EXPECT_EQ(y, base_size_ + 1);
    EXPECT_EQ(inAddString_alph_o(overlay_, "x"), x);
    EXPECT_EQ(inString_alph_o(overlay_, "y", nullptr), y);
    EXPECT_EQ(inString_alph_o(overlay_, "z", nullptr), QV_NONE);
    EXPECT_EQ(text(x), "x");
    EXPECT_EQ(text(inString_alph_o(base_, "c", nullptr)), "c");
    // y + 1 is the first number not handed out yet, so it has no text.
    EXPECT_EQ(text(y + 1), "<none>");
    EXPECT_EQ(nbStrings_alph_o(overlay_), base_size_ + 2);
    EXPECT_EQ(nbStrings_alph_o(base_), base_size_);   // never written
    EXPECT_EQ(inString_alph_o(base_, "x", nullptr), QV_NONE);
}

TEST_F(AlpOverlay, ManyLettersGrowTheTableAndKeepTheirNumbers)
{
    for (uint32_t i = 0; i < 1000; i++)
        ASSERT_EQ(inAddString_alph_o(overlay_, ("w" + std::to_string(i)).c_str()), base_size_ + i);
    // Steps of 37 end exactly on 999 (27 * 37), so the first and the last letter are both read
    // back after the growth.
    for (uint32_t i = 0; i < 1000; i += 37)
        EXPECT_EQ(text(base_size_ + i), "w" + std::to_string(i));
}

TEST_F(AlpOverlay, PointResetAndEmptying)
{
    inAddString_alph_o(overlay_, "x");
    // The point is set after x and before y, so the reset drops y alone.
    set_point_alph_o(overlay_);
    const uint32_t y = inAddString_alph_o(overlay_, "y");
    EXPECT_EQ(reset_alph_o(overlay_), 1);
    EXPECT_EQ(nb_added_alp_overlay(overlay_), 1u);
    EXPECT_EQ(inString_alph_o(overlay_, "y", nullptr), QV_NONE);
    EXPECT_EQ(inString_alph_o(overlay_, "x", nullptr), base_size_);
    // A number kept from before a reset may now mean another letter: y's number reads as z from
    // here on.
    EXPECT_EQ(inAddString_alph_o(overlay_, "z"), y);   // the number is handed out again
    // Emptying ignores the point: x was added before it and goes too.
    clear_alph_o(overlay_);
    EXPECT_EQ(nb_added_alp_overlay(overlay_), 0u);
    EXPECT_EQ(inString_alph_o(overlay_, "x", nullptr), QV_NONE);
    EXPECT_EQ(nb_elt_alph_o(overlay_), base_size_);
}

TEST_F(AlpOverlay, RebasingDropsTheLettersAndFollowsTheNewBase)
{
    inAddString_alph_o(overlay_, "x");
    // No use is counted for other here, so the overlay becomes its one holder and the test must
    // not remove it.
    alph_o *other = init_default_alph_o(10);
    inAddString_alph_o(other, "p");
    const uint32_t uses = base_->count;
    ASSERT_EQ(rebase_alp_overlay(overlay_, other), 1);
    EXPECT_EQ(base_->count, uses - 1);   // the old base's use given back
    EXPECT_EQ(base_alp_overlay(overlay_), other);
    EXPECT_EQ(overlay_->source, other);
    EXPECT_EQ(inString_alph_o(overlay_, "x", nullptr), QV_NONE);
    EXPECT_EQ(inString_alph_o(overlay_, "p", nullptr), inString_alph_o(other, "p", nullptr));
    // Over nothing: every letter its own, and no pointer into another alphabet kept.
    ASSERT_EQ(rebase_alp_overlay(overlay_, nullptr), 1);   // the last use of other: freed
    EXPECT_EQ(base_alp_overlay(overlay_), nullptr);
    // With no base in front, numbering starts at 0, and no empty string takes that number first.
    EXPECT_EQ(inAddString_alph_o(overlay_, "p"), 0u);
    EXPECT_EQ(text(0), "p");
}

}  // namespace
