// The thesaurus's memory image: built in one place, copied elsewhere and relocated there (from
// the heap or a region), or written to a file and mapped, it answers as the original did; a
// thesaurus over a text and index is refused by both writers and by the relocation.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/mman.h>
#include <vector>

#include "qvcl/classifier.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvtest/qv_test_support.h"
#include "qvthsrs/tests/thesaurus_test_support.h"
#include "qvthsrs/thesaurus.h"
#include "qvtkzo/case.h"

using thesaurus_test::answer;

namespace {

const char *const kWords[] = {"PEACE", "peace", "war", "\xC9T\xC9", "calm", "sky", "air", "absent", ""};

class ThesaurusImage : public ::testing::Test {
  protected:
    void SetUp() override
    {
        case_semantic *cs = thesaurus_test::lowering_case_semantic();
        ASSERT_NE(cs, nullptr);
        th_ = build_thesaurus(nullptr, 0, '|', 0, ';', 0, cs);   // its one holder
        for (const char *line : {"peace,piece,calm,quiet", "sky:air:heaven", "\xE9t\xE9,summer"})
            add_word_user_thesaurus(th_, line);
        add_word_remove_list_thesaurus(th_, "quiet");
        for (const char *word : {"piece", "calm", "air", "heaven", "sky", "summer"})
            add_word_restrict_output_list_thesaurus(th_, word);
        for (const char *word : kWords)
            want_.push_back(answer(word, th_));
    }
    void TearDown() override { rm_thesaurus(th_); }

    void expect_same_answers(const thesaurus *th) const
    {
        for (size_t i = 0; i < want_.size(); i++)
            EXPECT_EQ(answer(kWords[i], th), want_[i]) << kWords[i];
    }

    thesaurus *th_ = nullptr;
    std::vector<std::string> want_;
};

// The image built in one block, copied to another and relocated there after the first went.
thesaurus *moved_image(const thesaurus *th, std::vector<uint64_t> &moved, plmr *region)
{
    const uint64_t size = mem_thesaurus(th);
    auto *built = new std::vector<uint64_t>(size / 8 + 1, 0);
    EXPECT_EQ(serialize_thesaurus(built->data(), th), size);
    moved.assign(built->begin(), built->end());
    const image_extent extent =
        image_extent_of(moved.data(), size, reinterpret_cast<uint64_t>(built->data()), nullptr);
    delete built;
    return offset_pointers_thesaurus_with_plmr(reinterpret_cast<const thesaurus *>(moved.data()), &extent, region);
}

TEST_F(ThesaurusImage, AnImageRelocatedElsewhereAnswersLikeTheOriginal)
{
    EXPECT_EQ(want_[0], "2:piece,calm");   // lower-cased, filtered
    EXPECT_EQ(want_[5], "2:air,heaven");
    std::vector<uint64_t> moved;
    thesaurus *th = moved_image(th_, moved, nullptr);
    ASSERT_NE(th, nullptr);
    EXPECT_EQ(th->owner, THESAURUS_MAPPED_OWNER);
    expect_same_answers(th);
    rm_thesaurus(th);

    plmr *region = init_plmr(MMAP_IMAGE_REGION_BLOCK);
    th = moved_image(th_, moved, region);
    ASSERT_NE(th, nullptr);
    expect_same_answers(th);
    rm_thesaurus(th);
    free_plmr(region);
}

TEST_F(ThesaurusImage, AClassifierThesaurusImageAnswersAlike)
{
    qv_test::ScratchDir dir;
    thesaurus *th = init_thesaurus();
    th->cl = build_classifier_with_strings(dir.write("cl", "peace,piece,calm\n").c_str(), '/', ',', 0);
    ASSERT_NE(th->cl, nullptr);
    std::vector<uint64_t> moved;
    thesaurus *image = moved_image(th, moved, nullptr);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(answer("peace", image), "2:piece,calm");
    EXPECT_EQ(answer("war", image), "0:old");
    rm_thesaurus(image);
    rm_thesaurus(th);
}

TEST_F(ThesaurusImage, AFileImageMapsAndAnswersAlike)
{
    FILE *file = tmpfile();
    ASSERT_NE(file, nullptr);
    const uint64_t size = serialize_to_file_thesaurus(file, th_);
    EXPECT_EQ(size, mem_thesaurus(th_));
    fflush(file);
    void *map = mmap(nullptr, size, PROT_READ, MAP_SHARED, fileno(file), 0);
    ASSERT_NE(map, MAP_FAILED);
    const image_extent extent = image_extent_of(map, size, 0, "thesaurus image");
    thesaurus *th = offset_pointers_thesaurus(static_cast<const thesaurus *>(map), &extent);
    ASSERT_NE(th, nullptr);
    expect_same_answers(th);
    rm_thesaurus(th);

    // Cut images are refused, never followed.
    qv_test::ErrorRecorder errors;
    // The restrict-output list's buckets make the image large: every word up to past the
    // record, then about 200 cuts spread over the rest, the last word included.
    std::vector<uint64_t> cuts;
    for (uint64_t length = 0; length < 512 && length < size; length += 8)
        cuts.push_back(length);
    for (uint64_t length = 512; length < size; length += amem_size(size / 200))
        cuts.push_back(length);
    cuts.push_back(size - 8);
    for (uint64_t length : cuts) {
        const image_extent cut = image_extent_of(map, length, 0, "cut");
        thesaurus *partial = offset_pointers_thesaurus(static_cast<const thesaurus *>(map), &cut);
        EXPECT_EQ(partial, nullptr) << length;
        rm_thesaurus(partial);
    }
    munmap(map, size);
    fclose(file);
}

TEST_F(ThesaurusImage, ATextAndIndexIsRefusedRatherThanLost)
{
    thesaurus *th = build_thesaurus(thesaurus_test::plain_itext({{"w", "w|a;"}}), 0, '|', 0, ';', 16, nullptr);
    th->text_index->count = 1;
    add_word_user_thesaurus(th, "u,v");
    qv_test::ErrorRecorder errors;
    const uint64_t size = mem_thesaurus(th);
    std::vector<uint64_t> block(size / 8 + 1, 0);
    EXPECT_EQ(serialize_thesaurus(block.data(), th), 0u);
    EXPECT_EQ(errors.last(), "NOT IMPLEMENTED");
    FILE *file = tmpfile();
    EXPECT_EQ(serialize_to_file_thesaurus(file, th), 0u);
    EXPECT_EQ(errors.last(), "NOT IMPLEMENTED");
    fclose(file);

    // A holder that lays the refused image anyway gets an image that does not relocate.
    const image_extent extent = image_extent_of(block.data(), size, reinterpret_cast<uint64_t>(block.data()), nullptr);
    EXPECT_EQ(offset_pointers_thesaurus(reinterpret_cast<const thesaurus *>(block.data()), &extent), nullptr);
    EXPECT_EQ(errors.last(), "The image of a thesaurus holds no text and index.");
    rm_thesaurus(th);
}

}  // namespace
