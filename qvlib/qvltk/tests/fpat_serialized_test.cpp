// Tests of the phrase matcher's memory images.
#include <gtest/gtest.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdio>
#include <string>
#include <vector>

#include "qvltk/fpat.h"
#include "qvltk/fpat_info.h"
#include "qvltk/fpat_serialized.h"
#include "qvltk/qvltk_kinds.h"
#include "qvltk/tests/fpat_test_support.h"
#include "qvstd/d_string.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvtest/qv_test_support.h"

namespace {

using fpat_test::parts;

// Everything an image holds, grammar block and union included.
const parts kFull{.case_table = true, .tokenizer = true, .info = true, .grammar = true, .char_words = true,
                  .extra = true, .separator = ' ', .case_insensitive = 1};

class FpatImage : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(register_qvltk_kinds(), 1); }
    qv_test::ScratchDir dir_;
};

fpat *full_union() { return fpat_test::union_of({fpat_test::matcher(kFull), nullptr, fpat_test::matcher()}); }

// The image built in a buffer, pointers as offsets: the bytes a file written at 0 holds.
std::string image_as_offsets(const fpat *m) { return qv_test::buffer_image_as_offsets(m, mem_fpat, serialize_fpat); }

// A loaded matcher is the one it was made from when its file record is the same.
void expect_same(fpat *loaded, fpat *original)
{
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->top.owner, -1);
    const std::string got = fpat_test::record_bytes(loaded);
    const std::string want = fpat_test::record_bytes(original);
    size_t differ = 0;
    while (differ < got.size() && differ < want.size() && got[differ] == want[differ])
        differ++;
    EXPECT_TRUE(got == want) << "sizes " << got.size() << " and " << want.size() << ", first difference at "
                             << differ;
}

TEST_F(FpatImage, SizeIsWhatSerializingUses)
{
    for (fpat *m : {fpat_test::matcher(), fpat_test::matcher(kFull), full_union()}) {
        const uint64_t size = mem_fpat(m);
        ASSERT_EQ(size % 8, 0u);
        std::vector<uint64_t> block(size / 8);
        EXPECT_EQ(serialize_fpat(block.data(), m), size);
        rm_fpat(m, 0);
    }
}

TEST_F(FpatImage, BuiltAtOneAddressAndMappedAtAnotherItIsTheSameMatcher)
{
    fpat *u = full_union();
    const std::string path = dir_.at("dict.img");
    uint64_t size = 0;
    ASSERT_EQ(create_mmapfile_fpat(u, path.c_str(), &size), 1);
    EXPECT_EQ(size, mem_fpat(u));
    fpat *loaded = get_mmap_fpat(path.c_str());
    expect_same(loaded, u);
    ASSERT_EQ(loaded->member_count, 3u);
    EXPECT_EQ(loaded->members[1], nullptr);
    EXPECT_EQ(loaded->members[0]->top.owner, -1);
    EXPECT_EQ(loaded->members[0]->char_words['/'], 1);
    d_string *s = init_d_string(8);
    EXPECT_EQ(get_info_fpat(s, 2, loaded), 1);
    EXPECT_STREQ(get_buff_d_string(s), "possessive");
    EXPECT_EQ(get_num_info_fpat(3, loaded), 12);
    free_d_string(s);
    // A dump makes band alphabets on the loaded automata; they go with the matcher.
    EXPECT_NE(qv_test::bytes_written_by([loaded](FILE *f) { display_fpat(f, loaded); }), "");
    rm_fpat(loaded, 0);   // a mapped matcher is not released this way: nothing happens
    free_mmap_fpat(loaded);

    // Grammar alphabets have no direct writer: the direct image is refused with their error.
    const std::string direct = dir_.at("direct.img");
    {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(create_mmapfile_direct_fpat(u, direct.c_str()), 0);
        EXPECT_TRUE(errors.any_starts_with("NOT IMPLEMENTED"));
    }
    rm_fpat(u, 0);

    // Without one, the direct writer gives the image built in memory, byte for byte.
    parts p = kFull;
    p.grammar = false;
    u = fpat_test::union_of({fpat_test::matcher(p), fpat_test::matcher()});
    ASSERT_EQ(create_mmapfile_direct_fpat(u, direct.c_str()), 1);
    EXPECT_TRUE(qv_test::bytes_of_file(direct) == image_as_offsets(u));
    loaded = get_mmap_fpat(direct.c_str());
    expect_same(loaded, u);
    free_mmap_fpat(loaded);
    rm_fpat(u, 0);
}

