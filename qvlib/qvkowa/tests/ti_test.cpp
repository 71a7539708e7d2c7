/*
 * Drives the item lattice by hand, without a tagger: each test builds a fixture, which binds a
 * fresh lattice to a three-label rule alphabet, then adds items and reads them back. The label and
 * position indexes and the graph are filled by the same add, so the tests query one item by
 * several routes and expect the same ids. The helpers turn the first/next iterator pairs into
 * vectors, which makes the order of the ids part of what is compared. Word counts, word offsets
 * and character maps are set directly where a test needs them, since no tokenizer runs here.
 */
#include "qvkowa/ti/ti.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "qvkowa/li/li_context.h"
#include "qvtcat/lei/lei_d.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"

namespace {

using qv_test::ErrorRecorder;

// A rule-set alphabet with a few labels, and a lattice bound to it.
struct ti_fixture {
    alph_o *rules = init_identity_string_alph_lei(16);
    ti *lattice = init_ti();
    uint32_t noun, verb, name;

    // Labels go in before the lattice is bound, so they hold ids 0, 1 and 2 in the rule alphabet;
    // the expected dumps print NOUN(0) and rely on this order.
    ti_fixture()
    {
        add_count_alph_o(rules);   // the rule set's own reference
        noun = inAddString_alph_o(rules, "NOUN");
        verb = inAddString_alph_o(rules, "VERB");
        name = inAddString_alph_o(rules, "NAME");
        sync_alph_ti(lattice, rules);
    }
    // The lattice goes first because it is bound to the rule alphabet; the last call then gives
    // back the reference taken in the constructor.
    ~ti_fixture()
    {
        rm_ti(lattice, nullptr, 0);
        rm_alph_o(rules, 0);
    }
    // Returns the new item's id, or TI_NONE when the lattice refuses the item. Start and end are
    // word boundaries, so the first word alone is 0 to 1.
    uint32_t add(uint32_t label, uint32_t start, uint32_t end, uint32_t priority = 0)
    {
        ti_item *item = get_ti_item(lattice);
        item->label = label;
        item->start = start;
        item->end = end;
        item->priority = priority;
        return add_item_ti(lattice, item) == 1 ? item->id : TI_NONE;
    }
    std::string dump() const
    {
        char *text = nullptr;
        size_t size = 0;
        FILE *out = open_memstream(&text, &size);
        display_ti(out, lattice);
        // With open_memstream, text and size are only sure to be current after a flush or close,
        // so the stream is closed before the string is built; the buffer then belongs to the
        // caller and is freed below.
        fclose(out);
        std::string s(text, size);
        free(text);
        return s;
    }
};

// A state with neither a previous item nor a graph state: label queries made with it cover the
// whole lattice.
ti_state ti_cleared()
{
    ti_state s;
    clear_ti_state(&s);
    return s;
}

// The state narrows the search: cleared it gives every live item of the label, with a graph state
// the items leaving it, with an item those starting where that item ends. The iterator carries the
// position between calls, so both calls must get the same one.
std::vector<uint32_t> ti_with_label(const ti *l, const ti_state &s, uint32_t label)
{
    std::vector<uint32_t> out;
    ti_item_iterator c;
    for (uint32_t id = first_item_with_label_ti(l, &c, &s, label); id != TI_NONE; id = next_item_with_label_ti(l, &c))
        out.push_back(id);
    return out;
}

std::vector<uint32_t> ti_with_label_at(const ti *l, const ti_state &s, uint32_t label, uint32_t start)
{
    std::vector<uint32_t> out;
    ti_item_iterator c;
    for (uint32_t id = first_item_with_label_and_start_pos_ti(l, &c, &s, label, start); id != TI_NONE;
         id = next_item_with_label_and_start_pos_ti(l, &c))
        out.push_back(id);
    return out;
}

// Edges of one graph state whatever their label; the item half of the state stays TI_NONE so that
// the graph half decides.
std::vector<uint32_t> ti_leaving(const ti *l, uint32_t state)
{
    std::vector<uint32_t> out;
    ti_state s{TI_NONE, state};
    ti_item_iterator c;
    for (uint32_t id = first_item_ti(l, &c, &s); id != TI_NONE; id = next_item_ti(l, &c))
        out.push_back(id);
    return out;
}

}  // namespace

