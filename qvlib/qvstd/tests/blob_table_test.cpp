// Tests of d_blob_tab: capacity steps of the increment, rewrites in place or moved to the
// end, skipped elements, sources inside the table's own buffer, clearing, tables in a
// region, and the refused zero increment.
#include "qvstd/blob_table.h"

#include <string>

#include <gtest/gtest.h>

#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/plmr.h"
#include "qvtest/qv_test_support.h"

namespace {

std::string element(const d_blob_tab *t, uint32_t index)
{
    return std::string(get_element_data_d_blob_tab(t, index), get_element_size_d_blob_tab(t, index));
}

TEST(DBlobTab, ElementsGoToTheEndInStepsOfTheIncrement)
{
    d_blob_tab *t = init_d_blob_tab(2, 16);
    ASSERT_EQ(add_element_d_blob_tab(t, "0123456789", 10), 1);
    ASSERT_EQ(add_element_d_blob_tab(t, "abcdefghijklmnopqrst", 20), 1);
    EXPECT_EQ(get_at_dl_tab(t->offsets, 0), 0);
    EXPECT_EQ(get_at_dl_tab(t->offsets, 1), 10);
    EXPECT_EQ(t->data->length, 30u);
    EXPECT_EQ(t->data->capacity, 32u);
    EXPECT_EQ(get_number_of_elements_d_blob_tab(t), 2u);
    ASSERT_EQ(set_element_d_blob_tab(t, 0, "ABCDEFGH", 8), 1);   // shorter: in place
    EXPECT_EQ(get_at_dl_tab(t->offsets, 0), 0);
    EXPECT_EQ(element(t, 0), "ABCDEFGH");
    ASSERT_EQ(set_element_d_blob_tab(t, 0, "0123456789AB", 12), 1);   // longer than 8 now: moved
    EXPECT_EQ(get_at_dl_tab(t->offsets, 0), 30);
    EXPECT_EQ(t->data->length, 42u);
    EXPECT_EQ(t->data->capacity, 48u);
    EXPECT_EQ(element(t, 0), "0123456789AB");
    EXPECT_EQ(element(t, 1), "abcdefghijklmnopqrst");
    free_d_blob_tab(t);
}

TEST(DBlobTab, SkippedAndMissingElementsAreEmpty)
{
    d_blob_tab *t = init_d_blob_tab(1, 4);
    ASSERT_EQ(set_element_d_blob_tab(t, 3, "xyz", 3), 1);
    EXPECT_EQ(get_number_of_elements_d_blob_tab(t), 4u);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(get_element_size_d_blob_tab(t, i), 0u);
    EXPECT_EQ(element(t, 3), "xyz");
    EXPECT_EQ(get_element_size_d_blob_tab(t, 4), 0u);
    EXPECT_EQ(get_element_data_d_blob_tab(t, 4), t->data->buff);
    ASSERT_EQ(add_element_d_blob_tab(t, nullptr, 0), 1);
    EXPECT_EQ(get_number_of_elements_d_blob_tab(t), 5u);
    free_d_blob_tab(t);
}

TEST(DBlobTab, ElementCopiedFromTheTableItselfSurvivesGrowth)
{
    d_blob_tab *t = init_d_blob_tab(1, 8);
    const std::string text(40, 'q');
    add_element_d_blob_tab(t, text.data(), 40);
    ASSERT_EQ(add_element_d_blob_tab(t, get_element_data_d_blob_tab(t, 0), 40), 1);
    EXPECT_EQ(element(t, 1), text);
    free_d_blob_tab(t);
}

TEST(DBlobTab, ClearedTableStartsOver)
{
    d_blob_tab *t = init_d_blob_tab(1, 8);
    add_element_d_blob_tab(t, "first", 5);
    add_element_d_blob_tab(t, "second", 6);
    clear_d_blob_tab(t);
    EXPECT_EQ(get_number_of_elements_d_blob_tab(t), 0u);
    EXPECT_EQ(get_element_size_d_blob_tab(t, 1), 0u);
    add_element_d_blob_tab(t, "again", 5);
    EXPECT_EQ(get_at_dl_tab(t->offsets, 0), 0);
    EXPECT_EQ(element(t, 0), "again");
    free_d_blob_tab(t);
}

TEST(DBlobTab, TableInARegionGoesWithIt)
{
    plmr *region = init_plmr(512);
    d_blob_tab *t = plmr_init_d_blob_tab(2, 16, region);
    ASSERT_NE(t, nullptr);
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(add_element_d_blob_tab(t, "element", 7), 1);
    EXPECT_EQ(element(t, 19), "element");
    free_d_blob_tab(t);   // nothing: the region owns it
    free_plmr(region);
}

TEST(DBlobTab, ZeroIncrementIsRefused)
{
    qv_test::ErrorRecorder recorder;
    EXPECT_EQ(init_d_blob_tab(4, 0), nullptr);
    plmr *region = init_plmr(64);
    EXPECT_EQ(plmr_init_d_blob_tab(4, 0, region), nullptr);
    free_plmr(region);
    ASSERT_EQ(qv_test::ErrorRecorder::raised().size(), 2u);
    EXPECT_EQ(qv_test::ErrorRecorder::raised()[0].text, "Blob table increment must not be 0");
    d_blob_tab *t = init_d_blob_tab(1, 4);
    set_byte_capacity_increment_d_blob_tab(t, 0);
    EXPECT_EQ(t->increment, 4u);
    set_byte_capacity_increment_d_blob_tab(t, 100);
    add_element_d_blob_tab(t, "abc", 3);
    EXPECT_EQ(t->data->capacity, 100u);
    free_d_blob_tab(t);
}

}  // namespace
