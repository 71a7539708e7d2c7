// The proximity information: cells recorded per slot and read back into per-term tables,
// the list's use count and owner, the score tables' growth and clearing, the engine's
// getter that makes it once and clears it for every later query, and the recording of a
// word's positions from its iterator over a small index.
#include "qvix/query/proximity_info.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "qvix/index/rux_engine.h"
#include "qvix/serve/rux_engine_make.h"
#include "qvix/query/vterm.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/list_set.h"
#include "qvstd/qv_defs.h"
#include "qvstd/tables_2d.h"
#include "vterm_fixture.h"

namespace {

// Tests how word positions travel from a word's iterator into a slot's cells and from there into
// tables indexed by term. A cell is a run of 32-bit integers: the term, the number of positions,
// then the positions. The helpers build such cells and read rows back, the list tests check
// reading, skipping and release, and the later tests cover the score tables, the engine's shared
// record and recording from a small index. Slots tie the parts together: a slot number selects
// both a list of cells and an entry in the score tables.
std::vector<int32_t> cell_of(int32_t term, std::vector<int32_t> positions)
{
    std::vector<int32_t> cell = {term, static_cast<int32_t>(positions.size())};
    cell.insert(cell.end(), positions.begin(), positions.end());
    return cell;
}

// The cell handed over includes its two leading integers, while the count passed beside it covers
// the positions alone: {7, 20007} for term 0 becomes the cell {0, 2, 7, 20007} with count 2. A
// failed ASSERT leaves only this helper, and the calling test goes on.
void add(proximity_list_rux *list, uint32_t slot, int32_t term, const std::vector<int32_t> &positions)
{
    const std::vector<int32_t> cell = cell_of(term, positions);
    ASSERT_EQ(add_wordpos_proximity_list_rux(list, slot, static_cast<uint32_t>(term), cell.data(),
                                             static_cast<uint32_t>(positions.size())),
              1);
}

// The count bounds the row. When a later cell replaces {9, 10, 11} with {30}, the count is 1 and
// whatever lies behind the first entry is not looked at.
std::vector<int32_t> read_row(const dl2_tab *positions, const dl_tab *counts, uint32_t term)
{
    std::vector<int32_t> row;
    for (int32_t k = 0; k < get_at_dl_tab(counts, term); k++)
        row.push_back(get_at_dl2_tab(positions, term, static_cast<uint32_t>(k)));
    return row;
}

TEST(ProximityList, CellsOfASlotComeBackPerTerm)
{
    rux_engine *engine = init_rux_engine();
    proximity_list_rux *list = init_proximity_list_rux(10);
    dl2_tab *positions = init_dl2_tab(10);
    dl_tab *counts = init_dl_tab(10);
    ASSERT_NE(list, nullptr);
    add(list, 3, 0, {7, 20007});
    add(list, 1, 1, {4});             // another slot
    add(list, 3, 2, {9, 10, 11});
    add(list, 3, 2, {30});            // a later document of the same term replaces the earlier
    add(list, 3, 5, {1});             // a term past the query's terms is skipped

    // With three query terms, only terms 0 to 2 are taken from slot 3. Row 1 stays empty because
    // the cell of term 1 was put in slot 1.
    EXPECT_EQ(get_word_pos_proximity_list_rux(positions, counts, list, 3, 3, engine), 1);
    EXPECT_EQ(read_row(positions, counts, 0), (std::vector<int32_t>{7, 20007}));
    EXPECT_EQ(read_row(positions, counts, 1), std::vector<int32_t>{});
    EXPECT_EQ(read_row(positions, counts, 2), std::vector<int32_t>{30});
    EXPECT_EQ(get_at_dl_tab(counts, 5), 0);

    EXPECT_EQ(get_word_pos_proximity_list_rux(positions, counts, list, 0, 3, nullptr), 0);   // no cell
    EXPECT_EQ(get_word_pos_proximity_list_rux(positions, counts, list, 999, 3, nullptr), 0); // past the lists
    // Counts read from slot 3 are wiped first, so what is checked next can come only from slot 1.
    clear_dl_tab(counts);
    EXPECT_EQ(get_word_pos_proximity_list_rux(positions, counts, list, 1, 3, nullptr), 1);   // without an engine
    EXPECT_EQ(read_row(positions, counts, 1), std::vector<int32_t>{4});

    clear_proximity_list_rux(list);
    EXPECT_EQ(get_word_pos_proximity_list_rux(positions, counts, list, 3, 3, engine), 0);

    rm_proximity_list_rux(list, 0);
    free_dl2_tab(positions);
    free_dl_tab(counts);
    rm_rux_engine(engine, 0);
}

TEST(ProximityList, CellsWhoseLengthDisagreesWithTheirCountAreSkipped)
{
    proximity_list_rux *list = init_proximity_list_rux(10);
    dl2_tab *positions = init_dl2_tab(10);
    dl_tab *counts = init_dl_tab(10);
    // These cells go straight into the underlying lists, because add() cannot produce a length
    // that disagrees with its count. This one is 12 bytes long, whereas 1000 positions would need
    // 8 + 4000.
    const int32_t claims_more[] = {0, 1000, 5};   // n 1000 over 4 bytes of positions
    forward_push_cell_str_list_set(list->lists, 0, sizeof(claims_more), claims_more);
    // Four bytes hold the term but not even a count.
    const int32_t too_short[] = {1};
    forward_push_cell_str_list_set(list->lists, 0, sizeof(too_short), too_short);
    // A sound cell in the same slot shows that reading steps over the bad ones and goes on,
    // instead of giving up on the slot.
    add(list, 0, 1, {8});
    EXPECT_EQ(get_word_pos_proximity_list_rux(positions, counts, list, 0, 2, nullptr), 1);
    EXPECT_EQ(get_at_dl_tab(counts, 0), 0);
    EXPECT_EQ(read_row(positions, counts, 1), std::vector<int32_t>{8});
    rm_proximity_list_rux(list, 0);
    free_dl2_tab(positions);
    free_dl_tab(counts);
}

TEST(ProximityList, ReleaseHonoursOwnerAndUseCount)
{
    proximity_list_rux *list = init_proximity_list_rux(1);
    // Owner and use count are set by hand to stand for a list shared by two holders under owner 7.
    list->owner = 7;
    list->count = 2;
    rm_proximity_list_rux(list, 3);   // not the owner: nothing
    EXPECT_EQ(list->count, 2U);
    rm_proximity_list_rux(list, 7);   // a further holder goes
    EXPECT_EQ(list->count, 1U);
    rm_proximity_list_rux(list, 7);   // the last: freed (the sanitizers see a leak otherwise)
    // Null is accepted and does nothing.
    rm_proximity_list_rux(nullptr, 0);
}

TEST(ProximityInfo, GrowsKeepingScoresAndClearsToZero)
{
    proximity_info *info = init_proximity_info(10);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->list->count, 1U);
    EXPECT_EQ(info->nb_score_slots, 10U);
    // The buffers are direct pointers into the score tables. The values are spread over first,
    // middle and last slots so that a partial copy on growth would be noticed.
    info->prox_buff[9] = 0.5f;
    info->pos_buff[0] = 0.25f;
    info->density_buff[3] = 2.0f;

