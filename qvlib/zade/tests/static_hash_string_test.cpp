// The frozen string table: freezing keeps every key, info, value and id of its source and
// answers like it; ids, key-at-info, enumeration, union, thawing and release.
#include "zade/static_hash_string.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"
#include "qvstd/spaced_primes.h"
#include "qvtest/qv_test_support.h"
#include "zade/hash_string.h"

using qv_test::ErrorRecorder;
using qv_test::FailNthAllocation;

namespace {

using entries = std::vector<std::pair<std::string, uint32_t>>;

// a -> 3 and l -> 5 share bucket 9 of 11 (97 and 108 mod 11), b -> 4 is alone in bucket 10;
// the chain of bucket 9 lists l before a.
hash_string *three_keys(bool id_mapping)
{
    // The tests that use this table count on 11 buckets from a requested size of 0; the bucket
    // numbers given above hold only for that size.
    hash_string *table = init_hash_string(0, 0);
    if (id_mapping)
        set_id_mapping_hash_string(table);
    // The order of addition matters twice. With the mapping on it fixes the ids as a 0, l 1, b 2,
    // and since l goes in after a, it ends up ahead of a in the chain they share.
    add_elt_hash_string(table, "a", 3);
    add_elt_hash_string(table, "l", 5);
    add_elt_hash_string(table, "b", 4);
    return table;
}

// Collects key and info pairs in enumeration order, so comparing two walks checks order as well as
// content. The lambda captures nothing and can therefore pass as a plain function pointer; the
// vector reaches it through the user argument.
entries walk(const static_hash_string *table)
{
    entries out;
    enumerate_static_hash_string(
        table,
        [](const char *key, uint32_t length, uint32_t info, void *user) {
            // The key is built from pointer and length, so a wrong length from the enumeration
            // shows up as a wrong key. Returning 1 keeps the walk going.
            static_cast<entries *>(user)->push_back({std::string(key, length), info});
            return 1;
        },
        &out);
    return out;
}

entries walk(const hash_string *table)
{
    entries out;
    enumerate_hash_string(
        table,
        [](const char *key, uint32_t length, uint32_t info, void *user) {
            // The editable table reports a length that includes the terminating NUL. strnlen cuts
            // it off, otherwise no key here would equal its frozen counterpart in a comparison of
            // the two walks.
            static_cast<entries *>(user)->push_back({std::string(key, strnlen(key, length)), info});
            return 1;
        },
        &out);
    return out;
}

std::string nth_key(const static_hash_string *table, uint32_t id)
{
    d_string *text = init_d_string(4);
    uint32_t result = get_nth_key_static_hash_string(text, id, table);
    std::string key = result == 0 ? std::string(get_buff_d_string(text)) : std::string("<none>");
    free_d_string(text);
    return key;
}

// "w0" .. "w<n-1>" with infos 0 .. n-1 in an 11-bucket table: long chains.
hash_string *numbered_keys(uint32_t n)
{
    // With 3000 keys this makes about 273 keys per bucket on average, so lookups have to follow a
    // chain well past its first entry.
    hash_string *table = init_hash_string(0, 0);
    for (uint32_t i = 0; i < n; i++)
        add_elt_hash_string(table, ("w" + std::to_string(i)).c_str(), i);
    return table;
}

}  // namespace

TEST(StaticHashString, FreezingTwoKeysKeepsTheirInfos)
{
    hash_string *table = init_hash_string(0, 0);
    add_elt_hash_string(table, "a", 3);
    add_elt_hash_string(table, "b", 4);
    static_hash_string *frozen = hash_string_to_static_hash_string(table);
    ASSERT_NE(frozen, nullptr);
    EXPECT_EQ(frozen->nb_keys, 2u);
    // Each key takes two cells, its offset and its info, and each non-empty bucket adds one end
    // marker. Here a and b fall in different buckets, hence two markers.
    EXPECT_EQ(frozen->nb_cells, 4u + 2u);   // two pairs, two non-empty buckets
    EXPECT_EQ(frozen->nb_buckets, table->nb_buckets);
    EXPECT_EQ(get_info_static_hash_string("a", frozen), 3u);
    EXPECT_EQ(get_info_static_hash_string("b", frozen), 4u);
    EXPECT_EQ(get_info_static_hash_string("c", frozen), QV_NONE);
    EXPECT_EQ(nb_elt_hash_string(table), 2u);   // the source is left as it was
    // The second argument is the owner. A release with the wrong owner does nothing, so 0 has to
    // match the owner of a freshly frozen table.
    rm_static_hash_string(frozen, 0);
    free_hash_string(table);
}

