// The frozen integer table: freezing answers like the source, n-th keys, releases, the
// stream format (golden bytes of version 1, loading a file, readers facing cut, damaged
// and inconsistent input) and the memory image (exact layout, a file mapped read-only and
// relocated, relocation in memory both ways).
#include "zade/static_hash_long.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "qvstd/dl_tab.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "zade/hash_long.h"

using qv_test::ErrorRecorder;
using qv_test::FailNthAllocation;

namespace {

using bytes = std::vector<unsigned char>;

// Builds a stream by hand as 32-bit words, least significant byte first whatever the host order:
// 37937 is 0x9431 and becomes the bytes 31 94 00 00.
bytes words(std::initializer_list<uint32_t> values)
{
    bytes out;
    for (uint32_t value : values)
        for (int i = 0; i < 4; i++)
            out.push_back(static_cast<unsigned char>(value >> (8 * i)));
    return out;
}

// Returns the bytes the writer leaves in a temporary file, which the system removes at fclose. The
// EXPECT records a writer that does not return 1, but the bytes are still collected and returned.
bytes write_to_file(const static_hash_long *table)
{
    FILE *file = tmpfile();
    EXPECT_EQ(write_static_hash_long(file, table), 1);
    bytes out = qv_test::bytes_of_stream<bytes>(file);
    fclose(file);
    return out;
}

// The stream is closed before the table is handed back, so the table has to own its arrays. A
// refused stream gives null; otherwise the caller releases the table, with owner 0 in these tests.
static_hash_long *read_from_file(const bytes &content)
{
    FILE *file = qv_test::stream_of(content);
    static_hash_long *table = read_static_hash_long(file);
    fclose(file);
    return table;
}

// The golden source: 11 buckets, keys added 3, 4, -1, 14; 3, -1 and 14 share bucket 3.
hash_long *golden_source()
{
    // The additions come out newest first within a bucket, so the frozen bucket 3 reads 14, -1, 3.
    // The arithmetic behind the shared bucket: 14 leaves 3 modulo 11, and so does -1 taken as the
    // unsigned 4294967295.
    hash_long *table = init_hash_long(0);
    add_elt_hash_long(table, 3, 30);
    add_elt_hash_long(table, 4, 40);
    add_elt_hash_long(table, -1, 7);
    add_elt_hash_long(table, 14, 140);
    return table;
}

// The generator is seeded with n, and the standard fixes the mt19937 sequence, so a given n yields
// the same keys on each run. The keys range over the full 32 bits, negative values included, and
// each info is the position at which its key was added.
hash_long *sample_source(uint32_t n, uint32_t size)
{
    hash_long *table = init_hash_long(size);
    std::mt19937 random(n);
    for (uint32_t i = 0; i < n; i++)
        add_elt_hash_long(table, static_cast<int32_t>(random()), i);
    return table;
}

// Takes the keys out of a dl_tab that starts with capacity 1 and copies them before the tab is
// freed. The order of the walk is kept, because expect_answers_like compares orders and not just
// sets.
std::vector<int32_t> keys_of(const hash_long *table)
{
    dl_tab *keys = init_dl_tab(1);
    uint32_t n = get_all_keys_hash_long(keys, table);
    std::vector<int32_t> out(keys->values, keys->values + n);
    free_dl_tab(keys);
    return out;
}

// The frozen twin of the overload above. The vector's length is the count returned by the walk,
// not nb_keys, which lets a caller compare the two.
std::vector<int32_t> keys_of(const static_hash_long *table)
{
    dl_tab *keys = init_dl_tab(1);
    uint32_t n = get_all_keys_static_hash_long(keys, table);
    std::vector<int32_t> out(keys->values, keys->values + n);
    free_dl_tab(keys);
    return out;
}

// The frozen table answers every key of the source as the source does, and a few others.
void expect_answers_like(const static_hash_long *frozen, const hash_long *source)
{
    EXPECT_EQ(frozen->nb_keys, nb_elt_hash_long(source));
    EXPECT_EQ(get_size_tab_static_hash_long(frozen), get_size_tab_hash_long(source));
    // Comparing the key lists as vectors also pins the order: the frozen table must list buckets,
    // and keys within a bucket, exactly as the source does.
    std::vector<int32_t> keys = keys_of(source);
    EXPECT_EQ(keys_of(frozen), keys);
    // A failed ASSERT leaves only this helper. The calling test goes on and still releases its
    // tables.
    for (int32_t key : keys)
        ASSERT_EQ(get_info_static_hash_long(key, frozen), get_info_hash_long(key, source)) << key;
    // A few fixed keys probe for absent entries. The random keys of sample_source could happen to
    // contain one of them, so a key that the source holds is skipped rather than expected to be
    // missing.
    for (int32_t key : {0, 1, -7, 123456}) {
        if (std::find(keys.begin(), keys.end(), key) != keys.end())
            continue;
        EXPECT_EQ(get_info_static_hash_long(key, frozen), QV_NONE) << key;
    }
}

std::string testdata(const std::string &name)
{
    return qv_test::source_path("qvlib/zade/tests/testdata/" + name);
}

// True when a recorded error has code QV_ERR_ERROR and a text beginning with prefix. Calling rfind
// with position 0 tests only the start of the text, so whatever detail follows the prefix does not
// matter.
bool raised_text_starts(const char *prefix)
{
    for (const qv_test::RaisedError &e : ErrorRecorder::raised())
        if (e.code == QV_ERR_ERROR && e.text.rfind(prefix, 0) == 0)
            return true;
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Freezing and lookups.

TEST(StaticHashLong, FrozenTableAnswersLikeItsSource)
{
    hash_long *source = init_hash_long(0);
    add_elt_hash_long(source, 3, 30);
    add_elt_hash_long(source, 4, 40);
    static_hash_long *frozen = hash_long_to_static_hash_long(source);
    ASSERT_NE(frozen, nullptr);
    // Keys 3 and 4 fall into different buckets, so each bucket holds one key and info pair closed
    // by its own end mark: 2 × 2 + 2 = 6 cells. In general the cells number twice the keys plus
    // one per non-empty bucket.
    EXPECT_EQ(get_info_static_hash_long(3, frozen), 30u);
    EXPECT_EQ(get_info_static_hash_long(4, frozen), 40u);
    EXPECT_EQ(get_info_static_hash_long(5, frozen), QV_NONE);
    EXPECT_EQ(frozen->nb_cells, 6u);   // two pairs and two bucket ends
    EXPECT_EQ(nb_elt_hash_long(source), 2u);   // the source is unchanged
    rm_static_hash_long(frozen, 0);
    free_hash_long(source);

    // The sizes cover a table holding only the key added below, a requested size far under the key
    // count, which favours long buckets, and one far over it, which leaves many buckets empty.
    for (auto [n, size] : {std::pair{0u, 0u}, {500u, 11u}, {2000u, 5000u}}) {
        SCOPED_TRACE(n);
        source = sample_source(n, size);
        // QV_NONE marks an empty bucket in starts and is the answer for an absent key, but in a
        // key cell it has no special meaning. The key must therefore be found again, with info 1.
        add_elt_hash_long(source, static_cast<int32_t>(QV_NONE), 1);   // a key like any other here
        frozen = hash_long_to_static_hash_long(source);
        ASSERT_NE(frozen, nullptr);
        expect_answers_like(frozen, source);
        rm_static_hash_long(frozen, 0);
        free_hash_long(source);
    }
}

// An empty bucket is marked by QV_NONE in starts and takes no cell, not even an end mark, so a
// table without keys has no cells at all. The second half uses a bare record, which lacks the
// starts array too.
TEST(StaticHashLong, EmptyTableHasNoCellsAndEveryBucketEmpty)
{
    hash_long *source = init_hash_long(100);
    static_hash_long *frozen = hash_long_to_static_hash_long(source);
    ASSERT_NE(frozen, nullptr);
    EXPECT_EQ(frozen->nb_keys, 0u);
    EXPECT_EQ(frozen->nb_cells, 0u);
    // The source picks its own bucket count from the requested size: 100 becomes 109 here, and
    // freezing keeps that number.
    EXPECT_EQ(frozen->nb_buckets, 109u);
    for (uint32_t b = 0; b < 109; b++)
        EXPECT_EQ(frozen->starts[b], QV_NONE);
    EXPECT_EQ(get_info_static_hash_long(0, frozen), QV_NONE);
    EXPECT_EQ(get_nth_key_static_hash_long(1, frozen), static_cast<int32_t>(QV_NONE));
    rm_static_hash_long(frozen, 0);
    free_hash_long(source);

    static_hash_long *blank = init_static_hash_long();
    // The comparison covers the whole record, so its pointers are null and its bucket count is 0.
    // A lookup must then answer QV_NONE before it picks a bucket or reads starts.
    static_hash_long zero{};
    EXPECT_EQ(memcmp(blank, &zero, sizeof zero), 0);
    EXPECT_EQ(get_info_static_hash_long(0, blank), QV_NONE);
    EXPECT_EQ(get_size_tab_static_hash_long(blank), 0u);
    EXPECT_EQ(get_size_tab_static_hash_long(nullptr), 0u);
    rm_static_hash_long(blank, 0);
}

// The n-th key is found by counting pairs across the buckets. With the golden table, bucket 3 has
// its keys at cells 0, 2 and 4 and its end mark at 6, and bucket 4 has key 4 at cell 7, so n = 4
// has to step over the end mark. Both n = 0 and n = 5 lie outside the range and answer QV_NONE.
TEST(StaticHashLong, NthKeyCountsFromOneInBucketAndCellOrder)
{
    hash_long *source = golden_source();
    static_hash_long *frozen = hash_long_to_static_hash_long(source);
    const std::pair<uint32_t, int32_t> cases[] = {
        {0, static_cast<int32_t>(QV_NONE)}, {1, 14}, {2, -1}, {3, 3}, {4, 4}, {5, static_cast<int32_t>(QV_NONE)},
    };
    for (auto [n, key] : cases)
        EXPECT_EQ(get_nth_key_static_hash_long(n, frozen), key) << n;
    // A null destination is accepted and gives a count of 0, although the table holds four keys.
    EXPECT_EQ(get_all_keys_static_hash_long(nullptr, frozen), 0u);
    EXPECT_EQ(keys_of(frozen), (std::vector<int32_t>{14, -1, 3, 4}));
    rm_static_hash_long(frozen, 0);
    free_hash_long(source);
}

// The end mark in a key cell would cut its bucket short: such a table is not frozen.
TEST(StaticHashLong, SourceHoldingTheEndMarkIsRefused)
{
    ErrorRecorder errors;
    hash_long *source = golden_source();
    // A walk compares key cells with the end mark, so a pair whose key equals it would hide itself
    // and the pairs after it. Freezing has to return null with exactly one error, and the source
    // stays with the caller, who frees it below.
    add_elt_hash_long(source, static_cast<int32_t>(QV_END_OF_LIST), 5);
    EXPECT_EQ(hash_long_to_static_hash_long(source), nullptr);
    ASSERT_EQ(errors.raised().size(), 1u);
    EXPECT_EQ(errors.raised()[0].code, QV_ERR_ERROR);
    free_hash_long(source);
}

// A release with the wrong owner tag changes nothing; with the right one it lowers the count, and
// the record goes when the last use is given back. A fresh table has count 0 and is freed by a
// single release as well.
TEST(StaticHashLong, ReleaseChecksOwnerUnlessMapped)
{
    hash_long *source = golden_source();
    static_hash_long *frozen = hash_long_to_static_hash_long(source);
    frozen->owner = 4;
    frozen->count = 2;
    rm_static_hash_long(frozen, 9);
    EXPECT_EQ(frozen->count, 2u);
    rm_static_hash_long(frozen, 4);
    EXPECT_EQ(frozen->count, 1u);
    rm_static_hash_long(frozen, 4);   // arrays and record freed

    // Over an image, any owner releases the record only.
    std::vector<uint64_t> block(mem_static_hash_long(frozen = hash_long_to_static_hash_long(source)) / 8);
    // The image is built in 64-bit words so that it starts on an 8-byte boundary. For the golden
    // table it takes 128 bytes, that is 16 words.
    serialize_static_hash_long(block.data(), frozen);
    // The original is released before the image is used, so the relocated table cannot lean on its
    // arrays.
    rm_static_hash_long(frozen, 0);
    // Built and current address are the same here, so relocation moves nothing and only the
    // ownership rules are at work.
    const image_extent extent = qv_test::extent_between(block.data(), block.data(), block.size() * 8);
    static_hash_long *relocated = offset_pointers_static_hash_long(reinterpret_cast<static_hash_long *>(block.data()), &extent);
    // Two releases with tags 77 and 78, neither of them set anywhere, bring the count from 2 to 1
    // and then free the record. The arrays lie inside block, which the vector frees, so the
    // release must leave them alone.
    relocated->count = 2;
    rm_static_hash_long(relocated, 77);
    EXPECT_EQ(relocated->count, 1u);
    rm_static_hash_long(relocated, 78);
    rm_static_hash_long(nullptr, 0);
    free_hash_long(source);
}

// Fails the first allocation, then the second, and so on, until a run ends without the chosen
// allocation being reached. That run must succeed and ends the loop; in the runs before it
// freezing must return null and give back what it had already obtained.
TEST(StaticHashLong, AllocationFailuresWhileFreezingLeakNothing)
{
    hash_long *source = sample_source(300, 100);
    ErrorRecorder errors;
    for (uint64_t nth = 1;; nth++) {
        static_hash_long *frozen;
        bool failed;
        {
            // The failure is limited to this block, since expect_answers_like allocates too and
            // must not be hit by it. The outcome is read with failed() while the object still
            // exists.
            FailNthAllocation failure(nth);
            frozen = hash_long_to_static_hash_long(source);
            failed = failure.failed();
        }
        if (!failed) {
            ASSERT_NE(frozen, nullptr);
            expect_answers_like(frozen, source);
            rm_static_hash_long(frozen, 0);
            break;
        }
        EXPECT_EQ(frozen, nullptr);
        // Bounds the loop should failures go on being reported without end: freezing is expected
        // to need fewer than ten allocations.
        ASSERT_LT(nth, 10u);
    }
    free_hash_long(source);
}

// ---------------------------------------------------------------------------------------
// The stream format.

// The golden file is a file header (version 1, type 37937) and the version-1 stream, built
// by hand from the layout.
TEST(StaticHashLongStream, VersionOneGoldenBytesWriteAndLoad)
{
    const std::string content = qv_test::bytes_of_file(testdata("static_hash_long_v1.bin"));
    // 8 bytes of file header and 26 words of stream: five single words, 11 starts and 10 cells, so
    // 8 + 4 × 26 = 112.
    ASSERT_EQ(content.size(), 112u);
    // The header is cut off because write_static_hash_long writes the stream alone, while
    // load_static_hash_long expects the header in front of it.
    const bytes golden(content.begin() + 8, content.end());
    hash_long *source = golden_source();
    static_hash_long *frozen = hash_long_to_static_hash_long(source);
    EXPECT_EQ(write_to_file(frozen), golden);

    static_hash_long *loaded = load_static_hash_long(testdata("static_hash_long_v1.bin").c_str());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->owner, 0);
    EXPECT_EQ(loaded->nb_cells, 10u);
    EXPECT_EQ(std::vector<uint32_t>(loaded->cells, loaded->cells + 10),
              std::vector<uint32_t>(frozen->cells, frozen->cells + 10));
    expect_answers_like(loaded, source);
    for (static_hash_long *t : {frozen, loaded})
        rm_static_hash_long(t, 0);
    free_hash_long(source);
}

TEST(StaticHashLongStream, RoundTripKeepsEveryArray)
{
    hash_long *source = sample_source(1000, 300);
    static_hash_long *frozen = hash_long_to_static_hash_long(source);
    const bytes stream = write_to_file(frozen);
    // The five words are the type, the version, the key count, the bucket count and the cell
    // count; the last stands between the starts and the cells.
    EXPECT_EQ(stream.size(), 4 * (5 + frozen->nb_buckets + frozen->nb_cells));
    static_hash_long *read = read_from_file(stream);
    ASSERT_NE(read, nullptr);
    expect_answers_like(read, source);
    EXPECT_EQ(write_to_file(read), stream);
    for (static_hash_long *t : {frozen, read})
        rm_static_hash_long(t, 0);
    free_hash_long(source);

    // With 0 buckets and 0 cells the stream shrinks to its five single words, 20 bytes, and must
    // still read back as a table that answers lookups.
    static_hash_long *blank = init_static_hash_long();   // no arrays at all
    read = read_from_file(write_to_file(blank));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(get_info_static_hash_long(1, read), QV_NONE);
    rm_static_hash_long(read, 0);
    rm_static_hash_long(blank, 0);
}

TEST(StaticHashLongStream, HeaderErrorsCarryTheirMessages)
{
    qv_test::ScratchDir dir;
    // A file header holds the version first and then the type, the reverse of the stream. The type
    // bytes 32 94 make 37938, one more than the right 37937. The explicit length 8 is needed
    // because the literal contains NUL bytes.
    const std::string wrong_header = dir.write("wrong", std::string("\x01\0\0\0\x32\x94\0\0", 8));
    // Apart from the empty stream, each case differs from a valid empty table in one word, so the
    // message can only come from that word. A stream with no bytes is reported as an unknown type.
    struct { const char *name; bytes stream; const char *message; } cases[] = {
        {"type", words({37938, 1, 0, 0, 0}), "Unknown file type."},
        {"version", words({37937, 2, 0, 0, 0}), "Unknown version."},
        {"empty", bytes{}, "Unknown file type."},
    };
    ErrorRecorder errors;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        errors.raised().clear();
        EXPECT_EQ(read_from_file(c.stream), nullptr);
        ASSERT_EQ(errors.raised().size(), 1u);
        EXPECT_EQ(errors.raised()[0].text, c.message);
    }
    errors.raised().clear();
    const std::string missing = dir.at("missing");
    EXPECT_EQ(load_static_hash_long(missing.c_str()), nullptr);
    EXPECT_EQ(load_static_hash_long(wrong_header.c_str()), nullptr);
    // Each failed load raises one error naming its path. A wrong type in the file header is
    // reported with the same "Unknown version" text as a wrong version would suggest.
    ASSERT_EQ(errors.raised().size(), 2u);
    EXPECT_EQ(errors.raised()[0].text, "Unable to open " + missing + ".");
    EXPECT_EQ(errors.raised()[1].text, "Unknown version in " + wrong_header + ".");
}

