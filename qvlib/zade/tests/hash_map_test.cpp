// hash_map: numbers and interned values, key/value files, streams that keep both sides
// (and older streams that kept only keys), truncated input, and memory images mapped
// read-only at another address.
#include "zade/hash_map.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "qvstd/binio.h"
#include "qvstd/d_strings.h"
#include "qvstd/file_cookies.h"
#include "qvstd/plmr.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "zade/hash_string.h"
#include "zade/hash_string_io.h"

using qv_test::ErrorRecorder;

namespace {

// A null result becomes "<null>", because building a std::string from a null pointer is undefined.
// It also keeps an absent key apart from a key whose value is empty, which comes back as "".
std::string info_of(const hash_map *map, const char *key)
{
    const char *value = get_info_hash_map(map, key);
    return value != nullptr ? value : "<null>";
}

// The pairs (a, x), (b, y), (c, x) and a key set by number.
hash_map *sample_map()
{
    hash_map *map = init_hash_map(10);
    set_info_hash_map(map, "a", "x");
    set_info_hash_map(map, "b", "y");
    // "x" already has number 0 from "a", so "c" takes the same number and no value is added.
    // Number 0 now leads back to "c", its latest key, while "a" still finds "x".
    set_info_hash_map(map, "c", "x");
    return map;
}

// Shared check for the map of sample_map() and for copies read or relocated from it. The numbers
// are part of the expectation: x is 0 and y is 1. A further key under a larger number, such as 7,
// does not disturb it.
void expect_sample(const hash_map *map)
{
    EXPECT_EQ(map->nb_values, 2u);
    EXPECT_EQ(info_of(map, "a"), "x");
    EXPECT_EQ(info_of(map, "b"), "y");
    EXPECT_EQ(info_of(map, "c"), "x");
    EXPECT_EQ(info_of(map, "d"), "<null>");
    EXPECT_STREQ(get_key_hash_map(map, 0), "c");
    EXPECT_STREQ(get_key_hash_map(map, 1), "b");
    EXPECT_EQ(get_value_hash_map(map, "b"), 1u);
}

// Collects what write() puts into a temporary file. The bytes have to be fetched before fclose(),
// since a tmpfile() file disappears when it is closed.
template <typename Write>
std::string written_bytes(Write write)
{
    FILE *file = tmpfile();
    write(file);
    std::string bytes = qv_test::bytes_of_stream(file);
    fclose(file);
    return bytes;
}

// The stream is closed whether or not the read worked. The result belongs to the caller and is
// null after a refused stream.
hash_map *read_from(const std::string &bytes)
{
    FILE *in = qv_test::stream_of(bytes);
    hash_map *map = read_hash_map(in);
    fclose(in);
    return map;
}

// Lays out the values low byte first, whatever the byte order of the host: 4242 is 0x1092 and
// becomes 92 10 00 00.
std::string int32_bytes(std::initializer_list<int32_t> values)
{
    std::string bytes;
    for (int32_t value : values)
        for (int i = 0; i < 4; i++)
            bytes.push_back(static_cast<char>(static_cast<uint32_t>(value) >> (8 * i)));
    return bytes;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Numbers and values.

TEST(HashMap, InternsEachValueOnceAndKeepsTheLastKeyPerValue)
{
    hash_map *map = sample_map();
    expect_sample(map);
    // The key exists already, so the returned key count stays at 3. The value "y" has number 1,
    // which from now on leads back to "a" instead of "b".
    EXPECT_EQ(set_info_hash_map(map, "a", "y"), 3u);
    EXPECT_EQ(info_of(map, "a"), "y");
    EXPECT_STREQ(get_key_hash_map(map, 1), "a");
    EXPECT_EQ(map->nb_values, 2u);
    free_hash_map(map);
}

TEST(HashMap, MapsStringsAndTheCallersNumbersBothWays)
{
    hash_map *map = init_hash_map(0);
    // The result is the number of keys, not the number stored: 1 after "tok" goes in under 5, then
    // 2 after "other" goes in under 2.
    EXPECT_EQ(set_hash_map(map, "tok", 5), 1u);
    EXPECT_EQ(set_hash_map(map, "other", 2), 2u);
    EXPECT_EQ(get_value_hash_map(map, "tok"), 5u);
    EXPECT_STREQ(get_key_hash_map(map, 5), "tok");
    EXPECT_STREQ(get_key_hash_map(map, 3), "");        // never set
    EXPECT_STREQ(get_key_hash_map(map, 9999), "");
    EXPECT_EQ(get_value_hash_map(map, "absent"), QV_NONE);
    EXPECT_EQ(info_of(map, "tok"), "<null>");          // numbers are not values

    ErrorRecorder errors;
    // QV_NONE is what a lookup returns for an unknown key, so it cannot be stored as a number. The
    // call reports an error and the key count stays at 2.
    EXPECT_EQ(set_hash_map(map, "huge", QV_NONE), 2u);
    ASSERT_EQ(ErrorRecorder::raised().size(), 1u);
    EXPECT_EQ(ErrorRecorder::raised()[0].text, "number is too big");
    EXPECT_EQ(get_value_hash_map(map, "huge"), QV_NONE);
    free_hash_map(map);
}

TEST(HashMap, BuildsFromKeyCommaValueLines)
{
    qv_test::ScratchDir dir;
    // Covers a value that holds a comma (the line splits at its first one), a \r\n ending, a key
    // without a comma, an empty line, and a last line without a line end. The empty line adds no
    // key, hence the 4 keys below.
    const std::string path = dir.write("pairs.txt", "k,v,w\r\nonly\n\nsecond,v,w\nlast,z");
    hash_map *map = build_info_hash_map(path.c_str());
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(info_of(map, "k"), "v,w");
    EXPECT_EQ(info_of(map, "only"), "");
    EXPECT_EQ(info_of(map, "second"), "v,w");
    EXPECT_EQ(info_of(map, "last"), "z");
    EXPECT_EQ(nb_elt_hash_string(map->keys_table), 4u);
    free_hash_map(map);

    ErrorRecorder errors;
    // A file that does not exist gives an empty map rather than null, and no error is raised.
    hash_map *empty = build_info_hash_map(dir.at("missing.txt").c_str());
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(nb_elt_hash_string(empty->keys_table), 0u);
    EXPECT_TRUE(ErrorRecorder::raised().empty());
    free_hash_map(empty);
}

// ---------------------------------------------------------------------------------------
// Streams.

TEST(HashMapStream, KeepsTheValueSide)
{
    hash_map *map = sample_map();
    // Number 7 lies past the two interned values, so the key side has a gap and a number that is
    // no value. Both have to survive the stream.
    set_hash_map(map, "numbered", 7);
    std::string bytes = written_bytes([&](FILE *file) {
        EXPECT_EQ(write_hash_map(file, map), 1);
        // A marker behind the map. Reading it back intact shows that read_hash_map() stopped
        // exactly at the end of its own data.
        qv_write_int32_t(file, 4242);
    });
    // The header, then each member in its own stored form, then the value count.
    std::string members = written_bytes([&](FILE *file) {
        write_hash_string(file, map->keys_table);
        write_d_strings(file, map->keys);
        write_hash_string(file, map->values_table);
        write_d_strings(file, map->values);
    });
    // The type code and version 2 are spelled out as numbers, so the test pins the stored bytes
    // themselves. The 2 after the members is the value count, and 4242 is the marker.
    EXPECT_EQ(bytes, int32_bytes({4274627, 2}) + members + int32_bytes({2, 4242}));

    FILE *in = qv_test::stream_of(bytes);
    hash_map *back = read_hash_map(in);
    EXPECT_EQ(qv_read_int32_t(in), 4242);
    fclose(in);
    ASSERT_NE(back, nullptr);
    expect_sample(back);
    EXPECT_EQ(get_value_hash_map(back, "numbered"), 7u);
    EXPECT_STREQ(get_key_hash_map(back, 7), "numbered");
    // Interning goes on where it stopped.
    set_info_hash_map(back, "d", "z");
    // Two values were stored, so the new "z" becomes number 2. If numbering restarted after a
    // read, "z" would collide with "x" at 0.
    EXPECT_EQ(get_value_hash_map(back, "d"), 2u);
    set_info_hash_map(back, "e", "y");
    EXPECT_EQ(get_value_hash_map(back, "e"), 1u);
    free_hash_map(back);
    free_hash_map(map);
}

TEST(HashMapStream, OlderStreamOfKeysOnlyReadsWithAnEmptyValueSide)
{
    hash_map *map = sample_map();
    std::string bytes = written_bytes([&](FILE *file) {
        // There is no map header here: the stream opens with the key table's own type code, which
        // is how the two forms can be told apart.
        write_hash_string(file, map->keys_table);
        write_d_strings(file, map->keys);
        qv_write_int32_t(file, 4242);
    });
    FILE *in = qv_test::stream_of(bytes);
    hash_map *back = read_hash_map(in);
    EXPECT_EQ(qv_read_int32_t(in), 4242);
    fclose(in);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(get_value_hash_map(back, "a"), 0u);
    EXPECT_STREQ(get_key_hash_map(back, 1), "b");
    EXPECT_EQ(info_of(back, "a"), "<null>");   // values were never stored
    set_info_hash_map(back, "f", "w");
    EXPECT_EQ(info_of(back, "f"), "w");
    free_hash_map(back);
    free_hash_map(map);
}

TEST(HashMapStream, TruncatedOrCorruptStreamsGiveACleanError)
{
    hash_map *map = sample_map();
    std::string bytes = written_bytes([&](FILE *file) { write_hash_map(file, map); });
    ErrorRecorder errors;
    for (size_t cut = 0; cut < bytes.size(); cut++) {
        SCOPED_TRACE(cut);
        // The recorder lives through the whole loop, so its list is emptied for each cut.
        // Otherwise an error from an earlier cut would satisfy the check below.
        ErrorRecorder::raised().clear();
        hash_map *back = read_from(bytes.substr(0, cut));
        EXPECT_EQ(back, nullptr);
        // The pointer is expected to be null, which free_hash_map() accepts. If the expectation
        // above fails, this still releases the map.
        free_hash_map(back);
        EXPECT_FALSE(ErrorRecorder::raised().empty());
    }

    struct Case {
        const char *what;
        std::string bytes;
        const char *error;
    };
    std::string wrong_count = bytes;
    // The value count is the last 4 bytes, low byte first. Changing the lowest one turns 2 into 9
    // while the value table still holds 2 values.
    wrong_count[wrong_count.size() - 4] = 9;
    const Case cases[] = {
        {"other type", int32_bytes({77, 2}), "Incorrect file type (77)"},
        {"version 3", int32_bytes({HASH_MAP_FILE_TYPE, 3}), "Unknown version (3)"},
        {"value count", wrong_count, "Corrupt hash map: value count 9 for 2 values"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ErrorRecorder::raised().clear();
        EXPECT_EQ(read_from(c.bytes), nullptr);
        ASSERT_FALSE(ErrorRecorder::raised().empty());
        // The last error is the one compared, so a message raised earlier in the same read does
        // not matter here.
        EXPECT_EQ(ErrorRecorder::raised().back().text, c.error);
    }
    free_hash_map(map);
}

TEST(HashMapStream, ReadingSurvivesEveryFailedAllocation)
{
    hash_map *map = sample_map();
    std::string bytes = written_bytes([&](FILE *file) { write_hash_map(file, map); });
    ErrorRecorder errors;
    // Lets the first allocation fail, then the second, and so on. The loop ends at the first
    // number beyond the allocations a full read makes, where nothing fails and the map must be
    // complete.
    for (uint64_t nth = 1;; nth++) {
        FILE *in = qv_test::stream_of(bytes);
        hash_map *back;
        bool failed;
        {
            // The block limits the failure to read_hash_map(). The stream is opened before it and
            // closed after it, so the test's own allocations are not counted.
            qv_test::FailNthAllocation failure(nth);
            back = read_hash_map(in);
            failed = failure.failed();
        }
        fclose(in);
        if (!failed) {
            ASSERT_NE(back, nullptr);
            expect_sample(back);
            free_hash_map(back);
            break;
        }
        EXPECT_EQ(back, nullptr);
        free_hash_map(back);
        // Stops a loop that would otherwise run forever if the injected failure kept being
        // reported.
        ASSERT_LT(nth, 500u);
    }
    free_hash_map(map);
}

// ---------------------------------------------------------------------------------------
// Memory images.

namespace {

// Writes bytes to a file and maps it read-only; unmaps on destruction.
struct read_only_mapping {
    // MAP_FAILED marks "nothing to unmap" for the destructor, and it is also what mmap() returns
    // on failure, so one test covers both.
    void *address = MAP_FAILED;
    size_t length;
    // The mapping stays valid after the file is closed, so callers may call fclose() at once.
    // fflush() has to come first, or bytes still in the stdio buffer would be missing from the
    // mapping.
    read_only_mapping(FILE *file, size_t n) : length(n)
    {
        fflush(file);
        address = mmap(nullptr, n, PROT_READ, MAP_SHARED, fileno(file), 0);
    }
    ~read_only_mapping()
    {
        if (address != MAP_FAILED)
            munmap(address, length);
    }
};

}  // namespace

TEST(HashMapImage, MappedElsewhereAnswersLikeTheMapAndRefusesChanges)
{
    hash_map *map = sample_map();
    set_hash_map(map, "numbered", 7);
    const uint64_t size = mem_hash_map(map);
    // Words of 8 bytes give the image the alignment its pointers need. The check that the size is
    // a multiple of 8 comes before anything is written, so a rounded-down block is not overrun.
    std::vector<uint64_t> block(size / 8, 0);
    ASSERT_EQ(size % 8, 0u);
    ASSERT_EQ(serialize_hash_map(block.data(), map), size);
    // The record is four pointers and a value count padded to 8 bytes: 5 × 8 = 40 bytes.
    uint64_t record[5];
    memcpy(record, block.data(), sizeof(record));
    EXPECT_EQ(record[0], reinterpret_cast<uint64_t>(block.data()) + 40);   // the key table follows the record
    EXPECT_EQ(record[4], 2u);                                               // value count, then 4 bytes of 0

    FILE *file = tmpfile();
    ASSERT_EQ(fwrite(block.data(), 1, size, file), size);
    read_only_mapping mapped(file, size);
    fclose(file);
    ASSERT_NE(mapped.address, MAP_FAILED);
    // The image holds absolute addresses inside the block. The extent relates that old base to the
    // mapped one, and relocation uses it to correct the pointers.
    const image_extent extent = qv_test::extent_between(block.data(), mapped.address, mapped.length);
    block.assign(block.size(), 0xDEADBEEFDEADBEEF);   // the copy must not look back here

    plmr *region = init_plmr(4096);
    // A null region puts the relocated parts on the heap; otherwise they come from the region,
    // which must outlive the copy.
    for (plmr *where : {static_cast<plmr *>(nullptr), region}) {
        SCOPED_TRACE(where == nullptr ? "heap" : "region");
        hash_map *copy =
            offset_pointers_hash_map_with_plmr(static_cast<const hash_map *>(mapped.address), &extent, where);
        ASSERT_NE(copy, nullptr);
        expect_sample(copy);
        EXPECT_EQ(get_value_hash_map(copy, "numbered"), 7u);
        EXPECT_STREQ(get_key_hash_map(copy, 7), "numbered");
        ErrorRecorder errors;
        set_info_hash_map(copy, "z", "x");
        set_hash_map(copy, "z", 1);
        EXPECT_EQ(ErrorRecorder::raised().size(), 2u);   // two refusals, nothing written to the mapping
        EXPECT_EQ(get_value_hash_map(copy, "z"), QV_NONE);
        free_hash_map(copy);
    }
    free_plmr(region);
    free_hash_map(map);
}

TEST(HashMapImage, FileImageWithFileOffsetsRelocates)
{
    hash_map *map = sample_map();
    FILE *file = tmpfile();   // read and write: the members' images patch their records
    // The image starts at offset 16 instead of 0, so code that confused file offsets with image
    // offsets would be caught. 16 also keeps the image 8-aligned.
    fwrite("header-sixteen!!", 1, 16, file);
    const uint64_t written = serialize_to_file_hash_map(file, map);
    ASSERT_GT(written, 0u);
    EXPECT_EQ(static_cast<uint64_t>(ftell(file)), 16 + written);
    read_only_mapping mapped(file, 16 + written);
    fclose(file);
    ASSERT_NE(mapped.address, MAP_FAILED);
    const auto *image = reinterpret_cast<const hash_map *>(static_cast<char *>(mapped.address) + 16);
    EXPECT_EQ(reinterpret_cast<uint64_t>(image->keys_table), 16u + 40u);   // a file offset
    // The pointers are offsets from the start of the file, so the old base is null and the whole
    // file is mapped, header included. Offset 56 becomes the mapped address plus 56.
    const image_extent extent = qv_test::extent_between(nullptr, mapped.address, mapped.length);
    hash_map *copy = offset_pointers_hash_map(image, &extent);
    ASSERT_NE(copy, nullptr);
    expect_sample(copy);
    free_hash_map(copy);
    free_hash_map(map);
}