    // Growth takes the larger of the size asked for and 1.3 times the old one: 13 slots here, of
    // which index 12 is the last and must read as zero.
    ASSERT_EQ(adjust_size_proximity_info(info, 11), 1);   // 1.3 × 10 beats 11
    EXPECT_GE(info->nb_score_slots, 13U);
    // Growing may move the storage, so the buffer pointer has to be taken from the table again;
    // one saved before the call must not be used after it.
    EXPECT_EQ(info->prox_buff, get_pointer_df_tab(info->prox_score));
    EXPECT_EQ(info->prox_buff[9], 0.5f);
    EXPECT_EQ(info->pos_buff[0], 0.25f);
    EXPECT_EQ(info->density_buff[3], 2.0f);
    EXPECT_EQ(info->prox_buff[12], 0.0f);
    // Now the size asked for is far above 1.3 times the old one and decides; index 4999 is the
    // last slot that was requested.
    ASSERT_EQ(adjust_size_proximity_info(info, 5000), 1);
    EXPECT_GE(info->nb_score_slots, 5000U);
    EXPECT_EQ(info->density_buff[4999], 0.0f);
    EXPECT_EQ(info->prox_buff[9], 0.5f);

    // The score in slot 9 lies beyond the 4 slots marked as used, so clearing cannot stop at that
    // number.
    info->slots_used = 4;
    add(info->list, 2, 0, {1});
    clear_proximity_info(info);
    EXPECT_EQ(info->slots_used, 0U);
    EXPECT_EQ(info->prox_buff[9], 0.0f);
    EXPECT_EQ(info->pos_buff[0], 0.0f);
    EXPECT_EQ(info->density_buff[3], 0.0f);
    EXPECT_EQ(nb_cells_str_list_set(2, info->list->lists), 0U);
    rm_proximity_info(info, 0);
    rm_proximity_info(nullptr, 0);
}

TEST(ProximityInfo, EngineMakesItOnceAndClearsItForEveryLaterQuery)
{
    rux_engine *engine = init_rux_engine();
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->prox_info, nullptr);
    proximity_info *first = get_prox_info_rux_engine(engine);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->count, 1U);
    EXPECT_EQ(first->nb_score_slots, 1000U);
    first->slots_used = 12;
    first->prox_buff[11] = 1.0f;
    add(first->list, 11, 0, {5});

    // The getter hands out the same record again after clearing it, so scores and cells from one
    // query must be read before the next call.
    proximity_info *second = get_prox_info_rux_engine(engine);
    EXPECT_EQ(second, first);
    EXPECT_EQ(second->slots_used, 0U);
    EXPECT_EQ(second->prox_buff[11], 0.0f);
    EXPECT_EQ(nb_cells_str_list_set(11, second->list->lists), 0U);
    // The tests that make their own record release it themselves; this one must not, since it
    // belongs to the engine.
    rm_rux_engine(engine, 0);   // the engine frees its proximity record
}

