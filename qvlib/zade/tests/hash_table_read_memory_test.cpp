// A stream of a few dozen bytes may announce tens of millions of buckets for one key. Reading
// it must not cost that much memory: a string table, whose keys cannot be placed again, is
// refused; an integer table is read into buckets for the keys it holds. Measured as the
// growth of resident memory while the read is alive, for every way in (file, pipe, memory,
// an embedding stream).
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <unistd.h>

#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "zade/g_hash_string.h"
#include "zade/hash_long.h"
#include "zade/hash_string.h"
#include "zade/hash_string_io.h"

namespace {

constexpr int32_t MARK = static_cast<int32_t>(QV_NONE);
constexpr uint32_t BIG_BUCKETS = 40000003;            // 320 MB of bucket heads
constexpr uint64_t ALLOWED_GROWTH = uint64_t{48} << 20;  // a small part of it

// Resident bytes of this process now (not the peak).
uint64_t resident_bytes()
{
    FILE *statm = fopen("/proc/self/statm", "r");
    unsigned long long size = 0, resident = 0;
    const int read = statm != nullptr ? fscanf(statm, "%llu %llu", &size, &resident) : 0;
    if (statm != nullptr)
        fclose(statm);
    return read == 2 ? resident * static_cast<uint64_t>(sysconf(_SC_PAGESIZE)) : 0;
}

std::string words(std::initializer_list<int32_t> values)
{
    std::string bytes;
    for (int32_t v : values)
        bytes += qv_test::le32(v);
    return bytes;
}

// One key, "ab" -> 7, in the last bucket; no id mapping.
std::string hash_string_stream()
{
    return words({HASH_STRING_FILE_TYPE, HASH_STRING_VERSION, 1, static_cast<int32_t>(BIG_BUCKETS),
                  static_cast<int32_t>(BIG_BUCKETS - 1), 2}) +
           "ab" + words({7, MARK, MARK, 0});
}

std::string hash_long_stream()
{
    return words({HASH_LONG_FILE_TYPE, HASH_LONG_VERSION, 1, static_cast<int32_t>(BIG_BUCKETS), 5, 42, 9, MARK, MARK});
}

bool check_hash_string(hash_string *table)
{
    EXPECT_EQ(table, nullptr);
    return table == nullptr;
}

bool check_hash_long(hash_long *table)
{
    if (table == nullptr)
        return false;
    EXPECT_LT(get_size_tab_hash_long(table), 64u);
    EXPECT_EQ(nb_elt_hash_long(table), 1u);
    EXPECT_EQ(get_info_hash_long(42, table), 9u);
    return true;
}

// Runs read under a resident-memory measurement taken while its table is still alive.
template <class Read, class Check, class Free>
bool measured(uint64_t *growth, Read read, Check check, Free release)
{
    const uint64_t before = resident_bytes();
    auto *table = read();
    const uint64_t after = resident_bytes();
    *growth = after > before ? after - before : 0;
    const bool ok = check(table);
    release(table);
    return ok;
}

TEST(HashTableReadMemory, AHugeBucketCountInATinyStreamCostsLittleMemory)
{
    const std::string hs = hash_string_stream();
    const std::string hl = hash_long_stream();
    ASSERT_LT(hs.size(), 64u);
    ASSERT_LT(hl.size(), 64u);
    const std::string g = words({G_HASH_STRING_FILE_TYPE, HASH_STRING_FILE_TYPE}) + hs + words({0});

    auto from_file = [](const std::string &bytes, auto read) {
        return [&bytes, read]() {
            FILE *file = qv_test::stream_of(bytes);
            auto *table = read(file);
            fclose(file);
            return table;
        };
    };
    auto from_pipe = [](const std::string &bytes, auto read) {
        return [&bytes, read]() {
            FILE *file = qv_test::pipe_of(bytes);
            auto *table = read(file);
            fclose(file);
            return table;
        };
    };
    auto free_hs = [](hash_string *t) { free_hash_string(t); };
    auto free_hl = [](hash_long *t) { free_hash_long(t); };

    struct Run {
        const char *name;
        std::function<bool(uint64_t *)> run;
    };
    const Run runs[] = {
        {"hash_string from a file",
         [&](uint64_t *growth) { return measured(growth, from_file(hs, read_hash_string), check_hash_string, free_hs); }},
        {"hash_string from a pipe",
         [&](uint64_t *growth) { return measured(growth, from_pipe(hs, read_hash_string), check_hash_string, free_hs); }},
        {"hash_string from memory",
         [&](uint64_t *growth) {
             return measured(
                 growth,
                 [&]() {
                     const auto *at = reinterpret_cast<const unsigned char *>(hs.data());
                     return mem_read_hash_string(&at, at + hs.size());
                 },
                 check_hash_string, free_hs);
         }},
        {"hash_long from a file",
         [&](uint64_t *growth) { return measured(growth, from_file(hl, read_hash_long), check_hash_long, free_hl); }},
        {"hash_long from memory",
         [&](uint64_t *growth) {
             return measured(
                 growth,
                 [&]() {
                     const auto *at = reinterpret_cast<const unsigned char *>(hl.data());
                     return mem_read_hash_long(&at, at + hl.size());
                 },
                 check_hash_long, free_hl);
         }},
        {"g_hash_string from a file",
         [&](uint64_t *growth) {
             return measured(
                 growth, from_file(g, read_g_hash_string),
                 [](g_hash_string *t) { return t == nullptr; },
                 [](g_hash_string *t) { rm_g_hash_string(t, 0); });
         }},
    };
    qv_test::ErrorRecorder errors;
    for (const Run &r : runs) {
        SCOPED_TRACE(r.name);
        uint64_t growth = 0;
        EXPECT_TRUE(r.run(&growth));
        EXPECT_LT(growth, ALLOWED_GROWTH) << growth / (1 << 20) << " MB became resident";
    }
    EXPECT_TRUE(errors.any_starts_with("Incorrect file type: bucket count 40000003 for 1 keys"));
}

}  // namespace
