// Throughput of the B+ tree (inserts and point look-ups of 64-bit keys) and of the mapped
// stores (kvdb puts and gets of text keys, objdb puts and gets of small records), each next
// to the same work on SQLite: one table with a primary key in a file, filled and read inside
// one transaction. Both sides write to files in the same temporary folder.
#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <ftw.h>
#include <unistd.h>

#include "bench_support.h"
#include "qvstd/d_tabs.h"
#include "zade/bplustree.h"
#include "zade/mapped_stores.h"

namespace {

// Each workload runs once on our store and once on SQLite with keys from the same seeds, so the
// two sides of a pair see the same keys in the same order. The insert and put runs open, fill and
// close a store inside the timed loop, while the look-up runs fill it once beforehand and time one
// probe per iteration. Every run keeps its files in its own Folder. kCount becomes the "/100000"
// suffix of the benchmark names that main spells out as literals, so the two have to change
// together.
constexpr int64_t kCount = 100000;

// Owns one temporary directory for the length of a benchmark. It is declared before any store, and
// since locals are destroyed in reverse order, a sqlite_table has closed its file before the
// directory is deleted.
class Folder {
  public:
    Folder()
    {
        // An empty TMPDIR counts as unset, otherwise the pattern would start at the root
        // directory.
        const char *tmp = getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/qvkvbenchXXXXXX";
        // mkdtemp replaces the X characters in place, hence the writable data(). path_ is set only
        // on success, and the destructor takes an empty path_ to mean there is nothing to delete.
        if (mkdtemp(pattern.data()) != nullptr)
            path_ = pattern;
    }
    ~Folder()
    {
        // FTW_DEPTH visits the contents before their directory, so remove() finds each directory
        // already empty. FTW_PHYS keeps the walk from following symbolic links out of the folder.
        if (!path_.empty())
            nftw(path_.c_str(), [](const char *p, const struct stat *, int, FTW *) { return remove(p); }, 8,
                 FTW_DEPTH | FTW_PHYS);
    }
    std::string at(const char *name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// The set of keys depends on n alone; the seed only changes their order. Two calls with the same n
// and different seeds therefore give a fill order and a probe order in which every probe hits.
std::vector<uint64_t> shuffled_keys(int64_t n, uint64_t seed)
{
    std::vector<uint64_t> keys(static_cast<size_t>(n));
    // Multiplying by a constant spreads the keys out but keeps them distinct: 0, 2654435761,
    // 5308871522 and so on. size_t makes the product 64-bit here, and for 100000 keys the largest
    // is about 2.65e14, which also fits SQLite's signed integers. The objdb runs divide by the
    // same constant to get i back.
    for (size_t i = 0; i < keys.size(); i++)
        keys[i] = i * 2654435761u;
    std::shuffle(keys.begin(), keys.end(), std::mt19937_64(seed));
    return keys;
}

std::vector<std::string> text_keys(int64_t n)
{
    std::vector<std::string> keys;
    // The seed is fixed, so each call with the same n returns the same list. The site number runs
    // from 0 to 976 (key 2654435761 falls on site 36), which gives many keys a common beginning,
    // while the full number at the end keeps them distinct.
    for (uint64_t k : shuffled_keys(n, 2))
        keys.push_back("http://site" + std::to_string(k % 977) + ".example/page/" + std::to_string(k));
    return keys;
}

// ---------------------------------------------------------------- SQLite side

struct sqlite_table {
    sqlite3 *db = nullptr;
    // Both statements are compiled once and then reused through bind, step and reset, so SQL
    // parsing is not paid for on each operation.
    sqlite3_stmt *insert = nullptr;
    sqlite3_stmt *select = nullptr;

    // key_type decides the layout: "INTEGER" PRIMARY KEY makes k the rowid itself, while "BLOB"
    // gives the table a separate index on k. The column v has no declared type, so it keeps
    // whatever is bound, a blob or an integer.
    sqlite_table(const std::string &path, const char *key_type)
    {
        // The insert and put loops reuse one path for every iteration. Without this the second
        // pass would find table t already there and overwrite old rows instead of filling an empty
        // table.
        remove(path.c_str());
        sqlite3_open(path.c_str(), &db);
        const std::string create = std::string("CREATE TABLE t(k ") + key_type + " PRIMARY KEY, v)";
        sqlite3_exec(db, create.c_str(), nullptr, nullptr, nullptr);
        // The transaction stays open until the destructor commits it. Without it SQLite would
        // commit after every single insert. The statements below can only be prepared once the
        // table exists.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO t(k, v) VALUES(?, ?)", -1, &insert, nullptr);
        sqlite3_prepare_v2(db, "SELECT v FROM t WHERE k = ?", -1, &select, nullptr);
    }
    ~sqlite_table()
    {
        // The statements go first, because sqlite3_close refuses to close a connection that still
        // has unfinalized ones. Where the table lives inside the timed loop, this commit and close
        // are part of the measured time.
        sqlite3_finalize(insert);
        sqlite3_finalize(select);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    void put(uint64_t key, const void *value, int length)
    {
        sqlite3_bind_int64(insert, 1, static_cast<sqlite3_int64>(key));
        // SQLITE_STATIC makes SQLite keep the pointer without copying, so value has to stay valid
        // until the step below is done. The binding survives the reset, but the next put rebinds
        // both parameters before stepping.
        sqlite3_bind_blob(insert, 2, value, length, SQLITE_STATIC);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    void put(const std::string &key, uint64_t value)
    {
        // The key is bound as a blob, and the matching get must do the same: SQLite never treats a
        // text value and a blob as equal, even with identical bytes.
        sqlite3_bind_blob(insert, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        sqlite3_bind_int64(insert, 2, static_cast<sqlite3_int64>(value));
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    int64_t get(uint64_t key)
    {
        sqlite3_bind_int64(select, 1, static_cast<sqlite3_int64>(key));
        // Returns the length plus one, so that an empty value (1) differs from a missing key (0);
        // an 8-byte value gives 9. The column has to be read before the reset, which discards the
        // current row.
        const int64_t found = sqlite3_step(select) == SQLITE_ROW ? sqlite3_column_bytes(select, 0) + 1 : 0;
        sqlite3_reset(select);
        return found;
    }
    int64_t get(const std::string &key)
    {
        sqlite3_bind_blob(select, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        // -1 marks a missing key. It cannot be confused with a stored value, as the benchmarks
        // store positions from 0 upwards.
        const int64_t found = sqlite3_step(select) == SQLITE_ROW ? sqlite3_column_int64(select, 0) : -1;
        sqlite3_reset(select);
        return found;
    }
};

// ---------------------------------------------------------------- B+ tree

void BM_BPlusTreeInsert(benchmark::State &state)
{
    Folder folder;
    const std::vector<uint64_t> keys = shuffled_keys(state.range(0), 1);
    // The engine is created once outside the timed loop and handed to every insert, while the tree
    // itself is built anew in each pass.
    bplustree_engine *engine = init_bplustree_engine();
    for (auto _ : state) {
        bplustree *tree = init_bplustree();
        open_bplustree(tree, folder.at("t").c_str(), 1);
        for (size_t i = 0; i < keys.size(); i++) {
            const uint64_t value = i;
            add_bplustree(tree, keys[i], &value, 1, engine);
        }
        // Closing is timed too, as the counterpart of the commit and close in the sqlite_table
        // destructor.
        close_bplustree(tree);
        free_bplustree(tree);
    }
    free_bplustree_engine(engine);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BPlusTreeInsert)->Arg(kCount)->Unit(benchmark::kMillisecond);

void BM_SqliteIntegerInsert(benchmark::State &state)
{
    Folder folder;
    const std::vector<uint64_t> keys = shuffled_keys(state.range(0), 1);
    for (auto _ : state) {
        // Scoped to the loop body, so each pass times creating the table, filling it, committing
        // and closing.
        sqlite_table table(folder.at("t.sqlite"), "INTEGER");
        for (size_t i = 0; i < keys.size(); i++) {
            const uint64_t value = i;
            table.put(keys[i], &value, 8);
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SqliteIntegerInsert)->Arg(kCount)->Unit(benchmark::kMillisecond);

void BM_BPlusTreeGet(benchmark::State &state)
{
    Folder folder;
    // Seeds 1 and 9 order the same keys differently, so every probe finds its key but not in
    // insertion order.
    const std::vector<uint64_t> keys = shuffled_keys(state.range(0), 1), probes = shuffled_keys(state.range(0), 9);
    bplustree_engine *engine = init_bplustree_engine();
    bplustree *tree = init_bplustree();
    open_bplustree(tree, folder.at("t").c_str(), 1);
    for (size_t i = 0; i < keys.size(); i++) {
        const uint64_t value = i;
        add_bplustree(tree, keys[i], &value, 1, engine);
    }
    dsz_tab *out = init_dsz_tab(1);
    size_t i = 0;
    // One look-up per iteration. The index wraps to 0 after the last probe, because the library
    // may run far more iterations than there are keys; items processed is therefore the plain
    // iteration count.
    for (auto _ : state) {
        benchmark::DoNotOptimize(get_bplustree(out, tree, probes[i], engine));
        if (++i == probes.size())
            i = 0;
    }
    free_dsz_tab(out);
    close_bplustree(tree);
    free_bplustree(tree);
    free_bplustree_engine(engine);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BPlusTreeGet)->Arg(kCount);

void BM_SqliteIntegerGet(benchmark::State &state)
{
    Folder folder;
    const std::vector<uint64_t> keys = shuffled_keys(state.range(0), 1), probes = shuffled_keys(state.range(0), 9);
    // Filled before timing starts. The look-ups run inside the still open transaction, so no
    // per-query transaction cost is measured.
    sqlite_table table(folder.at("t.sqlite"), "INTEGER");
    for (size_t i = 0; i < keys.size(); i++) {
        const uint64_t value = i;
        table.put(keys[i], &value, 8);
    }
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(table.get(probes[i]));
        if (++i == probes.size())
            i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SqliteIntegerGet)->Arg(kCount);

// ---------------------------------------------------------------- kvdb

void BM_KvdbPut(benchmark::State &state)
{
    Folder folder;
    const std::vector<std::string> keys = text_keys(state.range(0));
    for (auto _ : state) {
        kvdb *db = init_kvdb(1024);
        open_kvdb(db, folder.at("kv").c_str(), 1);
        for (size_t i = 0; i < keys.size(); i++)
            set_kvdb(db, keys[i].data(), keys[i].size(), i);
        close_kvdb(db);
        free_kvdb(db);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_KvdbPut)->Arg(kCount)->Unit(benchmark::kMillisecond);

void BM_SqliteTextPut(benchmark::State &state)
{
    Folder folder;
    const std::vector<std::string> keys = text_keys(state.range(0));
    for (auto _ : state) {
        // "BLOB" matches the way the string overload of put binds its key.
        sqlite_table table(folder.at("kv.sqlite"), "BLOB");
        for (size_t i = 0; i < keys.size(); i++)
            table.put(keys[i], i);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SqliteTextPut)->Arg(kCount)->Unit(benchmark::kMillisecond);

void BM_KvdbGet(benchmark::State &state)
{
    Folder folder;
    const std::vector<std::string> keys = text_keys(state.range(0));
    std::vector<std::string> probes = keys;
    // The probes are a reshuffled copy of the keys, so every look-up hits.
    std::shuffle(probes.begin(), probes.end(), std::mt19937_64(4));
    kvdb *db = init_kvdb(1024);
    open_kvdb(db, folder.at("kv").c_str(), 1);
    for (size_t i = 0; i < keys.size(); i++)
        set_kvdb(db, keys[i].data(), keys[i].size(), i);
    size_t i = 0;
    for (auto _ : state) {
        uint64_t v = 0;
        benchmark::DoNotOptimize(get_kvdb(db, probes[i].data(), probes[i].size(), 0, &v));
        if (++i == probes.size())
            i = 0;
    }
    close_kvdb(db);
    free_kvdb(db);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_KvdbGet)->Arg(kCount);

void BM_SqliteTextGet(benchmark::State &state)
{
    Folder folder;
    const std::vector<std::string> keys = text_keys(state.range(0));
    std::vector<std::string> probes = keys;
    std::shuffle(probes.begin(), probes.end(), std::mt19937_64(4));
    sqlite_table table(folder.at("kv.sqlite"), "BLOB");
    for (size_t i = 0; i < keys.size(); i++)
        table.put(keys[i], i);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(table.get(probes[i]));
        if (++i == probes.size())
            i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SqliteTextGet)->Arg(kCount);

// ---------------------------------------------------------------- objdb

const char kRecord[48] = "a record of about the size of a URL entry";

void BM_ObjdbPut(benchmark::State &state)
{
    Folder folder;
    const std::vector<uint64_t> order = shuffled_keys(state.range(0), 5);
    for (auto _ : state) {
        objdb *db = init_objdb();
        open_objdb(db, folder.at("obj").c_str(), 1);
        // The division undoes the multiplication in shuffled_keys and leaves the dense numbers 0
        // to 99999 in shuffled order: 5308871522 becomes 2. sizeof kRecord stores all 48 bytes,
        // including the zeros after the text.
        for (uint64_t k : order)
            set_objdb(db, k / 2654435761u, kRecord, sizeof kRecord);
        close_objdb(db);
        free_objdb(db);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ObjdbPut)->Arg(kCount)->Unit(benchmark::kMillisecond);

void BM_SqliteRecordPut(benchmark::State &state)
{
    Folder folder;
    const std::vector<uint64_t> order = shuffled_keys(state.range(0), 5);
    for (auto _ : state) {
        sqlite_table table(folder.at("obj.sqlite"), "INTEGER");
        for (uint64_t k : order)
            table.put(k / 2654435761u, kRecord, sizeof kRecord);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SqliteRecordPut)->Arg(kCount)->Unit(benchmark::kMillisecond);

void BM_ObjdbGet(benchmark::State &state)
{
    Folder folder;
    const std::vector<uint64_t> order = shuffled_keys(state.range(0), 5), probes = shuffled_keys(state.range(0), 6);
    objdb *db = init_objdb();
    open_objdb(db, folder.at("obj").c_str(), 1);
    for (uint64_t k : order)
        set_objdb(db, k / 2654435761u, kRecord, sizeof kRecord);
    size_t i = 0;
    for (auto _ : state) {
        uint64_t length = 0;
        benchmark::DoNotOptimize(get_objdb(db, probes[i] / 2654435761u, &length));
        // The length is kept alive as well as the result, so the compiler cannot treat that output
        // as unused.
        benchmark::DoNotOptimize(length);
        if (++i == probes.size())
            i = 0;
    }
    close_objdb(db);
    free_objdb(db);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ObjdbGet)->Arg(kCount);

void BM_SqliteRecordGet(benchmark::State &state)
{
    Folder folder;
    const std::vector<uint64_t> order = shuffled_keys(state.range(0), 5), probes = shuffled_keys(state.range(0), 6);
    sqlite_table table(folder.at("obj.sqlite"), "INTEGER");
    for (uint64_t k : order)
        table.put(k / 2654435761u, kRecord, sizeof kRecord);
    size_t i = 0;
    for (auto _ : state) {
        // Goes through the integer overload of get, which yields 49 for each 48-byte record.
        benchmark::DoNotOptimize(table.get(probes[i] / 2654435761u));
        if (++i == probes.size())
            i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SqliteRecordGet)->Arg(kCount);

}   // namespace

// Each row holds a label, our benchmark and then its SQLite counterpart. The names have to match
// the registered function name plus its argument exactly.
int main(int argc, char **argv)
{
    return qv_bench::run_with_ratios(
        argc, argv, "Time of SQLite / time of ours for the same work (above 1: ours is faster):",
        {{"B+ tree inserts, 100000 keys", "BM_BPlusTreeInsert/100000", "BM_SqliteIntegerInsert/100000"},
         {"B+ tree point look-ups", "BM_BPlusTreeGet/100000", "BM_SqliteIntegerGet/100000"},
         {"kvdb puts, 100000 text keys", "BM_KvdbPut/100000", "BM_SqliteTextPut/100000"},
         {"kvdb gets", "BM_KvdbGet/100000", "BM_SqliteTextGet/100000"},
         {"objdb puts, 100000 records", "BM_ObjdbPut/100000", "BM_SqliteRecordPut/100000"},
         {"objdb gets", "BM_ObjdbGet/100000", "BM_SqliteRecordGet/100000"}});
}
