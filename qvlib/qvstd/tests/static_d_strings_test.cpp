// Tests of the frozen string table: freezing (offsets, empty and missing strings), the
// record (golden bytes, round trip from a stream and in place from memory, every cut and
// the header errors), the loader's messages, releases, writers that must report a refused
// write, and the image written, mapped read-only at another address, relocated and damaged.
#include "qvstd/static_d_strings.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvstd/binio.h"
#include "qvstd/d_strings.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvtest/qv_test_support.h"

namespace {

using qv_test::le32;

// "a", "", "bc": offsets 0, 2, 3 and six bytes of data.
static_d_strings *sample()
{
    d_strings *v = init_d_strings(4);
    d_strings_add_str(v, "a");
    d_strings_add_str(v, "");
    d_strings_add_str(v, "bc");
    static_d_strings *t = d_strings_to_static_d_strings(3, v);
    // The vector goes before the table is used, so the frozen strings must be copies and not
    // pointers into it.
    rm_d_strings(v, 0);
    return t;
}

void expect_sample(const static_d_strings *t)
{
    // A fatal failure here returns from this helper, not from the calling test; it keeps the lines
    // below from following a null pointer.
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->nb_strings, 3u);
    EXPECT_STREQ(get_at_static_d_strings(0, t), "a");
    EXPECT_STREQ(get_at_static_d_strings(1, t), "");
    EXPECT_STREQ(get_at_static_d_strings(2, t), "bc");
    // The index equal to the count is the first one outside the table and answers null, unlike the
    // empty string at index 1.
    EXPECT_EQ(get_at_static_d_strings(3, t), nullptr);
}

// Seven words come first: type code, version, string count, the three offsets and the data length.
// With the six data bytes that makes 28 + 6 = 34. The explicit length 6 is needed because a string
// built from the bare literal would stop at its first NUL.
const std::string kRecord = le32(9234323) + le32(1) + le32(3) + le32(0) + le32(2) + le32(3) + le32(6) +
                            std::string("a\0\0bc\0", 6);

std::string record_of(const static_d_strings *t)
{
    return qv_test::bytes_written_by([t](FILE *f) { return write_static_d_strings(f, t); });
}

TEST(StaticDStrings, FreezesStringsBackToBack)
{
    static_d_strings *t = sample();
    expect_sample(t);
    // Each string takes its length plus one NUL: "a" fills bytes 0 and 1, the empty string byte 2,
    // and "bc" bytes 3 to 5, which gives a data length of 6.
    EXPECT_EQ(t->offsets[0], 0u);
    EXPECT_EQ(t->offsets[1], 2u);
    EXPECT_EQ(t->offsets[2], 3u);
    EXPECT_EQ(t->data_length, 6u);
    rm_static_d_strings(t, 0);

    d_strings *v = init_d_strings(2);
    d_strings_add_str(v, "only");
    // Asking for zero strings gives null, not an empty table, even though the vector holds one.
    EXPECT_EQ(d_strings_to_static_d_strings(0, v), nullptr);
    // Strings past the vector's end freeze as empty ones.
    t = d_strings_to_static_d_strings(3, v);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(get_at_static_d_strings(0, t), "only");
    EXPECT_STREQ(get_at_static_d_strings(2, t), "");
    rm_static_d_strings(t, 0);
    rm_d_strings(v, 0);
}

TEST(StaticDStrings, OwnerAndCountGuardTheRelease)
{
    static_d_strings *t = sample();
    // With two users counted, a release under the wrong owner, 3, changes nothing. The first one
    // under owner 0 lowers the count to 1 and leaves the strings readable, and the next one gives
    // the table up. A null table is accepted.
    t->count = 2;
    rm_static_d_strings(t, 3);
    EXPECT_EQ(t->count, 2u);
    rm_static_d_strings(t, 0);
    EXPECT_EQ(t->count, 1u);
    expect_sample(t);
    rm_static_d_strings(t, 0);
    rm_static_d_strings(nullptr, 0);
}

