// Memory images: the padding and mapping helpers, and the top-level save / map / relocate /
// unmap steps over a small record type defined here (the five top words, a count and a
// pointer to an int array).
#include "qvstd/mem_image.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qvmemd/mem.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvtest/qv_test_support.h"

using qv_test::ErrorRecorder;
using qv_test::FailNthAllocation;
using qv_test::ScratchDir;

namespace {

// Shared list that an ErrorRecorder fills. Tests that run several cases under one recorder clear
// it between them, so that each count starts from zero.
std::vector<qv_test::RaisedError> &raised = ErrorRecorder::raised();

constexpr auto file_bytes = qv_test::bytes_of_file<std::vector<unsigned char>>;
constexpr auto stream_bytes = qv_test::bytes_of_stream<std::vector<unsigned char>>;

// Puts a word together from its lowest byte up, so the bytes 08 07 06 05 04 03 02 01 give
// 0x0102030405060708. The use of at() makes a read past the end throw instead of returning stray
// memory.
uint64_t word_at(const std::vector<unsigned char> &bytes, size_t offset)
{
    uint64_t value = 0;
    for (int i = 7; i >= 0; i--)
        value = (value << 8) | bytes.at(offset + i);
    return value;
}

// The sample top-level type.
struct sample_image {
    // The top words take bytes 0 to 39: count at 0, owner at 4 and self_address at 8. value_count
    // follows at 40 and values at 48, for 56 bytes in all. The tests read these offsets straight
    // from the files.
    mmap_top_words top;
    uint32_t value_count;
    // Named so that bytes 44 to 47 are an ordinary member, which make_sample zeroes. The writers
    // copy the record whole, so these bytes reach the image.
    uint32_t padding;
    int32_t *values;    // value_count values, or null
};

// offset_pointers_sample stores here what the loader handed it, and the tests compare it with the
// distance between the build address and the mapping. Both values describe the latest load only.
uint64_t last_offset = 0;
int last_direction = 0;

uint64_t mem_sample(const sample_image *sample)
{
    // Must agree with the position that serialize_sample returns. Five values give 56 + 24 = 80
    // bytes, because 20 bytes round up to 24; a null array adds nothing.
    uint64_t size = amem_size(sizeof(sample_image));
    if (sample->values != nullptr)
        size += amem_size(sizeof(int32_t) * sample->value_count);
    return size;
}

uint64_t serialize_sample(void *buffer, const sample_image *sample)
{
    char *base = static_cast<char *>(buffer);
    // The whole record is copied first, including the owner and the object's own values pointer.
    // The steps below then replace the words that must describe the buffer instead. The buffer has
    // to hold mem_sample bytes.
    memcpy(base, sample, sizeof *sample);
    sample_image *copy = reinterpret_cast<sample_image *>(base);
    uint64_t position = amem_size(sizeof *sample);
    if (sample->values != nullptr) {
        memcpy(base + position, sample->values, sizeof(int32_t) * sample->value_count);
        // Set before the position moves on, while it still marks the start of the array.
        // am_inc_pointer then adds the 20 bytes and rounds up, taking 56 to 80.
        copy->values = reinterpret_cast<int32_t *>(base + position);
        am_inc_pointer(&position, sizeof(int32_t) * sample->value_count);
    }
    // Written after the memcpy, which would otherwise overwrite it with the object's own word.
    copy->top.self_address = reinterpret_cast<uintptr_t>(buffer);
    return position;
}

uint64_t serialize_to_file_sample(FILE *file, const sample_image *sample)
{
    // The record goes out first, still holding live pointers, and is then patched in the file
    // through a mapping. The stream therefore has to be open for reading as well as writing; if it
    // cannot be mapped, the result is 0.
    long start = ftell(file);
    if (fwrite(sample, sizeof *sample, 1, file) != 1 || !am_align_filep(file))
        return 0;
    void *base = nullptr;
    uint64_t length = 0;
    sample_image *mapped = reinterpret_cast<sample_image *>(
        mmap_stream_segment(file, static_cast<uint64_t>(start), sizeof *sample, &base, &length));
    if (mapped == nullptr)
        return 0;
    // Zero marks an image whose pointers are file offsets, so the loader has only to add the
    // address of the mapping.
    mapped->top.self_address = 0;
    if (sample->values != nullptr) {
        // Taken before the values are written, so it is where they start: 56 for an image at the
        // beginning of the file. The same number is stored as the pointer below.
        long place = ftell(file);
        fwrite(sample->values, sizeof(int32_t), sample->value_count, file);
        am_align_filep(file);
        mapped->values = reinterpret_cast<int32_t *>(static_cast<uintptr_t>(place));
    }
    munmap(base, length);
    return static_cast<uint64_t>(ftell(file) - start);
}

sample_image *offset_pointers_sample(const sample_image *image, const image_extent *extent, plmr *region)
{
    last_offset = extent->offset;
    last_direction = extent->direction;
    const void *values = nullptr;
    // The array is checked before anything is allocated, so a refused image leaves nothing to
    // release. The count has 32 bits and is multiplied as a 64-bit size, so the product cannot
    // overflow. A null array passes and stays null.
    if (!image_place_bytes(extent, image->values, sizeof(int32_t) * image->value_count, 4, &values))
        return nullptr;
    // A record from the region goes away with the region; one from the heap has to be released by
    // the caller.
    void *memory = region != nullptr ? plmr_alloc(region, sizeof *image) : qv_alloc(sizeof *image);
    if (memory == nullptr)
        return nullptr;
    sample_image *copy = static_cast<sample_image *>(memory);
    *copy = *image;
    copy->top.owner = -1;
    // The values are not copied but used where they lie in the mapping, so they are gone once the
    // image is unmapped. The map address, the map length and the region are filled in by the
    // loader after this returns.
    copy->values = static_cast<int32_t *>(const_cast<void *>(values));
    return copy;
}

constexpr mmap_image_type kSampleType =
    make_mmap_image_type<sample_image, mem_sample, serialize_sample, serialize_to_file_sample,
                         offset_pointers_sample>();

// Five values make 20 bytes, which is not a multiple of 8, so every image of them ends in 4 bytes
// of padding.
int32_t kValues[] = {11, -2, 300000, 7, 5};

sample_image make_sample(int32_t *values, uint32_t count)
{
    sample_image sample{};
    sample.top.count = 1;
    // Any value other than -1 will do: expect_relocated then shows that relocation has changed it.
    sample.top.owner = 42;
    sample.value_count = count;
    sample.values = values;
    return sample;
}

void expect_relocated(const sample_image *loaded, uint32_t count)
{
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->top.owner, -1);
    EXPECT_EQ(loaded->top.count, 1u);
    ASSERT_NE(loaded->top.map_address, nullptr);
    EXPECT_EQ(loaded->value_count, count);
    // The array is used in place, right after the record in the mapping.
    EXPECT_EQ(reinterpret_cast<char *>(loaded->values), static_cast<char *>(loaded->top.map_address) + 56);
    // Compares with the start of kValues, so count must not be more than 5.
    for (uint32_t i = 0; i < count; i++)
        EXPECT_EQ(loaded->values[i], kValues[i]);
}

}  // namespace

