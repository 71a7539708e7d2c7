// Tests of huf_hash_string: lookups, thinning and its exception automaton, sources.
#include "qvcl/huf_hash_string.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvstd/mem_image.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "qvzp/bit_vector.h"
#include "qvzp/gamma_delta.h"

namespace {

// Builds with tracing off from the given source text.
struct Built {
    qv_test::ScratchDir dir;
    huf_hash_string *dict = nullptr;
    Built(const std::string &source, uint32_t thinning = 0, huf_info_coder *coder = nullptr)
    {
        set_trace_build_classifier(0);
        dict = build_from_file_huf_hash_string(dir.write("dict.txt", source).c_str(), ',', 0, 1, thinning, coder);
    }
    // This body runs before the members are destroyed, so the dictionary goes first and its
    // scratch directory after it.
    ~Built() { rm_huf_hash_string(dict, 0); }
};

// A want of QV_NONE means that the key must be absent, which differs from a key present with
// number 0.
struct LookupCase {
    const char *key;
    uint32_t want;
};

const char kSource[] =
    "apple,3\n"
    "banana,17\r\n"
    "\n"
    "a\\cb,5\n"          // the escaped comma
    "zero,0\n"
    "apple,99\n"         // a duplicate: the first line wins
    "no separator here\n"
    "longer key with spaces,123456\n";

// The near misses each probe one rule: "appl" is a prefix of a key, "apples" runs past one, "a\cb"
// is the escaped spelling where the stored key is "a,b", and "banana\r" would match only if the
// carriage return of its line had been kept.
const LookupCase kLookups[] = {
    {"apple", 3}, {"banana", 17}, {"a,b", 5}, {"zero", 0}, {"no separator here", 0},
    {"longer key with spaces", 123456}, {"a\\cb", QV_NONE}, {"appl", QV_NONE}, {"apples", QV_NONE},
    {"", QV_NONE}, {"banana\r", QV_NONE},
};

void expect_lookups(const huf_hash_string *dict)
{
    for (const LookupCase &c : kLookups) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(in_huf_hash_string(c.key, nullptr, dict), c.want);
        // Presence is compared rather than the position itself. For "zero" the number is 0 but the
        // position must still differ from QV_NONE, so a caller can tell the two apart.
        EXPECT_EQ(get_bv_pos(nullptr, c.key, dict) != QV_NONE, c.want != QV_NONE);
    }
}

TEST(HufHashString, FindsEveryKeyWithItsFirstNumberAndNothingElse)
{
    Built b(kSource);
    ASSERT_NE(b.dict, nullptr);
    // Seven non-empty lines are counted, the second "apple" among them, although there are six
    // distinct keys. The blank line adds nothing.
    EXPECT_EQ(b.dict->entries, 7u);
    EXPECT_EQ(b.dict->slots, 25u);
    EXPECT_EQ(b.dict->filter_bits, 28u);
    EXPECT_EQ(b.dict->number_width, 17u);   // 123456 < 2^17
    // A build also leaves its result as the static dictionary, so the latest build can be reached
    // without its pointer.
    EXPECT_EQ(get_static_huf_hash(), b.dict);
    expect_lookups(b.dict);
}

TEST(HufHashString, ZeroAloneTakesOneBit)
{
    Built b("k,0\n");
    ASSERT_NE(b.dict, nullptr);
    // The largest number here is 0, which needs no bits by value; the width still has a floor of
    // one.
    EXPECT_EQ(b.dict->number_width, 1u);
    EXPECT_EQ(in_huf_hash_string("k", nullptr, b.dict), 0u);
}