TEST(StaticDStrings, RecordHasItsGoldenBytesAndRoundTrips)
{
    static_d_strings *t = sample();
    EXPECT_EQ(record_of(t), kRecord);
    static_d_strings *back = qv_test::read_from_bytes(kRecord, read_static_d_strings);
    expect_sample(back);
    rm_static_d_strings(back, 0);
    rm_static_d_strings(t, 0);

    // A table without strings comes from the init function, since freezing zero strings gives
    // null; its record must still be readable.
    static_d_strings *empty = init_static_d_strings();
    back = qv_test::read_from_bytes(record_of(empty), read_static_d_strings);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->nb_strings, 0u);
    EXPECT_EQ(get_at_static_d_strings(0, back), nullptr);
    rm_static_d_strings(back, 0);
    rm_static_d_strings(empty, 0);
}

TEST(StaticDStrings, ReadsInPlaceFromMemory)
{
    // Words of 64 bits keep the memory aligned for the record's 32-bit fields. The 34 record bytes
    // and 4 trailing ones round up to 5 words.
    std::vector<uint64_t> words((kRecord.size() + 4 + 7) / 8);
    auto *bytes = reinterpret_cast<unsigned char *>(words.data());
    memcpy(bytes, kRecord.data(), kRecord.size());
    // Bytes after the record stand for whatever follows it in a larger block; the reader has to
    // stop at byte 34 and leave them for the next one.
    memcpy(bytes + kRecord.size(), "next", 4);
    const unsigned char *cursor = bytes;
    static_d_strings *t = mem_read_static_d_strings(&cursor, bytes + kRecord.size() + 4);
    expect_sample(t);
    EXPECT_EQ(cursor, bytes + kRecord.size());
    // Nothing copied: the strings are the memory's own bytes.
    EXPECT_EQ(get_at_static_d_strings(2, t), reinterpret_cast<const char *>(bytes) + kRecord.size() - 3);
    // The table points into words, so it is given up while that vector is still alive, through the
    // release that belongs to in-place reads.
    mem_free_static_d_strings(t);
}

TEST(StaticDStrings, HeaderErrorsAndEveryCutAreRefused)
{
    qv_test::ErrorRecorder errors;
    struct Case { std::string bytes; const char *text; };
    // Each case spoils one field of the good record: the type at byte 0, the version at byte 4,
    // the first offset at byte 12, the final NUL. Offset 6 equals the data length and is thus the
    // smallest one out of range. The last case claims 4294967295 strings and then ends, so the
    // count has to be checked against the bytes present.
    const Case kCases[] = {
        {le32(77) + kRecord.substr(4), "Incorrect file type (77)\n"},
        {kRecord.substr(0, 4) + le32(2) + kRecord.substr(8), "Unknown version (2)\n"},
        {kRecord.substr(0, 12) + le32(6) + kRecord.substr(16), "Corrupt frozen string table: offset past the data"},
        {kRecord.substr(0, kRecord.size() - 1) + "x", "Corrupt frozen string table: data does not end with a NUL"},
        {kRecord.substr(0, 8) + le32(-1), "Truncated frozen string table"},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.text);
        // Old messages are cleared before each reader runs, so one reader's message cannot satisfy
        // the check meant for the other.
        errors.raised().clear();
        EXPECT_EQ(qv_test::read_from_bytes(c.bytes, read_static_d_strings), nullptr);
        EXPECT_TRUE(errors.any_starts_with(c.text)) << errors.last();
        errors.raised().clear();
        // The extra word covers sizes that are not a multiple of 8, and the word type provides the
        // alignment.
        std::vector<uint64_t> words(c.bytes.size() / 8 + 1);
        memcpy(words.data(), c.bytes.data(), c.bytes.size());
        const auto *start = reinterpret_cast<const unsigned char *>(words.data());
        const unsigned char *cursor = start;
        EXPECT_EQ(mem_read_static_d_strings(&cursor, start + c.bytes.size()), nullptr);
        // A refused read leaves the cursor where it was, so the caller still knows where the
        // record began.
        EXPECT_EQ(cursor, start);
        EXPECT_TRUE(errors.any_starts_with(c.text)) << errors.last();
    }
    // Cuts of 0 to 33 bytes all lack at least the final NUL, so none may be accepted. Exactly one
    // message is expected per stream read, which catches both silent failures and errors reported
    // twice.
    for (size_t cut = 0; cut < kRecord.size(); ++cut) {
        SCOPED_TRACE(cut);
        errors.raised().clear();
        EXPECT_EQ(qv_test::read_from_bytes(kRecord.substr(0, cut), read_static_d_strings), nullptr);
        EXPECT_EQ(errors.count(), 1u);
        // Each cut copy alone on the heap, so the sanitizer sees any read past it.
        std::vector<unsigned char> copy(kRecord.begin(), kRecord.begin() + static_cast<long>(cut));
        const unsigned char *cursor = copy.data();
        EXPECT_EQ(mem_read_static_d_strings(&cursor, copy.data() + cut), nullptr);
        // A pipe cannot tell its size: the cut shows only as the bytes stop coming.
        errors.raised().clear();
        FILE *pipe = qv_test::pipe_of(kRecord.substr(0, cut));
        ASSERT_NE(pipe, nullptr);
        EXPECT_EQ(read_static_d_strings(pipe), nullptr);
        EXPECT_EQ(errors.count(), 1u) << errors.last();
        fclose(pipe);
    }
}

