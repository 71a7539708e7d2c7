// White-space speller images: the image built in memory and the one written to a file agree,
// a speller rebuilt elsewhere (from the heap, from a region, over a read-only mapping)
// answers like the original, absent parts take no room, and damaged images are refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "qvfs/core/fso.h"
#include "qvfs/repr/at_dir_13.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvtest/qv_test_support.h"
#include "zedaziz/cspeller/cspeller.h"
#include "zedaziz/tests/cspeller_test_support.h"

using cspeller_test::answers_of;
using cspeller_test::kWords;
using cspeller_test::speller_of;

namespace {

// Each test gets its own speller, built from kWords with a reversed list and without an extra
// automaton, so a test may change or share its parts without touching the next one.
class CspellerImageTest : public testing::Test {
  protected:
    void SetUp() override
    {
        c = speller_of(kWords);
        ASSERT_NE(c, nullptr);
    }
    void TearDown() override { rm_cspeller(c, 0); }
    cspeller *c = nullptr;
};

// The image as a file written at offset 0 holds it (places are offsets).
std::string file_image(const cspeller *c)
{
    // The size returned by the writer is checked against mem_cspeller on each call, so a test that
    // only wants the bytes still verifies the size forecast.
    return qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(serialize_to_file_cspeller(f, c), mem_cspeller(c)); });
}

std::string stored(const cspeller *c)
{
    return qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_cspeller(f, c), 1); });
}

// Gives the image as 64-bit words, so a test can read or overwrite a record field by index: word 1
// is the 8 bytes at offset 8, word 4 those at offset 32.
std::vector<uint64_t> words_of(const std::string &bytes)
{
    std::vector<uint64_t> words(bytes.size() / 8);
    memcpy(words.data(), bytes.data(), bytes.size());
    return words;
}

}  // namespace

TEST_F(CspellerImageTest, TheImageInMemoryAndTheFileImageAreTheSame)
{
    const uint64_t size = mem_cspeller(c);
    ASSERT_GT(size, sizeof(cspeller));
    EXPECT_EQ(size % 8, 0u);
    const std::string file = file_image(c);
    EXPECT_EQ(file.size(), size);
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both binary images into the log.
    EXPECT_TRUE(qv_test::buffer_image_as_offsets(c, mem_cspeller, serialize_cspeller) == file);
    // The parts follow the record in their order.
    const std::vector<uint64_t> words = words_of(file);
    EXPECT_EQ(words[1], sizeof(cspeller));   // the word list right after the 40-byte record
    // Words 1, 2 and 4 hold the offsets of the word list, the transducer and the reversed list,
    // which must rise in that order; word 3 is the extra automaton's and stays 0 here.
    EXPECT_LT(words[1], words[2]);
    EXPECT_EQ(words[3], 0u);                 // no extra automaton
    EXPECT_LT(words[2], words[4]);
}

TEST_F(CspellerImageTest, AbsentPartsTakeNoRoom)
{
    cspeller *plain = speller_of(kWords, false);
    ASSERT_NE(plain, nullptr);
    // The two spellers differ only by the reversed list, so the difference in size must be exactly
    // that part's room as amem_size gives it.
    EXPECT_EQ(mem_cspeller(c) - mem_cspeller(plain), amem_size(mem_at_dir_13(c->reversed)));
    const std::vector<uint64_t> words = words_of(file_image(plain));
    EXPECT_EQ(words[3], 0u);
    EXPECT_EQ(words[4], 0u);
    rm_cspeller(plain, 0);
}

TEST_F(CspellerImageTest, AnImageMovedElsewhereAnswersAlike)
{
    const std::string want = answers_of(c);
    const uint64_t size = mem_cspeller(c);
    auto *built = new std::vector<uint64_t>(size / 8, 0);
    ASSERT_EQ(serialize_cspeller(built->data(), c), size);
    std::vector<uint64_t> moved(*built);
    // The extent ties the place where the image was built to the place where it now lies; pointers
    // stored in the image still name the first place and are moved by it.
    const image_extent extent = qv_test::extent_between(built->data(), moved.data(), size);
    delete built;   // nothing of the rebuilt speller may point into the place it was built at
    // Both rounds rebuild from the same moved buffer, so the second one also shows that the first
    // left the image usable.
    for (bool with_region : {false, true}) {
        SCOPED_TRACE(with_region ? "region" : "heap");
        plmr *region = with_region ? init_plmr(65536) : nullptr;
        cspeller *r = offset_pointers_cspeller_with_plmr(reinterpret_cast<const cspeller *>(moved.data()), &extent,
                                                         region);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->owner, -1);
        EXPECT_NE(r->reversed, nullptr);
        EXPECT_EQ(answers_of(r), want);
        // A rebuilt speller stores as the original does.
        EXPECT_TRUE(stored(r) == stored(c));
        // The release has to match the place of the rebuilt speller: one made in a region goes
        // through rm_offset_cspeller, and the region itself is freed only after it.
        if (with_region) {
            rm_offset_cspeller(r, region);
            free_plmr(region);
        } else {
            rm_cspeller(r, 0);
        }
    }
}