TEST(MemImage, SizesRoundUpToEight)
{
    struct Case { uint64_t n, rounded; };
    static const Case cases[] = {{0, 0}, {1, 8}, {7, 8}, {8, 8}, {9, 16}, {33, 40}, {56, 56}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(amem_size(c.n), c.rounded);
        // Starting from an odd position shows that the sum is rounded and not the step: 13 + 1
        // gives 16, while 13 plus a rounded step of 8 would give 21.
        uint64_t position = 13;
        am_inc_pointer(&position, c.n);
        EXPECT_EQ(position, amem_size(13 + c.n));
    }
}

TEST(MemImage, StreamPaddingWritesZerosToTheBoundary)
{
    uint64_t page = memory_page_size();
    // True only for a power of two, which rounding with a mask depends on.
    EXPECT_EQ(page & (page - 1), 0u);
    struct Case { long start; uint64_t eight, to_page; };
    // The first case shows how the two helpers differ on a boundary. At offset 0 the eight-byte
    // padding adds nothing, while the page padding writes a whole page.
    const Case cases[] = {{0, 0, page}, {13, 16, page}, {16, 16, page}, {100, 104, page}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.start);
        FILE *file = tmpfile();
        for (long i = 0; i < c.start; i++)
            fputc('x', file);
        EXPECT_EQ(am_align_filep(file), 1);
        EXPECT_EQ(static_cast<uint64_t>(ftell(file)), c.eight);
        // Going back to the start makes the page padding overwrite the few bytes that the
        // eight-byte padding has just laid. All bytes from there to the end must then be zero.
        fseek(file, c.start, SEEK_SET);
        EXPECT_EQ(align_to_page_filep(file), 1);
        EXPECT_EQ(static_cast<uint64_t>(ftell(file)), c.to_page);
        std::vector<unsigned char> bytes = stream_bytes(file);
        for (size_t i = static_cast<size_t>(c.start); i < bytes.size(); i++)
            ASSERT_EQ(bytes[i], 0) << "byte " << i;
        fclose(file);
    }
}

TEST(MemImage, PatchWritesAWordAndReturns)
{
    FILE *file = tmpfile();
    const char text[] = "0123456789abcdefghijklmnopqrstuv";
    fwrite(text, 1, 32, file);
    // The patch covers bytes 8 to 15 only. The stream has to come back to offset 32, where it was,
    // because a writer goes on appending after patching an earlier word. Bytes 7 and 16 are
    // checked as the neighbours on each side.
    EXPECT_EQ(patch_pointer_in_stream(file, 8, 0x0102030405060708u), 1);
    EXPECT_EQ(ftell(file), 32);
    std::vector<unsigned char> bytes = stream_bytes(file);
    ASSERT_EQ(bytes.size(), 32u);
    EXPECT_EQ(word_at(bytes, 8), 0x0102030405060708u);
    EXPECT_EQ(bytes[7], '7');
    EXPECT_EQ(bytes[16], 'g');
    fclose(file);
}

