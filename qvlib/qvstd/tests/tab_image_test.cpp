// Memory images of dl_tab, df_tab and do_tab: the exact bytes of a small dl_tab image,
// then for each type an image written to a file, mapped read-only elsewhere, relocated
// and read back through the getters, and images moved in memory both ways.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "qvmemd/mem.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvtest/qv_test_support.h"

using qv_test::ErrorRecorder;
using qv_test::extent_between;
using qv_test::moved_extent;
using qv_test::ScratchDir;

namespace {

std::vector<qv_test::RaisedError> &raised = ErrorRecorder::raised();

constexpr auto file_bytes = qv_test::bytes_of_file<std::vector<unsigned char>>;

// A read-only shared mapping of a whole file, unmapped at scope end.
struct Mapping {
    void *address = nullptr;
    uint64_t length = 0;
    explicit Mapping(const std::string &path) { address = get_mmap_file(path.c_str(), &length); }
    ~Mapping()
    {
        if (address != nullptr)
            munmap(address, length);
    }
    char *at(uint64_t offset) const { return static_cast<char *>(address) + offset; }
};

// ---------------------------------------------------------------- one adapter per type

struct DlImage {
    using table = dl_tab;
    static table *make()
    {
        dl_tab *t = init_dl_tab(3);
        set_at_dl_tab(t, 0, 7);
        set_at_dl_tab(t, 1, -8);
        set_at_dl_tab(t, 2, 9);
        return t;
    }
    static void check(const table *t)
    {
        EXPECT_EQ(t->size, 3u);
        EXPECT_EQ(get_at_dl_tab(t, 0), 7);
        EXPECT_EQ(get_at_dl_tab(t, 1), -8);
        EXPECT_EQ(get_at_dl_tab(t, 2), 9);
        EXPECT_EQ(get_at_dl_tab(t, 3), 0);
    }
    static const void *array(const table *t) { return t->values; }
    static void destroy(table *t) { free_dl_tab(t); }
    static table *make_empty(plmr *region) { return init_dl_tab_with_plmr(0, region); }
    static uint64_t mem(const table *t) { return mem_dl_tab(t); }
    static uint64_t serialize(void *b, const table *t) { return serialize_dl_tab(b, t); }
    static uint64_t to_file(FILE *f, const table *t) { return serialize_to_file_dl_tab(f, t); }
    static table *relocate(const void *image, const image_extent &extent, plmr *region)
    {
        const auto *record = static_cast<const table *>(image);
        return region != nullptr ? offset_pointers_dl_tab_with_plmr(record, &extent, region)
                                 : offset_pointers_dl_tab(record, &extent);
    }
};

struct DfImage {
    using table = df_tab;
    static table *make()
    {
        df_tab *t = init_df_tab(3);
        set_at_df_tab(t, 0, 1.5f);
        set_at_df_tab(t, 2, -4.0f);
        return t;
    }
    static void check(const table *t)
    {
        EXPECT_EQ(t->size, 3u);
        float v = -1;
        get_df_tab(t, 0, &v);
        EXPECT_EQ(v, 1.5f);
        get_df_tab(t, 1, &v);
        EXPECT_EQ(v, 0.0f);
        EXPECT_EQ(*get_at_df_tab(t, 2), -4.0f);
        EXPECT_EQ(get_at_df_tab(t, 3), nullptr);
    }
    static const void *array(const table *t) { return t->values; }
    static void destroy(table *t) { free_df_tab(t); }
    static table *make_empty(plmr *) { return init_df_tab(0); }
    static uint64_t mem(const table *t) { return mem_df_tab(t); }
    static uint64_t serialize(void *b, const table *t) { return serialize_df_tab(b, t); }
    static uint64_t to_file(FILE *f, const table *t) { return serialize_to_file_df_tab(f, t); }
    static table *relocate(const void *image, const image_extent &extent, plmr *region)
    {
        const auto *record = static_cast<const table *>(image);
        return region != nullptr ? offset_pointers_df_tab_with_plmr(record, &extent, region)
                                 : offset_pointers_df_tab(record, &extent);
    }
};

struct DoImage {
    using table = do_tab;
    static table *make()
    {
        do_tab *t = init_do_tab(3, 5);
        set_at_do_tab(t, 0, "abcde", 5);
        set_at_do_tab(t, 2, "vwxyz", 5);
        return t;
    }
    static void check(const table *t)
    {
        EXPECT_EQ(t->count, 3u);
        EXPECT_EQ(t->width, 5u);
        EXPECT_EQ(t->byte_size, 15u);
        EXPECT_EQ(std::memcmp(get_at_do_tab(t, 0), "abcde", 5), 0);
        EXPECT_EQ(std::memcmp(get_at_do_tab(t, 1), "\0\0\0\0\0", 5), 0);
        EXPECT_EQ(std::memcmp(get_at_do_tab(t, 2), "vwxyz", 5), 0);
        EXPECT_EQ(get_at_do_tab(t, 3), nullptr);
    }
    static const void *array(const table *t) { return t->items; }
    static void destroy(table *t) { free_do_tab(t); }
    static table *make_empty(plmr *) { return init_do_tab(0, 4); }
    static uint64_t mem(const table *t) { return mem_do_tab(t); }
    static uint64_t serialize(void *b, const table *t) { return serialize_do_tab(b, t); }
    static uint64_t to_file(FILE *f, const table *t) { return serialize_to_file_do_tab(f, t); }
    static table *relocate(const void *image, const image_extent &extent, plmr *region)
    {
        const auto *record = static_cast<const table *>(image);
        return region != nullptr ? offset_pointers_do_tab_with_plmr(record, &extent, region)
                                 : offset_pointers_do_tab(record, &extent);
    }
};

// One row per type: the adapters above seen through void *, so that each test body below
// compiles once rather than once per type.
struct image_ops {
    const char *name = nullptr;   // the type, as test names show it
    uint64_t record_size = 0;     // sizeof the table record
    void *(*make)() = nullptr;
    void (*check)(const void *t) = nullptr;
    const void *(*array)(const void *t) = nullptr;
    void (*destroy)(void *t) = nullptr;
    void *(*make_empty)(plmr *region) = nullptr;
    uint64_t (*mem)(const void *t) = nullptr;
    uint64_t (*serialize)(void *b, const void *t) = nullptr;
    uint64_t (*to_file)(FILE *f, const void *t) = nullptr;
    void *(*relocate)(const void *image, const image_extent &extent, plmr *region) = nullptr;
};

template <class Image> constexpr image_ops ops_of(const char *name)
{
    using T = typename Image::table;
    return {
        .name = name,
        .record_size = sizeof(T),
        .make = []() -> void * { return Image::make(); },
        .check = [](const void *t) { Image::check(static_cast<const T *>(t)); },
        .array = [](const void *t) { return Image::array(static_cast<const T *>(t)); },
        .destroy = [](void *t) { Image::destroy(static_cast<T *>(t)); },
        .make_empty = [](plmr *region) -> void * { return Image::make_empty(region); },
        .mem = [](const void *t) { return Image::mem(static_cast<const T *>(t)); },
        .serialize = [](void *b, const void *t) { return Image::serialize(b, static_cast<const T *>(t)); },
        .to_file = [](FILE *f, const void *t) { return Image::to_file(f, static_cast<const T *>(t)); },
        .relocate = [](const void *image, const image_extent &extent, plmr *region) -> void * {
            return Image::relocate(image, extent, region);
        },
    };
}

void PrintTo(const image_ops &type, std::ostream *out)
{
    *out << type.name;
}

class TableImage : public testing::TestWithParam<image_ops> {};

INSTANTIATE_TEST_SUITE_P(EveryType, TableImage,
                         testing::Values(ops_of<DlImage>("dl_tab"), ops_of<DfImage>("df_tab"),
                                         ops_of<DoImage>("do_tab")),
                         [](const testing::TestParamInfo<image_ops> &info) { return std::string(info.param.name); });

// Relocates the image record at `image` with and without a region and checks both
// copies through the getters; the array stays where the image lies.
void check_relocated(const image_ops &type, const void *image, const image_extent &extent)
{
    const char *array_place = static_cast<const char *>(image) + amem_size(type.record_size);

    void *heap_copy = type.relocate(image, extent, nullptr);
    ASSERT_NE(heap_copy, nullptr);
    EXPECT_EQ(type.array(heap_copy), array_place);
    type.check(heap_copy);
    qv_free(heap_copy);   // a relocated record's array is the mapping's: only the record goes

    plmr *region = init_plmr(1024);
    void *region_copy = type.relocate(image, extent, region);
    ASSERT_NE(region_copy, nullptr);
    EXPECT_EQ(type.array(region_copy), array_place);
    type.check(region_copy);
    free_plmr(region);
}

}  // namespace

