// The Vietnamese segmenter's memory images: built in memory or written straight to a file,
// moved to another address and relocated there, they segment and tag as the tokenizer they
// came from; damaged images are refused or answer safely.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qvcjk/qvcjk_kinds.h"
#include "qvcjk/tests/vietnamese_support.h"
#include "qvcjk/vietnamese/vietnamese_tkzo_image.h"
#include "qvstd/dl_tab.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvtest/qv_test_support.h"

namespace {

using words = std::vector<std::string>;

class VietnameseTkzoImage : public testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_EQ(register_qvcjk_kinds(), 1); }
    void SetUp() override
    {
        tkzo_ = vietnamese_support::tkzo_of(
            {{"học sinh", "N"}, {" ", "SP"}, {"đi", "V"}, {"abcdef", "3/3|N/V"}, {"ab", "X"}, {"gh", "1/1|N/Q"}},
            {"N", "V"});
        ASSERT_NE(tkzo_, nullptr);
    }
    void TearDown() override { rm_vietnamese_tkzo(tkzo_, 0); }

    vietnamese_tkzo *tkzo_ = nullptr;
};

const char *const kTexts[] = {"học sinh đi học. abcdef gh", "ab xyz abcdefab", "", "đi! đi. học sinh"};

// Every word of the text as "first-last:info" (info "-" for none).
words words_of(const vietnamese_tkzo *t, const std::string &text)
{
    vietnamese_token_data *d = init_vietnamese_token_data();
    const uint32_t n = segment_vietnamese_tkzo(t, d, text.c_str(), text.size());
    words out;
    for (uint32_t k = 0; k < n; k++) {
        const char *info = get_info_vietnamese_tkzo(t, static_cast<uint32_t>(get_at_dl_tab(d->infos, k)));
        out.push_back(std::to_string(get_at_dl_tab(d->firsts, k)) + "-" + std::to_string(get_at_dl_tab(d->lasts, k)) +
                      ":" + (info != nullptr ? info : "-"));
    }
    free_vietnamese_token_data(d);
    return out;
}

void expect_same_answers(const vietnamese_tkzo *expected, const vietnamese_tkzo *got)
{
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->owner, -1);
    EXPECT_EQ(got->nb_infos, expected->nb_infos);
    for (const char *text : kTexts) {
        SCOPED_TRACE(text);
        EXPECT_EQ(words_of(got, text), words_of(expected, text));
    }
}

const vietnamese_tkzo *as_record(const void *at)
{
    return static_cast<const vietnamese_tkzo *>(at);
}

TEST_F(VietnameseTkzoImage, TheMemoryImageIsTheFileImage)
{
    const uint64_t bytes = mem_vietnamese_tkzo(tkzo_);
    ASSERT_GT(bytes, sizeof(vietnamese_tkzo));
    ASSERT_EQ(bytes % 8, 0u);
    std::vector<uint64_t> first(bytes / 8, 0), second(bytes / 8, 0);
    ASSERT_EQ(serialize_vietnamese_tkzo(first.data(), tkzo_), bytes);
    ASSERT_EQ(serialize_vietnamese_tkzo(second.data(), tkzo_), bytes);
    ASSERT_TRUE(pointers_to_file_form_image(first.data(), second.data(), bytes / 8, 0));

    const std::string written = qv_test::run_file_write_failure_loop(
        [&](FILE *f) { return serialize_to_file_vietnamese_tkzo(f, tkzo_) == bytes; }, 64);
    ASSERT_EQ(written.size(), bytes);
    EXPECT_EQ(std::memcmp(written.data(), first.data(), bytes), 0);
}

