// The categories and concepts server client's query: defaults, the answers for an absent
// query, refused values, flag folding, the activation and inline tables and the document.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include "qvtcat/dorlin_client/dorlin_client_query.h"
#include "qvtest/qv_test_support.h"

namespace {

// Ties the query to the scope of a test, so it is freed even when a fatal check returns early. It
// must not be copied: both copies would free the same query. If the creation fails, the destructor
// passes null, which the free function answers with -1.
struct QueryGuard {
    dorlin_client_query *query = init_dorlin_client_query();
    ~QueryGuard() { free_dorlin_client_query(query); }
};

// Every scalar getter: its value on a new query and for an absent one.
struct DefaultCase {
    const char *name;
    // The getters return signed, unsigned and float values. A double holds every 32-bit integer
    // and every float exactly, so one table can compare them all with plain equality.
    std::function<double(const dorlin_client_query *)> get;
    // For a new query; a count of 0 here means an empty list.
    double at_creation;
    // For a null query. It mostly differs from the value at creation, which lets a caller tell a
    // missing query from an empty one.
    double absent;
};

// Converted to double once, so the rows compare like with like.
const double kNone = QV_NONE;

// Four settings do not start at 0: document format 1, longest match 1, category relevancy type 2
// and all concepts activated 1. For a null query the format gives -1, while the document length,
// the positions switch, the two cut-offs and the three "set" marks give 0. A new getter is covered
// once it has a row.
const DefaultCase kDefaults[] = {
    {"mcat projects", [](auto *q) { return get_number_of_mcat_projects_dorlin_client_query(q); }, 0, kNone},
    {"concepts projects", [](auto *q) { return get_number_of_concepts_projects_dorlin_client_query(q); }, 0, kNone},
    {"kowa projects", [](auto *q) { return get_number_of_kowa_projects_dorlin_client_query(q); }, 0, kNone},
    {"document length", [](auto *q) { return get_document_length_dorlin_client_query(q); }, 0, 0},
    {"document format", [](auto *q) { return get_document_format_dorlin_client_query(q); }, 1, -1},
    {"retrieve positions", [](auto *q) { return get_retrieve_match_positions_dorlin_client_query(q); }, 0, 0},
    {"mcat longest match", [](auto *q) { return get_mcat_longest_match_dorlin_client_query(q); }, 1, kNone},
    {"mcat relevancy type", [](auto *q) { return get_mcat_relevancy_type_dorlin_client_query(q); }, 2, kNone},
    {"mcat use cutoff", [](auto *q) { return get_mcat_use_relevancy_cutoff_dorlin_client_query(q); }, 0, kNone},
    {"mcat cutoff", [](auto *q) { return get_mcat_default_relevancy_cutoff_dorlin_client_query(q); }, 0.0, 0.0},
    {"skip qualifier positions",
     [](auto *q) { return get_mcat_skip_qualifier_match_positions_dorlin_client_query(q); }, 0, kNone},
    {"all activated", [](auto *q) { return get_all_concepts_activated_dorlin_client_query(q); }, 1, kNone},
    {"all activated set", [](auto *q) { return get_all_concepts_activated_set_dorlin_client_query(q); }, 0, 0},
    {"activated", [](auto *q) { return get_number_of_activated_concepts_dorlin_client_query(q); }, 0, kNone},
    {"subtrees", [](auto *q) { return get_number_of_activated_subtrees_dorlin_client_query(q); }, 0, kNone},
    {"fields", [](auto *q) { return get_number_of_concept_fields_dorlin_client_query(q); }, 0, kNone},
    {"inline set", [](auto *q) { return get_insert_meta_inline_set_dorlin_client_query(q); }, 0, 0},
    {"inline concepts", [](auto *q) { return get_number_of_inline_concepts_dorlin_client_query(q); }, 0, kNone},
    {"match type", [](auto *q) { return get_match_type_dorlin_client_query(q); }, 0, kNone},
    {"match type set", [](auto *q) { return get_match_type_set_dorlin_client_query(q); }, 0, 0},
    {"concepts use cutoff", [](auto *q) { return get_concepts_use_relevancy_cutoff_dorlin_client_query(q); }, 0,
     kNone},
    {"concepts cutoff", [](auto *q) { return get_concepts_default_relevancy_cutoff_dorlin_client_query(q); }, 0.0,
     0.0},
    {"concepts relevancy type", [](auto *q) { return get_concepts__relevancy_type_dorlin_client_query(q); }, 0,
     kNone},
    {"kowa words", [](auto *q) { return get_kowa_word_concordance_dorlin_client_query(q); }, 0, kNone},
    {"kowa chars", [](auto *q) { return get_kowa_char_concordance_dorlin_client_query(q); }, 0, kNone},
    {"kowa match type", [](auto *q) { return get_kowa_match_type_dorlin_client_query(q); }, 0, kNone},
    {"kowa longest", [](auto *q) { return get_kowa_longest_match_dorlin_client_query(q); }, 0, kNone},
    {"kowa duplicates", [](auto *q) { return get_kowa_remove_duplicates_dorlin_client_query(q); }, 0, kNone},
    {"kowa concordance", [](auto *q) { return get_kowa_with_concordance_dorlin_client_query(q); }, 0, kNone},
    {"kowa canonical", [](auto *q) { return get_kowa_output_canonical_label_dorlin_client_query(q); }, 0, kNone},
};

TEST(DorlinClientQuery, NewQueryHoldsTheDefaultsAndAnAbsentOneTheFailureValues)
{
    QueryGuard g;
    // A fatal check: without a query the whole table would compare the failure values against the
    // defaults.
    ASSERT_NE(g.query, nullptr);
    for (const DefaultCase &c : kDefaults) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.get(g.query), c.at_creation);
        EXPECT_EQ(c.get(nullptr), c.absent);
    }
    // A new query has an empty text and an empty name, not null pointers; null is the answer for
    // an absent query.
    EXPECT_STREQ(get_document_text_dorlin_client_query(g.query), "");
    EXPECT_STREQ(get_doc_name_dorlin_client_query(g.query), "");
    EXPECT_EQ(get_document_text_dorlin_client_query(nullptr), nullptr);
    EXPECT_EQ(get_doc_name_dorlin_client_query(nullptr), nullptr);
    // Index 0 of an empty list is already past its end and gives null.
    EXPECT_EQ(get_mcat_project_dorlin_client_query(g.query, 0), nullptr);
    EXPECT_EQ(free_dorlin_client_query(nullptr), -1);
}

