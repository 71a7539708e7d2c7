// Damaged memory images of the hash tables: cut or with a word flipped, an image either
// relocates into a table that answers safely or is refused with one corruption error; no
// byte outside the image is ever read.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/mem_image.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "qvstd/dl_tab.h"
#include "zade/g_hash_long.h"
#include "zade/g_hash_string.h"
#include "zade/hash_long.h"
#include "zade/hash_map.h"
#include "zade/hash_string.h"
#include "zade/hash_string_io.h"
#include "zade/lset.h"
#include "zade/slp.h"
#include "zade/static_hash_long.h"
#include "zade/static_hash_string.h"
#include "zade/static_hash_string_io.h"

using qv_test::ErrorRecorder;
using qv_test::ReadOnlyMapping;
using qv_test::ScratchDir;

namespace {

// Alias of the list that ErrorRecorder::raised() returns, so a test can count and read the errors
// without asking its recorder. The tests below expect exactly zero or one entry, which holds only
// if nothing from an earlier test is left in the list when they start.
std::vector<qv_test::RaisedError> &raised = ErrorRecorder::raised();

// Covers the different ways to add a key, so that the image has every kind of content: n numbered
// keys whose info is their number, a key with a null byte inside, a key in set 9 and a key with a
// string value. That makes n + 3 keys, 15 for the usual n of 12; the loop bounds in the exercise
// functions depend on this.
hash_string *keyed_table(int n)
{
    hash_string *table = init_hash_string(0, 1);
    set_id_mapping_hash_string(table);
    for (int i = 0; i < n; i++)
        add_elt_hash_string(table, ("key" + std::to_string(i)).c_str(), static_cast<uint32_t>(i));
    // The length 3 is passed because the key holds a null byte: a call that takes a plain C string
    // would stop after "n".
    add_elt_ws_hash_string(table, "n\0l", 3, 500);
    add_elt_set_hash_string(table, 9, "pair", 501);
    add_string_elt_hash_string(table, "valued", "the value");
    return table;
}

// Callback for the enumerate calls; user points to the caller's int counter. The total is not
// compared with anything, because a damaged image that still loads may hold another number of
// keys. What matters is that the whole walk touches only valid memory.
int count_keys(const char *, uint32_t, uint32_t, void *user)
{
    ++*static_cast<int *>(user);
    return 0;
}

// Every read-only use a loaded table offers, for the sanitizers to watch.
void exercise_hash_string(const void *object)
{
    // No result is checked in this function: a flipped word may rightly change an info or lose a
    // key. It only has to finish without a bad access. The keys asked for are those
    // keyed_table(12) adds, so an intact table is followed down to the stored strings.
    const auto *table = static_cast<const hash_string *>(object);
    int keys = 0;
    enumerate_hash_string(table, count_keys, &keys);
    for (int i = 0; i < 12; i++)
        get_info_hash_string(("key" + std::to_string(i)).c_str(), table);
    get_info_ws_hash_string("n\0l", 3, table);
    get_info_set_hash_string(9, "pair", table);
    d_string *text = init_d_string(10);
    for (uint32_t id = 0; id < 4; id++)
        get_elt_hash_string(text, id, table);
    free_d_string(text);
}

// Keys "a", "b" and "c" are those of small_map and "d" is absent, so both a hit and a miss are
// tried. The numbers 0 to 3 ask for one more key than the three stored.
void exercise_hash_map(const void *object)
{
    const auto *map = static_cast<const hash_map *>(object);
    for (const char *key : {"a", "b", "c", "d"}) {
        get_info_hash_map(map, key);
        get_value_hash_map(map, key);
    }
    for (uint32_t n = 0; n < 4; n++)
        get_key_hash_map(map, n);
}

void exercise_static_hash_string(const void *object)
{
    const auto *table = static_cast<const static_hash_string *>(object);
    int keys = 0;
    enumerate_static_hash_string(table, count_keys, &keys);
    d_string *text = init_d_string(10);
    // keyed_table(12) gives 15 keys, so 16 rounds ask for at least one id that the table does not
    // have. The same d_string is reused for each answer and freed once at the end.
    for (uint32_t id = 0; id < 16; id++) {
        get_nth_key_static_hash_string(text, id, table);
        get_key_at_info_static_hash_string(text, id, table);
    }
    // key0 to key11 exist, key12 and key13 do not: the last two rounds search for a key that is
    // absent.
    for (int i = 0; i < 14; i++)
        get_string_static_hash_string(text, ("key" + std::to_string(i)).c_str(), table);
    free_d_string(text);
}

// Thirty keys, 37 apart, from -200 (k = 0) to 873 (k = 29, 29 * 37 - 200), so the image holds
// negative keys as well as positive ones. The info of each key is its k.
hash_long *numbered_hash_long()
{
    hash_long *table = init_hash_long(0);
    for (int32_t k = 0; k < 30; k++)
        add_elt_hash_long(table, k * 37 - 200, static_cast<uint32_t>(k));
    return table;
}

void exercise_static_hash_long(const void *object)
{
    const auto *table = static_cast<const static_hash_long *>(object);
    for (int32_t k = -300; k < 1000; k += 37)
        get_info_static_hash_long(k, table);
    // The table has 30 keys, so 35 rounds also ask for positions past the last one.
    for (uint32_t n = 0; n < 35; n++)
        get_nth_key_static_hash_long(n, table);
}

// Sequences of 3, 1, 0 and 2 numbers. The set functions get only a pointer, so each row must hold
// QV_END_OF_LIST: without it they could not tell where the sequence ends. The third row is the
// empty sequence. Elements after the mark are filled with zero and are not part of the sequence.
// The pinned lset image is built from these rows too, so editing them changes its bytes.
const int32_t kSequences[][4] = {{1, 2, 3, static_cast<int32_t>(QV_END_OF_LIST)},
                                 {7, static_cast<int32_t>(QV_END_OF_LIST)},
                                 {static_cast<int32_t>(QV_END_OF_LIST)},
                                 {-5, 9, static_cast<int32_t>(QV_END_OF_LIST)}};

// Looks up each stored sequence, then goes the other way from id to sequence. Four sequences are
// stored and six ids are asked for, so ids without a sequence are tried as well. One dl_tab
// receives all the answers.
void exercise_lset(const void *object)
{
    const auto *set = static_cast<const lset *>(object);
    for (const auto &sequence : kSequences)
        in_lset(set, sequence);
    dl_tab *table = init_dl_tab(4);
    for (uint32_t id = 0; id < 6; id++)
        elt_dl_lset(table, set, id);
    free_dl_tab(table);
}

// The builders store the pairs (a, 3a) for a from 0 to 5, so the first six lookups are for stored
// pairs, such as (2, 6), and the last six, from (6, 18) to (11, 33), are for absent ones.
void exercise_slp(const void *object)
{
    const auto *set = static_cast<const slp *>(object);
    for (int32_t a = 0; a < 12; a++)
        if_exists_slp(set, a, a * 3);
}

// Builds an editable table, freezes it and releases the source before returning, so the frozen
// table must stand on its own; the caller owns it. Callers spell out both types, because a lambda
// passed for a function pointer parameter cannot be used to deduce them.
template <class Editable, class Frozen>
Frozen *frozen_from(Editable *(*build)(), Frozen *(*freeze)(const Editable *), void (*release)(Editable *))
{
    Editable *source = build();
    Frozen *frozen = freeze(source);
    release(source);
    return frozen;
}

// One imaged type: its file image, its relocator and what a loaded object must survive.
using image_kind = qv_test::damaged_image_kind;

// Builds an object, returns the bytes its writer puts in a stream and releases the object, so the
// caller gets plain bytes and owns nothing else. A writer that returns 0 fails the test. The
// writer is handed a non-const pointer, which lets the writers that freeze their record first be
// passed as they are. T has to be named by the caller, since a lambda or a function pointer for
// build does not give it.
template <class T, class Build, class Write>
std::string file_image_of(Build build, Write write, void (*release)(T *))
{
    T *object = build();
    std::string bytes = qv_test::bytes_written_by([&](FILE *stream) { EXPECT_GT(write(stream, object), 0u); });
    release(object);
    return bytes;
}

// "a" and "c" have the same value "x", so the image includes a value used by two keys next to one
// used by a single key.
hash_map *small_map()
{
    hash_map *map = init_hash_map(10);
    set_info_hash_map(map, "a", "x");
    set_info_hash_map(map, "b", "y");
    set_info_hash_map(map, "c", "x");
    return map;
}

static_hash_string *frozen_string_table()
{
    return frozen_from<hash_string, static_hash_string>([] { return keyed_table(12); },
                                                        hash_string_to_static_hash_string, free_hash_string);
}

static_hash_long *frozen_long_table()
{
    return frozen_from<hash_long, static_hash_long>(numbered_hash_long, hash_long_to_static_hash_long,
                                                    free_hash_long);
}

// Gives rm_static_hash_long the one-argument form that file_image_of and the buffer writer need
// for a release function.
void release_static_hash_long(static_hash_long *table)
{
    rm_static_hash_long(table, 0);
}

// Twelve numbered keys with their number as info, and one key with a string value. The writers
// freeze the record, so it is built anew for each image instead of being shared.
g_hash_string *small_g_hash_string()
{
    g_hash_string *table = init_g_hash_string(0, 1);
    for (int i = 0; i < 12; i++)
        add_elt_g_hash_string(table, ("key" + std::to_string(i)).c_str(), static_cast<uint32_t>(i));
    add_string_elt_g_hash_string(table, "valued", "the value");
    return table;
}

// One-argument form of rm_g_hash_string, for use as a release function.
void release_g_hash_string(g_hash_string *table)
{
    rm_g_hash_string(table, 0);
}

g_hash_long *small_g_hash_long()
{
    g_hash_long *table = init_g_hash_long(0);
    for (int32_t k = 0; k < 30; k++)
        add_elt_g_hash_long(table, k * 11, static_cast<uint32_t>(k));
    return table;
}

// Each entry holds, in order, a name, a function giving the intact image, the relocator, the
// read-only use of a loaded object and its release. The relocators, uses and releases all work on
// void pointers, so that one checker serves every type; the lambdas cast back to the real type. A
// new kind must cast to the same type in all three, as the compiler cannot notice a mismatch.
const image_kind kKinds[] = {
    {"hash_string",
     [] {
         return file_image_of<hash_string>([] { return keyed_table(12); }, serialize_to_file_hash_string,
                                           free_hash_string);
     },
     [](const void *image, const image_extent *extent) -> void * {
         return offset_pointers_hash_string(static_cast<const hash_string *>(image), extent);
     },
     exercise_hash_string, [](void *object) { free_hash_string(static_cast<hash_string *>(object)); }},
    {"hash_map",
     [] {
         return file_image_of<hash_map>(small_map, serialize_to_file_hash_map, free_hash_map);
     },
     [](const void *image, const image_extent *extent) -> void * {
         return offset_pointers_hash_map(static_cast<const hash_map *>(image), extent);
     },
     exercise_hash_map, [](void *object) { free_hash_map(static_cast<hash_map *>(object)); }},
    {"static_hash_string",
     [] {
         return file_image_of<static_hash_string>(frozen_string_table, serialize_to_file_static_hash_string,
                                                  free_static_hash_string);
     },
     [](const void *image, const image_extent *extent) -> void * {
         return offset_pointers_static_hash_string(static_cast<const static_hash_string *>(image), extent);
     },
     exercise_static_hash_string,
     [](void *object) { free_static_hash_string(static_cast<static_hash_string *>(object)); }},
    {"static_hash_long",
     [] {
         return file_image_of<static_hash_long>(frozen_long_table, serialize_to_file_static_hash_long,
                                                release_static_hash_long);
     },
     [](const void *image, const image_extent *extent) -> void * {
         return offset_pointers_static_hash_long(static_cast<const static_hash_long *>(image), extent);
     },
     exercise_static_hash_long,
     [](void *object) {
         auto *table = static_cast<static_hash_long *>(object);
         table->count = 0;   // a count read from a damaged image may hold the record back
         rm_static_hash_long(table, 0);
     }},
    {"g_hash_string",
     [] {
         return file_image_of<g_hash_string>(small_g_hash_string, serialize_to_file_g_hash_string,
                                             release_g_hash_string);
     },
     [](const void *image, const image_extent *extent) -> void * {
         return offset_pointers_g_hash_string(static_cast<const g_hash_string *>(image), extent);
     },
     [](const void *object) {
         // Two rounds more than the twelve numbered keys of small_g_hash_string: key12 and key13
         // are searched for and absent.
         for (int i = 0; i < 14; i++)
             get_info_g_hash_string(("key" + std::to_string(i)).c_str(), static_cast<const g_hash_string *>(object));
     },
     [](void *object) {
         auto *table = static_cast<g_hash_string *>(object);
         // The image is of the frozen form, so the loaded record has a static table behind frozen,
         // with a count of its own. Both must be reset before the release.
         table->count = table->frozen->count = 0;   // counts read from a damaged image may hold records back
         rm_g_hash_string(table, -1);
     }},
    {"g_hash_long",
     [] {
         return file_image_of<g_hash_long>(small_g_hash_long, serialize_to_file_g_hash_long, free_g_hash_long);
     },
     [](const void *image, const image_extent *extent) -> void * {
         return offset_pointers_g_hash_long(static_cast<const g_hash_long *>(image), extent);
     },
     [](const void *object) {
         for (int32_t k = -20; k < 400; k += 11)
             get_info_g_hash_long(k, static_cast<const g_hash_long *>(object));
     },
     [](void *object) {
         auto *table = static_cast<g_hash_long *>(object);
         table->count = table->frozen->count = 0;   // counts read from a damaged image may hold records back
         free_g_hash_long(table);
     }},
    {"lset",
     [] {
         return file_image_of<lset>(
             [] {
                 // Built the same way as small_lset further down, which serves the pinned images.
                 lset *set = init_lset(8, 32);
                 for (const auto &sequence : kSequences)
                     in_add_lset(set, sequence);
                 return set;
             },
             serialize_to_file_hash_lset, free_lset);
     },
     [](const void *image, const image_extent *extent) -> void * {
         return offset_pointers_hash_lset(static_cast<const lset *>(image), extent);
     },
     exercise_lset,
     [](void *object) {
         // As for the static tables, a flipped word may have landed in the count, so it is reset
         // for the release to go through and not leave the object behind.
         static_cast<lset *>(object)->count = 0;
         free_lset(static_cast<lset *>(object));
     }},
    {"slp",
     [] {
         return file_image_of<slp>(
             [] {
                 slp *set = init_slp(8);
                 for (int32_t a = 0; a < 6; a++)
                     in_add_slp(set, a, a * 3);
                 return set;
             },
             serialize_to_file_set_long_pairs, free_slp);
     },
     [](const void *image, const image_extent *extent) -> void * {
         return offset_pointers_set_long_pairs(static_cast<const slp *>(image), extent);
     },
     exercise_slp,
     [](void *object) {
         // Reset for the same reason as the count of an lset.
         static_cast<slp *>(object)->count = 0;
         free_slp(static_cast<slp *>(object));
     }},
};

// Has no state of its own: the entry of kKinds given by GetParam() carries all a test needs.
class DamagedImage : public testing::TestWithParam<image_kind> {};

}  // namespace

