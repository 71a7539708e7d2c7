// The concept extractor record: release rules, names, listing, hierarchy walk and the
// appending of categoriser concepts.
#include "qvtcat/concepts/concepts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvcl/chmap.h"
#include "qvcl/clmatcher.h"
#include "qvltk/tokenizer_o_2.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvtag/hntagger/hntagger.h"
#include "qvtcat/concepts/concepts_context.h"
#include "qvtcat/concepts/concepts_subtree.h"
#include "qvtcat/mcatrules/mcat_rule_set.h"
#include "qvtcat/tests/concepts_test_support.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvtcat/tx/tx_data.h"
#include "zade/hash_string.h"

namespace {

// The position of a row in patterns becomes the concept's id: ORG 0, ORG/COMPANY 1, ORG/GOV 2,
// PERSON 3, ORG/COMPANY/BANK 4. The tests below use these numbers directly, so a row inserted or
// moved here changes the expected ids, listings and child rows. BANK stands last, apart from its
// parent, so that hierarchy order and id order differ.
tx_test::data_def org_data()
{
    tx_test::data_def def;
    def.patterns = {{"ORG", TX_PATTERN_CLASSIFIER},
                    {"ORG/COMPANY", TX_PATTERN_CLASSIFIER},
                    {"ORG/GOV", TX_PATTERN_CLASSIFIER},
                    {"PERSON", TX_PATTERN_CLASSIFIER},
                    {"ORG/COMPANY/BANK", TX_PATTERN_CLASSIFIER}};
    def.classifier_lines = {"acme,1", "john,3"};
    return def;
}

std::string name_of(int (*get)(d_string *, uint32_t, const concepts *), const concepts *c, uint32_t id)
{
    d_string *out = init_d_string(8);
    const int found = get(out, id, c);
    std::string s = found ? get_buff_d_string(out) : "<none>";
    free_d_string(out);
    return s;
}

std::string short_of(const concepts *c, uint32_t id)
{
    return name_of(get_str_concepts, c, id);
}

std::string full_of(const concepts *c, uint32_t id)
{
    return name_of(get_full_str_concepts, c, id);
}

// The output string starts with old text, so an exact comparison also proves that the listing
// replaces the content instead of adding to it. The return value is checked here for each caller,
// the null extractor included.
std::string listing(const concepts *c)
{
    d_string *out = strdup_d_string("left over");
    EXPECT_EQ(to_string_concepts(out, c, nullptr), 1);
    std::string s = get_buff_d_string(out);
    free_d_string(out);
    return s;
}

TEST(ConceptsObject, TaggerModeHasNoConceptsAndReleasesTheTagger)
{
    hntagger *tagger = init_hntagger();
    ASSERT_NE(tagger, nullptr);
    tagger->count = 1;   // the caller's own use
    concepts *c = hntagger_to_concepts(tagger);
    ASSERT_NE(c, nullptr);
    // One use is the caller's, set by hand above, and one was taken by the extractor.
    EXPECT_EQ(tagger->count, 2);
    EXPECT_EQ(c->ref_count, 0u);
    EXPECT_EQ(get_nb_concepts(c), 0u);
    // Without pattern data the header line is all there is to list, and the accessors below answer
    // null instead of failing.
    EXPECT_EQ(listing(c), "NB_CONCEPTS=0\n");
    EXPECT_EQ(get_tx_concepts(c), nullptr);
    EXPECT_EQ(get_tokenizer_from_concepts(c), nullptr);
    EXPECT_EQ(set_tkzo_concepts(c, nullptr), 0);   // the tagger refuses a null tokenizer
    // The extractor's own count is still 0, as use_concepts was not called, so this one release
    // ends it and takes the tagger from 2 back to 1. Only the tagger may be read after it.
    rm_concepts(c, 0);
    EXPECT_EQ(tagger->count, 1);
    rm_hntagger(tagger, 0);
}

TEST(ConceptsObject, NamesShortAndFull)
{
    concepts_test::fixture f(org_data());
    ASSERT_NE(f.extractor, nullptr);
    EXPECT_EQ(get_nb_concepts(f.extractor), 5u);
    // The short name is what follows the last slash, so ORG/COMPANY/BANK gives BANK and not
    // COMPANY/BANK. A name without a slash, such as ORG, is the same in both forms.
    const struct {
        uint32_t id;
        const char *brief, *full;
    } cases[] = {{0, "ORG", "ORG"}, {1, "COMPANY", "ORG/COMPANY"}, {3, "PERSON", "PERSON"},
                 {4, "BANK", "ORG/COMPANY/BANK"}};
    for (const auto &k : cases) {
        EXPECT_EQ(short_of(f.extractor, k.id), k.brief) << k.id;
        EXPECT_EQ(full_of(f.extractor, k.id), k.full) << k.id;
    }
}

TEST(ConceptsObject, IdsAtOrPastTheCountRaiseAndLeaveOutAlone)
{
    concepts_test::fixture f(org_data());
    // Made after the fixture, so that only errors from the calls below enter the count.
    qv_test::ErrorRecorder errors;
    // With five concepts the last good id is 4, which makes 5 the first bad one. The largest
    // 32-bit value would slip through a check that adds one to the id or compares it as a signed
    // number.
    for (uint32_t id : {5u, 6u, 0xFFFFFFFFu}) {
        d_string *out = strdup_d_string("kept");
        EXPECT_EQ(get_str_concepts(out, id, f.extractor), 0) << id;
        EXPECT_EQ(get_full_str_concepts(out, id, f.extractor), 0) << id;
        EXPECT_STREQ(get_buff_d_string(out), "kept");
        free_d_string(out);
    }
    // Three ids through two getters give six errors, one for each refused call.
    ASSERT_EQ(errors.count(), 6u);
    EXPECT_NE(errors.last().find("Concept ID is out of bounds\n"), std::string::npos);
}

TEST(ConceptsObject, AConceptWithoutNameGivesNothing)
{
    concepts_test::fixture f(org_data());
    // PERSON's offset is overwritten in place with the marker for a missing name. The cast is
    // there because the table holds signed 32-bit values.
    set_at_dl_tab(f.extractor->name_offsets, 3, static_cast<int32_t>(CONCEPTS_NO_NAME));
    EXPECT_EQ(short_of(f.extractor, 3), "<none>");
    // a damaged offset past the names is no name either, never a read past the buffer
    set_at_dl_tab(f.extractor->name_offsets, 2, 1000000);
    EXPECT_EQ(short_of(f.extractor, 2), "<none>");
}

TEST(ConceptsObject, ListingMarksRelations)
{
    // COMPANY's relation entry has two names in its value, yet COMPANY is listed with 1 and the
    // concepts it names keep 0. The figure after the colon is thus a mark on the concept that has
    // the relation, not a count.
    concepts_test::fixture f(org_data(), {{"COMPANY", "PERSON,ORG"}});
    EXPECT_EQ(listing(f.extractor), "NB_CONCEPTS=5\nCONCEPT=ORG:0\nCONCEPT=COMPANY:1\nCONCEPT=GOV:0\n"
                                    "CONCEPT=PERSON:0\nCONCEPT=BANK:0\n");
    // A null extractor is no failure: the call still returns 1 and leaves an empty string where
    // "left over" stood.
    EXPECT_EQ(listing(nullptr), "");
}

TEST(ConceptsObject, OwnerAndUseCount)
{
    concepts_test::fixture f(org_data());
    concepts *c = f.extractor;
    // The fixture already holds one use, so two more make three.
    use_concepts(c);
    use_concepts(c);
    ASSERT_EQ(c->ref_count, 3u);
    rm_concepts(c, 7);   // not the owner: nothing happens
    EXPECT_EQ(c->ref_count, 3u);
    // Each release with the matching owner takes one use, 3 to 2 to 1. The test stops at 1 because
    // the last use belongs to the fixture, which would otherwise release a freed extractor.
    rm_concepts(c, 0);
    EXPECT_EQ(c->ref_count, 2u);
    rm_concepts(c, 0);
    EXPECT_EQ(c->ref_count, 1u);   // the fixture's release frees it
    rm_concepts(nullptr, 0);
}

// The level and relation tables a build hands over are shared with its parsed configuration:
// the extractor's release gives back its use and leaves the other holder's table alive.
TEST(ConceptsObject, ReleaseGivesBackItsUseOfSharedTables)
{
    hash_string *levels = init_hash_string(251, 0);
    hash_string *relations = init_hash_string(251, 0);
    ASSERT_NE(levels, nullptr);
    ASSERT_NE(relations, nullptr);
    add_elt_hash_string(levels, "COMPANY", 2);
    add_elt_hash_string(relations, "WORKS_FOR", 0);
    concepts *c = init_concepts();
    ASSERT_NE(c, nullptr);
    levels->count = relations->count = 1;   // the configuration's use
    c->levels = levels;
    c->relations = relations;
    // Storing the pointers in the extractor does not count as a use, so the second use of each
    // table is added by hand, 1 to 2. Without it the release below would take the configuration's
    // only use.
    levels->count++;
    relations->count++;
    rm_concepts(c, 0);
    // Reading the entries after the release is the real check: both tables must still be there
    // with their contents, now held by the configuration's use alone.
    EXPECT_EQ(get_info_hash_string("COMPANY", levels), 2u);
    EXPECT_EQ(get_info_hash_string("WORKS_FOR", relations), 0u);
    rm_hash_string(levels, 0);
    rm_hash_string(relations, 0);
}

// Callback for the subtree walk. The user pointer is the address of the caller's vector, and the
// name is copied into a std::string, so it need not outlive the call.
void record_name(const char *name, void *user)
{
    static_cast<std::vector<std::string> *>(user)->push_back(name);
}

TEST(ConceptsObject, SubtreeWalkVisitsChildrenFirstInRowOrder)
{
    concepts_test::fixture f(org_data());
    // From ORG the walk goes into COMPANY first, reaches its child BANK, and then reports on the
    // way back: BANK, COMPANY, then GOV, and ORG last. A full name and its short form start at the
    // same concept. An unknown name returns 0 and the callback is not called.
    const struct {
        const char *name;
        int walked;
        std::vector<std::string> order;
    } cases[] = {
        {"ORG", 1, {"BANK", "COMPANY", "GOV", "ORG"}},
        {"ORG/COMPANY", 1, {"BANK", "COMPANY"}},
        {"COMPANY", 1, {"BANK", "COMPANY"}},
        {"PERSON", 1, {"PERSON"}},
        {"NOBODY", 0, {}},
    };
    for (const auto &k : cases) {
        std::vector<std::string> seen;
        EXPECT_EQ(walk_subtree_concepts(f.extractor, k.name, record_name, &seen), k.walked) << k.name;
        EXPECT_EQ(seen, k.order) << k.name;
    }
}

TEST(ConceptsObject, SubtreeActivationReachesEveryDescendant)
{
    concepts_test::fixture f(org_data());
    concepts_context *options = init_concepts_context();
    ASSERT_NE(options, nullptr);
    // The full name sets COMPANY and, below it, BANK to 0. The next call starts from a short name
    // at a leaf, so it changes GOV alone, and the unknown name changes nothing.
    EXPECT_EQ(activate_subtree_concepts(f.extractor, options, "ORG/COMPANY", 0), 1);
    EXPECT_EQ(activate_subtree_concepts(f.extractor, options, "GOV", 7), 1);
    EXPECT_EQ(activate_subtree_concepts(f.extractor, options, "NOBODY", 0), 0);
    // GOV must read back as 7, so the activity is kept as the number given and not reduced to on
    // or off.
    const struct {
        const char *name;
        uint32_t activity;
    } cases[] = {{"COMPANY", 0}, {"BANK", 0}, {"GOV", 7}};
    for (const auto &k : cases)
        EXPECT_EQ(is_concept_active_concepts_context(options, k.name), k.activity) << k.name;
    // outside the subtrees the default holds
    EXPECT_EQ(is_concept_active_concepts_context(options, "ORG"), options->default_active);
    EXPECT_EQ(is_concept_active_concepts_context(options, "PERSON"), options->default_active);
    rm_concepts_context(options, 0);
}

TEST(ConceptsObject, SubtreeWalkEndsOnACycle)
{
    concepts_test::fixture f(org_data());
    // BANK's row names ORG: a damaged hierarchy that loops
    static_dl2_tab *looped = init_semi_static_dl2_tab(5);
    // Row n holds the children of concept n: ORG has COMPANY and GOV, COMPANY has BANK, GOV and
    // PERSON have none, and BANK points back to 0. The -1 in the second column only fills the
    // array; the loop below uses it to pass a length of 1 instead of 2.
    const int32_t rows[][2] = {{1, 2}, {4, -1}, {static_cast<int32_t>(CONCEPTS_NO_CHILD), -1},
                               {static_cast<int32_t>(CONCEPTS_NO_CHILD), -1}, {0, -1}};
    for (const auto &r : rows)
        add_row_static_dl2_tab(looped, r, r[1] == -1 ? 1 : 2);
    freeze_static_dl2_tab(looped);
    // The extractor's own table is released before its pointer is overwritten, as nothing would
    // lead to it afterwards.
    rm_static_dl2_tab(f.extractor->concept_children, 0);
    f.extractor->concept_children = looped;
    std::vector<std::string> seen;
    // Following ORG, COMPANY, BANK and ORG again would not end by itself, so the walk has to
    // notice the loop and return 0. What was reported before that point is left unchecked.
    EXPECT_EQ(walk_subtree_concepts(f.extractor, "ORG", record_name, &seen), 0);
}

TEST(ConceptsObject, SubtreeNeedsTheHierarchyTables)
{
    concepts_test::fixture f(org_data());
    rm_static_dl2_tab(f.extractor->concept_children, 0);
    rm_static_hash_string(f.extractor->concept_ids, 0);
    // The pointers are cleared after the release, so that neither the call below nor the fixture's
    // release meets a freed table.
    f.extractor->concept_children = nullptr;
    f.extractor->concept_ids = nullptr;
    qv_test::ErrorRecorder errors;
    // The context is null, so the missing tables have to be noticed before anything is written to
    // it.
    EXPECT_EQ(activate_subtree_concepts(f.extractor, nullptr, "ORG", 0), 0);
    ASSERT_EQ(errors.count(), 1u);
    EXPECT_NE(errors.last().find("activate_subtree_concepts not supported for concepts binaries earlier than "
                                 "version 6."),
              std::string::npos);
}

TEST(ConceptsObject, CategoriserConceptsAreAppendedAfterTheLast)
{
    concepts_test::fixture f(org_data());
    hash_string *index = init_hash_string(16, 0);
    mcat_concept_info *info = init_mcat_concept_info(index, 5);
    ASSERT_NE(info, nullptr);
    for (const char *name : {"RULES/ONE", "TWO"}) {
        set_at_d_strings(info->entry_names, info->nb_entries, name);
        // The numbers continue after the extractor's last id, 4: RULES/ONE gets 5 and TWO gets 6.
        // nb_entries is both the slot and the offset, so it may only grow once the name and the
        // number are stored.
        set_at_dl_tab(info->entry_numbers, info->nb_entries, static_cast<int32_t>(5 + info->nb_entries));
        info->nb_entries++;
    }
    EXPECT_EQ(add_restricted_concepts(f.extractor, nullptr, info), 1);
    EXPECT_EQ(get_nb_concepts(f.extractor), 7u);
    // names as the categoriser gives them: no short part split off
    EXPECT_EQ(short_of(f.extractor, 5), "RULES/ONE");
    EXPECT_EQ(full_of(f.extractor, 5), "RULES/ONE");
    EXPECT_EQ(short_of(f.extractor, 6), "TWO");
    EXPECT_EQ(short_of(f.extractor, 4), "BANK");
    // no entry in the name-to-id table
    std::vector<std::string> seen;
    EXPECT_EQ(walk_subtree_concepts(f.extractor, "TWO", record_name, &seen), 0);
    // Null arguments are accepted as nothing to add: the call succeeds and the count stays at 7.
    EXPECT_EQ(add_relations_to_concepts(f.extractor, nullptr, nullptr), 1);
    EXPECT_EQ(get_nb_concepts(f.extractor), 7u);
    // The record was built over the index, so it is released first.
    rm_mcat_concept_info(info, 0);
    free_hash_string(index);
}

TEST(ConceptsObject, PatternDataAccess)
{
    concepts_test::fixture f(org_data());
    tx_data *tx = get_tx_concepts(f.extractor);
    ASSERT_NE(tx, nullptr);
    // These compare addresses: the accessors hand out the pattern data's own objects, not copies.
    EXPECT_EQ(get_tokenizer_from_concepts(f.extractor), tx->tokenizer);
    EXPECT_EQ(get_matching_classifier_concepts(f.extractor), tx->matching_classifier);
    EXPECT_NE(get_matching_classifier_concepts(f.extractor), nullptr);
    // An extractor built from patterns has no tagger, the reverse of the tagger mode above.
    EXPECT_EQ(get_hntagger_from_concepts(f.extractor), nullptr);
    EXPECT_EQ(get_tokenizer_from_concepts(nullptr), nullptr);
    EXPECT_EQ(get_wtagger_from_concepts(nullptr), nullptr);
    EXPECT_EQ(add_compounds_to_concepts(f.extractor, "/nonexistent"), 0);
}

TEST(ConceptsObject, CharacterMapsAreHeldOnceEach)
{
    concepts_test::fixture f(org_data());
    // Zeroed records are enough here, because the test looks only at the use counts and at which
    // map is held.
    auto *first = static_cast<chmap *>(qv_alloc0(sizeof(chmap)));
    auto *second = static_cast<chmap *>(qv_alloc0(sizeof(chmap)));
    first->top.count = second->top.count = 1;   // the caller's own uses
    EXPECT_EQ(add_chmap_concepts(f.extractor, first), 1);
    EXPECT_EQ(first->top.count, 2u);
    EXPECT_EQ(add_chmap_concepts(f.extractor, first), 1);   // the same map again: still one use
    EXPECT_EQ(first->top.count, 2u);
    // a replaced map gets its use back instead of being kept for ever
    EXPECT_EQ(add_chmap_concepts(f.extractor, second), 1);
    EXPECT_EQ(first->top.count, 1u);
    EXPECT_EQ(second->top.count, 2u);
    EXPECT_EQ(get_tx_concepts(f.extractor)->character_map, second);
    // The first map is down to the caller's use, so this ends it. The second goes from 2 to 1.
    rm_chmap(first, 0);
    rm_chmap(second, 0);   // the pattern data's use stays until the extractor goes
}

TEST(ConceptsObject, SynonymMatcherTokenizesAsThePatternData)
{
    concepts_test::fixture f(org_data());
    tokenizer_o *own = get_tx_concepts(f.extractor)->tokenizer;
    // The count is noted and compared relatively, since how many uses the fixture leaves on its
    // tokenizer is not this test's concern.
    const int32_t before = own->count;
    set_synonym_list_tokenizer_concepts(f.extractor);   // no synonym matcher: nothing
    EXPECT_EQ(own->count, before);
    f.extractor->synonym_list = init_clmatcher();
    tokenizer_o *other = regset_to_tokenizer_o("[a-z]");
    other->count = 2;   // the matcher's use and ours
    f.extractor->synonym_list->tokenizer = other;
    // The swap has to move both counts: the pattern data's tokenizer gains the matcher's use, and
    // the replaced one loses it, 2 to 1.
    set_synonym_list_tokenizer_concepts(f.extractor);
    EXPECT_EQ(f.extractor->synonym_list->tokenizer, own);
    EXPECT_EQ(own->count, before + 1);
    EXPECT_EQ(other->count, 1);
    set_synonym_list_tokenizer_concepts(f.extractor);   // again: no use gained or lost
    EXPECT_EQ(own->count, before + 1);
    // Gives up the test's own use, the last one left after the swap.
    rm_tokenizer_o(other, 0);
}

}  // namespace

// Holders keep per-extractor state under the serial: an extractor made where a freed one
// stood must not pass for it.
TEST(ConceptsObject, EveryExtractorHasItsOwnSerial)
{
    concepts *first = init_concepts();
    ASSERT_NE(first, nullptr);
    // Copied out now, because the record may not be read once it is released.
    const uint64_t serial = first->serial;
    EXPECT_NE(serial, 0u);
    // Released before the second one is made, so that the allocator may hand out the same address
    // again. In that case only the serial tells the two apart.
    rm_concepts(first, 0);
    concepts *second = init_concepts();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second->serial, serial);
    rm_concepts(second, 0);
}
