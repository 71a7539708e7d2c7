// Simple named tree: linking with path checks, removal that keeps ids dense (whichever node
// is renumbered), moves that keep ids and refile paths, and node attributes.
#include "zade/dt_tree.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <string>

#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"

namespace {

// Releases the tree whichever way a test ends. Tests that need the release earlier call reset() on
// the pointer.
struct TreeDeleter {
    void operator()(dt_tree *t) const { rm_dt_tree(t, 0); }
};
using tree_ptr = std::unique_ptr<dt_tree, TreeDeleter>;

// Gives a tree holding just the top, id 0, so links made in a row get the ids 1, 2, 3 and so on.
tree_ptr topped()
{
    tree_ptr t(init_dt_tree());
    add_top_dt_tree(t.get());
    return t;
}

// Creates the node and links it, returning its id or QV_NONE. A refused node stays the caller's
// and is freed here; an accepted one is left to the tree.
uint32_t link(dt_tree *t, uint32_t parent, const char *name)
{
    dt_tree_node *node = init_dt_tree_node();
    uint32_t id = add_child_dt_tree(t, parent, name, node);
    if (id == QV_NONE)
        rm_dt_tree_node(node, 0);
    return id;
}

// Every node's id, parent, child rows and path agree with each other and the path index.
void expect_consistent(const dt_tree *t)
{
    // Walks the ids from 0 to nb_nodes - 1, so a gap in the numbering shows up as a null node.
    for (uint32_t id = 0; id < t->nb_nodes; id++) {
        SCOPED_TRACE(id);
        const dt_tree_node *n = get_node_dt_tree(id, t);
        // A failed ASSERT leaves this helper but not the test that called it; a caller that has to
        // stop must check for fatal failures itself.
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->id, id);
        EXPECT_EQ(path_to_id_dt_tree(get_node_path_dt_tree(id, t), t), id);
        for (uint32_t k = 0; k < nb_children_dt_tree(id, t); k++) {
            uint32_t child = get_childid_dt_tree(id, k, t);
            // Checked before child is used as an id in the lookups below.
            ASSERT_LT(child, t->nb_nodes);
            EXPECT_EQ(get_parent_dt_tree(child, t), id);
            EXPECT_EQ(std::string(get_node_path_dt_tree(child, t)),
                      std::string(get_node_path_dt_tree(id, t)) + "/" + get_node_name_dt_tree(child, t));
        }
    }
}

// Prints names only, from the given start node down. The stream has to be closed before buffer and
// size are read, and the buffer must be freed afterwards.
std::string shown(const dt_tree *t, uint32_t start)
{
    char *buffer = nullptr;
    size_t size = 0;
    FILE *stream = open_memstream(&buffer, &size);
    display_subtree_dt_tree(stream, start, t, [](FILE *s, dt_tree_node *n) { fputs(get_buff_d_string(n->name), s); });
    fclose(stream);
    std::string out(buffer, size);
    free(buffer);
    return out;
}

TEST(SimpleTree, TopAndLinking)
{
    tree_ptr t = topped();
    EXPECT_EQ(path_to_id_dt_tree("Top", t.get()), 0u);
    EXPECT_EQ(get_parent_dt_tree(0, t.get()), QV_NONE);
    uint32_t a = link(t.get(), 0, "a");
    EXPECT_EQ(a, 1u);
    EXPECT_EQ(link(t.get(), 0, "a"), QV_NONE);
    EXPECT_EQ(link(t.get(), 7, "b"), QV_NONE);
    // The top and a: neither refused link has left a node behind or used up an id.
    EXPECT_EQ(t->nb_nodes, 2u);
    EXPECT_STREQ(get_node_path_dt_tree(a, t.get()), "Top/a");
    EXPECT_EQ(get_childid_dt_tree(0, 1, t.get()), QV_NONE);
    EXPECT_EQ(get_node_dt_tree(2, t.get()), nullptr);
    EXPECT_EQ(get_node_name_dt_tree(2, t.get()), nullptr);
    EXPECT_EQ(nb_children_dt_tree(5, t.get()), 0u);
}

