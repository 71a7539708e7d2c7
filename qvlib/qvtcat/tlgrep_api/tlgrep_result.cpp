// tlgrep_result: the linguistic grep result, its parse trees, getters and printers, and the
// conversion of a delegated text-analysis result.
#include "qvtcat/tlgrep_api/tlgrep_result.h"

#include <cstring>

#include "qvmemd/mem.h"
#include "qvmrph/mrph_engine.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "qvtag/bup_rtn/tag_engine.h"
#include "qvtcat/tlgrep_api/tlgrep_data.h"
#include "qvtcat/tx/tx_data.h"
#include "qvtcat/tx/tx_result.h"
#include "zade/keyed_heaps.h"

namespace {

constexpr uint32_t TEXT_ROOM = 10000;    // texts, analyses and their offset tables
constexpr uint32_t SPAN_ROOM = 1000;     // span and index tables
constexpr uint32_t TREE_ROOM = 100;      // trees of a set
constexpr uint32_t HEAP_ROOM = 1000;     // entries of the ordering heap
// The array form matters: sizeof(kRoot) - 1 gives the name's length, 4, which a pointer would not.
constexpr const char kRoot[] = "ROOT";

// Gate of the span, text and character-type getters. The sign of nb_matches is tested before the
// cast, since a negative count would turn into a huge bound. With 3 matches, indexes 0 to 2 pass
// and 3 is refused.
bool has_match(const tlgrep_result *result, uint32_t index)
{
    return result != nullptr && result->nb_matches > 0 && index < static_cast<uint32_t>(result->nb_matches);
}

// The NUL-ended entry at the offset recorded for index, or null when the offset lies outside
// what the strings hold (an entry the call did not record).
const char *entry_at(const dl_tab *offsets, const d_string *strings, uint32_t index)
{
    const int32_t at = get_at_dl_tab(offsets, index);
    // The tables of offsets are not emptied by clear_tlgrep_result, only the strings are, so an
    // offset has to be held against the bytes now in use. With 10 bytes held, offset 9 passes and
    // 10 is refused; with none held even 0 is refused.
    if (at < 0 || static_cast<uint64_t>(at) >= last_c_d_string(strings))
        return nullptr;
    return get_buff_d_string(strings) + at;
}

// Common body of the three text getters, which differ only in the pair of offset table and strings
// they pass. The two must belong together, as an offset means nothing in another buffer.
int copy_entry(d_string *out, const dl_tab *offsets, const d_string *strings, uint32_t index,
               const tlgrep_result *result)
{
    if (out == nullptr || !has_match(result, index))
        return 0;
    const char *text = entry_at(offsets, strings, index);
    return text != nullptr && strcpy_d_string(out, text) == 1 ? 1 : 0;
}

// Checks both the tree index and the node number, so callers may read the node's rows without
// further tests. The index is held against nb_trees, the trees made so far, and not against
// nb_matches: clear_tlgrep_result leaves the trees in place for reuse.
const tlgrep_tree *tree_of(const tlgrep_result *result, uint32_t index, uint32_t node)
{
    if (result == nullptr || result->trees == nullptr || index >= static_cast<uint32_t>(result->trees->nb_trees))
        return nullptr;
    const auto *tree = static_cast<const tlgrep_tree *>(get_at_dp_tab(result->trees->trees, index));
    // A slot below nb_trees can be empty, because get_tree_tlgrep_tree_set may be asked for index
    // 5 first and then raises nb_trees to 6.
    if (tree == nullptr || node >= static_cast<uint32_t>(tree->nb_nodes))
        return nullptr;
    return tree;
}

}  // namespace

// ---------------------------------------------------------------- results