TEST(HufHashString, EmptyOrMissingSourceAnswersAbsent)
{
    Built empty("");
    ASSERT_NE(empty.dict, nullptr);
    EXPECT_EQ(empty.dict->entries, 0u);
    EXPECT_EQ(in_huf_hash_string("x", nullptr, empty.dict), QV_NONE);
    EXPECT_EQ(get_bv_pos(nullptr, "", empty.dict), QV_NONE);

    // The recorder has to exist before the build that raises the error, or the message would not
    // be captured.
    qv_test::ErrorRecorder errors;
    huf_hash_string *missing = build_from_file_huf_hash_string("/nonexistent/dir/x", ',', 0, 1, 0, nullptr);
    // A source that cannot be opened still gives a usable, empty dictionary. A caller learns of
    // the failure from the error message and not from a null result.
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(errors.last(), "Unable to open /nonexistent/dir/x.\n");
    EXPECT_EQ(in_huf_hash_string("x", nullptr, missing), QV_NONE);
    // It still writes and reads back.
    const std::string bytes = qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_huf_hash_string(f, missing), 1); });
    huf_hash_string *back = qv_test::read_from_bytes(bytes, read_huf_hash_string);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(in_huf_hash_string("x", nullptr, back), QV_NONE);
    rm_huf_hash_string(back, 0);
    rm_huf_hash_string(missing, 0);
}

TEST(HufHashString, ThinningConfusesOnlyKeysThatAgreeOnStoredPositions)
{
    // Kept: positions 0-5, then 8, 11, ...; "abcdefXYz" differs at 6 and 7 only. Whether a
    // byte is in the keys' code plays no part: a skipped byte never counts, in the code
    // ('o') or not ('X'), and a kept one always does; an end at 9, 10 or 11 ends the same step.
    Built thin("abcdefghi,7\nshort,2\n", 1);
    // The same source without thinning serves as the control: where the two expected columns
    // differ, thinning alone is the cause.
    Built exact("abcdefghi,7\nshort,2\n", 0);
    ASSERT_NE(thin.dict, nullptr);
    ASSERT_NE(exact.dict, nullptr);
    // Traced with positions counted from 0: "abcdefXYi" keeps a to f and the i at 8, just as
    // "abcdefghi" does, so it answers 7. "abcdefghj" differs at 8 and is absent. "abcdefghiXoa"
    // has twelve bytes, so its last one falls on the kept position 11 and breaks the match.
    // "shorts" fails at the kept position 5.
    const struct {
        const char *key;
        uint32_t thin, exact;
    } cases[] = {
        {"abcdefghi", 7, 7}, {"abcdefXYi", 7, QV_NONE}, {"abcdefghj", QV_NONE, QV_NONE},
        {"abcdefgh", QV_NONE, QV_NONE}, {"short", 2, 2}, {"shorts", QV_NONE, QV_NONE},
        {"abcdefgoi", 7, QV_NONE}, {"abcdeXghi", QV_NONE, QV_NONE}, {"abcdefghh", QV_NONE, QV_NONE},
        {"abcdefghiX", 7, QV_NONE}, {"abcdefghiXo", 7, QV_NONE}, {"abcdefghiXoa", QV_NONE, QV_NONE},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(in_huf_hash_string(c.key, nullptr, thin.dict), c.thin);
        EXPECT_EQ(in_huf_hash_string(c.key, nullptr, exact.dict), c.exact);
    }
}