TEST(StaticDStrings, LoadsAFileWithItsHeaderOnly)
{
    qv_test::ScratchDir dir;
    qv_test::ErrorRecorder errors;
    // The file header holds the version first and then the type, the reverse of the record's own
    // first two words.
    const std::string good = dir.write("good", le32(1) + le32(9234323) + kRecord);
    static_d_strings *t = load_static_d_strings(good.c_str());
    expect_sample(t);
    rm_static_d_strings(t, 0);
    // The record alone: its type code is taken for the version, its version for the type.
    const std::string bare = dir.write("bare", kRecord);
    EXPECT_EQ(load_static_d_strings(bare.c_str()), nullptr);
    EXPECT_EQ(errors.last(), bare + ": unknown file type (1)\n");
    const std::string missing = dir.at("missing");
    EXPECT_EQ(load_static_d_strings(missing.c_str()), nullptr);
    EXPECT_EQ(errors.last(), missing + ": cannot open file\n");
}

TEST(StaticDStrings, WritersReportARefusedWrite)
{
    static_d_strings *t = sample();
    // The two writers report success differently: the record writer returns 1, the image writer a
    // nonzero byte count. Each lambda turns that into the bool the loop needs.
    qv_test::run_write_failure_loop([t](FILE *f) { return write_static_d_strings(f, t) == 1; });
    qv_test::run_file_write_failure_loop([t](FILE *f) { return serialize_to_file_static_d_strings(f, t) != 0; });
    rm_static_d_strings(t, 0);
}

TEST(StaticDStringsImage, BuiltInABufferThenMappedReadOnlyElsewhere)
{
    static_d_strings *t = sample();
    const uint64_t size = mem_static_d_strings(t);
    // Each part is padded to a multiple of 8: three offsets take 12 bytes, rounded to 16, and the
    // data 6, rounded to 8. The strings therefore start at 40 + 16 = 56, the position checked
    // further down.
    EXPECT_EQ(size, 40u + 16 + 8);
    std::vector<uint64_t> built(size / 8, 0);
    ASSERT_EQ(serialize_static_d_strings(built.data(), t), size);
    // The image cannot be written to here, so relocation has to put its adjusted pointers into a
    // separate record instead of patching the image.
    qv_test::ReadOnlyMapping mapping(built.data(), size);
    ASSERT_NE(mapping.address, nullptr);
    // The pointers stored in the image fit the buffer it was built in; the extent relates that
    // address to the mapped one.
    const image_extent extent = qv_test::extent_between(built.data(), mapping.address, size);
    static_d_strings *copy =
        offset_pointers_static_d_strings(reinterpret_cast<const static_d_strings *>(mapping.address), &extent);
    expect_sample(copy);
    // Owner -1 marks a relocated copy, and the release has to name the same owner or it is
    // ignored.
    EXPECT_EQ(copy->owner, -1);
    EXPECT_EQ(get_at_static_d_strings(0, copy), mapping.address + 56);
    rm_static_d_strings(copy, -1);

    plmr *region = init_plmr(128);
    copy = offset_pointers_static_d_strings_with_plmr(reinterpret_cast<const static_d_strings *>(mapping.address),
                                                      &extent, region);
    expect_sample(copy);
    rm_static_d_strings(copy, -1);   // leaves the record to its region
    // The region goes after the release, because the copy's record lives in it.
    free_plmr(region);
    rm_static_d_strings(t, 0);
}