TEST(StaticHashLongStream, InconsistentLayoutsAreRefused)
{
    // The words are type, version, key count, bucket count, starts, cell count and cells. The
    // buckets must fill the cells in order, without gap or overlap: with starts 3 and 0 the two
    // buckets cover all 6 cells, yet the order is wrong. Starts 0 and 0 share cells, and the
    // trailing 7, E belongs to no bucket. A count of 0x7FFFFFFF must be refused as a corrupt
    // stream, not surface as a failed allocation.
    const uint32_t N = QV_NONE, E = QV_END_OF_LIST;
    // Two buckets; valid: {1, 2, 0, N, 3, 5, 6, E} would be key 5 -> 6 in bucket 0.
    const std::pair<const char *, bytes> cases[] = {
        {"start past the cells", words({37937, 1, 1, 2, 9, N, 3, 5, 6, E})},
        {"start inside a bucket", words({37937, 1, 1, 2, 1, N, 3, 5, 6, E})},
        {"bucket without end", words({37937, 1, 1, 2, 0, N, 2, 5, 6})},
        {"key without info", words({37937, 1, 1, 2, 0, N, 1, 5})},
        {"cells after the last bucket", words({37937, 1, 1, 2, 0, N, 5, 5, 6, E, 7, E})},
        {"key count unlike the cells", words({37937, 1, 2, 2, 0, N, 3, 5, 6, E})},
        {"overlapping buckets", words({37937, 1, 1, 2, 0, 0, 3, 5, 6, E})},
        {"buckets out of order", words({37937, 1, 2, 2, 3, 0, 6, 5, 6, E, 7, 8, E})},
        {"bucket count beyond the stream", words({37937, 1, 0, 0x7FFFFFFF, N})},
        {"cell count beyond the stream", words({37937, 1, 0, 1, N, 0x7FFFFFFF})},
    };
    ErrorRecorder errors;
    for (const auto &[name, stream] : cases) {
        SCOPED_TRACE(name);
        errors.raised().clear();
        EXPECT_EQ(read_from_file(stream), nullptr);
        EXPECT_EQ(errors.raised().size(), 1u);
        EXPECT_TRUE(raised_text_starts("Truncated or corrupt STATIC_HASH_LONG stream"));
    }
    // The unaltered layout has to be accepted; otherwise the refusals above could have some cause
    // common to all the cases.
    static_hash_long *valid = read_from_file(words({37937, 1, 1, 2, 0, N, 3, 5, 6, E}));
    ASSERT_NE(valid, nullptr);
    rm_static_hash_long(valid, 0);
}

