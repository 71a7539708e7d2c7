// The string hash table: bucket counts, the exact hash, the three key forms, value texts,
// the id mapping, clearing, whole-table walks, word lists, the pool of tables, and
// behaviour when memory runs out.
#include "zade/hash_string.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "qvstd/d_string.h"
#include "zade/hash_string_io.h"
#include "qvstd/plmr.h"
#include "qvstd/qv_defs.h"
#include "qvstd/spaced_primes.h"
#include "qvtest/qv_test_support.h"

using qv_test::ErrorRecorder;
using qv_test::FailNthAllocation;

namespace {

// The hash written the slow, obvious way: 32-bit wrapping arithmetic, one modulo per byte.
uint32_t reference_hash(uint32_t h, const std::string &bytes, uint32_t nb_buckets)
{
    // Bytes are read as unsigned char: where plain char is signed, a byte such as 200 would
    // otherwise enter the sum as -56. The cast to 32 bits comes before the modulo, so any wrap
    // happens first. With no bytes, h comes back as given, so a caller with a start value must
    // reduce it beforehand.
    for (unsigned char b : bytes)
        h = static_cast<uint32_t>(h * 128u + b) % nb_buckets;
    return h;
}

// n distinct short keys that share one bucket of a table with nb_buckets buckets.
std::vector<std::string> colliding_keys(uint32_t nb_buckets, size_t n)
{
    // The target is the bucket of "k0", so "k0" itself is the first key returned. The others
    // follow in the order of their numbers, which also makes them distinct. The loop has no other
    // end than finding n keys, so it tries roughly nb_buckets candidates for each one.
    std::vector<std::string> keys;
    uint32_t target = h_hash_string("k0", nb_buckets);
    for (int i = 0; keys.size() < n; i++) {
        std::string key = "k" + std::to_string(i);
        if (h_hash_string(key.c_str(), nb_buckets) == target)
            keys.push_back(key);
    }
    return keys;
}

// One key as the enumeration reports it. The key is copied by its stored length and not as a C
// string, so a text key keeps its closing NUL and a byte key the NULs inside it.
struct walked_key {
    std::string key;
    uint32_t length;
    uint32_t info;
};

// The callback that walk() passes on: user is the vector to fill, and returning 1 asks for the
// next key. A return of 0 would end the walk early, as stop_at_once does further down.
int collect(const char *key, uint32_t length, uint32_t info, void *user)
{
    static_cast<std::vector<walked_key> *>(user)->push_back({std::string(key, length), length, info});
    return 1;
}

// Keys that share a bucket come out newest first, so an index into the result follows insertion
// order only within one chain, and there backwards.
std::vector<walked_key> walk(const hash_string *table)
{
    std::vector<walked_key> keys;
    enumerate_hash_string(table, collect, &keys);
    return keys;
}

// Reads up to the first NUL, so it suits texts but would cut a key or value that holds NUL bytes.
std::string text_of(const d_string *s)
{
    return std::string(s->buff);
}

}  // namespace

TEST(HashString, BucketCountIsTheNextSpacedPrime)
{
    // The prime lies strictly above the size asked for: 10 gives 11, but 11 gives 19. Even size 0
    // yields 11 buckets, so a table made this way has a bucket to hash into.
    const std::pair<uint32_t, uint32_t> cases[] = {{0, 11}, {10, 11}, {11, 19}, {9371, 14057}, {2777, 4177}};
    for (auto [size, buckets] : cases) {
        SCOPED_TRACE(size);
        hash_string *table = init_hash_string(size, 0);
        EXPECT_EQ(table->nb_buckets, buckets);
        EXPECT_EQ(table->used_capacity, buckets);
        EXPECT_EQ(nb_elt_hash_string(table), 0u);
        EXPECT_EQ(table->count, 0u);
        EXPECT_EQ(table->owner, 0);
        free_hash_string(table);
    }
}

TEST(HashString, HashFunctionsGiveTheDocumentedBuckets)
{
    // ab over 11: 97 % 11 = 9, then (9 × 128 + 98) % 11 = 7.
    EXPECT_EQ(h_hash_string("ab", 11), 7u);
    // With no bytes to fold in, the hash stays at its start value: 0 for the plain forms, and the
    // reduced number for the pair form below.
    EXPECT_EQ(h_hash_string("", 11), 0u);
    EXPECT_EQ(h_ws_hash_string("ab", 0, 11), 0u);
    EXPECT_EQ(h_ws_hash_string("ab", 2, 11), 7u);
    EXPECT_EQ(h_ws_hash_string("ab\0", 3, 11), (7u * 128u) % 11u);   // the NUL is a byte like any other
    EXPECT_EQ(h_set_hash_string(5, "", 11), 5u);
    // The number is reduced before the text is folded in: 13 % 11 = 2, then (2 × 128 + 97) % 11 =
    // 353 % 11 = 1.
    EXPECT_EQ(h_set_hash_string(13, "a", 11), (2u * 128u + 97u) % 11u);
    // A bucket count of 0 answers 0 instead of dividing by zero.
    EXPECT_EQ(h_hash_string("ab", 0), 0u);
}