TEST(SimpleTree, RemovingAMiddleNodeRenumbersTheLast)
{
    tree_ptr t = topped();
    link(t.get(), 0, "a");                 // 1
    uint32_t b = link(t.get(), 0, "b");    // 2
    link(t.get(), 0, "c");                 // 3
    uint32_t d = link(t.get(), 1, "d");    // 4
    // Keeps the address of the node with the highest id, to show below that the same object lives
    // on under a new id.
    dt_tree_node *last = get_node_dt_tree(d, t.get());
    EXPECT_EQ(remove_child_dt_tree(t.get(), 0, b), 1);
    EXPECT_EQ(t->nb_nodes, 4u);
    // Removing id 2 leaves a hole, which the last node fills: d goes from 4 to 2. An id held
    // across a removal may therefore name another node.
    EXPECT_EQ(get_node_dt_tree(b, t.get()), last);
    EXPECT_EQ(path_to_id_dt_tree("Top/a/d", t.get()), b);
    EXPECT_EQ(path_to_id_dt_tree("Top/b", t.get()), QV_NONE);
    EXPECT_EQ(get_childid_dt_tree(1, 0, t.get()), b);
    expect_consistent(t.get());
    // The id b now belongs to d, whose parent is node 1, so the top has no such child and the call
    // returns 0.
    EXPECT_EQ(remove_child_dt_tree(t.get(), 0, b), 0);   // not a child of the top
}

TEST(SimpleTree, RemovingASubtreeLowersCountBySubtreeSize)
{
    tree_ptr t = topped();
    uint32_t a = link(t.get(), 0, "a");
    uint32_t b = link(t.get(), a, "b");
    link(t.get(), b, "c");
    link(t.get(), a, "e");
    uint32_t x = link(t.get(), 0, "x");
    link(t.get(), x, "y");
    EXPECT_EQ(remove_child_dt_tree(t.get(), 0, a), 1);
    // Seven nodes less the four of the subtree a, b, c and e. x and y had the ids 5 and 6, which
    // no longer fit, so the next check looks for them by path.
    EXPECT_EQ(t->nb_nodes, 3u);
    EXPECT_NE(path_to_id_dt_tree("Top/x/y", t.get()), QV_NONE);
    for (const char *gone : {"Top/a", "Top/a/b", "Top/a/b/c", "Top/a/e"})
        EXPECT_EQ(path_to_id_dt_tree(gone, t.get()), QV_NONE) << gone;
    expect_consistent(t.get());
}

TEST(SimpleTree, RemovalSurvivesTheParentBeingRenumbered)
{
    // The parent of the removed subtree has the highest id, so renumbering moves it.
    tree_ptr t = topped();
    uint32_t a = link(t.get(), 0, "a");
    link(t.get(), 0, "b");
    uint32_t p = link(t.get(), 0, "p");
    // The pointer stays valid while the id changes, so the checks after the removal ask for
    // moved->id and not for p.
    dt_tree_node *moved = get_node_dt_tree(p, t.get());
    mv_child_dt_tree(t.get(), p, 0, 0);   // a under p: p keeps the highest id
    ASSERT_EQ(get_parent_dt_tree(a, t.get()), p);
    link(t.get(), a, "leaf");
    // Two nodes go and three stay, so the ids 0 to 2 must be enough and p, at 3, has to be
    // renumbered while its own child is being removed.
    EXPECT_EQ(remove_child_dt_tree(t.get(), p, a), 1);
    EXPECT_EQ(t->nb_nodes, 3u);
    EXPECT_EQ(nb_children_dt_tree(moved->id, t.get()), 0u);
    EXPECT_EQ(path_to_id_dt_tree("Top/p", t.get()), moved->id);
    expect_consistent(t.get());
}

