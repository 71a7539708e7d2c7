// The lattice's life cycle and its items: each item is stored by index and carried by the
// lattice automaton's transitions, which disabling takes out again.
#include "qvtcat/tei/tei.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "qvfs/core/fso.h"
#include "qvltk/sentence_tkzo.h"
#include "qvltk/sentence_token.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/plmr.h"
#include "qvstd/qv_defs.h"
#include "qvstd/tables_2d.h"
#include "qvtcat/lei/lei_d.h"
#include "qvtcat/lei/tei_history.h"
#include "qvtcat/tei/tei_fso.h"
#include "zade/alph_o.h"

namespace {

constexpr uint32_t TABLE_SIZE = 1000;
constexpr uint32_t TEXT_SIZE = 1000;
constexpr uint32_t ITEM_POOL_BLOCK = 100000;

// Callers have settled owner and use count before this point: nothing here looks at them. It also
// serves a lattice that init_tei could only half build, so members can still be null.
void free_parts(tei *lattice, const lei *engine)
{
    sentence_token *token = lattice->sentence_token;
    if (token != nullptr && engine != nullptr && engine->sentence_tokenizer != nullptr)
        rm_token_sentence_tkzo(token, engine->sentence_tokenizer, 0);
    else if (token != nullptr && token->word_token == nullptr && token->scan_token == nullptr)
        rm_token_sentence_tkzo(token, nullptr, 0);   // owns nothing of a tokenizer: freed alone
    free_d_string(lattice->text);
    if (lattice->sentence != nullptr)
        rm_sent_info(lattice->sentence, lattice->tokenizer, 0);
    rm_u_sent_info(lattice->usentence, 0);
    free_dl_tab(lattice->word_items);
    free_dl_tab(lattice->word_tags);
    free_dl_tab(lattice->word_roots);
    free_plmr(lattice->item_pool);
    free_dp_tab(lattice->items);
    free_dl_tab(lattice->item_trans_counts);
    free_dl2_tab(lattice->item_trans);
    rm_tei_rel(lattice->relations, 0);
    // The view is let go before the automaton it looks into. init_tei took one use of each, and
    // these two calls are their counterpart.
    if (lattice->graph_fso != nullptr)
        lattice->graph_fso->slots.rmO(lattice->graph_fso, 0);
    rm_tei_fso(lattice->graph, 0);
    if (lattice->history != nullptr)
        rm_tei_history(lattice->history, lattice->history->owner);
    if (lattice->alphabet != nullptr)
        rm_alph_o(lattice->alphabet, lattice->owner);
    qv_free(lattice);
}

}  // namespace

// ---------------------------------------------------------------- life cycle

tei *init_tei()
{
    // The zeroed block matters: every member not set below starts as null or 0, including owner,
    // sentence_token, alphabet and the lattice's own use count. free_parts relies on those nulls
    // when a later allocation fails.
    auto *lattice = static_cast<tei *>(qv_alloc0(sizeof(tei)));
    if (lattice == nullptr)
        return nullptr;
    lattice->text = init_d_string(TEXT_SIZE);
    lattice->sentence = init_sent_info();
    lattice->usentence = init_u_sent_info();
    lattice->word_items = init_dl_tab(TABLE_SIZE);
    lattice->word_tags = init_dl_tab(TABLE_SIZE);
    lattice->word_roots = init_dl_tab(TABLE_SIZE);
    lattice->item_pool = init_plmr(ITEM_POOL_BLOCK);
    lattice->items = init_dp_tab(TABLE_SIZE);
    lattice->item_trans_counts = init_dl_tab(TABLE_SIZE);
    lattice->item_trans = init_dl2_tab(TABLE_SIZE);
    lattice->relations = init_tei_rel();
    // The lattice holds one use each of its relations, graph, view and history, so each count is
    // set to 1 as soon as the object exists.
    if (lattice->relations != nullptr)
        lattice->relations->count = 1;
    lattice->graph = init_tei_fso();
    if (lattice->graph != nullptr) {
        lattice->graph->count = 1;
        lattice->graph_fso = tei_fso_to_fsobject(lattice->graph);
        if (lattice->graph_fso != nullptr)
            lattice->graph_fso->count = 1;
    }
    if ((lattice->history = init_tei_history()) != nullptr)
        lattice->history->count = 1;
    // The graph has no test of its own. When it is null the view is never made, so the test on
    // graph_fso covers both.
    if (lattice->text == nullptr || lattice->history == nullptr || lattice->sentence == nullptr ||
        lattice->usentence == nullptr ||
        lattice->word_items == nullptr || lattice->word_tags == nullptr || lattice->word_roots == nullptr ||
        lattice->item_pool == nullptr || lattice->items == nullptr || lattice->item_trans_counts == nullptr ||
        lattice->item_trans == nullptr || lattice->relations == nullptr || lattice->graph_fso == nullptr) {
        // No engine is needed here because sentence_token is still null, so neither branch that
        // returns a token runs.
        free_parts(lattice, nullptr);
        return nullptr;
    }
    return lattice;
}