TEST(ProximityInfo, TermWithoutMatchInTheDocumentKeepsItsNewSlotUsed)
{
    // A word missing from the word table never matches: the slot asked for is taken and
    // stays taken, the answer is QV_NONE and nothing is recorded.
    using vterm_test::Doc;
    using vterm_test::Vdoc;
    vterm_test::TestIndex index({Vdoc{0, {Doc{"a b", 0}}}});
    rux_engine *engine = init_rux_engine();
    vterm *word = init_vterm(0);
    proximity_info *info = init_proximity_info(10);
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(parse_vterm(word, "ghost", VTERM_WORD, nullptr, index.router(), engine), 1);
    initiate_vterm(word, index.get(), engine);
    // QV_NONE as the slot asks for a new one. The next call passes slot 0 itself, so the number of
    // used slots stays at 1.
    EXPECT_EQ(add_proximity_info_for_doc(info, QV_NONE, 0, 0, 0, word, index.get(), engine), QV_NONE);
    EXPECT_EQ(info->slots_used, 1U);
    EXPECT_EQ(add_proximity_info_for_doc(info, 0, 0, 1, 0, word, index.get(), engine), QV_NONE);
    EXPECT_EQ(info->slots_used, 1U);
    EXPECT_EQ(nb_cells_str_list_set(0, info->list->lists), 0U);
    rm_proximity_info(info, 0);
    rm_vterm(word, 0);
    rm_rux_engine(engine, 0);
}

TEST(ProximityInfo, RecordsEveryMatchOfTheDocumentWithItsField)
{
    using vterm_test::Doc;
    using vterm_test::TestIndex;
    using vterm_test::Vdoc;
    // vdoc 0: doc 0 (field 0) and doc 1 (field 2); vdoc 1: doc 2.
    for (const bool builder : {false, true}) {
        SCOPED_TRACE(builder);
        // The same documents are indexed with the builder flag off and on, and both ways must give
        // identical cells.
        TestIndex index({Vdoc{0, {Doc{"a b a c a", 0}, Doc{"x a y", 2}}}, Vdoc{0, {Doc{"b b", 0}}}}, 0, builder);
        rux_engine *engine = init_rux_engine();
        proximity_info *info = init_proximity_info(10);
        vterm *a = init_vterm(0);
        vterm *b = init_vterm(1);
        ASSERT_EQ(parse_vterm(a, "a", VTERM_WORD, nullptr, index.router(), engine), 1);
        ASSERT_EQ(parse_vterm(b, "b", VTERM_WORD, nullptr, index.router(), engine), 1);
        initiate_vterm(a, index.get(), engine);
        initiate_vterm(b, index.get(), engine);

        // After the slot come the field, the term number and the document. The first call takes a
        // new slot, and the later ones reuse it so that the matches of both words gather in one
        // place.
        const uint32_t slot = add_proximity_info_for_doc(info, QV_NONE, 0, 0, 0, a, index.get(), engine);
        EXPECT_EQ(slot, 0U);
        EXPECT_EQ(add_proximity_info_for_doc(info, slot, 2, 0, 1, a, index.get(), engine), slot);
        // Each word has an iterator of its own, so b can be asked about doc 0 after a has already
        // moved on to doc 1.
        EXPECT_EQ(add_proximity_info_for_doc(info, slot, 0, 1, 0, b, index.get(), engine), slot);
        // b's next match lies in doc 2, not in doc 1: nothing is recorded.
        EXPECT_EQ(add_proximity_info_for_doc(info, slot, 2, 1, 1, b, index.get(), engine), QV_NONE);
        EXPECT_EQ(info->slots_used, 1U);
        EXPECT_EQ(nb_cells_str_list_set(slot, info->list->lists), 3U);

        // Read back cell by cell: each document's matches, in order.
        std::vector<std::vector<int32_t>> cells;
        d_string *scratch = init_d_string(100);
        // The step happens in the body: reading a cell returns the offset of the following one,
        // and -1 marks the end.
        for (int32_t offset = head_str_list_set(slot, info->list->lists); offset != -1;) {
            uint32_t length = 0;
            offset = next_cell_str_list_set(scratch, &length, offset, info->list->lists);
            // The length is in bytes, and a position takes four of them.
            std::vector<int32_t> cell(length / 4);
            std::memcpy(cell.data(), get_buff_d_string(scratch), length);
            cells.push_back(cell);
        }
        free_d_string(scratch);
        // In "a b a c a" the word a stands at 0, 2 and 4. In "x a y" it stands at 1, stored as
        // 20001 because field 2 adds 20000, while field 0 adds nothing. The last cell is b at
        // position 1 of doc 0.
        EXPECT_EQ(cells, (std::vector<std::vector<int32_t>>{{0, 3, 0, 2, 4}, {0, 1, 20001}, {1, 1, 1}}));

        rm_vterm(a, 0);
        rm_vterm(b, 0);
        rm_proximity_info(info, 0);
        rm_rux_engine(engine, 0);
    }
}

}  // namespace