TEST(DorlinClientQuery, MakingAQueryUnderRefusedAllocationsFailsCleanly)
{
    // The loop is handed the maker together with the matching free function, so that a query that
    // does get made can be released again.
    qv_test::run_fault_loop([] { return init_dorlin_client_query(); },
                            [](dorlin_client_query *q) { free_dorlin_client_query(q); }, 200);
}

// Setters of the three-valued types refuse values above 2 and keep the old value.
struct TypeCase {
    const char *name;
    // The parameter is unsigned, so a caller's -1 arrives as UINT32_MAX and falls under the same
    // upper limit; no separate check for negative values is needed.
    std::function<int(dorlin_client_query *, uint32_t)> set;
    std::function<uint32_t(const dorlin_client_query *)> get;
};

// These four settings share the range 0 to 2. The concepts match type also records that it was
// set, which has a test of its own below.
const TypeCase kTypes[] = {
    {"mcat relevancy", set_mcat_relevancy_type_dorlin_client_query, get_mcat_relevancy_type_dorlin_client_query},
    {"concepts match", set_match_type_dorlin_client_query, get_match_type_dorlin_client_query},
    {"concepts relevancy", set_conceps_relevancy_type_dorlin_client_query,
     get_concepts__relevancy_type_dorlin_client_query},
    {"kowa match", set_kowa_match_type_dorlin_client_query, get_kowa_match_type_dorlin_client_query},
};

TEST(DorlinClientQuery, TypeSettersRefuseValuesAboveTwo)
{
    for (const TypeCase &c : kTypes) {
        SCOPED_TRACE(c.name);
        QueryGuard g;
        // 1 is stored first because it is the default of none of the four types (they start at 2
        // or 0). If a refused call reset the type to its default, the read after the refusals
        // would show it.
        EXPECT_EQ(c.set(g.query, 1), 0);
        EXPECT_EQ(c.get(g.query), 1u);
        // 3 is the smallest value above the range and UINT32_MAX the largest, so both ends of the
        // refused range are tried.
        EXPECT_EQ(c.set(g.query, 3), -1);
        EXPECT_EQ(c.set(g.query, UINT32_MAX), -1);
        EXPECT_EQ(c.get(g.query), 1u);
        // 2 is the upper limit and must still be accepted, and 0 must be accepted after it, so a
        // type can be lowered again.
        EXPECT_EQ(c.set(g.query, 2), 0);
        EXPECT_EQ(c.get(g.query), 2u);
        EXPECT_EQ(c.set(g.query, 0), 0);
        EXPECT_EQ(c.get(g.query), 0u);
        EXPECT_EQ(c.set(nullptr, 0), -1);
    }
}

