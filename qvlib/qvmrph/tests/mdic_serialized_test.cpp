// Tests of dictionary memory images: copies relocated in both directions, mapped image files
// (built in memory and written directly), shared segments, refused automata without an
// image, and damaged images refused at relocation.
#include <gtest/gtest.h>

#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "qvcl/qvcl_kinds.h"
#include "qvfs/core/fso_image.h"
#include "qvmrph/mdic/mdic.h"
#include "qvmrph/mdic/mdic_lookup.h"
#include "qvmrph/mdic/mdic_serialized.h"
#include "qvmrph/tests/mdic_test_support.h"
#include "qvstd/d_string.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/shmem.h"
#include "qvtest/qv_test_support.h"

namespace {

using mdic_test::code_file;
using mdic_test::make_mdic;
using mdic_test::mdic_holder;
using mdic_test::word_codes;
using qv_test::ErrorRecorder;

// Each number picks a line of kCodes, counted from 1. "walked" has 2, so its code is
// "2:V.PAST,2:V.PTCP": two readings that each cut two letters and leave "walk". "went" has 4,
// which cuts all four letters and adds "go". A word added here needs a number that kCodes covers.
const word_codes kWords = {{"walk", 1}, {"walked", 2}, {"walks", 3}, {"went", 4}, {"x", 5}};
const std::vector<std::string> kCodes = {"0:V.INF", "2:V.PAST,2:V.PTCP", "1:V.PRES3,1:N.PL", "4go:V.PAST", "1a:N,1a:V,1b:N"};
// After the five stored words come the misses: "wal" stops inside a stored path, "walkz" leaves it
// after "walk", and the empty string takes no step at all. A copy has to agree on failures as well
// as on hits.
const char *const kProbes[] = {"walk", "walked", "walks", "went", "x", "wal", "walkz", ""};

// GoogleTest makes a new fixture object for each test, so md_ is rebuilt every time and no test
// sees what another did to it. It serves as the reference that relocated, mapped and shared views
// are compared with.
class MdicImage : public testing::Test {
  protected:
    void SetUp() override
    {
        // Runs before each test of the process, so the call has to go on returning 1 when the
        // kinds are already registered.
        ASSERT_EQ(register_qvcl_kinds(), 1);
        md_ = make_mdic(kWords, code_file(kCodes));
        ASSERT_NE(md_, nullptr);
    }
    void TearDown() override { rm_mdic(md_, 0); }

    // Every probe answers on copy as on the dictionary itself.
    void expect_answers_alike(const mdic *copy)
    {
        // A failed ASSERT returns from this helper only; the calling test carries on with its next
        // statement.
        ASSERT_NE(copy, nullptr);
        d_string *a = init_d_string(8), *b = init_d_string(8), *scratch = init_d_string(8);
        for (const char *word : kProbes) {
            // Return value and text are compared separately: a holds the reference's answer, b the
            // copy's, and both are reused from probe to probe.
            EXPECT_EQ(lookup_word_mdic(a, word, md_), lookup_word_mdic(b, word, copy)) << word;
            EXPECT_STREQ(get_buff_d_string(a), get_buff_d_string(b)) << word;
            EXPECT_EQ(get_can_mdic(a, word, md_, '|', scratch), get_can_mdic(b, word, copy, '|', scratch)) << word;
            EXPECT_STREQ(get_buff_d_string(a), get_buff_d_string(b)) << word;
        }
        // Heap, pooled, mapped and shared views all pass through here, so each of them has to
        // carry owner -1.
        EXPECT_EQ(copy->owner, -1);
        EXPECT_EQ(memcmp(copy->lower_table, md_->lower_table, 256), 0);
        free_d_string(a);
        free_d_string(b);
        free_d_string(scratch);
    }

