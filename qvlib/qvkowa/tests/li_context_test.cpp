/*
 * Pins down what an options record answers when a match asks: starting values, tables of active
 * concepts and facts, setters that check their value, copying into another record, the
 * ignored-field table and counted release. Tests wrap a fresh record in options_holder; where
 * names matter they build a set first, because the set turns names into ids and the active tables
 * are asked by id. A missing active table lets everything through, while an empty one lets nothing
 * through. Release goes by owner and count, so the test that changes those fields handles its
 * record by hand.
 */
#include "qvkowa/li/li_context.h"

#include <gtest/gtest.h>

#include "qvkowa/tests/li_test_support.h"
#include "qvtest/qv_test_support.h"
#include "zade/hash_long.h"
#include "zade/hash_string.h"

namespace {

using li_test::id_of;
using qv_test::ErrorRecorder;
using li_test::set_holder;
using li_test::set_with_names;

// Releases with owner 0, so it suits records whose owner is left as created. Tests that also need
// a set declare the set_holder first: locals are destroyed in reverse, so the options go before
// the set they were filled from. A copy of the holder would release the same record twice.
struct options_holder {
    li_context *options = init_li_context();
    ~options_holder() { rm_li_context(options, 0); }
};

TEST(LiContext, NewRecordChunksBy8192AndAClearedOneBy32768)
{
    options_holder h;
    EXPECT_EQ(get_chunk_size_li_context(h.options), 8192);
    EXPECT_EQ(h.options->match_type, 0);
    EXPECT_EQ(get_input_type_li_context(h.options), 0);
    // Clearing does not bring back the state of a new record: the chunk size goes from 8192 to
    // 32768, so code that reuses a cleared record and counts on 8192 must set it again.
    EXPECT_EQ(clear_li_context(h.options), 1);
    EXPECT_EQ(get_chunk_size_li_context(h.options), 32768);
}

TEST(LiContext, ListWithALongSeparatorActivatesTheKnownNamesOnly)
{
    set_holder s(set_with_names({"PERSON", "CITY", "ORG"}));
    options_holder h;
    // The result 0 does not mean that nothing was added: PERSON and CITY are active afterwards,
    // and the unknown NOWHERE between them does not stop the rest of the list from being read.
    EXPECT_EQ(add_concepts_active_concepts_li_context(h.options, s.set, "PERSON||NOWHERE||CITY", "||"), 0);
    EXPECT_EQ(is_active_concept_li_context(h.options, id_of(s.set, "PERSON")), 1);
    EXPECT_EQ(is_active_concept_li_context(h.options, id_of(s.set, "CITY")), 1);
    EXPECT_EQ(is_active_concept_li_context(h.options, id_of(s.set, "ORG")), 0);
    // Items are not trimmed: " ORG" is not ORG.
    add_concepts_active_concepts_li_context(h.options, s.set, "CITY, ORG", nullptr);
    EXPECT_EQ(is_active_concept_li_context(h.options, id_of(s.set, "ORG")), 0);
    // Names are looked up, never added.
    EXPECT_EQ(id_of(s.set, "NOWHERE"), QV_NONE);
}

TEST(LiContext, ActiveTablesReportAllUntilMadeThenOnlyTheirMembers)
{
    set_holder s(set_with_names({"PERSON", "CITY"}));
    options_holder h;
    const uint32_t person = id_of(s.set, "PERSON");
    // Without a record, or without a table in it, there is no restriction, so the answer is 1.
    EXPECT_EQ(is_active_concept_li_context(nullptr, person), 1);
    EXPECT_EQ(is_active_concept_li_context(h.options, person), 1);
    EXPECT_EQ(is_active_fact_li_context(h.options, person), 1);

    // A failed set still makes the table: from then on nothing unlisted is active.
    EXPECT_EQ(set_fact_active_facts_li_context(h.options, s.set, "UNKNOWN"), 0);
    EXPECT_EQ(is_active_fact_li_context(h.options, person), 0);

    EXPECT_EQ(set_concept_active_concepts_li_context(h.options, s.set, "PERSON"), 1);
    EXPECT_EQ(is_active_concept_li_context(h.options, person), 1);
    EXPECT_EQ(is_active_concept_li_context(h.options, id_of(s.set, "CITY")), 0);
    EXPECT_EQ(rm_concept_active_concepts_li_context(h.options, s.set, "PERSON"), 1);
    EXPECT_EQ(is_active_concept_li_context(h.options, person), 0);

    // Clearing empties the table but keeps it. CITY therefore turns inactive; had the table been
    // dropped, the record would be back to reporting every concept as active.
    set_concept_active_concepts_li_context(h.options, s.set, "CITY");
    clear_active_concepts_li_context(h.options);
    EXPECT_NE(h.options->active_concepts, nullptr);
    EXPECT_EQ(is_active_concept_li_context(h.options, id_of(s.set, "CITY")), 0);
    // A null record or a null set gives the same 0 as an unknown name, so the result alone does
    // not tell these cases apart.
    EXPECT_EQ(set_concept_active_concepts_li_context(nullptr, s.set, "CITY"), 0);
    EXPECT_EQ(set_concept_active_concepts_li_context(h.options, nullptr, "CITY"), 0);
}

TEST(LiContext, CheckingSettersKeepTheFieldOnARefusedValue)
{
    options_holder h;
    {
        // A count of 1 shows that the valid value 1 raised nothing and the refused 2 raised once.
        // The block ends the recording before the loop below, which provokes more refusals.
        ErrorRecorder errors;
        set_compute_coref_chains_li_context(h.options, 1);
        set_compute_coref_chains_li_context(h.options, 2);
        ASSERT_EQ(errors.count(), 1u);
        EXPECT_EQ(errors.raised()[0].code, 0u);
        EXPECT_NE(errors.last().find("invalid value 2, possible values are 0(no) or 1(yes)"), std::string::npos);
        EXPECT_NE(errors.last().find("VXQV.qvkowa.li.li_context"), std::string::npos);
        EXPECT_NE(errors.last().find("set_compute_coref_chains"), std::string::npos);
    }
    EXPECT_EQ(get_compute_coref_chains_li_context(h.options), 1);

    struct flag_case {
        void (*set)(li_context *, int32_t);
        int32_t (*get)(const li_context *);
    };
    const flag_case flags[] = {
        {set_output_tagger_result_li_context, get_output_tagger_result_li_context},
        {set_compute_original_terms_li_context, get_compute_original_terms_li_context},
        {set_match_dravik_li_context, get_match_dravik_li_context},
    };
    for (const flag_case &c : flags) {
        c.set(h.options, 1);
        // The flag is 1 before the refused 5, so a setter that fell back to 0 on a bad value would
        // be noticed. Setting 0 afterwards shows that a refusal does not block later valid values.
        c.set(h.options, 5);
        EXPECT_EQ(c.get(h.options), 1);
        c.set(h.options, 0);
        EXPECT_EQ(c.get(h.options), 0);
        EXPECT_EQ(c.get(nullptr), 0);
    }
    // This setter does not refuse: 7 reads back as 1, so any caller that compares the value with
    // what it passed in would be misled.
    set_output_canonical_label_li_context(h.options, 7);
    EXPECT_EQ(get_output_canonical_label_li_context(h.options), 1);
    set_input_type_li_context(nullptr, 2);
    EXPECT_EQ(get_input_type_li_context(nullptr), 0);
}

TEST(LiContext, RestoreCopiesTheMatchingChoicesOnly)
{
    set_holder s(set_with_names({"PERSON"}));
    options_holder from, to;
    set_match_type_li_context(from.options, 2);
    set_longest_match_type_li_context(from.options, 1);
    // Zero is a real choice here, not a sign of "unset": the target starts at 8192 and must end at
    // 0 after the copy.
    set_chunk_size_li_context(from.options, 0);
    set_word_concordance_li_context(from.options, 4);
    set_input_type_li_context(from.options, 2);
    set_compute_original_terms_li_context(from.options, 1);
    set_match_filter_type_li_context(from.options, 2);   // not copied
    set_match_dravik_li_context(from.options, 1);        // not copied
    set_concept_active_concepts_li_context(from.options, s.set, "PERSON");   // not copied
    from.options->concept_roots = init_hash_long(10);
    add_elt_hash_long(from.options->concept_roots, 7, 1);

    EXPECT_EQ(restore_li_context(to.options, nullptr), 0);
    EXPECT_EQ(restore_li_context(to.options, from.options), 1);
    EXPECT_EQ(to.options->match_type, 2);
    EXPECT_EQ(to.options->longest_match_type, 1);
    EXPECT_EQ(get_chunk_size_li_context(to.options), 0);
    EXPECT_EQ(to.options->word_concordance, 4);
    EXPECT_EQ(get_input_type_li_context(to.options), 2);
    EXPECT_EQ(get_compute_original_terms_li_context(to.options), 1);
    EXPECT_EQ(get_match_filter_type_li_context(to.options), 0);
    EXPECT_EQ(get_match_dravik_li_context(to.options), 0);
    EXPECT_EQ(to.options->active_concepts, nullptr);
    // Both holders release their own record, so the target needs its own table with the same
    // entries, here key 7 with info 1.
    ASSERT_NE(to.options->concept_roots, nullptr);
    EXPECT_NE(to.options->concept_roots, from.options->concept_roots);   // a copy, not shared
    EXPECT_EQ(get_info_hash_long(7, to.options->concept_roots), 1u);
    EXPECT_NE(to.options->concepts_options, nullptr);
}

TEST(LiContext, IgnoredFieldsComeFromTheSetsEntryOnceWithEmptyNamesKept)
{
    set_holder s(set_with_names({}));
    // The last two arguments are positions in the list: 1 picks the default_fields entry and 2 the
    // ignored one, "meta,,script". Title is named in the other entries, so its absence from the
    // table below shows that position 2 alone was split.
    li_test::set_field_names(s.set, {"title", "default_fields:title,body", "meta,,script"}, 1, 2);
    options_holder h;
    add_ignore_fields_li_context(h.options, s.set, nullptr);
    hash_string *table = h.options->ignore_fields;
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(get_info_hash_string("meta", table), 1u);
    EXPECT_EQ(get_info_hash_string("script", table), 1u);
    EXPECT_EQ(get_info_hash_string("title", table), QV_NONE);
    EXPECT_EQ(table->nb_keys, 3u);   // meta, the empty name, script
    // A second call, or another set, leaves the table that is there.
    add_ignore_fields_li_context(h.options, s.set, nullptr);
    EXPECT_EQ(h.options->ignore_fields, table);

    set_holder plain(set_with_names({}));
    options_holder none;
    add_ignore_fields_li_context(none.options, plain.set, nullptr);
    EXPECT_EQ(none.options->ignore_fields, nullptr);
}

TEST(LiContext, ReleaseHonoursOwnerAndUseCount)
{
    // No options_holder here: it releases with owner 0, which would not match the owner 5 set
    // below and would leave the record alive.
    li_context *options = init_li_context();
    options->owner = 5;
    options->count = 2;
    rm_li_context(options, 4);
    EXPECT_EQ(options->count, 2u);
    rm_li_context(options, 5);
    EXPECT_EQ(options->count, 1u);
    rm_li_context(options, 5);   // freed: the sanitizers see a leak otherwise
}

}  // namespace