TEST(DorlinClientQuery, MatchTypeSetterMarksTheTypeSetOnlyWhenAccepted)
{
    QueryGuard g;
    // A refused value must leave the mark at 0, or a caller would take the type for a deliberate
    // choice.
    EXPECT_EQ(set_match_type_dorlin_client_query(g.query, 5), -1);
    EXPECT_EQ(get_match_type_set_dorlin_client_query(g.query), 0);
    // 0 is also the default, so the value alone cannot show that it was chosen. The mark is what
    // changes: from 0 to 1.
    EXPECT_EQ(set_match_type_dorlin_client_query(g.query, 0), 0);
    EXPECT_EQ(get_match_type_set_dorlin_client_query(g.query), 1);
}

// Flags folded to 0 or 1 by their setters.
struct FlagCase {
    const char *name;
    // All the setters are called through an unsigned parameter, which lets one list of values
    // serve each row.
    std::function<int(dorlin_client_query *, uint32_t)> set;
    std::function<int32_t(const dorlin_client_query *)> get;
};

const FlagCase kFlags[] = {
    {"kowa longest", set_kowa_longest_match_dorlin_client_query, get_kowa_longest_match_dorlin_client_query},
    {"kowa duplicates", set_kowa_remove_duplicates_dorlin_client_query,
     get_kowa_remove_duplicates_dorlin_client_query},
    {"kowa concordance", set_kowa_use_concordance_dorlin_client_query, get_kowa_with_concordance_dorlin_client_query},
    {"kowa canonical", set_kowa_output_canonical_label_dorlin_client_query,
     get_kowa_output_canonical_label_dorlin_client_query},
    {"skip qualifier",
     [](dorlin_client_query *q, uint32_t f) {
         // This setter takes a signed flag, so 0xFFFFFFFF reaches it as -1. The expected result is
         // still 1, which means that a negative flag counts as set.
         return set_mcat_skip_qualifier_match_positions_dorlin_client_query(q, static_cast<int32_t>(f));
     },
     get_mcat_skip_qualifier_match_positions_dorlin_client_query},
};

// Folding means that whatever is not 0 is read back as 1: 5 gives 1, and so does 0xFFFFFFFF. Code
// that compares such a flag with 1 can rely on this.
TEST(DorlinClientQuery, FlagSettersStoreAnyLargerValueAsOne)
{
    for (const FlagCase &c : kFlags) {
        SCOPED_TRACE(c.name);
        QueryGuard g;
        // The zeros placed after nonzero values show that a flag can be cleared again and does not
        // merely stay on. The first element spells out std::pair, so the others can be written as
        // plain braces.
        for (auto [given, stored] : {std::pair{5u, 1}, {0u, 0}, {1u, 1}, {0xFFFFFFFFu, 1}, {0u, 0}}) {
            EXPECT_EQ(c.set(g.query, given), 0);
            EXPECT_EQ(c.get(g.query), stored) << given;
        }
        EXPECT_EQ(c.set(nullptr, 1), -1);
    }
}

