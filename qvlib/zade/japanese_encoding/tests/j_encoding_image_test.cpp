// Memory images of the Japanese code maps: built in memory and moved, written to a file and
// mapped, placed in shared memory, and damaged; each answers every lookup as its source.
#include "zade/japanese_encoding/j_encoding_serialized.h"

#include <gtest/gtest.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstring>
#include <string>
#include <vector>

#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/shmem.h"
#include "qvtest/qv_test_support.h"
#include "zade/japanese_encoding/tests/jp_tables_test_support.h"

namespace {

// The generated Shift-JIS table with its CP932 second table: many rows, some empty.
jp_maptb *generated_sjs_table()
{
    // Both statics are built on the first call, the directory before the files that go into it,
    // and stay for the whole run. Each call loads a new table, which the caller releases with
    // rm_jp_maptb.
    static qv_test::ScratchDir dir;
    static const bool written = jp_test::write_jp_table_files(dir.path());
    EXPECT_TRUE(written);
    return load_jp_maptb(dir.path().c_str(), JP_SJS_TO_UNI);
}

// Two maps that are both absent count as equal, while one absent and one present is a failure. The
// differing codes are counted first, so a bad image gives one failure per map and not up to 65536.
void expect_same_lookups(const jp_maptb *a, const jp_maptb *b)
{
    ASSERT_NE(b, nullptr);
    for (const auto field : {&jp_maptb::map, &jp_maptb::cp932_map}) {
        ASSERT_EQ(a->*field == nullptr, b->*field == nullptr);
        if (a->*field == nullptr)
            continue;
        uint32_t differing = 0;
        for (uint32_t code = 0; code < 0x10000; code++)
            differing += (a->*field)[code >> 8][code & 0xFF] != (b->*field)[code >> 8][code & 0xFF];
        EXPECT_EQ(differing, 0u);
    }
}

// A row is judged by its values and not by its pointer, so a row of zeros counts as absent. The
// expected sizes below rest on this.
uint32_t present_rows(const maptable m)
{
    uint32_t rows = 0;
    for (uint32_t r = 0; r < 256; r++) {
        bool any = false;
        for (uint32_t c = 0; c < 256; c++)
            any = any || m[r][c] != 0;
        rows += any;
    }
    return rows;
}

// The size is a fixed 56 bytes, 2048 for each map and 512 for each row that holds a value. Values
// in rows 0xA4 and 0 give 56 + 2048 + 1024 = 3128.
TEST(JpMaptbImage, SizeCountsOnlyRowsHoldingAValue)
{
    jp_maptb *t = init_jp_maptb(JP_EUC_TO_UNI);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(mem_jp_maptb(t), 56u + 2048u);
    t->map[0xA4][0xA2] = 0x3042;
    t->map[0][0x41] = 0x41;
    EXPECT_EQ(mem_jp_maptb(t), 56u + 2048u + 2 * 512u);
    rm_jp_maptb(t);
    jp_maptb *sjs = generated_sjs_table();
    EXPECT_EQ(mem_jp_maptb(sjs), 56u + 2 * 2048u + 512u * (present_rows(sjs->map) + present_rows(sjs->cp932_map)));
    rm_jp_maptb(sjs);
}

TEST(JpMaptbImage, CopiedToAnotherAddress)
{
    jp_maptb *source = generated_sjs_table();
    const uint64_t size = mem_jp_maptb(source);
    // One word more than size / 8 keeps the buffer long enough when size is not a multiple of
    // eight: 2104 bytes give 264 words, or 2112 bytes. Words of 64 bits also keep the image
    // aligned for its pointers.
    std::vector<uint64_t> built(size / 8 + 1, 0), moved(size / 8 + 1, 0);
    ASSERT_EQ(serialize_jp_maptb(built.data(), source), size);
    EXPECT_EQ(reinterpret_cast<const jp_maptb *>(built.data())->top.self_address,
              reinterpret_cast<uintptr_t>(built.data()));
    memcpy(moved.data(), built.data(), size);
    built.assign(built.size(), 0);   // nothing may still point at the place it was built
    plmr *region = init_plmr(65536);
    jp_maptb *pooled = deserialize_jp_maptb(moved.data(), size, region);
    expect_same_lookups(source, pooled);
    // This call must come before free_plmr, which takes away the memory the record lies in.
    rm_jp_maptb(pooled);   // the region holds it
    free_plmr(region);
    jp_maptb *heap = deserialize_jp_maptb(moved.data(), size, nullptr);
    expect_same_lookups(source, heap);
    // An owner of -1 marks the copy made without a region, which the test has to release itself.
    EXPECT_EQ(heap->top.owner, -1);
    rm_jp_maptb(heap);
    rm_jp_maptb(source);
}

TEST(JpMaptbImage, ImageFilesMapAndAnswerLikeTheSource)
{
    qv_test::ScratchDir dir;
    jp_maptb *source = generated_sjs_table();
    const std::string direct = dir.at("direct.img"), block = dir.at("block.img");
    ASSERT_EQ(create_mmapfile_direct_jp_maptb(source, direct.c_str()), 1);
    uint64_t size = 0;
    ASSERT_EQ(create_mmapfile_jp_maptb(source, block.c_str(), &size), 1);
    EXPECT_EQ(size, mem_jp_maptb(source));
    for (const std::string &path : {direct, block}) {
        SCOPED_TRACE(path);
        jp_maptb *mapped = get_mmap_jp_maptb(path.c_str());
        expect_same_lookups(source, mapped);
        // The map address tells a table that lies in the mapped file from one read into memory.
        EXPECT_NE(mapped->top.map_address, nullptr);
        free_mmap_jp_maptb(mapped);
        jp_maptb *heap = get_mmap_jp_maptb_with_plmr(path.c_str(), nullptr);
        expect_same_lookups(source, heap);
        free_mmap_jp_maptb(heap);
    }
    // The direct writer reports every failed write and otherwise lays the whole image.
    const std::string written = qv_test::run_file_write_failure_loop(
        [&](FILE *file) { return serialize_to_file_jp_maptb(file, source) != 0 && fflush(file) == 0; }, 64);
    // The lambda counts a write as done only after fflush, since a full disk may show only when
    // buffered bytes leave the stream. The bytes of the run that succeeds must be as many as the
    // block writer reported.
    EXPECT_EQ(written.size(), size);
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(get_mmap_jp_maptb(dir.at("absent.img").c_str()), nullptr);
    EXPECT_EQ(errors.last(), dir.at("absent.img") + ": cannot open file\n");
    EXPECT_EQ(create_mmapfile_jp_maptb(source, dir.at("no/such/dir").c_str(), nullptr), 0);
    rm_jp_maptb(source);
}

TEST(JpMaptbImage, SharedMemoryAnswersLikeTheSource)
{
    jp_maptb *source = generated_sjs_table();
    const int key = qv_test::fresh_segment_key(0x4A500000);
    uint64_t size = 0;
    // The segment stays attached here while a second attachment is opened by key, so the reader
    // works beside the writer as another process would.
    void *segment = share_mem_jp_maptb(source, key, &size);
    ASSERT_NE(segment, nullptr);
    EXPECT_EQ(size, mem_jp_maptb(source));
    int id = -1;
    qv_test::expect_owner_only_segment(key, &id);
    jp_maptb *attached = get_shmem_jp_maptb(key, size);
    expect_same_lookups(source, attached);
    free_shmem_jp_maptb(attached);
    {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(get_shmem_jp_maptb(key, size + 4096), nullptr);   // larger than the segment
        EXPECT_EQ(get_shmem_jp_maptb(key, 16), nullptr);            // shorter than a record
    }
    qv_detach_shmem(segment);
    // A System V segment outlives its process, so detaching is not enough and the id found above
    // is needed to remove it.
    shmctl(id, IPC_RMID, nullptr);
    rm_jp_maptb(source);
}

// A table of two rows and a CP932 table of one, small enough to damage every word.
jp_maptb *small_table()
{
    // This type has a cp932_map from the start, so the last entry can be stored without creating
    // the map first.
    jp_maptb *t = init_jp_maptb(JP_SJS_TO_UNI);
    t->map[0][0x41] = 0x41;
    t->map[0x82][0xA0] = 0x3042;
    t->cp932_map[0x87][0x40] = 0x2460;
    return t;
}

TEST(JpMaptbImage, DamagedImagesAreRefusedOrSafe)
{
    // The entries build the image bytes, turn a possibly damaged image into an object or null,
    // read everything in that object, and release it.
    const qv_test::damaged_image_kind kind = {
        "jp_maptb",
        []() {
            jp_maptb *t = small_table();
            std::string bytes = qv_test::run_write_failure_loop(
                [&](FILE *f) { return serialize_to_file_jp_maptb(f, t) != 0 && fflush(f) == 0; }, 32);
            rm_jp_maptb(t);
            return bytes;
        },
        [](const void *image, const image_extent *extent) -> void * {
            return offset_pointers_jp_maptb(static_cast<const jp_maptb *>(image), extent);
        },
        [](const void *object) {
            const auto *t = static_cast<const jp_maptb *>(object);
            // The sum is volatile so that the reads are not optimised away: reading all 65536
            // codes is what would expose a bad row pointer.
            volatile uint32_t sum = 0;
            for (const maptable m : {t->map, t->cp932_map})
                for (uint32_t code = 0; m != nullptr && code < 0x10000; code++)
                    sum = sum + m[code >> 8][code & 0xFF];
        },
        [](void *object) { rm_jp_maptb(static_cast<jp_maptb *>(object)); },
    };
    qv_test::check_damaged_images(kind);
}

TEST(JpMaptbImage, ToUniImagesHoldTheirTables)
{
    jp_maptb *a = small_table();
    // The struct only borrows the maps of a, so a must live until the end and is released once,
    // through rm_jp_maptb.
    to_uni maps = {a->map, nullptr, a->cp932_map};
    const uint64_t size = mem_to_uni(&maps);
    // The record takes 24 bytes, the first map 2048 and two rows, the absent second map nothing,
    // and the third 2048 and one row: 5656 bytes in all.
    EXPECT_EQ(size, 24u + 2048u + 2 * 512u + 2048u + 512u);
    std::vector<uint64_t> built(size / 8 + 1, 0), moved(size / 8 + 1, 0);
    ASSERT_EQ(serialize_to_uni(built.data(), &maps), size);
    memcpy(moved.data(), built.data(), size);
    // The extent pairs the address the image was built at with the one it lies at now, from which
    // its pointers can be shifted.
    const image_extent extent = qv_test::extent_between(built.data(), moved.data(), size);
    to_uni *back = offset_pointers_to_uni(reinterpret_cast<const to_uni *>(moved.data()), &extent);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->second, nullptr);
    EXPECT_EQ(back->first[0x82][0xA0], 0x3042);
    EXPECT_EQ(back->first[0x83][0x40], 0);   // an absent row reads as empty
    EXPECT_EQ(back->third[0x87][0x40], 0x2460);
    rm_offset_to_uni(back);
    rm_jp_maptb(a);
}

}  // namespace