TEST(MemImage, OffsetPointerMovesBothWays)
{
    char block[64] = {};
    EXPECT_EQ(offset_pointer(block, 40, 1), block + 40);
    EXPECT_EQ(offset_pointer(block + 40, 40, -1), block);
    // Direction 0 moves down just as -1 does. A null pointer stays null, so a missing part does
    // not turn into an address.
    EXPECT_EQ(offset_pointer(block + 40, 40, 0), block);
    EXPECT_EQ(offset_pointer(nullptr, 40, 1), nullptr);
}

TEST(MemImage, StreamSegmentMapsFromThePageBelow)
{
    uint64_t page = memory_page_size();
    ScratchDir dir;
    std::string path = dir.at("segment");
    FILE *file = fopen(path.c_str(), "w+b");
    ASSERT_NE(file, nullptr);
    // Reaches 100 bytes into a second page, so the segment at page + 40 does not start on a page
    // boundary. Stepping by 7 gives 256 different byte values in a row, so a shifted mapping would
    // be noticed.
    std::vector<unsigned char> pattern(page + 100);
    for (size_t i = 0; i < pattern.size(); i++)
        pattern[i] = static_cast<unsigned char>(i * 7);
    fwrite(pattern.data(), 1, pattern.size(), file);

    void *base = nullptr;
    uint64_t length = 0;
    // mmap takes only offsets that are whole pages, so the mapping starts at the page below and
    // covers 40 + 16 = 56 bytes. The returned pointer is the wanted place, 40 bytes past the base.
    char *at = mmap_stream_segment(file, page + 40, 16, &base, &length);
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(base) % page, 0u);
    EXPECT_EQ(length, 56u);
    EXPECT_EQ(at, static_cast<char *>(base) + 40);
    EXPECT_EQ(memcmp(at, &pattern[page + 40], 16), 0);
    memset(at, 0xAB, 16);                           // goes to the file
    // Unmapping needs the page-aligned base and the full length, not the pointer to the segment.
    munmap(base, length);
    fclose(file);

    std::vector<unsigned char> bytes = file_bytes(path);
    ASSERT_EQ(bytes.size(), pattern.size());
    for (size_t i = 0; i < bytes.size(); i++)
        ASSERT_EQ(bytes[i], i >= page + 40 && i < page + 56 ? 0xAB : pattern[i]) << "byte " << i;
}

TEST(MemImage, StreamSegmentFailures)
{
    ErrorRecorder errors;
    ScratchDir dir;
    std::string path = dir.at("segment_fail");
    void *base = nullptr;
    uint64_t length = 0;

    FILE *file = fopen(path.c_str(), "w+b");
    fwrite("0123456789abcdef", 1, 16, file);
    // Bytes 8 to 23 are asked for in a file of 16. This gives null without raising an error,
    // unlike the failed mmap below.
    EXPECT_EQ(mmap_stream_segment(file, 8, 16, &base, &length), nullptr);   // past the end of the file
    EXPECT_TRUE(raised.empty());
    fclose(file);

    // A shared writable mapping needs a descriptor open for reading too, which mode "wb" does not
    // give.
    file = fopen(path.c_str(), "wb");
    fwrite("0123456789abcdef", 1, 16, file);
    EXPECT_EQ(mmap_stream_segment(file, 0, 16, &base, &length), nullptr);
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(raised[0].text, "read/write mmap() failed, probably due to write-only file pointer");

    // The writer of a type cannot patch its record through a write-only stream either.
    raised.clear();
    sample_image sample = make_sample(kValues, 5);
    EXPECT_EQ(kSampleType.serialize_to_file(file, &sample), 0u);
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(raised[0].text, "read/write mmap() failed, probably due to write-only file pointer");
    fclose(file);
}

TEST(MemImage, WholeFileMapsReadOnly)
{
    ErrorRecorder errors;
    ScratchDir dir;
    std::string path = dir.at("whole");
    FILE *file = fopen(path.c_str(), "wb");
    fwrite("mapped bytes", 1, 12, file);
    fclose(file);
    uint64_t size = 0;
    void *mapping = get_mmap_file(path.c_str(), &size);
    ASSERT_NE(mapping, nullptr);
    EXPECT_EQ(size, 12u);
    EXPECT_EQ(memcmp(mapping, "mapped bytes", 12), 0);
    munmap(mapping, size);

    fclose(fopen(path.c_str(), "wb"));              // empty: nothing to map
    // A value no file here has, so that it shows whether the failed call has left the size alone.
    size = 99;
    EXPECT_EQ(get_mmap_file(path.c_str(), &size), nullptr);
    EXPECT_EQ(size, 99u);
    EXPECT_EQ(get_mmap_file(path.c_str(), &size), nullptr);
    EXPECT_TRUE(raised.empty());
}

