// Tree command files: the line forms and their refusals, answers that say whether the tree
// did what was asked, and a whole script whose display matches the tree built directly.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "zade/at_val.h"
#include "zade/dt_ntree.h"
#include "zade/ntree_command.h"

namespace {

// What interprete_file prints for the script.
std::string run(const std::string &script)
{
    // The interpreter writes its answers to stdout, so the script is run with stdout captured. The
    // flush pushes out text still buffered by stdio while the capture is in place.
    FILE *stream = qv_test::stream_of(script);
    testing::internal::CaptureStdout();
    interprete_file(stream);
    fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    fclose(stream);
    return out;
}

// "<unset>" stands for an argument the parser never stored, which keeps it apart from one stored
// as empty text, such as the name in add_child "".
std::string argument(const ntree_command *command, const char *name)
{
    const char *text = get_info_value_at_val(name, command->arguments);
    return text == nullptr ? "<unset>" : text;
}

// The display text of a tree built directly, used as the expected tail of a script's output.
std::string displayed(dt_ntree *tree)
{
    return qv_test::bytes_written_by([&](FILE *f) { display_dt_ntree(f, tree, nullptr); });
}

}  // namespace

TEST(NtreeCommand, ParsesEachFormIntoItsArguments)
{
    struct Case {
        const char *line;
        int parsed;
        // Expected even when parsed is 0: a line with a known keyword and bad arguments still
        // leaves its type in the command. Only an unrecognized keyword gives 0.
        uint32_t type;
        std::vector<std::pair<const char *, const char *>> arguments;
    };
    // Keywords match as prefixes, so "new_treeX" is accepted and "remove_childX 1 2" gets its type
    // before its arguments are refused. A single space ends an unquoted argument, so two spaces
    // after remove_child make an empty parent. The last id runs to the end of the line, which
    // gives "12 trailing". A leading space hides the keyword altogether.
    const Case cases[] = {
        {"new_tree", 1, NTREE_NEW_TREE, {}},
        {"new_treeX", 1, NTREE_NEW_TREE, {}},
        {"display now", 1, NTREE_DISPLAY, {}},
        {"add_child \"news\" 0", 1, NTREE_ADD_CHILD, {{"name", "news"}, {"id", "0"}}},
        {"add_child to \"a b\"   12 trailing", 1, NTREE_ADD_CHILD, {{"name", "a b"}, {"id", "12 trailing"}}},
        {"add_child \"\"", 1, NTREE_ADD_CHILD, {{"name", ""}, {"id", ""}}},
        {"add_child news 0", 0, NTREE_ADD_CHILD, {}},
        {"add_child \"news 0", 0, NTREE_ADD_CHILD, {}},
        {"remove_child 1 2", 1, NTREE_REMOVE_CHILD, {{"parent", "1"}, {"child", "2"}}},
        {"remove_child  5", 1, NTREE_REMOVE_CHILD, {{"parent", ""}, {"child", "5"}}},
        {"remove_child 3", 0, NTREE_REMOVE_CHILD, {}},
        {"remove_childX 1 2", 0, NTREE_REMOVE_CHILD, {}},
        {"mv_child 4 1 2", 1, NTREE_MV_CHILD, {{"new_parent", "4"}, {"old_parent", "1"}, {"child", "2"}}},
        {"mv_child 4 1", 0, NTREE_MV_CHILD, {}},
        {"change_node_name 2 \"sports\" \"tennis\"", 1, NTREE_CHANGE_NODE_NAME,
         {{"nodeid", "2"}, {"old_name", "sports"}, {"new_name", "tennis"}}},
        {"change_node_name 2  \"a\"\"b", 1, NTREE_CHANGE_NODE_NAME,
         {{"nodeid", "2"}, {"old_name", "a"}, {"new_name", "b"}}},
        {"change_node_name 2 \"a\" b", 0, NTREE_CHANGE_NODE_NAME, {}},
        {"change_node_name 2 \"unclosed", 0, NTREE_CHANGE_NODE_NAME, {}},
        {"change_node_name2 \"a\" \"b\"", 0, NTREE_CHANGE_NODE_NAME, {}},
        {"unknown", 0, 0, {}},
        {" new_tree", 0, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        // A new command for each line keeps arguments of an earlier line from satisfying the
        // checks of a later one.
        ntree_command *command = init_ntree_command();
        ASSERT_NE(command, nullptr);
        EXPECT_EQ(parse_ntree_command(command, c.line), c.parsed);
        EXPECT_EQ(command->type, c.type);   // stored as soon as the keyword is known
        // Only the listed arguments are compared. For refused lines the list is empty, so what a
        // failed parse may have stored is left open.
        for (const auto &[name, value] : c.arguments)
            EXPECT_EQ(argument(command, name), value) << name;
        rm_ntree_command(command, 0);
    }
}

TEST(NtreeCommand, RunsTheExampleScript)
{
    // Ids follow the order of creation: Top is 0, news 1 and sports 2, which is why the rename
    // names node 2. The third line ends in CRLF, and its carriage return must not upset the id.
    const std::string out = run("new_tree\n"
                                "add_child \"news\" 0\n"
                                "add_child \"sports\" 1\r\n"
                                "change_node_name 2 \"sports\" \"tennis\"\n"
                                "display\n");
    dt_ntree *tree = init_dt_ntree();
    add_top_dt_ntree(tree);
    add_child_dt_ntree(tree, 0, "news", nullptr);
    add_child_dt_ntree(tree, 1, "sports", nullptr);
    rename_node_dt_ntree(2, "tennis", tree);
    // Checks the reference tree itself before the script's output is compared with it.
    EXPECT_EQ(path_to_id_dt_ntree("Top/news/tennis", tree), 2u);
    // Four edits give four OK lines. display prints only the tree and adds no OK of its own.
    EXPECT_EQ(out, "OK:\nOK:\nOK:\nOK:\n" + displayed(tree));
    EXPECT_NE(out.find("Top/news/tennis"), std::string::npos);
    rm_dt_ntree(tree, tree->owner);
}

TEST(NtreeCommand, AnswersOkOnlyWhenTheTreeDidIt)
{
    struct Case {
        const char *name;
        std::string script;
        std::string answers;
    };
    // Each case that starts with base has three OK lines before the answers of interest, hence
    // ok3.
    const std::string base = "new_tree\nadd_child \"a\" 0\nadd_child \"b\" 1\n";   // Top, Top/a (1), Top/a/b (2)
    const std::string ok3 = "OK:\nOK:\nOK:\n";
    // mv_child takes new parent, old parent and child. "mv_child 2 0 1" fails on the base tree
    // because node 2 lies under node 1, but succeeds once "mv_child 0 1 2" has moved 2 up to Top.
    // In the renames, old name "bx" passes for node "b" while "s" fails for node "sp": extra
    // characters are tolerated, missing ones are not. Renaming an absent id prints two lines, but
    // a removed id only Failed.
    const Case cases[] = {
        {"comments and empty lines", "# note\n\n#\n", ""},
        {"blank line is not empty", "  \n", "Cannot parse command.\n"},
        {"before any tree", "add_child \"a\" 0\ndisplay\n", "No tree: new_tree first.\nNo tree: new_tree first.\n"},
        {"missing parent", base + "add_child \"c\" 9\n", ok3 + "Failed:\n"},
        {"taken path", base + "add_child \"a\" 0\n", ok3 + "Failed:\n"},
        {"remove a child", base + "remove_child 1 2\nremove_child 1 2\n", ok3 + "OK:\nFailed:\n"},
        {"move", base + "mv_child 0 1 2\nmv_child 2 0 1\n", ok3 + "OK:\nOK:\n"},
        {"move into own subtree", base + "mv_child 2 0 1\n", ok3 + "Failed:\n"},
        {"move from a non-parent", base + "mv_child 1 0 2\n", ok3 + "Failed:\n"},
        {"rename by a longer old name", base + "change_node_name 2 \"bx\" \"c\"\n", ok3 + "OK:\n"},
        {"rename by a shorter old name", base + "add_child \"sp\" 0\nchange_node_name 3 \"s\" \"c\"\n",
         ok3 + "OK:\nFailed:\n"},
        {"rename a missing node", base + "change_node_name 9 \"x\" \"y\"\n", ok3 + "Node Not Found: ID=9\nFailed:\n"},
        {"rename a removed node", base + "remove_child 1 2\nchange_node_name 2 \"b\" \"c\"\n", ok3 + "OK:\nFailed:\n"},
        {"negative ids", base + "remove_child -1 2\n", ok3 + "Failed:\n"},
        {"malformed then valid", "new_tree\nadd_child a 0\nadd_child \"a\" 0\n",
         "OK:\nCannot parse command.\nOK:\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The whole output is compared, so a missing, extra or reordered answer fails the case.
        EXPECT_EQ(run(c.script), c.answers);
    }
}

TEST(NtreeCommand, EditsShowInTheDisplay)
{
    // After a failed rename and a move, the display matches a tree edited the same way.
    const std::string out = run("new_tree\nadd_child \"a\" 0\nadd_child \"b\" 1\nadd_child \"c\" 0\n"
                                "change_node_name 1 \"x\" \"z\"\nmv_child 3 1 2\nremove_child 0 1\nnew_tree\n"
                                "add_child \"fresh\" 0\ndisplay\n");
    // The second new_tree starts over, so nothing of a, b and c may show and "fresh" is again
    // added under id 0. The answers before the display are four OK, the failed rename of "a" by
    // old name "x", then OK for the move, the removal, the new tree and the addition.
    dt_ntree *tree = init_dt_ntree();
    add_top_dt_ntree(tree);
    add_child_dt_ntree(tree, 0, "fresh", nullptr);
    EXPECT_EQ(out, "OK:\nOK:\nOK:\nOK:\nFailed:\nOK:\nOK:\nOK:\nOK:\n" + displayed(tree));
    rm_dt_ntree(tree, tree->owner);
}

TEST(NtreeCommand, ReleaseIsOwnerFirst)
{
    ntree_command *command = init_ntree_command();
    command->owner = 3;
    command->count = 2;
    // Owner 1 does not match the stored 3, so the call changes nothing and the count stays 2. Only
    // matching releases count down, and the one that finds a count of 1 frees the command.
    rm_ntree_command(command, 1);
    EXPECT_EQ(command->count, 2u);
    rm_ntree_command(command, 3);
    EXPECT_EQ(command->count, 1u);
    rm_ntree_command(command, 3);   // freed: the sanitizer sees no leak
    // A newly made command is released as owner 0, the same way the parsing test does it.
    qv_test::run_fault_loop([] { return init_ntree_command(); }, [](ntree_command *c) { rm_ntree_command(c, 0); });
}
