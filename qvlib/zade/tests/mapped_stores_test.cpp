// Tests of the mapped stores: the size classes and table levels of kvdb, record blocks and
// index growth of objdb, row growth of tabdb, offsets that survive growth moving the
// mapping, a store written here and read by a second process, and damaged files, which must
// end in an error naming the file and never in a fault.
#include "zade/mapped_stores.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "qvtest/qv_test_support.h"

namespace {

uint64_t word_at(const void *map, uint64_t offset)
{
    uint64_t v;
    memcpy(&v, static_cast<const char *>(map) + offset, 8);
    return v;
}

void write_word(const std::string &path, uint64_t offset, uint64_t value)
{
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(offset));
    f.write(reinterpret_cast<const char *>(&value), 8);
}

uint64_t file_length(const std::string &path) { return qv_test::bytes_of_file(path).size(); }

// Runs check in a forked child; true when it exited 0.
template <class Check> bool in_second_process(Check check)
{
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0)
        _exit(check() ? 0 : 1);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// ---------------------------------------------------------------- kvdb

struct open_kvdb_file {
    qv_test::ScratchDir dir;
    std::string path = dir.at("kv");
    kvdb *db;

    explicit open_kvdb_file(uint64_t buckets = 4) : db(init_kvdb(buckets))
    {
        EXPECT_EQ(open_kvdb(db, path.c_str(), 1), 0);
    }
    ~open_kvdb_file()
    {
        close_kvdb(db);
        free_kvdb(db);
    }
    uint64_t header(uint64_t offset) const { return word_at(db->map, offset); }
    uint64_t tables() const { return header(520); }
    uint64_t entries(uint64_t table) const { return header(528 + 24 * table + 8); }
    uint64_t buckets(uint64_t table) const { return header(528 + 24 * table + 16); }
    uint64_t free_head(unsigned c) const { return header(8 + 8 * c); }
    uint64_t count(const std::string &key, uint64_t i = 0, uint64_t *out = nullptr) const
    {
        uint64_t ignored = 0;
        return get_kvdb(db, key.data(), key.size(), i, out != nullptr ? out : &ignored);
    }
};

TEST(Kvdb, NewFileHasOneTableOfTheGivenBuckets)
{
    open_kvdb_file kv(4);
    EXPECT_EQ(file_length(kv.path), 2064u + 32);
    EXPECT_EQ(kv.header(0), 2064u + 32);
    EXPECT_EQ(kv.tables(), 1u);
    EXPECT_EQ(kv.header(528), 2064u);
    EXPECT_EQ(kv.buckets(0), 4u);
}

TEST(Kvdb, TablesAreAddedWhenEveryTableIsHalfFull)
{
    open_kvdb_file kv(4);
    const char *keys[] = {"k1", "k2", "k3", "k4", "k5"};
    for (int i = 0; i < 2; i++)
        set_kvdb(kv.db, keys[i], 2, i);
    EXPECT_EQ(kv.tables(), 1u);
    set_kvdb(kv.db, keys[2], 2, 2);
    ASSERT_EQ(kv.tables(), 2u);
    EXPECT_EQ(kv.buckets(1), 8u);
    EXPECT_EQ(kv.entries(1), 1u);
    set_kvdb(kv.db, keys[3], 2, 3);
    set_kvdb(kv.db, keys[4], 2, 4);
    EXPECT_EQ(kv.tables(), 2u) << "table 1 holds 2 of 8 when the fifth key comes";
    EXPECT_EQ(kv.entries(1), 3u);
    for (uint64_t i = 0; i < 5; i++) {
        uint64_t v = 99;
        EXPECT_EQ(kv.count(keys[i], 0, &v), 1u);
        EXPECT_EQ(v, i);
    }
}

