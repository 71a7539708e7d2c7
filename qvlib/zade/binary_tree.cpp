// Binary tree in a level-order array. Walks are loops over slot numbers; the only
// allocation is the slot table, grown a level at a time or replaced by a balanced layout
// of the same in-order sequence when a level would make it too sparse.
#include "zade/binary_tree.h"

#include <cinttypes>
#include <cstdio>
#include <vector>

#include "qvmemd/mem.h"
#include "qvstd/d_tabs.h"
#include "qvstd/qv_diag.h"

namespace {

// Reads past size count as empty, so the walks can compute a child slot without checking it first.
uint64_t at(const binary_tree *t, uint64_t slot)
{
    return slot < t->size ? get_at_dsz_tab(t->slots, slot) : BINARY_TREE_EMPTY;
}

bool has(const binary_tree *t, uint64_t slot)
{
    return at(t, slot) != BINARY_TREE_EMPTY;
}

void put(binary_tree *t, uint64_t slot, uint64_t value)
{
    t->slots->values[slot] = value;   // slot < size, and the table holds size slots
}

// Grows the table to new_size slots, the new ones empty.
bool grow_to(binary_tree *t, uint64_t new_size)
{
    if (t->slots->size < new_size && adjust_size_dsz_tab(t->slots, new_size) == 0)
        return false;
    // Starts at the old size, not the table's: slots beyond it can still hold values left by
    // clear_binary_tree or rebalance.
    for (uint64_t i = t->size; i < new_size; i++)
        t->slots->values[i] = BINARY_TREE_EMPTY;
    t->size = new_size;
    return true;
}

// The stack holds slots whose value waits for their left subtree, so a long chain costs heap
// memory, not call depth.
std::vector<uint64_t> in_order(const binary_tree *t)
{
    std::vector<uint64_t> out, stack;
    out.reserve(t->count);
    uint64_t slot = 0;
    while (has(t, slot) || !stack.empty()) {
        while (has(t, slot)) {
            stack.push_back(slot);
            slot = 2 * slot + 1;
        }
        slot = stack.back();
        stack.pop_back();
        out.push_back(at(t, slot));
        slot = 2 * slot + 2;
    }
    return out;
}

// Lays the values out again as a balanced tree (medians first), keeping their order.
bool rebalance(binary_tree *t)
{
    std::vector<uint64_t> values = in_order(t);
    uint64_t size = 0;
    while (size < values.size())
        size = 2 * size + 1;
    std::vector<uint64_t> slots(size, BINARY_TREE_EMPTY);
    struct span {
        uint64_t lo, hi, slot;   // values[lo, hi) go under slot
    };
    std::vector<span> work{{0, values.size(), 0}};
    while (!work.empty()) {
        span s = work.back();
        work.pop_back();
        if (s.lo >= s.hi)
            continue;
        // Halving the span keeps the depth minimal, so no slot reaches size. Values 0 to 4 in 7
        // slots: 2 goes to slot 0, 1 to slot 1, 0 to slot 3, 4 to slot 2 and 3 to slot 5.
        uint64_t mid = s.lo + (s.hi - s.lo) / 2;
        slots[s.slot] = values[mid];
        work.push_back({s.lo, mid, 2 * s.slot + 1});
        work.push_back({mid + 1, s.hi, 2 * s.slot + 2});
    }
    // The new layout is complete before the tree is touched, so a failure here leaves the old one
    // in place.
    if (t->slots->size < size && adjust_size_dsz_tab(t->slots, size) == 0)
        return false;
    for (uint64_t i = 0; i < size; i++)
        t->slots->values[i] = slots[i];
    t->size = size;
    return true;
}

// The slot where value sits or would go (possibly past size).
uint64_t find_slot(const binary_tree *t, uint64_t value)
{
    uint64_t slot = 0;
    while (has(t, slot)) {
        uint64_t here = at(t, slot);
        // Identity is equality of the numbers, not of the callback's order: two different values
        // that less ranks equal are both kept, the newcomer to the right.
        if (here == value)
            break;
        slot = t->less(value, here, t->user) ? 2 * slot + 1 : 2 * slot + 2;
    }
    return slot;
}

void shrink(binary_tree *t)
{
    // The last level starts at (size - 1) / 2, slots 3 to 6 of 7. Dropping it whole keeps size at
    // 2^k - 1; the table keeps its memory.
    while (t->size != 0) {
        for (uint64_t i = (t->size - 1) / 2; i < t->size; i++)
            if (has(t, i))
                return;
        t->size = (t->size - 1) / 2;
    }
}

// Moves the hole down instead of moving subtrees: an in-order neighbour from below fills it and
// leaves the next hole, until a leaf is emptied. With 50 in slot 0, 30 in slot 1 and 20 in slot 3,
// removing 50 puts 30 in slot 0, 20 in slot 1 and empties slot 3.
void remove_at(binary_tree *t, uint64_t e)
{
    for (;;) {
        put(t, e, BINARY_TREE_EMPTY);
        uint64_t f;
        if (has(t, 2 * e + 1)) {
            f = 2 * e + 1;
            while (has(t, 2 * f + 2))
                f = 2 * f + 2;
        } else if (has(t, 2 * e + 2)) {
            f = 2 * e + 2;
            while (has(t, 2 * f + 1))
                f = 2 * f + 1;
        } else {
            break;
        }
        put(t, e, at(t, f));
        e = f;
    }
    t->count--;
    shrink(t);
}

// The slot reached by following one side from the root; size when the tree is empty.
uint64_t end_slot(const binary_tree *t, uint64_t side)
{
    if (!has(t, 0))
        return t->size;
    uint64_t slot = 0;
    // side is the child offset: 1 leads left to the smallest value, 2 right to the largest.
    while (has(t, 2 * slot + side))
        slot = 2 * slot + side;
    return slot;
}

uint64_t pop_end(binary_tree *t, uint64_t side)
{
    uint64_t slot = end_slot(t, side);
    if (slot >= t->size)
        return BINARY_TREE_EMPTY;
    uint64_t value = at(t, slot);
    remove_at(t, slot);
    return value;
}

}  // namespace

