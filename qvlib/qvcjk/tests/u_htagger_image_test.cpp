// Memory images of the hierarchical Unicode tagger: a mode-0 tagger relocated at another
// address tags as the original does; a tagger whose parts have no image is refused.
#include "qvcjk/u_htagger/u_htagger_image.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qvcjk/tests/u_htagger_test_support.h"
#include "qvcjk/u_htagger/u_htagger.h"
#include "qvcjk/u_htagger/u_htagger_result.h"
#include "qvcjk/u_htagger/u_htagger_tag.h"
#include "qvcjk/u_segmenter_kinds.h"
#include "qvstd/file_cookies.h"
#include "qvstd/mem_image.h"
#include "qvstd/qv_encoding.h"

namespace {

using u_htagger_test::UHtaggerTest;

// Words with positions and tags, then the phrases, as one text.
std::string answers(const u_htagger *t, const char *text)
{
    u_htagger_result *r = init_u_htagger_result(t);
    u_htagger_engine *e = init_u_htagger_engine();
    std::string seen;
    extract_np_string_u_htagger(r, text, QV_ENCODING_UTF8, t, e, nullptr);
    for (uint32_t i = 0; i < nb_words_u_htagger_result(r); i++)
        seen += std::string(get_word_u_htagger_result(r, i)) + "/" + get_tagname_u_htagger_result(r, i) + "@" +
                std::to_string(get_start_u_htagger_result(r, i)) + " ";
    for (uint32_t i = 0; i < nb_nps_u_htagger_result(r); i++)
        seen += std::string("[") + get_np_u_htagger_result(r, i) + "]";
    rm_u_htagger_engine(e, 0);
    rm_u_htagger_result(r, 0);
    return seen;
}

TEST_F(UHtaggerTest, AMode0ImageRelocatedElsewhereTagsAsTheOriginal)
{
    qv_test::ErrorRecorder errors;   // a refusal must fail the test, not end it
    u_htagger *t = mode0_tagger(U_SEGMENTER_CHINESE, {"/N//N/"});
    const std::string expected = answers(t, "我读《红楼梦》了");
    ASSERT_NE(expected.find("[我读][红楼梦]"), std::string::npos) << expected;
    const uint64_t bytes = mem_u_htagger(t);
    ASSERT_GT(bytes, 0u);
    auto *built = static_cast<char *>(aligned_alloc(8, bytes));
    memset(built, 0, bytes);
    ASSERT_EQ(serialize_u_htagger(built, t), bytes);
    const auto built_at = reinterpret_cast<uintptr_t>(built);
    // Move the image to a fresh buffer and let the original go before relocating.
    auto *moved = static_cast<char *>(aligned_alloc(8, bytes));
    memcpy(moved, built, bytes);
    free(built);
    const image_extent extent = image_extent_of(moved, bytes, built_at, nullptr);
    u_htagger *copy = offset_pointers_u_htagger(reinterpret_cast<const u_htagger *>(moved), &extent);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->owner, -1);
    EXPECT_EQ(copy->mode, U_HTAGGER_MODE_HTAGGER);
    ASSERT_NE(copy->utkzo, nullptr);
    EXPECT_EQ(copy->utkzo->type, static_cast<int32_t>(U_SEGMENTER_CHINESE));
    EXPECT_EQ(answers(copy, "我读《红楼梦》了"), expected);
    rm_offset_u_htagger(copy, nullptr);
    free(moved);
    rm_u_htagger(t, 0);
}

TEST_F(UHtaggerTest, ACutOrForgedImageIsRefused)
{
    u_htagger *t = mode0_tagger(U_SEGMENTER_CHINESE);
    const uint64_t bytes = mem_u_htagger(t);
    ASSERT_GT(bytes, 0u);
    std::vector<uint64_t> block(bytes / 8 + 1);
    ASSERT_EQ(serialize_u_htagger(block.data(), t), bytes);
    const auto base = reinterpret_cast<uintptr_t>(block.data());
    qv_test::ErrorRecorder errors;
    for (uint64_t cut : {uint64_t{0}, uint64_t{8}, sizeof(u_htagger), bytes / 2, bytes - 8}) {
        SCOPED_TRACE(cut);
        const image_extent extent = image_extent_of(block.data(), cut, base, nullptr);
        EXPECT_EQ(offset_pointers_u_htagger(reinterpret_cast<const u_htagger *>(block.data()), &extent), nullptr);
    }
    // A record claiming a dictionary mode was never written by this type.
    std::vector<uint64_t> forged = block;
    reinterpret_cast<u_htagger *>(forged.data())->mode = U_HTAGGER_MODE_THAI;
    const image_extent whole = image_extent_of(forged.data(), bytes, base, nullptr);
    EXPECT_EQ(offset_pointers_u_htagger(reinterpret_cast<const u_htagger *>(forged.data()), &whole), nullptr);
    rm_u_htagger(t, 0);
}