// ---------------------------------------------------------------- exact bytes of a dl_tab image

TEST(DlTabImage, FileImageHasTheDocumentedLayout)
{
    dl_tab *t = init_dl_tab(3);
    set_at_dl_tab(t, 0, 0x01020304);
    set_at_dl_tab(t, 2, -1);
    EXPECT_EQ(mem_dl_tab(t), 48u);

    ScratchDir dir;
    const std::string path = dir.at("image");
    FILE *f = fopen(path.c_str(), "w+b");
    EXPECT_EQ(serialize_to_file_dl_tab(f, t), 48u);
    fclose(f);

    const std::vector<unsigned char> bytes = file_bytes(path);
    ASSERT_EQ(bytes.size(), 48u);
    const std::vector<unsigned char> head(bytes.begin(), bytes.begin() + 24);
    EXPECT_EQ(head, (std::vector<unsigned char>{1, 0, 0, 0, 0, 0, 0, 0,       // growable, padding
                                                32, 0, 0, 0, 0, 0, 0, 0,      // values: file offset 32
                                                3, 0, 0, 0, 0, 0, 0, 0}));    // size, padding
    const std::vector<unsigned char> tail(bytes.begin() + 32, bytes.end());
    EXPECT_EQ(tail, (std::vector<unsigned char>{4, 3, 2, 1, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF,
                                                0, 0, 0, 0}));                // padding to 48
    free_dl_tab(t);
}