TEST(TiLattice, OneWordChunkHasTwoStatesAndOneEdge)
{
    ti_fixture f;
    set_input_string_ti(f.lattice, "dog");
    f.lattice->nb_words = 1;
    uint32_t id = f.add(f.noun, 0, 1);
    EXPECT_EQ(f.lattice->graph.nb_states, 2u);
    EXPECT_EQ(ti_leaving(f.lattice, f.lattice->position_state[0]), std::vector<uint32_t>{id});
    // Position 1 is the end of the chunk: it has a state for the edge to arrive at, but nothing
    // leaves it.
    EXPECT_TRUE(ti_leaving(f.lattice, f.lattice->position_state[1]).empty());
    EXPECT_EQ(f.dump(), "TI (1 words), string:dog\nTI: 1 items\nITEM 0 [0-1] NOUN(0)\n"
                        "TI_GRAPH 2 states\n[0.0]:- NOUN(0) -> 1\n[1.0]:\n");
}

TEST(TiLattice, ItemIsListedAtEveryTouchedPositionButFoundOnlyByItsStart)
{
    ti_fixture f;
    uint32_t id = f.add(f.name, 2, 5);
    // The end position counts as touched: the item 2 to 5 is listed at 2, 3, 4 and 5, and not at
    // 0, 1 or beyond 5.
    for (uint32_t p = 0; p < f.lattice->position_items.size(); ++p) {
        bool listed = std::count(f.lattice->position_items[p].begin(), f.lattice->position_items[p].end(), id) > 0;
        EXPECT_EQ(listed, p >= 2 && p <= 5) << p;
    }
    EXPECT_TRUE(ti_with_label_at(f.lattice, ti_cleared(), f.name, 3).empty());
    EXPECT_EQ(ti_with_label_at(f.lattice, ti_cleared(), f.name, 2), std::vector<uint32_t>{id});
}

TEST(TiLattice, RemovedItemLeavesEveryIteratorAndIsMarkedInTheDump)
{
    ti_fixture f;
    uint32_t a = f.add(f.noun, 0, 1);
    uint32_t b = f.add(f.noun, 0, 1);
    remove_item_ti(f.lattice, a);
    remove_item_ti(f.lattice, a);   // a second time changes nothing
    EXPECT_EQ(ti_with_label(f.lattice, ti_cleared(), f.noun), std::vector<uint32_t>{b});
    EXPECT_EQ(ti_leaving(f.lattice, f.lattice->position_state[0]), std::vector<uint32_t>{b});
    EXPECT_EQ(f.lattice->deleted[a], 1);
    EXPECT_NE(f.dump().find("<<DELETED>>ITEM 0 [0-1] NOUN(0)\nITEM 1 [0-1] NOUN(0)\n"), std::string::npos);
}

TEST(TiLattice, NoBreakPositionsRefuseItemsAndIfMissingFindsEqualItems)
{
    ti_fixture f;
    // Position 2 may be neither the start nor the end of an item, hence one refused item of each
    // sort below.
    set_no_breakable_pos_ti(f.lattice, 2);
    EXPECT_EQ(f.add(f.noun, 2, 3), TI_NONE);
    EXPECT_EQ(f.add(f.noun, 1, 2), TI_NONE);
    uint32_t kept = f.add(f.noun, 0, 1, 5);
    // Same label, span and priority 5 as the kept item. The assignment overwrites the whole
    // record, so it puts the record's own id back in.
    ti_item *same = get_ti_item(f.lattice);
    *same = {same->id, 0, f.noun, 0, 1, 0, 0, 5, TI_NONE, 0};
    EXPECT_EQ(add_item_if_missing_ti(f.lattice, same), kept);
    // The lattice answered with the older item's id, and the offered record was not entered.
    EXPECT_EQ(same->in_lattice, 0u);
    ti_item *other = get_ti_item(f.lattice);
    *other = {other->id, 0, f.noun, 0, 1, 0, 0, 6, TI_NONE, 0};
    // Priority 6 instead of 5 is enough to make the item a different one, so it is added under its
    // own id.
    EXPECT_EQ(add_item_if_missing_ti(f.lattice, other), other->id);
    EXPECT_EQ(f.dump().find("ITEM 0 "), std::string::npos);   // refused records stay hidden
    EXPECT_EQ(get_item_at_ti(f.lattice, 99), nullptr);
}

