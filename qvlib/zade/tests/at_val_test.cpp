// Tests of the attribute/value maps: positions and lookups, removal as seen by lookups,
// enumeration and copies, the stream format with its truncation and corruption cases,
// and the per-node store with its text and numeric attributes.
#include "zade/at_val.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "qvstd/d_string.h"
#include "qvstd/plmr.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"

namespace {

// A name and value copied out of a map into std::string, so that a result can be compared with a
// list written inline even after the map has changed or been released.
struct attribute {
    std::string name;
    std::string value;
};

// What enumeration by position shows: the live attributes in position order.
std::vector<attribute> enumerate(const at_val *map)
{
    std::vector<attribute> seen;
    // The two buffers are reused for each position, so a name and value must be copied into `seen`
    // before the next call overwrites them.
    d_string *name = init_d_string(10);
    d_string *value = init_d_string(10);
    // The count includes the positions of removed attributes, for which get_at_at_val answers 0.
    // The result can therefore be shorter than the count: with a at position 0 removed and b at
    // position 1, two positions are visited and one attribute is listed.
    for (uint32_t i = 0; i < nb_attributes_at_val(map); i++)
        if (get_at_at_val(name, value, map, i) == 1)
            seen.push_back({get_buff_d_string(name), get_buff_d_string(value)});
    free_d_string(name);
    free_d_string(value);
    return seen;
}

// Turns the null given for an absent name into "<unset>", which keeps it apart from an attribute
// set to the empty text and avoids building a std::string from a null pointer.
std::string value_of(const at_val *map, const char *name)
{
    const char *value = get_info_value_at_val(name, map);
    return value == nullptr ? "<unset>" : value;
}

// EXPECT_EQ on vectors of attributes needs this. It stands in the same namespace as the type so
// that the comparison inside std::vector finds it by argument-dependent lookup.
bool operator==(const attribute &a, const attribute &b)
{
    return a.name == b.name && a.value == b.value;
}

// Writes the map to a temporary file and gives back the whole stream as a string, which a test can
// cut or alter before handing it to read_bytes.
std::string stream_bytes(const at_val *map)
{
    FILE *file = tmpfile();
    EXPECT_EQ(write_at_val(file, map), 1);
    std::string bytes = qv_test::bytes_of_stream(file);
    fclose(file);
    return bytes;
}

// Gives null when read_at_val refuses the bytes; otherwise the caller owns the map and releases it
// with rm_at_val(map, 0).
at_val *read_bytes(const std::string &bytes)
{
    FILE *file = qv_test::stream_of(bytes);
    at_val *map = read_at_val(file);
    fclose(file);
    return map;
}

// Overwrites four bytes of a stream in place. The offset must lie inside the string, since
// std::string::replace throws when it is past the end.
void write_int32_at(std::string &bytes, size_t at, int32_t value)
{
    bytes.replace(at, 4, qv_test::le32(value));
}

TEST(AtVal, PositionsFollowFirstSettingAndValuesAreReplaced)
{
    at_val *map = init_at_val();
    EXPECT_EQ(set_info_at_val(map, "a", "1"), 1);
    set_info_at_val(map, "b", "2");
    // The second setting of a replaces its value where it stands: a keeps position 0, b keeps
    // position 1 and the count stays 2.
    set_info_at_val(map, "a", "3");
    EXPECT_EQ(nb_attributes_at_val(map), 2u);
    EXPECT_EQ(enumerate(map), (std::vector<attribute>{{"a", "3"}, {"b", "2"}}));
    EXPECT_STREQ(get_attribute_at_val(map, 1), "b");

    // Starts with a text of its own so that a lookup that writes, and later one that must not
    // write, can both be told from the buffer's content.
    d_string *out = strdup_d_string("untouched");
    EXPECT_EQ(get_info_at_val(out, "a", map), 1);
    EXPECT_STREQ(get_buff_d_string(out), "3");
    // A null destination turns the lookup into a plain test for presence.
    EXPECT_EQ(get_info_at_val(nullptr, "b", map), 1);
    // A miss answers 0 and leaves the destination alone, so the "3" from the lookup of a is still
    // there.
    EXPECT_EQ(get_info_at_val(out, "c", map), 0);
    EXPECT_STREQ(get_buff_d_string(out), "3");
    EXPECT_EQ(value_of(map, "c"), "<unset>");
    // Position = count: nothing, destinations untouched.
    EXPECT_EQ(get_at_at_val(out, nullptr, map, 2), 0);
    EXPECT_STREQ(get_buff_d_string(out), "3");
    EXPECT_EQ(get_attribute_at_val(map, 2), nullptr);
    free_d_string(out);
    rm_at_val(map, 0);
}

// Option values read as numbers: only a whole decimal integer counts, anything else is
// absent (the caller's default).
TEST(AtVal, NumbersAreWholeDecimalValues)
{
    at_val *map = init_at_val();
    // The expected -1 stands for the default passed below, not for a parsed number. The last text
    // is larger than the int64_t maximum of 9223372036854775807 and must count as absent instead
    // of being wrapped or clamped.
    const struct {
        const char *value;
        int64_t want;
    } cases[] = {{"42", 42}, {"-7", -7}, {"0", 0}, {"", -1}, {"12abc", -1}, {"abc", -1}, {" ", -1},
                 {"99999999999999999999", -1}};
    // The same name is set again in each round, so each value replaces the previous one.
    for (const auto &c : cases) {
        set_info_at_val(map, "n", c.value);
        EXPECT_EQ(get_number_at_val(map, "n", -1), c.want) << '"' << c.value << '"';
    }
    EXPECT_EQ(get_number_at_val(map, "missing", 5), 5);
    // A null map is answered like a map without the name: the default comes back.
    EXPECT_EQ(get_number_at_val(nullptr, "n", 5), 5);
    rm_at_val(map, 0);
}

TEST(AtVal, RemovedAttributeStaysRemovedWhenEnumeratedCopiedOrSetAgain)
{
    at_val *map = init_at_val();
    set_info_at_val(map, "a", "3");
    set_info_at_val(map, "b", "2");
    // The first removal finds the attribute and answers 1; repeating it finds nothing and answers
    // 0.
    EXPECT_EQ(remove_attribute_at_val(map, "a"), 1);
    EXPECT_EQ(remove_attribute_at_val(map, "a"), 0);
    EXPECT_EQ(get_info_at_val(nullptr, "a", map), 0);
    EXPECT_EQ(nb_attributes_at_val(map), 2u);   // the position stays counted ...
    // The buffers start with text because a removed position must empty them, unlike a position
    // equal to the count, which leaves the destinations untouched.
    d_string *name = strdup_d_string("stale");
    d_string *value = strdup_d_string("stale");
    EXPECT_EQ(get_at_at_val(name, value, map, 0), 0);   // ... but holds nothing
    EXPECT_STREQ(get_buff_d_string(name), "");
    EXPECT_STREQ(get_buff_d_string(value), "");
    EXPECT_EQ(get_attribute_at_val(map, 0), nullptr);
    EXPECT_EQ(enumerate(map), (std::vector<attribute>{{"b", "2"}}));

    // The copy must not bring the removed attribute back, neither in the enumeration nor in a
    // lookup by name.
    at_val *copy = init_at_val();
    copy_at_val(map, copy);
    EXPECT_EQ(enumerate(copy), (std::vector<attribute>{{"b", "2"}}));
    EXPECT_EQ(get_info_at_val(nullptr, "a", copy), 0);

    // Setting it again appends a new position; the old one stays empty.
    set_info_at_val(map, "a", "4");
    // Position 0 is the removed a, position 1 is b, and the new a takes position 2, hence a count
    // of 3 with two live attributes.
    EXPECT_EQ(nb_attributes_at_val(map), 3u);
    EXPECT_EQ(enumerate(map), (std::vector<attribute>{{"b", "2"}, {"a", "4"}}));
    // The destination already holds b from the first copy; b must still be listed once.
    copy_at_val(map, copy);
    EXPECT_EQ(enumerate(copy), (std::vector<attribute>{{"b", "2"}, {"a", "4"}}));
    free_d_string(name);
    free_d_string(value);
    rm_at_val(copy, 0);
    rm_at_val(map, 0);
}

TEST(AtVal, CopyEmptiesTheDestinationFirst)
{
    at_val *source = init_at_val();
    at_val *destination = init_at_val();
    set_info_at_val(source, "x", "1");
    set_info_at_val(destination, "old", "gone");
    // The destination holds one name the source lacks and one it shares with another value. A
    // merge would keep "old", so the single x = 1 below shows that the content was replaced as a
    // whole.
    set_info_at_val(destination, "x", "9");
    EXPECT_EQ(copy_at_val(source, destination), 1);
    EXPECT_EQ(enumerate(destination), (std::vector<attribute>{{"x", "1"}}));
    EXPECT_EQ(value_of(destination, "old"), "<unset>");
    // Emptying the destination first would destroy the source when both are the same map, so this
    // case has to leave the content as it was.
    EXPECT_EQ(copy_at_val(source, source), 1);   // onto itself: unchanged
    EXPECT_EQ(enumerate(source), (std::vector<attribute>{{"x", "1"}}));
    rm_at_val(source, 0);
    rm_at_val(destination, 0);
}

TEST(AtVal, ClearingForgetsEveryAttribute)
{
    at_val *map = init_at_val();
    for (int i = 0; i < 50; i++)
        set_info_at_val(map, ("name" + std::to_string(i)).c_str(), std::to_string(i).c_str());
    clear_at_val(map);
    EXPECT_EQ(nb_attributes_at_val(map), 0u);
    EXPECT_EQ(value_of(map, "name3"), "<unset>");
    // A cleared map can be filled again, and the new name is then the sole attribute that
    // enumeration shows.
    set_info_at_val(map, "n", "v");
    EXPECT_EQ(enumerate(map), (std::vector<attribute>{{"n", "v"}}));
    rm_at_val(map, 0);
}

TEST(AtVal, ReleaseLooksAtTheOwnerFirst)
{
    at_val *map = init_at_val();
    set_info_at_val(map, "k", "v");
    // The fields are set by hand to stand for a map that belongs to owner 6 and is held twice.
    map->owner = 6;
    map->count = 2;
    rm_at_val(map, 0);   // another owner: nothing
    EXPECT_EQ(map->count, 2u);
    // The matching owner lowers the count from 2 to 1 and the map stays allocated, which is why
    // its count may still be read on the next line.
    rm_at_val(map, 6);
    EXPECT_EQ(map->count, 1u);
    rm_at_val(map, 6);   // frees the map with its vectors (the leak check sees them)
}

TEST(AtVal, MapInsideARegionGoesWithTheRegion)
{
    plmr *region = init_plmr(4096);
    at_val *map = plmr_init_at_val(region);
    ASSERT_NE(map, nullptr);
    for (int i = 0; i < 100; i++)
        set_info_at_val(map, ("option" + std::to_string(i)).c_str(), "value");
    EXPECT_EQ(value_of(map, "option42"), "value");
    rm_at_val(map, 0);   // left to the region
    // The map was allocated in the region, so it must not be touched after this call.
    free_plmr(region);
}

// ---------------------------------------------------------------------------------------
// Stream format

at_val *sample_map()
{
    // Leaves four positions: prefix, port, an attribute with an empty value, and the removed gone.
    // The second setting of port replaces 8080 by 9090 without a new position. The stream tests
    // thus meet an empty value, a replaced one and a removal together; the caller releases the
    // map.
    at_val *map = init_at_val();
    set_info_at_val(map, "prefix", "/tmp/index");
    set_info_at_val(map, "port", "8080");
    set_info_at_val(map, "empty", "");
    set_info_at_val(map, "gone", "x");
    remove_attribute_at_val(map, "gone");
    set_info_at_val(map, "port", "9090");
    return map;
}

TEST(AtVal, StreamRoundTripKeepsPositionsValuesAndRemovals)
{
    at_val *map = sample_map();
    at_val *back = read_bytes(stream_bytes(map));
    ASSERT_NE(back, nullptr);
    // The count compares all four positions, the removed one included, while the enumeration below
    // compares the three live attributes.
    EXPECT_EQ(nb_attributes_at_val(back), nb_attributes_at_val(map));
    EXPECT_EQ(enumerate(back), enumerate(map));
    EXPECT_EQ(value_of(back, "port"), "9090");
    EXPECT_EQ(value_of(back, "empty"), "");
    EXPECT_EQ(value_of(back, "gone"), "<unset>");
    // A map read back starts with count and owner 0, so a single rm_at_val(back, 0) releases it.
    EXPECT_EQ(back->count, 0u);
    EXPECT_EQ(back->owner, 0);
    rm_at_val(back, 0);
    rm_at_val(map, 0);
}

TEST(AtVal, SaveAndLoadUseNamedFilesAndStayQuietWhenTheyCannotOpen)
{
    at_val *map = sample_map();
    qv_test::ScratchDir dir;
    const std::string saved = dir.at("map");
    const char *path = saved.c_str();
    EXPECT_EQ(save_at_val(map, path), 1);
    at_val *back = load_at_val(path);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(enumerate(back), enumerate(map));
    rm_at_val(back, 0);

    // Recording starts after the successful round trip. For a path that cannot be opened, the
    // return value is the sole signal: 0 or null, with no error reported.
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(save_at_val(map, "/nonexistent-dir/at_val"), 0);
    EXPECT_EQ(load_at_val("/nonexistent-dir/at_val"), nullptr);
    EXPECT_EQ(errors.count(), 0u);
    rm_at_val(map, 0);
}

TEST(AtVal, EveryTruncationOfAStreamIsReported)
{
    at_val *map = sample_map();
    const std::string bytes = stream_bytes(map);
    for (size_t length = 0; length < bytes.size(); length++) {
        SCOPED_TRACE(length);
        qv_test::ErrorRecorder errors;
        at_val *back = read_bytes(bytes.substr(0, length));
        if (back == nullptr) {
            // Returning null is not enough for a cut stream; at least one error must have been
            // reported as well.
            EXPECT_GE(errors.count(), 1u);
            continue;
        }
        // The index may stop before its id-mapping flag, which then reads as absent:
        // everything is there.
        EXPECT_EQ(length, bytes.size() - 4);
        EXPECT_EQ(enumerate(back), enumerate(map));
        rm_at_val(back, 0);
    }
    rm_at_val(map, 0);
}

TEST(AtVal, AllocationFailuresWhileReadingLeakNothing)
{
    at_val *map = sample_map();
    const std::string bytes = stream_bytes(map);
    // Fails the first allocation, then the second, and so on, and stops at the first round in
    // which the reading finished before reaching the failing one.
    for (uint64_t nth = 1;; nth++) {
        SCOPED_TRACE(nth);
        at_val *back = nullptr;
        bool failed = false;
        {
            // The inner scope ends the recording and the forced failure before the maps are
            // compared, because enumerate allocates too. The `failed` answer must be taken before
            // `fail` goes out of scope.
            qv_test::ErrorRecorder errors;
            qv_test::FailNthAllocation fail(nth);
            back = read_bytes(bytes);
            failed = fail.failed();
        }
        // A reading may survive a failed allocation, but then the map has to be complete, not
        // shortened.
        if (back != nullptr) {
            EXPECT_EQ(enumerate(back), enumerate(map));
            rm_at_val(back, 0);
        }
        if (!failed)
            break;
    }
    rm_at_val(map, 0);
}

TEST(AtVal, IndexThatContradictsTheNamesIsCorrupt)
{
    at_val *map = sample_map();
    const std::string good = stream_bytes(map);
    rm_at_val(map, 0);
    struct corrupt_case {
        const char *name;
        int32_t count;
    };
    // The count word (offset 4): fewer positions than the index leads to, more than the names.
    const corrupt_case cases[] = {{"count below the index", 2}, {"count above the names", 50}, {"negative count", -1}};
    for (const corrupt_case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = good;
        // The sample has four positions, so 2 is too few for the index, 50 is more than there are
        // names, and -1 is no count at all. Each case alters its own copy of the good stream.
        write_int32_at(bytes, 4, c.count);
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(read_bytes(bytes), nullptr);
        // Exactly one error is expected, so a corrupt stream must not set off a series of
        // follow-up reports.
        ASSERT_EQ(errors.count(), 1u);
        EXPECT_TRUE(errors.any_starts_with("Corrupt attribute/value map")) << errors.last();
    }
}

// ---------------------------------------------------------------------------------------
// at_val_set

std::string name_at(const at_val_set *store, uint32_t node, uint32_t position, int *result)
{
    // The initial text shows whether a failing call empties the buffer:
    // MissingPositionGivesNoNameNotAnotherNodes expects "" back, not "stale".
    d_string *out = strdup_d_string("stale");
    *result = get_at_at_val_set(out, node, position, store);
    std::string name = get_buff_d_string(out);
    // The length kept by the d_string must agree with its text, also when the call gave no name.
    EXPECT_EQ(last_c_d_string(out), name.size());
    free_d_string(out);
    return name;
}

TEST(AtValSet, NodesListTheirNamesNewestFirstAndOnce)
{
    at_val_set *store = init_at_val_set();
    set_info_at_val_set(store, 7, "x", "1");
    // Setting the same name on the same node replaces the value and adds no second entry to the
    // node's list.
    set_info_at_val_set(store, 7, "x", "2");
    EXPECT_EQ(nb_at_at_val_set(7, store), 1u);
    set_info_at_val_set(store, 7, "y", "3");
    set_info_at_val_set(store, 8, "x", "other node");
    EXPECT_EQ(nb_at_at_val_set(7, store), 2u);
    EXPECT_EQ(nb_at_at_val_set(8, store), 1u);
    EXPECT_EQ(nb_at_at_val_set(99, store), 0u);
    int result = 0;
    // The newest name comes first: y was set after x, so it takes position 0 and x moves to
    // position 1.
    EXPECT_EQ(name_at(store, 7, 0, &result), "y");
    EXPECT_EQ(result, 1);
    EXPECT_EQ(name_at(store, 7, 1, &result), "x");
    EXPECT_EQ(result, 1);

    d_string *value = init_d_string(10);
    EXPECT_EQ(get_info_at_val_set(value, 7, "x", store), 1);
    EXPECT_STREQ(get_buff_d_string(value), "2");
    EXPECT_EQ(get_info_at_val_set(value, 8, "x", store), 1);
    EXPECT_STREQ(get_buff_d_string(value), "other node");
    EXPECT_EQ(get_info_at_val_set(value, 8, "y", store), 0);
    free_d_string(value);
    rm_at_val_set(store, 0);
}

TEST(AtValSet, MissingPositionGivesNoNameNotAnotherNodes)
{
    at_val_set *store = init_at_val_set();
    set_info_at_val_set(store, 1, "first", "a");
    set_info_at_val_set(store, 1, "second", "b");
    set_info_at_val_set(store, 2, "third", "c");
    struct missing_case {
        uint32_t node;
        uint32_t position;
    };
    // Positions past a node's list, and nodes never seen, at positions that exist elsewhere.
    const missing_case cases[] = {{2, 1}, {2, 2}, {1, 2}, {99, 0}, {99, 1}};
    for (const missing_case &c : cases) {
        SCOPED_TRACE(testing::Message() << "node " << c.node << " position " << c.position);
        // Starts at 1 so that a call that left the result unset would fail the check below.
        int result = 1;
        EXPECT_EQ(name_at(store, c.node, c.position, &result), "");
        EXPECT_EQ(result, 0);
    }
    rm_at_val_set(store, 0);
}

TEST(AtValSet, RemovalUnindexesThePairOnly)
{
    at_val_set *store = init_at_val_set();
    set_info_at_val_set(store, 7, "x", "1");
    set_info_at_val_set(store, 8, "x", "2");
    EXPECT_EQ(remove_attribute_at_val_set(store, 7, "x"), 1);
    EXPECT_EQ(remove_attribute_at_val_set(store, 7, "x"), 0);
    EXPECT_EQ(get_info_at_val_set(nullptr, 7, "x", store), 0);
    // Node 8 has the same name, and removing the pair of node 7 must leave it in place.
    EXPECT_EQ(get_info_at_val_set(nullptr, 8, "x", store), 1);
    EXPECT_EQ(nb_at_at_val_set(7, store), 1u);   // the name list keeps it
    rm_at_val_set(store, 0);
}

TEST(AtValSet, NumericAndNumberedTextAttributes)
{
    at_val_set *store = init_at_val_set();
    EXPECT_EQ(get_num_info_at_val_set(7, 3, store), QV_NONE);
    EXPECT_EQ(get_num_string_info_at_val_set(nullptr, 7, 3, store), 0);
    EXPECT_EQ(set_num_info_at_val_set(store, 7, 3, 42), 1);
    // The value comes back as an unsigned 32-bit number, so -1 is read as 4294967295.
    set_num_info_at_val_set(store, 7, 4, -1);
    set_num_info_at_val_set(store, 3, 7, 5);   // the pair reversed is another key
    set_num_info_at_val_set(store, 7, 3, 43);
    EXPECT_EQ(get_num_info_at_val_set(7, 3, store), 43u);
    EXPECT_EQ(get_num_info_at_val_set(7, 4, store), static_cast<uint32_t>(-1));
    EXPECT_EQ(get_num_info_at_val_set(3, 7, store), 5u);
    EXPECT_EQ(get_num_info_at_val_set(8, 3, store), QV_NONE);

    EXPECT_EQ(set_num_string_info_at_val_set(store, 7, 3, "text"), 1);
    d_string *out = init_d_string(10);
    EXPECT_EQ(get_num_string_info_at_val_set(out, 7, 3, store), 1);
    EXPECT_STREQ(get_buff_d_string(out), "text");
    // Numbers and numbered texts are kept apart: the pair (7, 4) holds a number but no text, so
    // the text lookup answers 0.
    EXPECT_EQ(get_num_string_info_at_val_set(out, 7, 4, store), 0);
    free_d_string(out);
    rm_at_val_set(store, 0);
}

TEST(AtValSet, ClearingForgetsEveryKindOfAttribute)
{
    at_val_set *store = init_at_val_set();
    // Gives thirty nodes one attribute of each kind, since clearing has to empty the named, the
    // numeric and the numbered text attributes alike.
    for (uint32_t node = 0; node < 30; node++) {
        set_info_at_val_set(store, node, "name", "value");
        set_num_info_at_val_set(store, node, 1, 10);
        set_num_string_info_at_val_set(store, node, 2, "t");
    }
    clear_at_val_set(store);
    EXPECT_EQ(store->nb_entries, 0u);
    EXPECT_EQ(nb_at_at_val_set(5, store), 0u);
    EXPECT_EQ(get_info_at_val_set(nullptr, 5, "name", store), 0);
    EXPECT_EQ(get_num_info_at_val_set(5, 1, store), QV_NONE);
    EXPECT_EQ(get_num_string_info_at_val_set(nullptr, 5, 2, store), 0);
    set_info_at_val_set(store, 5, "again", "v");
    int result = 0;
    EXPECT_EQ(name_at(store, 5, 0, &result), "again");
    rm_at_val_set(store, 0);
}

TEST(AtValSet, ReleaseLooksAtTheOwnerFirst)
{
    at_val_set *store = init_at_val_set();
    set_info_at_val_set(store, 1, "n", "v");
    set_num_info_at_val_set(store, 1, 1, 1);
    set_num_string_info_at_val_set(store, 1, 1, "t");
    store->owner = 3;
    rm_at_val_set(store, 0);   // another owner: nothing
    // One attribute of each kind was set, yet nb_entries is 1: it counts the named one and not the
    // other two.
    EXPECT_EQ(store->nb_entries, 1u);
    rm_at_val_set(store, 3);   // frees every part (the leak check sees them)
}

}  // namespace
