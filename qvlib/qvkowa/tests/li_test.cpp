/*
 * Exercises the accessors of a rule set on small sets assembled field by field, so that a table
 * holds just what one check needs. A set_holder releases the set and a dstring_holder the output
 * string when a test ends; tables hung on the set are not freed by the tests themselves. Most
 * accessors are also given an index one past the end, an unknown name or a null argument, to pin
 * down what they answer then.
 */
#include "qvkowa/li/li.h"

#include <gtest/gtest.h>

#include "qvkowa/li_classifier/li_classifier.h"
#include "qvkowa/tests/li_test_support.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "zade/hash_long.h"
#include "zade/static_hash_long.h"

namespace {

using li_test::id_of;
using li_test::set_holder;
using li_test::set_with_names;

// Frees its string when the test body is left, also when an ASSERT returns early.
struct dstring_holder {
    d_string *s = init_d_string(16);
    ~dstring_holder() { free_d_string(s); }
};

TEST(Li, NewSetIsEmptyWithBothFieldEntriesNone)
{
    set_holder h(init_li());
    EXPECT_EQ(h.set->owner, 0u);
    EXPECT_EQ(h.set->count, 0u);
    EXPECT_EQ(h.set->default_fields_index, QV_NONE);
    EXPECT_EQ(h.set->ignore_fields_index, QV_NONE);
    EXPECT_EQ(get_nb_concepts_li(h.set), 0u);
    // A null set reads as an empty one: the counts give 0 and the taggers null.
    EXPECT_EQ(get_nb_concepts_li(nullptr), 0u);
    EXPECT_EQ(get_nb_predicates_li(nullptr), 0u);
    EXPECT_EQ(get_htagger_from_li(nullptr), nullptr);
    EXPECT_EQ(get_uhtagger_li(nullptr), nullptr);
}

TEST(Li, ReleaseActsOnlyForItsOwnerAndDropsACountFirst)
{
    // No set_holder here, because the last rm_li below frees the set and a holder would release it
    // a second time.
    li *set = init_li();
    set->owner = 3;
    set->count = 2;
    // Owner 4 is not the set's owner 3, so the count stays 2; the matching call after it only
    // takes the count from 2 to 1.
    rm_li(set, 4);
    EXPECT_EQ(set->count, 2u);
    rm_li(set, 3);
    EXPECT_EQ(set->count, 1u);
    rm_li(set, 3);   // freed; the sanitizers report it otherwise
}

TEST(Li, FullPathsJoinTheChainFromTheRoot)
{
    set_holder h(set_with_names({"PERSON", "CITY", "CAPITAL", "LOOSE"}));
    dstring_holder out;
    EXPECT_STREQ(get_fullpath_name_li(out.s, "PERSON", h.set), "");   // no chains at all
    // Two chains in one array, each closed by QV_NONE: PERSON from position 0, CITY then CAPITAL
    // from position 2. LOOSE is in the alphabet but in no chain.
    const uint32_t chain[] = {id_of(h.set, "PERSON"), QV_NONE, id_of(h.set, "CITY"), id_of(h.set, "CAPITAL"), QV_NONE};
    h.set->chains_length = 5;
    h.set->chains = static_cast<uint32_t *>(qv_alloc0(sizeof chain));
    std::copy(std::begin(chain), std::end(chain), h.set->chains);
    h.set->nb_chains = 2;
    h.set->chain_starts = static_cast<uint32_t *>(qv_alloc0(2 * sizeof(uint32_t)));
    // Entry 0 keeps the 0 that qv_alloc0 left, which is where PERSON starts.
    h.set->chain_starts[1] = 2;
    // Keys are the last id of each chain, values the chain number. CAPITAL gives chain 1, which
    // starts at 2, so the path reads CITY/CAPITAL.
    h.set->chain_index = li_test::frozen_pairs({{static_cast<int32_t>(chain[0]), 0}, {static_cast<int32_t>(chain[3]), 1}});
    struct Case {
        const char *name;
        const char *path;
    };
    const Case cases[] = {{"PERSON", "PERSON"}, {"CAPITAL", "CITY/CAPITAL"}, {"LOOSE", ""}, {"UNKNOWN", ""}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const char *path = get_fullpath_name_li(out.s, c.name, h.set);
        ASSERT_NE(path, nullptr);
        EXPECT_STREQ(path, c.path);
    }
    EXPECT_EQ(get_fullpath_name_li(nullptr, "PERSON", h.set), nullptr);
    EXPECT_EQ(get_fullpath_name_li(out.s, nullptr, h.set), nullptr);
}

TEST(Li, NamesByIndexAndMappedIds)
{
    set_holder h(set_with_names({"PERSON", "CITY"}));
    dstring_holder out;
    h.set->nb_concepts = 2;
    h.set->concept_ids = static_cast<uint32_t *>(qv_alloc0(2 * sizeof(uint32_t)));
    // The ids go in against alphabet order, so getting CITY for index 0 shows that the lookup
    // passes through concept_ids.
    h.set->concept_ids[0] = id_of(h.set, "CITY");
    h.set->concept_ids[1] = id_of(h.set, "PERSON");
    EXPECT_STREQ(get_ith_concept_name_li(out.s, 0, h.set), "CITY");
    EXPECT_STREQ(get_ith_concept_name_li(out.s, 1, h.set), "PERSON");
    EXPECT_EQ(get_ith_concept_name_li(out.s, 2, h.set), nullptr);
    EXPECT_EQ(get_ith_concept_name_li(nullptr, 0, h.set), nullptr);

    li_test::fill_names({"lives_in", "born_in"}, &h.set->predicate_names, &h.set->predicate_offsets,
                        &h.set->predicate_names_length);
    h.set->nb_predicates = 2;
    // Unlike the concept names, a predicate name is also given without an output string; with one,
    // the name is written there too.
    EXPECT_STREQ(get_ith_predicate_name_li(nullptr, 1, h.set), "born_in");
    EXPECT_STREQ(get_ith_predicate_name_li(out.s, 0, h.set), "lives_in");
    EXPECT_STREQ(get_buff_d_string(out.s), "lives_in");
    EXPECT_EQ(get_ith_predicate_name_li(out.s, 2, h.set), nullptr);

    li_test::set_field_names(h.set, {"title", "body"}, QV_NONE, QV_NONE);
    EXPECT_STREQ(get_ith_fieldname_li(1, h.set), "body");
    EXPECT_EQ(get_ith_fieldname_li(2, h.set), nullptr);

    EXPECT_EQ(get_mapped_concept_id_li(7, h.set), 7u);   // no map
    h.set->mapped_concepts = li_test::frozen_pairs({{7, 1}});
    // Only key 7 is in the map; 8 is not and comes back unchanged.
    EXPECT_EQ(get_mapped_concept_id_li(7, h.set), 1u);
    EXPECT_EQ(get_mapped_concept_id_li(8, h.set), 8u);
}

TEST(Li, ClassifierResourcesComeFromTheMainThenTheExtensions)
{
    set_holder h(init_li());
    auto *marker = reinterpret_cast<case_semantic *>(0x1000);   // compared, never used
    li_classifier *first = init_li_classifier(), *second = init_li_classifier();
    second->case_semantic = marker;
    second->nb_cis_concepts = 2;
    first->nb_cis_concepts = 1;
    h.set->nb_extension_classifiers = 2;
    h.set->extension_classifiers = static_cast<li_classifier **>(qv_alloc0(3 * sizeof(li_classifier *)));
    h.set->extension_classifiers[0] = first;
    h.set->extension_classifiers[1] = second;
    // Without a main classifier: the first extension that has one.
    EXPECT_EQ(get_case_semantic_li(h.set), marker);
    // Sums over the extensions, 1 + 2.
    EXPECT_EQ(get_nb_cis_match_concepts_li(h.set), 3u);
    // With a main classifier that lacks it: none, the main one decides.
    h.set->main_classifier = init_li_classifier();
    EXPECT_EQ(get_case_semantic_li(h.set), nullptr);
    EXPECT_EQ(get_tagger_li(h.set), nullptr);
    second->case_semantic = nullptr;   // released with the set otherwise

    dstring_holder out;
    // No classifier has a case_semantic at this point, so these checks cover the case functions
    // without one.
    EXPECT_STREQ(tolower_match_string_li(out.s, "New YORK", h.set), "new york");
    EXPECT_EQ(is_first_char_upper_li("New", h.set), 1);
    EXPECT_EQ(is_first_char_upper_li("new", h.set), 0);
    EXPECT_EQ(is_cis_concept_match_li(h.set, 4), 0);
}

}  // namespace
