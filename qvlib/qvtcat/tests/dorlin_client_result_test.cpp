// The categories and concepts server client's result, filled by hand the way the exchanges
// fill it: getters on empty and filled results, the current project of each kind, listings
// refilled, match phrases, unescaping getters and the pools' reuse across documents.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvtcat/dorlin_client/dorlin_client_result.h"
#include "qvtest/qv_test_support.h"

namespace {

// Owns one result for the length of a test, so the result is freed even when an ASSERT returns
// from the test early. If making the result failed, the destructor passes null, which
// free_dorlin_client_result answers with -1.
struct ResultGuard {
    dorlin_client_result *result = init_dorlin_client_result();
    ~ResultGuard() { free_dorlin_client_result(result); }
};

// A category as an exchange appends it: name, values, relevancy and position pairs.
dorlin_matching_category *add_category(dorlin_client_result *r, dorlin_mcat_project *p, const char *name,
                                       float relevancy, const std::vector<std::pair<uint32_t, uint32_t>> &pairs)
{
    // The record comes from the result's pool and belongs to the caller until the append below
    // hands it to the project. Between the two it must be either appended or released, otherwise
    // nothing frees it.
    dorlin_matching_category *c = acquire_matching_category_dorlin_client_result(r);
    EXPECT_NE(c, nullptr);
    strcpy_d_string(c->name, name);
    // Only the author value is filled. The other metadata values stay empty, which lets a test
    // tell an empty value ("") from an absent category (null).
    strcpy_d_string(c->values[DORLIN_METADATA_AUTHOR], (std::string(name) + " author").c_str());
    c->relevancy = relevancy;
    // Both ends of a pair are inclusive character positions: with "The quick brown fox", {0, 2}
    // covers "The" and {4, 8} covers "quick". Adding a pair does not compare it with the document;
    // that happens when the phrase is asked for.
    for (auto [start, end] : pairs)
        EXPECT_EQ(add_match_position_dorlin_matching_category(c, start, end), 0);
    EXPECT_EQ(append_matching_category_dorlin_client_result(p, c), 0);
    return c;
}

dorlin_matching_concept *add_concept(dorlin_client_result *r, dorlin_concepts_project *p, const char *type,
                                     uint32_t start, uint32_t end, const char *metadata)
{
    // Same hand-over as for categories: take from the pool, fill, append. The result r supplies
    // the record, while the project p decides which listing it ends up in.
    dorlin_matching_concept *c = acquire_matching_concept_dorlin_client_result(r);
    EXPECT_NE(c, nullptr);
    strcpy_d_string(c->type, type);
    strcpy_d_string(c->phrase, "phrase");
    strcpy_d_string(c->info, "info");
    // Only the DORLIN_METADATA value is set, so getters for the other metadata of this concept
    // give "".
    strcpy_d_string(c->values[DORLIN_METADATA], metadata);
    c->start = start;
    c->end = end;
    c->relevancy = 0.5f;
    EXPECT_EQ(append_matching_concept_dorlin_client_result(p, c), 0);
    return c;
}

dorlin_matching_kowa *add_kowa(dorlin_client_result *r, dorlin_kowa_project *p, bool fact, const char *type,
                               uint32_t first)
{
    // Concepts and facts share this record type and its pool. What makes a record one or the other
    // is the append call at the end, so a project given one of each uses two records of the same
    // pool.
    dorlin_matching_kowa *k = acquire_matching_kowa_dorlin_client_result(r);
    EXPECT_NE(k, nullptr);
    strcpy_d_string(k->type, type);
    strcpy_d_string(k->type_path, (std::string("/root/") + type).c_str());
    // The C++ literals hold the escapes as received text: "m\\x41tch" is the characters m\x41tch,
    // which the getter turns into "mAtch". The four texts use different escapes (hex, backslash,
    // tab, newline), so a getter that returned the raw text or read the wrong field would show.
    strcpy_d_string(k->match, "m\\x41tch");
    strcpy_d_string(k->info, "in\\\\fo");
    strcpy_d_string(k->context, "con\\ttext");
    strcpy_d_string(k->canonical_label, "canon\\n");
    // Eight consecutive values give the eight positions different numbers, so a getter that reads
    // a neighbouring field fails. With first = 20, char_start is 20, word_start 22 and
    // canonical_word_end 27.
    k->char_start = first;
    k->char_end = first + 1;
    k->word_start = first + 2;
    k->word_end = first + 3;
    k->canonical_char_start = first + 4;
    k->canonical_char_end = first + 5;
    k->canonical_word_start = first + 6;
    k->canonical_word_end = first + 7;
    // Arguments are added for facts alone, and before the append, while the record still belongs
    // to this function. One type and one text carry an escape, to show that both sides of an
    // argument are unescaped.
    if (fact) {
        EXPECT_EQ(add_argument_dorlin_matching_kowa(k, "Who", "Ann\\tLee"), 0);
        EXPECT_EQ(add_argument_dorlin_matching_kowa(k, "What\\x21", "car"), 0);
        EXPECT_EQ(append_kowa_fact_dorlin_client_result(p, k), 0);
    } else {
        EXPECT_EQ(append_kowa_concept_dorlin_client_result(p, k), 0);
    }
    return k;
}

// A result shaped like one document's answer: every project of each kind with `size`
// matches of its kind.
void fill(dorlin_client_result *r, uint32_t size)
{
    // Clearing first makes fill repeatable on the same result: the records of the previous answer
    // go back to their pools and are taken again below. ASSERT can be used here because the
    // function returns void, but a failure leaves fill only, not the test that called it.
    ASSERT_EQ(clear_dorlin_client_result(r), 0);
    // The length is given explicitly: 19 characters, with valid positions 0 to 18. The pairs {0,
    // 2} and {4, 8} used below both lie inside it.
    ASSERT_EQ(set_document_text_dorlin_client_result(r, "The quick brown fox", 19), 0);
    // Adding a project does not make it current, so after fill the first one, "A", is the one the
    // getters read. A test that wants "B" has to select it.
    for (const char *name : {"A", "B"}) {
        dorlin_mcat_project *m = add_mcat_project_dorlin_client_result(r, name);
        dorlin_concepts_project *c = add_concepts_project_dorlin_client_result(r, name);
        dorlin_kowa_project *k = add_kowa_project_dorlin_client_result(r, name);
        ASSERT_TRUE(m != nullptr && c != nullptr && k != nullptr);
        // For each project this takes size categories, size concepts and twice size rule records.
        // With size 3 and two projects that makes 6, 6 and 12 records, the figures the pool test
        // relies on.
        for (uint32_t i = 0; i < size; i++) {
            add_category(r, m, name, 1.0f, {{0, 2}, {4, 8}});
            add_concept(r, c, name, i, i + 1, "meta");
            add_kowa(r, k, false, name, i);
            add_kowa(r, k, true, name, i);
        }
    }
}

// Every getter of a current project, with the answer it gives when there is none.
struct EmptyCase {
    // A row sets exactly one of number and text and leaves the other null. For a text row the
    // expected answer is a null pointer, so its none value is not read.
    const char *name;
    std::function<double(dorlin_client_result *)> number;   // counts, positions, relevancies
    std::function<const char *(dorlin_client_result *)> text;
    double none;
};

// Kept as a double because number returns double, a type wide enough to hold 32-bit counts and
// positions as well as float relevancies without loss.
const double kNone = QV_NONE;

// To cover another getter, add a row here; the test below needs no change. Counts and positions
// answer kNone when there is no current project, but relevancies answer 0.0, so a caller cannot
// tell a missing match from a zero relevancy by that value.
const EmptyCase kEmpty[] = {
    {"categories", [](auto *r) { return get_number_of_categories_dorlin_client_result(r); }, nullptr, kNone},
    {"category name", nullptr, [](auto *r) { return get_category_name_dorlin_client_result(r, 0); }, 0},
    {"category metadata", nullptr, [](auto *r) { return get_category_metadata_dorlin_client_result(r, 0); }, 0},
    {"category rulestatus", nullptr,
     [](auto *r) { return get_category_metadata_rulestatus_dorlin_client_result(r, 0); }, 0},
    {"matching categories", [](auto *r) { return get_number_of_matching_categories_dorlin_client_result(r); },
     nullptr, kNone},
    {"matching name", nullptr, [](auto *r) { return get_matching_category_name_dorlin_client_result(r, 0); }, 0},
    {"matching uniqueid", nullptr,
     [](auto *r) { return get_matching_category_metadata_uniqueid_dorlin_client_result(r, 0); }, 0},
    {"relevance", [](auto *r) { return get_matching_category_relevance_dorlin_client_result(r, 0); }, nullptr, 0.0},
    {"matches", [](auto *r) { return get_number_of_matches_dorlin_client_result(r, 0); }, nullptr, kNone},
    {"match start", [](auto *r) { return get_match_start_position_dorlin_client_result(r, 0, 0); }, nullptr, kNone},
    {"match end", [](auto *r) { return get_match_end_position_dorlin_client_result(r, 0, 0); }, nullptr, kNone},
    {"match phrase", nullptr, [](auto *r) { return get_category_match_phrase_dorlin_client_result(r, 0, 0); }, 0},
    {"concepts", [](auto *r) { return get_number_of_concepts_dorlin_client_result(r); }, nullptr, kNone},
    {"concepts name", nullptr, [](auto *r) { return get_concepts_name_dorlin_client_result(r, 0); }, 0},
    {"concepts metadata", nullptr, [](auto *r) { return get_concepts_metadata_links_dorlin_client_result(r, 0); }, 0},
    {"matching concepts", [](auto *r) { return get_number_of_matching_concepts_dorlin_client_result(r); }, nullptr,
     kNone},
    {"concept type", nullptr, [](auto *r) { return get_concept_type_dorlin_client_result(r, 0); }, 0},
    {"concept phrase", nullptr, [](auto *r) { return get_matching_concept_phrase_dorlin_client_result(r, 0); }, 0},
    {"concept info", nullptr, [](auto *r) { return get_matching_concept_info_dorlin_client_result(r, 0); }, 0},
    {"concept start", [](auto *r) { return get_concept_start_dorlin_client_result(r, 0); }, nullptr, kNone},
    {"concept end", [](auto *r) { return get_concept_end_dorlin_client_result(r, 0); }, nullptr, kNone},
    {"concept relevancy", [](auto *r) { return get_concept_relevancy_dorlin_client_result(r, 0); }, nullptr, 0.0},
    {"concept mdate", nullptr,
     [](auto *r) { return get_matching_concept_metadata_mdate_dorlin_client_result(r, 0); }, 0},
    {"kowa concepts", [](auto *r) { return get_nb_kowa_concepts_dorlin_client_result(r); }, nullptr, kNone},
    {"kowa concept type", nullptr, [](auto *r) { return get_kowa_concept_type_dorlin_client_result(r, 0); }, 0},
    {"kowa concept match", nullptr,
     [](auto *r) { return get_kowa_concept_match_string_dorlin_client_result(r, 0); }, 0},
    {"kowa concept canonical", nullptr,
     [](auto *r) { return get_kowa_concept_canonical_string_dorlin_client_result(r, 0); }, 0},
    {"kowa concept char start", [](auto *r) { return get_kowa_concept_char_start_dorlin_client_result(r, 0); },
     nullptr, kNone},
    {"kowa concept canonical end",
     [](auto *r) { return get_kowa_concept_canonical_char_end_dorlin_client_result(r, 0); }, nullptr, kNone},
    {"kowa facts", [](auto *r) { return get_nb_kowa_facts_dorlin_client_result(r); }, nullptr, kNone},
    {"kowa fact context", nullptr, [](auto *r) { return get_kowa_fact_context_dorlin_client_result(r, 0); }, 0},
    {"kowa fact args", [](auto *r) { return get_kowa_fact_nb_args_dorlin_client_result(r, 0); }, nullptr, kNone},
    {"kowa fact word end", [](auto *r) { return get_kowa_fact_word_end_dorlin_client_result(r, 0); }, nullptr, kNone},
    {"kowa arg type", nullptr, [](auto *r) { return get_kowa_fact_arg_type_dorlin_client_result(r, 0, 0); }, 0},
    {"kowa arg str", nullptr, [](auto *r) { return get_kowa_fact_arg_str_dorlin_client_result(r, 0, 0); }, 0},
};

TEST(DorlinClientResult, GettersOfAnEmptyOrAbsentResultGiveTheirNoneValues)
{
    ResultGuard g;
    ASSERT_NE(g.result, nullptr);
    // The same table runs on an empty result and on a null one, since both must give the same
    // answers. The cast gives the two list elements one type; a bare nullptr would stop the loop's
    // initializer list from being deduced.
    for (dorlin_client_result *r : {g.result, static_cast<dorlin_client_result *>(nullptr)}) {
        for (const EmptyCase &c : kEmpty) {
            SCOPED_TRACE(c.name);
            // An empty std::function converts to false, which is how the row tells whether it
            // holds a numeric or a text getter. Calling the empty one would throw.
            if (c.number)
                EXPECT_EQ(c.number(r), c.none);
            else
                EXPECT_EQ(c.text(r), nullptr);
        }
        EXPECT_EQ(get_mcat_project_dorlin_client_result(r, 0), nullptr);
        EXPECT_EQ(get_current_mcat_project_dorlin_client_result(r), nullptr);
        EXPECT_EQ(get_current_concepts_project_dorlin_client_result(r), nullptr);
        EXPECT_EQ(get_current_kowa_project_dorlin_client_result(r), nullptr);
        EXPECT_EQ(current_mcat_project_dorlin_client_result(r), nullptr);
        EXPECT_EQ(get_current_kowa_index_dorlin_client_result(r), QV_NONE);
    }
    // From here on, empty and null differ. An empty result knows it has 0 projects and an empty
    // document "", whereas a null result can only answer QV_NONE or a null pointer.
    EXPECT_EQ(get_number_of_mcat_projects_dorlin_client_result(g.result), 0u);
    EXPECT_EQ(get_number_of_concepts_projects_dorlin_client_result(nullptr), QV_NONE);
    EXPECT_STREQ(get_document_text_dorlin_client_result(g.result), "");
    EXPECT_EQ(get_document_text_dorlin_client_result(nullptr), nullptr);
    EXPECT_EQ(clear_dorlin_client_result(nullptr), -1);
    EXPECT_EQ(free_dorlin_client_result(nullptr), -1);
    // With no project added there is no name to match, so selecting one fails instead of creating
    // it.
    EXPECT_EQ(set_current_mcat_project_dorlin_client_result(g.result, "A"), -1);
}

TEST(DorlinClientResult, MakingAResultUnderRefusedAllocationsFailsCleanly)
{
    // The result is made inside the lambda and not held by a ResultGuard, because it is
    // init_dorlin_client_result itself that runs while allocations are refused. The second lambda
    // gives back whatever it made.
    qv_test::run_fault_loop([] { return init_dorlin_client_result(); },
                            [](dorlin_client_result *r) { free_dorlin_client_result(r); }, 200);
}

TEST(DorlinClientResult, GettersReadTheLastProjectRunUntilAnotherIsMadeCurrent)
{
    ResultGuard g;
    dorlin_client_result *r = g.result;
    // The document text has to be present before phrases are read, because a match stores
    // positions only and its phrase is cut from this text.
    set_document_text_dorlin_client_result(r, "The quick brown fox", 19);
    dorlin_mcat_project *a = add_mcat_project_dorlin_client_result(r, "A");
    dorlin_mcat_project *b = add_mcat_project_dorlin_client_result(r, "B");
    ASSERT_TRUE(a != nullptr && b != nullptr);
    // As the exchange does: each project named in the query is made current, then filled.
    ASSERT_EQ(set_current_mcat_project_dorlin_client_result(r, "A"), 0);
    // The index follows the order of adding, so "A" is 0 and "B" is 1.
    EXPECT_EQ(get_current_mcat_index_dorlin_client_result(r), 0u);
    add_category(r, current_mcat_project_dorlin_client_result(r), "sport", 0.75f, {{4, 8}});
    ASSERT_EQ(set_current_mcat_project_dorlin_client_result(r, "B"), 0);
    EXPECT_EQ(get_current_mcat_index_dorlin_client_result(r), 1u);
    // Pairs keep the order in which they were added and are not sorted by position: match 0 is
    // {16, 18}, "fox", and match 1 is {0, 2}, "The".
    add_category(r, current_mcat_project_dorlin_client_result(r), "animals", 0.5f, {{16, 18}, {0, 2}});
    add_category(r, current_mcat_project_dorlin_client_result(r), "colours", 0.25f, {});

    EXPECT_EQ(get_number_of_mcat_projects_dorlin_client_result(r), 2u);
    EXPECT_STREQ(get_mcat_project_dorlin_client_result(r, 0), "A");
    EXPECT_STREQ(get_mcat_project_dorlin_client_result(r, 1), "B");
    // Two projects have indexes 0 and 1, so an index equal to the count is already outside and
    // gives null.
    EXPECT_EQ(get_mcat_project_dorlin_client_result(r, 2), nullptr);
    EXPECT_STREQ(get_current_mcat_project_dorlin_client_result(r), "B");
    EXPECT_EQ(get_number_of_matching_categories_dorlin_client_result(r), 2u);
    EXPECT_STREQ(get_matching_category_name_dorlin_client_result(r, 0), "animals");
    EXPECT_STREQ(get_matching_category_metadata_author_dorlin_client_result(r, 0), "animals author");
    // The helper left this value unset. The category exists, so the answer is an empty string and
    // not null.
    EXPECT_STREQ(get_matching_category_metadata_dorlin_client_result(r, 0), "");
    EXPECT_FLOAT_EQ(get_matching_category_relevance_dorlin_client_result(r, 0), 0.5f);
    EXPECT_EQ(get_number_of_matches_dorlin_client_result(r, 0), 2u);
    // The category "colours" exists without pairs, so its count is 0. QV_NONE is kept for a
    // category that is not there.
    EXPECT_EQ(get_number_of_matches_dorlin_client_result(r, 1), 0u);
    EXPECT_EQ(get_match_start_position_dorlin_client_result(r, 0, 0), 16u);
    EXPECT_EQ(get_match_end_position_dorlin_client_result(r, 0, 1), 2u);
    // The end position belongs to the phrase: 16 to 18 gives three characters, "fox". Treating the
    // end as exclusive would give "fo".
    EXPECT_STREQ(get_category_match_phrase_dorlin_client_result(r, 0, 0), "fox");
    EXPECT_STREQ(get_category_match_phrase_dorlin_client_result(r, 0, 1), "The");
    // A pair beyond the number of matches gives no position and no phrase.
    EXPECT_EQ(get_match_start_position_dorlin_client_result(r, 0, 2), QV_NONE);
    EXPECT_EQ(get_match_end_position_dorlin_client_result(r, 0, 2), QV_NONE);
    EXPECT_EQ(get_category_match_phrase_dorlin_client_result(r, 0, 2), nullptr);
    // Category 1 exists but has no pairs, so even pair 0 is out of range for it.
    EXPECT_EQ(get_category_match_phrase_dorlin_client_result(r, 1, 0), nullptr);
    EXPECT_EQ(get_matching_category_name_dorlin_client_result(r, 2), nullptr);

    // Selecting a project changes what the getters read and leaves the contents alone: the match
    // stored under "A" before "B" was filled is still there.
    ASSERT_EQ(set_current_mcat_project_dorlin_client_result(r, "A"), 0);
    EXPECT_EQ(get_number_of_matching_categories_dorlin_client_result(r), 1u);
    EXPECT_STREQ(get_matching_category_name_dorlin_client_result(r, 0), "sport");
    EXPECT_STREQ(get_category_match_phrase_dorlin_client_result(r, 0, 0), "quick");
    // An unknown name leaves the current project as it was; names match exactly.
    EXPECT_EQ(set_current_mcat_project_dorlin_client_result(r, "a"), -1);
    EXPECT_EQ(set_current_mcat_project_dorlin_client_result(r, nullptr), -1);
    EXPECT_STREQ(get_current_mcat_project_dorlin_client_result(r), "A");
}

TEST(DorlinClientResult, PhraseOfAPairOutsideTheDocumentIsRefused)
{
    ResultGuard g;
    dorlin_client_result *r = g.result;
    set_document_text_dorlin_client_result(r, "abc", 3);
    // No project is selected in this test. The first project added has index 0, which is the
    // current index of a result that has just been made.
    dorlin_mcat_project *p = add_mcat_project_dorlin_client_result(r, "A");
    // All four pairs are accepted here, valid or not, and judged when the phrase is read. In "abc"
    // the last position is 2, so {2, 2} is the single character "c", {2, 3} ends one past the
    // text, {2, 1} runs backwards and {0, 2} is the whole text.
    add_category(r, p, "c", 1.0f, {{2, 2}, {2, 3}, {2, 1}, {0, 2}});
    EXPECT_STREQ(get_category_match_phrase_dorlin_client_result(r, 0, 0), "c");
    EXPECT_EQ(get_category_match_phrase_dorlin_client_result(r, 0, 1), nullptr);   // end at the length
    EXPECT_EQ(get_category_match_phrase_dorlin_client_result(r, 0, 2), nullptr);   // start after end
    EXPECT_STREQ(get_category_match_phrase_dorlin_client_result(r, 0, 3), "abc");
}

TEST(DorlinClientResult, ASecondListingReplacesTheMetadataAtItsOwnIndexes)
{
    ResultGuard g;
    dorlin_client_result *r = g.result;
    dorlin_mcat_project *p = add_mcat_project_dorlin_client_result(r, "A");
    // The position in the array decides the meaning: metadata, unique id, comments, links, author,
    // creation date, modification date, rule status. The getters checked below rely on this order.
    const char *first[DORLIN_NB_METADATA] = {"m0", "id0", "c0", "l0", "a0", "cd0", "md0", "rs0"};
    // The null in the unique id slot stands for a value that was not sent. It must be stored as an
    // empty text at that index.
    const char *second[DORLIN_NB_METADATA] = {"M", nullptr, "C", "L", "A", "CD", "MD", "RS"};
    ASSERT_EQ(set_category_entry_dorlin_mcat_project(p, 0, "old one", first), 0);
    ASSERT_EQ(set_category_entry_dorlin_mcat_project(p, 1, "old two", first), 0);
    ASSERT_EQ(set_category_entry_dorlin_mcat_project(p, 2, "old three", first), 0);
    EXPECT_EQ(get_number_of_categories_dorlin_client_result(r), 3u);
    EXPECT_STREQ(get_category_metadata_cdate_dorlin_client_result(r, 2), "cd0");

    // The listing has to be cleared before it is refilled: after three old entries and one new
    // one, the count must be 1. Without this call the names at indexes 1 and 2 would still count
    // as categories.
    ASSERT_EQ(clear_listing_mcat_project_dorlin_client_result(p), 0);
    ASSERT_EQ(set_category_entry_dorlin_mcat_project(p, 0, "new", second), 0);
    EXPECT_EQ(get_number_of_categories_dorlin_client_result(r), 1u);
    EXPECT_STREQ(get_category_name_dorlin_client_result(r, 0), "new");
    EXPECT_STREQ(get_category_metadata_dorlin_client_result(r, 0), "M");
    // Index 0 held "id0" in the first listing. Getting "" shows that a null value overwrites the
    // old text; skipping it would leave the old id under the new category.
    EXPECT_STREQ(get_category_metadata_uniqueid_dorlin_client_result(r, 0), "");
    EXPECT_STREQ(get_category_metadata_comments_dorlin_client_result(r, 0), "C");
    EXPECT_STREQ(get_category_metadata_links_dorlin_client_result(r, 0), "L");
    EXPECT_STREQ(get_category_metadata_author_dorlin_client_result(r, 0), "A");
    EXPECT_STREQ(get_category_metadata_cdate_dorlin_client_result(r, 0), "CD");
    EXPECT_STREQ(get_category_metadata_mdate_dorlin_client_result(r, 0), "MD");
    EXPECT_STREQ(get_category_metadata_rulestatus_dorlin_client_result(r, 0), "RS");
    // Values are checked against the name list, not against what the old listing left.
    EXPECT_EQ(get_category_name_dorlin_client_result(r, 1), nullptr);
    // Index 1 was filled by the first listing but has no name in the second, so its metadata must
    // not be readable any more.
    EXPECT_EQ(get_category_metadata_dorlin_client_result(r, 1), nullptr);
    // An entry needs a name, because the name list determines how many categories exist. The
    // values may be null, the name may not.
    EXPECT_EQ(set_category_entry_dorlin_mcat_project(p, 1, nullptr, second), -1);
}

TEST(DorlinClientResult, ConceptValuesAreUnescapedIntoTheProjectsScratchString)
{
    ResultGuard g;
    dorlin_client_result *r = g.result;
    dorlin_concepts_project *p = add_concepts_project_dorlin_client_result(r, "C");
    // As received, the first value is the four characters a\tb and the last is two backslashes.
    // Unescaping gives a, tab, b for the first and a single backslash for the last; the null
    // values read as "".
    const char *values[DORLIN_NB_METADATA] = {"a\\tb", "id\\x41", nullptr, nullptr, nullptr, nullptr, nullptr, "\\\\"};
    ASSERT_EQ(set_concept_entry_dorlin_concepts_project(p, 0, "Person", values), 0);
    EXPECT_EQ(get_number_of_concepts_dorlin_client_result(r), 1u);
    EXPECT_STREQ(get_concepts_name_dorlin_client_result(r, 0), "Person");
    // The pointer refers to a string the project reuses, so it holds this text only until the next
    // unescaping getter is called on the same project. A caller who needs the text longer has to
    // copy it, as kept does below.
    const char *meta = get_concepts_metadata_dorlin_client_result(r, 0);
    EXPECT_STREQ(meta, "a\tb");
    const std::string kept = meta;
    // The next unescaping getter on the project overwrites the text given before.
    EXPECT_STREQ(get_concepts_metadata_uniqueid_dorlin_client_result(r, 0), "idA");
    // The old pointer no longer shows the old text: kept still holds a, tab, b, while meta now
    // reads "idA".
    EXPECT_NE(kept, meta);
    EXPECT_STREQ(get_concepts_metadata_rulestatus_dorlin_client_result(r, 0), "\\");
    EXPECT_STREQ(get_concepts_metadata_comments_dorlin_client_result(r, 0), "");
    EXPECT_EQ(get_concepts_metadata_author_dorlin_client_result(r, 1), nullptr);

    // Matching concepts: type, phrase and info as received, metadata unescaped.
    add_concept(r, p, "Type\\t", 3, 7, "x\\ny");
    EXPECT_EQ(get_number_of_matching_concepts_dorlin_client_result(r), 1u);
    // The backslash and the t come back as two characters. Unlike the metadata, the type is
    // returned without unescaping, so a caller who expects a tab must convert it.
    EXPECT_STREQ(get_concept_type_dorlin_client_result(r, 0), "Type\\t");
    EXPECT_STREQ(get_matching_concept_phrase_dorlin_client_result(r, 0), "phrase");
    EXPECT_STREQ(get_matching_concept_info_dorlin_client_result(r, 0), "info");
    EXPECT_EQ(get_concept_start_dorlin_client_result(r, 0), 3u);
    EXPECT_EQ(get_concept_end_dorlin_client_result(r, 0), 7u);
    EXPECT_FLOAT_EQ(get_concept_relevancy_dorlin_client_result(r, 0), 0.5f);
    EXPECT_STREQ(get_matching_concept_metadata_dorlin_client_result(r, 0), "x\ny");
    EXPECT_STREQ(get_matching_concept_metadata_rulestatus_dorlin_client_result(r, 0), "");
    EXPECT_EQ(get_matching_concept_metadata_dorlin_client_result(r, 1), nullptr);
    EXPECT_STREQ(get_current_concepts_project_dorlin_client_result(r), "C");
}

TEST(DorlinClientResult, RuleLanguageRecordsGiveTheirPositionsAndUnescapedTexts)
{
    ResultGuard g;
    dorlin_client_result *r = g.result;
    add_kowa_project_dorlin_client_result(r, "K1");
    // The records go into "K2" through the pointer p, which works although "K1" is still the
    // current project. Being current matters to the getters, not to the appends.
    dorlin_kowa_project *p = add_kowa_project_dorlin_client_result(r, "K2");
    add_kowa(r, p, false, "Org", 10);
    add_kowa(r, p, true, "Meeting", 20);
    EXPECT_EQ(get_number_of_kowa_projects_dorlin_client_result(r), 2u);
    EXPECT_STREQ(get_kowa_project_dorlin_client_result(r, 1), "K2");
    // Right after clearing the first record is current: it holds nothing.
    EXPECT_EQ(get_nb_kowa_concepts_dorlin_client_result(r), 0u);
    ASSERT_EQ(set_current_kowa_project_dorlin_client_result(r, "K2"), 0);
    EXPECT_STREQ(get_current_kowa_project_dorlin_client_result(r), "K2");

    EXPECT_EQ(get_nb_kowa_concepts_dorlin_client_result(r), 1u);
    EXPECT_STREQ(get_kowa_concept_type_dorlin_client_result(r, 0), "Org");
    EXPECT_STREQ(get_kowa_concept_type_path_dorlin_client_result(r, 0), "/root/Org");
    EXPECT_STREQ(get_kowa_concept_match_string_dorlin_client_result(r, 0), "mAtch");
    // The literal in the helper holds two backslashes as received; unescaping leaves one.
    EXPECT_STREQ(get_kowa_concept_info_string_dorlin_client_result(r, 0), "in\\fo");
    EXPECT_STREQ(get_kowa_concept_canonical_string_dorlin_client_result(r, 0), "canon\n");
    // The array follows the order in which the helper numbered the fields, so element k must be 10
    // + k: char_start 10 up to canonical_char_end 15. Reordering either side breaks the loop
    // below.
    const uint32_t concept_positions[] = {
        get_kowa_concept_char_start_dorlin_client_result(r, 0),
        get_kowa_concept_char_end_dorlin_client_result(r, 0),
        get_kowa_concept_word_start_dorlin_client_result(r, 0),
        get_kowa_concept_word_end_dorlin_client_result(r, 0),
        get_kowa_concept_canonical_char_start_dorlin_client_result(r, 0),
        get_kowa_concept_canonical_char_end_dorlin_client_result(r, 0),
    };
    for (uint32_t k = 0; k < 6; k++)
        EXPECT_EQ(concept_positions[k], 10 + k);
    EXPECT_EQ(get_kowa_concept_type_dorlin_client_result(r, 1), nullptr);

    // Concepts and facts are listed separately: the fact is index 0 of its own list, although it
    // was the second record appended to the project.
    EXPECT_EQ(get_nb_kowa_facts_dorlin_client_result(r), 1u);
    EXPECT_STREQ(get_kowa_fact_type_dorlin_client_result(r, 0), "Meeting");
    EXPECT_STREQ(get_kowa_fact_type_path_dorlin_client_result(r, 0), "/root/Meeting");
    EXPECT_STREQ(get_kowa_fact_match_string_dorlin_client_result(r, 0), "mAtch");
    EXPECT_STREQ(get_kowa_fact_context_dorlin_client_result(r, 0), "con\ttext");
    EXPECT_EQ(get_kowa_fact_char_start_dorlin_client_result(r, 0), 20u);
    EXPECT_EQ(get_kowa_fact_char_end_dorlin_client_result(r, 0), 21u);
    EXPECT_EQ(get_kowa_fact_word_start_dorlin_client_result(r, 0), 22u);
    EXPECT_EQ(get_kowa_fact_word_end_dorlin_client_result(r, 0), 23u);
    EXPECT_EQ(get_kowa_fact_nb_args_dorlin_client_result(r, 0), 2u);
    EXPECT_STREQ(get_kowa_fact_arg_type_dorlin_client_result(r, 0, 0), "Who");
    EXPECT_STREQ(get_kowa_fact_arg_str_dorlin_client_result(r, 0, 0), "Ann\tLee");
    // Argument types are unescaped like their texts: \x21 is the character code of an exclamation
    // mark.
    EXPECT_STREQ(get_kowa_fact_arg_type_dorlin_client_result(r, 0, 1), "What!");
    EXPECT_STREQ(get_kowa_fact_arg_str_dorlin_client_result(r, 0, 1), "car");
    EXPECT_EQ(get_kowa_fact_arg_str_dorlin_client_result(r, 0, 2), nullptr);
    // There is no fact 1, so the answer is QV_NONE, not 0. A fact that exists without arguments
    // has a count of 0.
    EXPECT_EQ(get_kowa_fact_nb_args_dorlin_client_result(r, 1), QV_NONE);
}

TEST(DorlinClientResult, ProjectRecordsFollowTheOrderOfAProjectList)
{
    ResultGuard g;
    // The list belongs to the test. The result does not take it over, so it is used for two kinds
    // of project and removed at the end.
    d_strings *names = init_d_strings(10);
    for (const char *name : {"news", "sport", "news"})
        d_strings_add_str(names, name);
    EXPECT_EQ(add_concepts_projects_dorlin_client_result(g.result, names), 0);
    EXPECT_EQ(add_kowa_projects_dorlin_client_result(g.result, names), 0);
    // The repeated "news" gets a record of its own, so record indexes match the positions in the
    // list: 0 and 2 are "news", 1 is "sport".
    EXPECT_EQ(get_number_of_concepts_projects_dorlin_client_result(g.result), 3u);
    EXPECT_STREQ(get_concepts_project_dorlin_client_result(g.result, 1), "sport");
    EXPECT_EQ(get_number_of_mcat_projects_dorlin_client_result(g.result), 0u);
    // A name listed twice: the first record becomes current.
    ASSERT_EQ(set_current_kowa_project_dorlin_client_result(g.result, "sport"), 0);
    // Selecting "sport" first moves the index to 1. The 0 expected next therefore comes from the
    // search finding the first "news", and not from the index a new result starts with; a search
    // going on from the current record would have given 2.
    ASSERT_EQ(set_current_kowa_project_dorlin_client_result(g.result, "news"), 0);
    EXPECT_EQ(get_current_kowa_index_dorlin_client_result(g.result), 0u);
    EXPECT_EQ(add_mcat_projects_dorlin_client_result(g.result, nullptr), -1);
    EXPECT_EQ(add_mcat_projects_dorlin_client_result(nullptr, names), -1);
    rm_d_strings(names, 0);
}

TEST(DorlinClientResult, ClearingEmptiesEveryKindAndTheDocument)
{
    ResultGuard g;
    dorlin_client_result *r = g.result;
    // Every kind is filled, so the counts of 0 checked after the clear mean that something was
    // removed.
    fill(r, 2);
    set_current_concepts_project_dorlin_client_result(r, "B");
    EXPECT_STREQ(get_category_match_phrase_dorlin_client_result(r, 0, 0), "The");
    ASSERT_EQ(clear_dorlin_client_result(r), 0);
    EXPECT_EQ(get_number_of_mcat_projects_dorlin_client_result(r), 0u);
    EXPECT_EQ(get_number_of_concepts_projects_dorlin_client_result(r), 0u);
    EXPECT_EQ(get_number_of_kowa_projects_dorlin_client_result(r), 0u);
    EXPECT_STREQ(get_document_text_dorlin_client_result(r), "");
    EXPECT_EQ(last_c_d_string(r->phrase), 0u);
    // A project record taken again from its pool comes back empty, current index 0.
    dorlin_concepts_project *p = add_concepts_project_dorlin_client_result(r, "fresh");
    ASSERT_NE(p, nullptr);
    // The current index was moved to 1 by selecting "B" before the clear. Without a reset it would
    // point past the single new project, and the getters below would find nothing.
    EXPECT_EQ(get_current_concepts_index_dorlin_client_result(r), 0u);
    EXPECT_STREQ(get_current_concepts_project_dorlin_client_result(r), "fresh");
    // The count is 0 and not QV_NONE because a project is current, just without matches. A record
    // that kept its old matches would show 2.
    EXPECT_EQ(get_number_of_matching_concepts_dorlin_client_result(r), 0u);
    EXPECT_EQ(get_number_of_concepts_dorlin_client_result(r), 0u);
}

TEST(DorlinClientResult, ASecondFillOfTheSameSizeTakesNoNewRecord)
{
    ResultGuard g;
    dorlin_client_result *r = g.result;
    fill(r, 3);
    // The result has six pools, numbered 0 to 5. The counts after the first fill are the baseline
    // that later fills of the same size must not exceed.
    uint32_t made[6];
    for (uint32_t pool = 0; pool < 6; pool++)
        made[pool] = get_number_of_made_records_dorlin_client_result(r, pool);
    EXPECT_EQ(made[DORLIN_POOL_MCAT], 2u);
    // Two projects with three categories each make 6. The rule records come to 12 because each of
    // the six steps adds a concept and a fact from the same pool.
    EXPECT_EQ(made[DORLIN_POOL_CATEGORIES], 6u);
    EXPECT_EQ(made[DORLIN_POOL_MATCHING_KOWA], 12u);
    // No free record is left, so the pools made exactly what the fill used. After the clear the
    // free count must equal the made count, which shows that no record was lost on the way back.
    for (uint32_t pool = 0; pool < 6; pool++)
        EXPECT_EQ(get_number_of_free_records_dorlin_client_result(r, pool), 0u) << pool;

    ASSERT_EQ(clear_dorlin_client_result(r), 0);
    for (uint32_t pool = 0; pool < 6; pool++)
        EXPECT_EQ(get_number_of_free_records_dorlin_client_result(r, pool), made[pool]) << pool;
    for (int round = 0; round < 3; round++) {
        // fill clears first, so in each round the records go back to the pools and are all taken
        // out again. The made counts stay put and the free counts return to 0.
        fill(r, 3);
        for (uint32_t pool = 0; pool < 6; pool++) {
            EXPECT_EQ(get_number_of_made_records_dorlin_client_result(r, pool), made[pool]) << pool;
            EXPECT_EQ(get_number_of_free_records_dorlin_client_result(r, pool), 0u) << pool;
        }
    }
    // The reused records carry the new answer only.
    set_current_mcat_project_dorlin_client_result(r, "B");
    EXPECT_EQ(get_number_of_matching_categories_dorlin_client_result(r), 3u);
    // Each fill adds two pairs to a category. After four fills a record whose pairs were not
    // emptied on reuse would show 8 here.
    EXPECT_EQ(get_number_of_matches_dorlin_client_result(r, 2), 2u);
    // A smaller answer takes from the pools and leaves the rest there.
    fill(r, 1);
    EXPECT_EQ(get_number_of_made_records_dorlin_client_result(r, DORLIN_POOL_CATEGORIES), 6u);
    // A fill of size 1 takes one category for each of the two projects, so 4 of the 6 records stay
    // free. Pools keep their records when the answers get smaller.
    EXPECT_EQ(get_number_of_free_records_dorlin_client_result(r, DORLIN_POOL_CATEGORIES), 4u);
    // The highest pool number is 5, so 6 is the first one out of range.
    EXPECT_EQ(get_number_of_free_records_dorlin_client_result(r, 6), QV_NONE);
    EXPECT_EQ(get_number_of_made_records_dorlin_client_result(nullptr, 0), QV_NONE);
}

TEST(DorlinClientResult, ReleasedRecordsGoBackEmptyToTheirPool)
{
    ResultGuard g;
    dorlin_client_result *r = g.result;
    dorlin_matching_kowa *k = acquire_matching_kowa_dorlin_client_result(r);
    ASSERT_NE(k, nullptr);
    strcpy_d_string(k->match, "half read");
    k->char_start = 9;
    add_argument_dorlin_matching_kowa(k, "T", "S");
    // A record given up half filled is released instead of appended. Its text, position and
    // argument must all be gone when it is taken again.
    EXPECT_EQ(release_matching_kowa_dorlin_client_result(r, k), 0);
    EXPECT_EQ(get_number_of_free_records_dorlin_client_result(r, DORLIN_POOL_MATCHING_KOWA), 1u);
    dorlin_matching_kowa *again = acquire_matching_kowa_dorlin_client_result(r);
    // The pool holds a single free record, so the next acquire has to return the same one. This
    // makes the emptiness checks below look at the record that was filled, not at a new one.
    EXPECT_EQ(again, k);
    EXPECT_EQ(last_c_d_string(again->match), 0u);
    EXPECT_EQ(again->char_start, 0u);
    EXPECT_EQ(again->nb_args, 0u);
    EXPECT_EQ(release_matching_kowa_dorlin_client_result(r, again), 0);

    dorlin_matching_concept *c = acquire_matching_concept_dorlin_client_result(r);
    strcpy_d_string(c->values[DORLIN_METADATA_LINKS], "x");
    c->end = 4;
    EXPECT_EQ(release_matching_concept_dorlin_client_result(r, c), 0);
    dorlin_matching_concept *c2 = acquire_matching_concept_dorlin_client_result(r);
    EXPECT_EQ(c2, c);
    EXPECT_EQ(last_c_d_string(c2->values[DORLIN_METADATA_LINKS]), 0u);
    EXPECT_EQ(c2->end, 0u);
    EXPECT_EQ(release_matching_concept_dorlin_client_result(r, c2), 0);

    dorlin_matching_category *cat = acquire_matching_category_dorlin_client_result(r);
    add_match_position_dorlin_matching_category(cat, 1, 2);
    EXPECT_EQ(release_matching_category_dorlin_client_result(r, cat), 0);
    // The acquired pointer is not kept. With one free category in the pool it is the same record
    // as cat, which is why cat can be released just below.
    EXPECT_EQ(acquire_matching_category_dorlin_client_result(r)->nb_matches, 0u);
    // The acquired category is the caller's: hand it back so the result frees it.
    EXPECT_EQ(release_matching_category_dorlin_client_result(r, cat), 0);

    EXPECT_EQ(release_matching_kowa_dorlin_client_result(r, nullptr), -1);
    // The concept c is already back in its pool and serves here only as a non-null argument; the
    // call must refuse because the result is null.
    EXPECT_EQ(release_matching_concept_dorlin_client_result(nullptr, c), -1);
    EXPECT_EQ(acquire_matching_kowa_dorlin_client_result(nullptr), nullptr);
    EXPECT_EQ(append_kowa_fact_dorlin_client_result(nullptr, k), -1);
    EXPECT_EQ(add_mcat_project_dorlin_client_result(r, nullptr), nullptr);
    // A null text with a length of 3 is refused, since there are no characters to copy.
    EXPECT_EQ(set_document_text_dorlin_client_result(r, nullptr, 3), -1);
}

TEST(DorlinClientResult, FillingUnderRefusedAllocationsFailsOrCompletesWithoutLeaks)
{
    // The guard stays outside the loop, so one result goes through all the attempts. It must
    // remain usable after an attempt that failed halfway.
    ResultGuard g;
    qv_test::run_refusing_each_allocation(
        [&] {
            dorlin_client_result *r = g.result;
            // Each attempt starts from an empty result, whatever the one before left behind.
            // Records made earlier stay in the pools and can be taken without a new allocation.
            clear_dorlin_client_result(r);
            dorlin_kowa_project *p = add_kowa_project_dorlin_client_result(r, "K");
            // Nothing has to be undone here or after a failed acquire: a project that was added
            // belongs to the result, and a null record leaves nothing to give back.
            if (p == nullptr)
                return -1;
            dorlin_matching_kowa *k = acquire_matching_kowa_dorlin_client_result(r);
            if (k == nullptr)
                return -1;
            // The append is tried only when the argument was stored. As long as one of the two
            // fails, k belongs to this function and is in neither the project nor the pool.
            if (add_argument_dorlin_matching_kowa(k, "type", "text") != 0 ||
                append_kowa_fact_dorlin_client_result(p, k) != 0) {
                // Without this release the record would leak, because freeing the result reaches
                // only the records in its projects and pools. After a successful append it must
                // not be released, since the project then holds it.
                release_matching_kowa_dorlin_client_result(r, k);
                return -1;
            }
            return 0;
        },
        [](int answer) { EXPECT_EQ(answer, 0); }, [](int answer) { EXPECT_EQ(answer, -1); }, 100);
}

}  // namespace