TEST(HufHashString, ThinnedKeysThatCollideGoToTheExceptionAutomaton)
{
    // The second key thins to the first; a repeated key with another info too.
    Built b("abcdefghi,7\nabcdefXYi,9\nrepeat,1\nrepeat,4\n", 1);
    ASSERT_NE(b.dict, nullptr);
    // The two exceptions are "abcdefXYi", which the thinned look-up would answer with 7, and the
    // second "repeat", whose 4 disagrees with the stored 1.
    EXPECT_EQ(b.dict->exceptions, 2u);
    // Starting from 1 shows that both calls write the id, because neither expected value is 1.
    uint32_t id = 1;
    EXPECT_EQ(in_huf_hash_string("abcdefghi", &id, b.dict), 7u);
    // QV_NONE as the id says that the answer came from the main dictionary; an exception reports
    // its own number, counted from 0.
    EXPECT_EQ(id, QV_NONE);
    EXPECT_EQ(in_huf_hash_string("abcdefXYi", &id, b.dict), 9u);
    EXPECT_EQ(id, 0u);
    // With thinning the later line wins for a repeated key, as its exception overrides the main
    // entry. Without thinning the first line wins, as "apple" shows in the look-up table above.
    EXPECT_EQ(in_huf_hash_string("repeat", nullptr, b.dict), 4u);
    EXPECT_EQ(get_bv_pos(nullptr, "repeat", b.dict), 4u);   // without a coder: the value less one

    // The exceptions must travel in the file with the main dictionary; if they were lost,
    // "abcdefXYi" would fall back to 7 and "repeat" to 1.
    const std::string bytes = qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_huf_hash_string(f, b.dict), 1); });
    huf_hash_string *back = qv_test::read_from_bytes(bytes, read_huf_hash_string);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->exceptions, 2u);
    EXPECT_EQ(in_huf_hash_string("abcdefXYi", nullptr, back), 9u);
    EXPECT_EQ(in_huf_hash_string("repeat", nullptr, back), 4u);
    EXPECT_EQ(in_huf_hash_string("abcdefghi", nullptr, back), 7u);
    rm_huf_hash_string(back, 0);
}

TEST(HufHashString, MissingInfoInTheVerificationPassIsAWarning)
{
    // Declared before the build because the warning is raised while the constructor of Built runs.
    qv_test::ErrorRecorder errors;
    Built b("lonely\nother,2\n", 1);
    ASSERT_NE(b.dict, nullptr);
    // This must be an ASSERT: front() on an empty list is undefined, so the test has to stop here
    // if nothing was raised.
    ASSERT_GE(errors.count(), 1u);
    EXPECT_EQ(errors.raised().front().code, QV_ERR_WARNING);
    EXPECT_EQ(errors.raised().front().text, "Line has missing info field\n==> lonely\n");
    // The warning does not end the build: the key is stored with number 0, like a line without a
    // separator.
    EXPECT_EQ(in_huf_hash_string("lonely", nullptr, b.dict), 0u);
}

// A coder that stores an info as 8 bits of its length, to show the coded path.
uint32_t length_encode(void *, bit_vector *bv, uint32_t position, const char *info)
{
    return encode_ulong_binary_bv(bv, position, 8, static_cast<uint32_t>(strlen(info)));
}
// Infos of equal length count as equal to this coder, so the infos in the test below differ in
// length, 2 against 5.
int length_equal(void *, const bit_vector *bv, uint32_t position, const char *info)
{
    return decode_ulong_binary_bv(bv, position, 8) == strlen(info);
}

TEST(HufHashString, CoderWritesInfosAndExceptionsPointAtTheirOwnCopies)
{
    // Both functions ignore their first argument, so the last member can stay null.
    huf_info_coder coder{length_encode, length_equal, nullptr};
    Built b("abcdefghi,xx\nabcdefXYi,xxxxx\n", 1, &coder);
    ASSERT_NE(b.dict, nullptr);
    EXPECT_EQ(b.dict->exceptions, 1u);
    // With a coder, the position handed back is a bit offset into the dictionary's data. Decoding
    // 8 bits there gives 2 for "xx" and 5 for "xxxxx", so the exception does not reuse the info of
    // the key it collides with.
    uint32_t at = 0;
    ASSERT_NE(get_bv_pos(&at, "abcdefghi", b.dict), QV_NONE);
    EXPECT_EQ(decode_ulong_binary_bv(b.dict->data, at, 8), 2u);
    ASSERT_NE(get_bv_pos(&at, "abcdefXYi", b.dict), QV_NONE);
    EXPECT_EQ(decode_ulong_binary_bv(b.dict->data, at, 8), 5u);
}