// The intact image loads; every cut is refused; a flipped word is refused or loads into an
// object that is safe to use. Each refusal raises exactly one corruption error.
TEST_P(DamagedImage, IsRefusedOrSafeNeverReadOutside)
{
    // Counts the damaged images that still loaded. If it stayed at 0, a loader refusing everything
    // would look correct and the exercise functions would never have run on damaged data.
    int survived = 0;
    qv_test::check_damaged_images(GetParam(), &survived);
    EXPECT_GT(survived, 0);   // counts and infos may change without breaking the form
}

// Makes one test for each entry of kKinds, named after it. GoogleTest accepts only letters, digits
// and underscores in such a name and wants each one unique, which limits what the name field may
// hold.
INSTANTIATE_TEST_SUITE_P(EveryHashImage, DamagedImage, testing::ValuesIn(kKinds),
                         [](const testing::TestParamInfo<image_kind> &info) { return std::string(info.param.name); });

namespace {

lset *small_lset()
{
    lset *set = init_lset(8, 32);
    for (const auto &sequence : kSequences)
        in_add_lset(set, sequence);
    return set;
}

// Stores six pairs: (0, 0), (1, 3), (2, 6) and so on up to (5, 15).
slp *small_slp()
{
    slp *set = init_slp(8);
    for (int32_t a = 0; a < 6; a++)
        in_add_slp(set, a, a * 3);
    return set;
}

// A table without values or id mapping: only the record, buckets, chains and used list.
hash_string *plain_table()
{
    hash_string *table = init_hash_string(0, 0);
    for (int i = 0; i < 9; i++)
        add_elt_hash_string(table, ("k" + std::to_string(i)).c_str(), static_cast<uint32_t>(i * 7));
    // With length 3 the final null byte belongs to the key, so this is not the key "ab". Its info
    // 70 stays apart from those of the loop, which run from 0 to 56 in steps of 7.
    add_elt_ws_hash_string(table, "ab\0", 3, 70);
    return table;
}

// Each entry writes the same content in two ways, to a stream and into a buffer, and builds a new
// object for each. The builders are part of what is pinned: another key, info, sequence or order
// of insertion in them changes the bytes, even when the image format stays the same.
const qv_test::pinned_image kPinned[] = {
    {"hash_string",
     [] { return file_image_of<hash_string>([] { return keyed_table(12); }, serialize_to_file_hash_string, free_hash_string); },
     [] {
         return qv_test::buffer_image_of<hash_string>([] { return keyed_table(12); }, mem_hash_string, serialize_hash_string,
                                                 free_hash_string);
     },
     0x7bf867fa9fc217acull},
    {"hash_string_plain",
     [] { return file_image_of<hash_string>(plain_table, serialize_to_file_hash_string, free_hash_string); },
     [] { return qv_test::buffer_image_of<hash_string>(plain_table, mem_hash_string, serialize_hash_string, free_hash_string); },
     0x1961c1c7ffbe126bull},
    {"lset",
     [] { return file_image_of<lset>(small_lset, serialize_to_file_hash_lset, free_lset); },
     [] { return qv_test::buffer_image_of<lset>(small_lset, mem_hash_lset, serialize_hash_lset, free_lset); },
     0xc923d9a6fef7c9feull},
    {"slp",
     [] { return file_image_of<slp>(small_slp, serialize_to_file_set_long_pairs, free_slp); },
     [] { return qv_test::buffer_image_of<slp>(small_slp, mem_set_long_pairs, serialize_set_long_pairs, free_slp); },
     0x16a54a78f774c063ull},
    {"hash_map", [] { return file_image_of<hash_map>(small_map, serialize_to_file_hash_map, free_hash_map); },
     [] { return qv_test::buffer_image_of<hash_map>(small_map, mem_hash_map, serialize_hash_map, free_hash_map); },
     0x8fe802a23f7abb54ull},
    {"static_hash_string",
     [] {
         return file_image_of<static_hash_string>(frozen_string_table, serialize_to_file_static_hash_string,
                                                  free_static_hash_string);
     },
     [] {
         return qv_test::buffer_image_of<static_hash_string>(frozen_string_table, mem_static_hash_string,
                                                             serialize_static_hash_string, free_static_hash_string);
     },
     0x475ae9a3d0ab7b4eull},
    {"static_hash_long",
     [] {
         return file_image_of<static_hash_long>(frozen_long_table, serialize_to_file_static_hash_long,
                                                release_static_hash_long);
     },
     [] {
         return qv_test::buffer_image_of<static_hash_long>(frozen_long_table, mem_static_hash_long,
                                                           serialize_static_hash_long, release_static_hash_long);
     },
     0xb7743d7426354e6eull},
    // The writers freeze the record first: both images are of the frozen form.
    {"g_hash_string",
     [] {
         return file_image_of<g_hash_string>(small_g_hash_string, serialize_to_file_g_hash_string,
                                              release_g_hash_string);
     },
     [] {
         return qv_test::buffer_image_of<g_hash_string>(
             small_g_hash_string,
             [](const g_hash_string *t) { return mem_g_hash_string(const_cast<g_hash_string *>(t)); },
             [](void *buffer, const g_hash_string *t) {
                 // The lambda takes a const pointer, but the writer needs a mutable record because
                 // it freezes it. Casting const away is valid here, since small_g_hash_string
                 // returns a non-const object.
                 return serialize_g_hash_string(buffer, const_cast<g_hash_string *>(t));
             },
             release_g_hash_string);
     },
     0x9f2eec32057b1d96ull},
    {"g_hash_long",
     [] { return file_image_of<g_hash_long>(small_g_hash_long, serialize_to_file_g_hash_long, free_g_hash_long); },
     [] {
         return qv_test::buffer_image_of<g_hash_long>(
             small_g_hash_long, [](const g_hash_long *t) { return mem_g_hash_long(const_cast<g_hash_long *>(t)); },
             [](void *buffer, const g_hash_long *t) {
                 // Same cast as for g_hash_string: the writer freezes the record it is given.
                 return serialize_g_hash_long(buffer, const_cast<g_hash_long *>(t));
             },
             free_g_hash_long);
     },
     0x5b1923720c1bfa5bull},
};

// Like DamagedImage, only a carrier for its parameter, here an entry of kPinned.
class PinnedImage : public testing::TestWithParam<qv_test::pinned_image> {};

}  // namespace