TEST(StaticHashString, FreezingAnEmptyTableGivesEmptyBuckets)
{
    hash_string *table = init_hash_string(0, 0);
    static_hash_string *frozen = hash_string_to_static_hash_string(table);
    ASSERT_NE(frozen, nullptr);
    EXPECT_EQ(frozen->nb_keys, 0u);
    EXPECT_EQ(frozen->nb_cells, 0u);
    ASSERT_EQ(frozen->nb_buckets, 11u);
    // An empty bucket is marked in starts itself and takes no cell, which is why nb_cells can be 0
    // with 11 buckets.
    for (uint32_t b = 0; b < 11; b++)
        EXPECT_EQ(frozen->starts[b], QV_NONE) << b;
    EXPECT_EQ(get_info_static_hash_string("a", frozen), QV_NONE);
    EXPECT_EQ(nth_key(frozen, 0), "<none>");
    // A walk that runs to its end returns the number of buckets. The callback returns 0, so a
    // single visited key would have stopped it early.
    EXPECT_EQ(enumerate_static_hash_string(frozen, [](const char *, uint32_t, uint32_t, void *) { return 0; }, nullptr),
              11u);   // no key, so the callback never stopped the walk
    rm_static_hash_string(frozen, 0);
    free_hash_string(table);
}

TEST(StaticHashString, CellsFollowTheSourceChains)
{
    hash_string *table = three_keys(false);
    static_hash_string *frozen = hash_string_to_static_hash_string(table);
    ASSERT_NE(frozen, nullptr);
    for (uint32_t b = 0; b < 9; b++)
        EXPECT_EQ(frozen->starts[b], QV_NONE);
    EXPECT_EQ(frozen->starts[9], 0u);
    EXPECT_EQ(frozen->starts[10], 5u);
    const std::vector<uint32_t> cells(frozen->cells, frozen->cells + frozen->nb_cells);
    // Bucket 9 starts at cell 0: l has key offset 0 and info 5, a has key offset 2 and info 3,
    // then comes the end marker. Bucket 10 starts at cell 5: b has key offset 4 and info 4, then
    // its own marker. That makes 3 × 2 + 2 = 8 cells.
    EXPECT_EQ(cells, (std::vector<uint32_t>{0, 5, 2, 3, QV_END_OF_LIST, 4, 4, QV_END_OF_LIST}));
    // The key texts lie in cell order, each with its NUL, so three one-letter keys take 6 bytes.
    // The explicit length is needed because a string built from the literal alone would end at the
    // first NUL.
    EXPECT_EQ(std::string(frozen->keys, frozen->keys_length), std::string("l\0a\0b\0", 6));
    EXPECT_EQ(walk(frozen), (entries{{"l", 5}, {"a", 3}, {"b", 4}}));
    rm_static_hash_string(frozen, 0);
    free_hash_string(table);
}

