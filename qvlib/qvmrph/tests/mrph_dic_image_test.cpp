// Tests of compiled-dictionary memory images: copies rebuilt at another address (heap and
// region), the direct file form and its refusal for alphabets, writes that fail, and cut
// or damaged images refused at relocation.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qvcl/qvcl_kinds.h"
#include "qvfs/alph/alph_dispatch.h"
#include "qvmrph/mrph_dic/mrph_dic.h"
#include "qvmrph/mrph_dic/mrph_dic_image.h"
#include "qvmrph/tests/mrph_dic_test_support.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"

namespace {

using mrph_dic_test::display_text;
using mrph_dic_test::hand_dic;
using mrph_dic_test::make_mrph_dic;
using qv_test::ErrorRecorder;

class MrphDicImage : public testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_EQ(register_qvcl_kinds(), 1); }

    // The dictionaries the tests image: the hand one with alphabet and weights, the same read
    // back from its stream (with an integer alphabet), and one without alphabet or weights.
    void SetUp() override
    {
        dics_.push_back(make_mrph_dic(h_, true, true));
        dics_.push_back(qv_test::read_from_bytes(mrph_dic_test::golden_bytes(h_, 3, true, true),
                                                 [](FILE *f) { return read_mrph_dic(f); }));
        dics_.push_back(make_mrph_dic(h_, false, false));
        for (const mrph_dic *md : dics_)
            ASSERT_NE(md, nullptr);
        ASSERT_NE(dics_[1]->int_alph, nullptr);
    }
    void TearDown() override
    {
        for (mrph_dic *md : dics_)
            rm_mrph_dic(md, 0);
    }

    // copy, rebuilt over an image, answers as md: same arrays, same dump, alphabets that
    // give the same strings; its arrays lie in the image.
    static void expect_alike(const mrph_dic *md, const mrph_dic *copy, const char *image, uint64_t size)
    {
        ASSERT_NE(copy, nullptr);
        mrph_dic_test::expect_same_arrays(md, copy);
        EXPECT_EQ(copy->owner, -1);
        EXPECT_EQ(display_text(copy, MRPH_DIC_NONE), display_text(md, MRPH_DIC_NONE));
        EXPECT_EQ(copy->alph != nullptr, md->alph != nullptr);
        if (copy->alph != nullptr) {
            EXPECT_EQ(inString_alph_o(copy->alph, "<<can0>>", nullptr), inString_alph_o(md->alph, "<<can0>>", nullptr));
        }
        EXPECT_EQ(copy->int_alph != nullptr, md->int_alph != nullptr);
        const char *trans = reinterpret_cast<const char *>(copy->trans);
        EXPECT_GE(trans, image);
        EXPECT_LT(trans, image + size);
    }

    hand_dic h_;
    std::vector<mrph_dic *> dics_;
};

TEST_F(MrphDicImage, CopyRebuiltAtAnotherAddressAnswersAlike)
{
    for (const mrph_dic *md : dics_) {
        const uint64_t size = mem_mrph_dic(md);
        ASSERT_GT(size, 0u);
        ASSERT_EQ(size % 8, 0u);
        const uint64_t words = size / 8;
        std::vector<uint64_t> arena(3 * words);
        char *middle = reinterpret_cast<char *>(arena.data() + words);
        ASSERT_EQ(serialize_mrph_dic(middle, md), size);
        for (char *to : {reinterpret_cast<char *>(arena.data()), middle + size}) {
            SCOPED_TRACE(to < middle ? "lower" : "higher");
            memmove(to, middle, size);
            std::memset(middle, 0xA5, size);   // nothing may still be read where it was built
            const image_extent extent = image_extent_of(to, size, reinterpret_cast<uintptr_t>(middle), nullptr);
            const auto *image = reinterpret_cast<const mrph_dic *>(to);
            mrph_dic *heap = offset_pointers_mrph_dic(image, &extent);
            expect_alike(md, heap, to, size);
            rm_offset_mrph_dic(heap, nullptr);
            plmr *region = init_plmr(4096);
            mrph_dic *pooled = offset_pointers_mrph_dic_with_plmr(image, &extent, region);
            expect_alike(md, pooled, to, size);
            rm_offset_mrph_dic(pooled, region);
            free_plmr(region);
            memmove(middle, to, size);
        }
    }
}

