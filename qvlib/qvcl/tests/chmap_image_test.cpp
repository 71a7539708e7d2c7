// Character-map images: built in memory, written by both file writers and placed in System V
// shared memory, each mapped at another address and converting exactly like the built map.
#include <gtest/gtest.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "qvcl/chmap.h"
#include "qvcl/chmap_convert.h"
#include "qvcl/tests/chmap_fixture.h"
#include "qvstd/d_string.h"
#include "qvstd/d_ustring.h"
#include "qvstd/plmr.h"
#include "qvstd/shmem.h"
#include "qvtest/qv_test_support.h"
#include "zade/japanese_encoding/j_encoding_serialized.h"

namespace {

using qv_test::ChmapFixture;
using qv_test::expect_converts_alike;

// Owner -1 marks a record laid over an image. Releasing it as owner 0 gives 0 and changes nothing,
// so the caller can go on using the map and must still free it with the function that matches how
// it was obtained.
void expect_header_over_image(const chmap *map)
{
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->top.owner, -1);
    EXPECT_EQ(rm_chmap(const_cast<chmap *>(map), 0), 0u);   // an ordinary holder's release leaves it alone
}

TEST_F(ChmapFixture, ImageInMemoryMappedElsewhereConvertsLikeTheMap)
{
    const uint64_t size = mem_chmap(full_);
    // Words of eight bytes give the image its alignment; the division loses nothing only because
    // image sizes are multiples of 8.
    std::vector<uint64_t> buffer(size / 8);
    ASSERT_EQ(serialize_chmap(buffer.data(), full_), size);
    // The mapping is read-only, so relocation that wrote into the image instead of into its own
    // record would fault here.
    qv_test::ReadOnlyMapping mapping(buffer.data(), size);
    ASSERT_NE(mapping.address, nullptr);
    // An image serialized into memory holds absolute addresses within that buffer, so the extent
    // needs the buffer's address as the old base and the mapping's as the new one.
    const image_extent extent = qv_test::extent_between(buffer.data(), mapping.address, size);
    chmap *moved = offset_pointers_chmap(reinterpret_cast<const chmap *>(mapping.address), &extent);
    expect_header_over_image(moved);
    expect_converts_alike(full_, moved);
    free_relocated_chmap(moved);
    plmr *region = init_plmr(4096);
    chmap *pooled = deserialize_chmap(mapping.address, size, region);
    expect_converts_alike(full_, pooled);
    // The pooled map lives in the region and goes with it; it gets no release of its own, unlike
    // the heap record above.
    free_plmr(region);
}

TEST_F(ChmapFixture, FilesFromBothWritersMapToMapsConvertingIdentically)
{
    const std::string buffered = path("buffered.img"), direct = path("direct.img");
    uint64_t size = 0;
    ASSERT_EQ(create_mmapfile_chmap(full_, buffered.c_str(), &size), 1);
    // The size reported by the buffered writer, the computed size and the length of the directly
    // written file must all agree, as a reader relies on the length to bound the image.
    EXPECT_EQ(size, mem_chmap(full_));
    ASSERT_EQ(create_mmapfile_direct_chmap(full_, direct.c_str()), 1);
    EXPECT_EQ(qv_test::bytes_of_file(direct).size(), size);
    for (const std::string &file : {buffered, direct}) {
        SCOPED_TRACE(file);
        chmap *mapped = get_mmap_chmap(file.c_str());
        expect_header_over_image(mapped);
        expect_converts_alike(full_, mapped);
        free_mmap_chmap(mapped);
        // With a null region the record is placed on the heap, and free_mmap_chmap still releases
        // it together with the mapping.
        chmap *on_heap = get_mmap_chmap_with_plmr(file.c_str(), nullptr);
        expect_converts_alike(full_, on_heap);
        free_mmap_chmap(on_heap);
    }
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(get_mmap_chmap(path("absent.img").c_str()), nullptr);
    EXPECT_EQ(errors.last(), path("absent.img") + ": cannot open file\n");
}

