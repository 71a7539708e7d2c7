// Tests of the fmrl arrays and engine: one body over both modes (values, counts, sizes,
// clearing, strings), private temporary files in the temporary directory removed with their
// array, and the engine's pooling in memory and freeing on disk.
#include "qvstd/fmrl_arrays.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"

namespace {

// Runs the same checks on the long, float and string arrays in both storage modes, then looks at
// the temporary files of disk arrays and at the engine that hands arrays out and takes them back.
// The fixture points TMPDIR at a scratch directory before a test body runs, so the files of disk
// arrays can be found there. Tests in the parameterized suite take the mode from GetParam, while
// the others name it themselves. Arrays are freed or released explicitly, because no guard owns
// them.
class FmrlArrays : public testing::TestWithParam<int32_t> {
  protected:
    // Must stay ahead of tmpdir_, whose initializer reads its path. Members are destroyed in
    // reverse order, so the guard goes before the directory.
    qv_test::ScratchDir dir_;
    qv_test::EnvGuard tmpdir_{"TMPDIR", dir_.path().c_str()};
};

TEST_P(FmrlArrays, LongAndFloatValuesCountsAndClearing)
{
    fmrl_long_array *longs = init_fmrl_long_array(GetParam());
    fmrl_float_array *floats = init_fmrl_float_array(GetParam());
    ASSERT_NE(longs, nullptr);
    ASSERT_NE(floats, nullptr);
    // Only the long array gets a cache; the float array is used without one.
    add_cache_fmrl_long_array(longs);
    use_cache_fmrl_long_array(longs, 0);
    // The high index is written first: the count becomes 3001, the highest index plus one, and the
    // later write at 2 must not lower it.
    ASSERT_EQ(set_at_fmrl_long_array(longs, 3000, -7), 1);
    ASSERT_EQ(set_at_fmrl_long_array(longs, 2, 5), 1);
    ASSERT_EQ(set_at_fmrl_float_array(floats, 4, 2.5f), 1);
    EXPECT_EQ(get_at_fmrl_long_array(longs, 3000), -7);
    EXPECT_EQ(get_at_fmrl_long_array(longs, 2), 5);
    // An unwritten slot below the count reads as 0, and so does index 3001 just past the end. A
    // caller that must tell them apart needs the count.
    EXPECT_EQ(get_at_fmrl_long_array(longs, 1), 0);
    EXPECT_EQ(get_at_fmrl_long_array(longs, 3001), 0);
    // 2.5 has an exact binary form, so comparing floats for equality is sound here.
    EXPECT_EQ(get_at_fmrl_float_array(floats, 4), 2.5f);
    EXPECT_EQ(get_number_of_elements_fmrl_long_array(longs), 3001u);
    // The single write at index 4 makes five elements of 4 bytes, hence 20.
    EXPECT_EQ(get_size_fmrl_float_array(floats), 20u);
    ASSERT_EQ(clear_fmrl_long_array(longs), 1);
    EXPECT_EQ(get_number_of_elements_fmrl_long_array(longs), 0u);
    EXPECT_EQ(get_at_fmrl_long_array(longs, 2), 0);
    ASSERT_EQ(set_at_fmrl_long_array(longs, 1, 9), 1);
    EXPECT_EQ(get_at_fmrl_long_array(longs, 1), 9);
    EXPECT_EQ(get_at_fmrl_long_array(longs, 0), 0);   // nothing of before the clearing
    free_fmrl_long_array(longs);
    free_fmrl_float_array(floats);
}

TEST_P(FmrlArrays, StringsAppendReadAndClear)
{
    fmrl_string_array *strings = init_fmrl_string_array(GetParam());
    ASSERT_NE(strings, nullptr);
    d_string *out = init_d_string(4);
    // The empty string is an element of its own and has to take up index 1.
    for (const char *text : {"one", "", "three"})
        ASSERT_EQ(append_fmrl_string_array(strings, text), 1);
    EXPECT_EQ(get_number_of_elements_fmrl_string_array(strings), 3u);
    EXPECT_STREQ(get_at_fmrl_string_array(strings, 0, out), "one");
    EXPECT_STREQ(get_at_fmrl_string_array(strings, 1, out), "");
    EXPECT_STREQ(get_at_fmrl_string_array(strings, 2, out), "three");
    // Past the end the result is null and the output string is emptied, so the "three" of the
    // previous read does not linger.
    EXPECT_EQ(get_at_fmrl_string_array(strings, 3, out), nullptr);
    EXPECT_EQ(out->length, 0u);
    // 8 bytes of text and 4 per string (on disk, 4 offsets of the index and the data).
    EXPECT_EQ(get_size_fmrl_string_array(strings), GetParam() == FMRL_ON_DISK ? 16u + 8 : 8u + 12);
    ASSERT_EQ(clear_fmrl_string_array(strings), 1);
    EXPECT_EQ(get_at_fmrl_string_array(strings, 0, out), nullptr);
    ASSERT_EQ(append_fmrl_string_array(strings, "again"), 1);
    EXPECT_STREQ(get_at_fmrl_string_array(strings, 0, out), "again");
    free_fmrl_string_array(strings);
    free_d_string(out);
}

INSTANTIATE_TEST_SUITE_P(Modes, FmrlArrays, testing::Values(FMRL_IN_MEMORY, FMRL_ON_DISK));

// These tests are written with TEST_F and have no parameter, so they must not call GetParam.
class FmrlFiles : public FmrlArrays {};

TEST_F(FmrlFiles, DiskArraysKeepPrivateTemporaryFilesUntilFreed)
{
    fmrl_string_array *strings = init_fmrl_string_array(FMRL_ON_DISK);
    ASSERT_NE(strings, nullptr);
    // The temporary directory (the superuser's are always in /tmp), never the working one.
    const std::string expected = geteuid() == 0 ? std::string("/tmp") : dir_.path();
    for (const char *path : {strings->index_path, strings->data_path}) {
        // rfind with start position 0 can match only at the beginning, which makes this a prefix
        // test.
        EXPECT_EQ(std::string(path).rfind(expected + "/", 0), 0u) << path;
        EXPECT_EQ(qv_test::permission_bits(path), 0600) << path;
    }
    // The paths are copied because the structure that holds them is gone after the free.
    const std::string index = strings->index_path, data = strings->data_path;
    free_fmrl_string_array(strings);
    EXPECT_FALSE(qv_test::exists(index));
    EXPECT_FALSE(qv_test::exists(data));
}

TEST_F(FmrlFiles, TheEnginePoolsInMemoryAndFreesOnDisk)
{
    fmrl_engine *memory = init_fmrl_engine(FMRL_IN_MEMORY);
    fmrl_long_array *a = get_long_array_fmrl_engine(memory);
    set_at_fmrl_long_array(a, 4, 4);
    release_long_array_fmrl_engine(memory, a);
    fmrl_long_array *again = get_long_array_fmrl_engine(memory);
    // The same address shows that the array came from the pool; the count of 0 and the empty slot
    // 4 show that its old content did not come with it.
    EXPECT_EQ(again, a);
    EXPECT_EQ(get_number_of_elements_fmrl_long_array(again), 0u);
    EXPECT_EQ(get_at_fmrl_long_array(again, 4), 0);
    release_long_array_fmrl_engine(memory, again);
    release_float_array_fmrl_engine(memory, get_float_array_fmrl_engine(memory));
    release_string_array_fmrl_engine(memory, get_string_array_fmrl_engine(memory));
    // An array the engine did not hand out can be released to it as well, and from then on the
    // engine owns it.
    release_string_array_fmrl_engine(memory, init_fmrl_string_array(FMRL_IN_MEMORY));
    free_fmrl_engine(memory);   // the pooled arrays go with it (the sanitizer checks)

    fmrl_engine *disk = init_fmrl_engine(FMRL_ON_DISK);
    fmrl_float_array *f = get_float_array_fmrl_engine(disk);
    ASSERT_NE(f, nullptr);
    // Copied first, since on disk the release frees the array together with its path.
    const std::string path = f->path;
    EXPECT_TRUE(qv_test::exists(path));
    release_float_array_fmrl_engine(disk, f);
    EXPECT_FALSE(qv_test::exists(path));
    free_fmrl_engine(disk);
}

}  // namespace