    mdic *md_ = nullptr;
};

TEST_F(MdicImage, SizeIsTheBytesWrittenAndCoversOnlyWhatIsPresent)
{
    const uint64_t size = mem_mdic(md_);
    // 64-bit words give the block 8-byte alignment, and the extra word covers a remainder of size
    // / 8.
    std::vector<uint64_t> block(size / 8 + 1);
    EXPECT_EQ(serialize_mdic(block.data(), md_), size);
    // Header, automaton, code table and lower-case table only.
    EXPECT_EQ(size, amem_size(sizeof(mdic)) + amem_size(mem_fsobject(md_->words)) +
                        amem_size(mem_morpho_dic(md_->codes)) + 256);
    const mdic *image = reinterpret_cast<const mdic *>(block.data());
    // The image records the address it was written at. After a move, this is what tells how far
    // its inner pointers are off.
    EXPECT_EQ(image->image_self, reinterpret_cast<uintptr_t>(block.data()));
    // A table the dictionary lacks is a null pointer in the image and adds nothing to the size.
    EXPECT_EQ(image->split_table, nullptr);
    EXPECT_EQ(image->accent_table, nullptr);
    // The stream writer lays the same number of bytes.
    const std::string file = qv_test::bytes_written_by([&](FILE *f) { return serialize_to_file_mdic(f, md_); });
    EXPECT_EQ(file.size(), size);
}

TEST_F(MdicImage, CopyRelocatesInBothDirectionsAndAnswersAlike)
{
    const uint64_t size = mem_mdic(md_);
    // Three equal slots, with the image written into the middle one. For a size of 1000, a slot is
    // 126 words, so the middle starts at byte 1008 and the higher slot at 2016. Moving to slot 0
    // makes the address shift negative, moving to slot 2 makes it positive.
    std::vector<uint64_t> arena(3 * (size / 8 + 1));
    char *middle = reinterpret_cast<char *>(arena.data()) + 8 * (size / 8 + 1);
    ASSERT_EQ(serialize_mdic(middle, md_), size);
    for (char *to : {reinterpret_cast<char *>(arena.data()), middle + 8 * (size / 8 + 1)}) {
        SCOPED_TRACE(to < middle ? "lower" : "higher");
        memmove(to, middle, size);
        // The third argument chooses where the view is allocated: null for the heap, otherwise the
        // given region. rm_offset_mdic must get the same value, and the region is freed only after
        // the view is released.
        mdic *heap = deserialize_mdic(to, size, nullptr);
        expect_answers_alike(heap);
        rm_offset_mdic(heap, nullptr);
        plmr *region = init_plmr(4096);
        mdic *pooled = deserialize_mdic(to, size, region);
        expect_answers_alike(pooled);
        rm_offset_mdic(pooled, region);
        free_plmr(region);
        // Carries back the bytes as deserialize_mdic left them, so the second pass moves an image
        // that has already been through relocation.
        memmove(middle, to, size);
    }
}

TEST_F(MdicImage, ImageFilesAreMappedNotReparsed)
{
    qv_test::ScratchDir dir;
    const std::string built = dir.path() + "/built.img", direct = dir.path() + "/direct.img";
    uint64_t size = 0;
    ASSERT_EQ(create_mmapfile_mdic(md_, built.c_str(), &size), 1);
    EXPECT_EQ(size, mem_mdic(md_));
    ASSERT_EQ(create_mmapfile_direct_mdic(md_, direct.c_str()), 1);
    for (const std::string &path : {built, direct}) {
        SCOPED_TRACE(path);
        mdic *mapped = get_mmap_mdic(path.c_str());
        expect_answers_alike(mapped);
        ASSERT_NE(mapped->map_address, nullptr);
        // The code texts are read where the mapping holds them, not copied.
        const char *begin = static_cast<const char *>(mapped->map_address);
        // Checks by address: a copied text would lie outside the range from map_address to
        // map_address + map_length.
        EXPECT_GE(mapped->codes->texts, begin);
        EXPECT_LT(mapped->codes->texts, begin + mapped->map_length);
        EXPECT_GE(reinterpret_cast<const char *>(mapped->lower_table), begin);
        free_mmap_mdic(mapped);

        plmr *region = init_plmr(4096);
        mdic *pooled = get_mmap_mdic_with_plmr(path.c_str(), region);
        expect_answers_alike(pooled);
        free_mmap_mdic_with_plmr(pooled, region);
        free_plmr(region);
    }
    ErrorRecorder errors;
    EXPECT_EQ(get_mmap_mdic((dir.path() + "/none").c_str()), nullptr);
    EXPECT_EQ(errors.last(), dir.path() + "/none: cannot open file\n");
    // The directory "no" does not exist in the scratch directory, so the file cannot be created.
    // The size pointer may be null.
    EXPECT_EQ(create_mmapfile_mdic(md_, (dir.path() + "/no/such").c_str(), nullptr), 0);
    EXPECT_EQ(errors.last(), dir.path() + "/no/such: cannot open file for writing\n");
}

TEST_F(MdicImage, WritersReportEveryFailedWrite)
{
    const uint64_t size = mem_mdic(md_);
    // The loop returns the bytes of the write that finally succeeds, which is why their number can
    // be checked against the size of the whole image.
    const std::string built =
        qv_test::run_write_failure_loop([&](FILE *f) { return write_mmapfile_mdic(md_, f, nullptr) != 0; });
    EXPECT_EQ(built.size(), size);
    const std::string direct =
        qv_test::run_file_write_failure_loop([&](FILE *f) { return serialize_to_file_mdic(f, md_) != 0; });
    EXPECT_EQ(direct.size(), size);
    const std::string codes = qv_test::run_file_write_failure_loop(
        [&](FILE *f) { return serialize_to_file_morpho_dic(f, md_->codes) != 0; });
    EXPECT_EQ(codes.size(), mem_morpho_dic(md_->codes));
}

TEST_F(MdicImage, AutomatonWithoutAnImageFailsAndLeavesNoFile)
{
    mdic_holder plain(make_mdic(kWords, code_file(kCodes), mdic_test::words_kind::at_l13));
    ASSERT_NE(plain.md, nullptr);
    qv_test::ScratchDir dir;
    const std::string built = dir.path() + "/built.img", direct = dir.path() + "/direct.img";
    ErrorRecorder errors;
    // A size of 0 is how mem_mdic says that there is no image; both file writers have to turn that
    // into a result of 0.
    EXPECT_EQ(mem_mdic(plain.md), 0u);
    EXPECT_EQ(create_mmapfile_direct_mdic(plain.md, direct.c_str()), 0);
    EXPECT_TRUE(errors.any_contains("has no memory image"));
    // access fails when the path does not exist, so a nonzero result proves that no empty or
    // partial file stayed behind.
    EXPECT_NE(access(direct.c_str(), F_OK), 0);
    EXPECT_EQ(create_mmapfile_mdic(plain.md, built.c_str(), nullptr), 0);
    EXPECT_NE(access(built.c_str(), F_OK), 0);
}

TEST_F(MdicImage, SharedSegmentAttachesReadOnlyAndReleasesItsRegion)
{
    const int key = qv_test::fresh_segment_key(0x6D640000);
    uint64_t size = 0;
    void *segment = nullptr;
    {
        // The recorder lives only for this call, so the error of a refused segment is collected
        // here before the test decides to skip.
        ErrorRecorder errors;
        segment = share_mem_mdic(md_, key, &size);
    }
    if (segment == nullptr)
        GTEST_SKIP() << "shmget refused here: no System V shared memory for this user";
    // Size 0 and no IPC_CREAT: the call finds the existing segment and cannot make a new one by
    // mistake.
    const int id = shmget(key, 0, 0);
    ASSERT_GE(id, 0);
    shmid_ds status{};
    ASSERT_EQ(shmctl(id, IPC_STAT, &status), 0);
    // Only the owning user may read or write the segment; group and others get no bits.
    EXPECT_EQ(status.shm_perm.mode & 0777, 0600u);
    // Two clients in turn: each view's headers live in its own region and go with it.
    for (int client = 0; client < 2; client++) {
        mdic *shared = get_shmem_mdic(key, size);
        expect_answers_alike(shared);
        ASSERT_NE(shared->image_pool, nullptr);
        rm_client_shmem_mdic(shared);
    }
    // The creator's own attachment goes first. IPC_RMID then removes the key, and the system
    // destroys the segment once nobody is attached.
    qv_detach_shmem(segment);
    shmctl(id, IPC_RMID, nullptr);
}

TEST_F(MdicImage, DamagedImagesAreRefusedAtRelocation)
{
    const uint64_t size = mem_mdic(md_);
    // Sized without a spare word, so this relies on size being a multiple of 8.
    std::vector<uint64_t> good(size / 8);
    ASSERT_EQ(serialize_mdic(good.data(), md_), size);
    std::vector<uint64_t> work(good.size());
    // Every cut image is refused.
    for (uint64_t length = 0; length < size; length += 8) {
        memcpy(work.data(), good.data(), size);
        reinterpret_cast<mdic *>(work.data())->image_self = reinterpret_cast<uintptr_t>(work.data());
        ErrorRecorder errors;
        EXPECT_EQ(deserialize_mdic(work.data(), length, nullptr), nullptr) << length;
    }
    // A word of the image set to values pointing anywhere either relocates to a dictionary
    // that answers or is refused; never a read outside the image.
    const uint64_t values[] = {0, 1, 8, size, size - 8, ~uint64_t{0}, uint64_t{1} << 40};
    for (uint64_t word = 0; word < size / 8; word++) {
        for (uint64_t value : values) {
            memcpy(work.data(), good.data(), size);
            const uint64_t base = reinterpret_cast<uintptr_t>(work.data());
            // Values below size become addresses inside the block, so 0 gives base itself and not
            // a null pointer, and size - 8 gives the last word. The others, from size upwards, are
            // stored as plain numbers.
            work[word] = value < size ? base + value : value;
            if (word != offsetof(mdic, image_self) / 8)
                reinterpret_cast<mdic *>(work.data())->image_self = base;
            ErrorRecorder errors;
            mdic *back = deserialize_mdic(work.data(), size, nullptr);
            // Refusal is a correct outcome here. A dictionary that does come back must survive
            // every probe, whatever it answers.
            if (back == nullptr)
                continue;
            d_string *out = init_d_string(8);
            for (const char *probe : kProbes)
                lookup_word_mdic(out, probe, back);
            free_d_string(out);
            rm_offset_mdic(back, nullptr);
        }
    }
}

}  // namespace
