// Word dictionary images: sizes, copies relocated at another address, the direct file
// writer and its refusals, and damaged images.
#include "qvmrph/wdic/wdic_image.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstring>
#include <string>
#include <vector>

#include "qvfs/algo/fso_membership.h"
#include "qvfs/core/fso_image.h"
#include "qvmrph/mdic/mdic_serialized.h"
#include "qvmrph/mrph_dic/mrph_dic_image.h"
#include "qvmrph/tests/wdic_test_support.h"
#include "qvmrph/wdic/wdic.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

using wdic_test::display_of;
using wdic_test::make_wdic;

// Headers rebuilt over an image answer as the record did.
void expect_alike(const wdic *copy, const wdic *w)
{
    ASSERT_NE(copy, nullptr);
    // Both ways of rebuilding, on the heap and in a region, must mark the copy with owner -1; such
    // copies go back through rm_offset_wdic, while the source record goes through rm_wdic.
    EXPECT_EQ(copy->owner, -1);
    EXPECT_EQ(copy->count, w->count);
    EXPECT_EQ(display_of(copy), display_of(w));
    for (const char *word : {"cat", "walks", "dog", ""})
        EXPECT_EQ(isin_asword_det_fso(copy->words, word), isin_asword_det_fso(w->words, word)) << word;
    // Presence is compared before either part is used, so a part the source lacks must come back
    // as null in the copy, and the blocks below are then skipped.
    EXPECT_EQ(copy->tokenizer != nullptr, w->tokenizer != nullptr);
    EXPECT_EQ(copy->mdic != nullptr, w->mdic != nullptr);
    if (copy->mdic != nullptr) {
        EXPECT_EQ(isin_asword_det_fso(copy->mdic->words, "walks"), 2u);
        EXPECT_STREQ(code_text_morpho_dic(copy->mdic->codes, 2), code_text_morpho_dic(w->mdic->codes, 2));
    }
    if (copy->tokenizer != nullptr) {
        EXPECT_EQ(copy->tokenizer->kind, w->tokenizer->kind);
    }
}

TEST(WdicImage, TheRecordIsLaidAsDeclared)
{
    wdic *w = make_wdic(true);
    // A count other than zero shows that the field reaches the image; it is set back to 0 before
    // rm_wdic, since a use still counted would keep the dictionary from being freed.
    w->count = 4;
    const uint64_t size = mem_wdic(w);
    // Words of 8 bytes give the block its alignment, and the extra one covers a remainder: a size
    // of 50 gives 7 words, 56 bytes.
    std::vector<uint64_t> block(size / 8 + 1);
    ASSERT_EQ(serialize_wdic(block.data(), w), size);
    // The parts follow the 48-byte record, each taking its padded size, so the total has no room
    // for anything else; morpho_dic adds nothing and stays null.
    EXPECT_EQ(size, 48 + amem_size(mem_mrph_dic(w->mrph_dic)) + amem_size(mem_fsobject(w->words)) +
                        amem_size(mem_tokenizer_o(w->tokenizer)) + amem_size(mem_mdic(w->mdic)));
    const auto *record = reinterpret_cast<const wdic *>(block.data());
    const auto base = reinterpret_cast<uintptr_t>(block.data());
    EXPECT_EQ(record->count, 4);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(record->mrph_dic), base + 48);
    EXPECT_EQ(record->morpho_dic, nullptr);
    for (const void *part : {static_cast<const void *>(record->words), static_cast<const void *>(record->tokenizer),
                             static_cast<const void *>(record->mdic)}) {
        // The subtraction is unsigned: a part placed before the block wraps to a huge offset and
        // fails the bound below as well.
        EXPECT_EQ((reinterpret_cast<uintptr_t>(part) - base) % 8, 0u);
        EXPECT_LT(reinterpret_cast<uintptr_t>(part) - base, size);
    }
    w->count = 0;
    rm_wdic(w, 0);
}

TEST(WdicImage, ACopyElsewhereAnswersAlikeFromTheHeapAndFromARegion)
{
    for (bool full : {true, false}) {
        SCOPED_TRACE(full ? "full" : "bare");
        wdic *w = make_wdic(full);
        const uint64_t size = mem_wdic(w);
        ASSERT_GT(size, 0u);
        std::vector<uint64_t> built(size / 8 + 1), moved(size / 8 + 1);
        ASSERT_EQ(serialize_wdic(built.data(), w), size);
        memcpy(moved.data(), built.data(), size);
        built.assign(built.size(), 0);   // nothing may still be read where it was built
        // The pointers in the moved bytes still hold addresses inside the first block, so the
        // extent is given that block's address: a part written at built + 48 is looked for at
        // moved + 48. Refilling the vector at its own size left its address unchanged.
        const image_extent extent =
            image_extent_of(moved.data(), size, reinterpret_cast<uintptr_t>(built.data()), nullptr);
        const auto *image = reinterpret_cast<const wdic *>(moved.data());
        wdic *heap = offset_pointers_wdic(image, &extent);
        expect_alike(heap, w);
        rm_offset_wdic(heap, nullptr);
        plmr *region = init_plmr(4096);
        wdic *pooled = offset_pointers_wdic_with_plmr(image, &extent, region);
        expect_alike(pooled, w);
        // The release names the region the headers were taken from, and comes before the region
        // itself is freed; the heap copy above passes null instead.
        rm_offset_wdic(pooled, region);
        free_plmr(region);
        rm_wdic(w, 0);
    }
}