tlgrep_result *init_tlgrep_result()
{
    // The zeroed record matters: owner and ref_count start at 0, which lets the failure path below
    // release it with owner 0, and order_heap stays null until a delegated result needs sorting.
    auto *r = static_cast<tlgrep_result *>(qv_alloc0(sizeof(tlgrep_result)));
    if (r == nullptr)
        return nullptr;
    r->string_offsets = init_dl_tab(TEXT_ROOM);
    r->strings = init_d_string(TEXT_ROOM);
    r->analysis_offsets = init_dl_tab(TEXT_ROOM);
    r->analyses = init_d_string(TEXT_ROOM);
    r->full_analysis_offsets = init_dl_tab(TEXT_ROOM);
    r->full_analyses = init_d_string(TEXT_ROOM);
    r->word_spans = init_dl_tab(SPAN_ROOM);
    r->char_spans = init_dl_tab(SPAN_ROOM);
    r->trees = init_tlgrep_tree_set();
    r->tx_result = init_tx_result();
    r->tx_indexes = init_dl_tab(SPAN_ROOM);
    if (r->string_offsets == nullptr || r->strings == nullptr || r->analysis_offsets == nullptr ||
        r->analyses == nullptr || r->full_analysis_offsets == nullptr || r->full_analyses == nullptr ||
        r->word_spans == nullptr || r->char_spans == nullptr || r->trees == nullptr || r->tx_result == nullptr ||
        r->tx_indexes == nullptr) {
        // One release path serves whichever allocation failed, so a table added to the record
        // needs a line here in the test and another in rm_tlgrep_result.
        rm_tlgrep_result(r, 0);
        return nullptr;
    }
    return r;
}

void rm_tlgrep_result(tlgrep_result *result, int32_t owner)
{
    if (result == nullptr || result->owner != owner)
        return;
    // Counts 0 and 1 both mean a single use. From a count of 3, two calls lower it to 1 and the
    // third frees everything.
    if (result->ref_count >= 2) {
        result->ref_count--;
        return;
    }
    free_dl_tab(result->string_offsets);
    free_d_string(result->strings);
    free_dl_tab(result->analysis_offsets);
    free_d_string(result->analyses);
    free_dl_tab(result->full_analysis_offsets);
    free_d_string(result->full_analyses);
    free_dl_tab(result->word_spans);
    free_dl_tab(result->char_spans);
    // Parts the result made for itself go back with their own owner tag.
    release_own_part_tx(result->trees, rm_tlgrep_tree_set);
    release_own_part_tx(result->tx_result, rm_tx_result);
    release_own_part_tx(result->order_heap, rm_long_info_heap);
    free_dl_tab(result->tx_indexes);
    // The record goes last, as the calls above still read their pointers from it.
    qv_free(result);
}

// Setting nb_matches to 0 is what makes the old spans and offsets unreachable through the getters;
// those tables keep their values until the next call overwrites them. The trees and the ordering
// heap are not touched here either: the heap is emptied just before it is filled.
void clear_tlgrep_result(tlgrep_result *result)
{
    if (result == nullptr)
        return;
    result->nb_matches = 0;
    result->strings_size = 0;
    clear_d_string(result->strings);
    clear_d_string(result->analyses);
    clear_d_string(result->full_analyses);
    clear_tx_result(result->tx_result);
}

int32_t get_nb_matches_tlgrep_result(const tlgrep_result *result)
{
    return result != nullptr ? result->nb_matches : 0;
}

int32_t get_word_start_tlgrep_result(uint32_t index, const tlgrep_result *result)
{
    // Both span tables hold two slots per match, the start at 2 * index and the end right after
    // it, so match 3 uses slots 6 and 7.
    return has_match(result, index) ? get_at_dl_tab(result->word_spans, 2 * index) : static_cast<int32_t>(QV_NONE);
}

int32_t get_word_end_tlgrep_result(uint32_t index, const tlgrep_result *result)
{
    // This end is exclusive, so end minus start is the number of words: a match on words 4 to 6
    // gives 4 and 7.
    return has_match(result, index) ? get_at_dl_tab(result->word_spans, 2 * index + 1)
                                    : static_cast<int32_t>(QV_NONE);
}

int32_t get_char_start_tlgrep_result(uint32_t index, const tlgrep_result *result)
{
    return has_match(result, index) ? get_at_dl_tab(result->char_spans, 2 * index) : static_cast<int32_t>(QV_NONE);
}

int32_t get_char_end_tlgrep_result(uint32_t index, const tlgrep_result *result)
{
    // Unlike the word end, this one is inclusive: a match on bytes 10 to 14 gives 14, and its
    // length is end minus start plus 1.
    return has_match(result, index) ? get_at_dl_tab(result->char_spans, 2 * index + 1)
                                    : static_cast<int32_t>(QV_NONE);
}

int get_match_string_tlgrep_result(d_string *out, uint32_t index, const tlgrep_result *result)
{
    // The null test has to stand here although has_match repeats it, because the arguments already
    // read the tables through result.
    return result != nullptr ? copy_entry(out, result->string_offsets, result->strings, index, result) : 0;
}

