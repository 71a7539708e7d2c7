// The proximity information of a worker engine: its score tables, the per-slot lists of
// recorded positions and the engine's getter.
#include "qvix/query/proximity_info.h"

#include <algorithm>
#include <cstring>

#include "qvix/index/rux_engine.h"
#include "qvix/query/vterm.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/list_set.h"
#include "qvstd/qv_defs.h"
#include "qvstd/string_pools.h"
#include "qvstd/tables_2d.h"

namespace {

// Records, per candidate slot, where each query term matched, and reads those positions back for
// scoring. add_proximity_info_for_doc walks a term's matches in one document, builds a cell in the
// shared scratch table and appends it to the slot's list; get_word_pos_proximity_list_rux later
// unpacks the slot's cells into per-term tables. The score tables are sized separately through
// adjust_size_proximity_info, and their raw buffers are cached beside them, so a resize has to end
// in refresh_buffers. A worker starts each query through get_prox_info_rux_engine, which empties
// what the previous one left.
constexpr uint32_t kEngineSlots = 1000;   // slots of an engine's first proximity information
constexpr uint32_t kCellHeader = 8;       // term index and n ahead of the positions

// The usable slot count is the smallest of the three sizes, since growth can stop partway: with
// tables of 1300, 1000 and 1000 slots, only 1000 may be indexed in all three buffers.
void refresh_buffers(proximity_info *info)
{
    info->prox_buff = get_pointer_df_tab(info->prox_score);
    info->pos_buff = get_pointer_df_tab(info->pos_score);
    info->density_buff = get_pointer_df_tab(info->density_score);
    info->nb_score_slots =
        std::min({info->prox_score->size, info->pos_score->size, info->density_score->size});
}

// Growing by at least 30% keeps a slowly rising n from resizing on each call: from 1000 slots, n =
// 1001 gives 1300, while n = 2000 gives exactly 2000. The product is taken in 64 bits and capped,
// so it cannot wrap.
int grow_scores(df_tab *table, uint32_t n)
{
    if (table->size >= n)
        return 1;
    const uint64_t grown = static_cast<uint64_t>(table->size) * 13 / 10;
    const uint32_t target = static_cast<uint32_t>(std::min<uint64_t>(std::max<uint64_t>(n, grown), UINT32_MAX));
    return df_tab_adjust_size(table, target);
}

}  // namespace

proximity_list_rux *init_proximity_list_rux(uint32_t)
{
    auto *list = static_cast<proximity_list_rux *>(qv_alloc0(sizeof(proximity_list_rux)));
    if (list == nullptr)
        return nullptr;
    list->lists = init_str_list_set(1);
    if (list->lists == nullptr) {
        qv_free(list);
        return nullptr;
    }
    return list;
}

void clear_proximity_list_rux(proximity_list_rux *list)
{
    clear_str_list_set(list->lists);
}

// A list fresh from its constructor has use count and owner 0, so a call with owner 0 frees it at
// once; with a count of 2 the first call only lowers it to 1 and the second frees.
void rm_proximity_list_rux(proximity_list_rux *list, int32_t owner)
{
    if (list == nullptr || list->owner != static_cast<uint32_t>(owner))
        return;
    if (list->count > 1) {
        list->count--;
        return;
    }
    rm_str_list_set(list->lists);
    qv_free(list);
}

// The term parameter is unnamed because the term index already sits in cell[0]. The length is
// computed in 64 bits: n = 3 gives 20 bytes, and an n above 1073741821 would no longer fit the
// 32-bit length and is refused.
int add_wordpos_proximity_list_rux(proximity_list_rux *list, uint32_t slot, uint32_t, const int32_t *cell, uint32_t n)
{
    const uint64_t length = kCellHeader + 4 * static_cast<uint64_t>(n);
    if (length > UINT32_MAX)
        return 0;
    return forward_push_cell_str_list_set(list->lists, slot, static_cast<uint32_t>(length), cell) ? 1 : 0;
}

// Only terms that have an accepted cell in the slot get a new count; the others keep what the
// tables held before, so the caller has to reset counts between slots. When 0 is returned, neither
// table has been touched.
int get_word_pos_proximity_list_rux(dl2_tab *positions, dl_tab *counts, const proximity_list_rux *list,
                                    uint32_t slot, uint32_t nb_terms, rux_engine *engine)
{
    if (nb_cells_str_list_set(slot, list->lists) == 0)
        return 0;
    d_string *scratch = engine != nullptr ? get_ds_ds_engine(engine->strings) : init_d_string(100);
    if (scratch == nullptr)
        return 0;
    int32_t offset = head_str_list_set(slot, list->lists);
    while (offset != -1) {
        uint32_t length = 0;
        // The offset moves on before the cell is checked, so the continue statements below skip a
        // bad cell without reading it again.
        offset = next_cell_str_list_set(scratch, &length, offset, list->lists);
        if (offset == 0)
            break;   // the buffer could not grow (byte 0 is never a cell of a forward set)
        if (length < kCellHeader)
            continue;
        // Fetched anew for each cell, because reading a longer cell may have made the scratch
        // string move its buffer.
        const char *bytes = get_buff_d_string(scratch);
        uint32_t term = 0;
        uint32_t n = 0;
        std::memcpy(&term, bytes, 4);
        std::memcpy(&n, bytes + 4, 4);
        // A cell is only trusted when its length agrees with its n and its term exists.
        if (term >= nb_terms || length != kCellHeader + 4 * static_cast<uint64_t>(n))
            continue;
        // The count follows the positions, so a term never counts positions it lacks.
        bool stored = true;
        // Runs from the last position down, so the first store is the one needing the most room.
        // With n = 0 nothing is stored and the count becomes 0.
        for (uint32_t k = n; k-- > 0 && stored;) {
            int32_t position = 0;
            std::memcpy(&position, bytes + kCellHeader + 4 * static_cast<uint64_t>(k), 4);
            stored = set_at_dl2_tab(positions, term, k, position) != nullptr;
        }
        set_at_dl_tab(counts, term, stored ? static_cast<int32_t>(n) : 0);
    }
    if (engine != nullptr)
        release_ds_ds_engine(engine->strings, scratch);
    else
        free_d_string(scratch);
    return 1;
}