// In contrast to the folded flags, these values come back exactly as given. The two cut-off
// switches and the positions switch look like flags but keep 7, -3 and 4, so a reader of them
// should test for nonzero and not compare with 1.
TEST(DorlinClientQuery, PlainSettersStoreTheirValueUnchanged)
{
    QueryGuard g;
    EXPECT_EQ(set_retrieve_match_positions_dorlin_client_query(g.query, 7), 0);
    EXPECT_EQ(set_mcat_use_relevancy_cutoff_dorlin_client_query(g.query, -3), 0);
    EXPECT_EQ(set_mcat_default_relevancy_cutoff_dorlin_client_query(g.query, 0.25f), 0);
    EXPECT_EQ(set_concepts_use_relevancy_cutoff_dorlin_client_query(g.query, 4), 0);
    // No range is enforced: a negative cut-off is accepted. 0.25 and -1.5 have exact binary forms,
    // so the comparisons below need no tolerance.
    EXPECT_EQ(set_concepts_default_relevancy_cutoff_dorlin_client_query(g.query, -1.5f), 0);
    EXPECT_EQ(set_kowa_word_concordance_dorlin_client_query(g.query, 12), 0);
    EXPECT_EQ(set_kowa_char_concordance_dorlin_client_query(g.query, -40), 0);
    // The reads start after the last setter has run, so a setter that wrote into a neighbouring
    // field would be noticed too.
    EXPECT_EQ(get_retrieve_match_positions_dorlin_client_query(g.query), 7);
    EXPECT_EQ(get_mcat_use_relevancy_cutoff_dorlin_client_query(g.query), -3);
    EXPECT_EQ(get_mcat_default_relevancy_cutoff_dorlin_client_query(g.query), 0.25f);
    EXPECT_EQ(get_concepts_use_relevancy_cutoff_dorlin_client_query(g.query), 4);
    EXPECT_EQ(get_concepts_default_relevancy_cutoff_dorlin_client_query(g.query), -1.5f);
    EXPECT_EQ(get_kowa_word_concordance_dorlin_client_query(g.query), 12);
    EXPECT_EQ(get_kowa_char_concordance_dorlin_client_query(g.query), -40);
}

TEST(DorlinClientQuery, DocumentFormatTakesAnyValueButTheAbsentMark)
{
    QueryGuard g;
    // 2 is stored: the exchanges then refuse every query before sending the document.
    EXPECT_EQ(set_document_format_dorlin_client_query(g.query, 2), 0);
    EXPECT_EQ(get_document_format_dorlin_client_query(g.query), 2);
    EXPECT_EQ(set_document_format_dorlin_client_query(g.query, 0), 0);
    // -1 is what the getter returns for an absent query. Storing it would make the two cases look
    // alike, so it is refused and the 0 stored before stays.
    EXPECT_EQ(set_document_format_dorlin_client_query(g.query, -1), -1);
    EXPECT_EQ(get_document_format_dorlin_client_query(g.query), 0);
    EXPECT_EQ(set_document_format_dorlin_client_query(nullptr, 1), -1);
}

TEST(DorlinClientQuery, ProjectListsKeepTheirOrderAndEmptyOnClear)
{
    QueryGuard g;
    using Add = int (*)(dorlin_client_query *, const char *);
    using Get = const char *(*)(const dorlin_client_query *, uint32_t);
    using Count = uint32_t (*)(const dorlin_client_query *);
    using Clear = int (*)(dorlin_client_query *);
    // The functions of one project list. Plain function pointers are enough, as the three lists
    // have the same signatures, and the same steps can then be run on each of them.
    struct Kind {
        Add add;
        Get get;
        Count count;
        Clear clear;
    };
    const Kind kinds[] = {
        {add_mcat_project_dorlin_client_query, get_mcat_project_dorlin_client_query,
         get_number_of_mcat_projects_dorlin_client_query, clear_mcat_projects_dorlin_client_query},
        {add_concepts_project_dorlin_client_query, get_concepts_project_dorlin_client_query,
         get_number_of_concepts_projects_dorlin_client_query, clear_concepts_projects_dorlin_client_query},
        {add_kowa_project_dorlin_client_query, get_kowa_project_dorlin_client_query,
         get_number_of_kowa_projects_dorlin_client_query, clear_kowa_projects_dorlin_client_query},
    };
    for (const Kind &k : kinds) {
        EXPECT_EQ(k.add(g.query, "news"), 0);
        EXPECT_EQ(k.add(g.query, "sport"), 0);
        // A refused add must not use up a place: the count below is still 2, and both names keep
        // their index.
        EXPECT_EQ(k.add(g.query, nullptr), -1);
        EXPECT_EQ(k.add(nullptr, "x"), -1);
        EXPECT_EQ(k.count(g.query), 2u);
        EXPECT_STREQ(k.get(g.query, 0), "news");
        EXPECT_STREQ(k.get(g.query, 1), "sport");
        // The index equal to the count is the first one out of range, and it gives null like an
        // absent query does.
        EXPECT_EQ(k.get(g.query, 2), nullptr);
        EXPECT_EQ(k.get(nullptr, 0), nullptr);
        EXPECT_EQ(k.clear(g.query), 0);
        // The count and the reads must agree after a clear: 0 entries, and null at index 0.
        EXPECT_EQ(k.count(g.query), 0u);
        EXPECT_EQ(k.get(g.query, 0), nullptr);
        EXPECT_EQ(k.clear(nullptr), -1);
    }
    // The three lists are separate.
    add_mcat_project_dorlin_client_query(g.query, "only mcat");
    // The loop left all three lists empty, so a name appearing here could come just from the add
    // to the category list.
    EXPECT_EQ(get_number_of_concepts_projects_dorlin_client_query(g.query), 0u);
    EXPECT_EQ(get_number_of_kowa_projects_dorlin_client_query(g.query), 0u);
}

