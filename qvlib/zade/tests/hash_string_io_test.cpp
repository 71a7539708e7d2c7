// Stored forms of the string hash table: exact stream bytes, round trips through stdio
// streams, memory and pipes, the old version, readers facing truncated and corrupted
// input, and memory images mapped read-only at another address and relocated.
#include "zade/hash_string_io.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/plmr.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "zade/hash_string.h"

using qv_test::ErrorRecorder;
using qv_test::FailNthAllocation;
using qv_test::ReadOnlyMapping;

namespace {

using bytes = std::vector<unsigned char>;

// Appends the value low byte first, as the streams store it: 8389273 is 0x800299 and becomes 99 02
// 80 00.
void put32(bytes &out, uint32_t value)
{
    for (int i = 0; i < 4; i++)
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

void put_text(bytes &out, const std::string &text)
{
    out.insert(out.end(), text.begin(), text.end());
}

// The buffer gets 16 bytes more than the announced size, so a writer that goes slightly too far
// fails the size check below instead of overrunning the vector. The spare bytes are then cut off.
bytes write_to_memory(const hash_string *table)
{
    bytes out(file_size_hash_string(table) + 16, 0xEE);
    unsigned char *position = out.data();
    mem_write_hash_string(&position, table);
    EXPECT_EQ(static_cast<uint64_t>(position - out.data()), file_size_hash_string(table));
    out.resize(static_cast<size_t>(position - out.data()));
    return out;
}

bytes write_to_file(const hash_string *table)
{
    FILE *file = tmpfile();
    EXPECT_EQ(write_hash_string(file, table), 1);
    bytes out = qv_test::bytes_of_stream<bytes>(file);
    fclose(file);
    return out;
}

// The caller owns the table, which is null when the stream is refused.
hash_string *read_from_file(const bytes &content)
{
    FILE *file = qv_test::stream_of(content);
    hash_string *table = read_hash_string(file);
    fclose(file);
    return table;
}

// The reader takes the address of its position and moves it past the table. Here the position is
// dropped; tests that care about it call mem_read_hash_string() themselves.
hash_string *read_from_memory(const bytes &content)
{
    const unsigned char *position = content.data();
    return mem_read_hash_string(&position, content.data() + content.size());
}

// Reads through a pipe, a stream that cannot tell how much is left.
hash_string *read_from_pipe(const bytes &content)
{
    FILE *file = qv_test::pipe_of(content);
    hash_string *table = read_hash_string(file);
    fclose(file);
    return table;
}

// The key is held by length, not as a C string, because a key may contain NUL bytes. The defaulted
// comparison lets whole walks be compared, order included.
struct walked_key {
    std::string key;
    uint32_t info;
    bool operator==(const walked_key &) const = default;
};

// Returning 1 keeps the enumeration going. The user pointer must be the vector that walk() passes.
int collect(const char *key, uint32_t length, uint32_t info, void *user)
{
    static_cast<std::vector<walked_key> *>(user)->push_back({std::string(key, length), info});
    return 1;
}

// Comparing two walks checks keys, infos and their order in one step.
std::vector<walked_key> walk(const hash_string *table)
{
    std::vector<walked_key> keys;
    enumerate_hash_string(table, collect, &keys);
    return keys;
}

// One d_string serves as a buffer for the ids and is copied out after each fetch. The copy ends at
// the first NUL, so a byte key such as "n\0l" is compared just up to there. Ids for which the
// fetch does not return 1 are left out.
std::vector<std::string> id_texts(const hash_string *table)
{
    std::vector<std::string> texts;
    d_string *text = init_d_string(10);
    for (uint32_t id = 0; id < table->nb_keys; id++)
        if (get_elt_hash_string(text, id, table) == 1)
            texts.emplace_back(text->buff);
    free_d_string(text);
    return texts;
}

// Text keys w0..w(n-1) with infos 0..n-1 in 11 buckets (long chains), the id mapping on,
// plus a byte key holding a NUL and a pair key.
hash_string *sample_table(int n, bool with_values = false)
{
    hash_string *table = init_hash_string(0, with_values);
    // Switched on while the table is empty, so ids follow the order of adding: w0 gets id 0, w1 id
    // 1, and the byte key and the pair key come after the last w.
    set_id_mapping_hash_string(table);
    for (int i = 0; i < n; i++)
        add_elt_hash_string(table, ("w" + std::to_string(i)).c_str(), static_cast<uint32_t>(i));
    // The explicit length 3 carries the key past its inner NUL. A text call would see just "n".
    add_elt_ws_hash_string(table, "n\0l", 3, 500);
    add_elt_set_hash_string(table, 9, "pair", 501);
    if (with_values)
        add_string_elt_hash_string(table, "valued", "the value");
    return table;
}

// Every key of a table must be reachable the way it was stored.
void expect_finds_sample_keys(const hash_string *table, int n)
{
    // ASSERT_EQ returns from this helper at the first missing key, which keeps a broken table from
    // printing hundreds of failures. The calling test goes on.
    for (int i = 0; i < n; i++)
        ASSERT_EQ(get_info_hash_string(("w" + std::to_string(i)).c_str(), table), static_cast<uint32_t>(i)) << i;
    // The byte key and the pair key are looked up with the calls that match how they were added.
    EXPECT_EQ(get_info_ws_hash_string("n\0l", 3, table), 500u);
    EXPECT_EQ(get_info_set_hash_string(9, "pair", table), 501u);
    EXPECT_EQ(get_info_hash_string("w-absent", table), QV_NONE);
}

// Six 32-bit words, 24 bytes. Empty buckets are not stored, so the end marker directly follows the
// bucket count.
const bytes kEmptyTable = {
    0x99, 0x02, 0x80, 0x00,   // 8389273
    0x03, 0x00, 0x00, 0x00,   // version 3
    0x00, 0x00, 0x00, 0x00,   // no key
    0x0B, 0x00, 0x00, 0x00,   // 11 buckets
    0x00, 0xE1, 0xF5, 0x05,   // end of buckets
    0x00, 0x00, 0x00, 0x00,   // no id mapping
};

// L counts the terminating NUL, so "ab" is stored with length 3. The chain and the bucket list
// have separate end markers.
const bytes kTableWithAb = {
    0x99, 0x02, 0x80, 0x00, 0x03, 0x00, 0x00, 0x00,
    0x01, 0x00, 0x00, 0x00,   // one key
    0x0B, 0x00, 0x00, 0x00,
    0x07, 0x00, 0x00, 0x00,   // bucket 7
    0x03, 0x00, 0x00, 0x00,   // L = 3
    'a', 'b', 0x00,
    0x07, 0x00, 0x00, 0x00,   // info 7
    0x00, 0xE1, 0xF5, 0x05,   // end of the chain
    0x00, 0xE1, 0xF5, 0x05,   // end of buckets
    0x00, 0x00, 0x00, 0x00,
};

}  // namespace

TEST(HashStringStream, EmptyTableWritesTwentyFourBytes)
{
    hash_string *table = init_hash_string(0, 0);
    EXPECT_EQ(file_size_hash_string(table), 24u);
    EXPECT_EQ(write_to_file(table), kEmptyTable);
    EXPECT_EQ(write_to_memory(table), kEmptyTable);
    free_hash_string(table);
}

TEST(HashStringStream, OneKeyWritesFortyThreeBytes)
{
    hash_string *table = init_hash_string(0, 0);
    add_elt_hash_string(table, "ab", 7);
    // The key adds 19 bytes to the 24 of an empty table: bucket index 4, length 4, text 3, info 4
    // and chain end 4.
    EXPECT_EQ(file_size_hash_string(table), 43u);
    EXPECT_EQ(write_to_file(table), kTableWithAb);
    EXPECT_EQ(write_to_memory(table), kTableWithAb);
    free_hash_string(table);
}

// Keys kept in one text block and chained by id, newest first, give the stream of a table
// that was given the same keys in id order: crowded buckets (7 of them for 40 keys), empty
// ones, and no keys at all.
TEST(HashStringStream, IdChainsWriteWhatATableGivenTheKeysInIdOrderWrites)
{
    for (const uint32_t nb_keys : {0u, 1u, 40u}) {
        SCOPED_TRACE(nb_keys);
        hash_string *table = init_hash_string(7, 0);
        // Taken from the table, so that the chains built by hand use the same bucket count. With
        // another count the keys would fall into other buckets and the streams could not match.
        const uint32_t nb_buckets = table->nb_buckets;
        // The text block opens with a lone NUL, so the first key starts at offset 1, not 0.
        std::string texts(1, '\0');
        std::vector<int32_t> offsets, next;
        std::vector<uint32_t> heads(nb_buckets, QV_NONE);
        for (uint32_t id = 0; id < nb_keys; id++) {
            // Keys of varying length: id 7 gives "k", two x's (7 % 5) and 259 (7 × 37), so
            // "kxx259".
            const std::string key = "k" + std::string(id % 5, 'x') + std::to_string(id * 37);
            offsets.push_back(static_cast<int32_t>(texts.size()));
            texts += key + '\0';
            const uint32_t bucket = h_hash_string(key.c_str(), nb_buckets);
            // The old head must be saved as the successor before the head is replaced. The other
            // way round, the key would be chained to itself.
            next.push_back(static_cast<int32_t>(heads[bucket]));
            heads[bucket] = id;
            ASSERT_NE(add_elt_hash_string(table, key.c_str(), id), HASH_STRING_ADD_FAILED);
        }
        // The struct just points into the vectors and the string. It is built after the last key
        // is added, because growing them could move their data.
        const hash_string_id_chains chains{nb_keys,     nb_buckets,   heads.data(),
                                           next.data(), texts.data(), offsets.data()};
        FILE *file = tmpfile();
        ASSERT_EQ(write_id_chains_hash_string(file, &chains), 1);
        const bytes chained = qv_test::bytes_of_stream<bytes>(file);
        fclose(file);
        EXPECT_EQ(chained, write_to_file(table));
        EXPECT_EQ(file_size_id_chains_hash_string(&chains), chained.size());
        free_hash_string(table);
    }
}

TEST(HashStringStream, IdMappingFollowsTheBuckets)
{
    hash_string *table = init_hash_string(0, 0);
    set_id_mapping_hash_string(table);
    add_elt_hash_string(table, "a", 0);
    add_elt_hash_string(table, "bb", 1);
    bytes tail;
    put32(tail, QV_NONE);   // end of buckets
    // The flag 1 announces the mapping. Next come one offset per id (0 for "a", 2 for "bb") and
    // the length of the texts, 2 + 3 = 5 with their NULs.
    put32(tail, 1);
    put32(tail, 0);
    put32(tail, 2);
    put32(tail, 5);
    put_text(tail, std::string("a\0bb\0", 5));
    bytes written = write_to_file(table);
    ASSERT_GE(written.size(), tail.size());
    // Just the end of the stream is compared: what comes before depends on the buckets the hash
    // picks for the two keys.
    EXPECT_EQ(bytes(written.end() - static_cast<long>(tail.size()), written.end()), tail);
    EXPECT_EQ(written.size(), file_size_hash_string(table));
    free_hash_string(table);
}

TEST(HashStringStream, RoundTripKeepsKeysInfosOrderAndIds)
{
    hash_string *table = sample_table(300, true);
    bytes stream = write_to_file(table);
    EXPECT_EQ(stream.size(), file_size_hash_string(table));
    EXPECT_EQ(write_to_memory(table), stream);

    // The same bytes go through stdio on a file, plain memory and a pipe, and must give the same
    // table from each.
    hash_string *(*readers[])(const bytes &) = {read_from_file, read_from_memory, read_from_pipe};
    for (auto reader : readers) {
        hash_string *copy = reader(stream);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->nb_keys, table->nb_keys);
        EXPECT_EQ(copy->nb_buckets, table->nb_buckets);
        EXPECT_EQ(copy->owner, 0);
        EXPECT_EQ(walk(copy), walk(table));   // same chains in the same order
        EXPECT_EQ(id_texts(copy), id_texts(table));
        expect_finds_sample_keys(copy, 300);
        EXPECT_EQ(copy->values, nullptr);     // value texts are not stored
        // Writing the copy gives back the original bytes, so the reader lost nothing that the
        // stream can hold.
        EXPECT_EQ(write_to_memory(copy), stream);

        // An ordinary table afterwards: cleared, it takes new keys.
        clear_hash_string(copy);
        EXPECT_EQ(get_info_hash_string("w1", copy), QV_NONE);
        add_elt_hash_string(copy, "fresh", 3);
        add_elt_hash_string(copy, "w1", 4);
        EXPECT_EQ(get_info_hash_string("fresh", copy), 3u);
        EXPECT_EQ(get_info_hash_string("w1", copy), 4u);
        // After clearing, just the buckets of the two new keys may be occupied. Another one that
        // is not null would be a chain that clear_hash_string() left behind.
        for (uint32_t b = 0; b < copy->nb_buckets; b++)
            if (b != h_hash_string("fresh", 11) && b != h_hash_string("w1", 11)) {
                EXPECT_EQ(copy->buckets[b], nullptr) << b;
            }
        free_hash_string(copy);
    }
    free_hash_string(table);
}