// Moves a from the top to c and expects b to follow: a and b keep their ids, while their paths and
// the child lists change.
TEST(SimpleTree, MoveKeepsIdAndRefilesSubtreePaths)
{
    tree_ptr t = topped();
    uint32_t a = link(t.get(), 0, "a");
    uint32_t b = link(t.get(), a, "b");
    uint32_t c = link(t.get(), 0, "c");
    // The last argument is a position among the old parent's children, not an id: position 0 under
    // the top is a, whose id is returned.
    EXPECT_EQ(mv_child_dt_tree(t.get(), c, 0, 0), a);
    EXPECT_EQ(t->nb_nodes, 4u);
    EXPECT_EQ(path_to_id_dt_tree("Top/c/a", t.get()), a);
    EXPECT_EQ(path_to_id_dt_tree("Top/c/a/b", t.get()), b);
    EXPECT_EQ(path_to_id_dt_tree("Top/a", t.get()), QV_NONE);
    EXPECT_EQ(path_to_id_dt_tree("Top/a/b", t.get()), QV_NONE);
    EXPECT_EQ(get_childid_dt_tree(0, 0, t.get()), c);
    EXPECT_EQ(nb_children_dt_tree(0, t.get()), 1u);
    // A node with children is wrapped in brackets together with them, so c encloses a and a
    // encloses b; the top has no brackets.
    EXPECT_EQ(shown(t.get(), 0), "Top(c,(a,b))\n");
    expect_consistent(t.get());
    // The moved node is still one node: removing it removes exactly its subtree.
    EXPECT_EQ(remove_child_dt_tree(t.get(), c, a), 1);
    // The top and c remain. A move that had left a second entry for a would show up here as a
    // wrong count.
    EXPECT_EQ(t->nb_nodes, 2u);
    expect_consistent(t.get());
}

TEST(SimpleTree, RefusedMovesChangeNothing)
{
    tree_ptr t = topped();
    uint32_t a = link(t.get(), 0, "a");
    uint32_t b = link(t.get(), a, "b");
    uint32_t c = link(t.get(), 0, "c");
    link(t.get(), c, "b");
    // The third number is the child's place in the old parent's list. In the first case, position
    // 0 under a is b, and c already has a child of that name.
    struct Case {
        uint32_t new_parent, old_parent, position;
        const char *why;
    };
    const Case cases[] = {
        {c, a, 0, "path taken"},        {b, 0, 0, "into its own subtree"}, {a, a, 0, "same parents"},
        {c, a, 5, "no such position"},  {9, a, 0, "no such new parent"},
    };
    // Checked after each case because they share one tree, so a move wrongly carried out is
    // reported under its own reason.
    for (const Case &k : cases) {
        SCOPED_TRACE(k.why);
        EXPECT_EQ(mv_child_dt_tree(t.get(), k.new_parent, k.old_parent, k.position), QV_NONE);
        EXPECT_EQ(path_to_id_dt_tree("Top/a/b", t.get()), b);
        EXPECT_EQ(nb_children_dt_tree(a, t.get()), 1u);
        EXPECT_EQ(t->nb_nodes, 5u);
    }
    expect_consistent(t.get());
}

TEST(SimpleTree, RandomEditsKeepIdsDenseAndPathsFiled)
{
    tree_ptr t = topped();
    // A fixed seed gives the same edits on each run, so a failing step can be repeated.
    std::mt19937 rng(7);
    int serial = 0;
    for (int step = 0; step < 400; step++) {
        uint32_t n = t->nb_nodes;
        // The top is not removed in this loop, so n is at least 1 and the remainder is defined.
        uint32_t pick = rng() % n;
        switch (rng() % 3) {
        case 0:
        case 1:
            // The running number makes each name new, so the link can't fail on a path already
            // taken.
            link(t.get(), pick, ("n" + std::to_string(serial++)).c_str());
            break;
        default:
            // Any node but the top is removed from under its parent. If the top was picked, its
            // first child is moved to a random node instead; that move may be refused, for
            // instance into its own subtree, so its result is not checked.
            if (pick != 0)
                EXPECT_EQ(remove_child_dt_tree(t.get(), get_parent_dt_tree(pick, t.get()), pick), 1);
            else if (nb_children_dt_tree(0, t.get()) > 0)
                mv_child_dt_tree(t.get(), rng() % n, 0, 0);
        }
        // Stops at the first step that breaks the tree, rather than letting later steps work on a
        // damaged one.
        ASSERT_NO_FATAL_FAILURE(expect_consistent(t.get()));
    }
}

