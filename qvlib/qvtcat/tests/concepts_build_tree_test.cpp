// The name tables and hierarchy of an extractor being built: children rows, empty nodes
// handing their children up, and the messages of faulty hierarchies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/static_dl2_tab.h"
#include "qvtcat/concepts/concepts.h"
#include "qvtcat/concepts/concepts_build_tree.h"
#include "qvtcat/concepts/concepts_context.h"
#include "qvtest/qv_test_support.h"
#include "zade/static_hash_string.h"

namespace {

// Builds small extractors from lists of concept names and checks what comes out: children rows,
// lookups by name, raised messages and activation. build_tree registers name i under id i,
// finishes the tree and copies the raised messages into a built_tree, which owns the extractor and
// frees it at the end of the test; row_of then reads one row back. The name tables have to be
// started before names are registered, and the finish call comes after the last name.
struct built_tree {
    concepts *extractor = nullptr;
    std::vector<std::string> messages;
    ~built_tree() { rm_concepts(extractor, 0); }
};

// Concept i is names[i] (an empty text leaves id i unregistered).
void build_tree(built_tree &out, const std::vector<std::string> &names, const std::vector<std::string> &empty = {})
{
    qv_test::ErrorRecorder errors;
    d_strings *empty_names = init_d_strings(16);
    for (const std::string &e : empty)
        d_strings_add_str(empty_names, e.c_str());
    // Stored in out at once, so the destructor of built_tree frees the extractor even when an
    // ASSERT below returns early.
    out.extractor = init_concepts();
    out.extractor->nb_concepts = static_cast<uint32_t>(names.size());
    concepts_tree *tree = init_concepts_tree(empty_names, static_cast<uint32_t>(empty.size()));
    ASSERT_NE(tree, nullptr);
    ASSERT_EQ(start_names_concepts_tree(out.extractor, out.extractor->nb_concepts), 1);
    for (uint32_t id = 0; id < names.size(); id++) {
        if (!names[id].empty()) {
            ASSERT_EQ(register_concepts_tree(tree, out.extractor, id, names[id].c_str()), 1);
        }
    }
    // Faulty hierarchies return 1 here too and show up only as messages. EXPECT lets the function
    // go on to the two releases after a failure.
    EXPECT_EQ(finish_concepts_tree(tree, out.extractor), 1);
    free_concepts_tree(tree);
    rm_d_strings(empty_names, 0);
    // The recorder ends with this function, so the texts are copied out for the caller.
    for (const qv_test::RaisedError &e : errors.raised())
        out.messages.push_back(e.text);
}

std::vector<int32_t> row_of(const concepts *extractor, uint32_t id)
{
    std::vector<int32_t> row;
    for (uint32_t c = 0; c < get_row_size_static_dl2_tab(extractor->concept_children, id); c++)
        row.push_back(get_at_static_dl2_tab(extractor->concept_children, id, c));
    return row;
}

// A leaf's row is not empty: it holds this one marker. The cast matches the int32_t cells of the
// rows.
const int32_t kLeaf = static_cast<int32_t>(CONCEPTS_NO_CHILD);

}  // namespace

TEST(ConceptsBuildTree, ChildrenRowsFollowTheSlashes)
{
    built_tree t;
    // Ids 0 to 4 follow the list: A gets {1, 2} but not 3, because A/B/D belongs to its direct
    // parent, id 1.
    build_tree(t, {"A", "A/B", "A/C", "A/B/D", "E"});
    EXPECT_TRUE(t.messages.empty());
    EXPECT_EQ(row_of(t.extractor, 0), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(row_of(t.extractor, 1), (std::vector<int32_t>{3}));
    for (uint32_t leaf : {2u, 3u, 4u})
        EXPECT_EQ(row_of(t.extractor, leaf), (std::vector<int32_t>{kLeaf}));
    // full and short names both find their id; names read back through the getters
    EXPECT_EQ(get_info_static_hash_string("A/B/D", t.extractor->concept_ids), 3u);
    EXPECT_EQ(get_info_static_hash_string("D", t.extractor->concept_ids), 3u);
    d_string *name = init_d_string(16);
    EXPECT_EQ(get_str_concepts(name, 3, t.extractor), 1);
    EXPECT_STREQ(get_buff_d_string(name), "D");
    EXPECT_EQ(get_full_str_concepts(name, 3, t.extractor), 1);
    EXPECT_STREQ(get_buff_d_string(name), "A/B/D");
    free_d_string(name);
}

TEST(ConceptsBuildTree, MessagesOfFaultyHierarchies)
{
    const struct {
        const char *what;
        std::vector<std::string> names, empty, messages;
    } cases[] = {
        {"parent neither configured nor empty", {"A/B"}, {}, {"Concept A has descendants but is undefined."}},
        {"empty root without configured ancestor",
         {"X/Y"},
         {"X"},
         {"Concept X has no ancestors.", "Concept X has descendants but is undefined."}},
        {"deeper undefined prefixes are each named",
         {"Q/R/X/C"},
         {"Q/R/X"},
         {"Concept Q/R has descendants but is undefined.", "Concept Q has descendants but is undefined.",
          "Concept Q has no ancestors.", "Concept Q/R/X has descendants but is undefined."}},
        {"configured and declared empty",
         {"A", "A/B"},
         {"A"},
         {"Concept A has multiple definitions.", "Concept A has no ancestors."}},
        {"an empty node without children says nothing", {"A"}, {"A/X", "Z"}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        built_tree t;
        build_tree(t, c.names, c.empty);
        // Whole vectors are compared, so the order and number of messages count: for Q/R/X/C the
        // undefined prefix Q/R is named before Q.
        EXPECT_EQ(t.messages, c.messages);
    }
}

TEST(ConceptsBuildTree, EmptyNodesHandTheirChildrenToTheNearestConfiguredAncestor)
{
    built_tree t;
    // C is id 1 below the empty A/X, D is id 2 below the empty A/X/Y, and B is id 3, so A's row
    // becomes {3, 1, 2}.
    build_tree(t, {"A", "A/X/C", "A/X/Y/D", "A/B"}, {"A/X", "A/X/Y"});
    EXPECT_TRUE(t.messages.empty());
    // A's own child first, then those handed up in the order of the empty nodes
    EXPECT_EQ(row_of(t.extractor, 0), (std::vector<int32_t>{3, 1, 2}));
    concepts_context *options = init_concepts_context();
    ASSERT_NE(options, nullptr);
    // New options have concepts active by default, so a 0 afterwards shows that the walk reached C
    // and D through the empty nodes.
    EXPECT_EQ(activate_subtree_concepts(t.extractor, options, "A", 0), 1);
    for (const char *name : {"A", "C", "D", "B"})
        EXPECT_EQ(is_concept_active_concepts_context(options, name), 0u) << name;
    rm_concepts_context(options, 0);
}

TEST(ConceptsBuildTree, UnregisteredIdsStayNameless)
{
    built_tree t;
    // The blank entry still uses up id 1, so B keeps id 2 and row 1 exists as a leaf.
    build_tree(t, {"A", "", "B"});
    d_string *name = init_d_string(16);
    EXPECT_EQ(get_full_str_concepts(name, 1, t.extractor), 0);
    EXPECT_EQ(row_of(t.extractor, 1), (std::vector<int32_t>{kLeaf}));
    EXPECT_EQ(get_str_concepts(name, 2, t.extractor), 1);
    EXPECT_STREQ(get_buff_d_string(name), "B");
    free_d_string(name);
}