// Without alphabets the image goes straight to a file, pointers as file offsets, and the
// mapped file rebuilds the same dictionary.
TEST_F(MrphDicImage, DirectFileFormMapsBack)
{
    const mrph_dic *md = dics_[2];
    const uint64_t size = mem_mrph_dic(md);
    FILE *file = tmpfile();
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(serialize_to_file_mrph_dic(file, md), size);
    qv_test::ReadOnlyMapping mapping(file);
    fclose(file);
    ASSERT_EQ(mapping.length, size);
    const image_extent extent = image_extent_of(mapping.address, size, 0, "direct.img");
    mrph_dic *mapped = offset_pointers_mrph_dic(reinterpret_cast<const mrph_dic *>(mapping.address), &extent);
    expect_alike(md, mapped, mapping.address, size);
    rm_offset_mrph_dic(mapped, nullptr);

    const std::string written =
        qv_test::run_file_write_failure_loop([&](FILE *f) { return serialize_to_file_mrph_dic(f, md) != 0; });
    EXPECT_EQ(written.size(), size);
}

// An alphabet has no file-image writer: the direct writer is refused before any byte, and
// the path form leaves no file behind.
TEST_F(MrphDicImage, DirectFileFormOfAnAlphabetIsRefusedCleanly)
{
    qv_test::ScratchDir dir;
    mrph_dic *only_int = make_mrph_dic(h_, false, false);
    only_int->int_alph = init_alph_o_from_type(ALPH_INT);
    for (const mrph_dic *md : {static_cast<const mrph_dic *>(dics_[0]), static_cast<const mrph_dic *>(only_int)}) {
        ErrorRecorder errors;
        EXPECT_EQ(qv_test::bytes_written_by([&](FILE *f) { return serialize_to_file_mrph_dic(f, md) == 0; }), "");
        EXPECT_EQ(errors.last(), "NOT IMPLEMENTED");
        const std::string path = dir.path() + "/dic.img";
        EXPECT_EQ(create_mmapfile_direct_mrph_dic(md, path.c_str()), 0);
        EXPECT_FALSE(qv_test::exists(path));
    }
    rm_mrph_dic(only_int, 0);
    ErrorRecorder errors;
    const std::string nowhere = dir.path() + "/no/such.img";
    EXPECT_EQ(create_mmapfile_direct_mrph_dic(dics_[2], nowhere.c_str()), 0);
    EXPECT_EQ(errors.last(), nowhere + ": cannot open file for writing\n");
    const std::string good = dir.path() + "/good.img";
    EXPECT_EQ(create_mmapfile_direct_mrph_dic(dics_[2], good.c_str()), 1);
    EXPECT_EQ(qv_test::bytes_of_file<std::string>(good).size(), mem_mrph_dic(dics_[2]));
}

// An image cut short anywhere, or one whose stored index leaves its array, is refused with
// the corruption error at relocation.
TEST_F(MrphDicImage, CutOrDamagedImagesAreRefused)
{
    const mrph_dic *md = dics_[0];
    const uint64_t size = mem_mrph_dic(md);
    std::vector<uint64_t> block(size / 8);
    ASSERT_EQ(serialize_mrph_dic(block.data(), md), size);
    const auto built = reinterpret_cast<uintptr_t>(block.data());
    for (uint64_t n = 0; n < size; n += 4) {
        ErrorRecorder errors;
        const image_extent extent = image_extent_of(block.data(), n, built, "cut.img");
        EXPECT_EQ(offset_pointers_mrph_dic(reinterpret_cast<const mrph_dic *>(block.data()), &extent), nullptr) << n;
        EXPECT_EQ(errors.last(), "cut.img: corrupt image\n") << n;
    }
    auto *image = reinterpret_cast<mrph_dic *>(block.data());
    const auto trans_at = reinterpret_cast<uintptr_t>(image->trans) - built;
    const struct {
        uint64_t at;   // byte offset in the image
        uint32_t value;
        const char *what;
    } cases[] = {
        {trans_at + 4, 9, "target past the code's states"},
        {offsetof(mrph_dic, n_trans), 1000, "more transitions than the image holds"},
        {offsetof(mrph_dic, n_trans), 3, "a code past the transitions"},
        {offsetof(mrph_dic, n_codes), 3, "a code past the arrays"},
    };
    for (const auto &c : cases) {
        std::vector<uint64_t> damaged = block;
        std::memcpy(reinterpret_cast<char *>(damaged.data()) + c.at, &c.value, 4);
        ErrorRecorder errors;
        // The stored pointers name the first block: relocation moves them to the copy.
        const image_extent extent = image_extent_of(damaged.data(), size, built, "bad.img");
        EXPECT_EQ(offset_pointers_mrph_dic(reinterpret_cast<const mrph_dic *>(damaged.data()), &extent), nullptr)
            << c.what;
        EXPECT_EQ(errors.last(), "bad.img: corrupt image\n") << c.what;
    }
}

}  // namespace
