// Tests of the B+ tree: the first split's exact shape, value sets, the free list, a
// randomized run against an in-memory multimap with validation after every step and a reopen
// at the end, a tree deep enough for internal splits and merges, and damaged keys and value
// files, which must end in an error naming the file and never in a fault.
#include "zade/bplustree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "qvstd/d_tabs.h"
#include "qvtest/qv_test_support.h"
#include "zade/mapped_stores.h"

namespace {

using reference = std::map<uint64_t, std::set<uint64_t>>;

// Header and node words, as the keys file lays them out.
constexpr uint64_t kNodeCount = 0, kRoot = 1, kFreeHead = 2, kKeyCount = 3;

// A tree open on files in a scratch directory of its own, with the engine and output table its
// operations use. The member order matters: `name` is built from `dir`, and `dir` is destroyed
// last, after the destructor has closed the tree's files.
struct open_tree {
    qv_test::ScratchDir dir;
    std::string name = dir.at("t");
    bplustree *tree = init_bplustree();
    bplustree_engine *engine = init_bplustree_engine();
    dsz_tab *out = init_dsz_tab(1);

    // The last argument is 1 here for new files and 0 in reopen() for existing ones. A constructor
    // cannot use ASSERT, which returns from the function, so a failure is recorded with EXPECT.
    open_tree() { EXPECT_EQ(open_bplustree(tree, name.c_str(), 1), 0); }
    ~open_tree()
    {
        close_bplustree(tree);
        free_bplustree(tree);
        free_bplustree_engine(engine);
        free_dsz_tab(out);
    }
    const uint64_t *header() const { return static_cast<const uint64_t *>(tree->map); }
    const uint64_t *node(uint64_t id) const
    {
        // A header of 40 bytes comes first, then nodes of 4096 bytes numbered from 1: node 1
        // starts at byte 40 and node 3 at byte 8232. Id 0 stands for no node and must not be
        // passed.
        return reinterpret_cast<const uint64_t *>(static_cast<const char *>(tree->map) + 40 + (id - 1) * 4096);
    }
    std::vector<uint64_t> values(uint64_t key)
    {
        const uint64_t n = get_bplustree(out, tree, key, engine);
        // Only the first n entries belong to this key; the table is reused from call to call.
        return std::vector<uint64_t>(out->values, out->values + n);
    }
    void add(uint64_t key, std::vector<uint64_t> v = {}) { add_bplustree(tree, key, v.data(), v.size(), engine); }
    std::vector<uint64_t> keys_forward()
    {
        std::vector<uint64_t> keys;
        bplustree_key_iterator *it = get_key_iterator_bplustree_engine(engine);
        // The end is told by the iterator's null leaf, not by the key that is returned. The
        // iterator comes from the engine and is not released here.
        for (uint64_t k = first_key_bplustree(tree, it); it->leaf != nullptr; k = next_key_bplustree(tree, it))
            keys.push_back(k);
        return keys;
    }
    std::vector<uint64_t> keys_backward()
    {
        std::vector<uint64_t> keys;
        bplustree_key_iterator *it = get_key_iterator_bplustree_engine(engine);
        for (uint64_t k = last_key_bplustree(tree, it); it->leaf != nullptr; k = previous_key_bplustree(tree, it))
            keys.insert(keys.begin(), k);
        return keys;
    }
    void reopen()
    {
        // Closes and frees the old tree object and opens a new one, so whatever is found
        // afterwards was read from the files.
        close_bplustree(tree);
        free_bplustree(tree);
        tree = init_bplustree();
        ASSERT_EQ(open_bplustree(tree, name.c_str(), 0), 0);
    }
};

TEST(BPlusTree, NewTreeAnswersAbsentEverywhere)
{
    open_tree t;
    // 4136 bytes are the 40-byte header and room for one node, although the root is still 0.
    EXPECT_EQ(qv_test::bytes_of_file(t.name + ".keys").size(), 4136u);
    bplustree_key_iterator *it = get_key_iterator_bplustree_engine(t.engine);
    EXPECT_EQ(first_key_bplustree(t.tree, it), BPT_NO_KEY);
    EXPECT_EQ(last_key_bplustree(t.tree, it), BPT_NO_KEY);
    uint64_t key = 0, value = 9;
    EXPECT_EQ(pop_first_key_value_bplustree(t.tree, &key, &value, t.engine), 0);
    // Even when there is nothing to pop, the key is overwritten: it was 0 before the call.
    EXPECT_EQ(key, BPT_NO_KEY);
    EXPECT_EQ(top_last_key_value_bplustree(t.tree, &key, &value, t.engine), 0);
    EXPECT_EQ(get_bplustree(t.out, t.tree, 5, t.engine), 0u);
    // Removing a key or a value from an empty tree must change nothing; the validation and the
    // root of 0 below confirm it.
    remove_key_bplustree(t.tree, 5, t.engine);
    uint64_t v = 1;
    remove_value_bplustree(t.tree, 5, &v, 1, t.engine);
    EXPECT_EQ(validate_bplustree(t.tree), 0);
    EXPECT_EQ(t.header()[kRoot], 0u);
}

TEST(BPlusTree, FirstSplitMakesLeavesOf127And128UnderANewRoot)
{
    open_tree t;
    for (uint64_t k = 0; k < 254; k++)
        t.add(k * 10, {k});
    // Word 1 of a node is its number of keys. A leaf takes 254 of them before it splits.
    EXPECT_EQ(t.header()[kNodeCount], 1u);
    EXPECT_EQ(t.node(t.header()[kRoot])[1], 254u);
    // Key 5 belongs between 0 and 10. The 255 keys are divided into leaves of 127 and 128, and the
    // new root above them makes three nodes.
    t.add(5, {1});    // lands in the left half
    EXPECT_EQ(t.header()[kNodeCount], 3u);
    const uint64_t *root = t.node(t.header()[kRoot]);
    // Word 0 is 0 for an internal node, and its child links start at word 257. One key separates
    // the two children.
    ASSERT_EQ(root[0], 0u);
    ASSERT_EQ(root[1], 1u);
    const uint64_t *left = t.node(root[257]), *right = t.node(root[258]);
    EXPECT_EQ(left[1], 127u);
    EXPECT_EQ(right[1], 128u);
    // The separator in the root equals the first key of the right leaf, as keys start at word 2.
    EXPECT_EQ(root[2], right[2]);
    // The leaves are chained both ways: word 511 leads to the next leaf and word 256 to the
    // previous one.
    EXPECT_EQ(left[511], root[258]);
    EXPECT_EQ(right[256], root[257]);
    EXPECT_EQ(validate_bplustree(t.tree), 0);
    EXPECT_EQ(t.values(5), std::vector<uint64_t>{1});
    EXPECT_EQ(t.values(2530), std::vector<uint64_t>{253});
}

TEST(BPlusTree, ValueSetsStaySortedWithoutRepeats)
{
    open_tree t;
    // The repeated 10 is stored once, and the second call merges its values into the set: 5 is new
    // and 20 is already there.
    t.add(7, {30, 10, 20, 10});
    t.add(7, {5, 20});
    EXPECT_EQ(t.values(7), (std::vector<uint64_t>{5, 10, 20, 30}));
    EXPECT_EQ(get_nb_values_bplustree(t.tree, 7, t.engine), 4u);

    uint64_t set_to[] = {9, 3, 9};
    // Setting replaces the set instead of adding to it, so 5, 10, 20 and 30 disappear, and the
    // repeated 9 is kept once.
    set_bplustree(t.tree, 7, set_to, 3, t.engine);
    EXPECT_EQ(t.values(7), (std::vector<uint64_t>{3, 9}));
    set_bplustree(t.tree, 7, nullptr, 0, t.engine);    // no values: nothing changes
    EXPECT_EQ(t.values(7), (std::vector<uint64_t>{3, 9}));

    uint64_t drop[] = {9, 4};
    // 9 is removed, and 4, which the key does not hold, is ignored.
    remove_value_bplustree(t.tree, 7, drop, 2, t.engine);
    EXPECT_EQ(t.values(7), std::vector<uint64_t>{3});
    remove_value_bplustree(t.tree, 7, drop, 0, t.engine);
    EXPECT_EQ(t.values(7), std::vector<uint64_t>{3});
    drop[0] = 3;
    remove_value_bplustree(t.tree, 7, drop, 1, t.engine);    // empty set: the key goes
    EXPECT_EQ(t.keys_forward(), std::vector<uint64_t>{});

    t.add(8);    // a key without values exists and has no record
    EXPECT_EQ(t.keys_forward(), std::vector<uint64_t>{8});
    EXPECT_EQ(get_nb_values_bplustree(t.tree, 8, t.engine), 0u);
    EXPECT_EQ(validate_bplustree(t.tree), 0);
    uint64_t key = 0, value = 1;
    EXPECT_EQ(top_first_key_value_bplustree(t.tree, &key, &value, t.engine), 1);
    EXPECT_EQ(key, 8u);
    // The call answers 1 with value 0 for a key without values, so the 0 here does not mean that a
    // 0 was stored.
    EXPECT_EQ(value, 0u);
}

TEST(BPlusTree, ValueOrderFollowsTheCallback)
{
    open_tree t;
    set_value_compare_callback_bplustree(
        t.tree, [](uint64_t a, uint64_t b, void *) -> int32_t { return a > b ? -1 : a < b ? 1 : 0; }, nullptr);
    // The callback puts greater values first, so popping the first value below gives 3 and popping
    // the last gives 1.
    t.add(1, {1, 3, 2});
    EXPECT_EQ(t.values(1), (std::vector<uint64_t>{3, 2, 1}));
    uint64_t key = 0, value = 0;
    EXPECT_EQ(pop_first_key_value_bplustree(t.tree, &key, &value, t.engine), 1);
    EXPECT_EQ(value, 3u);
    EXPECT_EQ(pop_last_key_value_bplustree(t.tree, &key, &value, t.engine), 1);
    EXPECT_EQ(value, 1u);
    EXPECT_EQ(t.values(1), std::vector<uint64_t>{2});
}

TEST(BPlusTree, RemovingTheOnlyKeyFreesTheLeaf)
{
    open_tree t;
    t.add(4, {1});
    const uint64_t leaf = t.header()[kRoot];
    remove_key_bplustree(t.tree, 4, t.engine);
    EXPECT_EQ(t.header()[kRoot], 0u);
    EXPECT_EQ(t.header()[kNodeCount], 0u);
    // The released node becomes the head of the free list, from which the next addition takes it.
    EXPECT_EQ(t.header()[kFreeHead], leaf);
    EXPECT_EQ(validate_bplustree(t.tree), 0);
    t.add(5, {2});    // the freed slot is taken again
    EXPECT_EQ(t.header()[kRoot], leaf);
    EXPECT_EQ(t.header()[kFreeHead], 0u);
}

std::vector<uint64_t> expected(const reference &ref, uint64_t key)
{
    // An absent key gives an empty list, which is also what the tree gives for a key without
    // values; the comparison of key lists tells the two apart.
    auto it = ref.find(key);
    return it == ref.end() ? std::vector<uint64_t>{} : std::vector<uint64_t>(it->second.begin(), it->second.end());
}

// The whole tree against the reference: keys both ways and every value set.
void expect_same(open_tree &t, const reference &ref)
{
    std::vector<uint64_t> keys;
    for (const auto &[k, v] : ref)
        keys.push_back(k);
    ASSERT_EQ(t.keys_forward(), keys);
    ASSERT_EQ(t.keys_backward(), keys);
    for (const auto &[k, v] : ref)
        ASSERT_EQ(t.values(k), std::vector<uint64_t>(v.begin(), v.end())) << "key " << k;
}

TEST(BPlusTree, RandomRunAgreesWithAReferenceMapAndSurvivesReopening)
{
    open_tree t;
    reference ref;
    // The fixed seed repeats the same sequence in each run, so a failing step number can be
    // reproduced.
    std::mt19937_64 random(35);
    // Keys from a range a few leaves wide, so that splits, borrows and merges all happen.
    auto some_values = [&] {
        // Lists have 0 to 3 values between 0 and 7, so empty lists, repeats and values already
        // present all turn up.
        std::vector<uint64_t> v(random() % 4);
        for (uint64_t &x : v)
            x = random() % 8;
        return v;
    };
    for (int step = 0; step < 6000; step++) {
        const uint64_t key = random() % 1200;
        // The first 2000 steps draw operations 0 to 2, which add or set, so the tree can grow.
        // Later steps draw from all eight, including removals and pops.
        const unsigned op = step < 2000 ? random() % 3 : random() % 8;
        std::vector<uint64_t> v = some_values();
        switch (op) {
        case 0:
        case 1:
            add_bplustree(t.tree, key, v.data(), v.size(), t.engine);
            ref[key].insert(v.begin(), v.end());
            break;
        case 2:
            set_bplustree(t.tree, key, v.data(), v.size(), t.engine);
            // A set call without values leaves an existing key as it is but creates an absent one.
            // Inserting an empty range into ref[key] models both.
            if (!ref.contains(key) || v.empty())
                ref[key].insert(v.begin(), v.end());
            else
                ref[key] = std::set<uint64_t>(v.begin(), v.end());
            break;
        case 3:
        case 4:
            remove_key_bplustree(t.tree, key, t.engine);
            ref.erase(key);
            break;
        case 5:
            remove_value_bplustree(t.tree, key, v.data(), v.size(), t.engine);
            if (ref.contains(key)) {
                for (uint64_t x : v)
                    ref[key].erase(x);
                // A key goes when its set is empty after the call, including a key that had no
                // values to begin with.
                if (ref[key].empty())
                    ref.erase(key);
            }
            break;
        default: {
            const bool last = op == 7;
            uint64_t k = 0, value = 0;
            const int had = last ? pop_last_key_value_bplustree(t.tree, &k, &value, t.engine)
                                 : pop_first_key_value_bplustree(t.tree, &k, &value, t.engine);
            ASSERT_EQ(had, ref.empty() ? 0 : 1);
            if (ref.empty()) {
                ASSERT_EQ(k, BPT_NO_KEY);
                break;
            }
            auto it = last ? std::prev(ref.end()) : ref.begin();
            ASSERT_EQ(k, it->first);
            std::set<uint64_t> &set = it->second;
            // A key without values pops as value 0. Like a key with a single value, it then leaves
            // the tree, which the reference follows below.
            ASSERT_EQ(value, set.empty() ? 0 : last ? *set.rbegin() : *set.begin());
            if (set.size() <= 1)
                ref.erase(it);
            else
                set.erase(last ? std::prev(set.end()) : set.begin());
        }
        }
        ASSERT_EQ(validate_bplustree(t.tree), 0) << "step " << step;
        ASSERT_EQ(t.values(key), expected(ref, key)) << "step " << step;
        if (step % 500 == 0)
            expect_same(t, ref);
    }
    expect_same(t, ref);
    t.reopen();
    EXPECT_EQ(validate_bplustree(t.tree), 0);
    expect_same(t, ref);
}

TEST(BPlusTree, DeepTreeSplitsAndMergesInternalNodes)
{
    open_tree t;
    // Ascending keys leave half-full leaves: enough of them fill the root and split it.
    const uint64_t n = 70000;
    // Splits leave 127 keys behind on the left while new keys go right, so 70000 keys need about
    // 551 leaves, more than the 255 child links in words 257 to 511 of one node.
    for (uint64_t k = 0; k < n; k++)
        t.add(k, {k % 3});
    ASSERT_EQ(validate_bplustree(t.tree), 0);
    const uint64_t *root = t.node(t.header()[kRoot]);
    ASSERT_EQ(root[0], 0u);
    EXPECT_EQ(t.node(root[257])[0], 0u) << "three levels";
    EXPECT_EQ(t.header()[kKeyCount], n);
    std::vector<uint64_t> order(n);
    for (uint64_t k = 0; k < n; k++)
        order[k] = k;
    // A shuffled order spreads the removals over the whole tree instead of emptying it from one
    // end.
    std::shuffle(order.begin(), order.end(), std::mt19937_64(7));
    for (uint64_t i = 0; i < n; i++) {
        remove_key_bplustree(t.tree, order[i], t.engine);
        if (i % 5000 == 0) {
            ASSERT_EQ(validate_bplustree(t.tree), 0) << i;
            // After round i, i + 1 keys are gone: at i = 5000 the header must count 64999.
            ASSERT_EQ(t.header()[kKeyCount], n - i - 1);
        }
    }
    EXPECT_EQ(validate_bplustree(t.tree), 0);
    EXPECT_EQ(t.header()[kRoot], 0u);
    EXPECT_EQ(t.header()[kNodeCount], 0u);
}

// ---------------------------------------------------------------- damaged files

void write_word(const std::string &path, uint64_t offset, uint64_t value)
{
    // Opening for both reading and writing keeps the rest of the file; writing alone would
    // truncate it.
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(offset));
    f.write(reinterpret_cast<const char *>(&value), 8);
}