// Tables are made with up to a few hundred thousand buckets and written however few keys
// they hold: such a sparse table (1823231 buckets, the last spaced prime within the
// limit) reads back with its count, its chains where they were.
TEST(HashStringStream, SparseTablesWithinTheLimitKeepTheirBucketCount)
{
    hash_string *table = init_hash_string(1215497, 0);
    ASSERT_NE(table, nullptr);
    // Guards the premise of the test: if the size chosen by init_hash_string() went past the
    // limit, the read below would be checking another rule.
    ASSERT_LE(table->nb_buckets, HASH_STRING_SPARSE_BUCKETS);
    add_elt_hash_string(table, "one", 1);
    add_elt_hash_string(table, "two", 2);
    // Empty buckets take no room, so this stream is some tens of bytes although it announces
    // 1823231 buckets.
    const bytes stream = write_to_file(table);
    hash_string *copy = read_from_memory(stream);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->nb_buckets, table->nb_buckets);
    EXPECT_EQ(walk(copy), walk(table));
    EXPECT_EQ(get_info_hash_string("two", copy), 2u);
    free_hash_string(copy);
    free_hash_string(table);
}

TEST(HashStringStream, MemoryReaderAdvancesPastOneTable)
{
    hash_string *first = sample_table(5);
    hash_string *second = init_hash_string(0, 0);
    add_elt_hash_string(second, "ab", 7);
    bytes both = write_to_memory(first);
    bytes more = write_to_memory(second);
    both.insert(both.end(), more.begin(), more.end());

    const unsigned char *position = both.data();
    const unsigned char *end = both.data() + both.size();
    hash_string *a = mem_read_hash_string(&position, end);
    ASSERT_NE(a, nullptr);
    // The position now stands at the first byte of the second table. Tables can be stored back to
    // back because the reader takes exactly file_size_hash_string() bytes.
    EXPECT_EQ(static_cast<uint64_t>(position - both.data()), file_size_hash_string(first));
    hash_string *b = mem_read_hash_string(&position, end);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(position, end);
    EXPECT_EQ(get_info_hash_string("ab", b), 7u);
    expect_finds_sample_keys(a, 5);
    free_hash_string(a);
    free_hash_string(b);
    free_hash_string(first);
    free_hash_string(second);
}