// Above 2^25 buckets h × 128 wraps in 32 bits, and the wrapped value is the one files hold.
TEST(HashString, HashMatchesWrappingArithmeticForEveryBucketCount)
{
    // The counts lie on both sides of the limit. With 2^25 - 1 buckets h is at most 2^25 - 2, and
    // h × 128 + 255 just fits in 32 bits. With 2^25 buckets a wrap can happen but does not show,
    // because 2^25 divides 2^32. The two larger counts are the ones where it changes the result.
    const uint32_t bucket_counts[] = {11, 19, 14057, 33554393, (1u << 25) - 1, 1u << 25, 49978001, 76916461};
    // The fixed seed gives the same keys on each run, so a failure can be repeated.
    std::mt19937 random(7);
    bool saw_wrap = false;
    for (uint32_t nb_buckets : bucket_counts) {
        SCOPED_TRACE(nb_buckets);
        for (int i = 0; i < 300; i++) {
            // One to forty bytes, each drawn from 1 to 255. NUL is left out because h_hash_string
            // ends at the first one and would then hash less than the other two forms do.
            std::string key(1 + random() % 40, ' ');
            for (char &c : key)
                c = static_cast<char>(1 + random() % 255);
            uint32_t want = reference_hash(0, key, nb_buckets);
            ASSERT_EQ(h_hash_string(key.c_str(), nb_buckets), want) << key;
            ASSERT_EQ(h_ws_hash_string(key.data(), static_cast<uint32_t>(key.size()), nb_buckets), want);
            // Any 32-bit number may come up, far above the bucket count, so the reference is
            // started from the remainder, as the pair form does itself.
            uint32_t number = static_cast<uint32_t>(random());
            ASSERT_EQ(h_set_hash_string(number, key.c_str(), nb_buckets),
                      reference_hash(number % nb_buckets, key, nb_buckets));
            // Without the wrap the result would differ for some of these keys.
            uint64_t exact = 0;
            for (unsigned char b : key)
                exact = (exact * 128u + b) % nb_buckets;
            saw_wrap |= exact != want;
        }
    }
    // Guards the test against proving nothing: if no key had wrapped, a 64-bit hash would pass all
    // the comparisons above as well.
    EXPECT_TRUE(saw_wrap);
}

TEST(HashString, AddingAnExistingKeyOnlyReplacesItsInfo)
{
    hash_string *table = init_hash_string(0, 0);
    // Adding returns the number of keys now in the table. That is why the third call still answers
    // 2: "red" was there already, and just its info changed.
    EXPECT_EQ(add_elt_hash_string(table, "red", 1), 1u);
    EXPECT_EQ(add_elt_hash_string(table, "blue", 2), 2u);
    EXPECT_EQ(add_elt_hash_string(table, "red", 9), 2u);
    EXPECT_EQ(get_info_hash_string("red", table), 9u);
    EXPECT_EQ(get_info_hash_string("blue", table), 2u);
    EXPECT_EQ(get_info_hash_string("green", table), QV_NONE);
    // The return value is 1 whether or not the key exists, so it cannot be used to tell if
    // anything was changed.
    EXPECT_EQ(chg_info_hash_string(table, "blue", 5), 1);
    EXPECT_EQ(chg_info_hash_string(table, "green", 5), 1);   // never adds
    EXPECT_EQ(get_info_hash_string("blue", table), 5u);
    EXPECT_EQ(get_info_hash_string("green", table), QV_NONE);
    EXPECT_EQ(nb_elt_hash_string(table), 2u);
    free_hash_string(table);
}

TEST(HashString, EmptyAndNullKeysAreNeverFound)
{
    hash_string *table = init_hash_string(0, 0);
    EXPECT_EQ(add_elt_hash_string(table, "", 5), 1u);   // stored with length 1
    EXPECT_EQ(walk(table)[0].length, 1u);
    // The key is in the table by now, as the walk has shown, so QV_NONE here comes from the lookup
    // turning down an empty text and not from an absent key.
    EXPECT_EQ(get_info_hash_string("", table), QV_NONE);
    EXPECT_EQ(get_info_hash_string(nullptr, table), QV_NONE);
    EXPECT_EQ(get_info_set_hash_string(3, "", table), QV_NONE);
    EXPECT_EQ(get_info_set_hash_string(3, nullptr, table), QV_NONE);
    // The one place the forms meet: a lone NUL hashes to 0 like the empty text.
    EXPECT_EQ(get_info_ws_hash_string("", 1, table), 5u);
    free_hash_string(table);
}

TEST(HashString, InfosFromOneHundredMillionUpAreRefused)
{
    ErrorRecorder errors;
    hash_string *table = init_hash_string(0, 0);
    // The largest info that is accepted, one below the limit.
    add_elt_hash_string(table, "fine", 99999999);
    EXPECT_EQ(errors.count(), 0u);
    EXPECT_EQ(get_info_hash_string("fine", table), 99999999u);

    // Both reserved marks lie in the refused range, so an info that was stored can never be taken
    // for "not found" or for the end of a list.
    const uint32_t too_big[] = {QV_NONE, QV_END_OF_LIST, 4000000000u};
    for (uint32_t info : too_big) {
        SCOPED_TRACE(info);
        size_t before = errors.count();
        add_elt_hash_string(table, "big", info);
        add_elt_ws_hash_string(table, "big", 3, info);
        add_elt_set_hash_string(table, 1, "big", info);
        chg_info_hash_string(table, "fine", info);
        // Four calls and four new errors: the three ways to add and the change of an info each
        // make the check. The count is compared with the one before because the recorder gathers
        // errors over all the rounds.
        ASSERT_EQ(errors.count(), before + 4);
        EXPECT_EQ(errors.last(), "number is too big");
        EXPECT_EQ(qv_test::ErrorRecorder::raised().back().code, QV_ERR_ERROR);
    }
    free_hash_string(table);
}