TEST_F(FpatImage, AnImageRelocatedInMemoryOrThroughACallersPoolIsTheSame)
{
    fpat *m = fpat_test::matcher(kFull);
    const std::string image = image_as_offsets(m);
    qv_test::ReadOnlyMapping mapped(image.data(), image.size());
    ASSERT_NE(mapped.address, nullptr);
    // Stored pointers are offsets, as if built at address 0: the image moves up.
    fpat *loaded = deserialize_fpat(mapped.address, mapped.length, nullptr);
    expect_same(loaded, m);
    free_mmap_fpat(loaded);   // frees the pool it made

    plmr *pool = init_plmr(4096);
    const image_extent extent = qv_test::extent_between(nullptr, mapped.address, mapped.length);
    loaded = offset_pointers_fpat_with_plmr(reinterpret_cast<const fpat *>(mapped.address), &extent, pool);
    expect_same(loaded, m);
    free_mmap_fpat(loaded);   // the heap shells; the caller's pool stays
    free_plmr(pool);
    rm_fpat(m, 0);
}

TEST_F(FpatImage, LoadingWithoutAPoolKeepsTheRecordsOwned)
{
    // Under the leak checker: the records rebuilt for a null pool go with free_mmap_fpat.
    fpat *m = fpat_test::matcher(kFull);
    const std::string path = dir_.at("dict.img");
    ASSERT_EQ(create_mmapfile_fpat(m, path.c_str(), nullptr), 1);
    fpat *loaded = get_mmap_fpat_with_plmr(path.c_str(), nullptr);
    expect_same(loaded, m);
    free_mmap_fpat(loaded);

    plmr *pool = init_plmr(4096);
    loaded = get_mmap_fpat_with_plmr(path.c_str(), pool);
    expect_same(loaded, m);
    EXPECT_EQ(loaded->top.region, nullptr);
    free_mmap_fpat(loaded);
    free_plmr(pool);
    rm_fpat(m, 0);
}

TEST_F(FpatImage, AMatcherWithoutCharWordsHasNoBlockForThem)
{
    fpat *with = fpat_test::matcher({.char_words = true});
    fpat *without = fpat_test::matcher();
    EXPECT_EQ(mem_fpat(with) - mem_fpat(without), 256u);
    rm_fpat(with, 0);
    rm_fpat(without, 0);
}

TEST_F(FpatImage, FilesThatCannotBeOpenedAreReported)
{
    fpat *m = fpat_test::matcher();
    qv_test::ErrorRecorder errors;
    const std::string bad = dir_.at("missing/dict.img");
    EXPECT_EQ(create_mmapfile_fpat(m, bad.c_str(), nullptr), 0);
    EXPECT_EQ(errors.last(), bad + ": cannot open file for writing\n");
    EXPECT_EQ(create_mmapfile_direct_fpat(m, bad.c_str()), 0);
    EXPECT_EQ(errors.last(), bad + ": cannot open file for writing\n");
    EXPECT_EQ(get_mmap_fpat(bad.c_str()), nullptr);
    EXPECT_EQ(errors.last(), bad + ": cannot open file\n");
    EXPECT_EQ(get_mmap_fpat(dir_.write("empty.img", "").c_str()), nullptr);
    EXPECT_EQ(errors.last(), "mmap() load error\n");
    rm_fpat(m, 0);
}