void rm_tei(tei *lattice, const lei *engine, int32_t owner)
{
    // A wrong owner leaves everything untouched, the use count included, so the caller must pass
    // the value last given to set_threadid_tei, or 0 if there was none.
    if (lattice == nullptr || lattice->owner != owner)
        return;
    // A count of 0, as init_tei leaves it, is treated like 1: the call frees. With a count of 2,
    // the first call lowers it to 1 and the second frees the lattice.
    if (lattice->count > 1) {
        lattice->count--;
        return;
    }
    free_parts(lattice, engine);
}

int set_threadid_tei(tei *lattice, int32_t owner)
{
    // The value is also handed to rm_alph_o when the lattice is freed with an alphabet still set.
    lattice->owner = owner;
    return 1;
}

void clear_tei(tei *lattice)
{
    // Unique across lattices, so state keyed by item indices can tell a new sentence even
    // when a freed lattice's memory comes back as another one.
    static std::atomic<uint64_t> last_stamp{0};
    // The first stamp is 1, so 0 marks a lattice that was never cleared. Relaxed order is enough:
    // the atomic addition alone makes the numbers distinct, and no other data is published through
    // them.
    lattice->sentence_stamp = last_stamp.fetch_add(1, std::memory_order_relaxed) + 1;
    lattice->tagged = 0;
    // This ends the life of every item and range taken from the pool, so pointers kept from the
    // previous sentence must not be used afterwards. The items table still holds the old
    // addresses; setting nb_items to 0 below is what makes get_item_tei refuse them.
    clear_plmr(lattice->item_pool);
    clear_tei_rel(lattice->relations);
    lattice->graph_fso->slots.clear(lattice->graph_fso);
    lattice->nb_items = 0;
    lattice->nb_words = 0;
    clear_sent_info(lattice->sentence);
    clear_u_sent_info(lattice->usentence);
    lattice->tokenizer = nullptr;
    lattice->unicode_mode = 0;
}

void set_string_tei(tei *lattice, const char *string)
{
    // Clearing leaves the text alone, so the new string is copied in afterwards. Mode 0 then makes
    // get_current_string_tei read that text even if a sentence token from earlier use is still
    // there.
    clear_tei(lattice);
    strcpy_d_string(lattice->text, string);
    lattice->sentence_mode = 0;
    lattice->word_base = 0;
}

const char *get_current_string_tei(const tei *lattice)
{
    if (lattice->sentence_mode != 0 && lattice->sentence_token != nullptr)
        return get_buff_sentence_token(lattice->sentence_token);
    return get_buff_d_string(lattice->text);
}

// ---------------------------------------------------------------- items

tei_item *plmr_init_tei_item(plmr *pool)
{
    auto *item = static_cast<tei_item *>(plmr_alloc(pool, sizeof(tei_item)));
    // The assignment zeroes the record explicitly, so an item that reuses pool memory after
    // clear_plmr carries nothing over from an earlier one.
    if (item != nullptr)
        *item = tei_item{};
    return item;
}

tei_item_range *plmr_init_tei_item_range(plmr *pool)
{
    auto *range = static_cast<tei_item_range *>(plmr_alloc(pool, sizeof(tei_item_range)));
    if (range != nullptr)
        *range = tei_item_range{};
    return range;
}

tei_item *init_tei_item()
{
    return static_cast<tei_item *>(qv_alloc0(sizeof(tei_item)));
}

tei_item *get_new_item_tei(tei *lattice)
{
    tei_item *item = plmr_init_tei_item(lattice->item_pool);
    if (item == nullptr)
        return nullptr;
    // Item and range come from the same pool, so neither is freed on its own. If the range fails,
    // the item just stays in the pool until the pool is cleared or freed.
    item->range = plmr_init_tei_item_range(lattice->item_pool);
    return item->range != nullptr ? item : nullptr;
}

