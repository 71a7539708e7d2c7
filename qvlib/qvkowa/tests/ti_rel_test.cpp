/*
 * Checks three things built on a lattice of hand-added items: relations between items, label/item
 * pairs stored under a key, and the spans covered by chains of labels. A test adds items, records
 * relations or pairs by item id, then reads them back through the fixture's table or a copied
 * vector. Relations and pairs hang off the lattice and are emptied with it, whereas answers about
 * label chains are remembered in the engine and stay until its map is cleared. Items therefore
 * have to be in place before relations are recorded or chains are asked for.
 */
#include "qvkowa/ti/ti_rel.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "qvkowa/li/li_engine.h"
#include "qvkowa/ti/ti.h"
#include "qvstd/dl_tab.h"
#include "qvtest/qv_test_support.h"

namespace {

// An engine whose lattice holds items added by hand.
struct lattice_fixture : ::testing::Test {
    li_engine *engine = init_li_engine();
    ti *lattice = init_ti();
    // Starts with 4 entries, yet a test below reads 12 values back, so out->values has to be read
    // afresh after each call instead of being kept.
    dl_tab *out = init_dl_tab(4);

    ~lattice_fixture() override
    {
        free_dl_tab(out);
        rm_ti(lattice, nullptr, 0);   // frees the relations and rule pairs it carries
        rm_li_engine(engine, nullptr, 0);
    }
    uint32_t add(uint32_t label, uint32_t start, uint32_t end)
    {
        // The id comes from the lattice when the item is handed out; label and positions are
        // filled in before add_item_ti puts the item at its place.
        ti_item *item = get_ti_item(lattice);
        item->label = label;
        item->start = start;
        item->end = end;
        EXPECT_EQ(add_item_ti(lattice, item), 1);
        return item->id;
    }
    std::vector<int32_t> list(uint32_t count) const
    {
        // Takes one value more than the count, because the count a relation lookup returns leaves
        // out the terminator: a count of 2 gives two relation ids and kEnd.
        return {out->values, out->values + count + 1};
    }
    std::vector<int32_t> pairs(uint32_t key) const
    {
        const int32_t *p = nullptr;
        uint32_t n = get_pairs_ti_rules(&p, static_cast<ti_rules *>(lattice->rule_pairs), key);
        // n counts pairs, not values, so 2 * n integers are copied, laid out as label, item,
        // label, item.
        return n == 0 ? std::vector<int32_t>{} : std::vector<int32_t>(p, p + 2 * n);
    }
};

using TiRel = lattice_fixture;
using TiRules = lattice_fixture;
using TiLabelSeq = lattice_fixture;

// kEnd closes a list of relation ids. kNone stands in a pair where an expected label got no item,
// and serves below as an id that no item has.
constexpr int32_t kEnd = 100000001;
constexpr int32_t kNone = 100000000;

TEST_F(TiRel, ListsRelationsByStartAndEndInInsertionOrder)
{
    uint32_t fact = add(10, 0, 2), a = add(11, 0, 0), b = add(12, 2, 2);
    // Relations are numbered from 0 in the order they are added, so this one is 0 and the next is
    // 1; the lookups return these numbers, not item ids.
    ASSERT_EQ(add_rel_ti(lattice, TI_REL_PREDICATE_ARG, fact, a), 1);
    ASSERT_EQ(add_rel_ti(lattice, 7, fact, b), 1);
    ASSERT_EQ(get_rel_start_at_ti(out, fact, lattice), 2u);
    EXPECT_EQ(list(2), (std::vector<int32_t>{0, 1, kEnd}));
    ASSERT_EQ(get_rel_end_at_ti(out, b, lattice), 1u);
    EXPECT_EQ(list(1), (std::vector<int32_t>{1, kEnd}));
    EXPECT_EQ(get_rel_end_at_ti(out, fact, lattice), 0u);   // no entries: only the terminator
    EXPECT_EQ(out->values[0], kEnd);
    EXPECT_EQ(get_rel_start_at_ti(out, 5000, lattice), 0u);   // beyond every table
    EXPECT_EQ(out->values[0], kEnd);

    uint32_t s = 0, e = 0, t = 0;
    ASSERT_EQ(get_rel_info_ti(&s, &e, &t, 1, lattice), 1);
    EXPECT_EQ((std::vector<uint32_t>{s, e, t}), (std::vector<uint32_t>{fact, b, 7}));
    EXPECT_EQ(get_rel_info_ti(&s, &e, &t, 2, lattice), 0);   // no such relation

    std::string name;
    EXPECT_STREQ(id_to_std_ti_tel_tp(&name, TI_REL_PREDICATE_ARG), "TI_REL_PREDICATE_ARG");
    // Type 7 was accepted by add_rel_ti above although it has no name, so an unnamed type can be
    // stored and read back.
    EXPECT_STREQ(id_to_std_ti_tel_tp(&name, 7), "UNKNOWN TYPE");
}

TEST_F(TiRel, ItemIdsBeyondTheTablesGrowThem)
{
    // Stops once ids 0 to 4500 are handed out, which makes 4500 the last id a relation may use.
    // None of these items is added: being handed out is enough.
    while (lattice->nb_items <= 4500)
        get_ti_item(lattice);
    ASSERT_EQ(add_rel_ti(lattice, TI_REL_PREDICATE_ARG, 3000, 4500), 1);
    ASSERT_EQ(get_rel_end_at_ti(out, 4500, lattice), 1u);
    EXPECT_EQ(list(1), (std::vector<int32_t>{0, kEnd}));
}

TEST_F(TiRel, IdsTheLatticeNeverHandedOutAreRefused)
{
    uint32_t fact = add(10, 0, 1), a = add(11, 0, 0);
    ASSERT_EQ(add_rel_ti(lattice, TI_REL_PREDICATE_ARG, fact, a), 1);
    // The two items have ids 0 and 1, so 2 is the nearest id not handed out. The last pair puts
    // the bad id on the start side, as both ends are checked.
    const std::pair<uint32_t, uint32_t> stray[] = {{fact, 2}, {fact, 2000000}, {fact, kNone}, {kNone, a}};
    for (auto [start, end] : stray) {
        SCOPED_TRACE(std::to_string(start) + " -> " + std::to_string(end));
        EXPECT_EQ(add_rel_ti(lattice, TI_REL_PREDICATE_ARG, start, end), 0);
    }
    const auto *r = static_cast<const ti_rel *>(lattice->relations);
    EXPECT_EQ(r->nb_rels, 1u);
    EXPECT_LT(r->end_count->size, 10000u);   // not sized by a stray id
    ASSERT_EQ(get_rel_start_at_ti(out, fact, lattice), 1u);
    EXPECT_EQ(list(1), (std::vector<int32_t>{0, kEnd}));
}

TEST_F(TiRel, RemovingAnArgumentRemovesEveryFactUsingIt)
{
    uint32_t arg = add(11, 1, 1), f1 = add(20, 0, 1), f2 = add(21, 1, 3), other = add(22, 2, 3);
    add_rel_ti(lattice, TI_REL_PREDICATE_ARG, f1, arg);
    add_rel_ti(lattice, TI_REL_PREDICATE_ARG, f2, arg);
    add_rel_ti(lattice, TI_REL_PREDICATE_ARG, other, f1);
    // Works from the end side: the relations ending at arg start at f1 and f2, and those starts
    // are marked deleted. The relation from other ends at f1, so it is not looked at.
    ASSERT_EQ(remove_rel_ti(lattice, arg, engine), 1);
    EXPECT_EQ(lattice->deleted[f1], 1);
    EXPECT_EQ(lattice->deleted[f2], 1);
    EXPECT_EQ(lattice->deleted[other], 0);   // one step only
    EXPECT_EQ(lattice->deleted[arg], 0);
    EXPECT_EQ(get_rel_end_at_ti(out, arg, lattice), 2u);   // the relations themselves stay
}

TEST_F(TiRel, ClearingTheLatticeOrReusingAnItemIdDropsItsRelations)
{
    uint32_t f = add(20, 0, 1), a = add(11, 0, 0);
    add_rel_ti(lattice, TI_REL_PREDICATE_ARG, f, a);
    clear_ti(lattice);
    EXPECT_EQ(static_cast<ti_rel *>(lattice->relations)->nb_rels, 0u);
    EXPECT_EQ(get_rel_start_at_ti(out, f, lattice), 0u);

    // Relations recorded on handed-out items before they join the lattice are not reached
    // once the items are added.
    ti_item *g = get_ti_item(lattice), *b = get_ti_item(lattice);
    // Success here does not mean the relation will last, since add_item_ti drops what was recorded
    // under the item's id. Add both items first, then relate them.
    ASSERT_EQ(add_rel_ti(lattice, TI_REL_PREDICATE_ARG, g->id, b->id), 1);
    g->label = 20, g->end = 1, b->label = 11;
    ASSERT_EQ(add_item_ti(lattice, g), 1);
    ASSERT_EQ(add_item_ti(lattice, b), 1);
    EXPECT_EQ(get_rel_start_at_ti(out, g->id, lattice), 0u);
    EXPECT_EQ(get_rel_end_at_ti(out, b->id, lattice), 0u);
}

TEST_F(TiRules, PairsOfOneKeyAreKeptTogetherInOrder)
{
    ti_rules *rules = get_ti_rules(lattice);
    add_lbl_item_id_pair_ti_rules(rules, 9, 1, 100);
    add_lbl_item_id_pair_ti_rules(rules, 9, 2, 101);
    add_lbl_item_id_pair_ti_rules(rules, 4, 3, 102);
    EXPECT_EQ(pairs(9), (std::vector<int32_t>{1, 100, 2, 101}));
    EXPECT_EQ(pairs(4), (std::vector<int32_t>{3, 102}));
    EXPECT_TRUE(pairs(5).empty());
    EXPECT_EQ(rules->slots_length, 4);
    add_lbl_item_id_pair_ti_rules(rules, 9, 5, 103);   // after key 4's run: key 9 still reads its own pairs
    // The lookup gives one pointer and a count, so key 9's three pairs must lie side by side even
    // though key 4's pair was stored between them.
    EXPECT_EQ(pairs(9), (std::vector<int32_t>{1, 100, 2, 101, 5, 103}));
    EXPECT_EQ(pairs(4), (std::vector<int32_t>{3, 102}));
    clear_ti(lattice);
    EXPECT_TRUE(pairs(9).empty());
    EXPECT_EQ(rules->pairs_length, 0);
}

TEST_F(TiRules, ArgumentsGoToTheFirstExpectedSequenceTheyFit)
{
    uint32_t x = add(1, 0, 0), y = add(1, 2, 2), z = add(2, 3, 3);
    const uint32_t items[] = {x, y, z};
    const uint32_t starts[] = {0, 1, 2}, lengths[] = {1, 1, 1};
    // Arguments are placed in order, each in the first free sequence with the same length and
    // labels, and the output follows the expected sequences. In the second case x takes {1}, y
    // finds no free {1} and is left out, z takes {2}, and {5, 6} stays unmatched. In the third, x
    // has length 1, so it passes over {1, 1} and {2} and lands in the last sequence.
    struct {
        const char *name;
        std::vector<uint32_t> seq_lengths, seq_labels;
        std::vector<int32_t> want;
    } cases[] = {
        {"both arguments fit the first sequence: the second waits for the next",
         {1, 1, 1}, {1, 1, 2}, {1, (int32_t)x, 1, (int32_t)y, 2, (int32_t)z}},
        {"an unmatched later sequence is paired with the none value",
         {1, 1, 2}, {1, 2, 5, 6}, {1, (int32_t)x, 2, (int32_t)z, 5, kNone, 6, kNone}},
        {"lengths must agree", {2, 1, 1}, {1, 1, 2, 1}, {1, kNone, 1, kNone, 2, (int32_t)z, 1, (int32_t)x}},
    };
    // Pairs add up under a key, so each case needs a key of its own.
    uint32_t key = 50;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The labels of all sequences lie in one flat array, cut up by the lengths: {1, 1, 2} over
        // {1, 2, 5, 6} means {1}, {2} and {5, 6}.
        ASSERT_EQ(add_lbl_item_id_pairs_expected_ti_rules(lattice, key, 3, starts, lengths, items,
                                                          static_cast<uint32_t>(c.seq_lengths.size()),
                                                          c.seq_lengths.data(), c.seq_labels.data()),
                  1);
        EXPECT_EQ(pairs(key), c.want);
        ++key;
    }
}