// Images stored on disk are read in place: their bytes never change.
TEST_P(PinnedImage, KeepsItsExactBytes)
{
    qv_test::check_pinned_image(GetParam());
}

INSTANTIATE_TEST_SUITE_P(HashImages, PinnedImage, testing::ValuesIn(kPinned),
                         [](const testing::TestParamInfo<qv_test::pinned_image> &info) {
                             return std::string(info.param.name);
                         });

// A large table written to a file, then damaged on disk and mapped read-only: the loader
// names the file and gives null instead of reading past the mapping.
class MappedHashStringImage : public testing::Test {
  protected:
    // The table stays alive beside its file and is released in TearDown. A failed ASSERT here
    // keeps the test body from running, so the tests can rely on a complete file and on written
    // being its image size.
    void SetUp() override
    {
        table = keyed_table(5000);
        FILE *file = fopen(path.c_str(), "w+b");
        ASSERT_NE(file, nullptr);
        written = serialize_to_file_hash_string(file, table);
        fclose(file);
        ASSERT_GT(written, 0u);
    }
    // Runs even when SetUp stops at an ASSERT. The table is assigned before the first of them, so
    // it is released in that case too.
    void TearDown() override { free_hash_string(table); }

    // Maps the first length bytes of the file read-only and relocates them; whether a
    // table came back (and answered).
    bool loads(uint64_t length)
    {
        // The file can be closed right after mapping, because a mapping stays valid without its
        // open file. The mapping itself lives until the function returns, which is after the
        // loaded table has been used and freed; the table must not outlive it, as images are read
        // in place.
        FILE *file = fopen(path.c_str(), "rb");
        ReadOnlyMapping mapping(file, length);
        fclose(file);
        EXPECT_NE(mapping.address, nullptr);
        // Returning false alone would look like a refusal and satisfy the tests that expect one.
        // The check just above marks the test as failed in that case.
        if (mapping.address == nullptr)
            return false;
        // The path goes into the extent so that a refusal can name the file; the tests compare the
        // full error text, which starts with it.
        const image_extent extent = image_extent_of(mapping.address, mapping.length, 0, path.c_str());
        hash_string *loaded = offset_pointers_hash_string(reinterpret_cast<const hash_string *>(mapping.address), &extent);
        if (loaded == nullptr)
            return false;
        // The last numbered key of keyed_table(5000), whose info is its number. A right answer
        // shows that buckets, chains and key text were all found again after relocation.
        EXPECT_EQ(get_info_hash_string("key4999", loaded), 4999u);
        free_hash_string(loaded);
        return true;
    }