TEST(HashStringStream, VersionTwoKeysCarryOneMoreByte)
{
    bytes stream;
    put32(stream, 8389273);
    put32(stream, 2);
    put32(stream, 1);
    put32(stream, 11);
    put32(stream, 7);
    put32(stream, 2);                       // L = 2, then three bytes
    put_text(stream, std::string("ab\0", 3));
    put32(stream, 7);
    put32(stream, QV_NONE);
    put32(stream, QV_NONE);
    put32(stream, 0);

    hash_string *table = read_from_file(stream);
    ASSERT_NE(table, nullptr);
    ASSERT_NE(table->buckets[7], nullptr);
    EXPECT_EQ(table->buckets[7]->length, 2u);
    EXPECT_EQ(get_info_ws_hash_string("ab", 2, table), 7u);
    EXPECT_EQ(get_info_hash_string("ab", table), QV_NONE);   // a text key would be 3 bytes long
    // Written again it becomes version 3.
    bytes again = write_to_memory(table);
    // Byte 4 is the low byte of the version, right after the 4-byte type code.
    EXPECT_EQ(again[4], 3);
    free_hash_string(table);

    // The memory reader knows version 3 only.
    ErrorRecorder errors;
    const unsigned char *position = stream.data();
    EXPECT_EQ(mem_read_hash_string(&position, stream.data() + stream.size()), nullptr);
    EXPECT_EQ(errors.last(), "Unknown version");
    // A refused read leaves the position where it was, so the caller can still try something else
    // with the same bytes.
    EXPECT_EQ(position, stream.data());
}

