// Memory images of the identification model: an image built in memory and moved to another
// address, an image file, an image written straight to a file and one placed in shared
// memory all rebuild models that write the same record as the model they were made from;
// damaged images are refused, and a direct image that cannot be written leaves no file.
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvcharlang/chlangid/chlangid_serialized.h"
#include "qvcharlang/chlangid/unicode_script.h"
#include "qvcharlang/tests/chlangid_test_support.h"
#include "qvstd/plmr.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/utkize.h"

namespace {

using chlangid_test::model_bytes;

class ChlangidImage : public chlangid_test::ModelFixture {};

// The record as laid in an image: 128 bytes, parts at multiples of 8, stored statistics null.
void expect_image_record(const char *image, uint64_t bytes, uint64_t built_at)
{
    chlangid record;
    std::memcpy(static_cast<void *>(&record), image, sizeof record);
    EXPECT_EQ(record.top.self_address, built_at);
    EXPECT_EQ(record.top.map_address, nullptr);
    EXPECT_EQ(record.top.region, nullptr);
    EXPECT_EQ(record.eucjk_stat, nullptr);
    EXPECT_EQ(record.eu_stat, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(record.eulid), built_at + 128);   // the first part follows the record
    for (const void *part : {static_cast<const void *>(record.tokenizer), static_cast<const void *>(record.map),
                             static_cast<const void *>(record.eu_char), static_cast<const void *>(record.cjk),
                             static_cast<const void *>(record.tolower_tab)}) {
        const uint64_t at = reinterpret_cast<uintptr_t>(part) - built_at;
        EXPECT_EQ(at % 8, 0u);
        EXPECT_LT(at, bytes);
    }
}

TEST_F(ChlangidImage, ImageInMemoryRebuildsAtAnotherAddress)
{
    chlangid *model = load_full();
    ASSERT_NE(model, nullptr);
    model->reserved = 3;
    const std::string expected = model_bytes(model);
    const uint64_t bytes = mem_chlangid(model);
    ASSERT_GT(bytes, 128u);
    std::vector<uint64_t> built(bytes / 8, 0), moved(bytes / 8, 0);
    ASSERT_EQ(serialize_chlangid(built.data(), model), bytes);
    expect_image_record(reinterpret_cast<const char *>(built.data()), bytes, reinterpret_cast<uintptr_t>(built.data()));
    std::memcpy(moved.data(), built.data(), bytes);
    built.assign(built.size(), 0);   // nothing may still lean on where it was built

    chlangid *own = deserialize_chlangid(moved.data(), bytes, nullptr);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->top.owner, -1);
    EXPECT_EQ(own->reserved, 3);
    EXPECT_EQ(model_bytes(own), expected);
    rm_offset_chlangid(own);

    plmr *pool = init_plmr(65536);
    chlangid *pooled = deserialize_chlangid(moved.data(), bytes, pool);
    ASSERT_NE(pooled, nullptr);
    EXPECT_EQ(model_bytes(pooled), expected);
    rm_offset_chlangid(pooled);
    free_plmr(pool);

    // Cut anywhere, the image is refused at relocation.
    qv_test::ErrorRecorder errors;
    for (uint64_t cut : {uint64_t{100}, uint64_t{200}, bytes / 3, bytes - 8}) {
        SCOPED_TRACE(cut);
        EXPECT_EQ(deserialize_chlangid(moved.data(), cut, nullptr), nullptr);
    }
    EXPECT_TRUE(errors.any_contains("corrupt image"));
    rm_chlangid(model, 0);
}

TEST_F(ChlangidImage, ImageFilesMapBackToEqualModels)
{
    chlangid *model = load_full();
    ASSERT_NE(model, nullptr);
    const std::string expected = model_bytes(model);
    const std::string whole = part("whole.img"), direct = part("direct.img");
    uint64_t size = 0;
    ASSERT_EQ(create_mmapfile_chlangid(model, whole.c_str(), &size), 1);
    EXPECT_EQ(size, mem_chlangid(model));
    ASSERT_EQ(create_mmapfile_direct_chlangid(model, direct.c_str()), 1);
    const std::string direct_bytes = qv_test::bytes_of_file(direct);
    ASSERT_EQ(direct_bytes.size(), size);
    expect_image_record(direct_bytes.data(), size, 0);   // a direct image counts from its first byte

    const uint32_t references = references_character_type_langid();
    chlangid *mapped = get_mmap_chlangid(whole.c_str());
    ASSERT_NE(mapped, nullptr);
    EXPECT_NE(mapped->top.map_address, nullptr);
    EXPECT_EQ(mapped->top.map_length, size);
    EXPECT_NE(mapped->top.region, nullptr);
    EXPECT_EQ(model_bytes(mapped), expected);
    EXPECT_EQ(references_character_type_langid(), references + 1);

    plmr *pool = init_plmr(65536);
    chlangid *from_direct = get_mmap_chlangid_with_plmr(direct.c_str(), pool);
    ASSERT_NE(from_direct, nullptr);
    EXPECT_EQ(from_direct->top.region, nullptr);
    EXPECT_EQ(model_bytes(from_direct), expected);
    free_mmap_chlangid(from_direct);
    free_plmr(pool);
    free_mmap_chlangid(mapped);
    EXPECT_EQ(references_character_type_langid(), references);

    qv_test::ErrorRecorder errors;
    EXPECT_EQ(get_mmap_chlangid(part("no.img").c_str()), nullptr);
    EXPECT_EQ(errors.last(), part("no.img") + ": cannot open file\n");
    const std::string cut = parts_->write("cut.img", direct_bytes.substr(0, direct_bytes.size() / 2));
    EXPECT_EQ(get_mmap_chlangid(cut.c_str()), nullptr);
    EXPECT_EQ(errors.last(), cut + ": corrupt image\n");
    EXPECT_EQ(references_character_type_langid(), references);
    chlangid on_stack{};
    free_mmap_chlangid(&on_stack);
    EXPECT_EQ(errors.last(), "Not a valid mmap()'ed object\n");
    rm_chlangid(model, 0);
}