    // Overwrites the 8 bytes at offset at, in the byte order of the machine. Mode "r+b" is needed
    // to change the file in place: "w" would empty it first. A failed ASSERT leaves only this
    // function, not the test that called it.
    void patch_word(uint64_t at, uint64_t value)
    {
        FILE *file = fopen(path.c_str(), "r+b");
        ASSERT_NE(file, nullptr);
        fseek(file, static_cast<long>(at), SEEK_SET);
        fwrite(&value, sizeof value, 1, file);
        fclose(file);
    }

    // Must be declared before path, whose initializer calls dir.at(): members are initialized in
    // the order of declaration.
    ScratchDir dir;
    std::string path = dir.at("table.image");
    hash_string *table = nullptr;
    uint64_t written = 0;
};

TEST_F(MappedHashStringImage, CutToHalfIsRefusedNamingTheFile)
{
    ErrorRecorder errors;
    // The undamaged file is loaded first and must raise nothing. This shows that the refusal that
    // follows comes from the shorter length and not from the file or the mapping.
    EXPECT_TRUE(loads(written));
    EXPECT_TRUE(raised.empty());
    EXPECT_FALSE(loads(written / 2));
    // One entry for both loads together: the cut image raises a single error, not one for each
    // pointer that leads outside.
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(raised[0].text, path + ": corrupt image\n");
}