TEST(StaticHashString, AnswersLikeItsSourceOverLongChains)
{
    hash_string *table = numbered_keys(3000);
    static_hash_string *frozen = hash_string_to_static_hash_string(table);
    ASSERT_NE(frozen, nullptr);
    for (uint32_t i = 0; i < 3000; i++)
        ASSERT_EQ(get_info_static_hash_string(("w" + std::to_string(i)).c_str(), frozen), i) << i;
    // These catch a lookup that compares only part of a key: "w" is a prefix of all the stored
    // keys, and "w01" differs from the stored "w1" only by a zero.
    for (const char *absent : {"w3000", "w", "w01", "", "x0"})
        EXPECT_EQ(get_info_static_hash_string(absent, frozen), QV_NONE) << absent;
    EXPECT_EQ(get_info_static_hash_string(nullptr, frozen), QV_NONE);
    EXPECT_EQ(get_info_static_hash_string("w1", nullptr), QV_NONE);
    EXPECT_EQ(walk(frozen), walk(table));   // same buckets, same chain order
    rm_static_hash_string(frozen, 0);
    free_hash_string(table);
}

TEST(StaticHashString, IdsFollowCellOrderOrTheMapping)
{
    struct IdCase {
        bool mapping;
        uint32_t id;
        const char *key;
    };
    // For three keys, id 3 is the first one out of range. The largest uint32_t catches a bound
    // check that adds one to the id: 4294967295 + 1 wraps to 0 and would pass as valid.
    static const IdCase kIds[] = {
        {false, 0, "l"}, {false, 1, "a"}, {false, 2, "b"}, {false, 3, "<none>"},   // first key of the lowest bucket first
        {true, 0, "a"},  {true, 1, "l"},  {true, 2, "b"},  {true, 3, "<none>"},    // the order of addition
        {true, QV_NONE, "<none>"}, {true, 4294967295u, "<none>"},
    };
    for (const IdCase &c : kIds) {
        SCOPED_TRACE(std::to_string(c.mapping) + " " + std::to_string(c.id));
        hash_string *table = three_keys(c.mapping);
        static_hash_string *frozen = hash_string_to_static_hash_string(table);
        EXPECT_EQ(nth_key(frozen, c.id), c.key);
        rm_static_hash_string(frozen, 0);
        free_hash_string(table);
    }
}

TEST(StaticHashString, NthKeyWithoutDestinationOrIdsGivesNone)
{
    hash_string *table = three_keys(false);
    static_hash_string *frozen = hash_string_to_static_hash_string(table);
    {
        ErrorRecorder errors;
        EXPECT_EQ(get_nth_key_static_hash_string(nullptr, 0, frozen), QV_NONE);
    }
    // The pointer is kept aside and put back before the release, so the table is released in the
    // state in which it was built.
    uint32_t *ids = frozen->ids;
    frozen->ids = nullptr;   // as a table read from a version 1 or 2 stream
    EXPECT_EQ(nth_key(frozen, 0), "<none>");
    frozen->ids = ids;
    rm_static_hash_string(frozen, 0);
    free_hash_string(table);
}

// x and y are already in the table when the mapping is switched on, so they share ids 0 and 1, and
// the later keys continue from 2.
TEST(StaticHashString, MappingSwitchedOnLateStillGivesEveryKeyOneId)
{
    hash_string *table = init_hash_string(0, 0);
    add_elt_hash_string(table, "x", 1);
    add_elt_hash_string(table, "y", 2);
    set_id_mapping_hash_string(table);
    add_elt_hash_string(table, "z", 3);   // id 2
    add_elt_hash_string(table, "w", 4);   // id 3
    static_hash_string *frozen = hash_string_to_static_hash_string(table);
    EXPECT_EQ(nth_key(frozen, 2), "z");
    EXPECT_EQ(nth_key(frozen, 3), "w");
    // Comparing sets leaves open which of the two older keys gets id 0. It still fails if both ids
    // give the same key or if one gives none.
    EXPECT_EQ((std::set<std::string>{nth_key(frozen, 0), nth_key(frozen, 1)}), (std::set<std::string>{"x", "y"}));
    rm_static_hash_string(frozen, 0);
    free_hash_string(table);
}