void set_fixed_range_tei_item(tei_item *item, uint32_t start, uint32_t end)
{
    // The item must already have a range, as those from get_new_item_tei do; one from
    // init_tei_item has a null range. The high values keep what they held.
    item->range->start.low = start;
    item->range->end.low = end;
}

void set_simple_range_tei_item_range(tei_item_range *range, uint32_t start, uint32_t end)
{
    // Sets both halves of each boundary: for start 4 and end 5 the range becomes {4,4} to {5,5}.
    range->start = {start, start};
    range->end = {end, end};
}

void cp_range_tei_item_range(tei_item_range *to, const tei_item_range *from)
{
    *to = *from;
}

tei_item *get_item_tei(const tei *lattice, uint32_t index)
{
    // The bound is the number of items added since the last clear, not the size of the table,
    // which can still hold pointers from an earlier sentence.
    if (index >= lattice->nb_items)
        return nullptr;
    return static_cast<tei_item *>(get_at_dp_tab(lattice->items, index));
}

tei_item *first_item_tei(const tei *)
{
    return nullptr;
}

tei_item *next_item_tei(const tei *)
{
    return nullptr;
}

tei_item_range *get_item_range_tei(const tei *, uint32_t)
{
    return nullptr;
}

void add_weight_item_tei(tei_item *, int32_t) {}

int add_item_tei(tei *lattice, tei_item *item)
{
    uint32_t index = lattice->nb_items;
    item->index = index;
    // Indices start again at 0 after each clear_tei, so the relation lists and the transition
    // count of this index may still describe an earlier item. Both are reset before the new one
    // becomes visible.
    clear_item_tei_rel(lattice->relations, index);
    if (call_set_at_dp_tab(lattice->items, index, item) == nullptr ||
        set_at_dl_tab(lattice->item_trans_counts, index, 0) == nullptr)
        return 0;   // no memory: the item stays out of the lattice
    item->active = 1;
    // The count has to rise before the transition is added: add_trans_for_item_fso looks the item
    // up through get_item_tei, which would return null for an index equal to nb_items.
    lattice->nb_items = index + 1;
    add_trans_for_item_fso(lattice, item->range->start.low, index, item->range->end.low, 0);
    return 0;
}

uint32_t add_trans_for_item_fso(tei *lattice, uint32_t from, uint32_t item, uint32_t to, uint32_t letter)
{
    // The letter argument counts only for transitions without an item. With an item, its own
    // letter becomes the band-0 label and its index the band-1 label.
    uint32_t label0 = letter;
    if (item != QV_NONE) {
        const tei_item *record = get_item_tei(lattice, item);
        if (record == nullptr)
            return QV_NONE;
        label0 = record->letter;
    }
    fso *view = lattice->graph_fso;
    uint32_t needed = std::max(from, to);
    // States are word positions numbered from 0, so the larger end must exist too. On an empty
    // graph, a transition from 2 to 3 adds states 0 to 3 and stops at nb_states 4. Leaving on
    // failure also keeps the loop from turning forever.
    while (lattice->graph->nb_states <= needed) {
        uint32_t before = lattice->graph->nb_states;
        if (view->slots.addState(view) == before)
            return QV_NONE;   // no memory for the state
    }
    uint32_t t = add_trans_tei_fso(lattice->graph, from, label0, item, to);
    if (item != QV_NONE && t != QV_NONE) {
        // The count doubles as the next free slot: the first transition of an item goes to slot 0
        // and makes the count 1.
        auto count = static_cast<uint32_t>(get_at_dl_tab(lattice->item_trans_counts, item));
        // Counted only once listed, so that disabling never deletes a transition it was not given.
        if (set_at_dl2_tab(lattice->item_trans, item, count, static_cast<int32_t>(t)) != nullptr)
            set_at_dl_tab(lattice->item_trans_counts, item, static_cast<int32_t>(count + 1));
    }
    return t;
}

void disable_item_tei(tei *lattice, uint32_t item)
{
    tei_item *record = get_item_tei(lattice, item);
    if (record == nullptr)
        return;
    // Only the transitions go. The record, its index and its relations remain, so other indices
    // stay valid and readers must test active themselves.
    record->active = 0;
    auto count = static_cast<uint32_t>(get_at_dl_tab(lattice->item_trans_counts, item));
    for (uint32_t i = 0; i < count; i++)
        delete_trans_tei_fso(lattice->graph, static_cast<uint32_t>(get_at_dl2_tab(lattice->item_trans, item, i)));
}