int get_string_analysis_tlgrep_result(d_string *out, uint32_t index, const tlgrep_result *result)
{
    return result != nullptr ? copy_entry(out, result->analysis_offsets, result->analyses, index, result) : 0;
}

int get_string_fullanalysis_tlgrep_result(d_string *out, uint32_t index, const tlgrep_result *result)
{
    return result != nullptr ? copy_entry(out, result->full_analysis_offsets, result->full_analyses, index, result)
                             : 0;
}

// Follows a chain of tables: match index to text-analysis index, to the start of that match's
// pattern list, to the first pattern id, to its name. Every link is checked before it is used, and
// a break anywhere gives 'X'.
char get_match_chartype_tlgrep_result(const tlgrep_result *result, const tlgrep_data *data, uint32_t index)
{
    if (data == nullptr || data->tx_data == nullptr || !has_match(result, index))
        return 'X';
    const tx_result *tx = result->tx_result;
    // The stored numbers are signed. Cast to unsigned, a negative one becomes very large and fails
    // the same upper-bound test as an index that is too high.
    const auto k = static_cast<uint32_t>(get_at_dl_tab(result->tx_indexes, index));
    if (k >= tx->nb_matches)
        return 'X';
    const auto start = static_cast<uint32_t>(get_at_dl_tab(tx->pattern_list_starts, k));
    if (start == TX_NO_PATTERN || start >= static_cast<uint32_t>(tx->pattern_lists_size))
        return 'X';
    const auto id = static_cast<uint32_t>(get_at_dl_tab(tx->pattern_lists, start));
    // The end mark in first place means an empty list, so there is no id to look up.
    if (id == TX_LIST_END || id >= data->tx_data->nb_patterns)
        return 'X';
    const char *name = get_pattern_name_from_id_tx_data(id, data->tx_data);
    return name != nullptr && name[0] != 0 ? name[0] : 'X';
}

// Reads the tables directly instead of going through the getters, since the loop already stays
// below nb_matches. Each part of a line depends on its own flag in context, and a text that was
// not recorded prints as empty.
void display_tlgrep_result(FILE *out, const tlgrep_result *result, const tlgrep_context *context,
                           const tlgrep_data *data, tlgrep_engine *engine)
{
    if (out == nullptr || result == nullptr || context == nullptr)
        return;
    if (context->show_result_nb != 0)
        fprintf(out, "RESULT: %d matches.\n", result->nb_matches);
    const bool wrapped = data != nullptr && data->tx_data != nullptr;
    // The pattern names' scratch comes from the engine's pool when there is one.
    mrph_engine *pool = engine != nullptr && engine->tag_engine != nullptr ? engine->tag_engine->mrph_engine : nullptr;
    // Stays null when no names will be printed or the scratch could not be had; the loop then
    // prints a blank as the kind.
    d_string *names = nullptr;
    if (wrapped && context->show_string != 0)
        names = pool != nullptr ? get_ds_mrph_engine(pool) : init_d_string(32);
    for (uint32_t k = 0; k < static_cast<uint32_t>(result->nb_matches); k++) {
        if (context->show_range != 0)
            fprintf(out, "[%d(%d)-%d(%d)] ", get_at_dl_tab(result->word_spans, 2 * k),
                    get_at_dl_tab(result->char_spans, 2 * k), get_at_dl_tab(result->word_spans, 2 * k + 1),
                    get_at_dl_tab(result->char_spans, 2 * k + 1));
        if (context->show_string != 0) {
            const char *text = entry_at(result->string_offsets, result->strings, k);
            if (wrapped) {
                // A match without a pattern name shows a blank here, whereas
                // get_match_chartype_tlgrep_result answers 'X' for it.
                char kind = ' ';
                const auto i = static_cast<uint32_t>(get_at_dl_tab(result->tx_indexes, k));
                if (names != nullptr && i < result->tx_result->nb_matches &&
                    get_pattern_names_tx_result(names, i, result->tx_result, data->tx_data) > 0)
                    kind = get_buff_d_string(names)[0];
                fprintf(out, "%c/%s/ ", kind, text != nullptr ? text : "");
            } else {
                fprintf(out, "/%s/ ", text != nullptr ? text : "");
            }
        }
        if (context->show_analysis != 0) {
            const char *text = entry_at(result->analysis_offsets, result->analyses, k);
            fprintf(out, "ANALYSIS={%s}, ", text != nullptr ? text : "");
        }
        if (context->show_full_analysis != 0) {
            const char *text = entry_at(result->full_analysis_offsets, result->full_analyses, k);
            fprintf(out, "FULL_ANALYSIS={%s}", text != nullptr ? text : "");
        }
        fputc('\n', out);
    }
    // The scratch must go back where it came from: to the pool if the engine lent it, otherwise it
    // is freed as this function's own.
    if (names != nullptr && pool != nullptr)
        release_ds_mrph_engine(pool, names);
    else
        free_d_string(names);
}