TEST(MemImage, MemoryImageFileRelocatesIntoItsOwnRegion)
{
    ScratchDir dir;
    std::string path = dir.at("memory");
    sample_image sample = make_sample(kValues, 5);
    uint64_t size = 0;
    ASSERT_EQ(create_mmapfile_image(&sample, path.c_str(), &size, &kSampleType), 1);
    EXPECT_EQ(size, 56u + 24u);                     // 20 bytes of values raised to 24
    std::vector<unsigned char> bytes = file_bytes(path);
    ASSERT_EQ(bytes.size(), size);
    EXPECT_NE(word_at(bytes, 8), 0u);               // the build buffer's address
    // The stored pointer is an address in the build buffer, 56 bytes after the buffer's own
    // address at byte 8.
    EXPECT_EQ(word_at(bytes, 48), word_at(bytes, 8) + 56);
    EXPECT_EQ(word_at(bytes, 72) >> 32, 0u);        // padding after the fifth value

    sample_image *loaded = static_cast<sample_image *>(get_mmap_image(path.c_str(), &kSampleType));
    expect_relocated(loaded, 5);
    EXPECT_EQ(loaded->top.map_length, size);
    EXPECT_NE(loaded->top.region, nullptr);
    // The loader passes the distance between the two addresses as a positive offset and its sign
    // as the direction. Either may be the higher one, so the test works out the expected pair from
    // the file and the mapping.
    uint64_t mapped = reinterpret_cast<uintptr_t>(loaded->top.map_address);
    uint64_t built = word_at(bytes, 8);
    EXPECT_EQ(last_direction, mapped >= built ? 1 : -1);
    EXPECT_EQ(last_offset, mapped >= built ? mapped - built : built - mapped);
    free_mmap_image(loaded);                        // the record went with the region
}

TEST(MemImage, DirectFileImageHoldsFileOffsets)
{
    ScratchDir dir;
    std::string path = dir.at("direct");
    sample_image sample = make_sample(kValues, 5);
    ASSERT_EQ(create_mmapfile_direct_image(&sample, path.c_str(), &kSampleType), 1);
    std::vector<unsigned char> bytes = file_bytes(path);
    ASSERT_EQ(bytes.size(), 80u);
    // Read as one little-endian word, the count of 1 is the low half and the owner of 42 the high
    // half. The direct writer keeps the owner as it was; it is relocation that replaces it.
    EXPECT_EQ(word_at(bytes, 0), (uint64_t{42} << 32) | 1);   // count, then owner
    EXPECT_EQ(word_at(bytes, 8), 0u);
    // An offset in the file, not an address: the array starts right after the 56-byte record.
    EXPECT_EQ(word_at(bytes, 48), 56u);
    for (size_t i = 76; i < 80; i++)
        EXPECT_EQ(bytes[i], 0);

    plmr *region = init_plmr(1024);
    sample_image *loaded = static_cast<sample_image *>(get_mmap_image_with_plmr(path.c_str(), region, &kSampleType));
    expect_relocated(loaded, 5);
    EXPECT_EQ(loaded->top.region, nullptr);         // the caller's region stays the caller's
    EXPECT_EQ(last_direction, 1);
    EXPECT_EQ(last_offset, reinterpret_cast<uintptr_t>(loaded->top.map_address));
    // The record is the first thing taken from the new region, so it sits at the start of the
    // region's first block.
    EXPECT_EQ(static_cast<void *>(loaded), region->first->memory);
    // Has to come before free_plmr, because the map address and length it needs are stored in the
    // record, and the record lies in the region.
    free_mmap_image(loaded);
    free_plmr(region);

    loaded = static_cast<sample_image *>(get_mmap_image_with_plmr(path.c_str(), nullptr, &kSampleType));
    expect_relocated(loaded, 5);
    // Unmaps the file but leaves the heap record alone. It is called first because it reads the
    // mapping from that record.
    free_mmap_image(loaded);
    qv_free(loaded);                                // a heap record is the caller's to free
}

TEST(MemImage, ImageAboveTheMappingRelocatesDownwards)
{
    // An image built at an address above wherever the file is mapped.
    ScratchDir dir;
    std::string path = dir.at("downwards");
    sample_image sample = make_sample(kValues, 5);
    std::vector<unsigned char> buffer(80, 0);
    serialize_sample(buffer.data(), &sample);
    // This is 2^64 - 2^20, one MiB below the top of the address space and so above any address the
    // file is mapped at. Adding 56 for the array does not wrap.
    uint64_t high = UINT64_MAX - (uint64_t{1} << 20) + 1;
    uint64_t values = high + 56;
    // Byte 8 is self_address and byte 48 the values pointer. Both are moved together, so the image
    // agrees with itself as if it had been built there.
    memcpy(&buffer[8], &high, 8);
    memcpy(&buffer[48], &values, 8);
    FILE *file = fopen(path.c_str(), "wb");
    fwrite(buffer.data(), 1, buffer.size(), file);
    fclose(file);

    sample_image *loaded = static_cast<sample_image *>(get_mmap_image(path.c_str(), &kSampleType));
    expect_relocated(loaded, 5);
    EXPECT_EQ(last_direction, -1);
    EXPECT_EQ(last_offset, high - reinterpret_cast<uintptr_t>(loaded->top.map_address));
    free_mmap_image(loaded);
}

