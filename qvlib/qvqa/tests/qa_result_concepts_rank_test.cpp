// The concept ranking along the type tree of a small concept extractor: top values, counts per
// type, sums over the children, the selected types and values and the pruned tree.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "qvqa/qa_result_concepts.h"
#include "qvqa/qql.h"
#include "qvstd/dl_tab.h"
#include "qvstd/d_strings.h"
#include "qvstd/static_dl2_tab.h"
#include "qvtcat/concepts/concepts.h"
#include "qvtcat/concepts/concepts_build_tree.h"
#include "zade/static_hash_string.h"
#include "zade/stree.h"

namespace {

// An extractor with only its names and hierarchy, as a build leaves them.
concepts *small_extractor(const std::vector<std::string> &names, const std::vector<std::string> &empty = {})
{
    concepts *extractor = init_concepts();
    extractor->nb_concepts = static_cast<uint32_t>(names.size());
    d_strings *empty_names = init_d_strings(16);
    for (const std::string &name : empty)
        EXPECT_EQ(d_strings_add_str(empty_names, name.c_str()), 1);
    concepts_tree *tree = init_concepts_tree(empty_names, static_cast<uint32_t>(empty.size()));
    rm_d_strings(empty_names, 0);
    EXPECT_EQ(start_names_concepts_tree(extractor, extractor->nb_concepts), 1);
    for (uint32_t id = 0; id < names.size(); id++)
        EXPECT_EQ(register_concepts_tree(tree, extractor, id, names[id].c_str()), 1);
    EXPECT_EQ(finish_concepts_tree(tree, extractor), 1);
    free_concepts_tree(tree);
    return extractor;
}

std::vector<std::string> paths_of(const stree *tree)
{
    std::vector<std::string> paths;
    for (uint32_t id = 0; tree != nullptr && id < tree->count; id++)
        paths.emplace_back(get_path_stree(tree, id));
    return paths;
}

struct ranked_fixture {
    concepts *extractor = small_extractor(
        {"PLACE", "PLACE/CITY", "PLACE/COUNTRY", "PERSON", "PERSON/ARTIST", "PERSON/ARTIST/PAINTER"});
    stree *tree = type_tree_from_concepts_qa_result_concepts(extractor);
    qa_result_concepts *rc = init_qa_result_concepts();

    ranked_fixture()
    {
        struct {
            uint32_t type;
            const char *name;
            uint32_t value;
        } const log[] = {{100, "CITY_", 1},  {100, "CITY_", 2},   {200, "COUNTRY", 3},
                         {300, "PAINTER", 4}, {100, "CITY_", 1},   {100, "CITY_", 1},
                         {200, "COUNTRY", 3}, {300, "PAINTER", 4}, {300, "PAINTER", 1}};
        uint32_t a = 10;
        for (const auto &m : log) {
            const uint32_t value[] = {m.value, QA_END_OF_IDS};
            EXPECT_EQ(add_concept_match_qa_result_concepts(rc, m.type, m.name, value, a, a + 1), 1);
            a += 10;
        }
    }
    ~ranked_fixture()
    {
        rm_qa_result_concepts(rc, 0);
        rm_stree(tree, 0);
        rm_concepts(extractor, 0);
    }
};

}  // namespace

TEST(QaResultConceptsRank, TypeTreeOfAnExtractor)
{
    ranked_fixture f;
    ASSERT_NE(f.tree, nullptr);
    EXPECT_EQ(paths_of(f.tree),
              (std::vector<std::string>{"ROOT", "ROOT/PLACE", "ROOT/PLACE/CITY", "ROOT/PLACE/COUNTRY", "ROOT/PERSON",
                                        "ROOT/PERSON/ARTIST", "ROOT/PERSON/ARTIST/PAINTER"}));
}

TEST(QaResultConceptsRank, RanksAlongTheTypeTree)
{
    ranked_fixture f;
    qql_query query{};
    query.max_entities = 20;
    query.max_concepts = 2;
    ASSERT_EQ(sort_qa_result_concepts(f.rc, f.tree, &query), 1);
    qa_result_concepts &rc = *f.rc;
    // Values {1} {2} {3} {4}: 4, 1, 2 and 2 matches; the earlier value first on a tie.
    EXPECT_EQ(rc.value_matches, (std::vector<uint32_t>{4, 1, 2, 2}));
    EXPECT_EQ(rc.top_values, (std::vector<uint32_t>{0, 2, 3, 1}));
    // The matched types, then the tree's own; the trailing "_" is gone.
    EXPECT_EQ(rc.type_names, (std::vector<std::string>{"CITY", "COUNTRY", "PAINTER", "PLACE", "PERSON", "ARTIST"}));
    EXPECT_EQ(rc.type_matches, (std::vector<uint32_t>{4, 2, 3, 0, 0, 0}));
    // {1} was found under CITY and PAINTER: it counts once for each.
    EXPECT_EQ(rc.direct, (std::vector<uint32_t>{2, 1, 2, 0, 0, 0}));
    ASSERT_EQ(rc.type_cells[0].size(), 2u);
    EXPECT_EQ(rc.type_cells[0][0].first, 11u);   // the first match of {1}: a 10, b 11
    EXPECT_EQ(rc.type_cells[0][0].second, 10u);
    EXPECT_EQ(rc.type_cells[0][0].index, 0u);
    EXPECT_EQ(rc.type_cells[0][1].index, 1u);
    // PLACE sums both children (not its last child alone); PERSON gets PAINTER's count
    // through ARTIST, which has none of its own.
    EXPECT_EQ(rc.aggregated, (std::vector<uint64_t>{0, 0, 0, 3, 2, 2}));
    EXPECT_EQ(rc.children_with_matches, (std::vector<uint32_t>{0, 0, 0, 2, 0, 1}));
    EXPECT_EQ(rc.selected_types, (std::vector<uint8_t>{1, 0, 1, 0, 0, 0}));
    EXPECT_EQ(rc.selected_values, (std::vector<uint8_t>{1, 1, 0, 1}));
    // PLACE stays as the meeting point of two children with matches; PAINTER goes up to the root.
    EXPECT_EQ(paths_of(rc.pruned.get()),
              (std::vector<std::string>{"ROOT", "ROOT/PLACE", "ROOT/PLACE/CITY", "ROOT/PAINTER"}));
    EXPECT_EQ(rc.source_tree, f.tree);
    EXPECT_EQ(rc.matches.size(), 9u);   // the log stays

    clear_qa_result_concepts(f.rc);
    EXPECT_TRUE(rc.matches.empty());
    EXPECT_EQ(rc.pruned, nullptr);
}