void set_length(const std::string &path, uint64_t length) { ASSERT_EQ(truncate(path.c_str(), length), 0); }

// A closed tree of two levels (a root over several leaves) at dir/t.
void build_small_tree(const std::string &name, uint64_t keys = 600)
{
    bplustree *tree = init_bplustree();
    bplustree_engine *engine = init_bplustree_engine();
    ASSERT_EQ(open_bplustree(tree, name.c_str(), 1), 0);
    for (uint64_t k = 0; k < keys; k++) {
        // Key k holds the single value 2k, which later checks rely on: key 4 gives 8.
        const uint64_t v = k * 2;
        add_bplustree(tree, k, &v, 1, engine);
    }
    close_bplustree(tree);
    free_bplustree(tree);
    free_bplustree_engine(engine);
}

// One way to damage the keys file of a closed tree before it is opened again.
struct open_damage {
    const char *what;
    uint64_t offset;     // word written, or the length set when offset is UINT64_MAX
    uint64_t value;
};

// Offsets 0, 8 and 16 are the header words for the node count, the root and the free head. A
// length of 30 ends before the 40-byte header does, and 4136 + 100 ends 100 bytes into the second
// node.
const open_damage kOpenDamages[] = {
    {"cut inside the header", UINT64_MAX, 30},
    {"cut inside a node", UINT64_MAX, 4136 + 100},
    {"root past the nodes", 8, 1000},
    {"node count past the nodes", 0, 1000},
    {"free head past the nodes", 16, 1000},
};