TEST_F(TiRules, WithoutExpectedSequencesEveryItemIsPairedWithItsLabel)
{
    uint32_t x = add(1, 0, 0), y = add(2, 1, 1), z = add(3, 2, 2);
    const uint32_t items[] = {x, 777777, y, z};   // an id without item is skipped
    const uint32_t starts[] = {0, 2}, lengths[] = {2, 2};
    // The engine has no expected sequences set here, so each pair takes the label of the item
    // itself, and the borders between the two arguments are not kept.
    ASSERT_EQ(add_lbl_item_id_pairs_ti_rules(lattice, 60, 2, starts, lengths, items, engine), 1);
    EXPECT_EQ(pairs(60), (std::vector<int32_t>{1, (int32_t)x, 2, (int32_t)y, 3, (int32_t)z}));
}

TEST_F(TiRules, EngineFormUsesTheRunningRulesExpectedSequences)
{
    uint32_t x = add(1, 0, 0), z = add(2, 3, 3);
    const uint32_t items[] = {x, z}, starts[] = {0, 1}, lengths[] = {1, 1};
    const uint32_t seq_lengths[] = {1, 1, 1}, seq_labels[] = {1, 2, 5};
    engine->nb_expected = 3;
    engine->expected_lengths = seq_lengths;
    engine->expected_labels = seq_labels;
    ASSERT_EQ(add_lbl_item_id_pairs_ti_rules(lattice, 80, 2, starts, lengths, items, engine), 1);
    // The arrays are locals of this test, while the engine lives until the fixture is destroyed,
    // so its pointers to them are taken back first.
    engine->nb_expected = 0;
    engine->expected_lengths = engine->expected_labels = nullptr;
    EXPECT_EQ(pairs(80), (std::vector<int32_t>{1, (int32_t)x, 2, (int32_t)z, 5, kNone}));
}