// The two tables differ on purpose here: for the same stored empty key the editable lookup answers
// QV_NONE and the frozen one answers its info.
TEST(StaticHashString, EmptyKeyIsLookedUpLikeAnyOther)
{
    hash_string *table = init_hash_string(0, 0);
    add_elt_hash_string(table, "", 5);   // stored, though the editable lookup never finds it
    add_elt_hash_string(table, "k", 6);
    static_hash_string *frozen = hash_string_to_static_hash_string(table);
    EXPECT_EQ(get_info_hash_string("", table), QV_NONE);
    EXPECT_EQ(get_info_static_hash_string("", frozen), 5u);
    EXPECT_EQ(get_info_static_hash_string("k", frozen), 6u);
    rm_static_hash_string(frozen, 0);
    free_hash_string(table);
}

TEST(StaticHashString, ValueTextsComeAlong)
{
    // The second argument of 1 makes a table that holds value texts. The info of a key is then the
    // offset of its text, so k1, added first, has info 0.
    hash_string *table = init_hash_string(0, 1);
    add_string_elt_hash_string(table, "k1", "one");
    add_string_elt_hash_string(table, "k2", "two-two");
    static_hash_string *frozen = hash_string_to_static_hash_string(table);
    ASSERT_NE(frozen, nullptr);
    EXPECT_EQ(frozen->values_length, table->values_length);
    d_string *value = init_d_string(2);
    EXPECT_EQ(get_string_static_hash_string(value, "k2", frozen), get_info_hash_string("k2", table));
    EXPECT_STREQ(get_buff_d_string(value), "two-two");
    EXPECT_EQ(get_string_static_hash_string(value, "k1", frozen), 0u);
    EXPECT_STREQ(get_buff_d_string(value), "one");
    EXPECT_EQ(get_string_static_hash_string(value, "k3", frozen), QV_NONE);

    // An info outside the value texts (a damaged table) reads as absent, not past the end.
    frozen->cells[frozen->starts[h_hash_string("k1", frozen->nb_buckets)] + 1] = frozen->values_length;
    // values_length is the first offset past the texts and so the smallest one to be refused. The
    // write above hits the info cell of the first pair in the bucket, so it reaches k1 only while
    // k1 heads its chain.
    EXPECT_EQ(get_string_static_hash_string(value, "k1", frozen), QV_NONE);

    hash_string *plain = three_keys(false);
    static_hash_string *no_values = hash_string_to_static_hash_string(plain);
    EXPECT_EQ(no_values->values, nullptr);
    // The key a does exist, with info 3, but without value texts that number is no offset and the
    // answer is QV_NONE.
    EXPECT_EQ(get_string_static_hash_string(value, "a", no_values), QV_NONE);
    free_d_string(value);
    rm_static_hash_string(no_values, 0);
    free_hash_string(plain);
    rm_static_hash_string(frozen, 0);
    free_hash_string(table);
}

TEST(StaticHashString, KeyAtInfoIsTheFirstById)
{
    // q is added first (id 0) but p sits in an earlier bucket (112 mod 11 = 2 < 3).
    for (bool mapping : {true, false}) {
        SCOPED_TRACE(mapping);
        hash_string *table = init_hash_string(0, 0);
        if (mapping)
            set_id_mapping_hash_string(table);
        add_elt_hash_string(table, "q", 7);
        add_elt_hash_string(table, "p", 7);
        add_elt_hash_string(table, "r", 8);
        static_hash_string *frozen = hash_string_to_static_hash_string(table);
        d_string *key = init_d_string(2);
        const char *found = get_key_at_info_static_hash_string(key, 7, frozen);
        ASSERT_NE(found, nullptr);
        // Both q and p carry info 7. With the mapping q has id 0 and wins; without it ids follow
        // cell order, and p in bucket 2 comes before q in bucket 3.
        EXPECT_STREQ(found, mapping ? "q" : "p");
        // The result points into the caller's d_string, so it is good only until that string is
        // changed or freed. The next call reuses the same string.
        EXPECT_EQ(found, get_buff_d_string(key));
        EXPECT_STREQ(get_key_at_info_static_hash_string(key, 8, frozen), "r");
        EXPECT_EQ(get_key_at_info_static_hash_string(key, 9, frozen), nullptr);
        EXPECT_EQ(get_key_at_info_static_hash_string(nullptr, 7, frozen), nullptr);
        // Without an id table, cell order decides.
        uint32_t *ids = frozen->ids;
        frozen->ids = nullptr;
        EXPECT_STREQ(get_key_at_info_static_hash_string(key, 7, frozen), "p");
        frozen->ids = ids;
        free_d_string(key);
        rm_static_hash_string(frozen, 0);
        free_hash_string(table);
    }
}

