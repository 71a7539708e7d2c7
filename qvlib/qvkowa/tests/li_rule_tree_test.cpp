/*
 * Checks the copying of a subtree from one dt_tree into another, with a string map remembering
 * which nodes were already copied. The destination and the map belong together across calls: a
 * later copy finds the earlier nodes through the map and links them again. Trees are compared
 * through their printed text, and node counts show whether a call added anything.
 */
#include "qvkowa/li/li_rule_tree.h"

#include <gtest/gtest.h>

#include <string>

#include "qvkowa/li/li_result_text.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "zade/dt_tree.h"
#include "zade/hash_string.h"

namespace {

using qv_test::ErrorRecorder;

// Owns a tree that already has its top, so node 0 can serve as a parent at once and nb_nodes
// starts at 1. The destructor releases the tree.
struct tree_holder {
    dt_tree *tree = init_dt_tree();
    tree_holder() { add_top_dt_tree(tree); }
    ~tree_holder() { rm_dt_tree(tree, 0); }
    uint32_t add(uint32_t parent, const char *name, const char *term, const char *id)
    {
        dt_tree_node *n = init_dt_tree_node();
        set_info_dt_tree_node(n, "RULE_TERM", term);
        set_info_dt_tree_node(n, "RULE_ID", id);
        uint32_t at = add_child_dt_tree(tree, parent, name, n);
        // A refused name leaves the new node outside the tree, so it is released here. An accepted
        // node is left to the tree.
        if (at == QV_NONE) rm_dt_tree_node(n, 0);
        return at;
    }
    std::string text(uint32_t id) const
    {
        char *buffer = nullptr;
        size_t size = 0;
        FILE *stream = open_memstream(&buffer, &size);
        display_subtree_dt_tree(stream, id, tree, display_dt_tree_node_li_result);
        // Closing the stream completes the buffer and its size, so it must come before the string
        // is built.
        fclose(stream);
        std::string result(buffer, size);
        free(buffer);
        return result;
    }
};

struct names_holder {
    hash_string *names = init_hash_string(64, 1);
    ~names_holder() { free_hash_string(names); }
};

// Chunk tree: MEETING(12) over PERSON(4) and an unmatched DATE argument (L9); a second
// concept VISIT(20) whose argument is the same PERSON item.
struct chunk_fixture {
    tree_holder source;
    uint32_t meeting, visit;
    chunk_fixture()
    {
        // Parent 0 is the top. PERSON is added under both concepts with the same name "4", which
        // is accepted because the parents differ.
        meeting = source.add(0, "12", "MEETING", "3");
        source.add(meeting, "4", "PERSON", "1");
        source.add(meeting, "L9", "DATE", "0");
        visit = source.add(0, "20", "VISIT", "5");
        source.add(visit, "4", "PERSON", "1");
    }
};

TEST(LiRuleTree, CopiesEachNodeOnceAndLinksAKnownOneAgain)
{
    chunk_fixture chunk;
    tree_holder dest;
    names_holder names;
    uint32_t first = copy_path_rule_tree(dest.tree, chunk.source.tree, chunk.meeting, names.names, "append_concept_node_path_li_result");
    ASSERT_NE(first, QV_NONE);
    EXPECT_EQ(dest.text(first), chunk.source.text(chunk.meeting));
    EXPECT_EQ(dest.text(first),
              "(RULE_TERM:MEETING, RULE_ID:3,RULE_TERM:PERSON, RULE_ID:1,RULE_TERM:DATE, RULE_ID:0)\n");
    uint32_t second = copy_path_rule_tree(dest.tree, chunk.source.tree, chunk.visit, names.names, "append_concept_node_path_li_result");
    ASSERT_NE(second, QV_NONE);
    EXPECT_EQ(dest.text(second), "(RULE_TERM:VISIT, RULE_ID:5,RULE_TERM:PERSON, RULE_ID:1)\n");
    // PERSON was linked again, not copied: four distinct nodes plus the top.
    EXPECT_EQ(get_node_dt_tree(get_childid_dt_tree(first, 0, dest.tree), dest.tree),
              get_node_dt_tree(get_childid_dt_tree(second, 0, dest.tree), dest.tree));
    // The source has five nodes below its top, and the two PERSON entries count as one: 12, 4, L9
    // and 20.
    EXPECT_EQ(nb_elt_hash_string(names.names), 4u);

    // An entry whose node was copied before gets the known node, nothing new.
    uint32_t before = dest.tree->nb_nodes;
    // The same map and destination are used a third time, so the call returns the id from the
    // first copy.
    EXPECT_EQ(copy_path_rule_tree(dest.tree, chunk.source.tree, chunk.meeting, names.names, "append_concept_node_path_li_result"), first);
    EXPECT_EQ(dest.tree->nb_nodes, before);
}

TEST(LiRuleTree, ARefusedNameRaisesAndTheEntryGetsNoTree)
{
    chunk_fixture chunk;
    tree_holder dest;
    names_holder names;
    // The destination already holds "Top/12" though the name map does not know it.
    ASSERT_NE(dest.add(0, "12", "OTHER", "9"), QV_NONE);
    ErrorRecorder errors;
    EXPECT_EQ(copy_path_rule_tree(dest.tree, chunk.source.tree, chunk.meeting, names.names, "append_fact_node_path_li_result"), QV_NONE);
    ASSERT_EQ(errors.count(), 1u);
    EXPECT_EQ(errors.raised().back().code, 0u);
    EXPECT_NE(errors.last().find("VXQV.qvkowa.li.li_result"), std::string::npos);
    // The last argument of the copy is the name under which the error is reported.
    EXPECT_NE(errors.last().find("append_fact_node_path_li_result"), std::string::npos);
    EXPECT_NE(errors.last().find("DT TREE NODE already exists"), std::string::npos);
    // The two nodes are the top and OTHER, so the refused copy added nothing.
    EXPECT_EQ(dest.tree->nb_nodes, 2u);
}

TEST(LiRuleTree, OutOfRangeSourceNodeGivesNoTree)
{
    chunk_fixture chunk;
    tree_holder dest;
    names_holder names;
    // The source holds six nodes with its top, so 99 lies far outside. The destination keeps only
    // its top.
    EXPECT_EQ(copy_path_rule_tree(dest.tree, chunk.source.tree, 99, names.names, "append_fact_node_path_li_result"), QV_NONE);
    EXPECT_EQ(dest.tree->nb_nodes, 1u);
}

}  // namespace