TEST(BPlusTree, OpenRefusesADamagedHeaderNamingTheFile)
{
    for (const open_damage &d : kOpenDamages) {
        SCOPED_TRACE(d.what);
        qv_test::ScratchDir dir;
        const std::string name = dir.at("t"), keys = name + ".keys";
        build_small_tree(name);
        if (d.offset == UINT64_MAX)
            set_length(keys, d.value);
        else
            write_word(keys, d.offset, d.value);
        qv_test::ErrorRecorder errors;
        bplustree *tree = init_bplustree();
        EXPECT_EQ(open_bplustree(tree, name.c_str(), 0), -1);
        EXPECT_TRUE(errors.any_contains(keys)) << errors.last();
        // A refused opening must leave no descriptor behind, and the tree can still be closed and
        // freed as usual.
        EXPECT_EQ(tree->keys_fd, -1);
        close_bplustree(tree);
        free_bplustree(tree);
    }
}

// Every operation over the tree; nothing may fault or loop, whatever the file holds.
void exercise(bplustree *tree, bplustree_engine *engine, dsz_tab *out)
{
    // The small tree holds keys 0 to 599, so steps of 37 up to 700 look up both present and absent
    // keys.
    for (uint64_t k = 0; k < 700; k += 37) {
        get_bplustree(out, tree, k, engine);
        get_nb_values_bplustree(tree, k, engine);
    }
    bplustree_key_iterator it{nullptr, 0};
    // The limit ends the walk when damaged leaf links form a circle; an undamaged small tree has
    // 600 keys, far fewer than 2000.
    int steps = 0;
    for (first_key_bplustree(tree, &it); it.leaf != nullptr && steps < 2000; steps++)
        next_key_bplustree(tree, &it);
    steps = 0;
    for (last_key_bplustree(tree, &it); it.leaf != nullptr && steps < 2000; steps++)
        previous_key_bplustree(tree, &it);
    validate_bplustree(tree);
    uint64_t key = 0, value = 0;
    top_first_key_value_bplustree(tree, &key, &value, engine);
    // Adding 300 keys above the existing ones, then removing and popping others, takes the damaged
    // nodes through the changing operations as well as the reading ones.
    for (uint64_t k = 1000; k < 1300; k++) {
        const uint64_t v = k;
        add_bplustree(tree, k, &v, 1, engine);
    }
    for (uint64_t k = 0; k < 400; k += 3)
        remove_key_bplustree(tree, k, engine);
    for (int i = 0; i < 50; i++)
        pop_first_key_value_bplustree(tree, &key, &value, engine);
}

