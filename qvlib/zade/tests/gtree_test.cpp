// Small trees: escaped paths and lookups (the root must open the path), post-order walks,
// deletion and renaming by name, the outline dump and its reading back, and the labelled
// and block-owning kinds.
#include "zade/gtree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"

namespace {

// Owns one output text for a test and frees it at the end of the scope. The path and dump calls
// below replace what it held, so one Text serves several of them in turn.
struct Text {
    d_string *s = init_d_string(16);
    ~Text() { free_d_string(s); }
};

// Every node's children in order, as nested names: r(y(),x()).
std::string shape(const gtree *n)
{
    // Names go in unescaped, so a name such as c/d shows its slash. The function calls itself once
    // per level and is meant for shallow trees.
    std::string out = name_gtree(n);
    out += "(";
    for (const gtree *c = first_child_gtree(n); c != nullptr; c = next_sibling_gtree(c))
        out += shape(c) + (next_sibling_gtree(c) != nullptr ? "," : "");
    return out + ")";
}

TEST(GeneralTree, PathsEscapeSlashesAndBackslashes)
{
    // A null parent makes the new node a root.
    gtree *root = add_by_name_gtree(nullptr, "r");
    gtree *ab = add_by_name_gtree(root, "a/b");
    gtree *back = add_by_name_gtree(ab, "c\\");
    gtree *under = add_by_name_gtree(back, "d");
    Text t;
    EXPECT_STREQ(full_path_gtree(t.s, ab), "/r/a\\/b");
    // The literal doubles each backslash once more: the path itself reads /r/a\/b/c\\/d.
    EXPECT_STREQ(full_path_gtree(t.s, under), "/r/a\\/b/c\\\\/d");
    EXPECT_EQ(get_by_full_path_gtree(root, "/r/a\\/b"), ab);
    EXPECT_EQ(get_by_full_path_gtree(root, "/r/a\\/b/c\\\\/d"), under);
    // Without its escape the slash separates two components, and r has no child named a.
    EXPECT_EQ(get_by_full_path_gtree(root, "/r/a/b"), nullptr);
    EXPECT_STREQ(escape_name_gtree(t.s, "x/y\\z"), "x\\/y\\\\z");
    // Adding by path resolves the same escapes.
    gtree *r = root;
    // The whole path exists, so the node already there is returned and no second one is made.
    EXPECT_EQ(add_by_full_path_gtree(&r, "/r/a\\/b/c\\\\/d"), under);
    free_gtree(root);
    // A root whose name needs escaping is matched in its escaped form.
    gtree *slashed = add_by_name_gtree(nullptr, "x/y");
    gtree *child = add_by_name_gtree(slashed, "z");
    EXPECT_EQ(get_by_full_path_gtree(slashed, "/x\\/y/z"), child);
    EXPECT_EQ(get_by_full_path_gtree(slashed, "/x/y/z"), nullptr);
    free_gtree(slashed);
}

TEST(GeneralTree, LookupMatchesTheRootOnlyAtThePathsStart)
{
    gtree *root = add_by_name_gtree(nullptr, "news");
    gtree *sports = add_by_name_gtree(root, "sports");
    struct Case {
        const char *path;
        gtree *want;
    };
    // A final slash is accepted, but the first one is required. Names must match as a whole, so
    // neither newsroom nor sport is found, and a path that goes deeper than the tree gives null.
    const Case cases[] = {
        {"/news", root},          {"/news/", root},           {"/news/sports", sports},
        {"/newsroom", nullptr},   {"/newsroom/sports", nullptr}, {"news/sports", nullptr},
        {"/x/news/sports", nullptr}, {"/news/sport", nullptr},  {"", nullptr},
        {"/news/sports/more", nullptr},
    };
    for (const Case &c : cases)
        EXPECT_EQ(get_by_full_path_gtree(root, c.path), c.want) << c.path;
    EXPECT_EQ(get_by_full_path_gtree(nullptr, "/news"), nullptr);
    free_gtree(root);
}

TEST(GeneralTree, AddByPathListsNewestFirstAndDumpsAnOutline)
{
    // The root is passed by address, because the first call finds null and has to create r; later
    // calls add below it.
    gtree *root = nullptr;
    add_by_full_path_gtree(&root, "/r/x");
    add_by_full_path_gtree(&root, "/r/y");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(shape(root), "r(y(),x())");
    Text t;
    // This listing names children before their parent, while the outline below opens the parent
    // first and indents by one blank per level.
    EXPECT_STREQ(print_gtree(t.s, root), "/r/y\n/r/x\n/r\n");
    EXPECT_STREQ(to_xml_gtree(t.s, root), "<r>\n <y>\n </y>\n <x>\n </x>\n</r>\n");
    // An empty component between slashes counts; a final one does not.
    add_by_full_path_gtree(&root, "/r//z/");
    // The node between the two slashes has an empty name, so all that shows of it is its
    // parentheses around z().
    EXPECT_EQ(shape(root), "r((z()),y(),x())");
    free_gtree(root);
}

TEST(GeneralTree, OutlineReadsBackWithChildrenReversed)
{
    gtree *root = nullptr;
    for (const char *p : {"/top/a/a1", "/top/a/a2", "/top/b", "/top/c\\/d/e", "/top/c\\/d/f\\\\"})
        add_by_full_path_gtree(&root, p);
    Text dump;
    to_xml_gtree(dump.s, root);
    qv_test::ScratchDir dir;
    std::string file = dir.path() + "/outline.txt";
    FILE *out = fopen(file.c_str(), "wb");
    fputs(get_buff_d_string(dump.s), out);
    fclose(out);
    gtree *back = init_gtree_from_path_list(file.c_str());
    ASSERT_NE(back, nullptr);
    // Each added child goes to the front of its list, so the latest path, the one with c/d, comes
    // first.
    EXPECT_EQ(shape(root), "top(c/d(f\\(),e()),b(),a(a2(),a1()))");
    // The reader adds nodes in the order of the lines, again each at the front, so every list of
    // children is turned round.
    EXPECT_EQ(shape(back), "top(a(a1(),a2()),b(),c/d(e(),f\\()))");
    // Read twice, the order is the original one again.
    Text again;
    to_xml_gtree(again.s, back);
    FILE *in = qv_test::stream_of(std::string(get_buff_d_string(again.s)));
    gtree *twice = read_gtree_path_list(in);
    fclose(in);
    EXPECT_EQ(shape(twice), shape(root));
    free_gtree(root);
    free_gtree(back);
    free_gtree(twice);
    // A file that can't be opened gives null, as does a file with no opening tag.
    EXPECT_EQ(init_gtree_from_path_list((file + ".missing").c_str()), nullptr);
}

TEST(GeneralTree, OutlineReaderSkipsWhatIsNotAnOpeningTag)
{
    const std::string text =
        "\n"
        "not a tag\n"
        "</closing>\n"
        "   <orphan>\n"      // deeper than any parent
        "<r>\n"
        " <a>\n"
        " </a>\n"
        "\t<tab>\n"          // a tab is not a blank
        " <b\n"              // no closing bracket: the rest of the line
        "</r>\n";
    FILE *in = qv_test::stream_of(text);
    gtree *root = read_gtree_path_list(in);
    fclose(in);
    ASSERT_NE(root, nullptr);
    // Three lines make nodes: r without a blank, a and b with one. b was read later and so comes
    // first; its lack of a closing bracket does no harm.
    EXPECT_EQ(shape(root), "r(b(),a())");
    free_gtree(root);
    FILE *none = qv_test::stream_of(std::string("</r>\nplain\n"));
    EXPECT_EQ(read_gtree_path_list(none), nullptr);
    fclose(none);
}

TEST(GeneralTree, PostOrderWalkAndDeletionByName)
{
    gtree *root = nullptr;
    for (const char *p : {"/r/x/k", "/r/y/k", "/r/k"})
        add_by_full_path_gtree(&root, p);
    std::string order;
    // The walk keeps its place in this variable, so the same one has to be passed to every call.
    // It starts at 1, together with a null node.
    int state = 1;
    for (gtree *n = depth_first_next_gtree(root, nullptr, &state); n != nullptr;
         n = depth_first_next_gtree(root, n, &state))
        order += std::string(name_gtree(n)) + " ";
    // Children come before their parent and the newest child first: r's own k, then k and y, then
    // k and x, and r last.
    EXPECT_EQ(order, "k k y k x r ");
    // Renaming by name changes all three nodes called k, at whatever depth; renaming by path
    // changes the one node at that path.
    rename_by_name_gtree(root, "k", "kk");
    rename_by_path_gtree(root, "/r/y", "w");
    Text t;
    EXPECT_STREQ(print_gtree(t.s, root), "/r/kk\n/r/w/kk\n/r/w\n/r/x/kk\n/r/x\n/r\n");
    EXPECT_EQ(delete_by_name_gtree(root, "kk"), root);
    EXPECT_EQ(shape(root), "r(w(),x())");
    // Here the path names the parent and the last argument the child to delete. A name that isn't
    // found leaves the tree as it is.
    EXPECT_EQ(delete_by_path_gtree(root, "/r", "x"), root);
    EXPECT_EQ(delete_by_path_gtree(root, "/r", "nothing"), root);
    EXPECT_EQ(shape(root), "r(w())");
    // The name is the root's own, so all nodes are freed and null is returned; root must not be
    // used or freed after this.
    EXPECT_EQ(delete_by_name_gtree(root, "r"), nullptr);   // the whole tree went
}

TEST(GeneralTree, NullNodeRaisesAndDeepChainsAreSafe)
{
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(add_gtree(nullptr, nullptr), nullptr);
    EXPECT_EQ(add_ltree(nullptr, nullptr), nullptr);
    EXPECT_EQ(add_otree(nullptr, nullptr), nullptr);
    // Each of the three kinds raises one error for a null node and returns null.
    ASSERT_EQ(errors.raised().size(), 3u);
    EXPECT_EQ(errors.raised()[0].code, 0u);
    EXPECT_EQ(errors.raised()[0].text, "pass in NULL pointer");

    // Walks, dumps and frees use no recursion: a long chain is handled.
    gtree *root = add_by_name_gtree(nullptr, "r");
    gtree *n = root;
    for (int i = 0; i < 100000; i++)
        n = add_by_name_gtree(n, "n");
    int state = 1;
    // The walk starts at the deepest node, which in a single chain is the last one added.
    EXPECT_EQ(depth_first_next_gtree(root, nullptr, &state), n);
    Text t;
    // Dumps only the last two nodes of the chain, starting at depth 0 although they lie far down
    // in the tree.
    to_xml_gtree_node(t.s, n->parent, 0);
    EXPECT_STREQ(get_buff_d_string(t.s), "<n>\n <n>\n </n>\n</n>\n");
    free_gtree(root);
}

TEST(SmallTrees, LabelsDumpAndBlocksAreOwned)
{
    ltree *root = init_ltree();
    set_ltree(root, 1);
    ltree *a = add_ltree(root, init_ltree());
    set_ltree(a, -2);
    ltree *b = add_ltree(root, init_ltree());
    set_ltree(b, 3);
    Text t;
    // b was added after a and so stands before it.
    EXPECT_STREQ(to_xml_ltree(t.s, root), "<1>\n <3>\n </3>\n <-2>\n </-2>\n</1>\n");
    free_ltree(b);   // unlinked from its parent
    EXPECT_STREQ(to_xml_ltree(t.s, root), "<1>\n <-2>\n </-2>\n</1>\n");
    EXPECT_EQ(parent_ltree(a), root);
    free_ltree(root);

    otree *top = init_otree();
    otree *child = add_otree(top, init_otree());
    const char bytes[] = "abc";
    // sizeof counts the closing NUL, so 4 bytes are stored and the block can be read back as a C
    // string.
    EXPECT_EQ(set_otree(child, bytes, sizeof bytes), 1);
    EXPECT_EQ(set_otree(child, "xy", 3), 1);   // the old block goes
    EXPECT_STREQ(static_cast<const char *>(get_otree(child)), "xy");
    EXPECT_EQ(first_child_otree(top), child);
    // A node that was never given a block answers null.
    EXPECT_EQ(get_otree(top), nullptr);
    // Frees the child and its block along with the top node, so neither is released on its own.
    free_otree(top);
}

}  // namespace