TEST(HashStringStream, StreamEndingBeforeTheFlagHasNoMapping)
{
    // The last 4 bytes are the mapping flag, and the cut leaves everything before it whole.
    bytes stream(kTableWithAb.begin(), kTableWithAb.end() - 4);
    hash_string *table = read_from_file(stream);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->ids, nullptr);
    EXPECT_EQ(get_info_hash_string("ab", table), 7u);
    free_hash_string(table);
}

namespace {

struct bad_stream {
    const char *what;
    bytes content;
    const char *message;   // exact, or the prefix the corruption messages share
};

// The four words that open a stream. The counts are written as given, so a test can announce more
// or less than it then supplies.
bytes stream_header(uint32_t keys, uint32_t buckets, int32_t version = 3)
{
    bytes out;
    put32(out, 8389273);
    put32(out, static_cast<uint32_t>(version));
    put32(out, keys);
    put32(out, buckets);
    return out;
}

// One bucket holding the key "ab" (L = 3) with info 7, its chain closed.
void put_ab_bucket(bytes &out, uint32_t index, uint32_t length = 3)
{
    // The 3 bytes of "ab\0" are written whatever the length argument says, so a length other than
    // 3 makes the stream contradict itself.
    put32(out, index);
    put32(out, length);
    put_text(out, std::string("ab\0", 3));
    put32(out, 7);
    put32(out, QV_NONE);
}

std::vector<bad_stream> bad_streams()
{
    std::vector<bad_stream> cases;
    bytes s;

    s = kTableWithAb;
    // Both readers must agree on these cases. The plain message is for a wrong type code; the one
    // with a colon is for damaged content, so a colon in the expected prefix tells the two apart.
    s[0] = 0x98;
    cases.push_back({"wrong type code", s, "Incorrect file type"});
    s = kTableWithAb;
    s[4] = 4;
    cases.push_back({"unknown version", s, "Unknown version"});
    cases.push_back({"nothing at all", {}, "Incorrect file type"});

    s = stream_header(0, 0);
    put32(s, QV_NONE);
    put32(s, 0);
    cases.push_back({"no bucket", s, "Incorrect file type:"});

    s = stream_header(0, 76916462);
    put32(s, QV_NONE);
    put32(s, 0);
    cases.push_back({"more buckets than the largest table", s, "Incorrect file type:"});

    // Beyond the sparse limit a count needs keys to fill it: 2097153 buckets for one key.
    s = stream_header(1, HASH_STRING_SPARSE_BUCKETS + 1);
    put_ab_bucket(s, 7);
    put32(s, QV_NONE);
    put32(s, 0);
    cases.push_back({"bucket count its keys do not justify", s, "Incorrect file type: bucket count 2097153 for 1 keys"});

    s = stream_header(1, 11);
    // With 11 buckets the valid indexes are 0 to 10, so 11 is the first one outside the array.
    put_ab_bucket(s, 11);
    put32(s, QV_NONE);
    put32(s, 0);
    cases.push_back({"bucket index equal to the count", s, "Incorrect file type:"});

    s = stream_header(1, 11);
    // Read as a signed 32-bit number this is -1, which a check against the upper bound alone would
    // let through.
    put_ab_bucket(s, 0xFFFFFFFFu);
    put32(s, QV_NONE);
    put32(s, 0);
    cases.push_back({"negative bucket index", s, "Incorrect file type:"});

    // Two keys are announced and two supplied, so the key count is right and the repeated bucket
    // is the one thing left to refuse.
    s = stream_header(2, 11);
    put_ab_bucket(s, 7);
    put_ab_bucket(s, 7);
    put32(s, QV_NONE);
    put32(s, 0);
    cases.push_back({"bucket stored twice", s, "Incorrect file type:"});

    s = stream_header(1, 11);
    // A positive length of nearly 2 GiB. It has to be compared with what the stream can still
    // supply, not just tested for its sign.
    put_ab_bucket(s, 7, 0x7FFFFFF0);
    put32(s, QV_NONE);
    put32(s, 0);
    cases.push_back({"key longer than the stream", s, "Incorrect file type:"});

    s = stream_header(1, 11);
    // As a signed number this is -5.
    put_ab_bucket(s, 7, 0xFFFFFFFBu);
    put32(s, QV_NONE);
    put32(s, 0);
    cases.push_back({"negative key length", s, "Incorrect file type:"});

    s = stream_header(2, 11);
    put_ab_bucket(s, 7);
    put32(s, QV_NONE);
    put32(s, 0);
    cases.push_back({"fewer keys than announced", s, "Incorrect file type:"});

    s = stream_header(0, 11);
    put_ab_bucket(s, 7);
    put32(s, QV_NONE);
    put32(s, 0);
    cases.push_back({"more keys than announced", s, "Incorrect file type:"});

    // Even at 4 bytes a key, 0x40000000 keys would need 4 GiB, and this stream holds none.
    s = stream_header(0x40000000, 11);
    put32(s, QV_NONE);
    put32(s, 0);
    cases.push_back({"key count larger than the stream", s, "Incorrect file type:"});

    s = stream_header(1, 11);
    // The bucket part is valid here, so the reader gets as far as the id mapping. With 3 bytes of
    // text the usable offsets are 0 to 2.
    put_ab_bucket(s, 7);
    put32(s, QV_NONE);
    put32(s, 1);
    put32(s, 4);                         // offset 4 in 3 bytes of text
    put32(s, 3);
    put_text(s, std::string("ab\0", 3));
    cases.push_back({"id past the key texts", s, "Incorrect file type:"});

    s = stream_header(1, 11);
    put_ab_bucket(s, 7);
    put32(s, QV_NONE);
    put32(s, 1);
    put32(s, 0);
    put32(s, 0x7FFFFFFF);                // key texts far longer than the stream
    put_text(s, std::string("ab\0", 3));
    cases.push_back({"key texts longer than the stream", s, "Incorrect file type:"});

    s = stream_header(1, 11);
    put_ab_bucket(s, 7);
    put32(s, QV_NONE);
    // A stream that ends right before the flag is accepted as having no mapping. Two of its four
    // bytes are a damaged stream.
    put_text(s, std::string("\x01\x00", 2));   // half a flag
    cases.push_back({"flag cut in two", s, "Incorrect file type:"});
    return cases;
}

}  // namespace

