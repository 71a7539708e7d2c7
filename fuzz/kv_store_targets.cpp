// Readers of the mapped files: the B+ tree's keys file (over an empty value store), the
// key/value store, the object store (data and offsets files from one input) and the table
// store. Each input is written to files in a scratch folder, opened and worked on with every
// operation; a damaged file may raise, never fault or loop. Seeds come from the stores' own
// writers.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <ftw.h>
#include <unistd.h>

#include "fuzz_support.h"
#include "qvstd/d_tabs.h"
#include "zade/bplustree.h"
#include "zade/mapped_stores.h"

using qv_fuzz::SeedSink;

namespace {

// A fresh folder under the temporary directory, removed with its content at the end.
class ScratchFolder {
  public:
    // On failure path_ stays empty, which is what ok() reports and what keeps the destructor from
    // removing anything.
    ScratchFolder()
    {
        // An empty TMPDIR counts as unset; taken as it is, it would put the folder directly under
        // the root.
        const char *tmp = getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/qvkvXXXXXX";
        // mkdtemp replaces the six X in place, so pattern holds the real name only after a
        // successful call.
        if (mkdtemp(pattern.data()) != nullptr)
            path_ = pattern;
    }
    ~ScratchFolder()
    {
        // FTW_DEPTH visits the files before the folder, since remove() fails on a folder that
        // still has content. FTW_PHYS keeps the walk from following symbolic links out of the
        // folder.
        if (!path_.empty())
            nftw(path_.c_str(), [](const char *p, const struct stat *, int, FTW *) { return remove(p); }, 8,
                 FTW_DEPTH | FTW_PHYS);
    }
    // A copy would hold the same path, and the first destructor to run would delete the folder
    // under the other.
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;
    bool ok() const { return !path_.empty(); }
    std::string at(const char *name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// A failed open sets the stream's fail state, so the one test at the end covers both open and
// write. Size 0 leaves an empty file and returns true.
bool put(const std::string &path, const uint8_t *data, size_t size)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
    return static_cast<bool>(out);
}

// A file that can't be opened gives an empty string, the same as an empty file.
std::string whole(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The bytes are in the machine's own order, which is also how split_objdb copies them back.
std::string word(uint64_t v) { return std::string(reinterpret_cast<const char *>(&v), 8); }

// The object store's input: the data file's length as 8 bytes, the data file, the offsets.
bool split_objdb(const uint8_t *data, size_t size, const std::string &name)
{
    if (size < 8)
        return false;
    uint64_t n;
    memcpy(&n, data, 8);
    // The stored length is clamped to what follows it, so every input of 8 bytes or more can be
    // split. With size 20 and a stored length of 100, n becomes 12: the data file gets all 12
    // bytes and the offsets file is empty.
    n = n > size - 8 ? size - 8 : n;
    return put(name + ".data", data + 8, n) && put(name + ".offsets", data + 8 + n, size - 8 - n);
}

// Lookups, both walks and the validation come before the first change, so they meet the tree as
// the file gave it. The caller keeps the tree; just the engine and the output table belong to this
// function.
void work_bplustree(bplustree *tree)
{
    bplustree_engine *engine = init_bplustree_engine();
    dsz_tab *out = init_dsz_tab(1);
    // The bplustree seeds store multiples of 3, so in a large one every third lookup hits (0, 87,
    // 174) and the others miss.
    for (uint64_t k = 0; k < 600; k += 29)
        get_bplustree(out, tree, k, engine);
    bplustree_key_iterator it{nullptr, 0};
    // The step limit ends a walk whose leaves link back in a circle. The largest seed has 600
    // keys, so an undamaged seed is still walked to its end.
    int steps = 0;
    for (first_key_bplustree(tree, &it); it.leaf != nullptr && steps < 3000; steps++)
        next_key_bplustree(tree, &it);
    steps = 0;
    for (last_key_bplustree(tree, &it); it.leaf != nullptr && steps < 3000; steps++)
        previous_key_bplustree(tree, &it);
    // The verdict is dropped on purpose: the changes below run on a tree whatever validation says
    // of it.
    validate_bplustree(tree);
    uint64_t key = 0, value = 0;
    for (uint64_t k = 0; k < 300; k++) {
        const uint64_t v[2] = {k, k + 1};
        // 7 and 611 share no factor, so the 300 keys are distinct but arrive out of order: k = 87
        // gives 609 and k = 88 gives 5. Each add passes two values.
        add_bplustree(tree, k * 7 % 611, v, 2, engine);
    }
    for (uint64_t k = 0; k < 600; k += 5)
        remove_key_bplustree(tree, k, engine);
    for (int i = 0; i < 20; i++) {
        pop_first_key_value_bplustree(tree, &key, &value, engine);
        pop_last_key_value_bplustree(tree, &key, &value, engine);
    }
    free_dsz_tab(out);
    free_bplustree_engine(engine);
}

void work_kvdb(kvdb *db)
{
    for (uint64_t i = 0; i < 80; i++) {
        // Keys repeat after 50 rounds, so k0 to k29 come round twice. In round 21 k21 is added,
        // set and removed; round 71 adds it again and leaves it.
        const std::string key = "k" + std::to_string(i % 50);
        uint64_t v = 0;
        // The lookup precedes the add, so in the first 50 rounds it asks for what the file itself
        // held under that key.
        get_kvdb(db, key.data(), key.size(), 0, &v);
        add_kvdb(db, key.data(), key.size(), i);
        if (i % 3 == 0)
            set_kvdb(db, key.data(), key.size(), i);
        if (i % 7 == 0)
            remove_kvdb(db, key.data(), key.size());
    }
}

void work_objdb(objdb *db)
{
    static const char record[80] = "a record";
    for (uint64_t i = 0; i < 80; i++) {
        uint64_t length = 0;
        get_objdb(db, i % 40, &length);
        // Lengths run from 1 to 70, within the 80 bytes of record. Each id is written twice with
        // another length: id 5 grows from 6 to 46 bytes, while id 30 shrinks from 31 to 1.
        set_objdb(db, i % 40, record, 1 + i % 70);
        if (i % 5 == 0)
            delete_objdb(db, i / 3);
    }
}

}   // namespace

// ---------------------------------------------------------------- bplustree
QV_FUZZ_TARGET(bplustree)
{
    ScratchFolder dir;
    if (!dir.ok() || !put(dir.at("t.keys"), data, size))
        return 0;
    bplustree *tree = init_bplustree();
    // The store is opened by its base name, without the ".keys" that the input file carries.
    if (open_bplustree(tree, dir.at("t").c_str(), 0) == 0)
        work_bplustree(tree);
    // This also runs after a failed open, so closing has to cope with a tree that never opened.
    close_bplustree(tree);
    free_bplustree(tree);
    return 0;
}

QV_FUZZ_SEEDS(bplustree)
{
    for (uint64_t keys : {0, 5, 300, 600}) {
        ScratchFolder dir;
        bplustree *tree = init_bplustree();
        bplustree_engine *engine = init_bplustree_engine();
        if (dir.ok() && open_bplustree(tree, dir.at("t").c_str(), 1) == 0) {
            // Spacing the keys by 3 leaves gaps, so the target's later adds fall between stored
            // keys as well as on them.
            for (uint64_t k = 0; k < keys; k++)
                add_bplustree(tree, k * 3, &k, 1, engine);
            close_bplustree(tree);
            // The file is read after the close, so that whatever the store writes on closing is in
            // the seed.
            sink.add(whole(dir.at("t.keys")));
        }
        free_bplustree(tree);
        free_bplustree_engine(engine);
    }
}

// ---------------------------------------------------------------- kvdb
QV_FUZZ_TARGET(kvdb)
{
    ScratchFolder dir;
    if (!dir.ok() || !put(dir.at("kv"), data, size))
        return 0;
    kvdb *db = init_kvdb(4);
    if (open_kvdb(db, dir.at("kv").c_str(), 0) == 0)
        work_kvdb(db);
    close_kvdb(db);
    free_kvdb(db);
    return 0;
}

QV_FUZZ_SEEDS(kvdb)
{
    for (uint64_t keys : {0, 3, 40}) {
        ScratchFolder dir;
        kvdb *db = init_kvdb(4);
        if (dir.ok() && open_kvdb(db, dir.at("kv").c_str(), 1) == 0) {
            for (uint64_t i = 0; i < keys; i++) {
                const std::string key = "k" + std::to_string(i);
                // Keys get one, two or three adds in turn: k0 one, k1 two, k2 three, k3 one again.
                for (uint64_t j = 0; j <= i % 3; j++)
                    add_kvdb(db, key.data(), key.size(), j);
            }
            close_kvdb(db);
            sink.add(whole(dir.at("kv")));
        }
        free_kvdb(db);
    }
}

// ---------------------------------------------------------------- objdb
QV_FUZZ_TARGET(objdb)
{
    ScratchFolder dir;
    if (!dir.ok() || !split_objdb(data, size, dir.at("obj")))
        return 0;
    objdb *db = init_objdb();
    if (open_objdb(db, dir.at("obj").c_str(), 0) == 0)
        work_objdb(db);
    close_objdb(db);
    free_objdb(db);
    return 0;
}

QV_FUZZ_SEEDS(objdb)
{
    for (uint64_t records : {0, 4, 30}) {
        ScratchFolder dir;
        objdb *db = init_objdb();
        if (dir.ok() && open_objdb(db, dir.at("obj").c_str(), 1) == 0) {
            for (uint64_t i = 0; i < records; i++) {
                const std::string record(1 + i * 5, static_cast<char>('a' + i % 26));
                set_objdb(db, i * 2, record.data(), record.size());
            }
            // Leaves a seed with a deleted record among live ones; with 0 records it deletes an id
            // that was never set.
            delete_objdb(db, 2);
            close_objdb(db);
            const std::string data = whole(dir.at("obj.data"));
            // The length word comes first so that split_objdb cuts exactly between the two files.
            sink.add(word(data.size()) + data + whole(dir.at("obj.offsets")));
        }
        free_objdb(db);
    }
}

// ---------------------------------------------------------------- tabdb
QV_FUZZ_TARGET(tabdb)
{
    ScratchFolder dir;
    if (!dir.ok() || !put(dir.at("tab"), data, size))
        return 0;
    tabdb *db = init_tabdb(3);
    if (open_tabdb(db, dir.at("tab").c_str(), 0) == 0) {
        // The column cycles through the 3 that init_tabdb was given. Clearing waits until after
        // the loop, as it would otherwise empty the table before the reads.
        for (uint64_t r = 0; r < 30; r++) {
            get_tabdb(db, r, r % 3);
            set_tabdb(db, r * 2, r % 3, r);
        }
        clear_tabdb(db);
    }
    close_tabdb(db);
    free_tabdb(db);
    return 0;
}

QV_FUZZ_SEEDS(tabdb)
{
    ScratchFolder dir;
    tabdb *db = init_tabdb(3);
    if (dir.ok() && open_tabdb(db, dir.at("tab").c_str(), 1) == 0) {
        set_tabdb(db, 4, 2, 9);
        close_tabdb(db);
        sink.add(whole(dir.at("tab")));
    }
    free_tabdb(db);
}