TEST(DorlinClientQuery, ActivatingAConceptTwiceKeepsOneSlotWithTheLastValue)
{
    QueryGuard g;
    EXPECT_EQ(activate_concept_dorlin_client_query(g.query, "Person", 1), 0);
    EXPECT_EQ(activate_concept_dorlin_client_query(g.query, "Place", 0), 0);
    // The repeated name finds its old slot 0 and overwrites the value there, 1 becoming 0. No
    // third slot appears, and Place stays in slot 1.
    EXPECT_EQ(activate_concept_dorlin_client_query(g.query, "Person", 0), 0);
    EXPECT_EQ(get_number_of_activated_concepts_dorlin_client_query(g.query), 2u);
    EXPECT_STREQ(get_activated_concept_dorlin_client_query(g.query, 0), "Person");
    EXPECT_EQ(get_activated_concept_value_dorlin_client_query(g.query, 0), 0);
    EXPECT_STREQ(get_activated_concept_dorlin_client_query(g.query, 1), "Place");
    EXPECT_EQ(get_activated_concept_dorlin_client_query(g.query, 2), nullptr);
    // The value getter gives 0 past the end, the same as for a concept stored with 0. Use the name
    // or the count to learn whether a slot exists, not the value.
    EXPECT_EQ(get_activated_concept_value_dorlin_client_query(g.query, 2), 0);
    // Subtrees have their own table.
    EXPECT_EQ(activate_subtree_concept_dorlin_client_query(g.query, "Person", 3), 0);
    // "Person" is also in the other table, in a slot of the same number but with the value 0. The
    // 3 stored here is not folded to 1.
    EXPECT_EQ(get_number_of_activated_subtrees_dorlin_client_query(g.query), 1u);
    EXPECT_STREQ(get_activated_subtree_dorlin_client_query(g.query, 0), "Person");
    EXPECT_EQ(get_activated_subtree_value_dorlin_client_query(g.query, 0), 3);
    EXPECT_EQ(activate_concept_dorlin_client_query(g.query, nullptr, 1), -1);
    // The empty name is refused like null, so a slot has a name of at least one character.
    EXPECT_EQ(activate_concept_dorlin_client_query(g.query, "", 1), -1);
    EXPECT_EQ(activate_subtree_concept_dorlin_client_query(nullptr, "a", 1), -1);
}