// Random adds and removes against a plain list of live items: the label, position and
// graph indexes, read through the three iterator modes, must agree with the list.
TEST(TiLattice, IndexesAgreeWithAPlainModelUnderRandomAddsAndRemoves)
{
    ti_fixture f;
    std::mt19937 rng(7);
    const uint32_t labels[] = {f.noun, f.verb, f.name};
    const uint32_t positions = 8;
    set_no_breakable_pos_ti(f.lattice, 6);
    // States are made up front because the checks read position_state for every position,
    // including those no item has reached yet and position 6, where none can start or end.
    for (uint32_t p = 0; p <= positions; ++p)
        add_primary_state_ti_graph(f.lattice, p);
    // Copies of the items in the order they were added. Erasing keeps that order, and the
    // comparisons below are ordered ones.
    std::vector<ti_item> live;
    for (int step = 0; step < 400; ++step) {
        if (!live.empty() && rng() % 3 == 0) {
            size_t k = rng() % live.size();
            remove_item_ti(f.lattice, live[k].id);
            live.erase(live.begin() + static_cast<long>(k));
        } else {
            // Start is 0 to 7 and end lies between start + 1 and 8, so no item is empty: start 7
            // leaves only rng() % 1 = 0 and gives end 8.
            uint32_t s = rng() % positions, e = s + 1 + rng() % (positions - s);
            uint32_t label = labels[rng() % 3];
            uint32_t id = f.add(label, s, e);
            // Only the two ends matter: an item from 5 to 7 passes over position 6 and is still
            // accepted.
            EXPECT_EQ(id == TI_NONE, s == 6 || e == 6);
            if (id != TI_NONE)
                live.push_back(*get_item_at_ti(f.lattice, id));
        }
        for (uint32_t label : labels) {
            std::vector<uint32_t> want;
            for (const ti_item &it : live)
                if (it.label == label)
                    want.push_back(it.id);
            ASSERT_EQ(ti_with_label(f.lattice, ti_cleared(), label), want);
            for (uint32_t p = 0; p <= positions; ++p) {
                std::vector<uint32_t> at, from;
                for (const ti_item &it : live) {
                    if (it.label == label && it.start == p)
                        at.push_back(it.id);
                }
                ASSERT_EQ(ti_with_label_at(f.lattice, ti_cleared(), label, p), at);
                // Every edge leaving the state of p starts at p, so the graph must give the same
                // ids as the label and start query above.
                ti_state g{TI_NONE, f.lattice->position_state[p]};
                ASSERT_EQ(ti_with_label(f.lattice, g, label), at);
            }
        }
        for (uint32_t p = 0; p <= positions; ++p) {
            std::vector<uint32_t> touching;
            for (const ti_item &it : live)
                if (it.start <= p && p <= it.end)
                    touching.push_back(it.id);
            ASSERT_EQ(f.lattice->position_items[p], touching);
        }
        // After an item: the items starting where it ends.
        if (!live.empty()) {
            const ti_item &after = live[rng() % live.size()];
            std::vector<uint32_t> want;
            for (const ti_item &it : live)
                if (it.label == f.noun && it.start == after.end)
                    want.push_back(it.id);
            ASSERT_EQ(ti_with_label(f.lattice, ti_state{after.id, TI_NONE}, f.noun), want);
        }
    }
}

TEST(TiLattice, ClearReusesItemRecordsAndRestartsTheCharacterMap)
{
    ti_fixture f;
    set_input_string_ti(f.lattice, "ab cd");
    set_char_to_word_pos_ti(f.lattice, 0, 0, 1);
    set_char_to_word_pos_ti(f.lattice, 1, 3, 4);
    // The space at character 2 belongs to no word and takes the word before it, so "ab cd" maps to
    // 0, 0, 0, 1, 1.
    EXPECT_EQ(f.lattice->char_to_word, (std::vector<uint32_t>{0, 0, 0, 1, 1}));
    f.add(f.noun, 0, 1);
    // The address is kept across the clear, to show that the next record handed out is this same
    // one.
    ti_item *first = get_item_at_ti(f.lattice, 0);
    clear_ti(f.lattice);
    EXPECT_EQ(f.lattice->nb_items, 0u);
    EXPECT_EQ(get_item_at_ti(f.lattice, 0), nullptr);
    EXPECT_TRUE(ti_with_label(f.lattice, ti_cleared(), f.noun).empty());
    EXPECT_EQ(get_ti_item(f.lattice), first);
    // The next chunk's first word maps from character 0 again.
    set_input_string_ti(f.lattice, "xyz");
    // The word starts at character 1, so character 0 lies before any word; it must map to word 0,
    // with nothing left over from "ab cd".
    set_char_to_word_pos_ti(f.lattice, 0, 1, 2);
    update_to_char_word_pos_ti(f.lattice);
    EXPECT_EQ(f.lattice->char_to_word[0], 0u);
}

