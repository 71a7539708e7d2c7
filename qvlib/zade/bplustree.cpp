// The B+ tree over its mapped keys file. Nodes are addressed by id and fetched again after
// every node allocation, since growing the file moves the mapping. A node read from the
// file is checked (id in range, known kind, at most 254 keys) before it is used, and every
// walk is bounded, so a damaged file ends in an error rather than a fault or a loop.
#include "zade/bplustree.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "qvmemd/mem.h"
#include "qvstd/d_tabs.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "zade/mapped_file.h"
#include "zade/mapped_stores.h"
#include "zade/stacks.h"

namespace {

// Header words.
constexpr uint64_t kNodeCount = 0;
// Id of the root node, 0 while the tree is empty.
constexpr uint64_t kRoot = 1;
// Id of the first freed node, 0 when there is none; the others follow through word 0 of each freed
// node.
constexpr uint64_t kFreeHead = 2;
constexpr uint64_t kKeyCount = 3;
// Counts up only; the id of a removed key is not handed out again until clear_bplustree zeroes the
// header.
constexpr uint64_t kNextValueId = 4;

// Node words.
constexpr uint64_t kKind = 0;
constexpr uint64_t kCount = 1;
constexpr uint64_t kKeys = 2;
constexpr uint64_t kPrevious = 256;
constexpr uint64_t kLinks = 257;   // value ids of a leaf, children of an internal node
// A link to the next leaf in leaves only. An internal node with 254 keys has 255 children, and the
// last of them, at 257 + 254, takes this same word.
constexpr uint64_t kNext = 511;
constexpr uint64_t kLeaf = 1;
constexpr uint64_t kInternal = 0;

constexpr uint64_t kNewFileBytes = BPT_HEADER_BYTES + BPT_NODE_BYTES;
// Far deeper than any tree of 254-way nodes that fits in memory: a longer path loops.
constexpr uint64_t kMaxDepth = 40;

// The layout must fill the node exactly: 254 links from word 257 end just before word 511, the
// last of 512.
static_assert(kNext == BPT_NODE_BYTES / 8 - 1 && kLinks + BPT_MAX_KEYS == kNext);

static const char kNotTree[] = "It's not a b plus tree ";
static const char kNotTreeKinds[] = "it's not a b plus tree";

// Points into the mapping, so the result must be fetched again after allocate_node, which may move
// it.
uint64_t *header(const bplustree *tree) { return static_cast<uint64_t *>(tree->map); }

bool is_open(const bplustree *tree) { return tree != nullptr && tree->map != nullptr; }

// The slot of id, unchecked; id must lie in 1..capacity.
uint64_t *slot(const bplustree *tree, uint64_t id)
{
    // Ids start at 1 because 0 means no node; node 1 lies right behind the header.
    return reinterpret_cast<uint64_t *>(static_cast<char *>(tree->map) + BPT_HEADER_BYTES + (id - 1) * BPT_NODE_BYTES);
}

void damaged(const bplustree *tree, const char *what)
{
    // Control comes back here after raising, so callers still return their own failure value.
    QV_RAISE(QV_ERR_ERROR, "Damaged B+ tree file %s: %s", tree->keys_path != nullptr ? tree->keys_path : "", what);
}

// The node of id after checking its place, kind and key count; null after raising.
uint64_t *node(const bplustree *tree, uint64_t id)
{
    if (id == 0 || id > tree->node_capacity) {
        damaged(tree, "node link out of range");
        return nullptr;
    }
    uint64_t *n = slot(tree, id);
    // The kind is unsigned, so one comparison leaves just 0 and 1. The bound on the count keeps
    // later key and link indexes inside the node.
    if (n[kKind] > kLeaf || n[kCount] > BPT_MAX_KEYS) {
        damaged(tree, "bad node");
        return nullptr;
    }
    return n;
}

int compare_keys(const bplustree *tree, uint64_t a, uint64_t b) { return tree->key_compare(a, b, tree->key_user); }

// First key slot not below key.
uint64_t lower_bound(const bplustree *tree, const uint64_t *n, uint64_t key)
{
    // Returns the key count when all keys are below key. For keys 10, 20, 30: key 20 gives 1, 25
    // gives 2 and 35 gives 3.
    uint64_t lo = 0, hi = n[kCount];
    while (lo < hi) {
        const uint64_t mid = lo + (hi - lo) / 2;
        if (compare_keys(tree, n[kKeys + mid], key) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// Where a descent ended: the leaf (0 for an empty tree) and the last internal node whose
// separator equalled the key.
struct descent {
    // False after an error was raised. True with leaf 0 means an empty tree, which callers must
    // tell apart from a failure.
    bool ok = true;
    uint64_t leaf = 0;
    uint64_t separator_node = 0;
};

// Walks from the root to the leaf that holds key or would hold it, and records the path in the
// engine: the id of each internal node passed and the index of the child taken there. The leaf
// itself is not recorded, so the top entry is its parent. split_leaf and rebalance climb back
// along this path, since nodes hold no parent links.
descent descend(bplustree *tree, uint64_t key, bplustree_engine *engine)
{
    descent d;
    clear_szstack(engine->node_ids);
    clear_szstack(engine->child_indexes);
    uint64_t id = header(tree)[kRoot];
    if (id == 0)
        return d;
    for (uint64_t depth = 0;; depth++) {
        const uint64_t *n = node(tree, id);    // a child link 0 is damage too
        // The depth limit ends a descent through links that form a loop. An internal node without
        // keys separates nothing and is refused as well.
        if (n == nullptr || depth > kMaxDepth || (n[kKind] == kInternal && n[kCount] == 0)) {
            if (n != nullptr)
                damaged(tree, depth > kMaxDepth ? "path too deep" : "empty internal node");
            d.ok = false;
            return d;
        }
        if (n[kKind] == kLeaf) {
            d.leaf = id;
            return d;
        }
        uint64_t s = lower_bound(tree, n, key);
        if (s < n[kCount] && compare_keys(tree, n[kKeys + s], key) == 0) {
            // A separator is the smallest key to its right, so an equal key lies in the child
            // after it. With separators 10 and 20, key 20 stops at slot 1 and goes on to child 2.
            d.separator_node = id;
            s++;
        }
        // Both stacks grow together, so their tops describe the same step of the path.
        if (!push_szstack(engine->node_ids, id) || !push_szstack(engine->child_indexes, s)) {
            d.ok = false;
            return d;
        }
        id = n[kLinks + s];
    }
}

// The leaf slot of key: true when present.
bool find_in_leaf(const bplustree *tree, const uint64_t *leaf, uint64_t key, uint64_t *slot_out)
{
    *slot_out = lower_bound(tree, leaf, key);
    // On a miss the slot is the place where the key has to go in; find_or_add inserts there.
    return *slot_out < leaf[kCount] && compare_keys(tree, leaf[kKeys + *slot_out], key) == 0;
}

// A new node of the kind, or 0 after raising; the mapping may have moved.
uint64_t allocate_node(bplustree *tree, uint64_t kind)
{
    // Freed nodes are reused before the file grows.
    uint64_t id = header(tree)[kFreeHead];
    if (id != 0) {
        // The id comes straight from the file, so its range is checked before it is used as an
        // address.
        if (id > tree->node_capacity) {
            damaged(tree, "free list out of range");
            return 0;
        }
        // Word 0 must be read before the kind is written over it below.
        header(tree)[kFreeHead] = slot(tree, id)[0];
    } else {
        // With the free list empty, the ids up to the node count are all in use, so the next one
        // is untouched. After 5 allocations and 2 frees the count is 3; the two freed nodes are
        // handed out before id 6.
        id = header(tree)[kNodeCount] + 1;
        if (id > tree->node_capacity) {
            // Adds as many nodes as there are, so the capacity doubles: a new file goes from 1
            // node to 2, then 4. Pointers into the old mapping are invalid from here on.
            const uint64_t length = tree->mapped_length + tree->node_capacity * BPT_NODE_BYTES;
            tree->map = remap_mapped_file(tree->keys_fd, tree->map, tree->mapped_length, length);
            // The mapping is gone, and with a null map is_open treats the tree as closed, so later
            // calls return early.
            if (tree->map == nullptr) {
                tree->mapped_length = 0;
                tree->node_capacity = 0;
                return 0;
            }
            tree->mapped_length = length;
            tree->node_capacity *= 2;
            // Doubling makes room for one more node, so an id still out of reach means that the
            // count in the header is wrong.
            if (id > tree->node_capacity) {
                damaged(tree, "node count out of range");
                return 0;
            }
        }
    }
    uint64_t *n = slot(tree, id);
    // Kind and count are all that is set; keys and links keep whatever the slot held before, and
    // the caller has to fill them.
    n[kKind] = kind;
    n[kCount] = 0;
    header(tree)[kNodeCount]++;
    return id;
}

// Word 0 is the kind of a live node and the link to the next free one in a freed node. Whatever is
// still needed from the node must be read before this call.
void free_node(bplustree *tree, uint64_t id)
{
    uint64_t *n = slot(tree, id);
    n[0] = header(tree)[kFreeHead];
    n[kPrevious] = 0;
    n[kNext] = 0;
    header(tree)[kFreeHead] = id;
    header(tree)[kNodeCount]--;
}

// ---------------------------------------------------------------- value sets

// engine->values holds engine->count values; grows only.
bool reserve_values(bplustree_engine *engine, uint64_t n)
{
    if (engine->values->size >= n)
        return true;
    // At least doubles the table, so a set growing value by value is seldom copied: 24 slots asked
    // for 25 become 48, asked for 100 become 100.
    return adjust_size_dsz_tab(engine->values, std::max<uint64_t>(n, 2 * engine->values->size)) != 0;
}

// Loads the set of value id into the engine; false after raising.
bool load_set(bplustree *tree, uint64_t value_id, bplustree_engine *engine, uint64_t extra)
{
    uint64_t length = 0;
    const void *record = get_objdb(tree->values, value_id, &length);
    // Reset before anything can fail, so an error leaves the engine with an empty set and not with
    // the previous one.
    engine->count = 0;
    if (length % 8 != 0) {
        QV_RAISE(QV_ERR_ERROR, "Damaged value record %lu of B+ tree file %s", static_cast<unsigned long>(value_id),
                 tree->keys_path);
        return false;
    }
    // The room for extra values is taken here, because insert_values shifts members up without
    // checking the table's size.
    if (!reserve_values(engine, length / 8 + extra))
        return false;
    // The set is edited in this copy and reaches the store through store_set.
    if (length > 0)
        memcpy(engine->values->values, record, length);
    engine->count = length / 8;
    return true;
}

void store_set(bplustree *tree, uint64_t value_id, bplustree_engine *engine)
{
    // An empty set is kept as no record at all; load_set takes a length of zero as an empty set.
    if (engine->count == 0)
        delete_objdb(tree->values, value_id);
    else
        set_objdb(tree->values, value_id, engine->values->values, 8 * engine->count);
}

// Slot of the first member not below v in the engine's set.
uint64_t value_slot(const bplustree *tree, const bplustree_engine *engine, uint64_t v, bool *equal)
{
    // The binary search relies on the set being sorted by value_compare, so sets written under one
    // order must not be searched under another.
    const uint64_t *values = engine->values->values;
    const auto *end = std::partition_point(values, values + engine->count, [&](uint64_t member) {
        return tree->value_compare(member, v, tree->value_user) < 0;
    });
    *equal = end != values + engine->count && tree->value_compare(*end, v, tree->value_user) == 0;
    return static_cast<uint64_t>(end - values);
}

// Inserts the values into the engine's set (loaded with room for them); how many went in.
uint64_t insert_values(const bplustree *tree, bplustree_engine *engine, const uint64_t *values, uint64_t count)
{
    // Each value is searched in the set as it stands after the ones before it, so repeats within
    // the input are dropped too. Set 3, 7 with input 7, 5, 5 becomes 3, 5, 7 and the result is 1.
    uint64_t inserted = 0;
    for (uint64_t i = 0; i < count; i++) {
        bool equal = false;
        const uint64_t s = value_slot(tree, engine, values[i], &equal);
        if (equal)
            continue;
        uint64_t *set = engine->values->values;
        // Source and target overlap, hence memmove.
        memmove(set + s + 1, set + s, 8 * (engine->count - s));
        set[s] = values[i];
        engine->count++;
        inserted++;
    }
    return inserted;
}

void merge_values(bplustree *tree, uint64_t value_id, bool fresh, const uint64_t *values, uint64_t count,
                  bplustree_engine *engine)
{
    // The key itself stays in the tree, with an empty set if it is new.
    if (count == 0 || values == nullptr)
        return;
    // A new key has no record under its id yet, so there is nothing to load.
    if (fresh) {
        engine->count = 0;
        if (!reserve_values(engine, count))
            return;
    } else if (!load_set(tree, value_id, engine, count)) {
        return;
    }
    // Adding values that are all present already writes nothing to the store.
    if (insert_values(tree, engine, values, count) > 0)
        store_set(tree, value_id, engine);
    engine->count = 0;
}

// ---------------------------------------------------------------- insertion

void insert_in_leaf(uint64_t *leaf, uint64_t s, uint64_t key, uint64_t value_id)
{
    // Keys and value ids sit in parallel arrays and must shift together. The caller makes sure
    // that the leaf holds fewer than 254 keys, or the last one would run into the next field.
    const uint64_t k = leaf[kCount];
    memmove(leaf + kKeys + s + 1, leaf + kKeys + s, 8 * (k - s));
    memmove(leaf + kLinks + s + 1, leaf + kLinks + s, 8 * (k - s));
    leaf[kKeys + s] = key;
    leaf[kLinks + s] = value_id;
    leaf[kCount] = k + 1;
}

uint64_t new_value_id(bplustree *tree)
{
    // Counts the key as well as naming its set, so it must run exactly once for each key added. In
    // a zeroed header the first id is 0, a valid one; failures are therefore reported as
    // BPT_NO_KEY.
    header(tree)[kKeyCount]++;
    return header(tree)[kNextValueId]++;
}

// Splits the full leaf while adding the key at slot m; the separator goes up the path.
// The new key's value id, or BPT_NO_KEY after raising.
uint64_t split_leaf(bplustree *tree, uint64_t leaf_id, uint64_t m, uint64_t key, bplustree_engine *engine)
{
    // Allocated before anything changes: a failure leaves the tree as it was, and the mapping may
    // move, so both leaves are addressed afterwards.
    const uint64_t right_id = allocate_node(tree, kLeaf);
    if (right_id == 0)
        return BPT_NO_KEY;
    uint64_t *left = slot(tree, leaf_id), *right = slot(tree, right_id);
    const uint64_t value_id = new_value_id(tree);
    // The 255 keys in order, cut after the first 127.
    uint64_t keys[BPT_MAX_KEYS + 1], ids[BPT_MAX_KEYS + 1];
    // Built in scratch arrays because the leaf has no room for a 255th key. The new key takes
    // index m and the old ones from m on move up by one.
    std::copy_n(left + kKeys, m, keys);
    std::copy_n(left + kLinks, m, ids);
    keys[m] = key;
    ids[m] = value_id;
    std::copy_n(left + kKeys + m, BPT_MAX_KEYS - m, keys + m + 1);
    std::copy_n(left + kLinks + m, BPT_MAX_KEYS - m, ids + m + 1);
    // The left leaf keeps keys 0 to 126 and the right one takes 127 to 254, 128 keys. A key added
    // at m = 200 ends up in slot 73 of the right leaf.
    std::copy_n(keys, BPT_MIN_KEYS, left + kKeys);
    std::copy_n(ids, BPT_MIN_KEYS, left + kLinks);
    left[kCount] = BPT_MIN_KEYS;
    std::copy_n(keys + BPT_MIN_KEYS, BPT_MAX_KEYS + 1 - BPT_MIN_KEYS, right + kKeys);
    std::copy_n(ids + BPT_MIN_KEYS, BPT_MAX_KEYS + 1 - BPT_MIN_KEYS, right + kLinks);
    right[kCount] = BPT_MAX_KEYS + 1 - BPT_MIN_KEYS;
    // The new leaf goes into the chain between left and its old neighbour, which must point back
    // to it for the walk in descending order.
    right[kPrevious] = leaf_id;
    right[kNext] = left[kNext];
    if (left[kNext] != 0) {
        uint64_t *after = node(tree, left[kNext]);
        if (after == nullptr)
            return BPT_NO_KEY;
        after[kPrevious] = right_id;
    }
    left[kNext] = right_id;

    // The separator is a copy; the key itself stays in the right leaf with its value id. An
    // internal split, in contrast, moves its middle key up.
    uint64_t separator = right[kKeys], left_child = leaf_id, right_child = right_id;
    while (depth_szstack(engine->node_ids) > 0) {
        // at is the index of the child that was split, as recorded by descend.
        const uint64_t parent_id = top_szstack(engine->node_ids), at = top_szstack(engine->child_indexes);
        uint64_t *parent = node(tree, parent_id);
        if (parent == nullptr || at > parent[kCount])
            return parent == nullptr ? BPT_NO_KEY : (damaged(tree, "bad child index"), BPT_NO_KEY);
        // The left child keeps its place and the right one goes in behind it, so links shift from
        // at + 1 but keys from at. Keys 10, 30 over children A, B, C, with B split at 20, become
        // 10, 20, 30 over A, B, the new node, C.
        if (parent[kCount] < BPT_MAX_KEYS) {
            const uint64_t k = parent[kCount];
            memmove(parent + kKeys + at + 1, parent + kKeys + at, 8 * (k - at));
            memmove(parent + kLinks + at + 2, parent + kLinks + at + 1, 8 * (k - at));
            parent[kKeys + at] = separator;
            parent[kLinks + at] = left_child;
            parent[kLinks + at + 1] = right_child;
            parent[kCount] = k + 1;
            return value_id;
        }
        pop_szstack(engine->node_ids);
        pop_szstack(engine->child_indexes);
        // A full parent is split in turn. separator comes back as the key for the next level up;
        // parent may point into the old mapping after this call.
        const uint64_t split = split_internal_bplustree_node(tree, parent_id, &separator, left_child, right_child);
        if (split == 0)
            return BPT_NO_KEY;
        // The old node kept the lower half, so it is the left child one level up.
        left_child = parent_id;
        right_child = split;
    }
    // The path is used up, so the root itself was split. A new root above both halves makes all
    // leaves one level deeper at once.
    const uint64_t root_id = allocate_node(tree, kInternal);
    if (root_id == 0)
        return BPT_NO_KEY;
    uint64_t *root = slot(tree, root_id);
    root[kCount] = 1;
    root[kKeys] = separator;
    root[kLinks] = left_child;
    root[kLinks + 1] = right_child;
    header(tree)[kRoot] = root_id;
    return value_id;
}

// The key's leaf and slot after adding it when absent; false after raising.
bool find_or_add(bplustree *tree, uint64_t key, bplustree_engine *engine, uint64_t *value_id, bool *fresh)
{
    *fresh = false;
    if (header(tree)[kRoot] == 0) {
        const uint64_t id = allocate_node(tree, kLeaf);
        if (id == 0)
            return false;
        // allocate_node does not set these links, and the first leaf has no neighbours.
        slot(tree, id)[kPrevious] = slot(tree, id)[kNext] = 0;
        header(tree)[kRoot] = id;
    }
    const descent d = descend(tree, key, engine);
    if (!d.ok)
        return false;
    // descend has checked this leaf already, so the unchecked slot is enough.
    uint64_t *leaf = slot(tree, d.leaf), s = 0;
    if (find_in_leaf(tree, leaf, key, &s)) {
        *value_id = leaf[kLinks + s];
        return true;
    }
    *fresh = true;
    // Up to 254 keys fit without touching any other node. A full leaf needs the recorded path,
    // which is why the engine goes on to split_leaf.
    if (leaf[kCount] < BPT_MAX_KEYS) {
        *value_id = new_value_id(tree);
        insert_in_leaf(leaf, s, key, *value_id);
        return true;
    }
    *value_id = split_leaf(tree, d.leaf, s, key, engine);
    return *value_id != BPT_NO_KEY;
}

// ---------------------------------------------------------------- removal

void remove_at(uint64_t *n, uint64_t key_slot, uint64_t link_slot)
{
    // The two slots differ for internal nodes: merge_nodes takes out separator i together with
    // child i + 1, while a leaf loses key and value id at the same place.
    const uint64_t k = n[kCount];
    memmove(n + kKeys + key_slot, n + kKeys + key_slot + 1, 8 * (k - key_slot - 1));
    // An internal node has one more child than keys.
    const uint64_t links = n[kKind] == kLeaf ? k : k + 1;
    memmove(n + kLinks + link_slot, n + kLinks + link_slot + 1, 8 * (links - link_slot - 1));
    n[kCount] = k - 1;
}

// Appends the right node to the left one (the separator between them first for internal
// nodes), frees the right node and takes the separator and its link out of the parent.
bool merge_nodes(bplustree *tree, uint64_t *parent, uint64_t separator_slot, uint64_t left_id, uint64_t right_id)
{
    uint64_t *left = slot(tree, left_id), *right = slot(tree, right_id);
    const uint64_t lk = left[kCount], rk = right[kCount];
    if (left[kKind] == kLeaf) {
        // The separator of two leaves is a mere copy, so it vanishes with the merge. An underfull
        // leaf of 126 keys and a neighbour of 127 give 253.
        if (lk + rk > BPT_MAX_KEYS)
            return damaged(tree, "node counts out of range"), false;
        std::copy_n(right + kKeys, rk, left + kKeys + lk);
        std::copy_n(right + kLinks, rk, left + kLinks + lk);
        left[kCount] = lk + rk;
        left[kNext] = right[kNext];
        if (right[kNext] != 0) {
            uint64_t *after = node(tree, right[kNext]);
            if (after == nullptr)
                return false;
            after[kPrevious] = left_id;
        }
    } else {
        // The separator comes down as a key of its own, so 126 + 1 + 127 fills the node exactly at
        // 254.
        if (lk + 1 + rk > BPT_MAX_KEYS)
            return damaged(tree, "node counts out of range"), false;
        // It is needed between the last child of left and the first child of right, which would
        // otherwise have no key separating them.
        left[kKeys + lk] = parent[kKeys + separator_slot];
        std::copy_n(right + kKeys, rk, left + kKeys + lk + 1);
        std::copy_n(right + kLinks, rk + 1, left + kLinks + lk + 1);
        left[kCount] = lk + 1 + rk;
    }
    // Must follow the copying: freeing clears the word that holds the last child of a full
    // internal node.
    free_node(tree, right_id);
    // The parent loses a key here and may underflow itself; rebalance looks at it next.
    remove_at(parent, separator_slot, separator_slot + 1);
    return true;
}

void borrow_from_left(uint64_t *parent, uint64_t at, uint64_t *left, uint64_t *current)
{
    const uint64_t k = current[kCount], lk = left[kCount];
    const bool leaf = current[kKind] == kLeaf;
    // Opens slot 0 for the borrowed entry, moving the extra child of an internal node along.
    memmove(current + kKeys + 1, current + kKeys, 8 * k);
    memmove(current + kLinks + 1, current + kLinks, 8 * (leaf ? k : k + 1));
    if (leaf) {
        current[kKeys] = left[kKeys + lk - 1];
        current[kLinks] = left[kLinks + lk - 1];
        // The borrowed key is now the smallest of current, so it becomes the separator in front of
        // it.
        parent[kKeys + at - 1] = current[kKeys];
    } else {
        // Keys rotate through the parent, or the moved child would end up on the wrong side of the
        // separator. With 40 last in left and separator 50, current gets 50 in front together with
        // left's last child, and 40 moves up.
        current[kKeys] = parent[kKeys + at - 1];
        current[kLinks] = left[kLinks + lk];
        parent[kKeys + at - 1] = left[kKeys + lk - 1];
    }
    current[kCount] = k + 1;
    left[kCount] = lk - 1;
}

void borrow_from_right(uint64_t *parent, uint64_t at, uint64_t *right, uint64_t *current)
{
    const uint64_t k = current[kCount], rk = right[kCount];
    if (current[kKind] == kLeaf) {
        current[kKeys + k] = right[kKeys];
        current[kLinks + k] = right[kLinks];
        memmove(right + kKeys, right + kKeys + 1, 8 * (rk - 1));
        memmove(right + kLinks, right + kLinks + 1, 8 * (rk - 1));
        // Read after the shift: the separator must be the key that is now first in right.
        parent[kKeys + at] = right[kKeys];
    } else {
        current[kKeys + k] = parent[kKeys + at];
        current[kLinks + k + 1] = right[kLinks];
        // Read before the shift: the first key of right leaves the node and moves up, while the
        // old separator went down into current.
        parent[kKeys + at] = right[kKeys];
        memmove(right + kKeys, right + kKeys + 1, 8 * (rk - 1));
        memmove(right + kLinks, right + kLinks + 1, 8 * rk);
    }
    current[kCount] = k + 1;
    right[kCount] = rk - 1;
}

// Mends underflows from the leaf up the recorded path; false after raising.
bool rebalance(bplustree *tree, uint64_t current_id, bplustree_engine *engine)
{
    for (;;) {
        const uint64_t *current = slot(tree, current_id);
        // The root may hold fewer than 127 keys. It has no entry above it on the path, so the loop
        // ends there and remove_key deals with a root that has no keys left.
        const bool root = current_id == header(tree)[kRoot];
        const bool underflow = root ? current[kCount] == 0 : current[kCount] < BPT_MIN_KEYS;
        if (!underflow || depth_szstack(engine->node_ids) == 0)
            return true;
        // The node id stays on its stack until a merge makes the parent the next node to mend.
        // Returning in between is fine, since descend clears both stacks.
        const uint64_t parent_id = top_szstack(engine->node_ids), at = pop_szstack(engine->child_indexes);
        uint64_t *parent = node(tree, parent_id);
        if (parent == nullptr)
            return false;
        const uint64_t pk = parent[kCount];
        if (at > pk)
            return damaged(tree, "bad child index"), false;
        // 0 stands for a missing neighbour: the first child has none on the left, the last none on
        // the right.
        const uint64_t left_id = at > 0 ? parent[kLinks + at - 1] : 0;
        const uint64_t right_id = at < pk ? parent[kLinks + at + 1] : 0;
        if (left_id == 0 && right_id == 0) {
            QV_RAISE(QV_ERR_ERROR, "%s", kNotTree);
            return false;
        }
        uint64_t *left = left_id != 0 ? node(tree, left_id) : nullptr;
        uint64_t *right = right_id != 0 ? node(tree, right_id) : nullptr;
        if ((left_id != 0 && left == nullptr) || (right_id != 0 && right == nullptr))
            return false;
        uint64_t *cur = slot(tree, current_id);
        // Borrowing and merging treat both nodes by the kind of one of them, and need two
        // different nodes, so damaged links are caught before anything moves.
        if ((left != nullptr && left[kKind] != cur[kKind]) || (right != nullptr && right[kKind] != cur[kKind]) ||
            left_id == current_id || right_id == current_id) {
            QV_RAISE(QV_ERR_ERROR, "%s", kNotTreeKinds);
            return false;
        }
        // A lender needs more than 127 keys to stay at the minimum after giving one away.
        // Borrowing leaves the parent's key count alone, so nothing higher up needs mending.
        if (left != nullptr && left[kCount] > BPT_MIN_KEYS) {
            borrow_from_left(parent, at, left, cur);
            return true;
        }
        if (right != nullptr && right[kCount] > BPT_MIN_KEYS) {
            borrow_from_right(parent, at, right, cur);
            return true;
        }
        // The right-hand node of the pair is the one that disappears: current goes into its left
        // neighbour at separator at - 1, or, for a first child, the right neighbour goes into
        // current at separator at.
        if (!(left != nullptr ? merge_nodes(tree, parent, at - 1, left_id, current_id)
                              : merge_nodes(tree, parent, at, current_id, right_id)))
            return false;
        pop_szstack(engine->node_ids);
        current_id = parent_id;
    }
}

void remove_key(bplustree *tree, uint64_t key, bplustree_engine *engine)
{
    const descent d = descend(tree, key, engine);
    if (!d.ok || d.leaf == 0)
        return;
    uint64_t *leaf = slot(tree, d.leaf), s = 0;
    if (!find_in_leaf(tree, leaf, key, &s))
        return;
    // If the key also serves as a separator higher up, the next larger key must take its place
    // there. It is looked up now, while the key's slot still tells where that one is.
    bool has_successor = true;
    uint64_t successor = 0;
    if (s + 1 < leaf[kCount]) {
        successor = leaf[kKeys + s + 1];
    } else if (leaf[kNext] != 0) {
        // The key is the last in its leaf, so the next larger one opens the following leaf.
        const uint64_t *after = node(tree, leaf[kNext]);
        if (after == nullptr)
            return;
        has_successor = after[kCount] > 0;
        successor = after[kKeys];
    } else {
        has_successor = false;
    }
    remove_at(leaf, s, s);
    header(tree)[kKeyCount]--;
    if (d.separator_node != 0 && has_successor) {
        // Done before rebalance, which may move this separator to another node or free the node
        // that holds it. Removing 20 from a leaf 20, 25 turns a separator 20 above it into 25.
        uint64_t *holder = slot(tree, d.separator_node);
        const uint64_t at = lower_bound(tree, holder, key);
        if (at < holder[kCount] && compare_keys(tree, holder[kKeys + at], key) == 0)
            holder[kKeys + at] = successor;
    }
    if (!rebalance(tree, d.leaf, engine))
        return;
    const uint64_t root_id = header(tree)[kRoot];
    uint64_t *root = root_id != 0 ? node(tree, root_id) : nullptr;
    if (root != nullptr && root[kCount] == 0) {
        // Kind and child are read before the node is freed. An internal root without keys has one
        // child left, which becomes the root and makes the tree one level lower; an empty leaf
        // leaves root 0.
        const uint64_t next_root = root[kKind] == kInternal ? root[kLinks] : 0;
        free_node(tree, root_id);
        header(tree)[kRoot] = next_root;
    }
}

// Finds the key's value id; false when absent (or damaged).
bool find_value_id(bplustree *tree, uint64_t key, bplustree_engine *engine, uint64_t *value_id)
{
    // The null checks here also cover get_bplustree, get_nb_values_bplustree and
    // remove_value_bplustree, which pass their arguments straight on.
    if (!is_open(tree) || engine == nullptr)
        return false;
    const descent d = descend(tree, key, engine);
    if (!d.ok || d.leaf == 0)
        return false;
    const uint64_t *leaf = slot(tree, d.leaf);
    uint64_t s = 0;
    if (!find_in_leaf(tree, leaf, key, &s))
        return false;
    *value_id = leaf[kLinks + s];
    return true;
}

// ---------------------------------------------------------------- iteration

// The leaf at the end of the path through the first (or last) children.
uint64_t *edge_leaf(bplustree *tree, bool last)
{
    uint64_t id = header(tree)[kRoot];
    if (id == 0)
        return nullptr;
    for (uint64_t depth = 0; depth <= kMaxDepth; depth++) {
        uint64_t *n = node(tree, id);
        if (n == nullptr)
            return nullptr;
        if (n[kKind] == kLeaf)
            return n;
        // A node with k keys has children 0 to k, so the last one sits at the key count itself.
        id = n[kLinks + (last ? n[kCount] : 0)];
    }
    damaged(tree, "path too deep");
    return nullptr;
}

uint64_t edge_key(bplustree *tree, bplustree_key_iterator *iterator, bool last)
{
    if (!is_open(tree) || iterator == nullptr)
        return BPT_NO_KEY;
    uint64_t *leaf = edge_leaf(tree, last);
    // Reset first, so that an iterator whose leaf is null means there is no current key.
    iterator->leaf = nullptr;
    iterator->index = 0;
    if (leaf == nullptr || leaf[kCount] == 0)
        return BPT_NO_KEY;
    // A direct pointer into the mapping: the iterator does not survive a call that may grow the
    // file or change this leaf, and has to be started again.
    iterator->leaf = leaf;
    iterator->index = last ? static_cast<int32_t>(leaf[kCount] - 1) : 0;
    return leaf[kKeys + iterator->index];
}

// The leaf after (or before) the iterator's, or null at the end of the chain.
uint64_t *neighbour_leaf(bplustree *tree, const uint64_t *leaf, bool forward)
{
    const uint64_t id = leaf[forward ? kNext : kPrevious];
    if (id == 0)
        return nullptr;
    uint64_t *n = node(tree, id);
    // The chain may lead to leaves only, since the iterator reads the entry as key and value id.
    if (n != nullptr && n[kKind] != kLeaf) {
        damaged(tree, "leaf chain reaches an internal node");
        return nullptr;
    }
    return n;
}

// First or last key with its value set loaded; false when the tree is empty.
bool edge_entry(bplustree *tree, bool last, uint64_t *key, uint64_t *value_id, bplustree_engine *engine)
{
    bplustree_key_iterator it{nullptr, 0};
    *key = edge_key(tree, &it, last);
    // The leaf tells whether a key was found, not the key, so no key value has to be tested.
    if (it.leaf == nullptr)
        return false;
    *value_id = it.leaf[kLinks + it.index];
    return load_set(tree, *value_id, engine, 0);
}

// Serves both reading and removing, with take choosing the latter. The first key comes with its
// smallest value and the last key with its largest, so repeated pops return the pairs in order
// from that end.
int pop_edge(bplustree *tree, bool last, uint64_t *key, uint64_t *value, bplustree_engine *engine, bool take)
{
    uint64_t k = BPT_NO_KEY, value_id = 0;
    // The outputs are set on failure too: value 0 and key BPT_NO_KEY.
    if (value != nullptr)
        *value = 0;
    if (engine == nullptr || !edge_entry(tree, last, &k, &value_id, engine)) {
        if (key != nullptr)
            *key = BPT_NO_KEY;
        return 0;
    }
    if (key != nullptr)
        *key = k;
    // A key stored without values still counts as found; it is reported with value 0.
    if (engine->count > 0 && value != nullptr)
        *value = engine->values->values[last ? engine->count - 1 : 0];
    if (take) {
        // With key 5 holding 1 and 2, the first pop gives 5 and 1 and stores the set 2; the second
        // gives 5 and 2 and takes the key out.
        if (engine->count > 1) {
            uint64_t *set = engine->values->values;
            if (!last)
                memmove(set, set + 1, 8 * (engine->count - 1));
            engine->count--;
            store_set(tree, value_id, engine);
        } else {
            // A key left without values leaves the queue with its last one.
            delete_objdb(tree->values, value_id);
            remove_key(tree, k, engine);
        }
    }
    engine->count = 0;
    return 1;
}

}   // namespace

// Compares instead of subtracting, because the difference of two 64-bit numbers does not fit the
// result.
int32_t default_key_compare_fn(uint64_t a, uint64_t b, void *) { return a < b ? -1 : a > b ? 1 : 0; }
int32_t default_value_compare_fn(uint64_t a, uint64_t b, void *) { return a < b ? -1 : a > b ? 1 : 0; }

bplustree *init_bplustree()
{
    auto *tree = static_cast<bplustree *>(qv_alloc0(sizeof(bplustree)));
    if (tree == nullptr)
        return nullptr;
    tree->values = init_objdb();
    if (tree->values == nullptr) {
        qv_free(tree);
        return nullptr;
    }
    // The defaults must be in place before any search, as the callbacks are called without a null
    // test.
    tree->key_compare = default_key_compare_fn;
    tree->value_compare = default_value_compare_fn;
    return tree;
}

void set_key_compare_callback_bplustree(bplustree *tree, bplustree_compare_fn fn, void *user)
{
    if (tree == nullptr)
        return;
    // The header has no field for the order in use, so a file must be given the same order again
    // before its keys are searched.
    tree->key_compare = fn != nullptr ? fn : default_key_compare_fn;
    tree->key_user = user;
}

void set_value_compare_callback_bplustree(bplustree *tree, bplustree_compare_fn fn, void *user)
{
    if (tree == nullptr)
        return;
    tree->value_compare = fn != nullptr ? fn : default_value_compare_fn;
    tree->value_user = user;
}

int open_bplustree(bplustree *tree, const char *name, int truncate)
{
    if (tree == nullptr || name == nullptr)
        return -1;
    // A tree can be opened again under another name; whatever it held is released first.
    close_bplustree(tree);
    const std::string keys = std::string(name) + ".keys";
    qv_free(tree->keys_path);
    tree->keys_path = copy_text_mapped_file(keys.c_str());
    uint64_t length = 0;
    const int fd = tree->keys_path != nullptr ? open_mapped_file(keys.c_str(), truncate, &length) : -1;
    tree->keys_fd = fd;
    if (fd < 0)
        return -1;
    // A new or truncated file has length 0. It is given the header and one node, and a header of
    // zeros reads as an empty tree.
    const bool fresh = length == 0;
    if (fresh)
        length = kNewFileBytes;
    tree->map = fresh ? remap_mapped_file(fd, nullptr, 0, length) : map_mapped_file(fd, length);
    bool fits = tree->map != nullptr;
    if (fits) {
        tree->mapped_length = length;
        // A file shorter than that gets capacity 0, as the subtraction would wrap around for one
        // shorter than the header.
        tree->node_capacity = length >= kNewFileBytes ? (length - BPT_HEADER_BYTES) / BPT_NODE_BYTES : 0;
        const uint64_t *h = header(tree);
        // Behind the header must lie a whole number of nodes, and the ids in it must be within
        // them. Besides the root, nodes are checked when a walk reaches them.
        fits = length >= kNewFileBytes && (length - BPT_HEADER_BYTES) % BPT_NODE_BYTES == 0 &&
               h[kNodeCount] <= tree->node_capacity && h[kRoot] <= tree->node_capacity &&
               h[kFreeHead] <= tree->node_capacity;
        if (!fits)
            damaged(tree, "bad header");
        else if (h[kRoot] != 0)
            fits = node(tree, h[kRoot]) != nullptr;
    }
    // The value store is opened last, once the keys file has been accepted.
    if (fits && open_objdb(tree->values, (std::string(name) + ".values").c_str(), truncate) == 0)
        return 0;
    // All failures after the file was opened end here, with the tree closed again. The path is
    // kept.
    close_mapped_file(fd, tree->map, tree->mapped_length);
    tree->map = nullptr;
    tree->mapped_length = tree->node_capacity = 0;
    tree->keys_fd = -1;
    return -1;
}

void close_bplustree(bplustree *tree)
{
    if (tree == nullptr)
        return;
    close_objdb(tree->values);
    close_mapped_file(tree->keys_fd, tree->map, tree->mapped_length);
    tree->map = nullptr;
    tree->mapped_length = tree->node_capacity = 0;
    tree->keys_fd = 0;
}

void clear_bplustree(bplustree *tree)
{
    if (!is_open(tree))
        return;
    // Both halves must be emptied together: value ids start again at 0 and would otherwise meet
    // old records.
    clear_objdb(tree->values);
    // Zeroing the header resets root, free list, counters and next id in one go. The file keeps
    // its length and the capacity stays valid.
    memset(tree->map, 0, tree->mapped_length);
}

void free_bplustree(bplustree *tree)
{
    if (tree == nullptr)
        return;
    free_objdb(tree->values);
    qv_free(tree->keys_path);
    qv_free(tree);
}

void add_bplustree(bplustree *tree, uint64_t key, const uint64_t *values, uint64_t count, bplustree_engine *engine)
{
    if (!is_open(tree) || engine == nullptr)
        return;
    uint64_t value_id = 0;
    bool fresh = false;
    // The key goes into the tree first, even when there are no values to add to it.
    if (find_or_add(tree, key, engine, &value_id, &fresh))
        merge_values(tree, value_id, fresh, values, count, engine);
}

void set_bplustree(bplustree *tree, uint64_t key, const uint64_t *values, uint64_t count, bplustree_engine *engine)
{
    if (!is_open(tree) || engine == nullptr)
        return;
    uint64_t value_id = 0;
    bool fresh = false;
    // Without values the call adds a missing key and leaves the set of an existing one as it is.
    if (!find_or_add(tree, key, engine, &value_id, &fresh) || count == 0 || values == nullptr)
        return;
    // Starting from an empty set instead of the stored one makes this a replacement. insert_values
    // still sorts the input and drops repeats.
    engine->count = 0;
    if (!reserve_values(engine, count))
        return;
    insert_values(tree, engine, values, count);
    store_set(tree, value_id, engine);
    engine->count = 0;
}

uint64_t get_bplustree(dsz_tab *out, bplustree *tree, uint64_t key, bplustree_engine *engine)
{
    uint64_t value_id = 0;
    if (!find_value_id(tree, key, engine, &value_id) || !load_set(tree, value_id, engine, 0)) {
        // A missing key empties out, so the caller does not take values of an earlier call for its
        // own.
        if (out != nullptr)
            adjust_size_dsz_tab(out, 0);
        return 0;
    }
    const uint64_t n = engine->count;
    // Forgets the set but not the memory, so the copy below can still read it. With out null the
    // call just counts.
    engine->count = 0;
    if (out != nullptr && adjust_size_dsz_tab(out, n) != 0 && n > 0)
        memcpy(out->values, engine->values->values, 8 * n);
    return n;
}

uint64_t get_nb_values_bplustree(bplustree *tree, uint64_t key, bplustree_engine *engine)
{
    uint64_t value_id = 0, length = 0;
    if (!find_value_id(tree, key, engine, &value_id))
        return 0;
    // The length of the record is enough; no value is copied.
    get_objdb(tree->values, value_id, &length);
    return length / 8;
}

void remove_value_bplustree(bplustree *tree, uint64_t key, const uint64_t *values, uint64_t count,
                            bplustree_engine *engine)
{
    uint64_t value_id = 0;
    if (!find_value_id(tree, key, engine, &value_id) || !load_set(tree, value_id, engine, 0))
        return;
    uint64_t removed = 0;
    for (uint64_t i = 0; values != nullptr && i < count; i++) {
        bool equal = false;
        const uint64_t s = value_slot(tree, engine, values[i], &equal);
        // Values that are not in the set are skipped without an error.
        if (!equal)
            continue;
        uint64_t *set = engine->values->values;
        memmove(set + s, set + s + 1, 8 * (engine->count - s - 1));
        engine->count--;
        removed++;
    }
    // A key goes away with its last value. The same holds for a key whose set was already empty
    // when the call began.
    if (engine->count == 0) {
        delete_objdb(tree->values, value_id);
        // remove_key descends again and records its own path in the engine.
        remove_key(tree, key, engine);
    } else if (removed > 0) {
        store_set(tree, value_id, engine);
    }
    engine->count = 0;
}

void remove_key_bplustree(bplustree *tree, uint64_t key, bplustree_engine *engine)
{
    if (is_open(tree) && engine != nullptr)
        remove_key(tree, key, engine);
}

int pop_first_key_value_bplustree(bplustree *tree, uint64_t *key, uint64_t *value, bplustree_engine *engine)
{
    return pop_edge(tree, false, key, value, engine, true);
}

int pop_last_key_value_bplustree(bplustree *tree, uint64_t *key, uint64_t *value, bplustree_engine *engine)
{
    return pop_edge(tree, true, key, value, engine, true);
}

int top_first_key_value_bplustree(bplustree *tree, uint64_t *key, uint64_t *value, bplustree_engine *engine)
{
    // Same lookup as the pop, but the tree and the stored set stay as they are.
    return pop_edge(tree, false, key, value, engine, false);
}

int top_last_key_value_bplustree(bplustree *tree, uint64_t *key, uint64_t *value, bplustree_engine *engine)
{
    return pop_edge(tree, true, key, value, engine, false);
}

bplustree_key_iterator *init_bplustree_key_iterator()
{
    return static_cast<bplustree_key_iterator *>(qv_alloc0(sizeof(bplustree_key_iterator)));
}

void free_bplustree_key_iterator(bplustree_key_iterator *iterator) { qv_free(iterator); }

uint64_t first_key_bplustree(bplustree *tree, bplustree_key_iterator *iterator)
{
    return edge_key(tree, iterator, false);
}

uint64_t last_key_bplustree(bplustree *tree, bplustree_key_iterator *iterator)
{
    return edge_key(tree, iterator, true);
}

uint64_t next_key_bplustree(bplustree *tree, bplustree_key_iterator *iterator)
{
    if (!is_open(tree) || iterator == nullptr || iterator->leaf == nullptr)
        return BPT_NO_KEY;
    // Within a leaf the next key is one slot on; the tree above is not consulted.
    if (static_cast<uint64_t>(iterator->index) + 1 < iterator->leaf[kCount])
        return iterator->leaf[kKeys + ++iterator->index];
    iterator->leaf = neighbour_leaf(tree, iterator->leaf, true);
    iterator->index = 0;
    if (iterator->leaf == nullptr || iterator->leaf[kCount] == 0) {
        // A null leaf marks the end, and later calls return at the top until a first or last call
        // starts the iterator again.
        iterator->leaf = nullptr;
        return BPT_NO_KEY;
    }
    return iterator->leaf[kKeys];
}

uint64_t previous_key_bplustree(bplustree *tree, bplustree_key_iterator *iterator)
{
    if (!is_open(tree) || iterator == nullptr || iterator->leaf == nullptr)
        return BPT_NO_KEY;
    if (iterator->index > 0)
        return iterator->leaf[kKeys + --iterator->index];
    iterator->leaf = neighbour_leaf(tree, iterator->leaf, false);
    if (iterator->leaf == nullptr || iterator->leaf[kCount] == 0) {
        iterator->leaf = nullptr;
        iterator->index = 0;
        return BPT_NO_KEY;
    }
    // Going backwards, the new leaf is entered at its last key.
    iterator->index = static_cast<int32_t>(iterator->leaf[kCount] - 1);
    return iterator->leaf[kKeys + iterator->index];
}

// Checks structure and counts, reporting by result and without raising: first the nodes reachable
// from the root, then the leaf chain in both directions. The order of the keys is not compared.
int validate_bplustree(bplustree *tree)
{
    if (!is_open(tree))
        return -1;
    const uint64_t *h = header(tree);
    const uint64_t root = h[kRoot];
    uint64_t nodes = 0, faults = 0, leaf_keys = 0;
    if (root != 0) {
        // Plain vectors: validation may meet any damage and must not trust the node count.
        std::vector<uint64_t> pending{root};
        // Links that form a loop would feed this list for ever; the walk stops once it has visited
        // more nodes than the file has room for.
        while (!pending.empty() && nodes <= tree->node_capacity) {
            const uint64_t id = pending.back();
            pending.pop_back();
            if (id == 0 || id > tree->node_capacity) {
                faults++;
                continue;
            }
            const uint64_t *n = slot(tree, id);
            nodes++;
            if (n[kKind] > kLeaf || n[kCount] > BPT_MAX_KEYS) {
                faults++;
                continue;
            }
            // The root needs one key, any other node at least 127.
            if (id == root ? n[kCount] == 0 : n[kCount] < BPT_MIN_KEYS)
                faults++;
            if (n[kKind] == kLeaf) {
                leaf_keys += n[kCount];
                continue;
            }
            const uint64_t first = n[kLinks];
            for (uint64_t i = 0; i <= n[kCount]; i++) {
                const uint64_t child = n[kLinks + i];
                if (child == 0 || child > tree->node_capacity) {
                    faults++;
                    continue;
                }
                // Siblings must be of one kind, or leaves and internal nodes would mix on a level.
                // The first child's own range is tested before its kind is read.
                if (first == 0 || first > tree->node_capacity || slot(tree, child)[kKind] != slot(tree, first)[kKind])
                    faults++;
                pending.push_back(child);
            }
        }
        // Entries left over mean the limit was hit, so some node was reached more than once.
        if (!pending.empty())
            faults++;
    }
    // The chain both ways, bounded by the slots there are.
    uint64_t chain[2] = {0, 0};
    // Runs only after a walk without faults, as it follows links through the unchecked slot. Way 0
    // starts at the leftmost leaf and follows next, way 1 starts at the rightmost and follows
    // previous.
    for (int way = 0; way < 2 && root != 0 && faults == 0; way++) {
        uint64_t id = root;
        for (uint64_t depth = 0; id != 0 && slot(tree, id)[kKind] == kInternal && depth <= kMaxDepth; depth++) {
            const uint64_t *n = slot(tree, id);
            id = n[kLinks + (way == 1 ? n[kCount] : 0)];
        }
        for (uint64_t steps = 0; id != 0 && id <= tree->node_capacity; steps++) {
            const uint64_t *n = slot(tree, id);
            if (steps > tree->node_capacity || n[kKind] != kLeaf || n[kCount] > BPT_MAX_KEYS) {
                faults++;
                break;
            }
            chain[way] += n[kCount];
            id = n[way == 0 ? kNext : kPrevious];
        }
        if (id > tree->node_capacity)
            faults++;
    }
    const uint64_t keys = h[kKeyCount];
    // The keys are counted three ways, through the tree and along the chain forwards and
    // backwards, and must match the header. An empty tree passes with all counts at 0.
    return faults == 0 && nodes == h[kNodeCount] && leaf_keys == keys && chain[0] == keys && chain[1] == keys ? 0 : -1;
}

void display_bplustree(bplustree *tree)
{
    if (!is_open(tree))
        return;
    // Bounded by the keys the slots can hold, so a looping chain still ends.
    const uint64_t limit = tree->node_capacity * BPT_MAX_KEYS;
    bplustree_key_iterator it{nullptr, 0};
    qv_diag(QV_DIAG_OUTPUT, "ascending order:");
    uint64_t steps = 0;
    // The end is recognised by the null leaf and not by the key returned.
    for (uint64_t key = first_key_bplustree(tree, &it); it.leaf != nullptr && steps++ < limit;
         key = next_key_bplustree(tree, &it))
        qv_diag(QV_DIAG_OUTPUT, "%lu,", static_cast<unsigned long>(key));
    qv_diag(QV_DIAG_OUTPUT, "\n");
    steps = 0;
    for (uint64_t key = last_key_bplustree(tree, &it); it.leaf != nullptr && steps++ < limit;
         key = previous_key_bplustree(tree, &it))
        qv_diag(QV_DIAG_OUTPUT, "%lu,", static_cast<unsigned long>(key));
    qv_diag(QV_DIAG_OUTPUT, "\n");
    if (header(tree)[kRoot] == 0)
        return;
    // Prints one line for each node, a parent before its children. The list works as a stack, so
    // the last child's subtree comes first.
    std::vector<uint64_t> pending{header(tree)[kRoot]};
    for (steps = 0; !pending.empty() && steps <= tree->node_capacity; steps++) {
        const uint64_t id = pending.back();
        pending.pop_back();
        const uint64_t *n = node(tree, id);
        if (n == nullptr)
            return;
        for (uint64_t i = 0; i < n[kCount]; i++)
            qv_diag(QV_DIAG_OUTPUT, "%lu,", static_cast<unsigned long>(n[kKeys + i]));
        qv_diag(QV_DIAG_OUTPUT, "\n");
        if (n[kKind] == kInternal)
            for (uint64_t i = 0; i <= n[kCount]; i++)
                if (n[kLinks + i] != 0)
                    pending.push_back(n[kLinks + i]);
    }
}

uint64_t split_internal_bplustree_node(bplustree *tree, uint64_t node_id, uint64_t *separator, uint64_t left,
                                       uint64_t right)
{
    if (!is_open(tree) || separator == nullptr)
        return 0;
    const uint64_t *n = node(tree, node_id);
    if (n == nullptr)
        return 0;
    // Two keys are the least that can be split: with the new one there are 3, one for each half
    // and one to move up.
    if (n[kKind] != kInternal || n[kCount] < 2)
        return damaged(tree, "split of a node that is not a full internal node"), 0;
    const uint64_t k = n[kCount];
    // Finds which child was split by key order first; the check that follows looks for the link to
    // left itself.
    uint64_t s = lower_bound(tree, n, *separator);
    // The child that split sits left of the separator; trust the link over the key order.
    if (n[kLinks + s] != left)
        for (uint64_t i = 0; i <= k; i++)
            if (n[kLinks + i] == left)
                s = i;
    // Room for one key and one child more than a node can hold.
    uint64_t keys[BPT_MAX_KEYS + 1], children[BPT_MAX_KEYS + 2];
    std::copy_n(n + kKeys, s, keys);
    keys[s] = *separator;
    std::copy_n(n + kKeys + s, k - s, keys + s + 1);
    std::copy_n(n + kLinks, s, children);
    // The split child keeps its index and its new right half follows it, with the separator
    // between them at the same key index.
    children[s] = left;
    children[s + 1] = right;
    std::copy_n(n + kLinks + s + 1, k - s, children + s + 2);
    // The old node has been copied out in full by now, because the allocation may move the mapping
    // and leave n pointing at nothing.
    const uint64_t new_id = allocate_node(tree, kInternal);
    if (new_id == 0)
        return 0;
    uint64_t *old_node = slot(tree, node_id), *new_node = slot(tree, new_id);
    // A full node gives 255 keys with the new one. Keys 0 to 126 stay, 127 moves up and 128 to 254
    // go to the new node, so both halves have 127 keys and 128 children.
    const uint64_t total = k + 1, promoted = total / 2;
    std::copy_n(keys, promoted, old_node + kKeys);
    std::copy_n(children, promoted + 1, old_node + kLinks);
    old_node[kCount] = promoted;
    // The promoted key is skipped: it goes to the parent and remains in neither half.
    std::copy_n(keys + promoted + 1, total - promoted - 1, new_node + kKeys);
    std::copy_n(children + promoted + 1, total - promoted, new_node + kLinks);
    new_node[kCount] = total - promoted - 1;
    *separator = keys[promoted];
    return new_id;
}

bplustree_engine *init_bplustree_engine()
{
    auto *engine = static_cast<bplustree_engine *>(qv_alloc0(sizeof(bplustree_engine)));
    if (engine == nullptr)
        return nullptr;
    engine->values = init_dsz_tab(24);
    engine->node_ids = init_szstack();
    engine->child_indexes = init_szstack();
    engine->iterator = init_bplustree_key_iterator();
    // All four parts are tried before the test, so a failure is cleaned up in one place, with null
    // for the parts that could not be made.
    if (engine->values == nullptr || engine->node_ids == nullptr || engine->child_indexes == nullptr ||
        engine->iterator == nullptr) {
        free_bplustree_engine(engine);
        return nullptr;
    }
    return engine;
}

void free_bplustree_engine(bplustree_engine *engine)
{
    if (engine == nullptr)
        return;
    free_dsz_tab(engine->values);
    free_szstack(engine->node_ids);
    free_szstack(engine->child_indexes);
    free_bplustree_key_iterator(engine->iterator);
    qv_free(engine);
}

// The engine keeps ownership of what this and the next three functions lend out. The tree calls
// use the same objects as scratch space, so their content does not last beyond the next call with
// this engine.
dsz_tab *get_dsz_tab_bplustree_engine(bplustree_engine *engine) { return engine != nullptr ? engine->values : nullptr; }

szstack *get_node_id_szstack_bplustree_engine(bplustree_engine *engine)
{
    return engine != nullptr ? engine->node_ids : nullptr;
}

szstack *get_child_index_szstack_bplustree_engine(bplustree_engine *engine)
{
    return engine != nullptr ? engine->child_indexes : nullptr;
}

bplustree_key_iterator *get_key_iterator_bplustree_engine(bplustree_engine *engine)
{
    return engine != nullptr ? engine->iterator : nullptr;
}

void release_dsz_tab_bplustree_engine(bplustree_engine *engine, dsz_tab *)
{
    // The table keeps its room for the next set; only what it holds is forgotten.
    if (engine != nullptr)
        engine->count = 0;
}

void release_szstack_bplustree_engine(bplustree_engine *engine, szstack *stack)
{
    // Empties the stack for its next use; it is freed with the engine.
    if (engine != nullptr && stack != nullptr)
        clear_szstack(stack);
}

// Nothing to give back: starting the iterator with a first or last call resets it.
void release_key_iterator_bplustree_engine() {}
