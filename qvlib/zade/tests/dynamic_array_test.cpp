// Tests of dynamic_array: resizing keeps the elements that fit and lowers the count,
// copies hold the same bytes, a refused resize changes nothing, and a freed array is
// usable again.
#include "zade/dynamic_array.h"

#include <gtest/gtest.h>

#include <cstring>

#include "qvmemd/mem.h"
#include "qvtest/qv_test_support.h"

namespace {

// Fills the array's first n elements with pointers to slots of targets, as the priority
// queue would, and raises the count.
void fill(dynamic_array *array, void **targets, uint64_t n)
{
    ASSERT_EQ(resize_dynamic_array(array, n), 0);
    for (uint64_t i = 0; i < n; i++)
        static_cast<void **>(array->storage)[i] = targets + i;
    array->count = n;
}

TEST(DynamicArray, ResizeKeepsWhatFitsAndLowersTheCount)
{
    void *targets[64];
    dynamic_array *array = init_dynamic_array(sizeof(void *));
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->storage, nullptr);
    EXPECT_EQ(array->capacity, 0u);
    fill(array, targets, 10);
    ASSERT_EQ(resize_dynamic_array(array, 64), 0);   // growing keeps everything
    EXPECT_EQ(array->capacity, 64u);
    EXPECT_EQ(array->count, 10u);
    ASSERT_EQ(resize_dynamic_array(array, 4), 0);    // below the count
    EXPECT_EQ(array->capacity, 4u);
    EXPECT_EQ(array->count, 4u);
    for (uint64_t i = 0; i < 4; i++)
        EXPECT_EQ(static_cast<void **>(array->storage)[i], targets + i);
    ASSERT_EQ(resize_dynamic_array(array, 0), 0);
    EXPECT_EQ(array->count, 0u);
    EXPECT_EQ(array->storage, nullptr);
    qv_free(array);
}

TEST(DynamicArray, CopyHoldsTheSameElements)
{
    void *targets[20];
    dynamic_array *array = init_dynamic_array(sizeof(void *));
    fill(array, targets, 20);
    ASSERT_EQ(resize_dynamic_array(array, 50), 0);
    dynamic_array *copy = copy_dynamic_array(array);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->elt_size, array->elt_size);
    EXPECT_EQ(copy->count, 20u);
    EXPECT_GE(copy->capacity, 20u);
    EXPECT_NE(copy->storage, array->storage);
    EXPECT_EQ(std::memcmp(copy->storage, array->storage, 20 * sizeof(void *)), 0);

    dynamic_array *empty = init_dynamic_array(12);
    dynamic_array *empty_copy = copy_dynamic_array(empty);
    ASSERT_NE(empty_copy, nullptr);
    EXPECT_EQ(empty_copy->count, 0u);
    EXPECT_EQ(empty_copy->elt_size, 12u);
    for (dynamic_array *a : {array, copy, empty, empty_copy}) {
        free_dynamic_array(a);
        qv_free(a);
    }
}

TEST(DynamicArray, RefusedResizeChangesNothing)
{
    void *targets[8];
    dynamic_array *array = init_dynamic_array(sizeof(void *));
    fill(array, targets, 8);
    void *storage = array->storage;
    {
        qv_test::FailNthAllocation failing(1);
        EXPECT_EQ(resize_dynamic_array(array, 1000), -1);
        EXPECT_TRUE(failing.failed());
    }
    EXPECT_EQ(resize_dynamic_array(array, UINT64_MAX / 4), -1);   // the byte size overflows
    EXPECT_EQ(array->storage, storage);
    EXPECT_EQ(array->capacity, 8u);
    EXPECT_EQ(array->count, 8u);
    EXPECT_EQ(static_cast<void **>(array->storage)[7], targets + 7);
    {
        qv_test::FailNthAllocation failing(2);   // the copy's record comes first, then its storage
        EXPECT_EQ(copy_dynamic_array(array), nullptr);
    }
    free_dynamic_array(array);
    qv_free(array);
}

TEST(DynamicArray, FreedArrayIsUsableAgain)
{
    void *targets[5];
    dynamic_array *array = init_dynamic_array(sizeof(void *));
    fill(array, targets, 5);
    free_dynamic_array(array);
    EXPECT_EQ(array->storage, nullptr);
    EXPECT_EQ(array->capacity, 0u);
    EXPECT_EQ(array->count, 0u);
    EXPECT_EQ(array->elt_size, sizeof(void *));
    fill(array, targets, 3);
    free_dynamic_array(array);
    free_dynamic_array(nullptr);
    qv_free(array);
}

}  // namespace