TEST_F(CspellerImageTest, AFileImageMappedReadOnlyAnswersAlike)
{
    // The transducer doubles as the extra automaton and the reversed list is left out, the
    // opposite of the fixture's mix of optional parts. Answers are therefore compared with
    // with_extra and not with c, which can split words.
    cspeller *with_extra = build_cspeller(c->words, c->insertion, c->insertion, nullptr);
    ASSERT_NE(with_extra, nullptr);
    const std::string file = file_image(with_extra);
    qv_test::ReadOnlyMapping mapping(file.data(), file.size());
    ASSERT_NE(mapping.address, nullptr);
    // A file image holds offsets from 0, so the address it was built at is given as null.
    const image_extent extent = qv_test::extent_between(nullptr, mapping.address, file.size());
    // The pages are read-only: a rebuild or an answer that wrote into the image would fault here.
    cspeller *r = offset_pointers_cspeller(reinterpret_cast<const cspeller *>(mapping.address), &extent);
    ASSERT_NE(r, nullptr);
    EXPECT_NE(r->extra, nullptr);
    EXPECT_EQ(r->reversed, nullptr);
    EXPECT_EQ(answers_of(r), answers_of(with_extra));
    rm_cspeller(r, 0);
    rm_cspeller(with_extra, 0);
}

TEST_F(CspellerImageTest, DamagedImagesAreRefusedOrSafe)
{
    const std::string image = file_image(c);
    qv_test::ErrorRecorder errors;
    int refused = 0;
    qv_test::for_each_damaged_image(image, [&](const void *copy, const image_extent &extent, bool cut) {
        // Errors are cleared for each copy, so that the count checked after a refusal belongs to
        // this copy alone.
        errors.raised().clear();
        cspeller *r = offset_pointers_cspeller(static_cast<const cspeller *>(copy), &extent);
        if (r == nullptr) {
            EXPECT_GT(errors.count(), 0u) << "refused without an error";
            refused++;
            return;
        }
        // A shortened image must be refused. Other damage may go unnoticed, and then the speller
        // has to survive being queried and released.
        EXPECT_FALSE(cut) << "a cut image relocated";
        (void)answers_of(r);   // whatever it answers, it stays within its tables
        rm_cspeller(r, 0);
    });
    // Guards against a loop that passes because no damaged image was ever refused.
    EXPECT_GT(refused, 0);
}

TEST_F(CspellerImageTest, AnImageWithoutWordListOrTransducerIsCorrupt)
{
    // Word 1 places the word list and word 2 the transducer. An offset of 0 means an absent part,
    // which is accepted for words 3 and 4 but not for these two.
    for (size_t word : {1u, 2u}) {
        std::vector<uint64_t> words = words_of(file_image(c));
        words[word] = 0;
        qv_test::ErrorRecorder errors;
        const image_extent extent = qv_test::extent_between(nullptr, words.data(), words.size() * 8);
        EXPECT_EQ(offset_pointers_cspeller(reinterpret_cast<const cspeller *>(words.data()), &extent), nullptr);
        EXPECT_EQ(errors.last(), "memory image: corrupt image\n");
    }
}

TEST_F(CspellerImageTest, RebuildingSurvivesEveryFailedAllocation)
{
    const std::string file = file_image(c);
    const std::vector<uint64_t> words = words_of(file);
    const image_extent extent = qv_test::extent_between(nullptr, words.data(), file.size());
    // The image and its extent are made before the loop, so the failing allocations fall on the
    // rebuild; a rebuild that succeeds hands its speller to the second function for release.
    qv_test::run_fault_loop(
        [&] { return offset_pointers_cspeller(reinterpret_cast<const cspeller *>(words.data()), &extent); },
        [](cspeller *r) { rm_cspeller(r, 0); }, 500);
}
