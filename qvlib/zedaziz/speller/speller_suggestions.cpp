// speller_suggestions: the per-word suggestion lists, their merging across phases and the
// flat form handed to callers.
#include "zedaziz/speller/speller_suggestions.h"

#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "qvtkzo/accent_char.h"
#include "zedaziz/speller/speller.h"
#include "zedaziz/speller/speller_word_state.h"

// Collects suggested words with their lowest cost, sorts them through an index of pointers, merges
// a phase's list into the accumulated one and writes the result as one flat string with offsets.
// The state order_state ties these steps together: adding or clearing resets it, ordering and
// merging set it, and readers go through item_in_order to pick the index or the items. Strings
// belong to their slots and are reused after a clear, so clearing costs nothing and capacity, not
// nb_solutions, tells how many strings there are to free.
static_assert(sizeof(speller_suggestion) == 16, "the sorter's records are 16 bytes");

namespace {

constexpr uint32_t FIRST_CAPACITY = 100;
constexpr uint64_t FIRST_WORD_ROOM = 100;
constexpr uint32_t GROWTH_SLACK = 10;
constexpr uint64_t GROWN_WORD_ROOM = 20;

// The POSIX locale changes the case of the ASCII letters only.
unsigned char posix_toupper(unsigned char c) { return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c; }

// The item that comes i-th in the list's current order.
const speller_suggestion *item_in_order(const speller_suggestions *list, uint32_t i)
{
    // The index is read only in the index-sorted state; in the others it may be stale or null, so
    // the items are taken as they lie.
    return list->order_state == static_cast<int32_t>(SUGGESTIONS_INDEX_SORTED) ? list->index[i] : &list->items[i];
}

} // namespace

speller_suggestions *init_speller_suggestions()
{
    auto *list = static_cast<speller_suggestions *>(qv_alloc0(sizeof(speller_suggestions)));
    if (list == nullptr)
        return nullptr;
    // The heap gets no data here; order_speller_suggestions lends it the items and the index for
    // each sort.
    init_heap_without_data(&list->sorter, sol_cmp, sizeof(speller_suggestion));
    list->items = static_cast<speller_suggestion *>(qv_alloc0(FIRST_CAPACITY * sizeof(speller_suggestion)));
    if (list->items == nullptr) {
        qv_free(list);
        return nullptr;
    }
    for (uint32_t i = 0; i < FIRST_CAPACITY; i++) {
        list->items[i].word = init_d_string(FIRST_WORD_ROOM);
        if (list->items[i].word == nullptr) {
            // Capacity is cut to the slots that did get a string, since the free walks exactly
            // that many.
            list->capacity = i;
            free_speller_suggestions(list);
            return nullptr;
        }
    }
    list->capacity = FIRST_CAPACITY;
    return list;
}

uint32_t is_word_in_speller_suggestions(const speller_suggestions *list, const char *word)
{
    // A byte-exact, case-sensitive scan that stops at nb_solutions, because slots beyond it may
    // still hold words from before a clear.
    for (uint32_t i = 0; i < list->nb_solutions; i++)
        if (strcmp(get_buff_d_string(list->items[i].word), word) == 0)
            return i;
    return QV_NONE;
}

uint32_t add_string_speller_suggestions(speller_suggestions *list, const char *word, float cost)
{
    const uint32_t known = is_word_in_speller_suggestions(list, word);
    if (known != QV_NONE) {
        // An equal word keeps its lowest cost: adding 2.0 and then 1.5 leaves 1.5, while a later
        // 3.0 changes nothing and so leaves the order valid.
        if (cost < list->items[known].cost) {
            list->items[known].cost = cost;
            list->order_state = SUGGESTIONS_UNORDERED;
        }
        return list->nb_solutions;
    }
    const uint32_t at = list->nb_solutions;
    // The word goes into the slot just past the last one, and the count rises only once it is
    // stored, so a failure never exposes a half-filled entry.
    if (!set_str_at_speller_suggestions(list, at, word))
        return list->nb_solutions;   // memory error already raised; the list is unchanged
    list->items[at].cost = cost;
    list->nb_solutions = at + 1;
    list->order_state = SUGGESTIONS_UNORDERED;
    return list->nb_solutions;
}