// Copies the texts as one block and then fills the per-match tables in order of first word. Only
// the tables are reordered, not the texts. Analyses and trees are not filled. When memory runs
// out, nb_matches is lowered so that it covers only matches whose rows are complete.
void tx_result_to_tlgrep_result(tlgrep_result *result, const tx_result *tx)
{
    if (result == nullptr || tx == nullptr)
        return;
    result->nb_matches = static_cast<int32_t>(tx->nb_matches);
    if (tx->nb_matches == 0)
        return;
    result->strings_size = tx->strings_size;
    // Because the whole buffer is copied from its first byte, the offsets of the text-analysis
    // result stay valid in the copy and can be taken over unchanged.
    if (memcpy_d_string(result->strings, get_buff_d_string(tx->strings), static_cast<uint64_t>(tx->strings_size)) !=
        1) {
        result->nb_matches = 0;
        return;
    }
    // The spans of the text-analysis matches come along (last word inclusive there, the
    // word after it here), so that delegated results read like the others.
    auto place = [&](uint32_t k, uint32_t i) {
        // Writes row k of this result from match i of the other one. The chain stops at the first
        // table that cannot grow, and a false answer means row k is incomplete and must not be
        // counted.
        return set_at_dl_tab(result->tx_indexes, k, static_cast<int32_t>(i)) != nullptr &&
               set_at_dl_tab(result->string_offsets, k, get_at_dl_tab(tx->string_offsets, i)) != nullptr &&
               set_at_dl_tab(result->word_spans, 2 * k, get_word_start_tx_result(i, tx)) != nullptr &&
               set_at_dl_tab(result->word_spans, 2 * k + 1, get_word_end_tx_result(i, tx) + 1) != nullptr &&
               set_at_dl_tab(result->char_spans, 2 * k, get_char_start_tx_result(i, tx)) != nullptr &&
               set_at_dl_tab(result->char_spans, 2 * k + 1, get_char_end_tx_result(i, tx)) != nullptr;
    };
    // A single match needs no sorting, so the heap is neither made nor touched.
    if (tx->nb_matches == 1) {
        if (!place(0, 0))
            result->nb_matches = 0;
        return;
    }
    // The heap is kept in the result for later calls and released with it.
    if (result->order_heap == nullptr && (result->order_heap = init_min_long_info_heap(HEAP_ROOM)) == nullptr) {
        result->nb_matches = 0;
        return;
    }
    // An earlier call that stopped during the pushes leaves entries behind, which would otherwise
    // be mixed into this order.
    clear_long_info_heap(result->order_heap);
    for (uint32_t i = 0; i < tx->nb_matches; i++) {
        // The key is the match's first word and the value its index in tx. No row has been placed
        // yet, so a failed push leaves nothing to keep and the count drops to 0.
        if (push_long_info_heap(result->order_heap, static_cast<uint32_t>(get_word_start_tx_result(i, tx)),
                                static_cast<int32_t>(i)) == 0) {
            result->nb_matches = 0;
            return;
        }
    }
    uint32_t k = 0;
    int32_t i = 0;
    // The smallest first word comes out first. For first words 7, 2 and 5, the pops give i = 1, 2,
    // 0, so tx_indexes becomes 1, 2, 0 and the rows start at words 2, 5 and 7.
    while (pop_long_info_heap(result->order_heap, &i) != QV_NONE) {
        if (!place(k, static_cast<uint32_t>(i))) {
            // Rows 0 to k - 1 are complete and already in order, so they are kept as a shorter
            // result.
            result->nb_matches = static_cast<int32_t>(k);
            clear_long_info_heap(result->order_heap);
            return;
        }
        k++;
    }
}

// ---------------------------------------------------------------- trees

