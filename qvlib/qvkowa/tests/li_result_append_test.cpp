/*
 * Merges one result into another under several filter types and compares the outcome as text.
 * first_set and second_set fill two results that overlap, and concept_line and fact_line turn an
 * entry into one string, so a whole result can be checked as a list of lines. Two further tests
 * cover what an overwrite does with empty fields and what happens to the rule tree attached to a
 * fact.
 */
#include "qvkowa/li/li_result_append.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvkowa/li/li_result.h"
#include "qvkowa/li/li_result_display.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"
#include "zade/dt_tree.h"
#include "zade/hash_long.h"
#include "zade/hash_string.h"

namespace {

struct result_holder {
    li_result *result = init_li_result();
    ~result_holder() { rm_li_result(result, 0); }
};

struct text_holder {
    d_string *s = init_d_string(16);
    ~text_holder() { free_d_string(s); }
    std::string str() const { return get_buff_d_string(s); }
};

// First rule set: PERSON over "John" (project 1) and fact MEET with arguments over words
// 0-1 and 2-3. Second rule set: NAME over the same characters (project 2), a concept of its
// own over "Mary", and the same fact under another predicate with its arguments swapped.
void first_set(li_result *r)
{
    // Word ends are exclusive and character ends inclusive: John is words 0 to 1 and characters 0
    // to 3, Mary is words 2 to 3 and characters 9 to 12.
    append_concept_li_result(r, "PERSON", 0, 1, 0, 3, "John", "i1", nullptr, 0, 0, 0, 0, nullptr, 1, 0, 0, 1);
    uint32_t f = append_fact_li_result(r, "MEET", 0, 3, 0, 12, "John met Mary", "", 4, 0, 0, 1);
    append_fact_arg_li_result(r, f, "A", 0, 1, 0, 3, "John");
    append_fact_arg_li_result(r, f, "B", 2, 3, 9, 12, "Mary");
}

void second_set(li_result *r)
{
    append_concept_li_result(r, "NAME", 0, 1, 0, 3, "John", "i2", "jon", 0, 1, 0, 3, "John", 7, 0, 0, 2);
    append_concept_li_result(r, "NAME", 2, 3, 9, 12, "Mary", "", nullptr, 0, 0, 0, 0, nullptr, 7, 0, 0, 2);
    uint32_t f = append_fact_li_result(r, "ENCOUNTER", 0, 3, 0, 12, "John met Mary", "", 8, 0, 0, 2);
    append_fact_arg_li_result(r, f, "Y", 2, 3, 9, 12, "Mary");
    append_fact_arg_li_result(r, f, "X", 0, 1, 0, 3, "John");
}

// The fields are name, project, rule, root, info and export, so NAME/2/7/jon/i2/John@0-3 reads as
// project 2, rule 7, root jon, info i2 and export John at characters 0 to 3. A concept without an
// export ends in a dash.
std::string concept_line(const li_result *r, uint32_t i)
{
    text_holder name, root, exported, info;
    get_concept_li_result(name.s, i, r);
    get_concept_match_root_li_result(root.s, i, r, nullptr);
    int has_export = get_concept_export_li_result(exported.s, i, r, nullptr);
    get_concept_info_string_li_result(info.s, i, r);
    uint32_t sc, ec, sw, ew;
    get_concept_export_pos_li_result(&sc, &ec, &sw, &ew, i, r, nullptr);
    return name.str() + "/" + std::to_string(get_concept_project_id_li_result(r, i)) + "/" +
           std::to_string(get_concept_matched_ruleid_li_result(i, r)) + "/" + root.str() + "/" + info.str() + "/" +
           (has_export ? exported.str() + "@" + std::to_string(sc) + "-" + std::to_string(ec) : "-");
}

std::string fact_line(const li_result *r, uint32_t i)
{
    text_holder predicate, label, text;
    get_fact_predicate_li_result(predicate.s, i, r);
    std::string line = predicate.str() + "/" + std::to_string(get_fact_project_id_li_result(r, i));
    for (uint32_t j = 0; j < get_fact_nb_args_li_result(i, r); j++) {
        // The same two buffers serve every argument, so the call has to replace their text and not
        // add to it.
        get_fact_arg_li_result(label.s, text.s, i, j, r, nullptr);
        line += "/" + label.str() + ":" + text.str();
    }
    return line;
}

// On the shared ranges type 0 keeps both entries, type 1 keeps the destination's and type 2 lets
// the source overwrite it; 3 and -1 leave the destination as it was. Thus three concepts come out
// of type 0 and two out of type 1, where only Mary is new.
TEST(LiResultMerge, FilterTypesKeepDropOrOverwriteDuplicates)
{
    struct row {
        int32_t type;
        std::vector<std::string> concepts;
        std::vector<std::string> facts;
    };
    const row rows[] = {
        {0, {"PERSON/1/1//i1/-", "NAME/2/7/jon/i2/John@0-3", "NAME/2/7///-"},
         {"MEET/1/A:John/B:Mary", "ENCOUNTER/2/Y:Mary/X:John"}},
        {1, {"PERSON/1/1//i1/-", "NAME/2/7///-"}, {"MEET/1/A:John/B:Mary"}},
        // The duplicate takes the second set's name, project, rule, root, info and export;
        // argument labels are overwritten place by place.
        {2, {"NAME/2/7/jon/i2/John@0-3", "NAME/2/7///-"}, {"ENCOUNTER/2/Y:John/X:Mary"}},
        {3, {"PERSON/1/1//i1/-"}, {"MEET/1/A:John/B:Mary"}},
        {-1, {"PERSON/1/1//i1/-"}, {"MEET/1/A:John/B:Mary"}},
    };
    for (const row &r : rows) {
        result_holder dest, source;
        first_set(dest.result);
        second_set(source.result);
        merge_by_filter_type_li_result(dest.result, source.result, r.type, nullptr);
        std::vector<std::string> concepts, facts;
        for (uint32_t i = 0; i < get_nb_concepts_li_result(dest.result); i++) concepts.push_back(concept_line(dest.result, i));
        for (uint32_t i = 0; i < get_nb_facts_li_result(dest.result); i++) facts.push_back(fact_line(dest.result, i));
        EXPECT_EQ(concepts, r.concepts) << "type " << r.type;
        EXPECT_EQ(facts, r.facts) << "type " << r.type;
    }
}

TEST(LiResultMerge, OverwritingAConceptWithoutRootOrExportStoresEmptyOnes)
{
    result_holder dest, source;
    append_concept_li_result(dest.result, "A", 0, 1, 0, 3, "John", "", "r", 0, 1, 0, 3, "John", 1, 0, 0, 1);
    append_concept_li_result(source.result, "B", 0, 1, 0, 3, "John", "", nullptr, 0, 0, 0, 0, nullptr, 2, 0, 0, 2);
    // Both concepts cover characters 0 to 3, so B overwrites A. The old root r and export John are
    // gone, yet the getter still reports an export, with empty text and 100000000 for both
    // positions, instead of none.
    merge_by_filter_type_li_result(dest.result, source.result, 2, nullptr);
    ASSERT_EQ(get_nb_concepts_li_result(dest.result), 1u);
    EXPECT_EQ(concept_line(dest.result, 0), "B/2/2///@100000000-100000000");
}

TEST(LiResultMerge, FactTreesTravelWithAppendedFacts)
{
    result_holder dest, source;
    second_set(source.result);
    dt_tree *tree = source.result->rules_tree;
    dt_tree_node *n = init_dt_tree_node();
    set_info_dt_tree_node(n, "RULE_TERM", "ENCOUNTER");
    set_info_dt_tree_node(n, "RULE_ID", "8");
    uint32_t id = add_child_dt_tree(tree, 0, "3", n);
    ASSERT_NE(id, QV_NONE);
    add_elt_hash_long(source.result->fact_nodes, 0, id);
    hash_string *names = init_hash_string(16, 1);
    // dest is empty, so nothing counts as a duplicate and source fact 0 becomes fact 0 there.
    merge_by_filter_type_li_result(dest.result, source.result, 1, names);
    dt_tree_node *copied = get_fact_matched_rule_tree_li_result(0, dest.result);
    ASSERT_NE(copied, nullptr);
    // The name is looked up in dest's own tree, which shows that the node can be found there and
    // not just in the source.
    EXPECT_STREQ(get_node_name_dt_tree(copied->id, dest.result->rules_tree), "3");
    // Concepts carry no tree under the filtered forms.
    EXPECT_EQ(get_concept_matched_rule_tree_li_result(0, dest.result), nullptr);
    free_hash_string(names);
}

}  // namespace