TEST(Kvdb, AddedValuesMoveToLargerBlocksInOrder)
{
    open_kvdb_file kv(4);
    const std::string key = "0123456789";
    const uint64_t top = kv.header(0);
    add_kvdb(kv.db, key.data(), key.size(), 11);    // 50 bytes: a 64-byte block
    EXPECT_EQ(kv.header(0), top + 64);
    add_kvdb(kv.db, key.data(), key.size(), 22);    // 58: still fits
    EXPECT_EQ(kv.header(0), top + 64);
    add_kvdb(kv.db, key.data(), key.size(), 33);    // 66: a 128-byte block, the 64 freed
    EXPECT_EQ(kv.header(0), top + 64 + 128);
    EXPECT_EQ(kv.free_head(6), top);
    uint64_t v = 0;
    ASSERT_EQ(kv.count(key, 2, &v), 3u);
    EXPECT_EQ(v, 33u);
    kv.count(key, 0, &v);
    EXPECT_EQ(v, 11u);
    kv.count(key, 1, &v);
    EXPECT_EQ(v, 22u);
    v = 77;
    EXPECT_EQ(kv.count(key, 3, &v), 3u);
    EXPECT_EQ(v, 77u) << "i equal to the count leaves out alone";

    set_kvdb(kv.db, key.data(), key.size(), 44);    // back to one value: the 128 block freed
    EXPECT_EQ(kv.free_head(7), top + 64);
    EXPECT_EQ(kv.free_head(6), 0u) << "the new entry took the free 64-byte block";
    ASSERT_EQ(kv.count(key, 0, &v), 1u);
    EXPECT_EQ(v, 44u);
}

TEST(Kvdb, KeysDifferByEveryByteAndLength)
{
    open_kvdb_file kv(4);
    const std::string keys[] = {"ab", "abc", std::string("ab\0", 3), "", "b"};
    for (uint64_t i = 0; i < 5; i++)
        add_kvdb(kv.db, keys[i].data(), keys[i].size(), i);
    for (uint64_t i = 0; i < 5; i++) {
        uint64_t v = 99;
        EXPECT_EQ(kv.count(keys[i], 0, &v), 1u) << i;
        EXPECT_EQ(v, i);
    }
    remove_kvdb(kv.db, "ab", 2);
    remove_kvdb(kv.db, "zz", 2);    // absent: nothing
    EXPECT_EQ(kv.count("ab"), 0u);
    EXPECT_EQ(kv.count("abc"), 1u);
    EXPECT_EQ(kv.count(keys[2]), 1u);
}

// Enough keys to grow and remap many times, against a reference kept here; then a second
// process reopens the file and finds every value.
TEST(Kvdb, GrowthKeepsEveryEntryAndASecondProcessReadsThem)
{
    open_kvdb_file kv(2);
    std::vector<std::pair<std::string, std::vector<uint64_t>>> ref;
    for (uint64_t i = 0; i < 3000; i++) {
        ref.push_back({"key" + std::to_string(i * 7919), {}});
        for (uint64_t j = 0; j <= i % 5; j++) {
            add_kvdb(kv.db, ref.back().first.data(), ref.back().first.size(), i * 10 + j);
            ref.back().second.push_back(i * 10 + j);
        }
    }
    for (uint64_t i = 0; i < ref.size(); i += 3) {
        remove_kvdb(kv.db, ref[i].first.data(), ref[i].first.size());
        ref[i].second.clear();
    }
    EXPECT_GT(kv.tables(), 5u);
    auto agrees = [&](kvdb *db) {
        for (const auto &[key, values] : ref) {
            uint64_t v = 0;
            if (get_kvdb(db, key.data(), key.size(), 0, &v) != values.size())
                return false;
            for (uint64_t j = 0; j < values.size(); j++)
                if (get_kvdb(db, key.data(), key.size(), j, &v) == 0 || v != values[j])
                    return false;
        }
        return true;
    };
    EXPECT_TRUE(agrees(kv.db));
    EXPECT_TRUE(in_second_process([&] {
        kvdb *other = init_kvdb(2);
        const bool ok = open_kvdb(other, kv.path.c_str(), 0) == 0 && agrees(other);
        close_kvdb(other);
        free_kvdb(other);
        return ok;
    }));
    const std::string copy = kv.dir.at("copy");
    EXPECT_EQ(copy_kvdb(kv.db, kv.path.c_str(), copy.c_str()), 0);
    EXPECT_EQ(qv_test::bytes_of_file(copy), qv_test::bytes_of_file(kv.path));
    EXPECT_TRUE(agrees(kv.db));
    clear_kvdb(kv.db);
    EXPECT_EQ(file_length(kv.path), 2064u + 16);
    EXPECT_EQ(kv.count(ref[1].first), 0u);
}

TEST(Kvdb, DisplayPrintsKeyThenValues)
{
    open_kvdb_file kv(1);
    add_kvdb(kv.db, "cat", 3, 1);
    add_kvdb(kv.db, "cat", 3, 22);
    testing::internal::CaptureStdout();
    display_kvdb(kv.db);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "cat,1.22\n");
}