tlgrep_tree_set *init_tlgrep_tree_set()
{
    auto *set = static_cast<tlgrep_tree_set *>(qv_alloc0(sizeof(tlgrep_tree_set)));
    if (set == nullptr)
        return nullptr;
    set->trees = init_dp_tab(TREE_ROOM);
    if (set->trees == nullptr) {
        qv_free(set);
        return nullptr;
    }
    return set;
}

// Each tree is released with its own owner tag, so the owner test in rm_tlgrep_tree passes. A tree
// that someone else still uses only loses one use and outlives the set.
void rm_tlgrep_tree_set(tlgrep_tree_set *set, int32_t owner)
{
    if (set == nullptr || set->owner != owner)
        return;
    if (set->ref_count >= 2) {
        set->ref_count--;
        return;
    }
    for (uint32_t k = 0; k < static_cast<uint32_t>(set->nb_trees); k++) {
        auto *tree = static_cast<tlgrep_tree *>(get_at_dp_tab(set->trees, k));
        if (tree != nullptr)
            rm_tlgrep_tree(tree, tree->owner);
    }
    free_dp_tab(set->trees);
    qv_free(set);
}

// An existing tree comes back with the nodes it had; the caller empties it with reset_tlgrep_tree
// before building a new one. The set keeps ownership of the tree returned.
tlgrep_tree *get_tree_tlgrep_tree_set(tlgrep_tree_set *set, uint32_t index)
{
    if (set == nullptr || index >= QV_NONE)
        return nullptr;
    auto *tree = static_cast<tlgrep_tree *>(get_at_dp_tab(set->trees, index));
    if (tree == nullptr) {
        tree = init_tlgrep_tree();
        if (tree == nullptr)
            return nullptr;
        // Until it is stored, the new tree belongs to nobody else, so a failed store has to
        // release it here.
        if (call_set_at_dp_tab(set->trees, index, tree) == nullptr) {
            rm_tlgrep_tree(tree, 0);
            return nullptr;
        }
    }
    // The count only rises, and it rises after the tree is in its slot, so the release loop
    // reaches every stored tree.
    if (static_cast<uint32_t>(set->nb_trees) < index + 1)
        set->nb_trees = static_cast<int32_t>(index + 1);
    return tree;
}

tlgrep_tree *init_tlgrep_tree()
{
    auto *tree = static_cast<tlgrep_tree *>(qv_alloc0(sizeof(tlgrep_tree)));
    if (tree == nullptr)
        return nullptr;
    tree->leaf_flags = init_d_string(16);
    tree->name_offsets = init_dl_tab(16);
    tree->names = init_d_string(64);
    tree->nb_children = init_dl_tab(16);
    tree->first_child = init_dl_tab(16);
    tree->children = init_dl_tab(16);
    // The reset must stay last in this test: it adds the ROOT node, which writes to the tables
    // checked before it.
    if (tree->leaf_flags == nullptr || tree->name_offsets == nullptr || tree->names == nullptr ||
        tree->nb_children == nullptr || tree->first_child == nullptr || tree->children == nullptr ||
        reset_tlgrep_tree(tree) != 1) {
        rm_tlgrep_tree(tree, 0);
        return nullptr;
    }
    return tree;
}

void rm_tlgrep_tree(tlgrep_tree *tree, int32_t owner)
{
    if (tree == nullptr || tree->owner != owner)
        return;
    if (tree->ref_count >= 2) {
        tree->ref_count--;
        return;
    }
    free_d_string(tree->leaf_flags);
    free_dl_tab(tree->name_offsets);
    free_d_string(tree->names);
    free_dl_tab(tree->nb_children);
    free_dl_tab(tree->first_child);
    free_dl_tab(tree->children);
    qv_free(tree);
}

// The number tables need no clearing, because add_node_tlgrep_tree rewrites a node's rows as it
// adds the node. Old entries in children are out of reach, since the new ROOT starts with a child
// count of 0.
int reset_tlgrep_tree(tlgrep_tree *tree)
{
    if (tree == nullptr)
        return 0;
    tree->nb_nodes = 0;
    clear_d_string(tree->leaf_flags);
    clear_d_string(tree->names);
    // ROOT has to become node 0, so the index returned is compared with 0; QV_NONE, the failure
    // answer, fails the same test. The NUL is left out of the length because the callee appends
    // its own.
    return add_node_tlgrep_tree(tree, kRoot, sizeof(kRoot) - 1, 0) == 0 ? 1 : 0;
}