TEST(HashString, KeyFormsDoNotMeet)
{
    hash_string *table = init_hash_string(0, 0);
    add_elt_hash_string(table, "abc", 1);
    EXPECT_EQ(walk(table)[0].length, 4u);   // the text and its NUL
    // Both forms hash "abc" to bucket 5, (7 × 128 + 99) % 11, so the bucket does not tell them
    // apart. The length does: 3 bytes asked for against 4 stored.
    EXPECT_EQ(get_info_ws_hash_string("abc", 3, table), QV_NONE);
    EXPECT_EQ(get_info_ws_hash_string("abc", 4, table), QV_NONE);   // NUL hashed: another bucket

    // Byte keys may hold NULs and are stored with exactly their length.
    const char with_nul[] = {'a', '\0', 'b'};
    add_elt_ws_hash_string(table, with_nul, 3, 2);
    add_elt_ws_hash_string(table, "a", 1, 3);
    EXPECT_EQ(get_info_ws_hash_string(with_nul, 3, table), 2u);
    EXPECT_EQ(get_info_ws_hash_string("a", 1, table), 3u);
    EXPECT_EQ(get_info_ws_hash_string("a", 2, table), QV_NONE);
    // The text "a" would carry its NUL and be two bytes long, while the byte key "a" in the same
    // bucket, 9, has one byte. The two can stand in one table side by side.
    EXPECT_EQ(get_info_hash_string("a", table), QV_NONE);

    // Pair keys: the number's four bytes, the text and its NUL.
    add_elt_set_hash_string(table, 1, "x", 4);
    add_elt_set_hash_string(table, 2, "x", 5);
    EXPECT_EQ(get_info_set_hash_string(1, "x", table), 4u);
    EXPECT_EQ(get_info_set_hash_string(2, "x", table), 5u);
    EXPECT_EQ(get_info_set_hash_string(3, "x", table), QV_NONE);
    EXPECT_EQ(get_info_hash_string("x", table), QV_NONE);
    chg_info_set_hash_string(table, 2, "x", 6);
    EXPECT_EQ(get_info_set_hash_string(2, "x", table), 6u);
    bool found_pair = false;
    for (const walked_key &k : walk(table))
        if (k.info == 4) {
            // The flag makes sure the pair key was met at all. Without it, a walk that missed the
            // key would skip both checks and pass.
            found_pair = true;
            EXPECT_EQ(k.length, 6u);
            // Four bytes of the number 1, lowest first, then "x" and its NUL. The length 6 has to
            // be given, because a std::string built from the bare literal would end at the first
            // NUL, after one byte.
            EXPECT_EQ(k.key, std::string("\x01\0\0\0x\0", 6));
        }
    EXPECT_TRUE(found_pair);
    // The five are the text "abc", the byte keys "a\0b" and "a", and the pairs (1, "x") and (2,
    // "x"). Removal returns the number of keys left, so the calls below count down from here.
    EXPECT_EQ(nb_elt_hash_string(table), 5u);

    EXPECT_EQ(rm_key_set_hash_string(table, 1, "x"), 4u);
    EXPECT_EQ(get_info_set_hash_string(1, "x", table), QV_NONE);
    EXPECT_EQ(rm_key_ws_hash_string(table, with_nul, 3), 3u);
    EXPECT_EQ(rm_key_hash_string(table, "abc"), 2u);
    EXPECT_EQ(rm_key_hash_string(table, "abc"), 2u);   // absent: nothing changes
    EXPECT_EQ(get_info_ws_hash_string("a", 1, table), 3u);
    free_hash_string(table);
}

TEST(HashString, ChainsListTheirKeysNewestFirst)
{
    hash_string *table = init_hash_string(0, 0);
    // With all the keys in one bucket, the walk over the whole table is the walk along a single
    // chain. The info of a key is its place in the order of adding.
    std::vector<std::string> keys = colliding_keys(table->nb_buckets, 4);
    for (uint32_t i = 0; i < keys.size(); i++)
        add_elt_hash_string(table, keys[i].c_str(), i);
    std::vector<walked_key> walked = walk(table);
    ASSERT_EQ(walked.size(), 4u);
    // keys[3] was added last and comes first. The NUL is appended because the walk gives the
    // stored bytes of a text key.
    for (uint32_t i = 0; i < 4; i++)
        EXPECT_EQ(walked[i].key, keys[3 - i] + std::string(1, '\0'));

    // Taking out the key with info 2 must join its neighbours, 3 and 1, without disturbing their
    // order.
    rm_key_hash_string(table, keys[2].c_str());   // out of the middle of the chain
    walked = walk(table);
    ASSERT_EQ(walked.size(), 3u);
    EXPECT_EQ(walked[0].info, 3u);
    EXPECT_EQ(walked[1].info, 1u);
    EXPECT_EQ(walked[2].info, 0u);
    free_hash_string(table);
}

TEST(HashString, ClearingEmptiesEveryUsedBucketAndKeepsTheBucketCount)
{
    hash_string *table = init_hash_string(0, 1);
    // More keys than buckets: every bucket fills and the used list outgrows its capacity.
    for (int i = 0; i < 200; i++)
        add_elt_hash_string(table, ("w" + std::to_string(i)).c_str(), static_cast<uint32_t>(i));
    rm_key_hash_string(table, "w5");
    add_string_elt_hash_string(table, "valued", "text");
    // Eleven buckets in use need twelve slots, since used_end points at an end mark behind the
    // last entry. The list began with a capacity of 11, so it had to grow.
    EXPECT_GT(table->used_capacity, 11u);
    // The list has an entry for a bucket, not for a key: about 200 keys leave just 11 entries.
    EXPECT_EQ(table->used_end - table->used, 11);

    // The second round clears a table that has been cleared and refilled once already, which shows
    // that the used list is built up correctly again after a reset.
    for (int round = 0; round < 2; round++) {
        clear_hash_string(table);
        EXPECT_EQ(nb_elt_hash_string(table), 0u);
        // Some 200 keys went into 11 buckets and the count has not moved: adding makes the chains
        // longer and does not rehash.
        EXPECT_EQ(table->nb_buckets, 11u);
        EXPECT_EQ(table->values_length, 0u);
        EXPECT_EQ(*table->used_end, static_cast<int32_t>(QV_END_OF_LIST));
        EXPECT_EQ(table->used_end, table->used);
        // Looks at the heads themselves, since looking up a few keys could miss a bucket that had
        // kept its old chain.
        for (uint32_t b = 0; b < table->nb_buckets; b++)
            EXPECT_EQ(table->buckets[b], nullptr);
        EXPECT_EQ(get_info_hash_string("w7", table), QV_NONE);
        EXPECT_EQ(walk(table).size(), 0u);

        add_elt_hash_string(table, "again", 4);
        add_elt_hash_string(table, "w7", 8);
        EXPECT_EQ(get_info_hash_string("again", table), 4u);
        EXPECT_EQ(get_info_hash_string("w7", table), 8u);
        EXPECT_EQ(nb_elt_hash_string(table), 2u);
    }
    free_hash_string(table);
}