TEST(StaticHashString, EnumerationGivesTextLengthsAndStopsOnZero)
{
    hash_string *table = init_hash_string(0, 0);
    add_elt_hash_string(table, "abc", 1);
    add_elt_hash_string(table, "de", 2);
    static_hash_string *frozen = hash_string_to_static_hash_string(table);
    std::vector<uint32_t> lengths;
    EXPECT_EQ(enumerate_static_hash_string(
                  frozen,
                  [](const char *key, uint32_t length, uint32_t, void *user) {
                      EXPECT_EQ(strlen(key), length);   // without the NUL, unlike the editable walk
                      static_cast<std::vector<uint32_t> *>(user)->push_back(length);
                      return 1;
                  },
                  &lengths),
              11u);
    // The order of the walk depends on the buckets the keys hash to, so the lengths are sorted
    // before they are compared.
    std::sort(lengths.begin(), lengths.end());
    EXPECT_EQ(lengths, (std::vector<uint32_t>{2, 3}));

    int calls = 0;
    EXPECT_EQ(enumerate_static_hash_string(
                  frozen,
                  [](const char *, uint32_t, uint32_t, void *user) {
                      ++*static_cast<int *>(user);
                      return 0;
                  },
                  &calls),
              0u);
    // The table holds two keys, so a single call shows that the walk ended at the first 0.
    EXPECT_EQ(calls, 1);
    rm_static_hash_string(frozen, 0);
    free_hash_string(table);
}

TEST(StaticHashString, UnionKeepsInfosAndSizesByThirteenTenths)
{
    hash_string *a = init_hash_string(0, 0);
    hash_string *b = init_hash_string(0, 0);
    for (uint32_t i = 0; i < 10; i++)
        add_elt_hash_string(a, ("k" + std::to_string(i)).c_str(), i);
    // k5 to k9 are in both tables, which gives 10 + 20 - 5 = 25 distinct keys, while the size of
    // the union counts them twice.
    for (uint32_t i = 5; i < 25; i++)
        add_elt_hash_string(b, ("k" + std::to_string(i)).c_str(), 100 + i);
    static_hash_string *fa = hash_string_to_static_hash_string(a);
    static_hash_string *fb = hash_string_to_static_hash_string(b);
    hash_string *both = union_static_hash_string(fa, fb);
    ASSERT_NE(both, nullptr);
    EXPECT_EQ(both->nb_buckets, 73u);   // size (10 + 20) × 1.3 + 1 = 40
    EXPECT_EQ(both->values, nullptr);
    EXPECT_EQ(nb_elt_hash_string(both), 25u);
    // For a shared key the info of the second table wins: k7 reads 107, not 7. Swapping the two
    // arguments would change the result.
    for (uint32_t i = 0; i < 25; i++)
        EXPECT_EQ(get_info_hash_string(("k" + std::to_string(i)).c_str(), both), i < 5 ? i : 100 + i) << i;
    free_hash_string(both);

    // The empty key stays out of a union.
    add_elt_hash_string(a, "", 9);
    // A frozen table is a snapshot: fa was made before the empty key was added, so the source has
    // to be frozen again to include it.
    static_hash_string *with_empty = hash_string_to_static_hash_string(a);
    both = union_static_hash_string(with_empty, fb);
    EXPECT_EQ(nb_elt_hash_string(both), 25u);
    free_hash_string(both);
    rm_static_hash_string(with_empty, 0);
    rm_static_hash_string(fa, 0);
    rm_static_hash_string(fb, 0);
    free_hash_string(a);
    free_hash_string(b);
}

