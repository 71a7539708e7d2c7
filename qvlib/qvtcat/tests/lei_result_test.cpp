/*
 * Checks how facts and their arguments are stored in a result and read back. Apart from the use
 * count test, each test takes a Facts fixture, adds facts over word ranges of its sentence, adds
 * arguments by fact index and position, and reads them again; names of predicates and concepts
 * come from the engine's database. Several getters tell by 1 or 0 whether the value exists. The
 * strings f.a and f.b are reused from call to call, so each must be checked before the next getter
 * runs.
 */
#include <gtest/gtest.h>

#include <string>

#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"
#include "qvtcat/lei/lei_d.h"
#include "qvtcat/lei/lei_result.h"
#include "qvtcat/tests/lei_result_fixture.h"
#include "qvtest/qv_test_support.h"

namespace {

using lei_result_test::Facts;
using lei_result_test::kMeets;
using lei_result_test::kWorksFor;

TEST(LeiResult, FactKeepsTextWidePositionsAndMatchedText)
{
    Facts f;
    // "john works for acme in paris": words 0..5
    EXPECT_EQ(add_fact_lei_result(f.result, kWorksFor, 0, 0, 3, f.engine, f.lattice()), 0u);
    EXPECT_EQ(get_nb_facts_lei_result(f.result), 1u);
    EXPECT_EQ(get_fact_nb_args_lei_result(0, f.result), 2u);
    // The starting value 9 is none of the expected ones, so a getter that leaves an output
    // untouched is noticed even where 0 is expected.
    uint32_t fb = 9, lb = 9, fw = 9, lw = 9;
    EXPECT_EQ(get_fact_pos_lei_result(&fb, &lb, &fw, &lw, 0, f.result, f.engine), 1);
    EXPECT_EQ(fb, 0u);
    // Both ends are inclusive: "john works for acme" has 19 characters, so its last one is at
    // offset 18, and its last word is 3.
    EXPECT_EQ(lb, 18u);
    EXPECT_EQ(fw, 0u);
    EXPECT_EQ(lw, 3u);
    EXPECT_EQ(get_fact_matching_string_lei_result(f.a, 0, f.result, f.engine), 1);
    EXPECT_EQ(f.text(f.a), "john works for acme");
    EXPECT_EQ(get_fact_predicate_lei_result(f.a, 0, f.result, f.engine), 1);
    EXPECT_EQ(f.text(f.a), "works_for");

    // one argument from the lattice, one given as a string
    EXPECT_EQ(add_fact_arg_lei_result(f.result, 0, 0, 0, 0, nullptr, 0, f.lattice()), 1);
    // With a null string the text is taken from the lattice words, here "john". A given string is
    // stored instead of the words' own text, while the word positions 3 to 3 are still kept.
    EXPECT_EQ(add_fact_arg_lei_result(f.result, 0, 1, 3, 3, "ACME Inc", 0, f.lattice()), 1);
    EXPECT_EQ(get_fact_arg_lei_result(f.a, f.b, 0, 0, f.result, f.engine), 1);
    EXPECT_EQ(f.text(f.a), "PERSON");
    EXPECT_EQ(f.text(f.b), "john");
    EXPECT_EQ(get_fact_arg_char_pos_lei_result(&fb, &lb, 0, 0, f.result), 1);
    EXPECT_EQ(fb, 0u);
    EXPECT_EQ(lb, 3u);
    EXPECT_EQ(get_fact_arg_lei_result(f.a, f.b, 0, 1, f.result, f.engine), 1);
    EXPECT_EQ(f.text(f.a), "COMP");
    EXPECT_EQ(f.text(f.b), "ACME Inc");
    get_fact_arg_pos_lei_result(&fw, &lw, 0, 1, f.result);
    EXPECT_EQ(fw, 3u);
    EXPECT_EQ(lw, 3u);
    update_fact_arg_matching_string_lei_result(f.result, 0, 1, "Acme");
    EXPECT_EQ(get_fact_arg_lei_result(f.a, f.b, 0, 1, f.result, f.engine), 1);
    EXPECT_EQ(f.text(f.b), "Acme");
}

TEST(LeiResult, MissingArgumentsGiveTheConceptAndAnEmptyString)
{
    Facts f;
    // The predicate meets has the positions PERSON, PLACE and DATE. Only position 1 is filled,
    // which leaves one gap before it and one after it.
    const uint32_t fact = add_fact_lei_result(f.result, kMeets, 0, 0, 5, f.engine, f.lattice());
    EXPECT_EQ(get_fact_nb_args_lei_result(fact, f.result), 3u);
    EXPECT_EQ(add_fact_arg_lei_result(f.result, fact, 1, 5, 5, nullptr, 0, f.lattice()), 1);
    // Old content in the buffer shows that the call empties the string even when it returns 0. The
    // concept is written in both cases, because it comes from the predicate and not from the
    // argument.
    strcpy_d_string(f.b, "stale");
    EXPECT_EQ(get_fact_arg_lei_result(f.a, f.b, fact, 0, f.result, f.engine), 0);
    EXPECT_EQ(f.text(f.a), "PERSON");
    EXPECT_EQ(f.text(f.b), "");
    EXPECT_EQ(get_fact_arg_lei_result(f.a, f.b, fact, 1, f.result, f.engine), 1);
    EXPECT_EQ(f.text(f.a), "PLACE");
    EXPECT_EQ(f.text(f.b), "paris");
    EXPECT_EQ(get_fact_arg_lei_result(f.a, f.b, fact, 2, f.result, f.engine), 0);
    EXPECT_EQ(f.text(f.a), "DATE");
}

TEST(LeiResult, OutOfRangeIndicesGiveTheirStatedValues)
{
    Facts f;
    // There is one fact, with two argument positions, so fact 1 and argument 2 are the first
    // indices out of range.
    add_fact_lei_result(f.result, kWorksFor, 0, 0, 0, f.engine, f.lattice());
    uint32_t v[4] = {7, 7, 7, 7};
    // The value for a bad index is not 0, because 0 is a real answer for a fact whose predicate is
    // unknown.
    EXPECT_EQ(get_fact_nb_args_lei_result(1, f.result), QV_NONE);
    EXPECT_EQ(get_fact_predicate_lei_result(f.a, 1, f.result, f.engine), 0);
    EXPECT_EQ(get_fact_matching_string_lei_result(f.a, 1, f.result, f.engine), 0);
    EXPECT_EQ(get_fact_pos_lei_result(&v[0], &v[1], &v[2], &v[3], 1, f.result, f.engine), 0);
    EXPECT_EQ(get_fact_arg_lei_result(f.a, f.b, 1, 0, f.result, f.engine), 0);
    EXPECT_EQ(get_fact_arg_lei_result(f.a, f.b, 0, 2, f.result, f.engine), 0);
    EXPECT_EQ(get_fact_arg_char_pos_lei_result(&v[0], &v[1], 0, 2, f.result), 0);
    get_fact_arg_pos_lei_result(&v[0], &v[1], 1, 0, f.result);
    // v[0] was passed to three position getters with a bad index, so the 7 shows that none of them
    // wrote to it.
    EXPECT_EQ(v[0], 7u);
    EXPECT_EQ(get_fact_t2_lei_result(), 0);
    // a position beyond the predicate's arguments is ignored, not stored
    EXPECT_EQ(add_fact_arg_lei_result(f.result, 0, 2, 0, 0, "x", 0, f.lattice()), 1);
    EXPECT_EQ(get_fact_arg_lei_result(f.a, f.b, 0, 2, f.result, f.engine), 0);
}

TEST(LeiResult, UnknownPredicateHasNoArgumentsAndNoName)
{
    Facts f;
    // The database has the predicate ids 0 and 1. A fact with the id 42 is stored all the same and
    // can be asked for, but it has no positions and no name.
    const uint32_t fact = add_fact_lei_result(f.result, 42, 0, 1, 1, f.engine, f.lattice());
    EXPECT_EQ(get_fact_nb_args_lei_result(fact, f.result), 0u);
    EXPECT_EQ(get_fact_predicate_lei_result(f.a, fact, f.result, f.engine), 0);
}

TEST(LeiResult, ClearKeepsTablesAndReuseForgetsOldArguments)
{
    Facts f;
    add_fact_lei_result(f.result, kWorksFor, 0, 0, 3, f.engine, f.lattice());
    add_fact_arg_lei_result(f.result, 0, 0, 0, 0, nullptr, 0, f.lattice());
    add_fact_arg_lei_result(f.result, 0, 1, 3, 3, nullptr, 0, f.lattice());
    clear_lei_result(f.result);
    EXPECT_EQ(get_nb_facts_lei_result(f.result), 0u);
    // The index 0 is given out again, so the new fact takes the place of one whose two arguments
    // were filled. Anything left from that one would show in the checks below.
    EXPECT_EQ(add_fact_lei_result(f.result, kWorksFor, 0, 4, 5, f.engine, f.lattice()), 0u);
    EXPECT_EQ(get_fact_arg_lei_result(f.a, f.b, 0, 0, f.result, f.engine), 0);
    EXPECT_EQ(f.text(f.b), "");
    uint32_t fw = 9, lw = 9;
    get_fact_arg_pos_lei_result(&fw, &lw, 0, 1, f.result);
    EXPECT_EQ(fw, 0u);   // not the words of "acme" from the first fact
    EXPECT_EQ(lw, 0u);
    EXPECT_EQ(get_fact_matching_string_lei_result(f.a, 0, f.result, f.engine), 1);
    EXPECT_EQ(f.text(f.a), "in paris");
    // The argument has its own string, and its character offsets read as 0 and 0 although the
    // words 5 to 5 are passed. Offsets kept from "acme" would be 15 and 18.
    add_fact_arg_lei_result(f.result, 0, 1, 5, 5, "Paris", 0, f.lattice());
    uint32_t fb = 9, lb = 9;
    EXPECT_EQ(get_fact_arg_char_pos_lei_result(&fb, &lb, 0, 1, f.result), 1);
    EXPECT_EQ(fb, 0u);   // not the offsets of "acme" from the first fact
    EXPECT_EQ(lb, 0u);
}

TEST(LeiResult, DefaultConceptsFillOnlyEmptyArguments)
{
    Facts f;
    lei_context *options = init_lei_context(0);
    ASSERT_NE(options, nullptr);
    ASSERT_EQ(set_default_concept_lei_context(options, "DATE", "today"), 1);
    // PERSON gets a default although position 0 is filled, to show that "john" is not overwritten
    // by "nobody".
    ASSERT_EQ(set_default_concept_lei_context(options, "PERSON", "nobody"), 1);
    const uint32_t fact = add_fact_lei_result(f.result, kMeets, 0, 0, 5, f.engine, f.lattice());
    add_fact_arg_lei_result(f.result, fact, 0, 0, 0, nullptr, 0, f.lattice());
    fill_default_concepts_lei_result(f.result, fact, f.engine, options, f.scratch());
    EXPECT_EQ(get_fact_arg_lei_result(f.a, f.b, fact, 0, f.result, f.engine), 1);
    EXPECT_EQ(f.text(f.b), "john");
    EXPECT_EQ(get_fact_arg_lei_result(f.a, f.b, fact, 1, f.result, f.engine), 0);   // PLACE has no default
    EXPECT_EQ(get_fact_arg_lei_result(f.a, f.b, fact, 2, f.result, f.engine), 1);
    EXPECT_EQ(f.text(f.b), "today");
    uint32_t fw = 9, lw = 9;
    get_fact_arg_pos_lei_result(&fw, &lw, fact, 2, f.result);
    // A default comes from no word and reads as words 0 to 0. A match on the first word reads the
    // same, so the position does not tell the two apart.
    EXPECT_EQ(fw, 0u);
    EXPECT_EQ(lw, 0u);
    rm_lei_context(options, 0);
}

TEST(LeiResult, UseCountRule)
{
    lei_result *r = init_lei_result();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->count, 0u);
    // Two uses are set by hand: the release with 5 changes nothing, the first with 0 brings the
    // count to 1, and the second ends the object, so r must not be read afterwards.
    r->count = 2;
    rm_lei_result(r, 5);   // another owner: nothing
    EXPECT_EQ(r->count, 2u);
    rm_lei_result(r, 0);
    EXPECT_EQ(r->count, 1u);
    rm_lei_result(r, 0);   // freed; ASan reports a leak otherwise
    rm_lei_result(nullptr, 0);
}

}  // namespace