TEST(HashString, AddIfAbsentNumbersKeysInOrderOfArrival)
{
    hash_string *table = init_hash_string(0, 0);
    const std::pair<const char *, uint32_t> steps[] = {{"x", 0}, {"y", 1}, {"x", 0}, {"z", 2}, {"y", 1}};
    for (auto [key, id] : steps)
        EXPECT_EQ(add_if_absent_hash_string_id(key, table), id) << key;
    // As a byte key, "x" is not the text "x", so it is new and takes the present count as its id.
    // Both forms draw their ids from the same count: three keys are in, so the id is 3.
    EXPECT_EQ(add_if_absent_ws_hash_string_id("x", 1, table), 3u);
    EXPECT_EQ(add_if_absent_ws_hash_string_id("x", 1, table), 3u);
    free_hash_string(table);
}

// The empty text, never found by a lookup, still keeps the one id it was given: asked again
// it answers that id rather than the count, the id the next new key takes.
TEST(HashString, AddIfAbsentKeepsTheEmptyKeysId)
{
    hash_string *table = init_hash_string(0, 0);
    ASSERT_EQ(set_id_mapping_hash_string(table), 1);
    EXPECT_EQ(add_if_absent_hash_string_id("a", table), 0u);
    EXPECT_EQ(add_if_absent_hash_string_id("", table), 1u);
    EXPECT_EQ(add_if_absent_hash_string_id("", table), 1u);
    EXPECT_EQ(add_if_absent_hash_string_id("b", table), 2u);
    EXPECT_EQ(add_if_absent_hash_string_id("", table), 1u);
    EXPECT_EQ(nb_elt_hash_string(table), 3u);
    EXPECT_EQ(get_info_hash_string("", table), QV_NONE);   // lookups still never find it
    d_string *text = init_d_string(4);
    // The empty key has an entry in the id table like the others, so asking for id 1 succeeds
    // although the text it gives is empty.
    for (uint32_t id = 0; id < 3; id++)
        EXPECT_EQ(get_elt_hash_string(text, id, table), 1u) << id;
    // "b" has id 2, which shows that the repeated requests for the empty key used up no number.
    EXPECT_EQ(get_elt_hash_string(text, 2, table), 1u);
    EXPECT_EQ(std::string(get_buff_d_string(text)), "b");
    free_d_string(text);
    free_hash_string(table);
}

TEST(HashString, IdMappingGivesKeysBackByNumber)
{
    hash_string *table = init_hash_string(0, 0);
    d_string *text = init_d_string(10);
    EXPECT_EQ(get_elt_hash_string(text, 0, table), QV_NONE);   // mapping off
    EXPECT_EQ(set_id_mapping_hash_string(table), 1);
    dl_tab *ids = table->ids;
    EXPECT_EQ(set_id_mapping_hash_string(table), 1);           // a second call changes nothing
    // The same pointer must remain: a fresh id table would lose the numbers of the keys already
    // in.
    EXPECT_EQ(table->ids, ids);

    add_elt_hash_string(table, "a", 0);
    add_elt_hash_string(table, "bb", 1);
    add_elt_hash_string(table, "a", 7);                         // existing key: no new id
    EXPECT_EQ(get_elt_hash_string(text, 1, table), 1u);
    EXPECT_EQ(text_of(text), "bb");
    // Asking for "a" after "bb" shows that the buffer is overwritten and not appended to.
    EXPECT_EQ(get_elt_hash_string(text, 0, table), 1u);
    EXPECT_EQ(text_of(text), "a");
    EXPECT_EQ(get_elt_hash_string(text, 2, table), QV_NONE);
    EXPECT_EQ(get_key_number_hash_string("bb", table), 1u);
    // The number is the order of arrival and has nothing to do with the info: "a" has info 7 by
    // now and is still key 0.
    EXPECT_EQ(get_key_number_hash_string("a", table), 0u);
    EXPECT_EQ(get_key_number_hash_string("c", table), QV_NONE);
    EXPECT_EQ(get_key_number_hash_string("", table), QV_NONE);
    // The texts lie one behind the other with their NULs: 2 bytes for "a" and 3 for "bb". The
    // repeated add of "a" has put in nothing more.
    EXPECT_EQ(table->key_texts_length, 5u);
    EXPECT_EQ(std::string(table->key_texts->buff, 5), std::string("a\0bb\0", 5));

    // Many keys: the id table and the text buffer grow past their first 1000.
    for (int i = 0; i < 1500; i++)
        add_elt_hash_string(table, ("key" + std::to_string(i)).c_str(), 0);
    EXPECT_EQ(get_elt_hash_string(text, 1501, table), 1u);
    EXPECT_EQ(text_of(text), "key1499");
    EXPECT_EQ(get_key_number_hash_string("key1499", table), 1501u);
    free_d_string(text);
    free_hash_string(table);
}

TEST(HashString, ValuesAreOverwrittenInPlaceOrAppended)
{
    hash_string *table = init_hash_string(0, 1);
    d_string *value = init_d_string(10);
    EXPECT_EQ(add_string_elt_hash_string(table, "k", "0123456789"), 1u);
    // For a key with a value, the info is the offset of its text in the value buffer. The first
    // text starts at 0 and takes 11 bytes with its NUL, which is the new values_length.
    EXPECT_EQ(get_info_hash_string("k", table), 0u);
    EXPECT_EQ(table->values_length, 11u);

    add_string_elt_hash_string(table, "k", "abcdefghij");
    EXPECT_EQ(table->values_length, 11u);                      // as long as the old: in place
    EXPECT_EQ(get_string_hash_string(value, "k", table), 0u);
    EXPECT_EQ(text_of(value), "abcdefghij");

    add_string_elt_hash_string(table, "k", "short");
    EXPECT_EQ(table->values_length, 11u);                      // in place
    EXPECT_EQ(get_string_hash_string(value, "k", table), 0u);
    EXPECT_EQ(text_of(value), "short");

    // "v" goes to offset 11 and takes 2 bytes, so the buffer ends at 13. The next value of "k", 15
    // characters and a NUL, does not fit in its old place and is put at 13, which makes 13 + 16 =
    // 29. The 11 bytes at the start are still counted.
    add_string_elt_hash_string(table, "other", "v");
    add_string_elt_hash_string(table, "k", "longer than ten");
    EXPECT_EQ(get_info_hash_string("k", table), 13u);          // moved to the old value length
    EXPECT_EQ(table->values_length, 29u);
    get_string_hash_string(value, "k", table);
    EXPECT_EQ(text_of(value), "longer than ten");
    get_string_hash_string(value, "other", table);
    EXPECT_EQ(text_of(value), "v");

    // A value buffer grows well past its first 32 bytes per bucket.
    std::string big(5000, 'z');
    add_string_elt_hash_string(table, "big", big.c_str());
    get_string_hash_string(value, "big", table);
    EXPECT_EQ(text_of(value), big);

    EXPECT_EQ(get_string_hash_string(value, "absent", table), QV_NONE);
    EXPECT_EQ(text_of(value), "");                             // emptied

    add_string_elt_set_hash_string(table, 4, "p", "pair value");
    // The buffer gets a known text first because the pair form treats a miss differently from the
    // text form above: it does not touch the buffer, so a caller who ignores QV_NONE still sees
    // the earlier text.
    strcpy_d_string(value, "kept");
    EXPECT_EQ(get_string_set_hash_string(value, 5, "p", table), QV_NONE);
    EXPECT_EQ(text_of(value), "kept");                         // left alone
    EXPECT_NE(get_string_set_hash_string(value, 4, "p", table), QV_NONE);
    EXPECT_EQ(text_of(value), "pair value");

    // An info set by hand is not an offset to be trusted.
    chg_info_hash_string(table, "other", 99999999);
    // The info is returned as it stands, even though it points far beyond the stored texts.
    // QV_NONE therefore means an absent key, while an unusable offset shows as an empty text.
    EXPECT_EQ(get_string_hash_string(value, "other", table), 99999999u);
    EXPECT_EQ(text_of(value), "");
    free_d_string(value);
    free_hash_string(table);
}