// ---------------------------------------------------------------- objdb

struct open_objdb_files {
    qv_test::ScratchDir dir;
    std::string name = dir.at("obj");
    objdb *db = init_objdb();

    open_objdb_files() { EXPECT_EQ(open_objdb(db, name.c_str(), 1), 0); }
    ~open_objdb_files()
    {
        close_objdb(db);
        free_objdb(db);
    }
    std::string get(uint64_t index)
    {
        uint64_t length = 99;
        const auto *p = static_cast<const char *>(get_objdb(db, index, &length));
        return p == nullptr ? (length == 0 ? "<none>" : "<bad>") : std::string(p, length);
    }
    uint64_t slot(uint64_t index) const { return word_at(db->offsets_map, 8 * index); }
    void set(uint64_t index, const std::string &record) { set_objdb(db, index, record.data(), record.size()); }
};

TEST(Objdb, NewStoreAndIndexGrowth)
{
    open_objdb_files o;
    EXPECT_EQ(file_length(o.name + ".data"), 529u);
    EXPECT_EQ(file_length(o.name + ".offsets"), 8u);
    EXPECT_EQ(word_at(o.db->data_map, 0), 1u);
    EXPECT_EQ(word_at(o.db->data_map, 8), 528u);
    o.set(5, "five");
    EXPECT_EQ(file_length(o.name + ".offsets"), 80u);
    EXPECT_EQ(word_at(o.db->data_map, 0), 10u);
    EXPECT_EQ(o.get(3), "<none>");
    EXPECT_EQ(o.get(5), "five");
    EXPECT_EQ(o.get(10), "<none>") << "beyond the capacity";
    set_objdb(o.db, 6, nullptr, 4);
    set_objdb(o.db, 6, "x", 0);
    EXPECT_EQ(o.get(6), "<none>");
}

TEST(Objdb, RecordsMoveBetweenClassesAndFreedBlocksAreReused)
{
    open_objdb_files o;
    o.set(0, std::string(10, 'a'));    // 18 bytes: a 32-byte block
    const uint64_t small = o.slot(0);
    o.set(0, std::string(30, 'b'));    // 38: a 64-byte block
    EXPECT_NE(o.slot(0), small);
    EXPECT_EQ(o.get(0), std::string(30, 'b'));
    o.set(0, std::string(40, 'c'));    // same class: in place
    EXPECT_EQ(o.get(0), std::string(40, 'c'));
    o.set(1, std::string(24, 'd'));    // 32 bytes: the freed block
    EXPECT_EQ(o.slot(1), small);
    delete_objdb(o.db, 1);
    EXPECT_EQ(o.get(1), "<none>");
    delete_objdb(o.db, 1);
    delete_objdb(o.db, 1000);
    o.set(2, std::string(20, 'e'));
    EXPECT_EQ(o.slot(2), small);
    testing::internal::CaptureStdout();
    display_objdb(o.db);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "0," + std::string(40, 'c') + "\n2," + std::string(20, 'e') + "\n");
}

TEST(Objdb, GrowthKeepsRecordsAndASecondProcessReadsThem)
{
    open_objdb_files o;
    std::mt19937_64 random(3);
    std::vector<std::string> ref(2000);
    for (int step = 0; step < 6000; step++) {
        const uint64_t index = random() % ref.size();
        if (random() % 5 == 0) {
            delete_objdb(o.db, index);
            ref[index].clear();
        } else {
            ref[index] = std::string(1 + random() % 300, static_cast<char>('a' + step % 26));
            o.set(index, ref[index]);
        }
    }
    auto agrees = [&](objdb *db) {
        for (uint64_t i = 0; i < ref.size(); i++) {
            uint64_t length = 0;
            const auto *p = static_cast<const char *>(get_objdb(db, i, &length));
            if ((p == nullptr ? std::string() : std::string(p, length)) != ref[i])
                return false;
        }
        return true;
    };
    EXPECT_TRUE(agrees(o.db));
    EXPECT_TRUE(in_second_process([&] {
        objdb *other = init_objdb();
        const bool ok = open_objdb(other, o.name.c_str(), 0) == 0 && agrees(other);
        close_objdb(other);
        free_objdb(other);
        return ok;
    }));
    const std::string copy = o.dir.at("copy");
    EXPECT_EQ(copy_objdb(o.db, o.name.c_str(), copy.c_str()), 0);
    EXPECT_EQ(qv_test::bytes_of_file(copy + ".data"), qv_test::bytes_of_file(o.name + ".data"));
    EXPECT_TRUE(agrees(o.db));
    clear_objdb(o.db);
    EXPECT_EQ(o.get(1), "<none>");
    EXPECT_EQ(word_at(o.db->data_map, 8), 528u);
}