TEST(HufHashString, RoundTripKeepsEveryLookupAndTheBytes)
{
    Built b(kSource);
    ASSERT_NE(b.dict, nullptr);
    // The flush belongs to the success test: stdio buffers its output, so a failed write may show
    // up only when the buffer is emptied.
    const std::string bytes = qv_test::run_write_failure_loop(
        [&](FILE *f) { return write_huf_hash_string(f, b.dict) == 1 && fflush(f) == 0; });
    // The file opens with two little-endian 32-bit words, the type number and then the format
    // version, here 2.
    EXPECT_EQ(bytes.substr(0, 8), qv_test::le32(20984393) + qv_test::le32(2));
    huf_hash_string *back = qv_test::read_from_bytes(bytes, read_huf_hash_string);
    ASSERT_NE(back, nullptr);
    expect_lookups(back);
    const std::string again = qv_test::bytes_written_by([&](FILE *f) { write_huf_hash_string(f, back); });
    // Writing the dictionary that was read back gives the same bytes, so reading loses nothing
    // that the writer stores.
    EXPECT_EQ(again, bytes);
    rm_huf_hash_string(back, 0);
}

TEST(HufHashString, OldVersionsWithRawFilterBytesAreRead)
{
    Built b(kSource);
    ASSERT_NE(b.dict, nullptr);
    const std::string v2 = qv_test::bytes_written_by([&](FILE *f) { write_huf_hash_string(f, b.dict); });
    // Version 2 stores words × 2 bytes after the 20-byte head; the old form filter bits / 4
    // bytes of the little-endian words.
    const uint32_t words = (b.dict->filter_bits + 15) / 16;
    // With 28 filter bits the old form holds 28 / 4 = 7 bytes: four from the first filter word,
    // low byte first, and three from the second. Version 2 uses two 16-bit words, 4 bytes, for the
    // same filter.
    std::string raw;
    for (uint32_t i = 0; i < b.dict->filter_bits / 4; i++)
        raw.push_back(static_cast<char>(b.dict->filter[i / 4] >> (8 * (i % 4))));
    for (int32_t version : {1, 100}) {
        SCOPED_TRACE(version);
        // The old file is spliced together from the type number, the old version, the remaining 12
        // bytes of the head, the raw filter, and everything after the version 2 filter, which for
        // 28 bits starts at byte 20 + 2 × 2 = 24.
        const std::string old = v2.substr(0, 4) + qv_test::le32(version) + v2.substr(8, 12) + raw +
            v2.substr(20 + 2 * words);
        huf_hash_string *back = qv_test::read_from_bytes(old, read_huf_hash_string);
        ASSERT_NE(back, nullptr);
        expect_lookups(back);
        rm_huf_hash_string(back, 0);
    }
}

TEST(HufHashString, DamagedFilesAreRefusedCleanly)
{
    // Thinning and colliding keys put exceptions into the file, so the cuts and flips below reach
    // that part too.
    Built b("abcdefghi,7\nabcdefXYi,9\nrepeat,1\nrepeat,4\n", 1);
    ASSERT_NE(b.dict, nullptr);
    const std::string bytes = qv_test::bytes_written_by([&](FILE *f) { write_huf_hash_string(f, b.dict); });
    qv_test::ErrorRecorder errors;
    // The first head has a wrong type number, the second a right one with the unknown version 3;
    // both get the same message.
    for (const std::string &head : {qv_test::le32(20984394) + qv_test::le32(2), qv_test::le32(20984393) + qv_test::le32(3)}) {
        EXPECT_EQ(qv_test::read_from_bytes(head + bytes.substr(8), read_huf_hash_string), nullptr);
        EXPECT_EQ(errors.last(), "Incorrect file type.");
    }
    // The loop stops short of the full length, as the whole file is valid and would be read.
    for (size_t cut = 0; cut < bytes.size(); cut++) {
        SCOPED_TRACE(cut);
        EXPECT_EQ(qv_test::read_from_bytes(bytes.substr(0, cut), read_huf_hash_string), nullptr);
    }
    // Flipped bytes give a dictionary or an error; look-ups on what is read stay in bounds.
    for (size_t at = 8; at < bytes.size(); at++) {
        std::string damaged = bytes;
        damaged[at] = static_cast<char>(damaged[at] ^ 0x5A);
        huf_hash_string *d = qv_test::read_from_bytes(damaged, read_huf_hash_string);
        if (d != nullptr) {
            // The answers are ignored because a damaged dictionary may return any number; what
            // counts is that the calls come back without touching foreign memory.
            for (const char *key : {"abcdefghi", "repeat", "x", ""})
                in_huf_hash_string(key, nullptr, d);
            rm_huf_hash_string(d, 0);
        }
    }
}