TEST(SimpleTree, NewRemovalEmptiesTheSlotOnly)
{
    tree_ptr t = topped();
    uint32_t a = link(t.get(), 0, "a");
    link(t.get(), 0, "b");
    // Takes a position in the child list, so 0 means a, where remove_child_dt_tree takes an id.
    EXPECT_EQ(new_remove_child_dt_tree(t.get(), 0, 0), 1);
    EXPECT_EQ(t->nb_nodes, 3u);
    // The slot of id 1 stays in the count but holds no node. expect_consistent can't be used on
    // such a tree, since it requires a node for each id.
    EXPECT_EQ(get_node_dt_tree(a, t.get()), nullptr);
    EXPECT_EQ(path_to_id_dt_tree("Top/a", t.get()), QV_NONE);
    // b keeps id 2 and moves up to position 0: the child list closes the gap while the ids do not.
    EXPECT_EQ(get_childid_dt_tree(0, 0, t.get()), 2u);
    EXPECT_EQ(new_remove_child_dt_tree(t.get(), 0, 4), 0);
    EXPECT_EQ(shown(t.get(), 0), "Topb\n");
}

TEST(SimpleTree, NodeAttributesAndCopies)
{
    dt_tree_node *n = init_dt_tree_node();
    dt_tree_node *m = init_dt_tree_node();
    set_info_dt_tree_node(n, "k", "v");
    set_info_dt_tree_node(m, "old", "x");
    d_string *out = init_d_string(8);
    EXPECT_EQ(get_info_dt_tree_node(out, "k", n), 1);
    EXPECT_STREQ(get_buff_d_string(out), "v");
    // Copies from the second node into the first and replaces what was there, so "old" is gone
    // from m.
    EXPECT_EQ(cp_dt_tree_node(m, n), 1);
    EXPECT_EQ(get_info_dt_tree_node(out, "old", m), 0);
    EXPECT_EQ(get_info_dt_tree_node(out, "k", m), 1);
    EXPECT_EQ(remove_attribute_dt_tree_node(m, "k"), 1);
    EXPECT_EQ(get_info_dt_tree_node(out, "k", m), 0);
    EXPECT_EQ(get_info_dt_tree_node(out, "k", n), 1);
    // A node the caller also holds outlives the tree's release.
    tree_ptr t = topped();
    // The count goes from 1 to 2, one hold for the test and one for the tree. It must be raised
    // before the tree is released, or that release would free n.
    n->count++;
    add_child_dt_tree(t.get(), 0, "held", n);
    t.reset();
    EXPECT_EQ(n->count, 1u);
    // Gives up the last hold, which frees the node.
    rm_dt_tree_node(n, 0);
    rm_dt_tree_node(m, 0);
    free_d_string(out);
}


TEST(SimpleTree, CreationFailsCleanlyAtEveryAllocation)
{
    qv_test::run_fault_loop([] { return init_dt_tree(); }, [](dt_tree *t) { rm_dt_tree(t, 0); });
    // A node is created outside a tree as well, so its creation gets a run of its own.
    qv_test::run_fault_loop([] { return init_dt_tree_node(); }, [](dt_tree_node *n) { rm_dt_tree_node(n, 0); });
}

}  // namespace