proximity_info *init_proximity_info(uint32_t slots)
{
    auto *info = static_cast<proximity_info *>(qv_alloc0(sizeof(proximity_info)));
    if (info == nullptr)
        return nullptr;
    info->list = init_proximity_list_rux(slots);
    info->prox_score = init_df_tab(slots);
    info->pos_score = init_df_tab(slots);
    info->density_score = init_df_tab(slots);
    info->counts = init_dl_tab(100);
    info->cursors = init_dl_tab(100);
    info->type_terms = init_dl_tab(100);
    info->positions = init_dl2_tab(100);
    info->cell = init_dl_tab(100);
    if (info->list == nullptr || info->prox_score == nullptr || info->pos_score == nullptr ||
        info->density_score == nullptr || info->counts == nullptr || info->cursors == nullptr ||
        info->type_terms == nullptr || info->positions == nullptr || info->cell == nullptr) {
        // The list, if it was made, still has use count and owner 0 here, so passing owner 0
        // really frees it.
        rm_proximity_info(info, 0);
        return nullptr;
    }
    info->list->count = 1;
    refresh_buffers(info);
    return info;
}

// The && chain stops at the first table that fails, yet the buffers are refreshed either way,
// since a table that did grow may have moved.
int adjust_size_proximity_info(proximity_info *info, uint32_t n)
{
    const int grown = grow_scores(info->prox_score, n) && grow_scores(info->pos_score, n) &&
                      grow_scores(info->density_score, n);
    refresh_buffers(info);
    return grown ? 1 : 0;
}

void clear_proximity_info(proximity_info *info)
{
    clear_df_tab(info->prox_score);
    clear_df_tab(info->pos_score);
    clear_df_tab(info->density_score);
    refresh_buffers(info);
    info->slots_used = 0;
    clear_proximity_list_rux(info->list);
}

void rm_proximity_info(proximity_info *info, int32_t owner)
{
    if (info == nullptr)
        return;
    if (info->list != nullptr)
        rm_proximity_list_rux(info->list, owner);
    free_df_tab(info->prox_score);
    free_df_tab(info->pos_score);
    free_df_tab(info->density_score);
    free_dl_tab(info->counts);
    free_dl_tab(info->cursors);
    free_dl_tab(info->type_terms);
    free_dl2_tab(info->positions);
    free_dl_tab(info->cell);
    qv_free(info);
}

// Repeatedly asks the iterator for the next match at or after start, moving start one past each
// hit: matches at 5 and 9 are asked for from 0, 6 and 10, and the walk ends when the answer is
// another document. With field 2, position 37 is recorded as 20037.
uint32_t add_proximity_info_for_doc(proximity_info *info, uint32_t slot, uint32_t field, uint32_t term, uint32_t doc,
                                    vterm *v, rux *index, rux_engine *engine)
{
    if (slot == QV_NONE)
        slot = info->slots_used++;
    const match_flags flags = {0, 1, 0, 0, 1};
    match_pos start = {0, doc, 0, 0, 0};
    match_pos match = {};
    uint32_t found = next_min_match_vterm(&match, v, index, &start, &flags, 1, engine);
    if (found == QV_NONE || found != doc)
        return QV_NONE;
    dl_tab *cell = info->cell;
    uint32_t n = 0;
    const uint64_t base = static_cast<uint64_t>(field) * PROXIMITY_FIELD_STRIDE;
    while (found == doc) {
        // An iterator that does not move past its last match would never end this loop.
        if (n > 0 && match.pos < start.pos)
            break;
        // The first two values are left free for the term index and n, which are written after the
        // loop because n is known only then.
        if (set_at_dl_tab(cell, 2 + n, static_cast<int32_t>(base + match.pos)) == nullptr)
            return QV_NONE;
        n++;
        // Adding 1 to the largest position would wrap to 0 and start the document over.
        if (match.pos == UINT32_MAX)
            break;
        start.pos = match.pos + 1;
        found = next_min_match_vterm(&match, v, index, &start, &flags, 1, engine);
    }
    if (set_at_dl_tab(cell, 0, static_cast<int32_t>(term)) == nullptr ||
        set_at_dl_tab(cell, 1, static_cast<int32_t>(n)) == nullptr)
        return QV_NONE;
    // The cell pointer is taken only after the last store, as any earlier store may have grown the
    // table and moved it.
    if (!add_wordpos_proximity_list_rux(info->list, slot, term, get_pointer_dl_tab(cell), n))
        return QV_NONE;
    return slot;
}

// The use count is set only on success; after a failure the engine's pointer stays null, so the
// next call tries again. Later calls return the same object emptied, which invalidates slots
// handed out before.
proximity_info *get_prox_info_rux_engine(rux_engine *engine)
{
    if (engine->prox_info == nullptr) {
        engine->prox_info = init_proximity_info(kEngineSlots);
        if (engine->prox_info != nullptr)
            engine->prox_info->count = 1;
        return engine->prox_info;
    }
    clear_proximity_info(engine->prox_info);
    return engine->prox_info;
}