TEST(HashString, ValuesNeedAValueBuffer)
{
    ErrorRecorder errors;
    hash_string *table = init_hash_string(0, 0);
    // The table was made without a value buffer (second argument 0). The refusal leaves no key
    // behind, as the count of 0 confirms.
    EXPECT_EQ(add_string_elt_hash_string(table, "k", "v"), HASH_STRING_ADD_FAILED);
    EXPECT_EQ(nb_elt_hash_string(table), 0u);
    EXPECT_TRUE(errors.any_starts_with("Condition failed"));
    free_hash_string(table);
}

TEST(HashString, UnionShiftsTheSecondTablesInfos)
{
    hash_string *a = init_hash_string(0, 1);
    hash_string *b = init_hash_string(0, 0);
    add_elt_hash_string(a, "x", 0);
    add_elt_hash_string(a, "y", 1);
    add_elt_hash_string(b, "y", 0);
    add_elt_hash_string(b, "z", 1);
    hash_string *both = union_hash_string(a, b);
    EXPECT_EQ(both->nb_buckets, 11u);   // size 2 + 2 + 1
    EXPECT_EQ(get_info_hash_string("x", both), 0u);
    // The infos from b go up by 2, here also the number of keys in a. "y" is in both tables: its 0
    // from b becomes 2 and replaces the 1 from a. "z" goes from 1 to 3.
    EXPECT_EQ(get_info_hash_string("y", both), 2u);
    EXPECT_EQ(get_info_hash_string("z", both), 3u);
    EXPECT_EQ(nb_elt_hash_string(both), 3u);
    // The union has a value buffer, as a does, but no value text is carried over, so its infos
    // must not be used as offsets into it.
    EXPECT_NE(both->values, nullptr);
    EXPECT_EQ(both->values_length, 0u);
    free_hash_string(both);
    free_hash_string(a);
    free_hash_string(b);
}

TEST(HashString, CopiesKeepKeysInfosAndValueOffsets)
{
    hash_string *source = init_hash_string(100, 1);
    add_string_elt_hash_string(source, "one", "first");
    add_string_elt_hash_string(source, "two", "second");
    add_elt_hash_string(source, "three", 3);
    hash_string *copy = copy_hash_string(source);
    EXPECT_EQ(copy->nb_buckets, 11u);   // sized by the key count
    EXPECT_EQ(nb_elt_hash_string(copy), 3u);
    EXPECT_EQ(get_info_hash_string("three", copy), 3u);
    d_string *value = init_d_string(10);
    // "two" has info 6, because "first" and its NUL take the bytes 0 to 5. Reading it back needs
    // both the info and the value bytes at their old offsets.
    get_string_hash_string(value, "two", copy);
    EXPECT_EQ(text_of(value), "second");

    // The target has no value buffer of its own and holds a key that the source lacks. The copy
    // must drop that key and not merge the two tables.
    hash_string *target = init_hash_string(0, 0);
    add_elt_hash_string(target, "stale", 1);
    EXPECT_EQ(copy_hash_string_2(target, source), 3u);
    EXPECT_EQ(get_info_hash_string("stale", target), QV_NONE);
    EXPECT_EQ(get_info_hash_string("one", target), get_info_hash_string("one", source));
    // The old content of the target goes away in a copy. With the same table on both sides,
    // emptying the target first would empty the source as well.
    EXPECT_EQ(copy_hash_string_2(target, target), 3u);   // onto itself: nothing is lost
    EXPECT_EQ(get_info_hash_string("three", target), 3u);
    free_d_string(value);
    free_hash_string(target);
    free_hash_string(copy);
    free_hash_string(source);
}

namespace {
// Counts its calls through user and ends the walk at the first key. It writes through user
// unchecked, so a null pointer will do only for a table without keys.
int stop_at_once(const char *, uint32_t, uint32_t, void *user)
{
    ++*static_cast<int *>(user);
    return 0;
}
}  // namespace

TEST(HashString, EnumerationStopsWhenTheCallbackSaysSo)
{
    hash_string *table = init_hash_string(0, 0);
    // A walk that runs to its end returns the number of buckets, 11 here.
    EXPECT_EQ(enumerate_hash_string(table, stop_at_once, nullptr), 11u);   // no key, no call
    add_elt_hash_string(table, "a", 0);
    add_elt_hash_string(table, "b", 0);
    int calls = 0;
    // A walk that is stopped returns 0, not the place it had reached: "a" lies in bucket 9.
    EXPECT_EQ(enumerate_hash_string(table, stop_at_once, &calls), 0u);
    EXPECT_EQ(calls, 1);
    free_hash_string(table);
}