TEST(WdicImage, ACutOrForgedImageIsRefused)
{
    wdic *w = make_wdic(true);
    const uint64_t size = mem_wdic(w);
    std::vector<uint64_t> block(size / 8 + 1);
    ASSERT_EQ(serialize_wdic(block.data(), w), size);
    const auto built = reinterpret_cast<uintptr_t>(block.data());
    const auto *image = reinterpret_cast<const wdic *>(block.data());
    qv_test::ErrorRecorder errors;
    // The bytes past each cut are still intact in the block, so only the length in the extent can
    // cause the refusal. The cuts run from 0, an image without even its record, up to the last
    // multiple of 8 below the size.
    for (uint64_t cut = 0; cut < size; cut += 8) {
        const image_extent extent = image_extent_of(block.data(), cut, built, nullptr);
        wdic *copy = offset_pointers_wdic(image, &extent);
        EXPECT_EQ(copy, nullptr) << cut;
        // A failed expectation does not stop the loop, so a copy made against expectation is still
        // released here.
        rm_offset_wdic(copy, nullptr);
    }
    EXPECT_TRUE(errors.any_contains("corrupt image")) << errors.last();
    // A part's place pointing back into the record itself.
    std::vector<uint64_t> forged = block;
    auto *record = reinterpret_cast<wdic *>(forged.data());
    record->words = reinterpret_cast<fso *>(forged.data());
    const image_extent extent = image_extent_of(forged.data(), size, reinterpret_cast<uintptr_t>(forged.data()), nullptr);
    EXPECT_EQ(offset_pointers_wdic(record, &extent), nullptr);
    rm_wdic(w, 0);
}

TEST(WdicImage, TheDirectFileImageIsMappedAndAnAlphabetWithoutAFileWriterFailsCleanly)
{
    qv_test::ScratchDir dir;
    // Labels without an alphabet: every part has a file writer.
    wdic *w = make_wdic(true, false);
    const std::string path = dir.path() + "/direct.img";
    ASSERT_EQ(create_mmapfile_direct_wdic(w, path.c_str()), 1);
    uint64_t length = 0;
    void *mapping = get_mmap_file(path.c_str(), &length);
    ASSERT_NE(mapping, nullptr);
    EXPECT_EQ(length, mem_wdic(w));
    // Built address 0: places in the direct file count from its start, so 48 means mapping + 48.
    const image_extent extent = image_extent_of(mapping, length, 0, path.c_str());
    wdic *mapped = offset_pointers_wdic(static_cast<const wdic *>(mapping), &extent);
    expect_alike(mapped, w);
    // The rebuilt headers read their data through the mapping, so they are released before it is
    // unmapped.
    rm_offset_wdic(mapped, nullptr);
    munmap(mapping, length);

    // Every failing write of the stream form is reported.
    const std::string file =
        qv_test::run_file_write_failure_loop([&](FILE *f) { return serialize_to_file_wdic(f, w) != 0; });
    // The stream form writes as many bytes as the mapped form, both equal to mem_wdic.
    EXPECT_EQ(file.size(), mem_wdic(w));
    rm_wdic(w, 0);

    wdic *with_alph = make_wdic(true, true);
    const std::string refused = dir.path() + "/refused.img";
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(create_mmapfile_direct_wdic(with_alph, refused.c_str()), 0);
    EXPECT_TRUE(errors.any_starts_with("NOT IMPLEMENTED")) << errors.last();
    EXPECT_EQ(fopen(refused.c_str(), "rb"), nullptr);   // the partial file is gone
    // This dictionary is refused with 0 even where the file can be opened, so the return value
    // alone cannot tell the two failures apart; the message checked next does.
    EXPECT_EQ(create_mmapfile_direct_wdic(with_alph, (dir.path() + "/no/such/dir.img").c_str()), 0);
    EXPECT_TRUE(errors.any_contains("cannot open file for writing")) << errors.last();
    rm_wdic(with_alph, 0);
}

}  // namespace