TEST_F(ChlangidImage, ImageInSharedMemoryAttachesAsAnEqualModel)
{
    chlangid *model = load_full();
    ASSERT_NE(model, nullptr);
    const int key = qv_test::fresh_segment_key(0x6C000000);
    uint64_t size = 0;
    void *segment = share_mem_chlangid(model, key, &size);
    ASSERT_NE(segment, nullptr);
    EXPECT_EQ(size, mem_chlangid(model));
    chlangid *attached = get_shmem_chlangid(key, size);
    ASSERT_NE(attached, nullptr);
    EXPECT_EQ(model_bytes(attached), model_bytes(model));
    free_shmem_chlangid(attached);

    // The segment is the owner's alone, and a size past it is refused.
    const int id = shmget(key, 0, 0);
    ASSERT_GE(id, 0);
    shmid_ds status{};
    ASSERT_EQ(shmctl(id, IPC_STAT, &status), 0);
    EXPECT_EQ(status.shm_perm.mode & 0077, 0u);
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(get_shmem_chlangid(key, size + 4096), nullptr);
    EXPECT_EQ(get_shmem_chlangid(key, 64), nullptr);   // shorter than the record
    shmdt(segment);
    shmctl(id, IPC_RMID, nullptr);
    rm_chlangid(model, 0);
}

TEST_F(ChlangidImage, DirectImageWorksOrLeavesNoFile)
{
    chlangid *model = load_lines({"EULID:two.lid", "TOKENIZER:words.tkzo"});
    ASSERT_NE(model, nullptr);
    const std::string path = part("limited.img");
    const uint64_t size = mem_chlangid(model);
    qv_test::ErrorRecorder errors;
    for (uint64_t limit : {uint64_t{0}, uint64_t{64}, uint64_t{130}, size - 1}) {
        SCOPED_TRACE(limit);
        {
            qv_test::FileSizeLimit cap(limit);
            EXPECT_EQ(create_mmapfile_direct_chlangid(model, path.c_str()), 0);
            EXPECT_EQ(create_mmapfile_chlangid(model, path.c_str(), nullptr), 0);
        }
        EXPECT_FALSE(qv_test::exists(path)) << "a partial image was left";
    }
    EXPECT_EQ(create_mmapfile_direct_chlangid(model, path.c_str()), 1);
    chlangid *mapped = get_mmap_chlangid(path.c_str());
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(model_bytes(mapped), model_bytes(model));
    free_mmap_chlangid(mapped);

    // A folder that does not exist: the error, and nothing else removed or written.
    EXPECT_EQ(create_mmapfile_direct_chlangid(model, part("none/x.img").c_str()), 0);
    EXPECT_EQ(errors.last(), part("none/x.img") + ": cannot open file for writing\n");

    // A part whose kind has no image makes the model unimageable, never a half image.
    tokenizer_o *words = model->tokenizer;
    model->tokenizer = utkize_to_tokenizer_o(init_utkize());
    EXPECT_EQ(mem_chlangid(model), 0u);
    EXPECT_EQ(create_mmapfile_direct_chlangid(model, path.c_str()), 0);
    EXPECT_FALSE(qv_test::exists(path));
    rm_tokenizer_o(model->tokenizer, 0);
    model->tokenizer = words;
    rm_chlangid(model, 0);
}

TEST_F(ChlangidImage, ImageWritersReportARefusedDevice)
{
    chlangid *model = load_lines({"EULID:two.lid", "TOKENIZER:words.tkzo", "CHMAP:map.chmap"});
    ASSERT_NE(model, nullptr);
    qv_test::run_file_write_failure_loop([&](FILE *f) { return serialize_to_file_chlangid(f, model) != 0; }, 48);
    qv_test::run_write_failure_loop([&](FILE *f) { return write_mmapfile_chlangid(model, f, nullptr) == 1; }, 48);
    rm_chlangid(model, 0);
}

}  // namespace