TEST_F(MappedHashStringImage, BucketArrayFarOutsideIsRefused)
{
    ErrorRecorder errors;
    // The image starts with the record itself, so the offset of a field in the struct is also its
    // offset in the file. The new value, 2 to the power of 40, points about a million million
    // bytes away, far past this image.
    patch_word(offsetof(hash_string, buckets), uint64_t{1} << 40);
    // Mapped at full length, so the changed word is the only reason left for a refusal.
    EXPECT_FALSE(loads(written));
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(raised[0].text, path + ": corrupt image\n");
}

// Set images whose stored sizes disagree with the table they give: the table made at
// relocation has maximum entries, so a maximum the image does not hold, a table with no
// entry for the value buffer or more ids than entries is refused before anything is made.
namespace {
struct lset_sizes_case {
    const char *name;
    uint32_t maximum;
    uint32_t nb_elts;
};
// Takes its damage from the parameter; the intact image is made anew in each test.
class DamagedLsetSizes : public testing::TestWithParam<lset_sizes_case> {};
}  // namespace

TEST_P(DamagedLsetSizes, AreRefusedBeforeTheTableIsMade)
{
    // The set is needed only until its image is written; the damage is then done to a copy of the
    // bytes, never to the live set.
    lset *set = init_lset(8, 32);
    for (const auto &sequence : kSequences)
        in_add_lset(set, sequence);
    std::string image = qv_test::bytes_written_by(
        [&](FILE *stream) { EXPECT_GT(serialize_to_file_hash_lset(stream, set), 0u); });
    free_lset(set);
    const lset_sizes_case &damage = GetParam();
    // A vector of 64-bit words gives the record the alignment it needs to be accessed through an
    // lset pointer, which the bytes of a string do not promise. The division rounds down, so the
    // copy relies on an image size that is a multiple of 8.
    std::vector<uint64_t> copy(image.size() / 8);
    memcpy(copy.data(), image.data(), image.size());
    auto *record = reinterpret_cast<lset *>(copy.data());
    // Both sizes are written in each case, so a row of the table below must also give a fitting
    // value for the one it does not mean to damage.
    record->maximum = damage.maximum;
    record->nb_elts = damage.nb_elts;
    ErrorRecorder errors;
    const image_extent extent = qv_test::extent_between(nullptr, copy.data(), image.size());
    // A refusal gives null, so there is no object to release; the record remains part of copy. No
    // file is behind this image, and the error text starts with "memory image" instead of a path.
    EXPECT_EQ(offset_pointers_hash_lset(record, &extent), nullptr);
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(raised[0].text, "memory image: corrupt image\n");
}

// Each row breaks one rule. The first has 4 ids, which fit, but a maximum of over four thousand
// million entries. The second has 0 ids for 0 entries, which agree with each other, so only the
// missing entry for the value buffer is wrong. The third is the nearest case past the limit: 9 ids
// for 8 entries.
INSTANTIATE_TEST_SUITE_P(Sizes, DamagedLsetSizes,
                         testing::Values(lset_sizes_case{"maximum_far_past_the_image", 0xFBFFFFFFu, 4},
                                         lset_sizes_case{"no_entries", 0, 0},
                                         lset_sizes_case{"more_ids_than_entries", 8, 9}),
                         [](const testing::TestParamInfo<lset_sizes_case> &info) { return std::string(info.param.name); });
