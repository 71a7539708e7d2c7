/*
 * Checks how fact rules run over a lattice of words, from the bare search up to extraction from
 * text. RuleSearch lays the items by hand and looks at the matches, then at the fact and argument
 * items and the relations made from them. The plain tests take the match table, the sort order and
 * the choice between overlapping facts without an engine. TextExtraction starts from a string and
 * reads the result back as one line per fact, so the same rules are seen end to end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "qvfs/core/fso.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtcat/lei/lei_d.h"
#include "qvtcat/lei/lei_extract.h"
#include "qvtcat/lei/lei_fs_matches.h"
#include "qvtcat/lei/lei_result.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvtcat/ssem_db/ssem_db.h"
#include "qvtcat/tei/tei.h"
#include "qvtcat/tests/lei_extract_text_fixture.h"
#include "zade/alph_o.h"

namespace lei_extract_test {

using namespace lei_extract_fixture;

class RuleSearch : public testing::Test {
  protected:
    void SetUp() override
    {
        engine_ = rules_engine();
        ASSERT_NE(engine_->fst_rules, nullptr);
        scratch_ = init_lei_engine();
        ASSERT_NE(scratch_, nullptr);
        ASSERT_NE(scratch_->fs_matches, nullptr);
        lattice_ = fresh_lattice(engine_, scratch_);
    }
    void TearDown() override
    {
        // The scratch engine is released with the engine at hand, so the engine has to go last.
        rm_lei_engine(scratch_, engine_, 0);
        rm_lei(engine_, 0);
    }
    // Looks the string up without adding it, so a label the code failed to create shows as QV_NONE
    // instead of being made by the test.
    uint32_t letter(const char *s) const { return inString_alph_o(lattice_->alphabet, s, nullptr); }
    std::vector<const tei_item *> items_of_kind(int32_t kind) const
    {
        std::vector<const tei_item *> found;
        for (uint32_t i = 0; i < lattice_->nb_items; i++)
            if (const tei_item *it = get_item_tei(lattice_, i); it->kind == kind)
                found.push_back(it);
        return found;
    }
    // (type, source, target) of every relation.
    std::vector<std::vector<uint32_t>> relations() const
    {
        std::vector<std::vector<uint32_t>> all;
        for (uint32_t r = 0; r < lattice_->relations->nb_relations; r++) {
            uint32_t s = 0, t = 0;
            int32_t type = 0;
            get_rel_info_tei(&s, &t, &type, r, lattice_);
            all.push_back({static_cast<uint32_t>(type), s, t});
        }
        return all;
    }

    lei *engine_ = nullptr;
    lei_engine *scratch_ = nullptr;
    // Borrowed from scratch_: fresh_lattice clears and returns the scratch engine's own lattice,
    // so TearDown does not release it separately.
    tei *lattice_ = nullptr;
};

// With one analysis per word each rule matches once: PERSON r_buy over [0, 2) and r_buy :NN over
// [1, 3). The end is the position after the last word.
TEST_F(RuleSearch, EveryRulePathGivesOneMatchWithItsStepsAndWordSpan)
{
    purchase_lattice(lattice_, 1);   // items 0 PERSON, 1 r_buy, 2 :NN
    lei_fs_matches *m = scratch_->fs_matches;
    ASSERT_EQ(find_matches_fso_rules_lei(m, lattice_, engine_, scratch_), 2u);
    std::vector<std::vector<uint32_t>> spans;
    for (uint32_t i = 0; i < m->nb_matches; i++) {
        ASSERT_EQ(get_length_lei_fs_matches(m, i), 2u);
        std::vector<uint32_t> span{static_cast<uint32_t>(get_at_dl_tab(m->starts, i)),
                                   static_cast<uint32_t>(get_at_dl_tab(m->ends, i))};
        for (uint32_t step = 0; step < 2; step++) {
            span.push_back(get_step_lei_fs_matches(m, i, step, LEI_FS_ITEM));
            span.push_back(get_step_lei_fs_matches(m, i, step, LEI_FS_STATE));
            span.push_back(get_step_lei_fs_matches(m, i, step, LEI_FS_OP));
        }
        spans.push_back(span);
    }
    std::sort(spans.begin(), spans.end());
    // start, end, then per step item, arrival state and operator; ADD_FACTI on the argument.
    EXPECT_EQ(spans, (std::vector<std::vector<uint32_t>>{{0, 2, 0, 1, 7, 1, 2, 0}, {1, 3, 1, 2, 0, 2, 3, 7}}));
    // Searching again empties the matches first.
    EXPECT_EQ(find_matches_fso_rules_lei(m, lattice_, engine_, scratch_), 2u);
}

// Three items per word give a two-word path 3 * 3 = 9 variants, so the two rules make 18.
// Searching a start again for each item leaving it would give 54.
TEST_F(RuleSearch, AmbiguousWordsMultiplyThePathsAndEachStartIsSearchedOnce)
{
    purchase_lattice(lattice_, 3);
    EXPECT_EQ(find_matches_fso_rules_lei(scratch_->fs_matches, lattice_, engine_, scratch_), 18u);
    // From one start alone: only the rule that starts with r_buy.
    lei_fs_matches *m = scratch_->fs_matches;
    // The search from one state adds to the matches already there, unlike the whole search, so the
    // 18 are cleared first and nb_matches can end at 9.
    clear_lei_fs_matches(m);
    EXPECT_EQ(find_matches_at_state_fso_rules_lei(m, 1, lattice_, engine_, scratch_), 9u);
    // Only :NN leaves state 2, and it begins no rule; state 99 lies beyond the lattice. Both give
    // zero matches.
    EXPECT_EQ(find_matches_at_state_fso_rules_lei(m, 2, lattice_, engine_, scratch_), 0u);
    EXPECT_EQ(find_matches_at_state_fso_rules_lei(m, 99, lattice_, engine_, scratch_), 0u);
    EXPECT_EQ(m->nb_matches, 9u);
}

TEST_F(RuleSearch, MatchesBecomeFactAndArgumentItemsTiedByFactRelations)
{
    purchase_lattice(lattice_, 1);
    // The 3 comes back as the member of each fact. The returned 1 means success and is no count,
    // since two facts are made.
    ASSERT_EQ(apply_fso_rules_lei(lattice_, engine_, 3, scratch_), 1);
    const auto facts = items_of_kind(TEI_ITEM_FACT);
    const auto args = items_of_kind(TEI_ITEM_ARGUMENT);
    ASSERT_EQ(facts.size(), 2u);
    ASSERT_EQ(args.size(), 2u);
    const uint32_t purchase = 0;   // first predicate of the database
    for (const tei_item *f : facts) {
        EXPECT_EQ(f->weight, 1000);
        EXPECT_EQ(f->member, 3);
        EXPECT_EQ(f->predicate, purchase);
        EXPECT_EQ(f->predicate_letter, letter("purchase"));
        EXPECT_EQ(f->letter, letter("purchase"));
    }
    // Each match is tied in two steps, fact to argument and argument to the item it covers, so two
    // matches give four relations. With one analysis per word, item index and word number are
    // equal, and on serves as both.
    std::vector<std::vector<uint32_t>> expected;
    for (const tei_item *a : args) {
        const bool buyer = a->arg_position == 0;
        EXPECT_EQ(a->letter, letter(buyer ? "buyer" : "product"));
        EXPECT_EQ(a->weight, buyer ? 1 : 5);
        const uint32_t on = buyer ? 0u : 2u;   // the PERSON item, the :NN item
        EXPECT_EQ(a->range->start.low, on);
        EXPECT_EQ(a->range->end.low, on + 1);
        const tei_item *fact = facts[0]->range->start.low == (buyer ? 0u : 1u) ? facts[0] : facts[1];
        expected.push_back({TEI_REL_FACT, a->index, on});
        expected.push_back({TEI_REL_FACT, fact->index, a->index});
    }
    auto got = relations();
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected);
}

TEST_F(RuleSearch, APathWithoutArgumentOutputGivesAFactOfPredicateZero)
{
    // Only the :NN step of "r_buy :NN" adds an argument: turn it off by dropping the output
    // description, so the path remains without ADD_FACTI element the rules describe.
    engine_->fst_rules->nb_outputs = 0;
    purchase_lattice(lattice_, 1);
    apply_fso_rules_lei(lattice_, engine_, 0, scratch_);
    const auto facts = items_of_kind(TEI_ITEM_FACT);
    ASSERT_EQ(facts.size(), 2u);
    // Predicate 0 is also the id of purchase in this database, so the id alone does not show that
    // a fact lacks an argument; both letters are 0 as well.
    for (const tei_item *f : facts) {
        EXPECT_EQ(f->predicate, 0u);
        EXPECT_EQ(f->letter, 0u);
        EXPECT_EQ(f->predicate_letter, 0u);
    }
    EXPECT_TRUE(items_of_kind(TEI_ITEM_ARGUMENT).empty());
    EXPECT_EQ(lattice_->relations->nb_relations, 0u);
}

TEST_F(RuleSearch, MarkerEndsAndEmptyLatticesGiveNoMatch)
{
    // "PERSON" then a marker instead of r_buy: the rule cannot end on a marker-labelled step.
    add_item(lattice_, "PERSON", 0, 1);
    // The letter is r_buy but QV_NONE stands in place of an item, so the path reads PERSON r_buy
    // by its letters and still gives no match.
    add_trans_for_item_fso(lattice_, 1, QV_NONE, 2, inAddString_alph_o(lattice_->alphabet, "r_buy"));
    EXPECT_EQ(find_matches_fso_rules_lei(scratch_->fs_matches, lattice_, engine_, scratch_), 0u);
    // This clears the lattice used above, so empty and lattice_ are the same object and the PERSON
    // item is gone.
    tei *empty = fresh_lattice(engine_, scratch_);
    EXPECT_EQ(find_matches_fso_rules_lei(scratch_->fs_matches, empty, engine_, scratch_), 0u);
    EXPECT_EQ(apply_fso_rules_lei(empty, engine_, 0, scratch_), 1);
    EXPECT_EQ(empty->nb_items, 0u);
}

TEST(LeiFsMatches, UseCountAndOwnerRule)
{
    lei_fs_matches *m = init_lei_fs_matches();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->ref_count, 0u);
    EXPECT_EQ(add_match_lei_fs_matches(m), 0u);
    EXPECT_EQ(add_match_lei_fs_matches(m), 1u);
    clear_lei_fs_matches(m);
    EXPECT_EQ(add_match_lei_fs_matches(m), 0u);
    m->ref_count = 2;
    m->owner = 7;
    rm_lei_fs_matches(m, 0);   // wrong owner: nothing
    EXPECT_EQ(m->ref_count, 2u);
    rm_lei_fs_matches(m, 7);
    EXPECT_EQ(m->ref_count, 1u);
    rm_lei_fs_matches(m, 7);   // freed; ASan checks the rest
    rm_lei_fs_matches(nullptr, 0);
}

TEST(LeiTopItems, OrderIsStartThenEndThenHigherPriority)
{
    struct row {
        lei_top_item a, b;
        int expected;
    };
    // The fields are index, start, end and priority. The index takes no part in the order, as the
    // row with 0 and 9 shows. Priority is signed: -1 sorts after 0, where an unsigned comparison
    // would put it first.
    const row rows[] = {
        {{0, 1, 3, 0}, {1, 2, 3, 0}, -1},  {{0, 2, 3, 0}, {1, 1, 9, 0}, 1},  {{0, 1, 2, 0}, {1, 1, 3, 0}, -1},
        {{0, 1, 3, 10}, {1, 1, 3, 5}, -1}, {{0, 1, 3, 5}, {1, 1, 3, 10}, 1}, {{0, 1, 3, 5}, {9, 1, 3, 5}, 0},
        {{0, 0, 3, -1}, {1, 0, 3, 0}, 1},
    };
    for (const row &r : rows)
        EXPECT_EQ(comp_top_items(&r.a, &r.b), r.expected) << r.a.start << "," << r.a.end << "," << r.a.priority;
    // The first number decides between x and y: 3 comes before 4 although 9 is above 0. Read as
    // signed, 0xFFFFFFF0 would be -16 and come before 3.
    const uint32_t x[2] = {3, 9}, y[2] = {4, 0}, big[2] = {0xFFFFFFF0u, 0};
    EXPECT_EQ(comp_fpat_matches_hsort(x, y), -1);
    EXPECT_EQ(comp_fpat_matches_hsort(y, x), 1);
    EXPECT_EQ(comp_fpat_matches_hsort(x, x), 0);
    EXPECT_EQ(comp_fpat_matches_hsort(big, x), 1);   // unsigned
}

// Takes the entries by value because select_top_items reorders the array and leaves the kept ones
// at its front. The returned indices show both the choice and the order.
std::vector<uint32_t> selected(std::vector<lei_top_item> entries, int all_facts)
{
    const uint32_t kept = select_top_items(entries.data(), static_cast<uint32_t>(entries.size()), all_facts);
    std::vector<uint32_t> indices;
    for (uint32_t k = 0; k < kept; k++)
        indices.push_back(entries[k].index);
    return indices;
}

TEST(LeiTopItems, EachFactIsComparedWithTheLastSelectedOne)
{
    // [1,2) overlaps [0,3) and goes; [2,5) overlaps the kept [0,3) too, though not [1,2).
    EXPECT_EQ(selected({{0, 2, 5, 0}, {1, 0, 3, 0}, {2, 1, 2, 0}}, 0), (std::vector<uint32_t>{1}));
    // Nothing is dropped here, but the sort still applies: starts 0, 1 and 2 belong to entries 1,
    // 2 and 0.
    EXPECT_EQ(selected({{0, 2, 5, 0}, {1, 0, 3, 0}, {2, 1, 2, 0}}, 1), (std::vector<uint32_t>{1, 2, 0}));
    // Touching spans both stay; the same words keep the higher priority only.
    EXPECT_EQ(selected({{0, 0, 2, 0}, {1, 2, 4, 0}, {2, 4, 5, 0}}, 0), (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(selected({{0, 0, 3, 5}, {1, 0, 3, 10}}, 0), (std::vector<uint32_t>{1}));
    EXPECT_EQ(selected({{0, 0, 3, 5}, {1, 0, 3, 10}}, 1), (std::vector<uint32_t>{1, 0}));
    EXPECT_EQ(selected({}, 0), (std::vector<uint32_t>{}));
}

}  // namespace lei_extract_test

namespace lei_extract_test {

using namespace lei_extract_fixture;

class TextExtraction : public lei_test::registered_kinds {
  protected:
    void SetUp() override
    {
        lei_test::registered_kinds::SetUp();
        engine_ = text_engine();
        ASSERT_NE(engine_->fst_rules, nullptr);
        ASSERT_NE(engine_->light_concepts, nullptr);
        scratch_ = init_lei_engine();
        options_ = init_lei_context(0);
        result_ = init_lei_result();
        ASSERT_NE(options_, nullptr);
        ASSERT_NE(result_, nullptr);
    }
    void TearDown() override
    {
        rm_lei_result(result_, 0);
        rm_lei_context(options_, 0);
        rm_lei_engine(scratch_, engine_, 0);
        rm_lei(engine_, 0);
    }
    // The call gives 1 even for an empty text or one without facts. result_ is reused, so a second
    // extraction in a test also shows that old facts do not remain.
    std::string extract(const char *text)
    {
        EXPECT_EQ(extract_lei(result_, text, engine_, options_, scratch_), 1);
        return facts_of(result_, engine_);
    }

    lei *engine_ = nullptr;
    lei_engine *scratch_ = nullptr;
    lei_context *options_ = nullptr;
    lei_result *result_ = nullptr;
};

// Printed spans include their last word, so [0, 2) reads 0-1. Sharing the one word buys is enough
// to drop the second fact.
TEST_F(TextExtraction, OverlappingFactsKeepTheFirstAndAllFactsKeepsBoth)
{
    // PERSON r_buy over words 0-1 and r_buy :NN over 1-2 overlap: the earlier start wins.
    EXPECT_EQ(extract("ann buys milk"), "purchase 0-1 0=ann@0-0\n");
    options_->all_facts = 1;
    EXPECT_EQ(extract("ann buys milk"), "purchase 0-1 0=ann@0-0\npurchase 1-2 1=milk@2-2\n");
    EXPECT_EQ(extract(""), "");
    EXPECT_EQ(extract("nothing here"), "");
}

TEST_F(TextExtraction, WordsOfLaterSentencesCountFromTheTextStart)
{
    options_->all_facts = 1;
    // The period is no word: bob is word 3.
    EXPECT_EQ(extract("ann buys milk. bob buys tea."),
              "purchase 0-1 0=ann@0-0\npurchase 1-2 1=milk@2-2\npurchase 3-4 0=bob@3-3\npurchase 4-5 1=tea@5-5\n");
}

TEST_F(TextExtraction, NoSentenceSplittingLetsARuleCrossThePeriod)
{
    options_->all_facts = 1;
    // Split at the period, buys ends one sentence and milk begins the next, so r_buy :NN has no
    // path.
    EXPECT_EQ(extract("ann buys. milk"), "purchase 0-1 0=ann@0-0\n");
    options_->no_sentence_tk = 1;
    EXPECT_EQ(extract("ann buys. milk"), "purchase 0-1 0=ann@0-0\npurchase 1-2 1=milk@2-2\n");
}

TEST_F(TextExtraction, HigherPriorityWinsOnTheSameWords)
{
    // Member 1 repeats the rules, so every fact comes twice over the same words; its
    // database ranks purchase higher.
    options_->all_facts = 0;
    ssem_db *high = lei_rules_fixture::make_ssem_db();
    set_predicate_priority_ssem_db(high, "purchase", 10);
    set_predicate_priority_ssem_db(engine_->ssem_db, "purchase", 5);
    // Member 1 shares member 0's letters, as the members of a built set do.
    lei *other = init_lei();
    other->alphabet = engine_->alphabet;
    add_count_alph_o(other->alphabet);
    other->ssem_db = high;
    high->count++;
    other->fst_rules = fso_to_lei_fst_rules(lei_rules_fixture::make_rules_fso(), high, other->alphabet);
    ASSERT_NE(other->fst_rules, nullptr);
    other->fst_rules->count++;
    engine_->count++;   // the test's own use, beside the set's
    lei *set = build_lei_set_from_lei(engine_);
    ASSERT_NE(set, nullptr);
    // The set is extended by hand: fill the slot, count the set's use of the member, then raise
    // nb_members, without which member 1 would lie beyond the count.
    ASSERT_NE(call_set_at_dp_tab(set->set->members, 1, other), nullptr);
    other->count++;
    set->set->nb_members = 2;
    EXPECT_EQ(extract_lei(result_, "ann buys milk", set, options_, scratch_), 1);
    // In order, the four facts are [0, 2) at priority 10 from member 1, [0, 2) at 5 from member 0,
    // then [1, 3) at 10 and at 5. The first is kept and the other three overlap it.
    ASSERT_EQ(get_nb_facts_lei_result(result_), 1u);
    std::vector<uint32_t> members;
    for (uint32_t f = 0; f < get_nb_facts_lei_result(result_); f++)
        members.push_back(static_cast<uint32_t>(get_at_dl_tab(result_->members, f)));
    EXPECT_EQ(members, (std::vector<uint32_t>{1}));
    options_->all_facts = 1;
    EXPECT_EQ(extract_lei(result_, "ann buys milk", set, options_, scratch_), 1);
    members.clear();
    for (uint32_t f = 0; f < get_nb_facts_lei_result(result_); f++)
        members.push_back(static_cast<uint32_t>(get_at_dl_tab(result_->members, f)));
    EXPECT_EQ(members, (std::vector<uint32_t>{1, 0, 1, 0}));
    // The scratch engine last worked with the set, so it is released with the set while that still
    // exists. A new one takes its place because TearDown releases scratch_ together with engine_.
    rm_lei_engine(scratch_, set, 0);
    scratch_ = init_lei_engine();
    rm_lei(set, 0);
}

}  // namespace lei_extract_test