TEST(MemImage, RecordWithoutArrayRelocatesToAnEqualRecord)
{
    ScratchDir dir;
    std::string path = dir.at("empty_record");
    sample_image sample = make_sample(nullptr, 0);
    uint64_t size = 0;
    ASSERT_EQ(create_mmapfile_image(&sample, path.c_str(), &size, &kSampleType), 1);
    // The record alone, since a null array takes no space.
    EXPECT_EQ(size, 56u);
    sample_image *loaded = static_cast<sample_image *>(get_mmap_image(path.c_str(), &kSampleType));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->values, nullptr);
    EXPECT_EQ(loaded->value_count, 0u);
    EXPECT_EQ(loaded->top.map_length, 56u);
    free_mmap_image(loaded);
}

TEST(MemImage, FileErrorsAreReported)
{
    ErrorRecorder errors;
    sample_image sample = make_sample(kValues, 5);
    const char *nowhere = "/nonexistent-qv-dir/image";
    EXPECT_EQ(create_mmapfile_image(&sample, nowhere, nullptr, &kSampleType), 0);
    EXPECT_EQ(create_mmapfile_direct_image(&sample, nowhere, &kSampleType), 0);
    EXPECT_EQ(get_mmap_image(nowhere, &kSampleType), nullptr);
    ASSERT_EQ(raised.size(), 3u);
    EXPECT_EQ(raised[0].text, std::string(nowhere) + ": cannot open file for writing\n");
    EXPECT_EQ(raised[1].text, std::string(nowhere) + ": cannot open file for writing\n");
    EXPECT_EQ(raised[2].text, std::string(nowhere) + ": cannot open file\n");

    // A file that cannot hold the top record is refused before any word of it is read.
    ScratchDir dir;
    std::string path = dir.at("short");
    // The top record is 56 bytes, so 55 is the longest file that must still be refused. Each
    // length gives the same single message.
    for (size_t length : {size_t{0}, size_t{16}, size_t{55}}) {
        SCOPED_TRACE(length);
        raised.clear();
        FILE *file = fopen(path.c_str(), "wb");
        for (size_t i = 0; i < length; i++)
            fputc(0, file);
        fclose(file);
        EXPECT_EQ(get_mmap_image(path.c_str(), &kSampleType), nullptr);
        ASSERT_EQ(raised.size(), 1u);
        EXPECT_EQ(raised[0].text, "mmap() load error\n");
    }

    // Bytes lost on the way to the disk fail the save.
    raised.clear();
    const std::string cut = dir.at("cut");
    {
        // The limit is set for this block only, so the checks after it and later writes are not
        // affected.
        qv_test::FileSizeLimit cap(8);
        EXPECT_EQ(create_mmapfile_image(&sample, cut.c_str(), nullptr, &kSampleType), 0);
    }
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(raised[0].text, cut + ": write error\n");
}

// Each way of saving an image, with the file stopping at every length short of the whole.
TEST(MemImage, SavesReportAFileCutShort)
{
    sample_image sample = make_sample(kValues, 5);
    // Each lambda turns the result 1 into true, which is how the loop learns that a save has
    // succeeded.
    const std::string buffered = qv_test::run_save_failure_loop([&](const std::string &path) {
        return create_mmapfile_image(&sample, path.c_str(), nullptr, &kSampleType) == 1;
    });
    EXPECT_FALSE(buffered.empty());
    EXPECT_FALSE(qv_test::run_save_failure_loop([&](const std::string &path) {
                     return create_mmapfile_direct_image(&sample, path.c_str(), &kSampleType) == 1;
                 }).empty());
    // Its pointers hold the build buffer's addresses: only the length is the same each time.
    EXPECT_EQ(qv_test::run_write_failure_loop([&](FILE *file) {
                  return write_mmapfile_image(&sample, file, nullptr, &kSampleType) == 1;
              }).size(),
              buffered.size());
}

// A direct writer that lays part of its image and then fails.
uint64_t serialize_to_file_half(FILE *file, const sample_image *sample)
{
    // Half of the record, 28 of its 56 bytes, reaches the file before the writer gives 0, its sign
    // of failure.
    fwrite(sample, sizeof *sample / 2, 1, file);
    return 0;
}

constexpr mmap_image_type kHalfWrittenType =
    make_mmap_image_type<sample_image, mem_sample, serialize_sample, serialize_to_file_half,
                         offset_pointers_sample>();