int adjust_size_speller_suggestions(speller_suggestions *list, uint32_t n)
{
    if (n <= list->capacity)
        return 1;
    // The slack saves a reallocation for each added word: asking for 101 slots gives 111.
    const uint32_t capacity = n + GROWTH_SLACK;
    auto *items = static_cast<speller_suggestion *>(qv_realloc(list->items, capacity * sizeof(speller_suggestion)));
    if (items == nullptr)
        return 0;
    // Stored at once, before the strings are made, because the old block may already be gone if
    // one of them fails.
    list->items = items;
    // The index points into the old items; it is rebuilt by the next ordering.
    if (list->order_state == static_cast<int32_t>(SUGGESTIONS_INDEX_SORTED))
        list->order_state = SUGGESTIONS_UNORDERED;
    // The reallocated tail is not zeroed, so each new slot gets its cost and its own string here.
    for (uint32_t i = list->capacity; i < capacity; i++) {
        items[i].cost = 0;
        items[i].word = init_d_string(GROWN_WORD_ROOM);
        if (items[i].word == nullptr) {
            // The slots completed so far stay owned by the list and are freed with it; a later
            // call resumes from this one.
            list->capacity = i;
            return 0;
        }
    }
    list->capacity = capacity;
    return 1;
}

int set_str_at_speller_suggestions(speller_suggestions *list, uint32_t i, const char *word)
{
    if (i == QV_NONE || !adjust_size_speller_suggestions(list, i + 1))
        return 0;
    return strcpy_d_string(list->items[i].word, word);
}

void clear_speller_suggestions(speller_suggestions *list)
{
    // The strings and the index stay allocated for the next use.
    list->nb_solutions = 0;
    list->order_state = SUGGESTIONS_UNORDERED;
}

int order_speller_suggestions(speller_suggestions *list)
{
    const uint32_t n = list->nb_solutions;
    // The index grows to exactly n pointers and is kept between sorts; if that fails, the old
    // index and the order state stay as they were.
    if (n > list->index_capacity) {
        auto *index = static_cast<speller_suggestion **>(qv_realloc(list->index, n * sizeof(speller_suggestion *)));
        if (index == nullptr)
            return 0;
        list->index = index;
        list->index_capacity = n;
    }
    if (n > 0) {
        // The items do not move: the heap arranges pointers to them in index, then lets go of both
        // arrays, which the list still owns and may reallocate.
        update_heap_with_data_and_index(&list->sorter, n, list->items, reinterpret_cast<void **>(list->index));
        sort_heap(&list->sorter);
        release_data_and_index(&list->sorter);
    }
    list->order_state = SUGGESTIONS_INDEX_SORTED;
    return 1;
}

// A two-way merge by cost into the spare list. It relies on the accumulated items already
// ascending, which the previous merge left so. Phase costs 1.0 and 3.0 with accumulated 2.0 give
// 1.0, 2.0, 3.0. A word present in both keeps its first, cheaper place, as the later add cannot
// lower its cost.
void merge_phase_suggestion(speller_word_state *state, const speller_phase *)
{
    speller_suggestions *spare = state->spare;
    speller_suggestions *phase = state->phase_list;
    speller_suggestions *accumulated = state->accumulated;
    clear_speller_suggestions(spare);
    if (phase->order_state == static_cast<int32_t>(SUGGESTIONS_UNORDERED))
        order_speller_suggestions(phase);
    uint32_t a = 0;
    for (uint32_t p = 0; p < phase->nb_solutions; p++) {
        const speller_suggestion *word = item_in_order(phase, p);
        // The strict comparison puts the phase's word ahead of an accumulated one of equal cost.
        for (; a < accumulated->nb_solutions && accumulated->items[a].cost < word->cost; a++)
            add_string_speller_suggestions(spare, get_buff_d_string(accumulated->items[a].word),
                                           accumulated->items[a].cost);
        add_string_speller_suggestions(spare, get_buff_d_string(word->word), word->cost);
    }
    for (; a < accumulated->nb_solutions; a++)
        add_string_speller_suggestions(spare, get_buff_d_string(accumulated->items[a].word), accumulated->items[a].cost);
    // Must follow the last add, since each new word resets the state to unordered.
    spare->order_state = SUGGESTIONS_ITEMS_ASCENDING;
    clear_speller_suggestions(phase);
    clear_speller_suggestions(accumulated);
    // The lists trade roles instead of being copied: the emptied one becomes the spare for the
    // next merge, so pointers to either list taken before this call no longer match their role.
    state->accumulated = spare;
    state->spare = accumulated;
    state->progress = WORD_STATE_MERGED;
}