// One word to overwrite in the root or in its first leaf while the tree is open.
struct node_damage {
    const char *what;
    int node;            // 0: the root, 1: the root's first child (a leaf)
    uint64_t word;
    uint64_t value;      // UINT64_MAX - 1: the node's own id
    bool caught_by_validation;   // the damage shows only as a failed validation
};

// The words follow the node layout: 0 is the kind, 1 the number of keys, 257 and 258 the first two
// child links of the root, and 511 a leaf's link to the next one.
const node_damage kNodeDamages[] = {
    {"child link past the file", 0, 258, 5000, false},
    {"child link to the root itself", 0, 257, UINT64_MAX - 1, false},
    {"child link 0", 0, 258, 0, false},
    {"root kind unknown", 0, 0, 9, false},
    {"leaf holding 300 keys", 1, 1, 300, false},
    {"leaf chain looping on itself", 1, 511, UINT64_MAX - 1, true},
    {"leaf chain past the file", 1, 511, 77777, false},
    {"internal root turned leaf", 0, 0, 1, true},
};

TEST(BPlusTree, DamagedNodesRaiseErrorsNamingTheFileInsteadOfFaulting)
{
    for (const node_damage &d : kNodeDamages) {
        SCOPED_TRACE(d.what);
        qv_test::ScratchDir dir;
        const std::string name = dir.at("t"), keys = name + ".keys";
        build_small_tree(name);
        bplustree *tree = init_bplustree();
        bplustree_engine *engine = init_bplustree_engine();
        dsz_tab *out = init_dsz_tab(1);
        ASSERT_EQ(open_bplustree(tree, name.c_str(), 0), 0);
        // The damage is written through the mapping after a successful opening, so it is left to
        // the operations, not to the checks made on opening, to notice it.
        auto *h = static_cast<uint64_t *>(tree->map);
        // The same position as open_tree::node, counted in 8-byte words: node 1 starts at word 5
        // and node 2 at word 517.
        auto node_at = [&](uint64_t id) { return h + (40 + (id - 1) * 4096) / 8; };
        const uint64_t id = d.node == 0 ? h[kRoot] : node_at(h[kRoot])[257];
        node_at(id)[d.word] = d.value == UINT64_MAX - 1 ? id : d.value;
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(validate_bplustree(tree), -1);
        exercise(tree, engine, out);
        // Validation must fail for each entry, but for the marked ones the other operations may
        // finish without an error that names the file.
        if (!d.caught_by_validation) {
            EXPECT_TRUE(errors.any_contains(keys)) << errors.last();
        }
        close_bplustree(tree);
        free_bplustree(tree);
        free_bplustree_engine(engine);
        free_dsz_tab(out);
    }
}