TEST(HashStringStream, MalformedStreamsAreRefusedWithTheirMessage)
{
    for (const bad_stream &c : bad_streams()) {
        SCOPED_TRACE(c.what);
        ErrorRecorder errors;
        EXPECT_EQ(read_from_file(c.content), nullptr);
        // One refused read must raise exactly one error, so the count is 1 after the file reader
        // and 2 after the memory reader.
        ASSERT_EQ(errors.count(), 1u);
        // rfind() with start position 0 can match just at the beginning, which makes this a prefix
        // test.
        EXPECT_EQ(errors.last().rfind(c.message, 0), 0u) << errors.last();
        const unsigned char *position = c.content.data();
        EXPECT_EQ(mem_read_hash_string(&position, c.content.data() + c.content.size()), nullptr);
        EXPECT_EQ(position, c.content.data());
        ASSERT_EQ(errors.count(), 2u);
        EXPECT_EQ(errors.last().rfind(c.message, 0), 0u) << errors.last();
    }
}

TEST(HashStringStream, WrongTypeMessageIsExact)
{
    ErrorRecorder errors;
    bytes s = kEmptyTable;
    s[1] = 0;
    EXPECT_EQ(read_from_memory(s), nullptr);
    EXPECT_EQ(errors.last(), "Incorrect file type");
    // The code is checked along with the text: a wrong type is reported as QV_ERR_ERROR.
    EXPECT_EQ(qv_test::ErrorRecorder::raised().back().code, QV_ERR_ERROR);
}

namespace {

// Uses everything a table read from untrusted bytes offers, for the sanitizers to watch.
void exercise(hash_string *table)
{
    std::vector<walked_key> keys = walk(table);
    EXPECT_EQ(keys.size(), table->nb_keys);
    // The results are not checked. The stream places keys without hashing them, so a damaged key
    // may sit in a bucket where its lookup does not search.
    for (const walked_key &k : keys)
        get_info_ws_hash_string(k.key.data(), static_cast<uint32_t>(k.key.size()), table);
    id_texts(table);
    get_key_number_hash_string("w3", table);
    bytes again = write_to_memory(table);
    // Whatever was accepted once must be accepted again after being written out.
    hash_string *copy = read_from_memory(again);
    EXPECT_NE(copy, nullptr);
    free_hash_string(copy);
    FILE *sink = fopen("/dev/null", "w");
    display_hash_string(sink, table);
    fclose(sink);
    // Clearing comes last because it drops the keys that the steps above work on. The table itself
    // stays with the caller, who frees it.
    clear_hash_string(table);
    add_elt_hash_string(table, "after", 1);
    EXPECT_EQ(get_info_hash_string("after", table), 1u);
}

}  // namespace

// A valid stream cut at every length: a clean error each time, except the cut just
// before the id-mapping flag, which reads as a table without the mapping.
TEST(HashStringStream, EveryTruncationEndsInACleanError)
{
    hash_string *table = sample_table(12);
    bytes stream = write_to_memory(table);
    // Counted back from the end: the flag (4), one offset for each key, the text length (4) and
    // the texts. The table has 12 + 2 = 14 keys, so the offsets take 56 bytes.
    const size_t flag_at = stream.size() - (4 + 4 * table->nb_keys + 4 + table->key_texts_length);
    ErrorRecorder errors;
    for (size_t cut = 0; cut < stream.size(); cut++) {
        SCOPED_TRACE(cut);
        bytes head(stream.begin(), stream.begin() + static_cast<long>(cut));
        hash_string *from_memory = read_from_memory(head);
        hash_string *from_file = read_from_file(head);
        // At this one length both readers return a table, with its keys and infos complete but no
        // ids. At the other lengths both must return null.
        if (cut == flag_at) {
            ASSERT_NE(from_memory, nullptr);
            ASSERT_NE(from_file, nullptr);
            EXPECT_EQ(walk(from_file), walk(table));
            EXPECT_EQ(from_file->ids, nullptr);
        } else {
            ASSERT_EQ(from_memory, nullptr);
            ASSERT_EQ(from_file, nullptr);
        }
        free_hash_string(from_memory);
        free_hash_string(from_file);
    }
    // A pipe cannot tell its length: a cut stream still ends in an error.
    bytes head(stream.begin(), stream.begin() + static_cast<long>(stream.size() / 2));
    EXPECT_EQ(read_from_pipe(head), nullptr);
    free_hash_string(table);
}