TEST_F(VietnameseTkzoImage, AMovedImageSegmentsAsTheTokenizer)
{
    const uint64_t bytes = mem_vietnamese_tkzo(tkzo_);
    auto *built = new std::vector<uint64_t>(bytes / 8, 0);
    ASSERT_EQ(serialize_vietnamese_tkzo(built->data(), tkzo_), bytes);
    std::vector<uint64_t> moved(*built);
    const auto built_at = reinterpret_cast<uintptr_t>(built->data());
    delete built;   // nothing may still point at the place it was built in

    const image_extent extent = image_extent_of(moved.data(), bytes, built_at, nullptr);
    vietnamese_tkzo *heap = offset_pointers_vietnamese_tkzo(as_record(moved.data()), &extent);
    expect_same_answers(tkzo_, heap);
    rm_vietnamese_tkzo(heap, -1);

    plmr *region = init_plmr(65536);
    vietnamese_tkzo *pooled = offset_pointers_vietnamese_tkzo_with_plmr(as_record(moved.data()), &extent, region);
    expect_same_answers(tkzo_, pooled);
    rm_vietnamese_tkzo(pooled, -1);   // its parts go with the region
    free_plmr(region);

    // Written straight to a file and mapped: places are file offsets.
    FILE *file = tmpfile();
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(serialize_to_file_vietnamese_tkzo(file, tkzo_), bytes);
    qv_test::ReadOnlyMapping mapping(file);
    fclose(file);
    ASSERT_NE(mapping.address, nullptr);
    const image_extent file_extent = image_extent_of(mapping.address, mapping.length, 0, "tokenizer image");
    vietnamese_tkzo *mapped = offset_pointers_vietnamese_tkzo(as_record(mapping.address), &file_extent);
    expect_same_answers(tkzo_, mapped);
    rm_vietnamese_tkzo(mapped, -1);
}

TEST_F(VietnameseTkzoImage, DamagedImagesAreRefusedOrAnswerSafely)
{
    const uint64_t bytes = mem_vietnamese_tkzo(tkzo_);
    std::vector<uint64_t> image(bytes / 8, 0);
    ASSERT_EQ(serialize_vietnamese_tkzo(image.data(), tkzo_), bytes);
    const auto built_at = reinterpret_cast<uintptr_t>(image.data());

    {
        qv_test::ErrorRecorder errors;
        // The stored info table, last, is never read: cuts into the automaton or the strings.
        for (uint64_t cut : {uint64_t{0}, uint64_t{8}, sizeof(vietnamese_tkzo), sizeof(vietnamese_tkzo) + 8, bytes / 2}) {
            SCOPED_TRACE(cut);
            const image_extent extent = image_extent_of(image.data(), cut, built_at, nullptr);
            EXPECT_EQ(offset_pointers_vietnamese_tkzo(as_record(image.data()), &extent), nullptr);
        }
        EXPECT_TRUE(errors.any_contains("corrupt image"));
    }

    // Each word flipped in turn: refused, or a tokenizer that segments without fault.
    const image_extent extent = image_extent_of(image.data(), bytes, built_at, nullptr);
    for (uint64_t w = 0; w < bytes / 8; w++) {
        SCOPED_TRACE(w);
        qv_test::ErrorRecorder errors;
        const uint64_t kept = image[w];
        image[w] = ~kept;
        vietnamese_tkzo *t = offset_pointers_vietnamese_tkzo(as_record(image.data()), &extent);
        if (t != nullptr) {
            for (const char *text : kTexts)
                words_of(t, text);
            rm_vietnamese_tkzo(t, -1);
        }
        image[w] = kept;
    }

    // The stored info table is never trusted: the one made over the strings answers.
    std::vector<uint64_t> moved(image);
    auto *record = reinterpret_cast<vietnamese_tkzo *>(moved.data());
    record->info_table = reinterpret_cast<hash_string *>(uintptr_t{8});
    const image_extent moved_extent = image_extent_of(moved.data(), bytes, built_at, nullptr);
    vietnamese_tkzo *t = offset_pointers_vietnamese_tkzo(as_record(moved.data()), &moved_extent);
    expect_same_answers(tkzo_, t);
    rm_vietnamese_tkzo(t, -1);
}

}  // namespace