TEST(StaticDStringsImage, WrittenToAFileAndMappedStartsWithNoUsers)
{
    static_d_strings *t = sample();
    t->count = 3;   // the copy starts with no users whatever the source had
    FILE *file = tmpfile();
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(serialize_to_file_static_d_strings(file, t), mem_static_d_strings(t));
    qv_test::ReadOnlyMapping mapping(file);
    // An image written to a file has no buffer address of its own, so its base is null.
    const image_extent extent = qv_test::extent_between(nullptr, mapping.address, mapping.length);
    static_d_strings *copy =
        offset_pointers_static_d_strings(reinterpret_cast<const static_d_strings *>(mapping.address), &extent);
    expect_sample(copy);
    EXPECT_EQ(copy->count, 0u);
    rm_static_d_strings(copy, -1);
    fclose(file);
    // With a count of 3 the release below would merely lower it and leave the table allocated.
    t->count = 0;
    rm_static_d_strings(t, 0);
}

// Builds a fresh table for each call and keeps just its image bytes, so the damage check can ask
// for a new image at will.
std::string sample_image()
{
    static_d_strings *t = sample();
    std::string bytes = qv_test::bytes_written_by([t](FILE *f) { return serialize_to_file_static_d_strings(f, t); });
    rm_static_d_strings(t, 0);
    return bytes;
}

TEST(StaticDStringsImage, DamagedImagesAreRefusedOrSafe)
{
    // The fields are a name, the image maker, the relocation, a reader run on whatever relocation
    // accepts, and the release.
    qv_test::check_damaged_images({
        "static_d_strings",
        sample_image,
        [](const void *image, const image_extent *extent) -> void * {
            return offset_pointers_static_d_strings(static_cast<const static_d_strings *>(image), extent);
        },
        [](const void *object) {
            const auto *t = static_cast<const static_d_strings *>(object);
            // The loop goes one index past the count on purpose, to test the getter's bound.
            // strlen then walks each string to its NUL, so a string without an end inside the
            // image would be read past it.
            for (uint32_t i = 0; i <= t->nb_strings; ++i)
                if (const char *s = get_at_static_d_strings(i, t))
                    (void)strlen(s);
        },
        [](void *object) { rm_static_d_strings(static_cast<static_d_strings *>(object), -1); },
    });
}

TEST(StaticDStrings, RunningOutOfMemoryLeavesNothingBehind)
{
    qv_test::run_fault_loop([] { return qv_test::read_from_bytes(kRecord, read_static_d_strings); },
                            [](static_d_strings *t) { rm_static_d_strings(t, 0); });
    d_strings *v = init_d_strings(4);
    d_strings_add_str(v, "word");
    // The same vector serves every round, so a failed freeze must leave it unchanged. Two strings
    // are asked for and one is present, so the padding with empty strings is covered as well.
    qv_test::run_fault_loop([v] { return d_strings_to_static_d_strings(2, v); },
                            [](static_d_strings *t) { rm_static_d_strings(t, 0); });
    rm_d_strings(v, 0);
}

}  // namespace