// An in-memory writer that lays less than the image size it gave.
uint64_t serialize_short(void *buffer, const sample_image *sample)
{
    // All 80 bytes are laid but only 72 are reported, while mem_sample has promised 80. That
    // difference is what tells the caller that the image is not whole.
    return serialize_sample(buffer, sample) - 8;
}

constexpr mmap_image_type kShortType =
    make_mmap_image_type<sample_image, mem_sample, serialize_short, serialize_to_file_sample,
                         offset_pointers_sample>();

// A segment whose image could not be laid whole is removed, not left under its key.
TEST(MemImage, AHalfLaidSegmentIsRemoved)
{
    sample_image sample = make_sample(kValues, 5);
    const int key = qv_test::fresh_segment_key(0x5A3D0000);
    ErrorRecorder errors;
    void *segment = share_mem_image(&sample, key, nullptr, &kShortType);
    // A null result together with a recorded error is taken to mean that the system gives no
    // shared memory. A null without an error goes on to the checks below.
    if (segment == nullptr && !ErrorRecorder::raised().empty())
        GTEST_SKIP() << "no shared memory here: " << errors.last();
    EXPECT_EQ(segment, nullptr);
    // Without a create flag, shmget only looks for a segment that already exists, so a negative
    // result means that none is left under the key.
    const int left = shmget(key, 0, 0);
    EXPECT_LT(left, 0) << "the segment stayed";
    // System V segments outlive the process, so a failed test has to remove its own.
    if (left >= 0)
        shmctl(left, IPC_RMID, nullptr);
}

// A failed save leaves no file a later load could map as a whole image; a good one keeps its bytes.
TEST(MemImage, SavesKeepOnlyWholeFiles)
{
    ErrorRecorder errors;
    ScratchDir dir;
    const std::string path = dir.at("saved");
    sample_image sample = make_sample(kValues, 5);
    auto exists = [&] { return access(path.c_str(), F_OK) == 0; };
    struct save_case {
        const char *name;
        // A limit of 0 asks for a save that should work and any other for one that should fail.
        // The first two cases cap the file's size, while the third ignores the number and changes
        // the writer instead.
        int (*save)(const sample_image *sample, const char *path, uint64_t limit);
    };
    // limit 0: no cap on the file's size.
    const save_case cases[] = {
        {"buffered, file cut short",
         [](const sample_image *s, const char *p, uint64_t limit) {
             qv_test::FileSizeLimit cap(limit == 0 ? RLIM_INFINITY : limit);
             return create_mmapfile_image(s, p, nullptr, &kSampleType);
         }},
        {"direct, file cut short",
         [](const sample_image *s, const char *p, uint64_t limit) {
             qv_test::FileSizeLimit cap(limit == 0 ? RLIM_INFINITY : limit);
             return create_mmapfile_direct_image(s, p, &kSampleType);
         }},
        {"direct, writer fails",
         [](const sample_image *s, const char *p, uint64_t limit) {
             return limit == 0 ? create_mmapfile_direct_image(s, p, &kSampleType)
                               : create_mmapfile_direct_image(s, p, &kHalfWrittenType);
         }},
    };
    for (const save_case &c : cases) {
        SCOPED_TRACE(c.name);
        raised.clear();
        ASSERT_EQ(c.save(&sample, path.c_str(), 0), 1);
        const std::vector<unsigned char> whole = file_bytes(path);
        EXPECT_EQ(whole.size(), 80u);
        EXPECT_TRUE(raised.empty());

        // Also over the whole file a former save left.
        EXPECT_EQ(c.save(&sample, path.c_str(), 8), 0);
        // The file from the good save before is gone too. After a failed save there is nothing
        // under the path, neither the old image nor part of the new one.
        EXPECT_FALSE(exists());
        ASSERT_EQ(raised.size(), 1u);
        EXPECT_EQ(raised[0].text, path + ": write error\n");

        ASSERT_EQ(c.save(&sample, path.c_str(), 0), 1);
        // Only the sizes are compared, because a buffered image holds the address of its build
        // buffer and that may differ from one save to the next.
        EXPECT_EQ(file_bytes(path).size(), whole.size());
        sample_image *loaded = static_cast<sample_image *>(get_mmap_image(path.c_str(), &kSampleType));
        expect_relocated(loaded, 5);
        free_mmap_image(loaded);
        // Leaves the next case to begin without a file.
        remove(path.c_str());
    }
}

TEST(MemImage, FreeingAnUnmappedObjectStillFreesItsRegion)
{
    ErrorRecorder errors;
    sample_image *fake = static_cast<sample_image *>(qv_alloc0(sizeof(sample_image)));
    // munmap refuses an address that is not page aligned, so the call fails without unmapping
    // anything.
    fake->top.map_address = reinterpret_cast<char *>(fake) + 1;   // never a mapping: not page aligned
    fake->top.map_length = 64;
    fake->top.region = init_plmr(128);
    free_mmap_image(fake);
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(raised[0].text, "Not a valid mmap()'ed object\n");
    // The object itself came from the heap and not from its region, so it is still there after
    // free_mmap_image.
    qv_free(fake);                                  // the leak checker confirms the region went
}