TEST_F(FpatImage, WritingAnImageReportsRefusedWrites)
{
    fpat *m = fpat_test::matcher({.info = true, .grammar = true, .char_words = true});
    qv_test::run_write_failure_loop([m](FILE *f) { return write_mmapfile_fpat(m, f, nullptr) == 1; }, 64);
    qv_test::run_save_failure_loop([m](const std::string &path) { return create_mmapfile_fpat(m, path.c_str(), nullptr) == 1; },
                                   64);
    rm_fpat(m, 0);
    // The direct writer patches places it already wrote: a cut file must still fail it.
    fpat *u = fpat_test::union_of({fpat_test::matcher({.info = true, .char_words = true}), fpat_test::matcher()});
    qv_test::run_file_write_failure_loop([u](FILE *f) { return serialize_to_file_fpat(f, u) != 0; }, 64);
    qv_test::run_save_failure_loop([u](const std::string &path) { return create_mmapfile_direct_fpat(u, path.c_str()) == 1; },
                                   64);
    qv_test::run_save_failure_loop([u](const std::string &path) { return save_fpat(path.c_str(), u) == 1; }, 64);
    rm_fpat(u, 0);
}

TEST_F(FpatImage, DamagedImagesAreRefusedOrLoadSafely)
{
    fpat *u = fpat_test::union_of(
        {fpat_test::matcher({.info = true, .grammar = true, .char_words = true, .extra = true}), fpat_test::matcher()});
    const std::string image = image_as_offsets(u);
    rm_fpat(u, 0);
    int loaded = 0;
    // A part's own relocator may refuse with its own words; any refusal is an error raised.
    qv_test::for_each_damaged_image(image, [&](const void *copy, const image_extent &extent, bool cut) {
        qv_test::ErrorRecorder errors;
        fpat *m = offset_pointers_fpat(static_cast<const fpat *>(copy), &extent);
        if (m == nullptr) {
            EXPECT_GE(errors.count(), 1u);
            return;
        }
        EXPECT_FALSE(cut) << "a cut image relocated";
        loaded++;
        // Every part is walked: the file writer reads each automaton, table and array.
        qv_test::bytes_written_by([m](FILE *f) { write_fpat(f, m); });
        d_string *s = init_d_string(8);
        for (uint32_t i = 0; i < 6; i++)
            get_info_fpat(s, i, m);
        free_d_string(s);
        free_mmap_fpat(m);
    });
    EXPECT_GT(loaded, 0);   // flips of plain values load
}

// A System V segment for the test's key, removed at the end whatever happened.
class SegmentGuard {
  public:
    explicit SegmentGuard(const qv_test::ScratchDir &dir)
    {
        for (int id = 1; id < 255; id++) {
            key_ = static_cast<int>(ftok(dir.path().c_str(), id));
            if (key_ == -1 || shmget(key_, 0, 0) < 0)
                break;
        }
    }
    ~SegmentGuard()
    {
        const int id = shmget(key_, 0, 0);
        if (id >= 0)
            shmctl(id, IPC_RMID, nullptr);
    }
    SegmentGuard(const SegmentGuard &) = delete;
    SegmentGuard &operator=(const SegmentGuard &) = delete;
    int key() const { return key_; }

  private:
    int key_ = -1;
};

TEST_F(FpatImage, ASharedSegmentHoldsAMatcherOthersAttach)
{
    fpat *u = full_union();
    SegmentGuard segment(dir_);
    ASSERT_NE(segment.key(), -1);
    uint64_t size = 0;
    void *made = share_mem_fpat(u, segment.key(), &size);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(size, mem_fpat(u));
    fpat *attached = get_shmem_fpat(segment.key(), size);
    expect_same(attached, u);
    free_shmem_fpat(attached);
    shmdt(made);
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(get_shmem_fpat(segment.key(), size + 4096), nullptr);   // larger than the segment
    EXPECT_EQ(errors.count(), 1u);
    rm_fpat(u, 0);
}

}  // namespace