TEST(HashString, RemovalByOwnerLooksAtTheTagFirst)
{
    hash_string *table = init_hash_string(0, 0);
    table->owner = 5;
    rm_hash_string(table, 7);
    EXPECT_EQ(table->owner, 5);                      // untouched, still ours to free
    // With a matching owner, a count above 1 is lowered by one and the table lives on. At 1 or 0
    // the table is freed, so it must not be used after the third call.
    table->count = 2;
    rm_hash_string(table, 5);
    EXPECT_EQ(table->count, 1u);
    rm_hash_string(table, 5);                        // freed (the sanitizer sees any leak)

    hash_string *mapped_like = init_hash_string(0, 0);
    free_hash_string(nullptr);
    mapped_like->count = 3;
    rm_hash_string(mapped_like, 99);                 // a foreign owner: nothing
    EXPECT_EQ(mapped_like->count, 3u);
    // A new table has owner 0, so this call matches and takes the count from 3 to 2.
    rm_hash_string(mapped_like, 0);
    EXPECT_EQ(mapped_like->count, 2u);
    // Left at 2, the count would merely drop to 1 in the next call and the table would leak. At 0,
    // as in a new table, one removal frees it.
    mapped_like->count = 0;
    rm_hash_string(mapped_like, 0);
}

TEST(HashString, TablesInsideARegionGoWithTheRegion)
{
    plmr *region = init_plmr(4096);
    hash_string *table = plmr_init_hash_string(50, 1, region);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->home, region);
    EXPECT_EQ(table->nb_buckets, 73u);
    // Turned on before the first key, so that the key numbers run along with i and "r499" is
    // number 499.
    set_id_mapping_hash_string(table);
    for (int i = 0; i < 500; i++)
        add_elt_hash_string(table, ("r" + std::to_string(i)).c_str(), static_cast<uint32_t>(i));
    add_string_elt_hash_string(table, "v", "value");
    EXPECT_EQ(get_info_hash_string("r499", table), 499u);
    EXPECT_EQ(get_key_number_hash_string("r499", table), 499u);
    clear_hash_string(table);
    EXPECT_EQ(get_info_hash_string("r499", table), QV_NONE);
    // Clearing leaves the table usable inside its region, with nothing to set up again.
    add_elt_hash_string(table, "after", 1);
    EXPECT_EQ(get_info_hash_string("after", table), 1u);
    free_hash_string(table);                         // does nothing: the region owns it
    free_plmr(region);
}

TEST(HashString, SizeClassTablesGiveBlocksBackOnRemoval)
{
    // The list of block sizes ends with QV_END_OF_LIST, so its length is not passed.
    const uint32_t classes[] = {8, 16, QV_END_OF_LIST};
    // 11 buckets × 4 bytes: a 44-byte key arena holds two 8-byte keys with their headers.
    hash_string *table = init_with_fsmr_hash_string(0, 0, classes, 4);
    ASSERT_NE(table, nullptr);
    // A null node_pool marks a table that works with size classes. The plain table at the end of
    // the test has one.
    EXPECT_EQ(table->node_pool, nullptr);
    EXPECT_EQ(add_elt_ws_hash_string(table, "k1", 2, 1), 1u);
    EXPECT_EQ(add_elt_ws_hash_string(table, "k2", 2, 2), 2u);
    EXPECT_EQ(add_elt_ws_hash_string(table, "k3", 2, 3), HASH_STRING_ADD_FAILED);
    EXPECT_EQ(nb_elt_hash_string(table), 2u);
    EXPECT_EQ(get_info_ws_hash_string("k3", 2, table), QV_NONE);
    // The key is 21 bytes long and the largest class is 16, so no class can take it, whether the
    // arena has room or not.
    EXPECT_EQ(add_elt_ws_hash_string(table, "a key of twenty bytes", 21, 3), HASH_STRING_ADD_FAILED);

    EXPECT_EQ(rm_key_ws_hash_string(table, "k1", 2), 1u);
    EXPECT_EQ(add_elt_ws_hash_string(table, "k3", 2, 3), 2u);   // k1's blocks are reused
    EXPECT_EQ(get_info_ws_hash_string("k3", 2, table), 3u);
    // "k2" is checked again because "k3" was written into blocks given back by its neighbour.
    // Blocks that overlapped would spoil it.
    EXPECT_EQ(get_info_ws_hash_string("k2", 2, table), 2u);

    clear_hash_string(table);                                   // every block goes back
    EXPECT_EQ(add_elt_ws_hash_string(table, "k4", 2, 4), 1u);
    EXPECT_EQ(add_elt_ws_hash_string(table, "k5", 2, 5), 2u);
    free_hash_string(table);

    hash_string *plain = init_with_fsmr_hash_string(0, 1, nullptr, 0);   // no classes: pooled regions
    EXPECT_NE(plain->node_pool, nullptr);
    EXPECT_NE(plain->values, nullptr);
    free_hash_string(plain);
}

TEST(HashString, WordListsAddEachNewLineOnce)
{
    qv_test::ScratchDir dir;
    // The text covers a CR LF ending, blank lines, a repeated word, a CR inside a line and a last
    // line without a newline.
    std::string path = dir.write("words.txt", "apple\r\nbanana\n\napple\ncut\rhere\n\nlast");
    hash_string *table = build_membership_from_file_hash_string(path.c_str());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->nb_buckets, 21089u);                 // size 14057
    EXPECT_EQ(get_info_hash_string("apple", table), 1u);
    EXPECT_EQ(get_info_hash_string("banana", table), 1u);
    EXPECT_EQ(get_info_hash_string("cut", table), 1u);     // cut at the CR
    EXPECT_EQ(get_info_hash_string("last", table), 1u);
    // Four words, and one key for the two blank lines, which are taken as the empty text and not
    // skipped.
    EXPECT_EQ(nb_elt_hash_string(table), 5u);              // and the empty key, once

    // Words from a list are given info 1. The 8 makes it visible if the second reading writes over
    // a key that is already there.
    chg_info_hash_string(table, "apple", 8);
    EXPECT_EQ(add_from_file_hash_string(table, path.c_str()), 1);
    EXPECT_EQ(nb_elt_hash_string(table), 5u);
    EXPECT_EQ(get_info_hash_string("apple", table), 8u);   // found, so not added again
    free_hash_string(table);
}