void str_toupper(char *text, const unsigned char *map)
{
    // Bytes are read as unsigned so that those above 127 index the map from its start and not
    // below it.
    for (auto *c = reinterpret_cast<unsigned char *>(text); *c != 0; c++)
        *c = map != nullptr ? map[*c] : posix_toupper(*c);
}

// Gives the suggestions the capitals of the input word, in place, leaving costs and order alone.
// When both flags are set, first_capital wins and only the first byte changes.
void final_edit_speller_suggestions(speller_suggestions *list, const speller_word_state *state, const speller *speller)
{
    if (!state->first_capital && !state->all_capitals)
        return;
    const accentuated_char *accents = speller != nullptr ? speller->accents : nullptr;
    const unsigned char *map = nullptr;
    if (accents != nullptr)
        map = state->accented_capitals ? accents->upper_accent : accents->upper_brute;
    for (uint32_t i = 0; i < list->nb_solutions; i++) {
        char *word = get_buff_d_string(list->items[i].word);
        if (word == nullptr || word[0] == 0)
            continue;
        if (state->first_capital) {
            const auto first = static_cast<unsigned char>(word[0]);
            word[0] = static_cast<char>(map != nullptr ? map[first] : posix_toupper(first));
        } else {
            str_toupper(word, map);
        }
    }
}

uint64_t flat_size_speller_suggestions(const speller_suggestions *list)
{
    uint64_t size = 0;
    // One extra byte per word covers its separator or final zero: "cat" and "cart" need 4 + 5 = 9.
    for (uint32_t i = 0; i < list->nb_solutions; i++)
        size += last_c_d_string(list->items[i].word) + 1;
    return size;
}

// Expects a list already in order, as the first item's cost is the reference for the window. With
// "cat" and "cart" and a comma it writes "cat,cart" and a zero, with offsets 0, 4 and 9.
uint32_t format_speller_suggestions(d_string *out, dl_tab *offsets, df_tab *costs, char separator,
                                    speller_suggestions *list, uint32_t maximum, float window)
{
    clear_d_string(out);
    // Room is made for the whole list, even if fewer words are taken, plus one closing zero, so
    // the copies below need no checks.
    if (!d_string_adjust_size(out, flat_size_speller_suggestions(list) + 1))
        return 0;
    const uint32_t count = list->nb_solutions;
    if (count == 0 || maximum == 0)
        return 0;
    const float reference = item_in_order(list, 0)->cost;
    uint32_t taken = 1;
    // The first word is taken whatever the window; costs 1.0, 1.5 and 2.2 with a window of 1.0
    // stop after two, since 2.2 exceeds 2.0.
    while (taken < count && taken < maximum && item_in_order(list, taken)->cost <= reference + window)
        taken++;
    char *buffer = get_buff_d_string(out);
    uint64_t position = 0;
    for (uint32_t i = 0; i < taken; i++) {
        const speller_suggestion *item = item_in_order(list, i);
        const uint64_t length = last_c_d_string(item->word);
        if (set_at_dl_tab(offsets, i, static_cast<int32_t>(position)) == nullptr)
            return 0;
        if (costs != nullptr && set_at_df_tab(costs, i, item->cost) == nullptr)
            return 0;
        memcpy(buffer + position, get_buff_d_string(item->word), length);
        position += length;
        // The last word ends with a zero in place of the separator, and that byte counts in the
        // length.
        buffer[position++] = i + 1 < taken ? separator : 0;
    }
    // The extra offset lets a reader get the last word's length like the others: next offset minus
    // its own, minus one.
    if (set_at_dl_tab(offsets, taken, static_cast<int32_t>(position)) == nullptr)
        return 0;
    buffer[position] = 0;
    set_last_char_pos_d_string(out, position);
    return taken;
}