TEST(TiLattice, AlphabetKeepsRuleIdsAndForgetsRunTimeLabelsOnResync)
{
    ti_fixture f;
    uint32_t word = label_of_string_ti(f.lattice, "cat");
    // Ids 0 to 2 are the rule labels, so a label added at run time comes after them.
    EXPECT_GE(word, 3u);
    EXPECT_EQ(label_of_string_ti(f.lattice, "NOUN"), f.noun);
    // No item has been added: looking up the rule label is enough to list it as present.
    EXPECT_EQ(f.lattice->present, std::vector<uint32_t>{f.noun});   // run-time labels are never listed
    EXPECT_EQ(inString_alph_o(f.rules, "cat", nullptr), QV_NONE);   // the shared rule alphabet is untouched
    EXPECT_EQ(sync_alph_ti(f.lattice, f.rules), 1);
    EXPECT_EQ(inString_alph_o(f.lattice->alphabet, "NAME", nullptr), f.name);
    EXPECT_EQ(label_of_string_ti(f.lattice, "dog"), word);   // "cat" is gone, its id reused
}

// Type 1 takes the longer item, even at priority 1 against 9. Type 2 takes the higher priority,
// then the longer item, and on a full tie the first argument. Types 0 and 3 keep the first
// argument although the second is longer.
TEST(TiLattice, ChoosingBetweenItemsByMatchType)
{
    ti_fixture f;
    uint32_t short_low = f.add(f.noun, 0, 1, 1);
    uint32_t long_low = f.add(f.noun, 0, 2, 1);
    uint32_t short_high = f.add(f.noun, 0, 1, 9);
    uint32_t twin = f.add(f.verb, 0, 1, 1);
    li_context context{};
    struct choice { int32_t type; uint32_t a, b, want; };
    const choice cases[] = {
        {1, short_low, long_low, long_low}, {1, long_low, short_high, long_low},
        {2, long_low, short_high, short_high}, {2, short_low, long_low, long_low},
        {2, short_low, twin, short_low}, {0, short_low, long_low, short_low}, {3, short_low, long_low, short_low},
    };
    for (const choice &c : cases) {
        context.match_type = c.type;
        EXPECT_EQ(get_item_id_by_match_type_ti(c.a, c.b, &context, f.lattice), c.want) << c.type;
    }
}

TEST(TiLattice, TextSlicesAndErrors)
{
    ti_fixture f;
    set_input_string_ti(f.lattice, "red fox");
    // Character offsets with inclusive ends: "red" is 0 to 2 and "fox" is 4 to 6.
    f.lattice->word_start = {0, 4};
    f.lattice->word_end = {2, 6};
    std::string out = "x";
    // A start after the end returns 0 and also empties the output, which held "x".
    EXPECT_EQ(get_string_atpos_ti(&out, 3, 2, f.lattice), 0);
    EXPECT_EQ(out, "");
    // Word positions, unlike characters, exclude the end: 0 to 2 means words 0 and 1, thus
    // characters 0 to 6.
    EXPECT_EQ(get_string_at_word_pos_ti(&out, 0, 2, f.lattice), 1);
    EXPECT_EQ(out, "red fox");
    f.lattice->chunk_start = 100;
    // End position 2 closes word 1, whose last character is 6; the chunk start of 100 is added to
    // it.
    EXPECT_EQ(get_absolute_char_end_pos_ti(2, f.lattice), 106u);
    {
        ErrorRecorder errors;
        EXPECT_EQ(assert_ti(f.lattice), 1);
        f.lattice->nb_words = 2;
        // Two words without a single item still return 1; the shortage shows only as a recorded
        // error.
        EXPECT_EQ(assert_ti(f.lattice), 1);
        uint32_t positions[] = {0};
        EXPECT_EQ(get_word_pos_from_field_char_pos_ti(0, positions, f.lattice), TI_NONE);
        ASSERT_EQ(errors.count(), 2u);
        EXPECT_NE(errors.raised()[0].text.find("Insufficient number of items in TI"), std::string::npos);
        EXPECT_NE(errors.last().find("[1001] field_pos_to_xml_pos is not initialized"), std::string::npos);
    }
}