// A new name whose slot could not be made leaves no trace: every name still sits in the
// slot the name-to-slot table gives it, with its own value. The tables grow as names come,
// so refusals fall on each of their allocations in turn.
TEST(DorlinClientQuery, ARefusedActivationOrInlineValueLeavesTheSlotsConsistent)
{
    QueryGuard g;
    // Counts the runs in which an allocation was really refused, so that the test cannot pass
    // without having met a failure.
    uint32_t refusals = 0;
    for (int step = 0; step < 300; step++) {
        // Two names for each step: one whose calls meet refusals until they finally succeed, and
        // one added under normal conditions. The prefix later tells which value a slot must hold.
        const std::string refused = "refused " + std::to_string(step);
        const std::string next = "next " + std::to_string(step);
        // Tries the first allocation, then the second, and so on. When nth is larger than the
        // number of allocations the two calls make, nothing is refused and the loop ends. The step
        // count of 300 repeats this while the tables grow.
        for (uint64_t nth = 1;; nth++) {
            bool failed = false;
            {
                qv_test::ErrorRecorder errors;   // a list that cannot grow raises and returns
                // Declared after the recorder and so destroyed before it: allocations work again
                // by the time the recorder is taken down.
                qv_test::FailNthAllocation failing(nth);
                // The return codes are ignored on purpose. Depending on nth, either call may fail,
                // and what counts is the state of the tables at the end.
                activate_concept_dorlin_client_query(g.query, refused.c_str(), 7);
                set_insert_meta_inline_concepts_dorlin_client_query(g.query, refused.c_str(), "r");
                // Must be read inside the block, while the object still exists.
                failed = failing.failed();
            }
            // In this last run both calls went through, so the refused name is in the tables in
            // the end, with the value 7 and the inline value "r".
            if (!failed)
                break;
            refusals++;
        }
        // Run at once after the refusals: a slot number left behind by a failed call would push
        // this name to the wrong slot or give it a wrong value.
        ASSERT_EQ(activate_concept_dorlin_client_query(g.query, next.c_str(), step), 0);
        ASSERT_EQ(set_insert_meta_inline_concepts_dorlin_client_query(g.query, next.c_str(), next.c_str()), 0);
    }
    EXPECT_GT(refusals, 0u);
    const uint32_t slots = get_number_of_activated_concepts_dorlin_client_query(g.query);
    for (uint32_t slot = 0; slot < slots; slot++) {
        const char *name = get_activated_concept_dorlin_client_query(g.query, slot);
        ASSERT_NE(name, nullptr) << slot;
        // The prefix is five characters long, so the number starts at name + 5: "next 12" must
        // hold 12, and "refused 12" must hold 7.
        const bool is_next = strncmp(name, "next ", 5) == 0;
        EXPECT_EQ(get_activated_concept_value_dorlin_client_query(g.query, slot), is_next ? atoi(name + 5) : 7)
            << name;
    }
    const uint32_t inline_slots = get_number_of_inline_concepts_dorlin_client_query(g.query);
    for (uint32_t slot = 0; slot < inline_slots; slot++) {
        // Copied into a string so that the prefix test and the comparison below can both use it. A
        // null name would not survive this step.
        const std::string name = get_inline_concept_dorlin_client_query(g.query, slot);
        const uint32_t values = get_number_of_inline_values_dorlin_client_query(g.query, slot);
        // A refused name was tried again after each refusal: it may hold its value more than once.
        if (name.rfind("next ", 0) == 0) {
            // A "next" name was given its value once and without refusals, so a second value would
            // have come from some other name.
            ASSERT_EQ(values, 1u) << name;
        }
        for (uint32_t k = 0; k < values; k++)
            EXPECT_STREQ(get_inline_value_dorlin_client_query(g.query, slot, k),
                         name.rfind("next ", 0) == 0 ? name.c_str() : "r")
                << name;
    }
}

TEST(DorlinClientQuery, ClearingConceptsKeepsTheAllActivatedFlagAndValue)
{
    QueryGuard g;
    // 0 differs from the default 1. If the clear restored the default, the check after it would
    // show a 1.
    EXPECT_EQ(activate_all_concepts_dorlin_client_query(g.query, 0), 0);
    activate_concept_dorlin_client_query(g.query, "A", 1);
    activate_subtree_concept_dorlin_client_query(g.query, "B", 1);
    // One call empties both the concept table and the subtree table, but the setting for all
    // concepts is not part of either.
    EXPECT_EQ(clear_concepts_dorlin_client_query(g.query), 0);
    EXPECT_EQ(get_number_of_activated_concepts_dorlin_client_query(g.query), 0u);
    EXPECT_EQ(get_number_of_activated_subtrees_dorlin_client_query(g.query), 0u);
    EXPECT_EQ(get_all_concepts_activated_dorlin_client_query(g.query), 0);
    EXPECT_EQ(get_all_concepts_activated_set_dorlin_client_query(g.query), 1);
    // A name seen before the clear takes slot 0 again.
    activate_concept_dorlin_client_query(g.query, "B", 5);
    // Before the clear, A had slot 0 of this table; now B was added first, so A goes to slot 1.
    // This shows that the old link from name to slot is gone, and not just the count.
    activate_concept_dorlin_client_query(g.query, "A", 6);
    EXPECT_STREQ(get_activated_concept_dorlin_client_query(g.query, 0), "B");
    EXPECT_EQ(get_activated_concept_value_dorlin_client_query(g.query, 1), 6);
    EXPECT_EQ(clear_concepts_dorlin_client_query(nullptr), -1);
}