TEST_F(TiRules, FewerExpectedSequencesThanArgumentsIsRefused)
{
    qv_test::ErrorRecorder errors;
    uint32_t x = add(1, 0, 0), y = add(2, 1, 1);
    const uint32_t items[] = {x, y}, starts[] = {0, 1}, lengths[] = {1, 1}, seq_lengths[] = {1}, labels[] = {1};
    // The call returns 1 even when it refuses two arguments for one sequence; the refusal shows in
    // the raised error and in the key that stays empty.
    EXPECT_EQ(add_lbl_item_id_pairs_expected_ti_rules(lattice, 70, 2, starts, lengths, items, 1, seq_lengths, labels),
              1);
    ASSERT_EQ(errors.raised().size(), 1u);
    EXPECT_EQ(errors.raised()[0].code, 0u);
    EXPECT_NE(errors.raised()[0].text.find("VXQV.qvkowa.ti.ti"), std::string::npos);
    EXPECT_NE(errors.raised()[0].text.find("invalid matched arguments"), std::string::npos);
    EXPECT_TRUE(pairs(70).empty());
}

TEST_F(TiLabelSeq, SpansOfLabelChainsAreFoundAndRemembered)
{
    add(1, 0, 1);
    add(1, 3, 3);
    add(2, 1, 2);
    add(2, 1, 4);
    add(3, 2, 2);
    const uint32_t one[] = {1};
    // The result counts values, two per span: 4 means the spans 0-1 and 3-3.
    ASSERT_EQ(get_all_seq_pos_labels_ti(out, 1, one, lattice, engine), 4u);
    EXPECT_EQ(std::vector<int32_t>(out->values, out->values + 4), (std::vector<int32_t>{0, 1, 3, 3}));

    const uint32_t chain[] = {1, 2, 3};
    // The next item is looked up at the position where the previous one ends, not one after it:
    // 0-1, then 1-2, then 2-2 gives the span 0-2. The branch through 1-4 finds no label 3 at
    // position 4.
    ASSERT_EQ(get_all_seq_pos_labels_ti(out, 3, chain, lattice, engine), 2u);
    EXPECT_EQ(std::vector<int32_t>(out->values, out->values + 2), (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(get_all_seq_pos_labels_ti(out, 0, chain, lattice, engine), 0u);
    const uint32_t absent[] = {9, 1};
    EXPECT_EQ(get_all_seq_pos_labels_ti(out, 2, absent, lattice, engine), 0u);

    // The second ask is served from memory: a new item is not seen until the map is cleared.
    add(3, 4, 5);
    // Overwriting the old result proves that a remembered answer is written out again and not just
    // left over in the table.
    set_at_dl_tab(out, 0, -1);
    set_at_dl_tab(out, 1, -1);
    ASSERT_EQ(get_all_seq_pos_labels_ti(out, 3, chain, lattice, engine), 2u);
    EXPECT_EQ(std::vector<int32_t>(out->values, out->values + 2), (std::vector<int32_t>{0, 2}));
    ASSERT_EQ(get_all_seq_pos_labels_ti(out, 1, one, lattice, engine), 4u);
    EXPECT_EQ(std::vector<int32_t>(out->values, out->values + 4), (std::vector<int32_t>{0, 1, 3, 3}));
    EXPECT_EQ(engine->nb_label_seq, 3u);
    clear_label_seq_map_li_engine(engine);
    // Label 3 at 4-5 now completes the branch through 1-4, giving 0-5. The span 3-5 starts with
    // the item at 3-3 and goes on through 1-4, which is found at position 3 because it covers it.
    ASSERT_EQ(get_all_seq_pos_labels_ti(out, 3, chain, lattice, engine), 6u);
    EXPECT_EQ(std::vector<int32_t>(out->values, out->values + 6), (std::vector<int32_t>{0, 2, 0, 5, 3, 5}));
}

TEST_F(TiLabelSeq, PathsMeetingAtOneEndGiveOneSpan)
{
    // Words over positions 0-1, 1-2, 2-3: each is listed at both its positions, so a chain
    // reaches one end by several paths.
    add(1, 0, 1);
    add(1, 1, 2);
    add(1, 2, 3);
    const uint32_t three[] = {1, 1, 1};
    // An item can follow itself, as it is also found at its own end. So 0-2 is reached by two
    // paths, repeating either the first or the second item, but is listed once.
    ASSERT_EQ(get_all_seq_pos_labels_ti(out, 3, three, lattice, engine), 12u);
    EXPECT_EQ(std::vector<int32_t>(out->values, out->values + 12),
              (std::vector<int32_t>{0, 1, 0, 2, 0, 3, 1, 2, 1, 3, 2, 3}));
    const std::vector<uint32_t> long_chain(24, 1);
    // With 24 labels, 0-3 alone has 253 paths (23 steps, 2 of which move on), yet the same six
    // spans come back.
    EXPECT_EQ(get_all_seq_pos_labels_ti(out, 24, long_chain.data(), lattice, engine), 12u);
}

// Relations and rule pairs begin with the use count, then the owner tag.
static_assert(offsetof(ti_rel, count) == 0 && offsetof(ti_rel, owner) == 4);
static_assert(offsetof(ti_rules, count) == 0 && offsetof(ti_rules, owner) == 4);

}  // namespace