TEST(QaResultConceptsRank, LimitsAndTypesWithoutTopValues)
{
    ranked_fixture f;
    qql_query query{};
    query.max_entities = 1;
    query.max_concepts = 10;
    ASSERT_EQ(sort_qa_result_concepts(f.rc, f.tree, &query), 1);
    EXPECT_EQ(f.rc->top_values, (std::vector<uint32_t>{0}));
    EXPECT_EQ(f.rc->direct, (std::vector<uint32_t>{1, 0, 1, 0, 0, 0}));
    // Ten types may be kept, but only those carrying a top value are.
    EXPECT_EQ(f.rc->selected_types, (std::vector<uint8_t>{1, 0, 1, 0, 0, 0}));
    EXPECT_EQ(f.rc->selected_values, (std::vector<uint8_t>{1, 1, 0, 1}));   // {2} is a CITY too

    // Without tree or query: defaults, no walk, no pruned tree.
    ASSERT_EQ(sort_qa_result_concepts(f.rc, nullptr, nullptr), 1);
    EXPECT_EQ(f.rc->top_values, (std::vector<uint32_t>{0, 2, 3, 1}));
    EXPECT_EQ(f.rc->type_names.size(), 3u);
    EXPECT_EQ(f.rc->selected_types, (std::vector<uint8_t>{1, 1, 1}));
    EXPECT_EQ(f.rc->pruned, nullptr);
}

TEST(QaResultConceptsRank, CountComparison)
{
    EXPECT_LT(cmp_by_count_qa_result_concepts(5, 2), 0);
    EXPECT_GT(cmp_by_count_qa_result_concepts(2, 5), 0);
    EXPECT_EQ(cmp_by_count_qa_result_concepts(3, 3), 0);
}

// ORG/BIZ is declared empty: the hierarchy makes COMPANY and BANK children of ORG, so the type
// tree follows it rather than the full names (BIZ is no type), ORG sums both children and,
// as their meeting point, stays in the pruned tree. Without the hierarchy the tree is flat.
TEST(QaResultConceptsRank, TypeTreeFollowsTheExtractorHierarchy)
{
    concepts *extractor = small_extractor({"ORG", "ORG/BIZ/COMPANY", "ORG/BIZ/BANK"}, {"ORG/BIZ"});
    stree *tree = type_tree_from_concepts_qa_result_concepts(extractor);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(paths_of(tree), (std::vector<std::string>{"ROOT", "ROOT/ORG", "ROOT/ORG/COMPANY", "ROOT/ORG/BANK"}));

    qa_result_concepts *rc = init_qa_result_concepts();
    const uint32_t acme[] = {1, QA_END_OF_IDS}, shell[] = {2, QA_END_OF_IDS}, fargo[] = {3, QA_END_OF_IDS};
    EXPECT_EQ(add_concept_match_qa_result_concepts(rc, 100, "COMPANY", acme, 10, 11), 1);
    EXPECT_EQ(add_concept_match_qa_result_concepts(rc, 100, "COMPANY", shell, 20, 21), 1);
    EXPECT_EQ(add_concept_match_qa_result_concepts(rc, 200, "BANK", fargo, 30, 31), 1);
    qql_query query{};
    query.max_concepts = 1;
    ASSERT_EQ(sort_qa_result_concepts(rc, tree, &query), 1);
    EXPECT_EQ(rc->type_names, (std::vector<std::string>{"COMPANY", "BANK", "ORG"}));
    EXPECT_EQ(rc->direct, (std::vector<uint32_t>{2, 1, 0}));
    EXPECT_EQ(rc->aggregated, (std::vector<uint64_t>{0, 0, 3}));
    EXPECT_EQ(rc->children_with_matches, (std::vector<uint32_t>{0, 0, 2}));
    EXPECT_EQ(paths_of(rc->pruned.get()), (std::vector<std::string>{"ROOT", "ROOT/ORG", "ROOT/ORG/COMPANY"}));
    rm_qa_result_concepts(rc, 0);
    rm_stree(tree, 0);

    // An older extractor: no hierarchy tables and no full names.
    rm_static_dl2_tab(extractor->concept_children, 0);
    rm_static_hash_string(extractor->concept_ids, 0);
    extractor->concept_children = nullptr;
    extractor->concept_ids = nullptr;
    free_dl_tab(extractor->full_name_offsets);
    extractor->full_name_offsets = nullptr;
    tree = type_tree_from_concepts_qa_result_concepts(extractor);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(paths_of(tree), (std::vector<std::string>{"ROOT", "ROOT/ORG", "ROOT/COMPANY", "ROOT/BANK"}));
    rm_stree(tree, 0);
    rm_concepts(extractor, 0);
}