TEST(HashString, MissingWordListIsReported)
{
    ErrorRecorder errors;
    EXPECT_EQ(build_membership_from_file_hash_string("/nonexistent/words.txt"), nullptr);
    ASSERT_EQ(errors.count(), 1u);
    EXPECT_EQ(errors.last(), "Unable to open /nonexistent/words.txt.");
    hash_string *table = init_hash_string(0, 0);
    // On failure the table stays as it was and still belongs to the caller, who has to free it.
    EXPECT_EQ(add_from_file_hash_string(table, "/nonexistent/words.txt"), 0);
    EXPECT_EQ(nb_elt_hash_string(table), 0u);
    free_hash_string(table);
}

// A line that cannot grow, or a key that cannot be added, is a failure, never the end of
// the list: a word list read short would pass for a whole one.
TEST(HashString, WordListsFailOnARefusedAllocation)
{
    qv_test::ScratchDir dir;
    // The line of 3000 characters makes the line buffer grow, so that some of the refused
    // allocations fall in the middle of reading a line.
    const std::string path = dir.write("words.txt", "apple\n" + std::string(3000, 'x') + "\nbanana\nlast");
    qv_test::run_fault_loop([&] { return build_membership_from_file_hash_string(path.c_str()); }, free_hash_string);
    // Each round refuses a later allocation. The first round in which none is refused has gone
    // past the last one, and the loop ends there.
    for (uint64_t nth = 1;; nth++) {
        SCOPED_TRACE(nth);
        hash_string *table = init_hash_string(0, 0);
        ASSERT_NE(table, nullptr);
        ErrorRecorder errors;   // a region that cannot grow says so besides the memory report
        // Set up after the table exists, so that the count begins with the allocations made while
        // the list is read.
        FailNthAllocation failing(nth);
        const int added = add_from_file_hash_string(table, path.c_str());
        const bool refused = failing.failed();
        free_hash_string(table);
        // The result is 0 exactly when an allocation was refused, so a partly read list is never
        // reported as complete.
        EXPECT_EQ(added, refused ? 0 : 1);
        if (!refused)
            break;
    }
}

TEST(HashString, DisplayListsKeysInEnumerationOrder)
{
    hash_string *table = init_hash_string(0, 0);
    add_elt_hash_string(table, "ab", 7);   // bucket 7
    add_elt_hash_string(table, "a", 3);    // bucket 97 % 11 = 9
    FILE *out = tmpfile();
    display_hash_string(out, table);
    rewind(out);
    char text[200] = {};
    // One byte less than the array is read. The array starts out as zeros, so the text stays
    // closed by a NUL for the comparison below.
    fread(text, 1, sizeof(text) - 1, out);
    fclose(out);
    EXPECT_STREQ(text, "HASH_STRING\n2 elements.\nab :7\na :3\n");
    free_hash_string(table);
}

TEST(HashString, PoolHandsOutTablesAndTakesThemBack)
{
    hash_string_engine *engine = init_hash_string_engine();
    hash_string *a = get_hs_hash_string_engine(engine);
    // The first table has not been released yet, so the pool must come up with a second one.
    hash_string *b = get_hs_hash_string_engine(engine);
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->nb_buckets, 4177u);   // size 2777
    EXPECT_NE(a->values, nullptr);
    add_elt_hash_string(a, "left", 1);
    release_hs_hash_string_engine(engine, a);
    hash_string *stranger = init_hash_string(0, 0);
    release_hs_hash_string_engine(engine, stranger);   // not the pool's: ignored
    hash_string *again = get_hs_hash_string_engine(engine);
    EXPECT_EQ(again, a);
    // Whoever takes a table from the pool has to clear it before relying on it being empty.
    EXPECT_EQ(get_info_hash_string("left", again), 1u);   // handed out uncleared
    EXPECT_NE(get_hs_hash_string_engine(engine), stranger);
    free_hash_string(stranger);
    // The tables still handed out are not freed one by one here but go with the pool. The stranger
    // never belonged to it and needed its own call above.
    rm_hash_string_engine(engine, 0);
}

// Each run fails one allocation while a table is built and filled: the run ends with the
// table whole or with a reported failure, and the sanitizer sees no leak.
TEST(HashString, AllocationFailuresLeaveTheTableConsistent)
{
    ErrorRecorder errors;
    for (uint64_t nth = 1;; nth++) {
        SCOPED_TRACE(nth);
        hash_string *table;
        bool complete = true;
        {
            // The inner block ends the refusal before the checks below, which allocate themselves
            // and must not be the ones to fail.
            FailNthAllocation failure(nth);
            table = init_hash_string(0, 1);
            if (table != nullptr) {
                set_id_mapping_hash_string(table);
                for (int i = 0; i < 120; i++) {
                    std::string key = "k" + std::to_string(i);
                    uint32_t before = nb_elt_hash_string(table);
                    // Every third key also gets a value text, so that failures hit the value
                    // buffer as well as the nodes, key texts and id table.
                    uint32_t after = i % 3 == 0 ? add_string_elt_hash_string(table, key.c_str(), "some value")
                                                : add_elt_hash_string(table, key.c_str(), static_cast<uint32_t>(i));
                    if (after == HASH_STRING_ADD_FAILED) {
                        complete = false;
                        // A refused add must leave no trace: the count is the same and the key is
                        // not found, even if part of the work had been done before the refusal.
                        ASSERT_EQ(nb_elt_hash_string(table), before);
                        ASSERT_EQ(get_info_hash_string(key.c_str(), table), QV_NONE);
                    }
                }
            }
            // Complete means that the table exists, no add failed and the nth allocation was never
            // reached. Then no later one is left to try.
            complete = complete && table != nullptr && !failure.failed();
        }
        if (table != nullptr) {
            // Whatever went in is whole: every key found, every id leads to its key.
            d_string *text = init_d_string(10);
            for (uint32_t id = 0; id < nb_elt_hash_string(table); id++)
                if (get_elt_hash_string(text, id, table) == 1) {
                    ASSERT_NE(get_info_hash_string(text->buff, table), QV_NONE);
                }
            free_d_string(text);
            clear_hash_string(table);
            free_hash_string(table);
        }
        if (complete)
            break;
        // Keeps the loop from running on for ever if a run without a failure never comes.
        ASSERT_LT(nth, 500u);
    }
}

