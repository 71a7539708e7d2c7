// Tests of the string and string-vector pools: objects come back emptied with their
// buffers kept, distinct objects for overlapping loans, foreign objects ignored, and
// removal freeing everything whatever tag removes the pool.
#include "qvstd/string_pools.h"

#include <string>

#include <gtest/gtest.h>

#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"

namespace {

TEST(DsEngine, StringHandedOutAgainIsEmptyWithItsBufferKept)
{
    ds_engine *engine = init_ds_engine();
    d_string *s = get_ds_ds_engine(engine);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(strcpy_d_string(s, std::string(500, 'x').c_str()), 1);
    const uint64_t capacity = s->capacity;
    release_ds_ds_engine(engine, s);
    d_string *again = get_ds_ds_engine(engine);
    EXPECT_EQ(again, s);
    EXPECT_EQ(again->length, 0u);
    EXPECT_STREQ(get_buff_d_string(again), "");
    EXPECT_EQ(again->capacity, capacity);
    rm_ds_engine(engine, 0);
}

TEST(DsEngine, HugeStringDropsItsBufferWhenHandedOutAgain)
{
    ds_engine *engine = init_ds_engine();
    d_string *s = get_ds_ds_engine(engine);
    ASSERT_EQ(strcpy_d_string(s, std::string(1000000, 'x').c_str()), 1);
    release_ds_ds_engine(engine, s);
    d_string *again = get_ds_ds_engine(engine);
    EXPECT_EQ(again, s);
    EXPECT_LT(again->capacity, 1000000u);
    EXPECT_STREQ(get_buff_d_string(again), "");
    rm_ds_engine(engine, 0);
}

TEST(DsEngine, TrimShrinksOnlyFreeStringsPastTheBound)
{
    ds_engine *engine = init_ds_engine();
    d_string *large_free = get_ds_ds_engine(engine);
    d_string *small_free = get_ds_ds_engine(engine);
    d_string *large_loaned = get_ds_ds_engine(engine);
    const std::string large(200000, 'x');
    ASSERT_EQ(strcpy_d_string(large_free, large.c_str()), 1);
    ASSERT_EQ(strcpy_d_string(small_free, std::string(500, 'y').c_str()), 1);
    ASSERT_EQ(strcpy_d_string(large_loaned, large.c_str()), 1);
    const uint64_t small_capacity = small_free->capacity;
    release_ds_ds_engine(engine, large_free);
    release_ds_ds_engine(engine, small_free);
    EXPECT_EQ(trim_ds_engine(engine, 65536), 1);
    EXPECT_LE(large_free->capacity, 65536u);
    EXPECT_EQ(small_free->capacity, small_capacity);
    EXPECT_EQ(get_buff_d_string(large_loaned), large);   // on loan: its holder still reads it
    EXPECT_EQ(trim_ds_engine(engine, 65536), 0);
    EXPECT_EQ(trim_ds_engine(nullptr, 65536), 0);
    rm_ds_engine(engine, 0);
}

TEST(DsEngine, OverlappingLoansGetDistinctStringsAndForeignOnesAreIgnored)
{
    ds_engine *engine = init_ds_engine();
    d_string *first = get_ds_ds_engine(engine);
    d_string *second = get_ds_ds_engine(engine);
    EXPECT_NE(first, second);
    d_string *foreign = init_d_string(10);
    release_ds_ds_engine(engine, foreign);    // changes nothing: both stay on loan
    d_string *third = get_ds_ds_engine(engine);
    EXPECT_NE(third, first);
    EXPECT_NE(third, second);
    EXPECT_EQ(engine->object_count, 3u);
    free_d_string(foreign);
    rm_ds_engine(engine, 0);   // frees all three, on loan or not (leaks show under ASan)
}

TEST(DdsEngine, VectorHandedOutAgainIsEmpty)
{
    dds_engine *engine = init_dds_engine();
    d_strings *v = get_dds_dds_engine(engine);
    ASSERT_NE(v, nullptr);
    d_strings_add_str(v, "alpha");
    d_strings_add_str(v, "beta");
    release_dds_dds_engine(engine, v);
    d_strings *again = get_dds_dds_engine(engine);
    EXPECT_EQ(again, v);
    EXPECT_EQ(get_nb_strings_d_strings(again), 0u);
    EXPECT_EQ(again->used, 1u);
    EXPECT_STREQ(get_at_d_strings(nullptr, again, 0), "");
    rm_dds_engine(engine, 0);
}

TEST(DdsEngine, RemovalFreesTheVectorsWhateverTheTagGiven)
{
    // The pooled vectors carry the tag 0; a remover passing another tag must not leak them.
    dds_engine *engine = init_dds_engine();
    get_dds_dds_engine(engine);
    d_strings *v = get_dds_dds_engine(engine);
    release_dds_dds_engine(engine, v);
    rm_dds_engine(engine, 7);
}

TEST(DdsEngine, SharedPoolOnlyLosesAReferenceToItsOwner)
{
    dds_engine *engine = init_dds_engine();
    get_dds_dds_engine(engine);
    engine->count = 2;
    engine->owner = 5;
    rm_dds_engine(engine, 9);
    EXPECT_EQ(engine->count, 2u);
    rm_dds_engine(engine, 5);
    EXPECT_EQ(engine->count, 1u);
    rm_dds_engine(engine, 9);   // count below 2: freed whatever the owner
}

}  // namespace
