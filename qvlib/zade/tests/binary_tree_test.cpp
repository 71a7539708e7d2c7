// Binary tree: the level-order layout of small trees, removal by promotion, the ends, the
// display, and memory that stays linear in the values whatever order they come in.
#include "zade/binary_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <set>
#include <string>

#include "qvstd/d_tabs.h"
#include "qvtest/qv_test_support.h"

namespace {

// Lets tree_ptr free the tree when a failed ASSERT returns early from a test.
struct TreeDeleter {
    void operator()(binary_tree *t) const { free_binary_tree(t); }
};
using tree_ptr = std::unique_ptr<binary_tree, TreeDeleter>;

// Reads the level-order array directly: the root is slot 0 and the children of slot i are slots 2i
// + 1 and 2i + 2.
uint64_t slot(const binary_tree *t, uint64_t i) { return get_at_dsz_tab(t->slots, i); }

// Adds the values in the order given, which matters because that order decides the shape of these
// small trees: {5, 3, 8} puts 5 at the root, 3 on its left and 8 on its right.
tree_ptr of(std::initializer_list<uint64_t> values)
{
    tree_ptr t(init_binary_tree());
    for (uint64_t v : values)
        EXPECT_EQ(add_binary_tree(t.get(), v), 1);
    return t;
}

// Captures what display_binary_tree prints: the values in order, each followed by a comma, then a
// line end. An empty tree prints nothing.
std::string displayed(const binary_tree *t)
{
    testing::internal::CaptureStdout();
    display_binary_tree(t);
    return testing::internal::GetCapturedStdout();
}

TEST(BinaryTree, SmallTreesKeepTheLevelOrderLayout)
{
    tree_ptr t = of({5, 3, 8});
    EXPECT_EQ(t->size, 3u);
    EXPECT_EQ(slot(t.get(), 0), 5u);
    EXPECT_EQ(slot(t.get(), 1), 3u);
    EXPECT_EQ(slot(t.get(), 2), 8u);
    // The 1 goes left of 3, which is slot 1, and so lands in slot 2 * 1 + 1 = 3. That opens a
    // third level, and size covers whole levels: 7 slots for 4 values.
    add_binary_tree(t.get(), 1);
    EXPECT_EQ(t->size, 7u);
    EXPECT_EQ(slot(t.get(), 3), 1u);
    for (uint64_t i : {4, 5, 6})
        EXPECT_EQ(slot(t.get(), i), BINARY_TREE_EMPTY);
    add_binary_tree(t.get(), 3);   // present: nothing changes
    EXPECT_EQ(t->count, 4u);
    EXPECT_EQ(displayed(t.get()), "1,3,5,8,\n");
    EXPECT_EQ(first_binary_tree(t.get()), 1u);
    EXPECT_EQ(last_binary_tree(t.get()), 8u);
    EXPECT_EQ(pop_first_binary_tree(t.get()), 1u);
    // Removing the 1 empties the third level, so size falls back to 3.
    EXPECT_EQ(t->size, 3u);
    // This number marks an unused slot, so it is refused as a value.
    EXPECT_EQ(add_binary_tree(t.get(), BINARY_TREE_EMPTY), 0);
}

TEST(BinaryTree, DeletingPromotesTheNearestValue)
{
    tree_ptr t = of({5, 3, 8, 1, 4});
    EXPECT_EQ(delete_binary_tree(t.get(), 5), 1);
    EXPECT_EQ(slot(t.get(), 0), 4u);   // rightmost of the left subtree
    EXPECT_EQ(displayed(t.get()), "1,3,4,8,\n");
    EXPECT_EQ(delete_binary_tree(t.get(), 5), 0);
    // After the promotion of 4, node 3 has just its left child 1, which moves up into slot 1.
    EXPECT_EQ(delete_binary_tree(t.get(), 3), 1);
    EXPECT_EQ(slot(t.get(), 1), 1u);
    tree_ptr u = of({5, 8, 7});
    EXPECT_EQ(delete_binary_tree(u.get(), 5), 1);
    EXPECT_EQ(slot(u.get(), 0), 7u);   // no left child: leftmost of the right subtree
    EXPECT_EQ(pop_last_binary_tree(u.get()), 8u);
    EXPECT_EQ(pop_last_binary_tree(u.get()), 7u);
    EXPECT_EQ(pop_last_binary_tree(u.get()), BINARY_TREE_EMPTY);
    EXPECT_EQ(u->size, 0u);
    EXPECT_EQ(displayed(u.get()), "");
    EXPECT_EQ(first_binary_tree(u.get()), BINARY_TREE_EMPTY);
}

TEST(BinaryTree, SortedInputKeepsMemoryLinear)
{
    for (bool ascending : {true, false}) {
        SCOPED_TRACE(ascending);
        tree_ptr t(init_binary_tree());
        const uint64_t n = 1500;
        for (uint64_t i = 0; i < n; i++)
            ASSERT_EQ(add_binary_tree(t.get(), ascending ? i : n - i), 1) << i;
        EXPECT_EQ(t->count, n);
        // A plain level-order array would need a level per value for sorted input, about 2 to the
        // power 1500 slots here. Both bounds grow in proportion to n instead.
        EXPECT_LE(t->size, BINARY_TREE_MAX_SPREAD * (n + 1));
        EXPECT_LE(t->slots->size, 2 * BINARY_TREE_MAX_SPREAD * (n + 1));
        // Ascending input stores 0 to 1499, descending input 1500 down to 1, hence the two pairs
        // of ends.
        EXPECT_EQ(first_binary_tree(t.get()), ascending ? 0u : 1u);
        EXPECT_EQ(last_binary_tree(t.get()), ascending ? n - 1 : n);
        // Still a search tree: every value is found and the ends pop in order.
        for (uint64_t i = 0; i < n; i += 97)
            EXPECT_EQ(add_binary_tree(t.get(), ascending ? i : n - i), 1);
        EXPECT_EQ(t->count, n);
        uint64_t previous = pop_first_binary_tree(t.get());
        // With the pop above, this takes out n values in strictly rising order, so none was lost,
        // repeated or misplaced.
        for (uint64_t k = 1; k < n; k++) {
            uint64_t v = pop_first_binary_tree(t.get());
            ASSERT_LT(previous, v);
            previous = v;
        }
        EXPECT_EQ(t->size, 0u);
    }
}

TEST(BinaryTree, RandomOperationsAgreeWithAnOrderedSet)
{
    tree_ptr t(init_binary_tree());
    // Reverse order through the callback and its user datum.
    set_compare_callback_binary_tree(t.get(), [](uint64_t a, uint64_t b, uint64_t user) { return a > b && user == 7 ? 1 : 0; }, 7);
    // Sorted from the greatest down like the tree's callback, so begin() matches the tree's first
    // value and rbegin() its last, the smallest number.
    std::set<uint64_t, std::greater<>> reference;
    std::mt19937_64 rng(11);
    for (int step = 0; step < 20000; step++) {
        // Drawing from 500 values over 20000 steps makes repeated additions and successful
        // deletions frequent.
        uint64_t v = rng() % 500;
        switch (rng() % 4) {
        case 0:
        case 1:
            add_binary_tree(t.get(), v);
            reference.insert(v);
            break;
        case 2:
            ASSERT_EQ(delete_binary_tree(t.get(), v), reference.erase(v) ? 1 : 0);
            break;
        default:
            if (reference.empty()) {
                ASSERT_EQ(pop_last_binary_tree(t.get()), BINARY_TREE_EMPTY);
            } else {
                ASSERT_EQ(pop_last_binary_tree(t.get()), *reference.rbegin());
                reference.erase(std::prev(reference.end()));
            }
        }
        ASSERT_EQ(t->count, reference.size());
        ASSERT_EQ(first_binary_tree(t.get()), reference.empty() ? BINARY_TREE_EMPTY : *reference.begin());
    }
}

TEST(BinaryTree, HeapLayoutReplacesContent)
{
    tree_ptr t = of({9});
    const uint64_t layout[] = {5, 3, 8, BINARY_TREE_EMPTY, 4};
    // Slot 3 is empty, so 3 has no left child, and the 4 in slot 4 is its right one. The 9 added
    // before must be gone afterwards.
    ASSERT_EQ(heap_to_binary_tree(t.get(), layout, 5), 1);
    EXPECT_EQ(t->size, 7u);   // padded to whole levels
    EXPECT_EQ(displayed(t.get()), "3,4,5,8,\n");
    add_binary_tree(t.get(), 9);
    // 9 goes right of 8, from slot 2 to slot 2 * 2 + 2 = 6, one of the slots added as padding.
    EXPECT_EQ(slot(t.get(), 6), 9u);
    clear_binary_tree(t.get());
    EXPECT_EQ(first_binary_tree(t.get()), BINARY_TREE_EMPTY);
    free_binary_tree(nullptr);
    clear_binary_tree(nullptr);
}


TEST(BinaryTree, CreationFailsCleanlyAtEveryAllocation)
{
    qv_test::run_fault_loop([] { return init_binary_tree(); }, free_binary_tree);
}

}  // namespace