TEST(DlTabImage, BufferImagePointsInsideTheBuffer)
{
    dl_tab *t = DlImage::make();
    std::vector<uint64_t> words(6, 0);   // 48 bytes, 8-aligned
    EXPECT_EQ(serialize_dl_tab(words.data(), t), 48u);
    const char *base = reinterpret_cast<const char *>(words.data());
    int32_t *values = nullptr;
    std::memcpy(&values, base + 8, sizeof values);
    EXPECT_EQ(reinterpret_cast<const char *>(values), base + 32);
    EXPECT_EQ(values[1], -8);
    EXPECT_EQ(words[5] >> 32, 0u);   // bytes 44 to 47
    free_dl_tab(t);
}

TEST(DlTabImage, RelocatedTableRefusesGrowth)
{
    dl_tab *t = DlImage::make();
    std::vector<uint64_t> image(mem_dl_tab(t) / 8, 0);
    serialize_dl_tab(image.data(), t);
    const image_extent in_place = extent_between(image.data(), image.data(), image.size() * 8);
    dl_tab *view = offset_pointers_dl_tab(reinterpret_cast<dl_tab *>(image.data()), &in_place);
    EXPECT_EQ(set_at_dl_tab(view, 3, 1), nullptr);   // would free the image's array
    EXPECT_EQ(view->size, 3u);
    EXPECT_EQ(view->pool, nullptr);
    EXPECT_EQ(get_at_dl_tab(view, 2), 9);
    qv_free(view);
    free_dl_tab(t);

    // Without an array nothing lies in the mapping: the copy stays growable, in its region.
    plmr *region = init_plmr(256);
    dl_tab *empty = init_dl_tab_with_plmr(0, region);
    std::vector<uint64_t> record(4, 0);
    serialize_dl_tab(record.data(), empty);
    const image_extent record_place = extent_between(record.data(), record.data(), record.size() * 8);
    dl_tab *copy = offset_pointers_dl_tab_with_plmr(reinterpret_cast<dl_tab *>(record.data()), &record_place, region);
    EXPECT_EQ(copy->growable, 1);
    EXPECT_EQ(copy->pool, region);
    EXPECT_NE(set_at_dl_tab(copy, 4, 2), nullptr);
    EXPECT_EQ(get_at_dl_tab(copy, 4), 2);
    free_plmr(region);
}