TEST(MemImage, LoadingUnderAllocationFailuresLeaksNothing)
{
    ScratchDir dir;
    std::string path = dir.at("faults");
    sample_image sample = make_sample(kValues, 5);
    ASSERT_EQ(create_mmapfile_image(&sample, path.c_str(), nullptr, &kSampleType), 1);
    ErrorRecorder errors;
    // Makes the first allocation fail, then the second, and so on. Once nth is past the last
    // allocation that a load makes, the load succeeds and the loop ends.
    for (uint64_t nth = 1;; nth++) {
        SCOPED_TRACE(nth);
        sample_image *loaded;
        {
            // The failing ends with this block, so the checks and the release run with normal
            // allocation.
            FailNthAllocation failing(nth);
            loaded = static_cast<sample_image *>(get_mmap_image(path.c_str(), &kSampleType));
        }
        if (loaded != nullptr) {
            expect_relocated(loaded, 5);
            free_mmap_image(loaded);
            break;
        }
        // Keeps the loop from running for ever if loading never succeeds.
        ASSERT_LT(nth, 50u);
    }
}

namespace {

// A record nesting another of its own type: the chain a forged image can loop or deepen.
struct link_image {
    // Five top words and one pointer make 48 bytes, or 6 words. In a chain the second record
    // therefore starts at word 6 and its next pointer is word 11.
    mmap_top_words top;
    link_image *next;   // nested, or null
};

// Declared ahead because the definitions go round in a circle: the functions use kLinkFields, that
// table refers to kLinkOps, and kLinkOps is made from the functions.
uint64_t mem_link(const link_image *link);
uint64_t serialize_link(void *buffer, const link_image *link);
uint64_t serialize_to_file_link(FILE *file, const link_image *link);
link_image *relocate_link(const link_image *image, const image_extent *extent, plmr *region);

constexpr const image_nested_ops &kLinkOps =
    nested_image_ops<link_image, mem_link, serialize_link, serialize_to_file_link, relocate_link>;
const image_field<link_image> kLinkFields[] = {image_nested<link_image>(offsetof(link_image, next), kLinkOps)};
// Nothing is taken over from the object, since the tests look only at the chain of next pointers.
const image_record_fill<link_image> kLinkFill = {[](link_image *, const link_image *) {}};

uint64_t mem_link(const link_image *link) { return mem_image_fields(link, kLinkFields); }
uint64_t serialize_link(void *buffer, const link_image *link)
{
    return serialize_image_fields(buffer, link, kLinkFields, kLinkFill);
}
uint64_t serialize_to_file_link(FILE *file, const link_image *link)
{
    return serialize_to_file_image_fields(file, link, kLinkFields, kLinkFill);
}
link_image *relocate_link(const link_image *image, const image_extent *extent, plmr *region)
{
    // The walk over kLinkFields comes back to this function for a nested record, so one call
    // relocates the whole chain. The tests pass a region, which keeps the copies of a chain that
    // is refused halfway until it is freed.
    auto *copy = static_cast<link_image *>(image_copy_alloc(region, 1, sizeof(link_image)));
    if (copy == nullptr || !relocate_image_record(extent, image, copy, region, kLinkFields))
        return nullptr;
    return copy;
}

// The image of a chain of n links, built at its own address.
std::vector<uint64_t> chain_image(uint32_t n)
{
    // The links start zeroed, so the last one ends the chain with a null next. n must be at least
    // 1, because the first link is the root of the image.
    std::vector<link_image> links(n);
    for (uint32_t i = 0; i + 1 < n; i++)
        links[i].next = &links[i + 1];
    std::vector<uint64_t> words(mem_link(links.data()) / 8);
    serialize_link(words.data(), links.data());
    return words;
}

uint32_t relocated_depth(const std::vector<uint64_t> &words, plmr *region)
{
    // Build address and present address are the same, so the stored pointers are already right and
    // only the checks are at work.
    const image_extent extent =
        image_extent_of(words.data(), words.size() * 8, reinterpret_cast<uintptr_t>(words.data()), nullptr);
    const link_image *link = relocate_link(reinterpret_cast<const link_image *>(words.data()), &extent, region);
    // 0 stands for a refused image; an accepted one has at least one link.
    if (link == nullptr)
        return 0;
    uint32_t n = 0;
    for (; link != nullptr; link = link->next)
        n++;
    return n;
}

}  // namespace