TEST(StaticHashLongStream, EveryTruncationEndsInACleanError)
{
    hash_long *source = sample_source(20, 30);
    static_hash_long *frozen = hash_long_to_static_hash_long(source);
    const bytes stream = write_to_file(frozen);
    ErrorRecorder errors;
    // Runs over each proper prefix, from no bytes to one byte short, and leaves out the full
    // length because that stream is valid. Each prefix must give null and exactly one error,
    // whichever field the cut falls in.
    for (size_t cut = 0; cut < stream.size(); cut++) {
        SCOPED_TRACE(cut);
        errors.raised().clear();
        EXPECT_EQ(read_from_file(bytes(stream.begin(), stream.begin() + static_cast<long>(cut))), nullptr);
        EXPECT_EQ(errors.raised().size(), 1u);
    }
    rm_static_hash_long(frozen, 0);
    free_hash_long(source);
}

// Flipped bytes anywhere: an error, or a table whose every walk and lookup stays inside.
TEST(StaticHashLongStream, DamagedBytesNeverReadOutOfBounds)
{
    hash_long *source = sample_source(20, 30);
    static_hash_long *frozen = hash_long_to_static_hash_long(source);
    const bytes stream = write_to_file(frozen);
    ErrorRecorder errors;
    int survived = 0;
    // Each byte is altered in three ways, one at a time: all bits, the lowest bit, the highest
    // bit. This reaches counts, starts, keys, infos and end marks alike.
    for (size_t at = 0; at < stream.size(); at++)
        for (unsigned char flip : {0xFF, 0x01, 0x80}) {
            bytes damaged = stream;
            damaged[at] ^= flip;
            static_hash_long *read = read_from_file(damaged);
            if (read == nullptr)
                continue;
            survived++;
            // The range includes 0 and one past the last key. The loop stays short even after
            // damage to the key count, because the reader refuses a count that differs from the
            // cells. The answers are dropped; what matters is that a stray read would show under a
            // memory checker.
            for (uint32_t n = 0; n <= read->nb_keys + 1; n++)
                get_info_static_hash_long(get_nth_key_static_hash_long(n, read), read);
            for (int32_t key = -3; key < 40; key++)
                get_info_static_hash_long(key, read);
            // Compares the number of keys the walk really finds with the count stored in the
            // record.
            EXPECT_EQ(keys_of(read).size(), read->nb_keys);
            rm_static_hash_long(read, 0);
        }
    EXPECT_GT(survived, 0);   // infos and keys may change without breaking the form
    rm_static_hash_long(frozen, 0);
    free_hash_long(source);
}