TEST(DlTabImage, WriteOnlyStreamCannotTakeAnImage)
{
    ErrorRecorder errors;
    dl_tab *t = DlImage::make();
    ScratchDir dir;
    const std::string path = dir.at("image");
    FILE *f = fopen(path.c_str(), "wb");
    EXPECT_EQ(serialize_to_file_dl_tab(f, t), 0u);
    fclose(f);
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(raised[0].text, "read/write mmap() failed, probably due to write-only file pointer");
    free_dl_tab(t);
}

// ---------------------------------------------------------------- every imaged table type

TEST_P(TableImage, FileImageReadsBackFromAReadOnlyMapping)
{
    const image_ops &type = GetParam();
    void *t = type.make();
    const uint64_t size = type.mem(t);

    // The image starts 8 bytes into the file: its pointers hold absolute file offsets.
    ScratchDir dir;
    const std::string path = dir.at("image");
    FILE *f = fopen(path.c_str(), "w+b");
    const uint64_t lead = 0x5151515151515151;
    fwrite(&lead, sizeof lead, 1, f);
    EXPECT_EQ(type.to_file(f, t), size);
    fclose(f);

    Mapping map(path);
    ASSERT_NE(map.address, nullptr);
    ASSERT_EQ(map.length, 8 + size);
    // File offsets count from the file's start: the mapping's address is the offset.
    check_relocated(type, map.at(8), image_extent_of(map.address, map.length, 0, nullptr));
    type.destroy(t);
}

TEST_P(TableImage, BufferImageWrittenOutRelocatesFromItsBuildAddress)
{
    const image_ops &type = GetParam();
    void *t = type.make();
    const uint64_t size = type.mem(t);
    void *buffer = qv_alloc0(size);
    EXPECT_EQ(type.serialize(buffer, t), size);

    ScratchDir dir;
    const std::string path = dir.at("image");
    FILE *f = fopen(path.c_str(), "wb");
    fwrite(buffer, 1, size, f);
    fclose(f);
    Mapping map(path);
    ASSERT_NE(map.address, nullptr);
    ASSERT_NE(map.address, buffer);
    check_relocated(type, map.address, extent_between(buffer, map.address, size));
    qv_free(buffer);
    type.destroy(t);
}

TEST_P(TableImage, MemoryImageMovesDownAndUp)
{
    const image_ops &type = GetParam();
    void *t = type.make();
    const uint64_t size = type.mem(t);
    // Three image-sized slots: built in the middle, copied below and above it.
    std::vector<uint64_t> arena(3 * size / 8, 0);
    char *low = reinterpret_cast<char *>(arena.data());
    char *built = low + size;
    char *high = low + 2 * size;
    EXPECT_EQ(type.serialize(built, t), size);
    std::memcpy(low, built, size);
    std::memcpy(high, built, size);
    {
        SCOPED_TRACE("moved down");
        check_relocated(type, low, extent_between(built, low, size));
    }
    {
        SCOPED_TRACE("moved up");
        check_relocated(type, high, extent_between(built, high, size));
    }
    {
        SCOPED_TRACE("in place");
        check_relocated(type, built, extent_between(built, built, size));
    }
    type.destroy(t);
}

TEST_P(TableImage, RecordWithoutArrayIsItsRecordOnly)
{
    const image_ops &type = GetParam();
    plmr *region = init_plmr(256);
    void *empty = type.make_empty(region);
    ASSERT_EQ(type.array(empty), nullptr);
    const uint64_t size = type.mem(empty);
    EXPECT_EQ(size, amem_size(type.record_size));
    std::vector<uint64_t> image(size / 8, 0);
    EXPECT_EQ(type.serialize(image.data(), empty), size);
    void *back = type.relocate(image.data(), moved_extent(image.data(), size, 4096, 1), region);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(type.array(back), nullptr);
    EXPECT_EQ(type.mem(back), size);
    type.destroy(empty);   // a no-op for the dl_tab made inside the region
    free_plmr(region);
}
