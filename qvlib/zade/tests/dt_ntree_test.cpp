// Named tree: building with path checks, moves and renames that refile whole subtrees,
// removal and reactivation, index/id mappings, copies and the display's punctuation.
#include "zade/dt_ntree.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"
#include "zade/hash_string.h"
#include "qvtest/qv_test_support.h"

namespace {

// Lets unique_ptr release the tree on each way out of a test, including the early return of a
// failed ASSERT.
struct NtreeDeleter {
    void operator()(dt_ntree *t) const { rm_dt_ntree(t, 0); }
};
using ntree_ptr = std::unique_ptr<dt_ntree, NtreeDeleter>;

// Returns a tree whose single node is the top, with id 0 and the name "Top". The first child added
// afterwards therefore gets id 1, which several tests count on.
ntree_ptr topped()
{
    ntree_ptr t(init_dt_ntree());
    add_top_dt_ntree(t.get());
    return t;
}

// Captures what the display writes into memory. A null display function selects the tree's own
// full form instead of a caller's.
std::string shown(dt_ntree *tree, dt_ntree_display_fn display)
{
    char *buffer = nullptr;
    size_t size = 0;
    FILE *stream = open_memstream(&buffer, &size);
    display_dt_ntree(stream, tree, display);
    // The memory stream sets buffer and size for good when it is closed, so closing has to come
    // before the string is built. The buffer then belongs to the caller, hence the free below.
    fclose(stream);
    std::string out(buffer, size);
    free(buffer);
    return out;
}

// Smallest possible display function: with just the names printed, the rest of the output is the
// tree's own punctuation.
void name_only(FILE *stream, dt_ntree_node *node)
{
    fputs(get_name_dt_ntree_node(node), stream);
}

TEST(NamedTree, TopNodeIsFiledExactlyAndInLowerCase)
{
    ntree_ptr t = topped();
    EXPECT_EQ(get_top_dt_ntree(t.get()), get_node_dt_ntree(0, t.get()));
    EXPECT_EQ(path_to_id_dt_ntree("Top", t.get()), 0u);
    EXPECT_EQ(ci_path_to_id_dt_ntree("TOP", t.get()), 0u);
    EXPECT_EQ(nb_nodes_dt_ntree(t.get()), 1u);
    // QV_NONE stands for "no parent", since 0 is a real id, that of the top.
    EXPECT_EQ(get_parent_dt_ntree(0, t.get()), QV_NONE);
    // Unknown ids are answered and not treated as errors: null for a node or a name, 0 for a
    // number of children.
    EXPECT_EQ(get_node_dt_ntree(1, t.get()), nullptr);
    EXPECT_EQ(get_node_name_dt_ntree(7, t.get()), nullptr);
    EXPECT_EQ(nb_children_dt_ntree(7, t.get()), 0u);
    // Lower case raises A-Z and the bytes 0xC0-0xDF by 32, nothing else.
    uint32_t accented = add_child_dt_ntree(t.get(), 0, "\xC9T\xC9\xFE", nullptr);
    // 0xC9 plus 32 is 0xE9, while 0xFE is outside the raised range and stays, so this spelling is
    // the filed lower-case form. The hex escapes end where they should because t is not a hex
    // digit.
    EXPECT_EQ(ci_path_to_id_dt_ntree("top/\xE9t\xE9\xFE", t.get()), accented);
    // 0xDE is the last but one byte of the raised range and becomes 0xFE, which matches the third
    // letter of the name.
    EXPECT_EQ(ci_path_to_id_dt_ntree("TOP/\xC9T\xE9\xDE", t.get()), accented);
    // 0x9E lies below 0xC0, is left as it is and so must not match 0xFE.
    EXPECT_EQ(ci_path_to_id_dt_ntree("top/\xE9t\xE9\x9E", t.get()), QV_NONE);
}

TEST(NamedTree, NameCheckingRefusesTakenPaths)
{
    ntree_ptr t = topped();
    uint32_t a = add_child_dt_ntree(t.get(), 0, "a", nullptr);
    EXPECT_EQ(a, 1u);
    // The path Top/a is already filed, so the link is refused with QV_NONE in place of an id.
    EXPECT_EQ(add_child_dt_ntree(t.get(), 0, "a", nullptr), QV_NONE);
    EXPECT_EQ(is_active_node_dt_ntree(t.get(), 2), 0);   // left behind, inactive
    // Counts active nodes, here the top and a. The inactive node 2 left by the refusal is not
    // included, so this number is not the next free id.
    EXPECT_EQ(nb_nodes_dt_ntree(t.get()), 2u);
    EXPECT_EQ(add_child_dt_ntree(t.get(), 9, "b", nullptr), QV_NONE);
    // Case-insensitive linking sees a under another case; the exact one does not.
    EXPECT_EQ(add_child_ci_dt_ntree(t.get(), 0, "A", nullptr), QV_NONE);
    // The exact check compares "Top/A" with "Top/a" and sees two different paths, so both can
    // stand under one parent.
    uint32_t upper = add_child_dt_ntree(t.get(), 0, "A", nullptr);
    EXPECT_NE(upper, QV_NONE);
    EXPECT_EQ(path_to_id_dt_ntree("Top/A", t.get()), upper);
    EXPECT_EQ(get_childid_from_childname_dt_ntree(0, "a", t.get()), a);

    // With name checking off, a second Top/a is linked beside the first instead of being refused.
    set_use_node_names_dt_ntree(t.get(), 0);
    uint32_t again = add_child_dt_ntree(t.get(), 0, "a", nullptr);
    EXPECT_NE(again, QV_NONE);
    EXPECT_EQ(path_to_id_dt_ntree("Top/a", t.get()), again);   // the latest wins
}

// Builds Top/a/b/d and Top/c, then moves a under c. The nodes below a are not touched by the call
// directly, yet their paths must change with it.
TEST(NamedTree, MoveKeepsIdAndRefilesWholeSubtree)
{
    ntree_ptr t = topped();
    uint32_t a = add_child_dt_ntree(t.get(), 0, "a", nullptr);
    uint32_t b = add_child_dt_ntree(t.get(), a, "b", nullptr);
    uint32_t d = add_child_dt_ntree(t.get(), b, "d", nullptr);
    uint32_t c = add_child_dt_ntree(t.get(), 0, "c", nullptr);
    // The arguments are new parent, old parent and child, and the result is the id of the child,
    // which the move leaves as it was.
    EXPECT_EQ(mv_child_dt_ntree(t.get(), c, 0, a), a);
    EXPECT_EQ(path_to_id_dt_ntree("Top/c/a/b", t.get()), b);
    EXPECT_EQ(path_to_id_dt_ntree("Top/c/a/b/d", t.get()), d);
    EXPECT_EQ(ci_path_to_id_dt_ntree("top/C/A/B/D", t.get()), d);
    // Old paths must vanish from both the exact and the lower-case lookup; one left behind would
    // lead to a node that is no longer there.
    for (const char *gone : {"Top/a", "Top/a/b", "Top/a/b/d"}) {
        EXPECT_EQ(path_to_id_dt_ntree(gone, t.get()), QV_NONE) << gone;
        EXPECT_EQ(ci_path_to_id_dt_ntree(gone, t.get()), QV_NONE) << gone;
    }
    // The prefix is the path of the parent, so for d it ends at b and leaves out d itself.
    EXPECT_STREQ(get_prefix_dt_ntree_node(get_node_dt_ntree(d, t.get())), "Top/c/a/b");
    EXPECT_EQ(nb_children_dt_ntree(0, t.get()), 1u);
    // With a gone, c slides from position 1 to position 0 in the top's child list.
    EXPECT_EQ(get_childid_dt_ntree(0, 0, t.get()), c);
    EXPECT_EQ(get_parent_dt_ntree(a, t.get()), c);
    EXPECT_EQ(nb_nodes_dt_ntree(t.get()), 5u);
}

// Starts from Top/a/b and Top/c/b. The second b makes a move of the first one under c a clash of
// paths.
TEST(NamedTree, RefusedMovesChangeNothing)
{
    ntree_ptr t = topped();
    uint32_t a = add_child_dt_ntree(t.get(), 0, "a", nullptr);
    uint32_t b = add_child_dt_ntree(t.get(), a, "b", nullptr);
    uint32_t c = add_child_dt_ntree(t.get(), 0, "c", nullptr);
    uint32_t taken = add_child_dt_ntree(t.get(), c, "b", nullptr);
    ASSERT_NE(taken, QV_NONE);
    // The ids stand in the order mv_child_dt_ntree takes them, and why names the reason for the
    // refusal in a failure message.
    struct Case {
        uint32_t new_parent, old_parent, child;
        const char *why;
    };
    // Moving a under its own child b would form a loop cut off from the top, and moving it under
    // itself is the shortest such loop.
    const Case cases[] = {
        {c, a, b, "path taken under the new parent"},
        {b, 0, a, "into its own subtree"},
        {a, 0, a, "under itself"},
        {c, 0, b, "old parent is not the child's parent"},
        {c, c, b, "same parents"},
        {99, a, b, "no such new parent"},
        {0, QV_NONE, b, "linked, but moved as if never linked"},
    };
    // The cases share one tree, so the state is checked after each of them; otherwise one wrong
    // move could disturb the cases that follow.
    for (const Case &k : cases) {
        SCOPED_TRACE(k.why);
        EXPECT_EQ(mv_child_dt_ntree(t.get(), k.new_parent, k.old_parent, k.child), QV_NONE);
        EXPECT_EQ(path_to_id_dt_ntree("Top/a/b", t.get()), b);
        EXPECT_EQ(path_to_id_dt_ntree("Top/c/b", t.get()), taken);
        EXPECT_EQ(nb_children_dt_ntree(a, t.get()), 1u);
        EXPECT_EQ(nb_nodes_dt_ntree(t.get()), 5u);
    }
}

// A blank node has an id before it has a place in the tree. It can be attached by handing it to
// add_child_dt_ntree or by moving it from no parent.
TEST(NamedTree, BlankNodeIsAttachedByMoveFromNoParent)
{
    ntree_ptr t = topped();
    dt_ntree_node *blank = get_blank_node_dt_ntree(t.get());
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(is_active_node_dt_ntree(t.get(), blank->id), 0);
    // Passing a node as the last argument links that very node under its existing id; with
    // nullptr, as in the other calls, the tree supplies one.
    EXPECT_EQ(add_child_dt_ntree(t.get(), 0, "x", blank), blank->id);
    uint32_t y = add_child_dt_ntree(t.get(), blank->id, "y", nullptr);
    dt_ntree_node *loose = get_blank_node_dt_ntree(t.get());
    // Paths are switched off before the move, and loose has not been given a name at this point.
    set_use_node_paths_dt_ntree(t.get(), 0);
    // QV_NONE as the old parent says that the node was not linked before. The same value is
    // refused for a node that has a parent.
    EXPECT_EQ(mv_child_dt_ntree(t.get(), y, QV_NONE, loose->id), loose->id);
    EXPECT_EQ(get_child_node_dt_ntree(y, 0, t.get()), loose);
    // The top, x, y and loose: a blank node enters the count once it is attached.
    EXPECT_EQ(nb_nodes_dt_ntree(t.get()), 4u);
}

// Renaming news to press must also refile Top/news/sports as Top/press/sports, though sports
// itself is not named in the call.
TEST(NamedTree, RenameRewritesPathsBelow)
{
    ntree_ptr t = topped();
    uint32_t news = add_child_dt_ntree(t.get(), 0, "news", nullptr);
    uint32_t sports = add_child_dt_ntree(t.get(), news, "sports", nullptr);
    EXPECT_EQ(rename_node_dt_ntree(news, "press", t.get()), 1);
    EXPECT_EQ(path_to_id_dt_ntree("Top/press/sports", t.get()), sports);
    EXPECT_EQ(path_to_id_dt_ntree("Top/news", t.get()), QV_NONE);
    EXPECT_EQ(path_to_id_dt_ntree("Top/news/sports", t.get()), QV_NONE);
    EXPECT_STREQ(get_node_name_dt_ntree(news, t.get()), "press");
    // The failed rename writes its message to standard output, so the capture has to start before
    // the call and be read right after it.
    testing::internal::CaptureStdout();
    EXPECT_EQ(rename_node_dt_ntree(42, "x", t.get()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Node Not Found: ID=42\n");
    // Renaming the top keeps it a path of its own name.
    EXPECT_EQ(rename_node_dt_ntree(0, "Root", t.get()), 1);
    EXPECT_EQ(path_to_id_dt_ntree("Root/press/sports", t.get()), sports);
}

// A node's texts and child table start empty and grow in the tree's region: long names and
// deep paths, many children in order, and renames to longer and shorter names all read back
// whole. Without paths a node holds no prefix or path and reads them as empty.
TEST(NamedTree, TextsAndChildListsGrowFromNothing)
{
    ntree_ptr t = topped();
    const std::string long_name(300, 'n');
    uint32_t parent = 0;
    std::string path = "Top";
    for (int depth = 0; depth < 8; depth++) {
        // Forty letters and one digit, 41 characters a level. Eight levels, each with its slash,
        // bring the path to 3 + 8 * 42 = 339 characters.
        const std::string name = long_name.substr(0, 40) + std::to_string(depth);
        parent = add_child_dt_ntree(t.get(), parent, name.c_str(), nullptr);
        path += "/" + name;
    }
    EXPECT_EQ(path_to_id_dt_ntree(path.c_str(), t.get()), parent);
    EXPECT_EQ(get_node_path_dt_ntree(parent, t.get()), path);
    std::vector<uint32_t> children;
    for (int i = 0; i < 1000; i++)
        children.push_back(add_child_dt_ntree(t.get(), parent, std::to_string(i).c_str(), nullptr));
    // Must hold before the loop below asks for a thousand positions, which have to come back in
    // the order of adding.
    ASSERT_EQ(nb_children_dt_ntree(parent, t.get()), 1000u);
    for (uint32_t i = 0; i < 1000; i++)
        EXPECT_EQ(get_childid_dt_ntree(parent, i, t.get()), children[i]);
    // This child was named "7". Its name grows to 300 characters and then shrinks to one, and the
    // shorter text must not keep a tail of the longer.
    EXPECT_EQ(rename_node_dt_ntree(children[7], long_name.c_str(), t.get()), 1);
    EXPECT_EQ(get_node_name_dt_ntree(children[7], t.get()), long_name);
    EXPECT_EQ(get_node_path_dt_ntree(children[7], t.get()), path + "/" + long_name);
    EXPECT_EQ(rename_node_dt_ntree(children[7], "s", t.get()), 1);
    EXPECT_EQ(get_node_path_dt_ntree(children[7], t.get()), path + "/s");
    // The prefix describes the parent, so renaming the node leaves it unchanged.
    EXPECT_EQ(get_prefix_dt_ntree_node(get_node_dt_ntree(children[7], t.get())), path);

    ntree_ptr plain = topped();
    // Switched off after the top was added, so the absence of a path is checked on the node added
    // next.
    set_use_node_paths_dt_ntree(plain.get(), 0);
    uint32_t named = add_child_dt_ntree(plain.get(), 0, long_name.c_str(), nullptr);
    const dt_ntree_node *node = get_node_dt_ntree(named, plain.get());
    EXPECT_EQ(get_name_dt_ntree_node(node), long_name);
    // The reading functions turn the null fields checked below into empty strings, so code that
    // goes through them needs no null test, while code that reads the fields does.
    EXPECT_STREQ(get_prefix_dt_ntree_node(node), "");
    EXPECT_STREQ(get_path_dt_ntree_node(node), "");
    EXPECT_EQ(node->prefix, nullptr);
    EXPECT_EQ(node->path, nullptr);
    EXPECT_EQ(rename_node_dt_ntree(named, "short", plain.get()), 1);
    // Read through the pointer fetched before the rename: the node stays where it is and the name
    // is looked up afresh.
    EXPECT_STREQ(get_name_dt_ntree_node(node), "short");
}

// The ids are a 1, b 2, c 3 and d 4. Removing a takes b and c out of use with it, but their ids
// are not handed over to d.
TEST(NamedTree, RemovalDeactivatesSubtreeAndReactivationRestoresCountOnly)
{
    ntree_ptr t = topped();
    uint32_t a = add_child_dt_ntree(t.get(), 0, "a", nullptr);
    uint32_t b = add_child_dt_ntree(t.get(), a, "b", nullptr);
    add_child_dt_ntree(t.get(), b, "c", nullptr);
    uint32_t d = add_child_dt_ntree(t.get(), 0, "d", nullptr);
    // Id 9 does not exist, and on the next line a is the parent of b and not its child; both calls
    // return 0 and remove nothing.
    EXPECT_EQ(remove_child_dt_ntree(t.get(), 0, d + 5), 0);
    EXPECT_EQ(remove_child_dt_ntree(t.get(), b, a), 0);
    EXPECT_EQ(remove_child_dt_ntree(t.get(), 0, a), 1);
    // Three of the five nodes have become inactive, which leaves the top and d.
    EXPECT_EQ(nb_nodes_dt_ntree(t.get()), 2u);
    EXPECT_EQ(path_to_id_dt_ntree("Top/a/b", t.get()), QV_NONE);
    EXPECT_EQ(get_parent_dt_ntree(a, t.get()), 0u);   // keeps its parent id
    EXPECT_EQ(get_childid_dt_ntree(0, 0, t.get()), d);

    // Mappings number active nodes only, in id order, and follow subtree changes.
    EXPECT_EQ(node_index_to_id_dt_ntree(1, t.get()), d);
    // The active ids are 0 and 4, so d with id 4 has index 1.
    EXPECT_EQ(node_id_to_index_dt_ntree(d, t.get()), 1u);
    activate_subtree_dt_ntree(t.get(), get_node_dt_ntree(a, t.get()));
    // The whole subtree counts again, but its paths are not filed again, as the next check shows.
    // Code that reactivates nodes can't expect to find them by path.
    EXPECT_EQ(nb_nodes_dt_ntree(t.get()), 5u);
    EXPECT_EQ(path_to_id_dt_ntree("Top/a/b", t.get()), QV_NONE);
    // With five active nodes index and id agree again. The mapping was already asked for above, so
    // an answer kept from then would still say 1.
    EXPECT_EQ(node_id_to_index_dt_ntree(d, t.get()), 4u);
    EXPECT_EQ(node_index_to_id_dt_ntree(2, t.get()), b);
}

TEST(NamedTree, AttributesCopiesAndTypes)
{
    ntree_ptr t = topped();
    uint32_t a = add_child_dt_ntree(t.get(), 0, "a", nullptr);
    uint32_t b = add_child_dt_ntree(t.get(), a, "b", nullptr);
    dt_ntree_node *na = get_node_dt_ntree(a, t.get());
    set_info_dt_ntree_node(na, "colour", "red");
    set_info_dt_ntree_node(get_node_dt_ntree(b, t.get()), "size", "2");
    set_num_info_dt_ntree_node(na, 3, -7);
    set_num_string_info_dt_ntree_node(na, 4, "four");
    set_type_dt_ntree_node(na, 12);
    // One string receives the text of the lookups that follow, each replacing the last, so it has
    // to be compared before the next call.
    d_string *out = init_d_string(10);
    // The number goes in signed and comes out unsigned: -7 reads as 4294967289, and a caller who
    // wants the sign must cast back.
    EXPECT_EQ(get_num_info_dt_ntree_node(3, na), static_cast<uint32_t>(-7));
    // A missing number is reported as QV_NONE, so a stored value equal to QV_NONE could not be
    // told from none.
    EXPECT_EQ(get_num_info_dt_ntree_node(5, na), QV_NONE);
    EXPECT_EQ(get_num_string_info_dt_ntree_node(out, 4, na), 1);
    EXPECT_STREQ(get_buff_d_string(out), "four");

    uint32_t c = add_child_dt_ntree(t.get(), 0, "c", nullptr);
    // Takes the destination before the source and returns the id of the copied root, here the new
    // a under c.
    uint32_t copy = copy_subtree_dt_ntree(t.get(), c, a);
    EXPECT_EQ(path_to_id_dt_ntree("Top/c/a", t.get()), copy);
    uint32_t copied_b = path_to_id_dt_ntree("Top/c/a/b", t.get());
    ASSERT_NE(copied_b, QV_NONE);
    dt_ntree_node *nc = get_node_dt_ntree(copy, t.get());
    EXPECT_EQ(get_info_dt_ntree_node(out, "colour", nc), 1);
    EXPECT_STREQ(get_buff_d_string(out), "red");
    EXPECT_EQ(get_info_dt_ntree_node(out, "size", get_node_dt_ntree(copied_b, t.get())), 1);
    EXPECT_EQ(get_num_info_dt_ntree_node(3, nc), QV_NONE);   // numbered attributes stay behind
    // The type 12 set on the source does not travel either; the copy has type 0.
    EXPECT_EQ(get_type_dt_ntree_node(nc), 0u);
    EXPECT_EQ(remove_attribute_dt_ntree_node(nc, "colour"), 1);
    EXPECT_EQ(remove_attribute_dt_ntree_node(nc, "colour"), 0);
    // Removing the attribute from the copy leaves the original's in place, so the two do not share
    // their attributes.
    EXPECT_EQ(get_info_dt_ntree_node(out, "colour", na), 1);

    // A subtree copied into itself is copied as it stood.
    uint32_t inner = copy_subtree_dt_ntree(t.get(), b, a);
    // Copying a, with its child b, under that same b gives Top/a/b/a/b. The last b must have no
    // children: a copy that followed its own output would go on adding levels.
    EXPECT_EQ(path_to_id_dt_ntree("Top/a/b/a/b", t.get()), get_childid_dt_ntree(inner, 0, t.get()));
    EXPECT_EQ(nb_children_dt_ntree(get_childid_dt_ntree(inner, 0, t.get()), t.get()), 0u);
    free_d_string(out);
}

TEST(NamedTree, ConceptCopiesNameCopiesAndFileThem)
{
    ntree_ptr t = topped();
    uint32_t a = add_child_dt_ntree(t.get(), 0, "a", nullptr);
    add_child_dt_ntree(t.get(), a, "b", nullptr);
    uint32_t dest = add_child_dt_ntree(t.get(), 0, "dest", nullptr);
    // Maps the names in use to ids. The copy functions consult it to find a free name and add the
    // names they give.
    hash_string *names = init_hash_string(11, 0);
    uint32_t first = copy_vx240_concept_subtree_dt_ntree_v2(t.get(), dest, a, names, 1, nullptr);
    // "Copy of a" is now in the table, so the second copy gets a number, and the node below it is
    // numbered in the same way.
    uint32_t second = copy_vx240_concept_subtree_dt_ntree_v2(t.get(), dest, a, names, 1, nullptr);
    EXPECT_STREQ(get_node_name_dt_ntree(first, t.get()), "Copy of a");
    EXPECT_STREQ(get_node_name_dt_ntree(second, t.get()), "Copy of (2) a");
    EXPECT_EQ(get_info_hash_string("Copy of (2) a", names), second);
    EXPECT_NE(path_to_id_dt_ntree("Top/dest/Copy of (2) a/Copy of (2) b", t.get()), QV_NONE);
    EXPECT_EQ(path_to_id_dt_ntree("Top/a/b", t.get()), a + 1);   // sources untouched
    // With the flag at 0 and a name supplied, the root of the copy takes that name as it stands.
    uint32_t named = copy_vx240_concept_subtree_dt_ntree_v2(t.get(), dest, a, names, 0, "given");
    EXPECT_STREQ(get_node_name_dt_ntree(named, t.get()), "given");

    // Empties the table so that "Copy of a" is free again; otherwise the next copy would be
    // numbered.
    clear_hash_string(names);
    uint32_t other = add_child_dt_ntree(t.get(), 0, "other", nullptr);
    uint32_t renamed = copy_vx240_concept_subtree_dt_ntree(t.get(), other, a, names, 1);
    // Unlike the v2 function, this one renames the source as well, so a caller can't rely on the
    // old source paths afterwards.
    EXPECT_STREQ(get_node_name_dt_ntree(a, t.get()), "Copy of a");
    EXPECT_STREQ(get_node_name_dt_ntree(renamed, t.get()), "Copy of a");
    // Source and copy now carry the same name, and the table points to the node in the copy.
    EXPECT_EQ(get_info_hash_string("Copy of b", names), get_childid_dt_ntree(renamed, 0, t.get()));
    free_hash_string(names);
}

TEST(NamedTree, DisplayPunctuatesAllButTheTop)
{
    ntree_ptr t = topped();
    uint32_t x = add_child_dt_ntree(t.get(), 0, "x", nullptr);
    add_child_dt_ntree(t.get(), x, "x1", nullptr);
    add_child_dt_ntree(t.get(), 0, "y", nullptr);
    // x has a child, so it is wrapped as (x,x1), while the childless y stands bare. The top gets
    // no brackets although it has children, and the line ends with a newline.
    EXPECT_EQ(shown(t.get(), name_only), "Top(x,x1)y\n");
    set_info_dt_ntree_node(get_node_dt_ntree(x, t.get()), "k", "v");
    std::string full = shown(t.get(), nullptr);
    // A search from the end limited to position 0 succeeds only if the text starts with this
    // string, so the check is on the beginning of the output.
    EXPECT_EQ(full.rfind("NODE 0 (PARENT=100000000) (NB_CHLD=2) [Top] [Top]\n0 ATTRIBUTES:\n(NODE 1", 0), 0u);
    EXPECT_NE(full.find("NODE 1 (PARENT=0) (NB_CHLD=1) [x] [Top/x]\n1 ATTRIBUTES:\n(k,v),,NODE 2"), std::string::npos);
    reverse_children_dt_ntree_node(t.get(), 0);
    // Just the top's own list is reversed: y now comes before x, and x still prints with its child
    // inside.
    EXPECT_EQ(shown(t.get(), name_only), "Topy(x,x1)\n");
}

TEST(NamedTree, ClearStartsIdsAgain)
{
    ntree_ptr t = topped();
    add_child_dt_ntree(t.get(), 0, "a", nullptr);
    // Adding a top to a tree in use empties it first, so a is gone and the next child gets id 1
    // again.
    add_top_dt_ntree(t.get());
    EXPECT_EQ(nb_nodes_dt_ntree(t.get()), 1u);
    EXPECT_EQ(path_to_id_dt_ntree("Top/a", t.get()), QV_NONE);
    EXPECT_EQ(add_child_dt_ntree(t.get(), 0, "b", nullptr), 1u);
    // Deep chains are walked without recursion.
    uint32_t parent = 1;
    // The name n may repeat because each link adds a level and so makes a new path. The removal
    // below then has b and 1500 descendants to take out in one call.
    for (int i = 0; i < 1500; i++)
        parent = add_child_dt_ntree(t.get(), parent, "n", nullptr);
    EXPECT_EQ(remove_child_dt_ntree(t.get(), 0, 1), 1);
    EXPECT_EQ(nb_nodes_dt_ntree(t.get()), 1u);
}


TEST(NamedTree, CreationFailsCleanlyAtEveryAllocation)
{
    // Receives the creation together with its matching release, so that a tree which does get
    // built is also freed.
    qv_test::run_fault_loop([] { return init_dt_ntree(); }, [](dt_ntree *t) { rm_dt_ntree(t, 0); });
}

}  // namespace