// The same scheme as for freezing, applied to the reader. The stream is valid, so a null result
// can only stem from the refused allocation.
TEST(StaticHashLongStream, AllocationFailuresWhileReadingLeakNothing)
{
    hash_long *source = sample_source(50, 30);
    static_hash_long *frozen = hash_long_to_static_hash_long(source);
    const bytes stream = write_to_file(frozen);
    ErrorRecorder errors;
    for (uint64_t nth = 1;; nth++) {
        static_hash_long *read;
        bool failed;
        {
            // Active only during the read, so that the comparison with the source further down has
            // its allocations granted.
            FailNthAllocation failure(nth);
            read = read_from_file(stream);
            failed = failure.failed();
        }
        if (!failed) {
            ASSERT_NE(read, nullptr);
            expect_answers_like(read, source);
            rm_static_hash_long(read, 0);
            break;
        }
        EXPECT_EQ(read, nullptr);
        ASSERT_LT(nth, 10u);
    }
    rm_static_hash_long(frozen, 0);
    free_hash_long(source);
}

// ---------------------------------------------------------------------------------------
// The memory image.

TEST(StaticHashLongImage, LayoutOfTheGoldenTable)
{
    hash_long *source = golden_source();
    static_hash_long *frozen = hash_long_to_static_hash_long(source);
    // record 40, starts 11 × 4 = 44 → 48, cells 10 × 4 = 40.
    ASSERT_EQ(mem_static_hash_long(frozen), 128u);
    std::vector<uint64_t> block(16, 0);
    auto *base = reinterpret_cast<unsigned char *>(block.data());
    EXPECT_EQ(serialize_static_hash_long(base, frozen), 128u);
    // Copies the four bytes out, so fields can be read at byte offsets without aliasing the block
    // through another type.
    auto word32 = [&](size_t at) {
        uint32_t value;
        memcpy(&value, base + at, 4);
        return value;
    };
    EXPECT_EQ(word32(0), 0u);                              // reference count
    EXPECT_EQ(word32(4), 0u);                              // owner tag
    EXPECT_EQ(word32(8), 4u);                              // key count
    EXPECT_EQ(word32(12), 11u);                            // bucket count
    // An image built in memory stores absolute addresses into its own block. block[2] covers bytes
    // 16 to 23, and the starts follow directly after the 40-byte record.
    EXPECT_EQ(block[2], reinterpret_cast<uint64_t>(base + 40));   // starts
    EXPECT_EQ(word32(24), 10u);                            // cell count
    EXPECT_EQ(word32(28), 0u);
    // The cells begin at 40 + 48 = 88, because the 44 bytes of starts are padded to the next
    // multiple of 8.
    EXPECT_EQ(block[4], reinterpret_cast<uint64_t>(base + 88));   // cells
    EXPECT_EQ(word32(40 + 4 * 3), 0u);                     // bucket 3 starts at cell 0
    // Bucket 3 holds three pairs and an end mark, 3 × 2 + 1 = 7 cells, so bucket 4 starts at cell
    // 7. The end mark itself is cell 6, checked below at byte 88 + 24.
    EXPECT_EQ(word32(40 + 4 * 4), 7u);
    EXPECT_EQ(word32(40 + 4 * 5), QV_NONE);
    EXPECT_EQ(word32(84), 0u);                             // padding
    EXPECT_EQ(word32(88), 14u);
    EXPECT_EQ(word32(88 + 4 * 6), QV_END_OF_LIST);
    rm_static_hash_long(frozen, 0);
    free_hash_long(source);
}