// ---------------------------------------------------------------- tabdb

TEST(Tabdb, RowsGrowToTwiceTheRowPlusOne)
{
    qv_test::ScratchDir dir;
    const std::string path = dir.at("tab");
    EXPECT_EQ(init_tabdb(0), nullptr);
    tabdb *db = init_tabdb(3);
    ASSERT_EQ(open_tabdb(db, path.c_str(), 1), 0);
    EXPECT_EQ(file_length(path), 16u);
    set_tabdb(db, 0, 2, 7);
    EXPECT_EQ(file_length(path), 40u);
    EXPECT_EQ(word_at(db->map, 8), 1u);
    set_tabdb(db, 5, 1, 9);
    EXPECT_EQ(word_at(db->map, 8), 11u);
    EXPECT_EQ(get_tabdb(db, 0, 2), 7u);
    EXPECT_EQ(get_tabdb(db, 5, 1), 9u);
    EXPECT_EQ(get_tabdb(db, 20, 0), 0u);
    uint64_t *row = get_row_tabdb(db, 2);
    ASSERT_NE(row, nullptr);
    row[0] = 5;
    EXPECT_EQ(get_tabdb(db, 2, 0), 5u);
    {
        qv_test::ErrorRecorder errors;
        set_tabdb(db, 0, 3, 1);    // past the columns: refused
        EXPECT_EQ(errors.count(), 1u);
    }
    EXPECT_TRUE(in_second_process([&] {
        tabdb *other = init_tabdb(3);
        const bool ok = open_tabdb(other, path.c_str(), 0) == 0 && get_tabdb(other, 5, 1) == 9;
        close_tabdb(other);
        free_tabdb(other);
        return ok;
    }));
    clear_tabdb(db);
    EXPECT_EQ(get_tabdb(db, 5, 1), 0u);
    set_tabdb(db, 0, 0, (uint64_t{1} << 32) + 4);
    set_tabdb(db, 0, 1, 3);
    testing::internal::CaptureStdout();
    display_tabdb(db);
    const std::string shown = testing::internal::GetCapturedStdout();
    EXPECT_EQ(shown.substr(0, 7), "4 3 0 \n");
    close_tabdb(db);
    free_tabdb(db);
}

// ---------------------------------------------------------------- damaged files

struct damage {
    const char *what;
    const char *file;    // suffix of the damaged file
    uint64_t offset;     // word written, or the length set when UINT64_MAX
    uint64_t value;
};

const damage kKvdbOpenDamages[] = {
    {"cut inside the header", "", UINT64_MAX, 100},
    {"top past the end", "", 0, 1u << 30},
    {"no table", "", 520, 0},
    {"65 tables", "", 520, 65},
    {"bucket array past the end", "", 528, 1u << 30},
    {"no bucket", "", 544, 0},
    {"buckets past the end", "", 544, 1u << 30},
};

const damage kObjdbOpenDamages[] = {
    {"data cut inside the header", ".data", UINT64_MAX, 100},
    {"capacity past the offsets", ".data", 0, 1000},
    {"capacity 0", ".data", 0, 0},
    {"top past the end", ".data", 8, 1u << 30},
    {"top inside the header", ".data", 8, 8},
};

const damage kTabdbOpenDamages[] = {
    {"cut inside the header", "", UINT64_MAX, 8},
    {"other column count", "", 0, 4},
    {"rows past the end", "", 8, 1000},
    {"rows overflowing", "", 8, UINT64_MAX / 2},
};

void damage_file(const std::string &path, const damage &d)
{
    if (d.offset == UINT64_MAX)
        ASSERT_EQ(truncate(path.c_str(), d.value), 0);
    else
        write_word(path, d.offset, d.value);
}