// Flipped bytes anywhere: an error or a table that is safe to use, never a crash.
TEST(HashStringStream, CorruptedBytesNeverReadOutOfBounds)
{
    hash_string *table = sample_table(12);
    bytes stream = write_to_memory(table);
    ErrorRecorder errors;
    // Masks for XOR: 0xFF inverts the whole byte, 0x01 changes a number by one step, 0x80 can flip
    // the sign of a 32-bit field, and 0x10 makes a moderate change.
    const unsigned char flips[] = {0xFF, 0x01, 0x80, 0x10};
    int survived = 0;
    for (size_t at = 0; at < stream.size(); at++)
        for (unsigned char flip : flips) {
            SCOPED_TRACE(at);
            bytes damaged = stream;
            damaged[at] ^= flip;
            hash_string *read = read_from_memory(damaged);
            if (read != nullptr) {
                // Counted so that the test cannot pass merely because every damaged stream was
                // refused and exercise() did not run.
                survived++;
                exercise(read);
                free_hash_string(read);
            }
            // The file reader sees the same damage. Its result, which may be null, is freed right
            // away.
            free_hash_string(read_from_file(damaged));
        }
    EXPECT_GT(survived, 0);   // infos and key bytes may change without breaking the form
    free_hash_string(table);
}

TEST(HashStringStream, AllocationFailuresWhileReadingLeakNothing)
{
    hash_string *table = sample_table(40);
    bytes stream = write_to_memory(table);
    ErrorRecorder errors;
    // Moves the failing allocation one further on each pass, until the read needs fewer than nth
    // of them and succeeds.
    for (uint64_t nth = 1;; nth++) {
        SCOPED_TRACE(nth);
        hash_string *read;
        bool failed;
        {
            // The failure is confined to this block, so the walks and messages of the test can
            // still allocate.
            FailNthAllocation failure(nth);
            read = read_from_memory(stream);
            failed = failure.failed();
        }
        if (!failed) {
            ASSERT_NE(read, nullptr);
            EXPECT_EQ(walk(read), walk(table));
            free_hash_string(read);
            break;
        }
        EXPECT_EQ(read, nullptr);
        free_hash_string(read);
        // Gives up after 200 passes, so a failure that is reported forever cannot hang the test.
        ASSERT_LT(nth, 200u);
    }
    free_hash_string(table);
}

// ---------------------------------------------------------------------------------------
// Memory images.

namespace {

// An 8-aligned zero-filled block of n bytes.
std::vector<uint64_t> zeroed_block(uint64_t n)
{
    // Rounds up to whole 8-byte words: 27 bytes take 4 words, that is 32 bytes.
    return std::vector<uint64_t>((n + 7) / 8, 0);
}

}  // namespace

TEST(HashStringImage, LayoutOfAOneKeyTable)
{
    hash_string *table = init_hash_string(0, 0);
    add_elt_hash_string(table, "ab", 7);
    // record 136, buckets 11 × 8 = 88, node 24 + key 3 → 8, used list 11 × 4 = 44 → 48.
    ASSERT_EQ(mem_hash_string(table), 304u);
    // 24 bytes of node and 3 of key make 27, rounded up to 32 so that the next part stays
    // 8-aligned.
    EXPECT_EQ(mem_hs_list(table->buckets[7]), 32u);
    std::vector<uint64_t> block = zeroed_block(304);
    auto *base = reinterpret_cast<unsigned char *>(block.data());
    EXPECT_EQ(serialize_hash_string(base, table), 304u);

    // Reads 8 bytes at a byte offset through memcpy(), so the image need not be viewed through its
    // struct types.
    auto word = [&](size_t at) {
        uint64_t value;
        memcpy(&value, base + at, 8);
        return value;
    };
    // The image stores absolute addresses within the block, not distances from its start. They are
    // right as long as the image stays where it was made.
    auto place = [&](size_t at) { return reinterpret_cast<uint64_t>(base + at); };
    // Two 32-bit fields share this word; the mask keeps the lower one.
    EXPECT_EQ(word(16) & 0xFFFFFFFF, 1u);                    // key count
    EXPECT_EQ(word(24), place(136));                         // bucket array
    EXPECT_EQ(word(32) & 0xFFFFFFFF, 11u);
    EXPECT_EQ(word(40), place(256));                         // used-bucket list
    EXPECT_EQ(word(8), 0u);                                  // meaningless fields hold 0
    EXPECT_EQ(word(64), 0u);
    EXPECT_EQ(word(96), 0u);                                 // no value buffer
    // Bucket 7 lies at 136 + 7 × 8 = 192 and points to the node at 224, which is 136 + 88. The
    // other ten must be null.
    for (uint32_t b = 0; b < 11; b++)
        EXPECT_EQ(word(136 + 8 * b), b == 7 ? place(224) : 0u) << b;
    EXPECT_EQ(word(224), place(248));                        // the node's key
    EXPECT_EQ(word(232), 3u | (7ULL << 32));                 // length 3, info 7
    EXPECT_EQ(word(240), 0u);                                // end of the chain
    // The key is padded with zeros to 8 bytes, so equal tables do not differ by leftover bytes
    // here.
    EXPECT_EQ(memcmp(base + 248, "ab\0\0\0\0\0\0", 8), 0);
    int32_t used[3];
    memcpy(used, base + 256, sizeof(used));
    EXPECT_EQ(used[0], 7);
    EXPECT_EQ(used[1], static_cast<int32_t>(QV_END_OF_LIST));
    free_hash_string(table);
}