// Written to a file, mapped read-only wherever the system puts it, relocated by the
// mapping's address: every key is found and the arrays are read in place.
TEST(StaticHashLongImage, FileMappedReadOnlyRelocatesAndFindsEveryKey)
{
    hash_long *source = sample_source(3000, 1000);
    static_hash_long *frozen = hash_long_to_static_hash_long(source);
    qv_test::ScratchDir dir;
    const std::string path = dir.at("table.image");
    FILE *file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    // Sixteen bytes keep the image on an 8-byte boundary of the file, and so of the mapping, which
    // begins on a page boundary.
    fwrite("sixteen-byte-hdr", 1, 16, file);   // the image need not start the file
    const uint64_t written = serialize_to_file_static_hash_long(file, frozen);
    EXPECT_EQ(written, mem_static_hash_long(frozen));
    EXPECT_EQ(static_cast<uint64_t>(ftell(file)), 16 + written);
    fclose(file);

    uint64_t size = 0;
    void *mapped = get_mmap_file(path.c_str(), &size);
    ASSERT_NE(mapped, nullptr);
    ASSERT_EQ(size, 16 + written);
    auto *image = reinterpret_cast<const static_hash_long *>(static_cast<char *>(mapped) + 16);
    // In a file image the pointer fields hold offsets from the start of the file, not of the
    // image: 16 for the prefix and 40 for the record make 56.
    EXPECT_EQ(reinterpret_cast<uint64_t>(image->starts), 56u);   // a file offset
    // A null built address stands for offsets counted from 0, so relocation adds the mapping's
    // address: offset 56 becomes mapped + 56.
    const image_extent extent = qv_test::extent_between(nullptr, mapped, size);
    plmr *region = init_plmr(256);
    // A null region puts the new record on the heap, otherwise it comes from the region. The
    // record in the image cannot be patched, as the mapping is read-only.
    for (plmr *where : {static_cast<plmr *>(nullptr), region}) {
        static_hash_long *relocated =
            offset_pointers_static_hash_long_with_plmr(image, &extent, where);
        ASSERT_NE(relocated, nullptr);
        EXPECT_EQ(relocated->owner, STATIC_HASH_LONG_MAPPED_OWNER);
        expect_answers_like(relocated, source);
        // The cells must be those of the mapping, not a copy: they lie after the 16-byte prefix,
        // the record and the starts rounded up by amem_size.
        EXPECT_EQ(static_cast<void *>(relocated->cells), static_cast<char *>(mapped) + 16 + 40 + amem_size(4 * frozen->nb_buckets));
        rm_static_hash_long(relocated, 12);   // the heap record goes; a region's stays with it
    }
    free_plmr(region);
    // The relocated records point into the mapping, so it is removed only once both are gone.
    munmap(mapped, size);
    rm_static_hash_long(frozen, 0);
    free_hash_long(source);
}