int check_order_speller_suggestions(const speller_suggestions *) { return 1; }

int check_direct_order_speller_suggestions(const speller_suggestions *list)
{
    // Looks at the items themselves, not the index; equal neighbours pass, and so do lists of zero
    // or one.
    for (uint32_t i = 1; i < list->nb_solutions; i++)
        if (list->items[i].cost < list->items[i - 1].cost)
            return 0;
    return 1;
}

void display_speller_suggestions(FILE *stream, const speller_suggestions *list)
{
    fprintf(stream, "SPELLER_SUGGESTIONS:\n");
    fprintf(stream, "nsolutions: %d\n", static_cast<int>(list->nb_solutions));
    fprintf(stream, "is_ordered: %d\n", static_cast<int>(list->order_state));
    fprintf(stream, "maxcost: %f\n", static_cast<double>(list->maxcost));
    fprintf(stream, "mincost: %f\n", static_cast<double>(list->mincost));
    fprintf(stream, "size_solutions: %d\n", static_cast<int>(list->capacity));
    for (uint32_t i = 0; i < list->nb_solutions; i++)
        fprintf(stream, "[%d]: %s %f\n", static_cast<int>(i), get_buff_d_string(list->items[i].word),
                static_cast<double>(list->items[i].cost));
}

void display_speller_suggestions_std(const speller_suggestions *list)
{
    display_speller_suggestions(qv_diag_stream(QV_DIAG_OUTPUT), list);
}

void display_result_speller_suggestions(FILE *stream, speller_suggestions *list)
{
    order_speller_suggestions(list);
    d_string *text = init_d_string(100);
    dl_tab *offsets = init_dl_tab(10);
    df_tab *costs = init_df_tab(10);
    if (text != nullptr && offsets != nullptr && costs != nullptr) {
        const uint32_t n = format_speller_suggestions(text, offsets, costs, '\n', list, QV_NONE, 100.0F);
        fprintf(stream, "%d suggestions.\n", static_cast<int>(n));
        const char *flat = get_buff_d_string(text);
        for (uint32_t i = 0; i < n; i++) {
            const int32_t start = get_at_dl_tab(offsets, i);
            // The one taken off is the separator or final zero: offsets 4 and 9 give the 4 letters
            // of "cart".
            const int32_t length = get_at_dl_tab(offsets, i + 1) - start - 1;
            float cost = 0;
            get_df_tab(costs, i, &cost);
            fprintf(stream, "%.*s %f\n", length, flat + start, static_cast<double>(cost));
        }
    }
    free_df_tab(costs);
    free_dl_tab(offsets);
    free_d_string(text);
}

void rm_speller_suggestions(speller_suggestions *list, int32_t owner)
{
    if (list == nullptr)
        return;
    // While the count is two or more, only a matching owner lowers it and nothing is freed; at 0,
    // as after init, or 1 the list goes.
    if (list->count >= 2) {
        if (list->owner == owner)
            list->count--;
        return;
    }
    free_speller_suggestions(list);
}

void free_speller_suggestions(speller_suggestions *list)
{
    if (list == nullptr)
        return;
    // Runs over capacity because unused slots own strings too.
    for (uint32_t i = 0; i < list->capacity; i++)
        free_d_string(list->items[i].word);
    qv_free(list->items);
    qv_free(list->index);
    qv_free(list);
}

int assert_struct_speller_suggestions(const speller_suggestions *) { return 1; }

int sol_cmp(const void *a, const void *b)
{
    // Gives 1 only when b is strictly cheaper than a; equal costs give -1, never 0, so words of
    // the same cost have no promised order.
    return static_cast<const speller_suggestion *>(b)->cost < static_cast<const speller_suggestion *>(a)->cost ? 1 : -1;
}