TEST(HufHashString, ReferencesAreDroppedOnlyByTheOwner)
{
    Built b("k,1\n");
    ASSERT_NE(b.dict, nullptr);
    // With two references and owner 7, the call for owner 3 leaves the count at 2, and the call
    // for owner 7 lowers it to 1.
    b.dict->count = 2;
    b.dict->owner = 7;
    rm_huf_hash_string(b.dict, 3);
    EXPECT_EQ(b.dict->count, 2);
    rm_huf_hash_string(b.dict, 7);
    EXPECT_EQ(b.dict->count, 1);
}

TEST(HufHashString, HashesFollowTheirFolds)
{
    // An empty key leaves just the start value, reduced by the modulus. For "a" one step is
    // visible: (53 × 5 + 97) % 1000 = 362.
    EXPECT_EQ(hd_huf2("", 1000), 27u);
    EXPECT_EQ(hd_huf3("a", 1000), (53u * 5 + 'a') % 1000);
    // 5 × 62342347 = 311711735 is below the modulus, so the fold shows unreduced.
    EXPECT_EQ(hd_huf1("", 0xFFFFFFFFu), (5u * 62342347u) % 0xFFFFFFFFu);
}

}  // namespace

namespace {

// Serializes into an 8-aligned buffer, maps a copy read-only elsewhere and relocates it.
std::vector<uint64_t> image_of(const huf_hash_string *dict)
{
    const uint64_t size = mem_huf_hash_string(dict);
    // Words of 64 bits give the alignment the image needs; the spare word is cut off again below.
    std::vector<uint64_t> buffer(size / 8 + 1, 0);
    EXPECT_EQ(serialize_huf_hash_string(buffer.data(), dict), size);
    // Shrinking a vector does not reallocate, and returning it keeps its storage. The buffer
    // address therefore stays the one the image was serialized at, and callers rely on that when
    // they pass image.data() as the old base.
    buffer.resize(size / 8);
    return buffer;
}

TEST(HufHashString, ImageMappedElsewhereAnswersLikeTheDictionary)
{
    Built b("abcdefghi,7\nabcdefXYi,9\nrepeat,1\nrepeat,4\n" + std::string(kSource), 1);
    ASSERT_NE(b.dict, nullptr);
    const std::vector<uint64_t> image = image_of(b.dict);
    // The pages cannot be written, so a relocation that patched pointers in place would fault
    // here.
    qv_test::ReadOnlyMapping mapped(image.data(), image.size() * 8);
    ASSERT_NE(mapped.address, nullptr);
    const image_extent extent = image_extent_of(mapped.address, mapped.length,
                                                reinterpret_cast<uintptr_t>(image.data()), nullptr);
    huf_hash_string *d = offset_pointers_huf_hash_string(reinterpret_cast<const huf_hash_string *>(mapped.address), &extent);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->owner, -1);
    // The relocated dictionary has no exception object of its own, yet "abcdefXYi" and "repeat"
    // below must still give the answers of the exceptions.
    EXPECT_EQ(d->exception, nullptr);
    for (const char *key : {"abcdefghi", "abcdefXYi", "repeat", "apple", "banana", "a,b", "nope"}) {
        SCOPED_TRACE(key);
        // Comparing with the built dictionary instead of fixed numbers keeps the check independent
        // of which line wins for a repeated key.
        EXPECT_EQ(in_huf_hash_string(key, nullptr, d), in_huf_hash_string(key, nullptr, b.dict));
    }
    rm_huf_hash_string(d, 0);