TEST(BPlusTree, DamagedValueStoreRaisesAnErrorNamingIt)
{
    qv_test::ScratchDir dir;
    const std::string name = dir.at("t");
    build_small_tree(name, 10);
    // Key 3's record (value id 3) pointed past the end of the data file.
    write_word(name + ".values.offsets", 8 * 3, 1u << 30);
    open_tree t;
    // The fixture opened files of its own, so they are closed first and the same tree object is
    // opened on the damaged ones.
    close_bplustree(t.tree);
    ASSERT_EQ(open_bplustree(t.tree, name.c_str(), 0), 0);
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(get_bplustree(t.out, t.tree, 3, t.engine), 0u);
    EXPECT_TRUE(errors.any_contains(name + ".values")) << errors.last();
    // The damage stays limited to key 3: key 4 still gives its value 8 from the same store.
    EXPECT_EQ(t.values(4), std::vector<uint64_t>{8});
}

// Random words of a valid file overwritten with small ids, huge numbers or counts: every
// operation still ends.
TEST(BPlusTree, RandomlyDamagedFilesNeverFault)
{
    qv_test::ScratchDir dir;
    const std::string name = dir.at("t");
    std::mt19937_64 random(11);
    for (int round = 0; round < 60; round++) {
        build_small_tree(name);
        const uint64_t length = qv_test::bytes_of_file(name + ".keys").size();
        // Overwrites one to six words per round, as round % 6 runs from 0 to 5.
        for (int i = 0; i < 1 + round % 6; i++) {
            const uint64_t word = random() % (length / 8);
            const uint64_t kinds[] = {random() % 8, random(), random() % 300, 0};
            write_word(name + ".keys", 8 * word, kinds[random() % 4]);
        }
        qv_test::ErrorRecorder errors;
        bplustree *tree = init_bplustree();
        bplustree_engine *engine = init_bplustree_engine();
        dsz_tab *out = init_dsz_tab(1);
        // A damaged word may lie in the header, in which case the opening may be refused; the tree
        // is then closed and freed without being used.
        if (open_bplustree(tree, name.c_str(), 0) == 0)
            exercise(tree, engine, out);
        close_bplustree(tree);
        free_bplustree(tree);
        free_bplustree_engine(engine);
        free_dsz_tab(out);
    }
}

