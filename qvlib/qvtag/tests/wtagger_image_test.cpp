// The word tagger's memory images: copied elsewhere and relocated, they tag like the original.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "qvstd/mem_image.h"
#include "qvtag/tests/wtagger_test_support.h"
#include "qvtag/wtagger/wtagger_image.h"
#include "qvtest/qv_test_support.h"

namespace {

using namespace wtagger_test;

// Serializes the fixture's tagger into one block, places the bytes at another address, in a
// read-only mapping or in a file, and lets offset_pointers_wtagger turn them into a usable tagger.
// Each image_extent carries the size and the address the pointers were written for, so the shift
// can be worked out. An image is released with rm_offset_wtagger, while its bytes stay with the
// test.
class WtaggerImage : public WtaggerFixture {};

TEST_F(WtaggerImage, ACopyElsewhereTagsLikeTheOriginal)
{
    const std::string want = tag("the cats runs dog");
    const uint64_t size = mem_wtagger(t_);
    ASSERT_GT(size, 0u);
    // Whole 8-byte words keep the block aligned, and the extra one covers the remainder: a size of
    // 100 gives 13 words, or 104 bytes.
    auto *built = new std::vector<uint64_t>(size / 8 + 1, 0);
    ASSERT_EQ(serialize_wtagger(built->data(), t_), size);
    // Copied while the first block is still allocated, so the two addresses must differ and the
    // pointers really need the shift.
    std::vector<uint64_t> moved(*built);
    const auto built_at = reinterpret_cast<uintptr_t>(built->data());
    delete built;   // only the moved bytes remain
    const image_extent extent = image_extent_of(moved.data(), size, built_at, nullptr);
    wtagger *image = offset_pointers_wtagger(moved.data(), &extent);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->owner, -1);
    EXPECT_EQ(tagged("the cats runs dog", image, te_), want);
    rm_offset_wtagger(image, nullptr);
}

TEST_F(WtaggerImage, AnImageMappedReadOnlyTagsLikeTheOriginal)
{
    const uint64_t size = mem_wtagger(t_);
    std::vector<uint64_t> built(size / 8 + 1, 0);
    ASSERT_EQ(serialize_wtagger(built.data(), t_), size);
    qv_test::ReadOnlyMapping mapping(built.data(), size);
    ASSERT_NE(mapping.address, nullptr);
    const image_extent extent =
        image_extent_of(mapping.address, size, reinterpret_cast<uintptr_t>(built.data()), "tagger image");
    // Relocation must leave the image's bytes alone too, because the mapping is already read-only
    // at this point.
    wtagger *image = offset_pointers_wtagger(mapping.address, &extent);
    ASSERT_NE(image, nullptr);
    // Tagging writes nothing into the image: a read-only mapping would fault.
    EXPECT_EQ(tagged("cats runs", image, te_), tag("cats runs"));
    EXPECT_EQ(tagged("cats runs", image, te_), tag("cats runs"));
    rm_offset_wtagger(image, nullptr);
}

TEST_F(WtaggerImage, TheFileFormSurvivesEveryFailingWriteAndTagsLikeTheOriginal)
{
    const uint64_t size = mem_wtagger(t_);
    const std::string whole = qv_test::run_file_write_failure_loop(
        [&](FILE *f) { return serialize_to_file_wtagger(f, t_) == size; }, 256);
    // Checked before the memcpy, which reads size bytes from whole.
    ASSERT_EQ(whole.size(), size);
    // Written at the file's start: its pointers count from 0.
    std::vector<uint64_t> moved(size / 8 + 1, 0);
    std::memcpy(moved.data(), whole.data(), size);
    const image_extent extent = image_extent_of(moved.data(), size, 0, nullptr);
    wtagger *image = offset_pointers_wtagger(moved.data(), &extent);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(tagged("the cats runs dog", image, te_), tag("the cats runs dog"));
    rm_offset_wtagger(image, nullptr);
}

TEST_F(WtaggerImage, ACutImageIsRefused)
{
    const uint64_t size = mem_wtagger(t_);
    std::vector<uint64_t> block(size / 8 + 1, 0);
    ASSERT_EQ(serialize_wtagger(block.data(), t_), size);
    qv_test::ErrorRecorder errors;
    const auto built = reinterpret_cast<uintptr_t>(block.data());
    // The block stays complete and at its own address; just the declared size shrinks. A refusal
    // must therefore come from checking the extent, not from damaged bytes or a wrong shift.
    for (uint64_t cut : {uint64_t{0}, uint64_t{16}, uint64_t{40}, size / 2, size - 8}) {
        SCOPED_TRACE(cut);
        const image_extent extent = image_extent_of(block.data(), cut, built, nullptr);
        wtagger *image = offset_pointers_wtagger(block.data(), &extent);
        EXPECT_EQ(image, nullptr);
        rm_offset_wtagger(image, nullptr);
    }
}

}  // namespace