TEST(StaticHashLongImage, InMemoryRelocationWorksBothWays)
{
    hash_long *source = sample_source(400, 100);
    static_hash_long *frozen = hash_long_to_static_hash_long(source);
    const uint64_t size = mem_static_hash_long(frozen);
    std::vector<uint64_t> first(size / 8), second(size / 8);
    // Bit 1 stands for a move to a higher address and bit 2 for one to a lower. Which buffer lies
    // higher is up to the allocator, so the pair is used both ways round and the sum must be 3.
    int directions_seen = 0;
    for (auto [from, to] : {std::pair{&first, &second}, std::pair{&second, &first}}) {
        std::fill(from->begin(), from->end(), 0);
        EXPECT_EQ(serialize_static_hash_long(from->data(), frozen), size);
        memcpy(to->data(), from->data(), size);
        // The block the addresses were built for is overwritten, so a pointer left unrelocated
        // would read this pattern and give wrong answers.
        std::fill(from->begin(), from->end(), 0xDEADBEEF);   // nothing may look back here
        // The addresses are compared as integers, because ordering pointers into two separate
        // arrays is unspecified in C++.
        const auto built = reinterpret_cast<uintptr_t>(from->data());
        const auto now = reinterpret_cast<uintptr_t>(to->data());
        const int direction = now >= built ? 1 : -1;
        directions_seen |= direction > 0 ? 1 : 2;
        const image_extent extent = qv_test::extent_between(from->data(), to->data(), size);
        static_hash_long *relocated =
            offset_pointers_static_hash_long(reinterpret_cast<static_hash_long *>(to->data()), &extent);
        ASSERT_NE(relocated, nullptr);
        expect_answers_like(relocated, source);
        rm_static_hash_long(relocated, 0);
    }
    EXPECT_EQ(directions_seen, 3);
    rm_static_hash_long(frozen, 0);
    free_hash_long(source);
}

TEST(StaticHashLongImage, TableWithoutArraysIsTheRecordAlone)
{
    static_hash_long *blank = init_static_hash_long();
    EXPECT_EQ(mem_static_hash_long(blank), 40u);
    std::vector<uint64_t> block(5, 0);
    EXPECT_EQ(serialize_static_hash_long(block.data(), blank), 40u);
    // The extent claims a shift of 4096 bytes that did not happen, so a null pointer that was
    // shifted like the others would show up as a non-null starts.
    const image_extent extent = qv_test::moved_extent(block.data(), 40, 4096, 1);
    static_hash_long *relocated =
        offset_pointers_static_hash_long(reinterpret_cast<static_hash_long *>(block.data()), &extent);
    EXPECT_EQ(relocated->starts, nullptr);   // null stays null
    EXPECT_EQ(get_info_static_hash_long(3, relocated), QV_NONE);
    rm_static_hash_long(relocated, 0);
    rm_static_hash_long(blank, 0);
}