TEST(HashStringImage, MappedReadOnlyElsewhereFindsEveryKey)
{
    hash_string *table = sample_table(400, true);
    uint64_t size = mem_hash_string(table);
    std::vector<uint64_t> block = zeroed_block(size);
    ASSERT_EQ(serialize_hash_string(block.data(), table), size);
    ReadOnlyMapping mapped(block.data(), size);
    ASSERT_NE(mapped.address, nullptr);

    const image_extent extent = qv_test::extent_between(block.data(), mapped.address, mapped.length);
    // Filling the old block with a pattern makes a pointer that was not relocated show up as a
    // failure instead of quietly reading the right data.
    block.assign(block.size(), 0xDEADBEEF);   // the relocated table must not look back here

    plmr *region = init_plmr(4096);
    for (plmr *where : {static_cast<plmr *>(nullptr), region}) {
        hash_string *relocated =
            offset_pointers_hash_string_with_plmr(reinterpret_cast<hash_string *>(mapped.address), &extent, where);
        ASSERT_NE(relocated, nullptr);
        // Owner -1 marks a table that was relocated from an image. Such a table refuses changes.
        EXPECT_EQ(relocated->owner, -1);
        EXPECT_EQ(relocated->nb_keys, table->nb_keys);
        expect_finds_sample_keys(relocated, 400);
        EXPECT_EQ(walk(relocated), walk(table));
        EXPECT_EQ(id_texts(relocated), id_texts(table));
        // Ids come through relocation as well: w399 was the 400th key added, so its id is 399.
        EXPECT_EQ(get_key_number_hash_string("w399", relocated), 399u);
        d_string *value = init_d_string(10);
        get_string_hash_string(value, "valued", relocated);
        EXPECT_STREQ(value->buff, "the value");
        free_d_string(value);
        // Its keys are read in place from the mapping.
        auto *first = relocated->buckets[h_hash_string("w0", 11)];
        // The key pointer must fall inside the mapping. It follows that the mapping has to outlive
        // the relocated table.
        EXPECT_GE(reinterpret_cast<char *>(first->key), static_cast<char *>(mapped.address));
        EXPECT_LT(reinterpret_cast<char *>(first->key), static_cast<char *>(mapped.address) + size);
        free_hash_string(relocated);   // heap copies freed; a region's left to it
    }
    // The region is released after the loop, because the second table lives in it.
    free_plmr(region);
    free_hash_string(table);
}

TEST(HashStringImage, InMemoryRelocationWorksBothWays)
{
    hash_string *table = sample_table(50);
    uint64_t size = mem_hash_string(table);
    std::vector<uint64_t> first = zeroed_block(size), second = zeroed_block(size);
    int directions_seen = 0;
    // One of the two blocks lies at the higher address, so swapping the roles moves the image once
    // upwards and once downwards.
    for (auto [from, to] : {std::pair{&first, &second}, std::pair{&second, &first}}) {
        // On the second pass this block still holds the image copied into it by the first one, so
        // it is zeroed before serializing.
        std::fill(from->begin(), from->end(), 0);
        serialize_hash_string(from->data(), table);
        memcpy(to->data(), from->data(), size);
        const image_extent extent = qv_test::extent_between(from->data(), to->data(), size);
        // Bit 1 records an upward move and bit 2 the other direction. The final value 1 | 2 = 3
        // shows that both were tried.
        directions_seen |= extent.direction > 0 ? 1 : 2;
        std::fill(from->begin(), from->end(), 0);
        hash_string *relocated = offset_pointers_hash_string(reinterpret_cast<hash_string *>(to->data()), &extent);
        ASSERT_NE(relocated, nullptr);
        expect_finds_sample_keys(relocated, 50);
        EXPECT_EQ(walk(relocated), walk(table));
        // Freed inside the loop because the table reads from its block, which the next pass
        // overwrites.
        free_hash_string(relocated);
    }
    EXPECT_EQ(directions_seen, 3);
    free_hash_string(table);
}

TEST(HashStringImage, FileImageWithFileOffsetsRelocates)
{
    hash_string *table = sample_table(200, true);
    FILE *file = tmpfile();   // read and write: sub-images patch their records
    fwrite("header-sixteen!!", 1, 16, file);
    uint64_t written = serialize_to_file_hash_string(file, table);
    EXPECT_EQ(written, mem_hash_string(table));
    ASSERT_EQ(static_cast<uint64_t>(ftell(file)), 16 + written);

    ReadOnlyMapping mapped(file, 16 + written);
    fclose(file);
    ASSERT_NE(mapped.address, nullptr);
    auto *image = reinterpret_cast<hash_string *>(static_cast<char *>(mapped.address) + 16);
    // The image begins at 16 and its record takes 136 bytes, so the bucket array is at file offset
    // 152.
    EXPECT_EQ(reinterpret_cast<uint64_t>(image->buckets), 16u + 136u);   // a file offset
    // The old base is null because the pointers count from the start of the file. This is also why
    // the mapping includes the 16 header bytes.
    const image_extent extent = qv_test::extent_between(nullptr, mapped.address, mapped.length);
    hash_string *relocated = offset_pointers_hash_string(image, &extent);
    ASSERT_NE(relocated, nullptr);
    expect_finds_sample_keys(relocated, 200);
    EXPECT_EQ(walk(relocated), walk(table));
    EXPECT_EQ(id_texts(relocated), id_texts(table));
    d_string *value = init_d_string(10);
    get_string_hash_string(value, "valued", relocated);
    EXPECT_STREQ(value->buff, "the value");
    free_d_string(value);

    // The same table through the memory image relocates to the same content.
    std::vector<uint64_t> block = zeroed_block(written);
    serialize_hash_string(block.data(), table);
    // Old and new base are the same here, so the pointers keep their values and the image is used
    // where it was made.
    const image_extent block_extent = qv_test::extent_between(block.data(), block.data(), block.size() * 8);
    hash_string *from_memory = offset_pointers_hash_string(reinterpret_cast<hash_string *>(block.data()), &block_extent);
    EXPECT_EQ(walk(from_memory), walk(relocated));
    free_hash_string(from_memory);
    free_hash_string(relocated);
    free_hash_string(table);
}