// The tree must not be null. The new node starts with no children, and its child count and first
// child are to be filled in by whoever builds the tree.
uint32_t add_node_tlgrep_tree(tlgrep_tree *tree, const char *name, uint64_t length, int leaf)
{
    const auto node = static_cast<uint32_t>(tree->nb_nodes);
    // The name starts where the used bytes end. After ROOT and its NUL that is 5, so a second
    // node's name gets offset 5.
    const uint64_t at = last_c_d_string(tree->names);
    // Offsets are stored as int32_t, so a start beyond INT32_MAX could not be recorded.
    if (at > static_cast<uint64_t>(INT32_MAX) || d_string_add_char(tree->leaf_flags, leaf != 0 ? 1 : 0) == 0 ||
        set_at_dl_tab(tree->name_offsets, node, static_cast<int32_t>(at)) == nullptr ||
        set_at_dl_tab(tree->nb_children, node, 0) == nullptr || set_at_dl_tab(tree->first_child, node, 0) == nullptr ||
        (length > 0 && memcat_d_string(tree->names, name, length) == 0) || d_string_add_char(tree->names, 0) == 0) {
        // Cuts off a name that was written in part, so the next one starts at the same offset.
        set_last_char_pos_d_string(tree->names, at);
        return QV_NONE;
    }
    // Counted only once every row is written, so readers that stop at nb_nodes do not meet a
    // half-made node.
    tree->nb_nodes++;
    return node;
}

void display_tlgrep_tree(FILE *out, const tlgrep_tree *tree)
{
    if (out == nullptr || tree == nullptr)
        return;
    fprintf(out, "TREE: %d nodes.\n", tree->nb_nodes);
    for (uint32_t n = 0; n < static_cast<uint32_t>(tree->nb_nodes); n++) {
        // A node's children lie side by side in one shared table: with first 3 and count 2 they
        // are entries 3 and 4.
        const int32_t count = get_at_dl_tab(tree->nb_children, n);
        const int32_t first = get_at_dl_tab(tree->first_child, n);
        fprintf(out, "node %u [%s] %d children: ", n,
                get_buff_d_string(tree->names) + get_at_dl_tab(tree->name_offsets, n), count);
        for (int32_t c = 0; c < count; c++)
            fprintf(out, " %d", get_at_dl_tab(tree->children, static_cast<uint32_t>(first + c)));
        fputc('\n', out);
    }
}

void display_tlgrep_tree_std(const tlgrep_tree *tree)
{
    // The user's output goes through the diagnostic hook: libraries never write to stdout.
    display_tlgrep_tree(qv_diag_stream(QV_DIAG_OUTPUT), tree);
}

// The out table is written from 0 but not cleared, so entries past the returned number may be left
// from earlier use. If out cannot grow, the return value is the number of children copied so far,
// which cannot be told from a full answer.
uint32_t children_for_node_tlgrep_result(dl_tab *out, uint32_t index, uint32_t node, const tlgrep_result *result)
{
    const tlgrep_tree *tree = tree_of(result, index, node);
    if (out == nullptr || tree == nullptr)
        return 0;
    const auto count = static_cast<uint32_t>(get_at_dl_tab(tree->nb_children, node));
    const auto first = static_cast<uint32_t>(get_at_dl_tab(tree->first_child, node));
    for (uint32_t c = 0; c < count; c++)
        if (set_at_dl_tab(out, c, get_at_dl_tab(tree->children, first + c)) == nullptr)
            return c;
    return count;
}

// Any of the out pointers may be null when the caller does not want that value. The numbers are
// written before the name is copied, so they can be set even when a failed copy makes the answer
// 0.
int get_node_attributes_tlgrep_result(int32_t *leaf, int32_t *unused1, int32_t *unused2, d_string *name,
                                      uint32_t index, uint32_t node, const tlgrep_result *result)
{
    const tlgrep_tree *tree = tree_of(result, index, node);
    if (tree == nullptr)
        return 0;
    if (leaf != nullptr)
        *leaf = static_cast<int32_t>(get_at_d_string(tree->leaf_flags, node));
    if (unused1 != nullptr)
        *unused1 = 0;
    if (unused2 != nullptr)
        *unused2 = 0;
    if (name != nullptr &&
        strcpy_d_string(name, get_buff_d_string(tree->names) + get_at_dl_tab(tree->name_offsets, node)) != 1)
        return 0;
    return 1;
}