TEST(MappedStores, OpenRefusesDamagedHeadersNamingTheFile)
{
    for (const damage &d : kKvdbOpenDamages) {
        SCOPED_TRACE(d.what);
        qv_test::ScratchDir dir;
        const std::string path = dir.at("kv");
        kvdb *db = init_kvdb(4);
        ASSERT_EQ(open_kvdb(db, path.c_str(), 1), 0);
        add_kvdb(db, "a", 1, 1);
        close_kvdb(db);
        damage_file(path, d);
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(open_kvdb(db, path.c_str(), 0), -1);
        EXPECT_TRUE(errors.any_contains(path)) << errors.last();
        EXPECT_EQ(get_kvdb(db, "a", 1, 0, nullptr), 0u);
        close_kvdb(db);
        free_kvdb(db);
    }
    for (const damage &d : kObjdbOpenDamages) {
        SCOPED_TRACE(d.what);
        qv_test::ScratchDir dir;
        const std::string name = dir.at("obj");
        objdb *db = init_objdb();
        ASSERT_EQ(open_objdb(db, name.c_str(), 1), 0);
        set_objdb(db, 3, "abc", 3);
        close_objdb(db);
        damage_file(name + d.file, d);
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(open_objdb(db, name.c_str(), 0), -1);
        EXPECT_TRUE(errors.any_contains(name)) << errors.last();
        EXPECT_EQ(get_objdb(db, 3, nullptr), nullptr);
        close_objdb(db);
        free_objdb(db);
    }
    for (const damage &d : kTabdbOpenDamages) {
        SCOPED_TRACE(d.what);
        qv_test::ScratchDir dir;
        const std::string path = dir.at("tab");
        tabdb *db = init_tabdb(3);
        ASSERT_EQ(open_tabdb(db, path.c_str(), 1), 0);
        set_tabdb(db, 4, 0, 1);
        close_tabdb(db);
        damage_file(path, d);
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(open_tabdb(db, path.c_str(), 0), -1);
        EXPECT_TRUE(errors.any_contains(path)) << errors.last();
        close_tabdb(db);
        free_tabdb(db);
    }
}

TEST(MappedStores, DamagedLinksRaiseErrorsNamingTheFile)
{
    qv_test::ScratchDir dir;
    {
        const std::string path = dir.at("kv");
        kvdb *db = init_kvdb(8);
        ASSERT_EQ(open_kvdb(db, path.c_str(), 1), 0);
        add_kvdb(db, "a", 1, 1);    // "a" and "i" share bucket 1, "i" first
        add_kvdb(db, "i", 1, 1);
        const uint64_t first = word_at(db->map, 2064 + 8);
        close_kvdb(db);
        // The chain of bucket 1 made to loop on its first entry, then to leave the file.
        for (uint64_t link : {first, uint64_t{1} << 40}) {
            write_word(path, first + 8, link);
            qv_test::ErrorRecorder errors;
            ASSERT_EQ(open_kvdb(db, path.c_str(), 0), 0);
            get_kvdb(db, "0", 1, 0, nullptr);    // below every key: walks the whole chain
            add_kvdb(db, "c", 1, 1);
            testing::internal::CaptureStdout();
            display_kvdb(db);
            testing::internal::GetCapturedStdout();
            EXPECT_TRUE(errors.any_contains(path)) << errors.last();
            close_kvdb(db);
        }
        free_kvdb(db);
    }
    {
        const std::string name = dir.at("obj");
        objdb *db = init_objdb();
        ASSERT_EQ(open_objdb(db, name.c_str(), 1), 0);
        set_objdb(db, 1, "abc", 3);
        set_objdb(db, 2, "def", 3);
        delete_objdb(db, 2);
        close_objdb(db);
        write_word(name + ".offsets", 8, 1u << 30);           // record 1 past the end
        write_word(name + ".data", 16 + 8 * 4, 1u << 30);     // free list of class 4 past the end
        qv_test::ErrorRecorder errors;
        ASSERT_EQ(open_objdb(db, name.c_str(), 0), 0);
        EXPECT_EQ(get_objdb(db, 1, nullptr), nullptr);
        EXPECT_EQ(errors.count(), 1u);
        set_objdb(db, 3, "ghi", 3);
        EXPECT_EQ(get_objdb(db, 3, nullptr), nullptr);
        delete_objdb(db, 1);
        set_objdb(db, 1, "jkl", 3);
        EXPECT_TRUE(errors.any_contains(name)) << errors.last();
        close_objdb(db);
        free_objdb(db);
    }
}