// The stream bytes of a table: its buckets, and in each chain its keys in order.
std::vector<unsigned char> stream_of(const hash_string *table)
{
    // The buffer has exactly the size the table announces, and the writer moves the pointer along
    // as it goes. Ending at the last byte shows that the announced and the written size agree.
    std::vector<unsigned char> bytes(file_size_hash_string(table));
    unsigned char *at = bytes.data();
    mem_write_hash_string(&at, table);
    EXPECT_EQ(at, bytes.data() + bytes.size());
    return bytes;
}

// Relinked over more buckets, a table is the one made afresh by adding its keys in info
// order, whatever order they came in: the chains and the stream are the same bytes.
TEST(HashString, RehashingRelinksTheKeysAsAddedInInfoOrder)
{
    // 3001 is a prime that does not divide 7919, so the 3000 remainders are all different and come
    // in mixed order: w0, w1917, w833 and so on.
    std::vector<std::string> keys;
    for (int i = 0; i < 3000; i++)
        keys.push_back("w" + std::to_string(i * 7919 % 3001));
    // Six more keys share one bucket of the 101, which gives a chain whose order matters. They
    // start with "k" and so repeat none of the "w" keys.
    const auto colliding = colliding_keys(101, 6);
    keys.insert(keys.end(), colliding.begin(), colliding.end());
    for (const bool shuffled : {false, true}) {
        SCOPED_TRACE(shuffled);
        std::vector<uint32_t> order(keys.size());
        for (uint32_t i = 0; i < order.size(); i++)
            order[i] = i;
        // Without the shuffle the keys come in info order, and the old chains hold it already.
        // Shuffled, they do not, and relinking them just as they stand would give other chains
        // than the fresh table has.
        if (shuffled)
            std::shuffle(order.begin(), order.end(), std::mt19937(7));
        hash_string *grown = init_hash_string(101, 0);
        // i is both the index of the key and its info, so keys[i] has info i in whatever order it
        // is added.
        for (uint32_t i : order)
            ASSERT_NE(add_elt_hash_string(grown, keys[i].c_str(), i), HASH_STRING_ADD_FAILED);
        ASSERT_EQ(rehash_text_keys_hash_string(grown, 5000), 1);
        hash_string *fresh = init_hash_string(5000, 0);
        for (uint32_t i = 0; i < keys.size(); i++)
            add_elt_hash_string(fresh, keys[i].c_str(), i);
        EXPECT_EQ(grown->nb_buckets, fresh->nb_buckets);
        EXPECT_EQ(nb_elt_hash_string(grown), keys.size());
        // Equal bytes ask for more than equal content: the keys must also stand in the same order
        // within each chain.
        EXPECT_EQ(stream_of(grown), stream_of(fresh));
        for (uint32_t i = 0; i < keys.size(); i++)
            ASSERT_EQ(get_info_hash_string(keys[i].c_str(), grown), i);
        // The relinked table takes new keys and clears as any other.
        ASSERT_NE(add_elt_hash_string(grown, "new", 9999), HASH_STRING_ADD_FAILED);
        EXPECT_EQ(get_info_hash_string("new", grown), 9999u);
        clear_hash_string(grown);
        EXPECT_EQ(get_info_hash_string(keys[0].c_str(), grown), QV_NONE);
        free_hash_string(grown);
        free_hash_string(fresh);
    }
}

TEST(HashString, RehashingUnderRefusedAllocationsLeavesTheTableAsItWas)
{
    hash_string *table = init_hash_string(11, 0);
    for (uint32_t i = 0; i < 50; i++)
        add_elt_hash_string(table, ("k" + std::to_string(i)).c_str(), i);
    // Taken before the first attempt, so that both refusals are measured against the untouched
    // table.
    const std::vector<unsigned char> before = stream_of(table);
    ErrorRecorder errors;
    for (uint64_t nth = 1; nth <= 2; nth++) {   // the bucket array, then the used list
        SCOPED_TRACE(nth);
        FailNthAllocation failure(nth);
        EXPECT_EQ(rehash_text_keys_hash_string(table, 200), 0);
        // Confirms that the refused allocation was really reached, so that the 0 above is due to
        // it and not to some other cause.
        EXPECT_TRUE(failure.failed());
        EXPECT_EQ(stream_of(table), before);
    }
    // The same table is used again after two refusals, and the third attempt finds all it needs to
    // succeed.
    ASSERT_EQ(rehash_text_keys_hash_string(table, 200), 1);
    EXPECT_EQ(table->nb_buckets, qv_spaced_primes_closest(200));
    for (uint32_t i = 0; i < 50; i++)
        EXPECT_EQ(get_info_hash_string(("k" + std::to_string(i)).c_str(), table), i);
    free_hash_string(table);
}

TEST(HashString, PoolWithoutMemoryGivesNull)
{
    // A few early allocations are refused in turn, first those for the pool and then those for its
    // first table. Past the last one both succeed, and just the removal is left to do.
    for (uint64_t nth = 1; nth < 10; nth++) {
        SCOPED_TRACE(nth);
        hash_string_engine *engine;
        hash_string *table = nullptr;
        {
            FailNthAllocation failure(nth);
            engine = init_hash_string_engine();
            if (engine != nullptr)
                table = get_hs_hash_string_engine(engine);
        }
        // The pool was made but its table was refused. It must remain usable and not keep a
        // half-made table to hand out later.
        if (engine != nullptr && table == nullptr) {
            EXPECT_NE(get_hs_hash_string_engine(engine), nullptr);   // works once memory is back
        }
        // Also reached with a null engine, when making the pool itself was refused.
        rm_hash_string_engine(engine, 0);
    }
}