TEST_F(ChmapFixture, ImageLayoutOfMapsWithFewByteMaps)
{
    // Only the code tables: the record and the fifteen code-table images.
    chmap tables_only = *full_;
    // tables_only is a shallow copy that borrows its tables from full_, so only its own fields are
    // cleared and it must never be released itself.
    tables_only.iso_count = 0;
    tables_only.iso = nullptr;
    for (byte_map *&page : tables_only.code_pages)
        page = nullptr;
    tables_only.koi8r = nullptr;
    // Each Japanese slot adds an image of its own, rounded up by amem_size, even where several
    // slots were loaded from the same file. The three Chinese and Korean sizes are added as they
    // are.
    uint64_t expected = sizeof(chmap);
    for (const jp_maptb *table : full_->jp)
        expected += amem_size(mem_jp_maptb(table));
    expected += mem_big5_tab(full_->big5) + mem_gb_tab(full_->gb) + mem_ksc_tab(full_->ksc);
    EXPECT_EQ(mem_chmap(&tables_only), expected);
    const std::string file = path("tables.img");
    ASSERT_EQ(create_mmapfile_direct_chmap(&tables_only, file.c_str()), 1);
    chmap *mapped = get_mmap_chmap(file.c_str());
    ASSERT_NE(mapped, nullptr);
    // Absent parts must come back as null, not as pointers to the start of the image.
    EXPECT_EQ(mapped->iso_count, 0u);
    EXPECT_EQ(mapped->iso, nullptr);
    for (byte_map *page : mapped->code_pages)
        EXPECT_EQ(page, nullptr);
    EXPECT_EQ(mapped->koi8r, nullptr);
    free_mmap_chmap(mapped);

    // ISO-8859-1 and -15 only: a 16-entry table, 14 of its entries zero, then the two maps.
    byte_map *parts[16] = {};
    // The index is the ISO-8859 part number, so part 15 needs a count of 16 and slot 0 stays
    // empty.
    parts[1] = full_->iso[1];
    parts[15] = full_->iso[15];
    chmap two_parts = tables_only;
    two_parts.iso_count = 16;
    two_parts.iso = parts;
    const uint64_t size = mem_chmap(&two_parts);
    // The pointer table adds 16 * 8 = 128 bytes after the code tables, followed by the two maps;
    // empty slots cost only their eight bytes.
    EXPECT_EQ(size, expected + 16 * 8 + mem_byte_map(parts[1]) + mem_byte_map(parts[15]));
    std::vector<uint64_t> buffer(size / 8);
    serialize_chmap(buffer.data(), &two_parts);
    // The offset is in bytes while the pointer steps in words, hence the division by 8.
    const uint64_t *table = buffer.data() + expected / 8;
    int zero = 0;
    for (int i = 0; i < 16; i++)
        zero += table[i] == 0;
    EXPECT_EQ(zero, 14);
    // The first map starts right behind the 128-byte table, and its slot holds the absolute
    // address in this buffer.
    EXPECT_EQ(table[1], reinterpret_cast<uintptr_t>(buffer.data()) + expected + 16 * 8);
    chmap *back = deserialize_chmap(buffer.data(), size, nullptr);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->iso_count, 16u);
    EXPECT_NE(back->iso[15], nullptr);
    EXPECT_EQ(back->iso[2], nullptr);
    free_relocated_chmap(back);
}

TEST_F(ChmapFixture, SharedSegmentIsOwnerOnlyAndConvertsLikeTheMap)
{
    const int key = qv_test::fresh_segment_key(0x63C10000);
    uint64_t size = 0;
    void *segment = share_mem_chmap(full_, key, &size);
    ASSERT_NE(segment, nullptr);
    int id = -1;
    // A fatal failure in the helper would leave id unset, and the removal at the end needs it.
    ASSERT_NO_FATAL_FAILURE(qv_test::expect_owner_only_segment(key, &id));
    // This is a second attachment beside the creator's. Each is given up separately: this one by
    // free_shmem_chmap, the creator's by qv_detach_shmem.
    chmap *shared = get_shmem_chmap(key, size);
    expect_header_over_image(shared);
    expect_converts_alike(full_, shared);
    {
        qv_test::ErrorRecorder errors;
        free_mmap_chmap(shared);   // a segment is no mapping: refused, nothing freed
        EXPECT_EQ(errors.last(), "Not a valid mmap()'ed object\n");
    }
    free_shmem_chmap(shared);
    {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(share_mem_chmap(full_, key, &size), nullptr);   // the key is taken
        EXPECT_EQ(errors.last(), "Cannot create shared memory segment\n");
    }
    qv_detach_shmem(segment);
    // A System V segment outlives its process, so without this removal each run would leave one
    // behind.
    shmctl(id, IPC_RMID, nullptr);
}