TEST(HashStringImage, MappedTablesRefuseChanges)
{
    hash_string *table = sample_table(10);
    std::vector<uint64_t> block = zeroed_block(mem_hash_string(table));
    serialize_hash_string(block.data(), table);
    ReadOnlyMapping mapped(block.data(), block.size() * 8);
    const image_extent extent = qv_test::extent_between(block.data(), mapped.address, mapped.length);
    hash_string *relocated = offset_pointers_hash_string(reinterpret_cast<hash_string *>(mapped.address), &extent);

    ErrorRecorder errors;
    EXPECT_EQ(add_elt_hash_string(relocated, "new", 1), HASH_STRING_ADD_FAILED);
    // Removal returns the number of keys left, so a refused one returns the count unchanged.
    EXPECT_EQ(rm_key_hash_string(relocated, "w1"), relocated->nb_keys);
    clear_hash_string(relocated);
    // One error for each of the three refused calls. clear_hash_string() has no result to check,
    // so the count is the evidence for it.
    EXPECT_EQ(errors.count(), 3u);
    EXPECT_TRUE(errors.any_starts_with("Condition failed"));
    expect_finds_sample_keys(relocated, 10);   // nothing changed

    // Its stored forms are still made from it.
    EXPECT_EQ(write_to_memory(relocated), write_to_memory(table));
    EXPECT_EQ(mem_hash_string(relocated), mem_hash_string(table));
    rm_hash_string(relocated, 1234);           // owner -1: freed whatever the owner given
    free_hash_string(table);
}

// A chain far longer than any stack would allow recursion over: the stream places keys
// without hashing, so one bucket can be given all of them.
TEST(HashStringImage, VeryLongChainsAreCopiedWithoutRecursion)
{
    constexpr uint32_t kKeys = 200000;
    bytes stream = stream_header(kKeys, 11);
    // Puts the whole chain into bucket 0. Most of these keys would hash elsewhere, so the test
    // walks the table and does not look keys up.
    put32(stream, 0);
    for (uint32_t i = 0; i < kKeys; i++) {
        std::string key = "x" + std::to_string(i);
        put32(stream, static_cast<uint32_t>(key.size() + 1));
        put_text(stream, key);
        stream.push_back(0);
        put32(stream, i);
    }
    // The first marker closes the chain, the second the bucket list, and the 0 says that there is
    // no id mapping.
    put32(stream, QV_NONE);
    put32(stream, QV_NONE);
    put32(stream, 0);
    hash_string *table = read_from_memory(stream);
    ASSERT_NE(table, nullptr);

    uint64_t size = mem_hash_string(table);
    std::vector<uint64_t> block = zeroed_block(size);
    ASSERT_EQ(serialize_hash_string(block.data(), table), size);
    const image_extent extent = qv_test::extent_between(block.data(), block.data(), block.size() * 8);
    hash_string *relocated = offset_pointers_hash_string(reinterpret_cast<hash_string *>(block.data()), &extent);
    ASSERT_NE(relocated, nullptr);
    EXPECT_EQ(walk(relocated).size(), kKeys);
    // The last key written has info 199999. Finding it at the end shows that the chain was neither
    // reversed nor cut short.
    EXPECT_EQ(walk(relocated).back().info, kKeys - 1);   // stream order kept

    FILE *file = tmpfile();
    // The file writer has to get through the same chain, and must report the size of the memory
    // image.
    EXPECT_EQ(serialize_to_file_hash_string(file, table), size);
    fclose(file);
    free_hash_string(relocated);
    free_hash_string(table);
}

TEST(HashStringImage, RelocationWithoutMemoryLeaksNothing)
{
    hash_string *table = sample_table(30, true);
    std::vector<uint64_t> block = zeroed_block(mem_hash_string(table));
    serialize_hash_string(block.data(), table);
    // The same image serves every pass, after failed relocations too, so relocating must leave the
    // image itself unchanged.
    for (uint64_t nth = 1;; nth++) {
        SCOPED_TRACE(nth);
        hash_string *relocated;
        bool failed;
        {
            // Just the relocation runs under the failure, since the image was built before the
            // loop.
            FailNthAllocation failure(nth);
            const image_extent extent = qv_test::extent_between(block.data(), block.data(), block.size() * 8);
            relocated = offset_pointers_hash_string(reinterpret_cast<hash_string *>(block.data()), &extent);
            failed = failure.failed();
        }
        if (!failed) {
            ASSERT_NE(relocated, nullptr);
            expect_finds_sample_keys(relocated, 30);
            free_hash_string(relocated);
            break;
        }
        EXPECT_EQ(relocated, nullptr);
        // The bound is 50, lower than for the stream reader, because keys are read in place and
        // relocation needs few allocations.
        ASSERT_LT(nth, 50u);
    }
    free_hash_string(table);
}