int default_comp_fn(uint64_t a, uint64_t b, uint64_t)
{
    return a < b ? 1 : 0;
}

binary_tree *init_binary_tree()
{
    auto *t = static_cast<binary_tree *>(qv_alloc0(sizeof(binary_tree)));
    if (t == nullptr)
        return nullptr;
    t->slots = init_dsz_tab(BINARY_TREE_INITIAL_SLOTS);
    if (t->slots == nullptr) {
        qv_free(t);
        return nullptr;
    }
    t->less = default_comp_fn;
    return t;
}

void free_binary_tree(binary_tree *tree)
{
    if (tree == nullptr)
        return;
    free_dsz_tab(tree->slots);
    qv_free(tree);
}

void clear_binary_tree(binary_tree *tree)
{
    if (tree != nullptr) {
        tree->size = 0;
        tree->count = 0;
    }
}

void set_compare_callback_binary_tree(binary_tree *tree, binary_tree_less less, uint64_t user)
{
    if (tree == nullptr)
        return;
    // Values already stored are not laid out again for the new order, so the callback belongs
    // before the first add.
    tree->less = less != nullptr ? less : default_comp_fn;
    tree->user = user;
}

int add_binary_tree(binary_tree *tree, uint64_t value)
{
    if (value == BINARY_TREE_EMPTY)
        return 0;
    uint64_t slot = find_slot(tree, value);
    if (slot < tree->size && at(tree, slot) == value)
        return 1;
    if (slot >= tree->size) {
        uint64_t grown = 2 * tree->size + 1;
        // With 1023 slots and 300 values the next level would make 2047 slots, more than 4 * 301 =
        // 1204, so the values are laid out again in 511. With 600 values the limit is 2404 and the
        // tree grows.
        if (grown > BINARY_TREE_FREE_GROWTH && grown > BINARY_TREE_MAX_SPREAD * (tree->count + 1)) {
            if (!rebalance(tree))
                return 0;
            // The relayout moved the values, so both the slot and the next size must be worked out
            // again.
            slot = find_slot(tree, value);
            grown = 2 * tree->size + 1;
        }
        // One level is enough: the parent lies below size, so the slot is at most 2 * size.
        if (slot >= tree->size && !grow_to(tree, grown))
            return 0;
    }
    put(tree, slot, value);
    tree->count++;
    return 1;
}

int delete_binary_tree(binary_tree *tree, uint64_t value)
{
    // Without this test the search could stop at an empty slot, find it equal to value and lower
    // the count for nothing.
    if (value == BINARY_TREE_EMPTY)
        return 0;
    uint64_t slot = find_slot(tree, value);
    if (slot >= tree->size || at(tree, slot) != value)
        return 0;
    remove_at(tree, slot);
    return 1;
}

int heap_to_binary_tree(binary_tree *tree, const uint64_t *values, uint64_t n)
{
    uint64_t size = 0;
    while (size < n)
        size = 2 * size + 1;
    if (tree->slots->size < size && adjust_size_dsz_tab(tree->slots, size) == 0)
        return 0;
    tree->count = 0;
    // The values must already be in search order for less; nothing here checks that. With n = 5
    // the size is 7 and slots 5 and 6 are filled as empty.
    for (uint64_t i = 0; i < size; i++) {
        tree->slots->values[i] = i < n ? values[i] : BINARY_TREE_EMPTY;
        tree->count += tree->slots->values[i] != BINARY_TREE_EMPTY;
    }
    tree->size = size;
    return 1;
}

uint64_t first_binary_tree(const binary_tree *tree)
{
    uint64_t slot = end_slot(tree, 1);
    return slot < tree->size ? at(tree, slot) : BINARY_TREE_EMPTY;
}

uint64_t last_binary_tree(const binary_tree *tree)
{
    uint64_t slot = end_slot(tree, 2);
    return slot < tree->size ? at(tree, slot) : BINARY_TREE_EMPTY;
}

uint64_t pop_first_binary_tree(binary_tree *tree) { return pop_end(tree, 1); }

uint64_t pop_last_binary_tree(binary_tree *tree) { return pop_end(tree, 2); }

void display_binary_tree(const binary_tree *tree)
{
    std::vector<uint64_t> values = in_order(tree);
    if (values.empty())
        return;
    for (uint64_t v : values)
        qv_diag(QV_DIAG_OUTPUT, "%" PRIu64 ",", v);
    qv_diag(QV_DIAG_OUTPUT, "\n");
}