TEST_F(ChmapFixture, ByteMapImagesConvertLikeTheMap)
{
    const byte_map *map = full_->code_pages[12];   // cp1252
    auto expect_alike = [map](const byte_map *other) {
        ASSERT_NE(other, nullptr);
        EXPECT_EQ(other->top.owner, -1);
        std::string all;
        // Byte 0 is left out because it would end the C string; the remaining 255 bytes give 255
        // two-byte units, which is the 255 * 2 compared below.
        for (int b = 1; b < 256; b++)
            all.push_back(static_cast<char>(b));
        d_ustring *a = init_d_ustring(256), *b = init_d_ustring(256);
        touni_d_ustring_byte_map(a, all.c_str(), map);
        touni_d_ustring_byte_map(b, all.c_str(), other);
        EXPECT_EQ(memcmp(get_buff_d_ustring(a), get_buff_d_ustring(b), 255 * 2), 0);
        d_string *x = init_d_string(256), *y = init_d_string(256);
        // Both maps get the units produced by the original one, so a difference here can only come
        // from the reverse direction.
        fromuni_dstring_byte_map(x, get_buff_d_ustring(a), map);
        fromuni_dstring_byte_map(y, get_buff_d_ustring(a), other);
        EXPECT_EQ(std::string(get_buff_d_string(x), 255), std::string(get_buff_d_string(y), 255));
        free_d_ustring(a);
        free_d_ustring(b);
        free_d_string(x);
        free_d_string(y);
    };
    const std::string buffered = path("map.img"), direct = path("map_direct.img");
    uint64_t size = 0;
    ASSERT_EQ(create_mmapfile_byte_map(map, buffered.c_str(), &size), 1);
    // The rounded record, a fixed 512 bytes, and the reverse part, whose length varies from map to
    // map and is rounded too.
    EXPECT_EQ(size, amem_size(sizeof(byte_map)) + 512 + amem_size(map->reverse_length));
    ASSERT_EQ(create_mmapfile_direct_byte_map(map, direct.c_str()), 1);
    for (const std::string &file : {buffered, direct}) {
        byte_map *mapped = get_mmap_byte_map(file.c_str());
        expect_alike(mapped);
        free_mmap_byte_map(mapped);
    }
    const int key = qv_test::fresh_segment_key(0x63C20000);
    void *segment = share_mem_byte_map(map, key, &size);
    ASSERT_NE(segment, nullptr);
    byte_map *shared = get_shmem_byte_map(key, size);
    expect_alike(shared);
    free_shmem_byte_map(shared);
    qv_detach_shmem(segment);
    // No id was kept, so shmget with size 0 and no creation flag looks up the existing segment by
    // its key.
    shmctl(shmget(key, 0, 0), IPC_RMID, nullptr);
}

TEST_F(ChmapFixture, DamagedImagesAreRefused)
{
    // A map with a Japanese table, a code page and KOI8-R: small enough to damage every word.
    chmap small{};
    jp_maptb *one_row = init_jp_maptb(JP_EUC_TO_UNI);   // a table of one row keeps the image short
    ASSERT_NE(one_row, nullptr);
    one_row->map[0xA4][0xA2] = 0x3042;
    // Only one_row belongs to this test; the code page and KOI8-R map are borrowed from full_. So
    // one_row alone is released at the end, and small itself never is.
    small.jp[CHMAP_EUC_TO_UNI] = one_row;
    small.code_pages[0] = full_->code_pages[0];
    small.koi8r = full_->koi8r;
    // The loop also yields the bytes of the finished image, which the damage run below works on.
    const std::string image =
        qv_test::run_write_failure_loop([&small](FILE *f) { return serialize_to_file_chmap(f, &small) != 0; }, 512);
    qv_test::for_each_damaged_image(image, [&](const void *at, const image_extent &extent, bool cut) {
        qv_test::ErrorRecorder errors;
        chmap *map = offset_pointers_chmap(static_cast<const chmap *>(at), &extent);
        // A cut image must be refused outright, whereas a damaged word may still load, for
        // instance when it only alters a table value.
        if (cut) {
            EXPECT_EQ(map, nullptr);
        }
        if (map == nullptr) {
            EXPECT_EQ(errors.count(), 1u) << "one refusal, one error";
        }
        if (map != nullptr) {
            d_string *bytes = init_d_string(8);
            // The results are not checked: a damaged map that loads may convert wrongly, but must
            // do so without leaving its image. The ids 28 and 54 are those of CP037 and KOI8-R in
            // kSingleBytes, one used as source and the other as target.
            map_chmap(bytes, "\xC1\xF0", QV_ENCODING_UTF8, 28, map);
            map_chmap(bytes, "\xD0\x96", 54, QV_ENCODING_UTF8, map);
            free_d_string(bytes);
        }
        free_relocated_chmap(map);
    });
    rm_jp_maptb(one_row);
}

}  // namespace