TEST(MemImage, NestedImagesThatLoopOrNestTooDeepAreRefused)
{
    plmr *region = init_plmr(4096);
    EXPECT_EQ(relocated_depth(chain_image(3), region), 3u);
    // The limit counts the nested records below the first, so a chain of limit + 1 records is the
    // longest one accepted.
    EXPECT_EQ(relocated_depth(chain_image(kImageNestingLimit + 1), region), kImageNestingLimit + 1);
    struct Case {
        const char *name;
        std::vector<uint64_t> words;
    };
    std::vector<Case> cases = {{"nests itself", chain_image(1)}, {"points back to its parent", chain_image(2)},
                               {"nests too deep", chain_image(kImageNestingLimit + 2)}};
    // Word 5 of a record is its next pointer: the first record's own address, or the
    // second's link back to the first.
    cases[0].words[5] = reinterpret_cast<uintptr_t>(cases[0].words.data());
    cases[1].words[6 + 5] = reinterpret_cast<uintptr_t>(cases[1].words.data());
    for (const Case &c : cases) {
        ErrorRecorder errors;
        EXPECT_EQ(relocated_depth(c.words, region), 0u) << c.name;
        ASSERT_EQ(raised.size(), 1u) << c.name;
        EXPECT_EQ(raised[0].text, "memory image: corrupt image\n") << c.name;
    }
    free_plmr(region);
}

TEST(MemImage, ImageFileWriterKeepsOnlyWholeFiles)
{
    ErrorRecorder errors;
    ScratchDir dir;
    const std::string path = dir.at("whole");
    auto exists = [](const std::string &p) { return access(p.c_str(), F_OK) == 0; };

    // The writer reports success with 1. The file must then hold exactly the five bytes it wrote.
    EXPECT_EQ(write_image_file(path.c_str(), "wb", true, [](FILE *f) { return fputs("image", f) >= 0 ? 1 : 0; }), 1);
    EXPECT_TRUE(raised.empty());
    EXPECT_EQ(file_bytes(path), (std::vector<unsigned char>{'i', 'm', 'a', 'g', 'e'}));

    // A writer that fails after writing part leaves no file, with or without the message.
    for (bool report : {true, false}) {
        SCOPED_TRACE(report);
        raised.clear();
        auto cut_short = [](FILE *f) {
            fputs("part", f);
            return 0;
        };
        // In the first pass the complete file from above is still there, and it has to go as well.
        // The flag decides only about the message: the result and the removal are the same with or
        // without it.
        EXPECT_EQ(write_image_file(path.c_str(), "w+b", report, cut_short), 0);
        EXPECT_FALSE(exists(path));
        if (report) {
            ASSERT_EQ(raised.size(), 1u);
            EXPECT_EQ(raised[0].text, path + ": write error\n");
        } else {
            EXPECT_TRUE(raised.empty());
        }
    }

    // A file that cannot be opened is reported and the writer never runs.
    raised.clear();
    int runs = 0;
    const char *nowhere = "/nonexistent-qv-dir/image";
    EXPECT_EQ(write_image_file(nowhere, "wb", true, [&](FILE *) { return ++runs; }), 0);
    // A null path is treated as a file that cannot be opened, and the message shows it as
    // "(null)".
    EXPECT_EQ(write_image_file(nullptr, "wb", true, [&](FILE *) { return ++runs; }), 0);
    EXPECT_EQ(runs, 0);
    ASSERT_EQ(raised.size(), 2u);
    EXPECT_EQ(raised[0].text, std::string(nowhere) + ": cannot open file for writing\n");
    EXPECT_EQ(raised[1].text, "(null): cannot open file for writing\n");
}

TEST(MemImage, TwoBuildsOfAnImageGiveItsFileForm)
{
    // Word 0 a value, word 1 a pointer to word 2, word 2 a value; built at two places.
    auto build = [](uint64_t *at, uint64_t value) {
        at[0] = value;
        at[1] = reinterpret_cast<uintptr_t>(at + 2);
        at[2] = 7;
    };
    // The two arrays lie at different addresses, so a pointer into the image differs between the
    // builds by exactly the distance between them, while a plain value is the same in both. That
    // is how pointers are told from values.
    uint64_t first[3], second[3];
    build(first, 5);
    build(second, 5);
    // The last argument is where the image will start in the file. Word 1 points 16 bytes into the
    // image, so it becomes 64 + 16 = 80. The first build is rewritten in place.
    ASSERT_TRUE(pointers_to_file_form_image(first, second, 3, 64));
    EXPECT_EQ(first[0], 5u);
    EXPECT_EQ(first[1], 64u + 16u);
    EXPECT_EQ(first[2], 7u);

    // A value that differs between the builds, or a pointer out of the image, is refused.
    build(first, 5);
    // 5 and 6 are neither equal nor as far apart as the two builds, so word 0 is neither a value
    // nor a pointer.
    build(second, 6);
    EXPECT_FALSE(pointers_to_file_form_image(first, second, 3, 0));
    build(first, 5);
    build(second, 5);
    // The image is only 24 bytes long. Both builds point 64 bytes past their own start, so the
    // difference looks like a pointer's and only the check against the image's range can refuse
    // it.
    first[1] = reinterpret_cast<uintptr_t>(first) + 64;
    second[1] = reinterpret_cast<uintptr_t>(second) + 64;
    EXPECT_FALSE(pointers_to_file_form_image(first, second, 3, 0));
}