// A segmenter body forged to hold nothing, at the very end of the image, is refused without
// a byte past the image being read.
TEST_F(UHtaggerTest, AnEmptySegmenterBodyAtTheImagesEndIsRefused)
{
    u_htagger *t = mode0_tagger(U_SEGMENTER_CHINESE);
    const uint64_t bytes = mem_u_htagger(t);
    ASSERT_GT(bytes, 0u);
    std::vector<uint64_t> block(bytes / 8 + 1);
    ASSERT_EQ(serialize_u_htagger(block.data(), t), bytes);
    auto *image = reinterpret_cast<u_htagger *>(block.data());
    auto *head = reinterpret_cast<char *>(image->utkzo);   // built at its own address
    ASSERT_NE(head, nullptr);
    const auto head_at = static_cast<uint64_t>(head - reinterpret_cast<char *>(block.data()));
    ASSERT_LE(head_at + 16, bytes);
    const uint64_t empty = 0;
    memcpy(head + 8, &empty, sizeof empty);
    // The image copied into a buffer that ends right after the segmenter's head.
    const uint64_t cut = head_at + 16;
    auto *moved = static_cast<char *>(aligned_alloc(8, (cut + 7) / 8 * 8));
    memcpy(moved, block.data(), cut);
    qv_test::ErrorRecorder errors;
    const image_extent extent = image_extent_of(moved, cut, reinterpret_cast<uintptr_t>(block.data()), nullptr);
    EXPECT_EQ(offset_pointers_u_htagger(reinterpret_cast<const u_htagger *>(moved), &extent), nullptr);
    // The segmenter's reader found no body: the other parts relocated.
    ASSERT_EQ(errors.count(), 2u);
    EXPECT_EQ(qv_test::ErrorRecorder::raised()[0].text, "Truncated tokenizer file.\n");
    EXPECT_EQ(errors.last(), "memory image: corrupt image\n");
    free(moved);
    rm_u_htagger(t, 0);
}

// The dictionary tagger and the syntax alphabet have no image: such a tagger is refused
// with a message instead of an image that would lose them.
TEST_F(UHtaggerTest, ATaggerWhosePartsHaveNoImageIsRefused)
{
    qv_test::ErrorRecorder errors;
    for (int32_t mode : {U_HTAGGER_MODE_KOREAN, U_HTAGGER_MODE_THAI}) {
        u_htagger *t = member_tagger(mode);
        EXPECT_EQ(mem_u_htagger(t), 0u);
        EXPECT_EQ(errors.last(), "The tagger has no memory image\n");
        std::vector<uint64_t> block(64);
        EXPECT_EQ(serialize_u_htagger(block.data(), t), 0u);
        rm_u_htagger(t, 0);
    }
    u_htagger *t = mode0_tagger(U_SEGMENTER_CHINESE);
    u_tokenizer_o *segmenter = t->utkzo;
    segmenter->slots.write = nullptr;   // a segmenter kind that cannot be carried
    EXPECT_EQ(mem_u_htagger(t), 0u);
    EXPECT_EQ(errors.last(), "The tagger has no memory image\n");
    rm_u_htagger(t, 0);
}

TEST_F(UHtaggerTest, TheImageWrittenToAFileRelocatesFromItsOffsets)
{
    qv_test::ErrorRecorder errors;
    u_htagger *t = mode0_tagger(U_SEGMENTER_CHINESE, {"/N//N/"});
    FILE *file = tmpfile();
    ASSERT_NE(file, nullptr);
    const uint64_t bytes = serialize_to_file_u_htagger(file, t);
    ASSERT_EQ(bytes, mem_u_htagger(t));
    rewind(file);
    std::vector<uint64_t> block(bytes / 8 + 1);
    ASSERT_EQ(fread(block.data(), 1, bytes, file), bytes);
    p_fclose(file);
    const image_extent extent = image_extent_of(block.data(), bytes, 0, nullptr);
    u_htagger *copy = offset_pointers_u_htagger(reinterpret_cast<const u_htagger *>(block.data()), &extent);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(answers(copy, "我读了书"), answers(t, "我读了书"));
    rm_offset_u_htagger(copy, nullptr);
    rm_u_htagger(t, 0);
}

}   // namespace