TEST(DorlinClientQuery, InlineValuesOfOneConceptShareItsSlotInOrder)
{
    QueryGuard g;
    EXPECT_EQ(set_insert_meta_inline_concepts_dorlin_client_query(g.query, "Person", "author"), 0);
    EXPECT_EQ(set_insert_meta_inline_concepts_dorlin_client_query(g.query, "Place", "links"), 0);
    // Person exists already, so "cdate" is appended to slot 0 and no third slot is made. The
    // result is slot 0 with "author" and "cdate", and slot 1 with "links".
    EXPECT_EQ(set_insert_meta_inline_concepts_dorlin_client_query(g.query, "Person", "cdate"), 0);
    EXPECT_EQ(get_insert_meta_inline_set_dorlin_client_query(g.query), 1);
    ASSERT_EQ(get_number_of_inline_concepts_dorlin_client_query(g.query), 2u);
    EXPECT_STREQ(get_inline_concept_dorlin_client_query(g.query, 0), "Person");
    ASSERT_EQ(get_number_of_inline_values_dorlin_client_query(g.query, 0), 2u);
    EXPECT_STREQ(get_inline_value_dorlin_client_query(g.query, 0, 0), "author");
    EXPECT_STREQ(get_inline_value_dorlin_client_query(g.query, 0, 1), "cdate");
    EXPECT_EQ(get_inline_value_dorlin_client_query(g.query, 0, 2), nullptr);
    EXPECT_STREQ(get_inline_value_dorlin_client_query(g.query, 1, 0), "links");
    // A slot that does not exist gives QV_NONE and not 0, so a caller looping up to this number
    // must check the slot first.
    EXPECT_EQ(get_number_of_inline_values_dorlin_client_query(g.query, 2), QV_NONE);
    EXPECT_EQ(get_inline_value_dorlin_client_query(g.query, 2, 0), nullptr);
    EXPECT_EQ(get_inline_value_dorlin_client_query(nullptr, 0, 0), nullptr);
    // Both parts are required: a null value is refused even for a concept that already has a slot.
    EXPECT_EQ(set_insert_meta_inline_concepts_dorlin_client_query(g.query, "Person", nullptr), -1);
    EXPECT_EQ(set_insert_meta_inline_concepts_dorlin_client_query(g.query, nullptr, "x"), -1);

    // The all-concepts form removes every value, exactly as the clear does.
    EXPECT_EQ(set_insert_meta_inline_all_concepts_dorlin_client_query(g.query), 0);
    // The mark goes back to 0 along with the values, so the query looks as if no inline concept
    // had been chosen.
    EXPECT_EQ(get_insert_meta_inline_set_dorlin_client_query(g.query), 0);
    EXPECT_EQ(get_number_of_inline_concepts_dorlin_client_query(g.query), 0u);
    EXPECT_EQ(get_inline_value_dorlin_client_query(g.query, 0, 0), nullptr);
    // A concept added again starts with no values.
    EXPECT_EQ(set_insert_meta_inline_concepts_dorlin_client_query(g.query, "Place", "author"), 0);
    // Place held "links" before the clear. A count of 1 shows that the old value did not come back
    // with the name.
    EXPECT_EQ(get_number_of_inline_values_dorlin_client_query(g.query, 0), 1u);
    EXPECT_STREQ(get_inline_value_dorlin_client_query(g.query, 0, 0), "author");
    EXPECT_EQ(clear_insert_meta_inline_concepts_dorlin_client_query(g.query), 0);
    EXPECT_EQ(get_number_of_inline_concepts_dorlin_client_query(g.query), 0u);
}

TEST(DorlinClientQuery, ConceptFieldsAppendAndEmpty)
{
    QueryGuard g;
    EXPECT_EQ(add_concept_field_dorlin_client_query(g.query, "title"), 0);
    EXPECT_EQ(add_concept_field_dorlin_client_query(g.query, "body"), 0);
    EXPECT_EQ(add_concept_field_dorlin_client_query(g.query, nullptr), -1);
    EXPECT_EQ(get_number_of_concept_fields_dorlin_client_query(g.query), 2u);
    // Fields are a plain list in the order they were added. The refused null in between took no
    // index, so "body" is at 1.
    EXPECT_STREQ(get_concept_field_dorlin_client_query(g.query, 1), "body");
    EXPECT_EQ(get_concept_field_dorlin_client_query(g.query, 2), nullptr);
    // After the clear, index 0 gives null, the same as for a list that was never filled.
    EXPECT_EQ(clear_concept_fields_dorlin_client_query(g.query), 0);
    EXPECT_EQ(get_number_of_concept_fields_dorlin_client_query(g.query), 0u);
    EXPECT_EQ(get_concept_field_dorlin_client_query(g.query, 0), nullptr);
}