TEST(BPlusTree, ConstructorsGiveNullWhenMemoryRunsOut)
{
    qv_test::run_fault_loop([] { return init_bplustree(); }, [](bplustree *t) { free_bplustree(t); });
    qv_test::run_fault_loop([] { return init_bplustree_engine(); },
                            [](bplustree_engine *e) { free_bplustree_engine(e); });
}

TEST(BPlusTree, OpenRefusesAKeysFileThatIsNotARegularFile)
{
    qv_test::ScratchDir dir;
    // A directory takes the place of the keys file, so the path exists but is not a regular file.
    ASSERT_EQ(mkdir(dir.at("t.keys").c_str(), 0700), 0);
    bplustree *tree = init_bplustree();
    EXPECT_EQ(open_bplustree(tree, dir.at("t").c_str(), 0), -1);
    EXPECT_EQ(tree->keys_fd, -1);
    EXPECT_FALSE(qv_test::exists(dir.at("t.values.data"))) << "the value store is not opened";
    // Using a tree whose opening failed must be harmless: the addition is made without an engine,
    // and validation answers -1.
    add_bplustree(tree, 1, nullptr, 0, nullptr);
    EXPECT_EQ(validate_bplustree(tree), -1);
    close_bplustree(tree);
    free_bplustree(tree);
}

TEST(BPlusTree, DisplayShowsKeysBothWaysThenEveryNode)
{
    open_tree t;
    testing::internal::CaptureStdout();
    display_bplustree(t.tree);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ascending order:\n\n");
    // The greater key is added first so that the output shows the tree's order, not the order of
    // insertion.
    t.add(2, {1});
    t.add(1, {1});
    testing::internal::CaptureStdout();
    display_bplustree(t.tree);
    // The first line lists the keys ascending, the second descending, and the last shows the
    // single leaf.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ascending order:1,2,\n2,1,\n1,2,\n");
}

}   // namespace
