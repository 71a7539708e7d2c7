// ss_map: newest values win while older ones stay, the file round-trips through its path
// forms, and bad, truncated or inconsistent files are refused.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "qvtest/qv_test_support.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "zade/hash_string.h"
#include "zade/hash_string_io.h"
#include "zade/ss_map.h"

namespace {

// A unique_ptr does not call its deleter on null, so a MapPtr may hold the null of a failed load.
struct MapDeleter {
    void operator()(ss_map *m) const { free_ss_map(m); }
};
using MapPtr = std::unique_ptr<ss_map, MapDeleter>;

// Gives the value as text, or "absent:" followed by what the output string holds after a failed
// lookup.
std::string value_of(const ss_map *map, const char *key)
{
    // The preset text shows whether a failed lookup touched the output: "absent:unchanged" means
    // it did not.
    d_string *out = strdup_d_string("unchanged");
    const int found = get_ss_map(map, key, out);
    // The text is copied into a std::string here, since the buffer goes away with out.
    std::string text = found ? get_buff_d_string(out) : "absent:" + std::string(get_buff_d_string(out));
    free_d_string(out);
    return text;
}

std::string written(const ss_map *map)
{
    // A failed write is reported from inside the helper, so callers just use the bytes.
    return qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_ss_map(map, f), 1); });
}

}  // namespace

TEST(SsMap, KeySetAgainPointsAtItsNewestValue)
{
    MapPtr map(init_ss_map());
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(value_of(map.get(), "a"), "absent:unchanged");
    EXPECT_EQ(set_ss_map(map.get(), "a", "x"), 1);
    EXPECT_EQ(set_ss_map(map.get(), "a", "y"), 1);
    EXPECT_EQ(set_ss_map(map.get(), "b", ""), 1);
    EXPECT_EQ(value_of(map.get(), "a"), "y");
    // An empty value is still a found one; a missing key would read "absent:unchanged".
    EXPECT_EQ(value_of(map.get(), "b"), "");
    // Two keys but three values: setting "a" again added "y" at index 1 and left "x" at index 0.
    ASSERT_EQ(get_nb_strings_d_strings(map->values), 3u);
    EXPECT_STREQ(get_at_d_strings(nullptr, map->values, 0), "x");
    EXPECT_STREQ(get_at_d_strings(nullptr, map->values, 1), "y");
}

TEST(SsMap, RoundTripsThroughStreamsAndPaths)
{
    MapPtr map(init_ss_map());
    // Keys repeat after 200, so k5 gets v5 and later v205, while k150 keeps v150.
    for (int i = 0; i < 300; i++)
        set_ss_map(map.get(), ("k" + std::to_string(i % 200)).c_str(), ("v" + std::to_string(i)).c_str());
    const std::string bytes = written(map.get());
    // The file opens with its type and version 1, four little-endian bytes each.
    EXPECT_EQ(bytes.substr(0, 8), qv_test::le32(SS_MAP_FILE_TYPE) + qv_test::le32(1));

    qv_test::ScratchDir dir;
    const std::string path = dir.at("map.bin");
    // Saving answers 0 on success and -1 on failure, whereas write_ss_map answers 1 on success.
    ASSERT_EQ(save_ss_map(map.get(), path.c_str()), 0);
    EXPECT_EQ(qv_test::bytes_of_file(path), bytes);
    MapPtr back(load_ss_map(path.c_str()));
    ASSERT_NE(back, nullptr);
    for (int i = 0; i < 200; i++) {
        const std::string key = "k" + std::to_string(i);
        ASSERT_EQ(value_of(back.get(), key.c_str()), value_of(map.get(), key.c_str())) << key;
    }
    EXPECT_EQ(load_ss_map(dir.at("missing").c_str()), nullptr);
    EXPECT_EQ(save_ss_map(map.get(), dir.at("no/such/dir").c_str()), -1);
}

TEST(SsMap, ReportsFailingWritesAndSaves)
{
    MapPtr map(init_ss_map());
    for (int i = 0; i < 20; i++)
        set_ss_map(map.get(), ("key" + std::to_string(i)).c_str(), "value");
    // stdio may hold bytes back until the flush, so a write counts as good only if fflush succeeds
    // too.
    qv_test::run_write_failure_loop([&](FILE *f) { return write_ss_map(map.get(), f) == 1 && fflush(f) == 0; }, 200);
    qv_test::run_save_failure_loop([&](const std::string &path) { return save_ss_map(map.get(), path.c_str()) == 0; },
                                   200);
}

TEST(SsMap, RefusesBadFiles)
{
    MapPtr map(init_ss_map());
    set_ss_map(map.get(), "a", "x");
    const std::string good = written(map.get());
    {
        qv_test::ErrorRecorder errors;
        // Four bytes are replaced at a time, first the type, then the version, so the rest of the
        // file stays valid.
        EXPECT_EQ(qv_test::read_from_bytes(qv_test::le32(7) + good.substr(4), read_ss_map), nullptr);
        EXPECT_EQ(errors.last(), "Incorrect file type (7)");
        EXPECT_EQ(qv_test::read_from_bytes(good.substr(0, 4) + qv_test::le32(2) + good.substr(8), read_ss_map), nullptr);
        EXPECT_EQ(errors.last(), "Unknown version (2)");
    }
    // Tries each proper prefix, from the empty file to one byte short; the whole file would load.
    for (size_t cut = 0; cut < good.size(); cut++) {
        SCOPED_TRACE(cut);
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(qv_test::read_from_bytes(good.substr(0, cut), read_ss_map), nullptr);
        EXPECT_GE(errors.count(), 1u);
    }
    // A key pointing at a value the vector does not hold.
    hash_string *keys = init_hash_string(SS_MAP_KEYS_SIZE, 0);
    // The map holds one value, at index 0, so index 5 is out of range.
    add_elt_hash_string(keys, "a", 5);
    // The parts follow the order of the file: type, version, keys, values. Keys and values are
    // each well formed; only comparing the two shows the error.
    const std::string bad = qv_test::le32(SS_MAP_FILE_TYPE) + qv_test::le32(1) +
                            qv_test::bytes_written_by([&](FILE *f) { write_hash_string(f, keys); }) +
                            qv_test::bytes_written_by([&](FILE *f) { write_d_strings(f, map->values); });
    free_hash_string(keys);
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(qv_test::read_from_bytes(bad, read_ss_map), nullptr);
    EXPECT_EQ(errors.last(), "Corrupt string map: a key points past the values");
}