TEST(DorlinClientQuery, DocumentTextCopiesTheGivenBytes)
{
    QueryGuard g;
    // Five bytes with a NUL in the middle, so the measured length (2) and the given length (5)
    // differ.
    const char text[] = "ab\0cd";
    // A length of -1 asks for the text up to its first NUL, which gives "ab".
    EXPECT_EQ(set_document_text_dorlin_client_query(g.query, text, -1), 0);
    EXPECT_EQ(get_document_length_dorlin_client_query(g.query), 2u);
    EXPECT_EQ(set_document_text_dorlin_client_query(g.query, text, 5), 0);
    EXPECT_EQ(get_document_length_dorlin_client_query(g.query), 5u);
    // Compared with memcmp because a string comparison would stop at the NUL and miss the last two
    // bytes.
    EXPECT_EQ(memcmp(get_document_text_dorlin_client_query(g.query), text, 5), 0);
    // A length of 0 is valid and leaves an empty document. It is not taken as a request to measure
    // the text.
    EXPECT_EQ(set_document_text_dorlin_client_query(g.query, text, 0), 0);
    EXPECT_EQ(get_document_length_dorlin_client_query(g.query), 0u);
    EXPECT_EQ(set_document_text_dorlin_client_query(g.query, nullptr, 3), -1);
    // -1 is the one negative length with a meaning; -2 is refused.
    EXPECT_EQ(set_document_text_dorlin_client_query(g.query, text, -2), -1);
    EXPECT_EQ(set_document_text_dorlin_client_query(nullptr, text, 1), -1);
    EXPECT_EQ(set_doc_name_dorlin_client_query(g.query, "report.txt"), 0);
    EXPECT_STREQ(get_doc_name_dorlin_client_query(g.query), "report.txt");
    // The document name is required: null is refused and does not serve as a way to remove the
    // name.
    EXPECT_EQ(set_doc_name_dorlin_client_query(g.query, nullptr), -1);
}

TEST(DorlinClientQuery, DocumentFileLosesItsCarriageReturnsAndRefusesEmptyOrMissingFiles)
{
    qv_test::ScratchDir dir;
    const std::string full = dir.path() + "/doc.txt";
    const std::string empty = dir.path() + "/empty.txt";
    // Written in binary mode so that the bytes in the file are the ones given here, on platforms
    // that translate line ends as well.
    std::ofstream(full, std::ios::binary) << "line one\r\nline two\r\n";
    // Opening the stream is enough to create the file, which stays at zero bytes.
    std::ofstream(empty, std::ios::binary).flush();
    QueryGuard g;
    EXPECT_EQ(set_document_file_dorlin_client_query(g.query, full.c_str()), 0);
    EXPECT_STREQ(get_document_text_dorlin_client_query(g.query), "line one\nline two\n");
    // The file has 20 bytes, two lines of 10. Without the two carriage returns 18 remain, and the
    // length must match the shortened text.
    EXPECT_EQ(get_document_length_dorlin_client_query(g.query), 18u);
    // A failed load leaves no trace of the earlier document.
    EXPECT_EQ(set_document_file_dorlin_client_query(g.query, empty.c_str()), -1);
    // The 18 bytes loaded before are gone: a caller who misses the -1 finds an empty document and
    // not the previous one.
    EXPECT_EQ(get_document_length_dorlin_client_query(g.query), 0u);
    // The query is empty at this point, so a text is stored first; without it the check after the
    // missing file would prove nothing.
    set_document_text_dorlin_client_query(g.query, "old", -1);
    EXPECT_EQ(set_document_file_dorlin_client_query(g.query, (dir.path() + "/missing").c_str()), -1);
    // The text is an empty string after the failure, not null, so it can still be read as a
    // string.
    EXPECT_STREQ(get_document_text_dorlin_client_query(g.query), "");
    EXPECT_EQ(set_document_file_dorlin_client_query(g.query, nullptr), -1);
}

}  // namespace