TEST(StaticHashString, ThawingGivesAnEditableTableOfTwiceTheKeys)
{
    hash_string *table = numbered_keys(10);
    static_hash_string *frozen = hash_string_to_static_hash_string(table);
    hash_string *thawed = static_hash_string_to_hash_string(frozen);
    ASSERT_NE(thawed, nullptr);
    // Ten keys ask for a size of 20, which is then rounded to a prime from the spaced list.
    EXPECT_EQ(thawed->nb_buckets, qv_spaced_primes_closest(20));
    EXPECT_EQ(thawed->values, nullptr);
    EXPECT_EQ(nb_elt_hash_string(thawed), 10u);
    for (uint32_t i = 0; i < 10; i++)
        EXPECT_EQ(get_info_hash_string(("w" + std::to_string(i)).c_str(), thawed), i);
    free_hash_string(thawed);
    rm_static_hash_string(frozen, 0);
    free_hash_string(table);
}

// The owner is compared before the count is touched. A matching release lowers the count by one,
// and the table is freed when the last one is given back.
TEST(StaticHashString, ReleaseChecksTheOwnerThenTheCount)
{
    hash_string *table = three_keys(false);
    static_hash_string *frozen = hash_string_to_static_hash_string(table);
    frozen->owner = 5;
    frozen->count = 2;
    rm_static_hash_string(frozen, 7);   // not the owner: nothing
    EXPECT_EQ(frozen->count, 2u);
    rm_static_hash_string(frozen, 5);
    EXPECT_EQ(frozen->count, 1u);
    EXPECT_EQ(get_info_static_hash_string("a", frozen), 3u);
    rm_static_hash_string(frozen, 5);   // freed; the sanitizer reports a leak otherwise
    rm_static_hash_string(nullptr, 0);

    // A table that was initialised but never filled has to answer lookups, ids and walks as an
    // empty one.
    static_hash_string *empty = init_static_hash_string();
    EXPECT_EQ(get_info_static_hash_string("a", empty), QV_NONE);
    EXPECT_EQ(nth_key(empty, 0), "<none>");
    EXPECT_EQ(walk(empty), entries{});
    rm_static_hash_string(empty, 0);
    free_hash_string(table);
}

// Fails the first allocation, then the second, and so on, until a freeze finishes without reaching
// the chosen one. If freezing makes k allocations, rounds 1 to k must return null and round k + 1
// must succeed.
TEST(StaticHashString, FreezingSurvivesEveryAllocationFailure)
{
    // Value texts and id mapping are both on, so the copies of these optional parts are made under
    // failure too.
    hash_string *table = init_hash_string(0, 1);
    set_id_mapping_hash_string(table);
    for (uint32_t i = 0; i < 40; i++)
        add_string_elt_hash_string(table, ("w" + std::to_string(i)).c_str(), "v");
    for (uint64_t nth = 1;; nth++) {
        SCOPED_TRACE(nth);
        static_hash_string *frozen;
        bool failed;
        {
            // The inner block limits the failure to the freeze. The flag is read before the object
            // goes away, and the checks below, which allocate strings and vectors of their own,
            // run with normal allocation.
            FailNthAllocation failure(nth);
            frozen = hash_string_to_static_hash_string(table);
            failed = failure.failed();
        }
        if (!failed) {
            ASSERT_NE(frozen, nullptr);
            // Comparing with the source after the failed rounds also shows that those rounds left
            // the source usable.
            EXPECT_EQ(walk(frozen), walk(table));
            rm_static_hash_string(frozen, 0);
            break;
        }
        EXPECT_EQ(frozen, nullptr);
        // Bounds the loop, which otherwise has no end condition but a successful freeze.
        ASSERT_LT(nth, 50u);
    }
    free_hash_string(table);
}
