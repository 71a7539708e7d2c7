// The integer hash table: bucket placement, additions, changes and removals against a
// model, clearing after the used-bucket list grew, whole-table walks, releases, the pool
// of scratch tables, allocation failures, and the stream format: exact and golden bytes,
// round trips through files, memory and pipes, and readers facing cut or damaged input.
#include "zade/hash_long.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvstd/spaced_primes.h"
#include "qvtest/qv_test_support.h"

using qv_test::ErrorRecorder;
using qv_test::FailNthAllocation;

namespace {

using bytes = std::vector<unsigned char>;
using pairs = std::vector<std::pair<int32_t, uint32_t>>;

// Every (key, info) in bucket order, each chain from its head.
pairs walk(const hash_long *table)
{
    pairs out;
    // An entry takes two linked cells, the key and then its info, so the walk advances two cells
    // at a time. It relies on every key cell having a successor, which it reads without a check.
    for (uint32_t b = 0; b < table->nb_buckets; b++)
        for (const hl_cell *cell = table->buckets[b]; cell != nullptr; cell = cell->next->next)
            out.emplace_back(static_cast<int32_t>(cell->value), cell->next->value);
    return out;
}

// Drops the bucket order so that a walk can be compared with a model. For a repeated key std::map
// keeps the first pair, which is also the one a lookup in the table finds.
std::map<int32_t, uint32_t> as_map(const pairs &all)
{
    return std::map<int32_t, uint32_t>(all.begin(), all.end());
}

// Lays out each value as four bytes, lowest first, whatever the host's byte order: 982738 is
// 0x000EFED2 and becomes D2 FE 0E 00.
bytes words(std::initializer_list<uint32_t> values)
{
    bytes out;
    for (uint32_t value : values)
        for (int i = 0; i < 4; i++)
            out.push_back(static_cast<unsigned char>(value >> (8 * i)));
    return out;
}

bytes write_to_memory(const hash_long *table)
{
    // The 16 spare bytes absorb a small overrun, which then shows up as a wrong position below
    // instead of damaging the heap.
    bytes out(file_size_hash_long(table) + 16, 0xEE);
    unsigned char *position = out.data();
    EXPECT_EQ(mem_write_hash_long(&position, table), 1);
    EXPECT_EQ(static_cast<uint64_t>(position - out.data()), file_size_hash_long(table));
    out.resize(static_cast<size_t>(position - out.data()));
    return out;
}

bytes write_to_file(const hash_long *table)
{
    FILE *file = tmpfile();
    EXPECT_EQ(write_hash_long(file, table), 1);
    bytes out = qv_test::bytes_of_stream<bytes>(file);
    fclose(file);
    return out;
}

hash_long *read_from_file(const bytes &content)
{
    FILE *file = qv_test::stream_of(content);
    hash_long *table = read_hash_long(file);
    fclose(file);
    return table;
}

// The advanced position is dropped here, so callers that need to know where the table ended call
// mem_read_hash_long themselves.
hash_long *read_from_memory(const bytes &content)
{
    const unsigned char *position = content.data();
    return mem_read_hash_long(&position, content.data() + content.size());
}

// A stream that cannot tell how much is left.
hash_long *read_from_pipe(const bytes &content)
{
    FILE *file = qv_test::pipe_of(content);
    hash_long *table = read_hash_long(file);
    fclose(file);
    return table;
}

// The golden table: 11 buckets, keys added 3, 4, -1, 14; 3, -1 and 14 share bucket 3.
hash_long *golden_table()
{
    // The hash multiplies the key by 62342347 in 32 bits and takes the remainder by the bucket
    // count. That factor leaves 1 modulo 11, so 3 and 14 both go to bucket 3; for -1 the product
    // wraps to 4232624949, which also leaves 3. New keys go to the head of their chain, giving 14,
    // -1, 3.
    hash_long *table = init_hash_long(0);
    add_elt_hash_long(table, 3, 30);
    add_elt_hash_long(table, 4, 40);
    add_elt_hash_long(table, -1, 7);
    add_elt_hash_long(table, 14, 140);
    return table;
}

// n keys spread over negative and positive values, many sharing buckets.
hash_long *sample_table(uint32_t n, uint32_t size = 11)
{
    hash_long *table = init_hash_long(size);
    // The keys are distinct, 7919 apart, and each info is the key's index: i = 0 gives -50000, i =
    // 6 gives -2486 and i = 7 gives 5433.
    for (uint32_t i = 0; i < n; i++)
        add_elt_hash_long(table, static_cast<int32_t>(i * 7919u) - 50000, i);
    return table;
}

bytes file_bytes(const std::string &name)
{
    std::string content = qv_test::bytes_of_file(qv_test::source_path("qvlib/zade/tests/testdata/" + name));
    return bytes(content.begin(), content.end());
}

// rfind with a start of 0 can match only at the beginning of the text, which makes it a prefix
// test. One matching error among those recorded is enough.
bool raised_text_starts(const char *prefix)
{
    for (const qv_test::RaisedError &e : ErrorRecorder::raised())
        if (e.code == QV_ERR_ERROR && e.text.rfind(prefix, 0) == 0)
            return true;
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The table.

TEST(HashLong, BucketsComeFromTheSpacedPrimesAndKeysHashAsUnsigned)
{
    // The bucket count is strictly above the requested size: asking for 11 gives 19, not 11.
    const std::pair<uint32_t, uint32_t> sizes[] = {{0, 11}, {11, 19}, {100, 109}};
    for (auto [size, buckets] : sizes) {
        hash_long *table = init_hash_long(size);
        EXPECT_EQ(get_size_tab_hash_long(table), buckets) << size;
        free_hash_long(table);
    }
    EXPECT_EQ(get_size_tab_hash_long(nullptr), 0u);

    // The product has to wrap at 32 bits before the remainder is taken. Key -1 gives 4232624949,
    // hence bucket 60 of 109; INT32_MIN gives 2147483648, hence bucket 70739201 of 76916461. A
    // bucket count of 0 must answer 0 instead of dividing by zero.
    struct { int32_t key; uint32_t buckets; uint32_t bucket; } cases[] = {
        {0, 109, 0},
        {1, 109, 15},                                           // 62342347 mod 109
        {-1, 109, static_cast<uint32_t>(4294967295u * 62342347u) % 109},
        {INT32_MIN, 76916461, static_cast<uint32_t>(2147483648u * 62342347u) % 76916461},
        {123456789, 1, 0},
        {5, 0, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(h_hash_long(c.key, c.buckets), c.bucket) << c.key << " " << c.buckets;
}

// The result is the number of keys after the call, not a success flag: adding 5 again leaves it
// unchanged, even when the info is replaced. A successful addition therefore returns at least 1.
TEST(HashLong, AddingReturnsTheKeyCountAndReplacesInfos)
{
    hash_long *table = init_hash_long(100);
    EXPECT_EQ(add_elt_hash_long(table, 5, 7), 1u);
    EXPECT_EQ(add_elt_hash_long(table, 5, 7), 1u);
    EXPECT_EQ(add_elt_hash_long(table, 6, 1), 2u);
    EXPECT_EQ(add_elt_hash_long(table, 5, 9), 2u);
    EXPECT_EQ(get_info_hash_long(5, table), 9u);
    EXPECT_EQ(get_info_hash_long(6, table), 1u);
    EXPECT_EQ(get_info_hash_long(7, table), QV_NONE);
    // The whole 32-bit range is keys, QV_NONE and the end mark included.
    const int32_t extremes[] = {-1, INT32_MIN, INT32_MAX, 0, static_cast<int32_t>(QV_NONE),
                                static_cast<int32_t>(QV_END_OF_LIST)};
    // All keys are stored before any is looked up, so two extremes treated as the same key would
    // show as a wrong info.
    for (uint32_t i = 0; i < std::size(extremes); i++)
        add_elt_hash_long(table, extremes[i], 100 + i);
    for (uint32_t i = 0; i < std::size(extremes); i++)
        EXPECT_EQ(get_info_hash_long(extremes[i], table), 100 + i) << extremes[i];
    // The six extremes join keys 5 and 6, which makes 8.
    EXPECT_EQ(nb_elt_hash_long(table), 8u);
    free_hash_long(table);
}

// Random additions, changes and removals in a small table (long chains) against a map.
TEST(HashLong, BehavesLikeAMapUnderRandomOperations)
{
    hash_long *table = init_hash_long(0);
    std::map<int32_t, uint32_t> model;
    std::mt19937 random(7);
    // 81 possible keys over 11 buckets give chains of up to about seven keys on average, so
    // additions and removals often work in the middle of a chain.
    std::uniform_int_distribution<int32_t> keys(-40, 40);
    for (int step = 0; step < 4000; step++) {
        int32_t key = keys(random);
        uint32_t info = random() % 1000;
        // Two of the four cases add, one changes and one removes, so the table stays well filled.
        switch (random() % 4) {
        case 0:
        case 1:
            model[key] = info;
            ASSERT_EQ(add_elt_hash_long(table, key, info), model.size());
            break;
        case 2:
            // The call answers 1 for an absent key too, so the result does not tell whether
            // anything changed. The model is updated only when it already holds the key.
            ASSERT_EQ(chg_info_hash_long(table, key, info), 1);
            if (model.count(key))
                model[key] = info;
            break;
        default:
            model.erase(key);
            ASSERT_EQ(rm_key_hash_long(table, key), model.size());
        }
        // Checks all 81 keys on every 97th step only; the return values are compared on every
        // step.
        if (step % 97 != 0)
            continue;
        // count() is asked first because model[k] alone would insert the missing key and spoil the
        // model.
        for (int32_t k = -40; k <= 40; k++)
            ASSERT_EQ(get_info_hash_long(k, table), model.count(k) ? model[k] : QV_NONE) << k;
    }
    EXPECT_EQ(nb_elt_hash_long(table), model.size());
    EXPECT_EQ(as_map(walk(table)), model);
    free_hash_long(table);
}

TEST(HashLong, ChangingNeverAddsAndRemovingAbsentKeysChangesNothing)
{
    hash_long *table = golden_table();
    // Key 99 is absent, yet the answer is 1; only the lookup that follows shows that nothing was
    // added.
    EXPECT_EQ(chg_info_hash_long(table, 99, 1), 1);
    EXPECT_EQ(get_info_hash_long(99, table), QV_NONE);
    EXPECT_EQ(chg_info_hash_long(table, -1, 70), 1);
    EXPECT_EQ(get_info_hash_long(-1, table), 70u);
    EXPECT_EQ(rm_key_hash_long(table, 99), 4u);
    // Removing from the middle of a chain keeps its neighbours and their order.
    EXPECT_EQ(rm_key_hash_long(table, -1), 3u);
    EXPECT_EQ(get_info_hash_long(-1, table), QV_NONE);
    // Key -1 stood between 14 and 3 in bucket 3, so its removal has to link those two directly.
    EXPECT_EQ(walk(table), (pairs{{14, 140}, {3, 30}, {4, 40}}));
    free_hash_long(table);
}

TEST(HashLong, InfosFromQvNoneUpAreReportedAndStoredWhenTheHandlerReturns)
{
    ErrorRecorder errors;
    hash_long *table = init_hash_long(10);
    // The largest info tried without an error; the next addition uses QV_NONE and is reported.
    EXPECT_EQ(add_elt_hash_long(table, 1, 99999999), 1u);
    EXPECT_TRUE(errors.raised().empty());
    EXPECT_EQ(add_elt_hash_long(table, 2, QV_NONE), 2u);
    ASSERT_EQ(errors.raised().size(), 1u);
    EXPECT_EQ(errors.raised()[0].code, QV_ERR_ERROR);
    EXPECT_EQ(errors.raised()[0].text, "number is too big");
    EXPECT_EQ(get_info_hash_long(2, table), QV_NONE);   // stored, and reads as absent
    // A change goes through the same check as an addition: reported, then stored. Unlike QV_NONE
    // itself, the larger value is distinguishable from an absent key when read back.
    EXPECT_EQ(chg_info_hash_long(table, 1, QV_NONE + 5), 1);
    EXPECT_EQ(errors.raised().size(), 2u);
    EXPECT_EQ(get_info_hash_long(1, table), QV_NONE + 5);
    free_hash_long(table);
}

// Keys that leave and come back make the used-bucket list outgrow its first capacity;
// clearing must still empty every bucket, and the table must work afterwards.
TEST(HashLong, ClearingEmptiesEveryUsedBucketAndKeepsTheBucketCount)
{
    hash_long *table = init_hash_long(0);
    const uint32_t first_capacity = table->used_capacity;
    // Keys this small land in bucket key mod 11. In round 13, keys 2 and 13 share bucket 2, their
    // removal empties it, and 13 then comes back, so the same bucket is put to use again and
    // again.
    for (int round = 0; round < 40; round++) {
        add_elt_hash_long(table, round % 11, 1);
        add_elt_hash_long(table, 11 + round % 11, 2);
        rm_key_hash_long(table, round % 11);
        rm_key_hash_long(table, 11 + round % 11);
        add_elt_hash_long(table, round, 3);
    }
    // Guards the test itself: without growth of the list, the clearing below would not cover the
    // case it is meant for.
    EXPECT_GT(table->used_capacity, first_capacity);
    clear_hash_long(table);
    EXPECT_EQ(nb_elt_hash_long(table), 0u);
    EXPECT_EQ(get_size_tab_hash_long(table), 11u);
    EXPECT_TRUE(walk(table).empty());
    for (int32_t key = 0; key < 40; key++)
        EXPECT_EQ(get_info_hash_long(key, table), QV_NONE);
    // A count of 1 shows that the key count restarted at zero and that the emptied bucket takes
    // cells again.
    EXPECT_EQ(add_elt_hash_long(table, 8, 80), 1u);
    EXPECT_EQ(get_info_hash_long(8, table), 80u);
    free_hash_long(table);
}

TEST(HashLong, KeysComeOutInBucketAndChainOrder)
{
    hash_long *table = golden_table();
    dl_tab *keys = init_dl_tab(1);
    EXPECT_EQ(get_all_keys_hash_long(keys, table), 4u);
    // Bucket 3 comes first with its newest key at the head, then bucket 4.
    const int32_t expected[] = {14, -1, 3, 4};
    for (uint32_t i = 0; i < 4; i++)
        EXPECT_EQ(get_at_dl_tab(keys, i), expected[i]) << i;
    // Without a list to fill, the call still returns the number of keys.
    EXPECT_EQ(get_all_keys_hash_long(nullptr, table), 4u);
    free_dl_tab(keys);

    FILE *out = tmpfile();
    display_hash_long(out, table);
    // Switching a stream from writing to reading needs a repositioning call in between, and the
    // text has to be read from its start.
    rewind(out);
    // The zero fill, with one byte held back from fread, keeps the text terminated for the string
    // comparison.
    char text[256] = {};
    EXPECT_GT(fread(text, 1, sizeof text - 1, out), 0u);
    fclose(out);
    EXPECT_STREQ(text, "HASH_LONG\n4 elements.\n14 :140\n-1 :7\n3 :30\n4 :40\n");
    EXPECT_EQ(assert_struct_hash_long(table), 1);
    free_hash_long(table);
}

TEST(HashLong, CopyIsSizedByTheKeyCountAndHoldsEveryKey)
{
    // The source is sized for 5000 keys but holds 300, so its buckets differ from the copy's and
    // the contents are compared by lookup rather than by walk order.
    hash_long *table = sample_table(300, 5000);
    hash_long *copy = copy_hash_long(table);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(get_size_tab_hash_long(copy), 367u);   // the first spaced prime above 300
    EXPECT_EQ(nb_elt_hash_long(copy), 300u);
    for (const auto &[key, info] : walk(table))
        EXPECT_EQ(get_info_hash_long(key, copy), info);
    // Key 1 is not among the sample keys, so finding it in the source could only mean shared
    // cells.
    add_elt_hash_long(copy, 1, 1);
    EXPECT_EQ(get_info_hash_long(1, table), QV_NONE);   // independent of its source
    free_hash_long(copy);
    free_hash_long(table);
}

TEST(HashLong, ReleaseFollowsOwnerThenCount)
{
    hash_long *table = init_hash_long(0);
    table->owner = 5;
    table->count = 2;
    rm_hash_long(table, 7);   // another owner: nothing
    EXPECT_EQ(table->count, 2u);
    rm_hash_long(table, -1);  // -1 is no wildcard here
    EXPECT_EQ(table->count, 2u);
    // The owner is checked before the count: only this matching release lowers it, after two with
    // other owners left it at 2.
    rm_hash_long(table, 5);
    EXPECT_EQ(table->count, 1u);
    rm_hash_long(table, 5);   // freed: the sanitizer sees any leak
    // A null table must be accepted without effect.
    rm_hash_long(nullptr, 0);
}

TEST(HashLong, PoolHandsOutUnclearedTablesAndFreesThemAll)
{
    hash_long_engine *engine = init_hash_long_engine();
    ASSERT_NE(engine, nullptr);
    hash_long *first = get_hl_hash_long_engine(engine);
    hash_long *second = get_hl_hash_long_engine(engine);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(get_size_tab_hash_long(first), 109u);
    add_elt_hash_long(first, 1, 2);
    // The released table is offered again on the next request, while second is still out. Its
    // contents are not cleared, so a user who needs an empty table has to clear it.
    release_hl_hash_long_engine(engine, first);
    hash_long *stranger = init_hash_long(0);
    release_hl_hash_long_engine(engine, stranger);   // not the pool's: ignored
    hash_long *again = get_hl_hash_long_engine(engine);
    EXPECT_EQ(again, first);
    EXPECT_EQ(get_info_hash_long(1, again), 2u);     // handed out as it was left
    // The pool did not take this table over, so the test has to free it.
    free_hash_long(stranger);
    engine->count = 2;
    engine->owner = 3;
    rm_hash_long_engine(engine, 3);   // lowers the count only
    EXPECT_EQ(engine->count, 1u);
    // Both pool tables are still handed out here, and the test never frees them itself: they go
    // with the engine, so no pointer to them may be used afterwards.
    rm_hash_long_engine(engine, 99);  // at 1 frees whatever the owner
}

TEST(HashLong, AllocationFailuresLeaveAConsistentTable)
{
    ErrorRecorder errors;
    // Round nth lets a single allocation fail, first in the creation of the table and later in the
    // additions. The loop ends with the first round in which no allocation failed.
    for (uint64_t nth = 1;; nth++) {
        SCOPED_TRACE(nth);
        hash_long *table = nullptr;
        std::map<int32_t, uint32_t> model;
        bool failed;
        {
            FailNthAllocation failure(nth);
            table = init_hash_long(0);
            // A failed creation leaves the table null and skips the additions. After a failed
            // addition the loop carries on, which shows that the table still takes keys.
            for (int32_t key = 0; table != nullptr && key < 200; key++) {
                uint32_t count = add_elt_hash_long(table, key * 3, static_cast<uint32_t>(key));
                // A result of 0 means the key was not stored, so the model leaves it out and the
                // later counts have to match without it.
                if (count != 0)
                    model[key * 3] = static_cast<uint32_t>(key);
                ASSERT_EQ(count == 0 ? model.size() : count, model.size());
            }
            failed = failure.failed();
        }
        if (table != nullptr) {
            EXPECT_EQ(nb_elt_hash_long(table), model.size());
            EXPECT_EQ(as_map(walk(table)), model);
            free_hash_long(table);
        }
        if (!failed)
            break;
        ASSERT_LT(nth, 100u);
    }
}

// ---------------------------------------------------------------------------------------
// The stream format.

TEST(HashLongStream, EmptyTableWritesTwentyBytes)
{
    // The five words are the type 982738, version 1, the key count, the bucket count and the
    // closing mark, 4 bytes each.
    hash_long *table = init_hash_long(100);
    EXPECT_EQ(file_size_hash_long(table), 20u);
    EXPECT_EQ(write_to_memory(table), words({982738, 1, 0, 109, QV_NONE}));
    EXPECT_EQ(write_to_file(table), words({982738, 1, 0, 109, QV_NONE}));
    free_hash_long(table);
}

// The golden file holds the bytes of version 1, built by hand from the layout.
TEST(HashLongStream, VersionOneGoldenBytesWriteAndReadBack)
{
    const bytes golden = file_bytes("hash_long_v1.bin");
    // After the four header words each used bucket gives its index, its key and info pairs and a
    // mark, and one more mark ends the table. Here that is 4 + (1 + 6 + 1) + (1 + 2 + 1) + 1 = 17
    // words, or 68 bytes.
    ASSERT_EQ(golden.size(), 68u);
    hash_long *table = golden_table();
    EXPECT_EQ(file_size_hash_long(table), 68u);
    EXPECT_EQ(write_to_file(table), golden);
    EXPECT_EQ(write_to_memory(table), golden);
    hash_long *read = read_from_file(golden);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->nb_keys, 4u);
    EXPECT_EQ(read->nb_buckets, 11u);
    EXPECT_EQ(read->owner, 0);
    EXPECT_EQ(walk(read), walk(table));   // chains keep the stream's order
    free_hash_long(read);
    free_hash_long(table);
}

TEST(HashLongStream, RoundTripsThroughFilesMemoryAndPipes)
{
    // More keys than buckets, so shared chains are certain and their order is part of what the
    // round trip has to preserve.
    hash_long *table = sample_table(500, 300);
    const bytes stream = write_to_file(table);
    EXPECT_EQ(write_to_memory(table), stream);
    for (auto reader : {read_from_file, read_from_memory, read_from_pipe}) {
        hash_long *read = reader(stream);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->nb_buckets, table->nb_buckets);
        EXPECT_EQ(walk(read), walk(table));
        // Writing the loaded table again gives identical bytes only if bucket count, bucket order
        // and chain order all survived.
        EXPECT_EQ(write_to_memory(read), stream);
        // Every loaded bucket is on the used list: clearing empties the table.
        clear_hash_long(read);
        EXPECT_TRUE(walk(read).empty());
        // -50000 is the first sample key, so it was present before the clearing.
        EXPECT_EQ(get_info_hash_long(-50000, read), QV_NONE);
        EXPECT_EQ(add_elt_hash_long(read, 42, 4), 1u);
        EXPECT_EQ(get_info_hash_long(42, read), 4u);
        free_hash_long(read);
    }
    free_hash_long(table);
}

TEST(HashLongStream, MemoryReaderAdvancesPastOneTable)
{
    hash_long *a = golden_table();
    hash_long *b = sample_table(20);
    bytes both = write_to_memory(a);
    const size_t first = both.size();
    bytes second = write_to_memory(b);
    both.insert(both.end(), second.begin(), second.end());
    const unsigned char *position = both.data();
    hash_long *read_a = mem_read_hash_long(&position, both.data() + both.size());
    // The reader must stop exactly after the closing mark, because the next read starts from this
    // position.
    EXPECT_EQ(position, both.data() + first);
    hash_long *read_b = mem_read_hash_long(&position, both.data() + both.size());
    EXPECT_EQ(position, both.data() + both.size());
    ASSERT_NE(read_a, nullptr);
    ASSERT_NE(read_b, nullptr);
    EXPECT_EQ(walk(read_a), walk(a));
    EXPECT_EQ(walk(read_b), walk(b));
    for (hash_long *t : {a, b, read_a, read_b})
        free_hash_long(t);
}

// The mark value cannot be stored in a bucket: such a table is refused before any byte.
TEST(HashLongStream, TablesHoldingTheMarkAreRefusedUnwritten)
{
    ErrorRecorder errors;
    hash_long *by_key = golden_table();
    // As a key the mark value is legal in memory and raises nothing; only the writers refuse it.
    add_elt_hash_long(by_key, static_cast<int32_t>(QV_NONE), 1);
    hash_long *by_info = golden_table();
    add_elt_hash_long(by_info, 9, QV_NONE);   // reported, stored since the handler returns
    for (hash_long *table : {by_key, by_info}) {
        // Adding the info QV_NONE already raised an error, so the list is emptied before the
        // writers' errors are counted.
        errors.raised().clear();
        FILE *file = tmpfile();
        EXPECT_EQ(write_hash_long(file, table), 0);
        // Position 0 shows that the whole table was checked before the header went out.
        EXPECT_EQ(ftell(file), 0);
        fclose(file);
        bytes buffer(file_size_hash_long(table), 0xEE);
        unsigned char *position = buffer.data();
        EXPECT_EQ(mem_write_hash_long(&position, table), 0);
        EXPECT_EQ(position, buffer.data());
        // One error from the file writer and one from the memory writer.
        EXPECT_EQ(errors.raised().size(), 2u);
        free_hash_long(table);
    }
}

TEST(HashLongStream, WrongTypeAndVersionNameTheirValue)
{
    ErrorRecorder errors;
    // The rest of each stream is well formed, so the wrong word alone causes the refusal.
    EXPECT_EQ(read_from_memory(words({982739, 1, 0, 11, QV_NONE})), nullptr);
    EXPECT_EQ(read_from_file(words({982738, 2, 0, 11, QV_NONE})), nullptr);
    ASSERT_EQ(errors.raised().size(), 2u);
    EXPECT_EQ(errors.raised()[0].text, "Incorrect file type (982739)\n");
    EXPECT_EQ(errors.raised()[1].text, "Unknown version (2)\n");
}

TEST(HashLongStream, InconsistentStreamsAreRefused)
{
    const uint32_t N = QV_NONE;
    // Valid indexes for 11 buckets are 0 to 10 and must rise strictly from one bucket to the next.
    // Pairs must be complete, their number must equal the announced count, and the bucket count
    // must lie between 1 and 76916461, so 76916462 is just too many.
    const std::pair<const char *, bytes> cases[] = {
        {"bucket index at the count", words({982738, 1, 1, 11, 11, 5, 6, N, N})},
        {"bucket index negative", words({982738, 1, 1, 11, 0xFFFFFFFF, 5, 6, N, N})},
        {"bucket twice", words({982738, 1, 2, 11, 3, 3, 1, N, 3, 14, 2, N, N})},
        {"buckets in descending order", words({982738, 1, 2, 11, 4, 3, 1, N, 3, 14, 2, N, N})},
        {"key without info", words({982738, 1, 1, 11, 3, 3, N, N})},
        {"more keys than announced", words({982738, 1, 1, 11, 3, 3, 1, 14, 2, N, N})},
        {"fewer keys than announced", words({982738, 1, 2, 11, 3, 3, 1, N, N})},
        {"key count beyond the stream", words({982738, 1, 0x7FFFFFFF, 11, N})},
        {"no buckets", words({982738, 1, 0, 0, N})},
        {"too many buckets", words({982738, 1, 0, 76916462, N})},
    };
    ErrorRecorder errors;
    for (const auto &[name, stream] : cases) {
        SCOPED_TRACE(name);
        errors.raised().clear();
        EXPECT_EQ(read_from_memory(stream), nullptr);
        EXPECT_EQ(read_from_file(stream), nullptr);
        // Exactly one error per reader, so a refusal is not reported a second time on the way out.
        EXPECT_EQ(errors.raised().size(), 2u);
        EXPECT_TRUE(raised_text_starts("Truncated or corrupt HASH_LONG stream"));
    }
}

// A bucket count far beyond the keys costs the keys, not the count: the pairs go to buckets
// for the keys, each key's pairs in stream order; a count within the limit is kept.
TEST(HashLongStream, SparseStreamsAreReadIntoBucketsForTheirKeys)
{
    const uint32_t N = QV_NONE;
    // One more than the limit, the smallest count that takes the sparse path. The index 2000000 in
    // the stream has to stay below it, which matters if the limit is ever lowered.
    const uint32_t many = HASH_LONG_SPARSE_BUCKETS + 1;
    // Key 7 twice (the first pair is the one found), key 9 once, in far apart buckets.
    const bytes sparse = words({982738, 1, 3, many, 5, 7, 70, 7, 71, N, 2000000, 9, 90, N, N});
    ErrorRecorder errors;
    for (hash_long *table : {read_from_memory(sparse), read_from_file(sparse)}) {
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(get_size_tab_hash_long(table), qv_spaced_primes_closest(3));
        // Pairs are counted, not distinct keys: the two for key 7 and the one for key 9 make 3.
        EXPECT_EQ(nb_elt_hash_long(table), 3u);
        EXPECT_EQ(get_info_hash_long(7, table), 70u);
        EXPECT_EQ(get_info_hash_long(9, table), 90u);
        EXPECT_EQ(get_all_keys_hash_long(nullptr, table), 3u);
        // An ordinary table: cleared, it takes keys again.
        clear_hash_long(table);
        // Both pairs of key 7 must be gone; if only the first were removed, the lookup would find
        // 71.
        EXPECT_EQ(get_info_hash_long(7, table), QV_NONE);
        add_elt_hash_long(table, 7, 1);
        EXPECT_EQ(get_info_hash_long(7, table), 1u);
        free_hash_long(table);
    }
    EXPECT_EQ(errors.count(), 0u);

    // A count exactly at the limit still keeps its buckets.
    hash_long *kept = read_from_memory(words({982738, 1, 1, HASH_LONG_SPARSE_BUCKETS, 5, 7, 70, N, N}));
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(get_size_tab_hash_long(kept), HASH_LONG_SPARSE_BUCKETS);
    // The null check turns an empty bucket into a failed comparison instead of a crash.
    EXPECT_EQ(kept->buckets[5] != nullptr ? kept->buckets[5]->value : QV_NONE, 7u);
    free_hash_long(kept);
}

TEST(HashLongStream, EveryTruncationEndsInACleanError)
{
    hash_long *table = sample_table(30);
    const bytes stream = write_to_memory(table);
    ErrorRecorder errors;
    // Tries every proper prefix, from no bytes at all to all but the last one; the full stream is
    // valid and left out.
    for (size_t cut = 0; cut < stream.size(); cut++) {
        SCOPED_TRACE(cut);
        bytes head(stream.begin(), stream.begin() + static_cast<long>(cut));
        errors.raised().clear();
        EXPECT_EQ(read_from_memory(head), nullptr);
        EXPECT_EQ(read_from_file(head), nullptr);
        EXPECT_EQ(errors.raised().size(), 2u);
    }
    // A pipe cannot tell how much is left, so the cut is noticed only when a read comes up short.
    bytes half(stream.begin(), stream.begin() + static_cast<long>(stream.size() / 2));
    EXPECT_EQ(read_from_pipe(half), nullptr);
    free_hash_long(table);
}

// Flipped bytes anywhere: an error, or a table that is safe to use.
TEST(HashLongStream, DamagedBytesNeverReadOutOfBounds)
{
    hash_long *table = sample_table(30);
    const bytes stream = write_to_memory(table);
    ErrorRecorder errors;
    int survived = 0;
    for (size_t at = 0; at < stream.size(); at++)
        for (unsigned char flip : {0xFF, 0x01, 0x80}) {
            bytes damaged = stream;
            // Each byte is damaged three ways, in all bits, the lowest and the highest: 0x0B
            // becomes 0xF4, 0x0A and 0x8B.
            damaged[at] ^= flip;
            hash_long *read = read_from_memory(damaged);
            if (read == nullptr)
                continue;
            survived++;
            // The lookup results are ignored, since damaged keys and infos have no expected value;
            // what counts is that following the chains stays within valid memory.
            for (const auto &[key, info] : walk(read))
                get_info_hash_long(key, read);
            add_elt_hash_long(read, 77, 1);
            rm_key_hash_long(read, 77);
            // Clearing has to reach every bucket the damaged stream filled, or the walk below
            // would still find cells.
            clear_hash_long(read);
            EXPECT_TRUE(walk(read).empty());
            free_hash_long(read);
        }
    EXPECT_GT(survived, 0);   // keys and infos may change without breaking the form
    free_hash_long(table);
}

TEST(HashLongStream, AllocationFailuresWhileReadingLeakNothing)
{
    hash_long *table = sample_table(3000, 1000);   // more buckets than a read table's first used list
    const bytes stream = write_to_memory(table);
    ErrorRecorder errors;
    for (uint64_t nth = 1;; nth++) {
        SCOPED_TRACE(nth);
        hash_long *read;
        bool failed;
        {
            // The failure covers the read alone; the stream was built beforehand.
            FailNthAllocation failure(nth);
            read = read_from_memory(stream);
            failed = failure.failed();
        }
        if (!failed) {
            ASSERT_NE(read, nullptr);
            EXPECT_EQ(walk(read), walk(table));
            free_hash_long(read);
            break;
        }
        // Reading is all or nothing: unlike additions, which leave a usable table behind, one
        // failed allocation gives no table.
        EXPECT_EQ(read, nullptr);
        // Normally a call with null, which free_hash_long has to accept; it frees something only
        // when the expectation above has failed.
        free_hash_long(read);
        ASSERT_LT(nth, 100u);
    }
    free_hash_long(table);
}
