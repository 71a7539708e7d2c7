// The pointer-keyed table: keys are pointer values, never the data they point to.
#include "zade/hash_ptr.h"

#include <gtest/gtest.h>

#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "zade/hash_string.h"

TEST(HashPtr, KeysArePointerValuesNotTheDataBehindThem)
{
    hash_ptr *table = init_hash_ptr(100);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->owner, 0);
    EXPECT_EQ(table->count, 0u);
    // The underlying string table is made without a value side; a pointer key carries just its
    // number.
    EXPECT_EQ(table->table->values, nullptr);
    int same[2] = {42, 42};
    // Adding returns the number of keys. The two ints are equal, yet their addresses differ, so
    // they make two entries.
    EXPECT_EQ(add_elt_hash_ptr(table, &same[0], 1), 1u);
    EXPECT_EQ(add_elt_hash_ptr(table, &same[1], 2), 2u);
    EXPECT_EQ(add_elt_hash_ptr(table, nullptr, 3), 3u);   // the null pointer is a key too
    // The key is already there: its info changes from 1 to 4 and the count stays at 3.
    EXPECT_EQ(add_elt_hash_ptr(table, &same[0], 4), 3u);
    EXPECT_EQ(get_info_hash_ptr(&same[0], table), 4u);
    EXPECT_EQ(get_info_hash_ptr(&same[1], table), 2u);
    EXPECT_EQ(get_info_hash_ptr(nullptr, table), 3u);
    EXPECT_EQ(get_info_hash_ptr(table, table), QV_NONE);
    // Removal returns the number of keys left, 3 - 1 = 2.
    EXPECT_EQ(rm_key_hash_ptr(table, &same[1]), 2u);
    EXPECT_EQ(get_info_hash_ptr(&same[1], table), QV_NONE);
    EXPECT_EQ(nb_elt_hash_ptr(table), 2u);
    clear_hash_ptr(table);
    EXPECT_EQ(nb_elt_hash_ptr(table), 0u);
    EXPECT_EQ(get_info_hash_ptr(&same[0], table), QV_NONE);
    // A cleared table takes keys again and counts from 1.
    EXPECT_EQ(add_elt_hash_ptr(table, &same[1], 5), 1u);
    EXPECT_EQ(get_info_hash_ptr(&same[1], table), 5u);
    free_hash_ptr(table);
}

TEST(HashPtr, TooBigInfosAreReported)
{
    qv_test::ErrorRecorder errors;
    hash_ptr *table = init_hash_ptr(10);
    // QV_NONE is the answer for an absent key, so it is refused as an info.
    add_elt_hash_ptr(table, table, QV_NONE);
    ASSERT_EQ(errors.raised().size(), 1u);
    EXPECT_EQ(errors.raised()[0].text, "number is too big");
    free_hash_ptr(table);
}

TEST(HashPtr, ReleaseFollowsOwnerThenCount)
{
    hash_ptr *table = init_hash_ptr(0);
    table->owner = 3;
    table->count = 2;
    // Another owner's release changes nothing. The matching owner then takes the count from 2 to
    // 1, and its next call frees the table.
    rm_hash_ptr(table, 4);
    EXPECT_EQ(table->count, 2u);
    rm_hash_ptr(table, 3);
    EXPECT_EQ(table->count, 1u);
    rm_hash_ptr(table, 3);   // freed with its table: the sanitizer sees any leak
    rm_hash_ptr(nullptr, 0);
}