    // The stream form places pointers as file offsets.
    FILE *file = tmpfile();
    ASSERT_EQ(serialize_to_file_huf_hash_string(file, b.dict), image.size() * 8);
    qv_test::ReadOnlyMapping from_file(file);
    // The old base is 0 here because the pointers in the file count from its start.
    const image_extent file_extent = image_extent_of(from_file.address, from_file.length, 0, "dict.img");
    d = offset_pointers_huf_hash_string(reinterpret_cast<const huf_hash_string *>(from_file.address), &file_extent);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(in_huf_hash_string("abcdefXYi", nullptr, d), 9u);
    EXPECT_EQ(in_huf_hash_string("longer key with spaces", nullptr, d), 123456u);
    rm_huf_hash_string(d, 0);
    fclose(file);
}

TEST(HufHashString, DamagedImagesAreRefusedOrStayInBounds)
{
    Built b("abcdefghi,7\nabcdefXYi,9\nrepeat,1\n", 1);
    ASSERT_NE(b.dict, nullptr);
    const std::vector<uint64_t> image = image_of(b.dict);
    qv_test::ErrorRecorder errors;
    for (size_t word = 0; word < image.size(); word++) {
        std::vector<uint64_t> damaged = image;
        // Flips bits 6 and 44, one in each 32-bit half of the word. A pair of 32-bit fields is
        // thus damaged in both, and a pointer is moved both slightly and very far.
        damaged[word] ^= 0x0000100000000040ULL;
        qv_test::ReadOnlyMapping mapped(damaged.data(), damaged.size() * 8);
        // The base is still the address of the undamaged image, since the stored pointers were
        // made relative to that buffer and not to the damaged copy.
        const image_extent extent = image_extent_of(mapped.address, mapped.length,
                                                    reinterpret_cast<uintptr_t>(image.data()), nullptr);
        huf_hash_string *d = offset_pointers_huf_hash_string(reinterpret_cast<const huf_hash_string *>(mapped.address), &extent);
        if (d != nullptr) {
            for (const char *key : {"abcdefghi", "abcdefXYi", "repeat", "x"})
                in_huf_hash_string(key, nullptr, d);
            rm_huf_hash_string(d, 0);
        }
    }
    // Keeps the first 64 bytes, eight words, so that pointers lead past the end of the mapping.
    qv_test::ReadOnlyMapping cut(image.data(), 64);
    const image_extent extent = image_extent_of(cut.address, cut.length, reinterpret_cast<uintptr_t>(image.data()), nullptr);
    EXPECT_EQ(offset_pointers_huf_hash_string(reinterpret_cast<const huf_hash_string *>(cut.address), &extent), nullptr);
    EXPECT_EQ(errors.last(), "memory image: corrupt image\n");
}

}  // namespace

namespace {

TEST(HufHashString, RefusedAllocationsFailCleanlyInBuildAndRead)
{
    qv_test::ScratchDir dir;
    const std::string path = dir.write("d.txt", "abcdefghi,7\nabcdefXYi,9\nrepeat,1\nrepeat,4\nzero,0\n");
    set_trace_build_classifier(0);
    qv_test::run_sampled_fault_loop(
        [&] { return build_from_file_huf_hash_string(path.c_str(), ',', 0, 1, 1, nullptr); },
        [](huf_hash_string *d) { rm_huf_hash_string(d, 0); });
    // After the refused allocations a normal build must work again; its bytes feed the reader's
    // loop below.
    huf_hash_string *d = build_from_file_huf_hash_string(path.c_str(), ',', 0, 1, 1, nullptr);
    ASSERT_NE(d, nullptr);
    const std::string bytes = qv_test::bytes_written_by([&](FILE *f) { write_huf_hash_string(f, d); });
    rm_huf_hash_string(d, 0);
    qv_test::run_fault_loop([&] { return qv_test::read_from_bytes(bytes, read_huf_hash_string); },
                            [](huf_hash_string *back) { rm_huf_hash_string(back, 0); });
}

}  // namespace