// Random words of valid files overwritten: every operation still ends.
TEST(MappedStores, RandomlyDamagedFilesNeverFault)
{
    qv_test::ScratchDir dir;
    std::mt19937_64 random(5);
    const std::string kv_path = dir.at("kv"), obj_name = dir.at("obj");
    for (int round = 0; round < 80; round++) {
        kvdb *kv = init_kvdb(4);
        objdb *obj = init_objdb();
        ASSERT_EQ(open_kvdb(kv, kv_path.c_str(), 1), 0);
        ASSERT_EQ(open_objdb(obj, obj_name.c_str(), 1), 0);
        for (uint64_t i = 0; i < 40; i++) {
            const std::string key = "k" + std::to_string(i);
            add_kvdb(kv, key.data(), key.size(), i);
            set_objdb(obj, i, key.data(), key.size());
        }
        close_kvdb(kv);
        close_objdb(obj);
        for (const std::string &path : {kv_path, obj_name + ".data", obj_name + ".offsets"}) {
            const uint64_t words = file_length(path) / 8;
            for (int i = 0; i < 1 + round % 4; i++) {
                const uint64_t kinds[] = {random() % 64, random(), random() % 4096, 0};
                write_word(path, 8 * (random() % words), kinds[random() % 4]);
            }
        }
        qv_test::ErrorRecorder errors;
        if (open_kvdb(kv, kv_path.c_str(), 0) == 0) {
            for (uint64_t i = 0; i < 60; i++) {
                const std::string key = "k" + std::to_string(i);
                uint64_t v = 0;
                get_kvdb(kv, key.data(), key.size(), 0, &v);
                add_kvdb(kv, key.data(), key.size(), i);
                if (i % 3 == 0)
                    set_kvdb(kv, key.data(), key.size(), i);
                if (i % 4 == 0)
                    remove_kvdb(kv, key.data(), key.size());
            }
        }
        if (open_objdb(obj, obj_name.c_str(), 0) == 0) {
            for (uint64_t i = 0; i < 60; i++) {
                uint64_t length = 0;
                get_objdb(obj, i, &length);
                static const char record[64] = "record";
                set_objdb(obj, i, record, 6 + i % 30);
                if (i % 4 == 0)
                    delete_objdb(obj, i / 2);
            }
        }
        close_kvdb(kv);
        close_objdb(obj);
        free_kvdb(kv);
        free_objdb(obj);
    }
}

TEST(MappedStores, OpenRefusesWhatIsNotARegularFile)
{
    qv_test::ScratchDir dir;
    ASSERT_EQ(mkdir(dir.at("d").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(dir.at("o.offsets").c_str(), 0700), 0);
    kvdb *kv = init_kvdb(4);
    objdb *obj = init_objdb();
    tabdb *tab = init_tabdb(2);
    EXPECT_EQ(open_kvdb(kv, dir.at("d").c_str(), 0), -1);
    EXPECT_EQ(open_objdb(obj, dir.at("o").c_str(), 0), -1);
    EXPECT_EQ(open_tabdb(tab, dir.at("d").c_str(), 0), -1);
    EXPECT_EQ(open_kvdb(kv, dir.at("missing/kv").c_str(), 0), -1);
    // Closed stores answer "absent" and take nothing.
    add_kvdb(kv, "a", 1, 1);
    EXPECT_EQ(get_kvdb(kv, "a", 1, 0, nullptr), 0u);
    set_objdb(obj, 0, "a", 1);
    EXPECT_EQ(get_objdb(obj, 0, nullptr), nullptr);
    set_tabdb(tab, 0, 0, 1);
    EXPECT_EQ(get_tabdb(tab, 0, 0), 0u);
    EXPECT_EQ(get_row_tabdb(tab, 0), nullptr);
    close_kvdb(kv);
    close_objdb(obj);
    close_tabdb(tab);
    free_kvdb(kv);
    free_objdb(obj);
    free_tabdb(tab);
}

TEST(MappedStores, ConstructorsGiveNullWhenMemoryRunsOut)
{
    qv_test::run_fault_loop([] { return init_kvdb(4); }, [](kvdb *db) { free_kvdb(db); });
    qv_test::run_fault_loop([] { return init_objdb(); }, [](objdb *db) { free_objdb(db); });
    qv_test::run_fault_loop([] { return init_tabdb(2); }, [](tabdb *db) { free_tabdb(db); });
}

}   // namespace
