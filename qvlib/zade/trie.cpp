// Trie: cells and values in two dl_tab, which read 0 past their end, so a lookup never
// needs to check a row's presence. Integers are walked lowest byte first.
#include "zade/trie.h"

#include "qvmemd/mem.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"

namespace {

// Node ids times 256 must stay inside the table's 32-bit index.
constexpr uint32_t MAX_NODES = UINT32_MAX / TRIE_ROW - 1;

uint32_t step(const trie *t, uint32_t node, unsigned byte)
{
    return static_cast<uint32_t>(get_at_dl_tab(t->cells, node * TRIE_ROW + byte));
}

// The node reached from node by byte, created when missing; 0 when it could not be.
uint32_t step_or_add(trie *t, uint32_t node, unsigned byte)
{
    uint32_t next = step(t, node, byte);
    if (next != 0)
        return next;
    if (t->node_count >= MAX_NODES)
        return 0;
    next = t->node_count + 1;
    if (dl_tab_adjust_size(t->cells, (next + 1) * TRIE_ROW) == 0 ||
        set_at_dl_tab(t->cells, node * TRIE_ROW + byte, static_cast<int32_t>(next)) == nullptr)
        return 0;
    t->node_count = next;
    return next;
}

// Walks the four bytes of value from node; 0 when a byte has no cell (the root is never
// reached by a step, so 0 means none).
uint32_t step_integer(const trie *t, uint32_t node, int32_t value)
{
    auto bits = static_cast<uint32_t>(value);
    for (int k = 0; k < 4; k++) {
        node = step(t, node, (bits >> (8 * k)) & 0xFF);
        if (node == 0)
            return 0;
    }
    return node;
}

uint32_t finish_path(trie *t, uint32_t node)
{
    if (set_at_dl_tab(t->values, node, static_cast<int32_t>(t->path_count + 1)) == nullptr)
        return 0;
    return ++t->path_count;
}

uint32_t value_at(const trie *t, uint32_t node)
{
    return static_cast<uint32_t>(get_at_dl_tab(t->values, node));
}

uint32_t longest_match(uint32_t *starts, uint32_t *ends, uint32_t *types, const trie *t, const int32_t *integers,
                       uint32_t count)
{
    uint32_t c = 0, node = 0, i = 0;
    bool pending = false;
    if (count == 0)
        return 0;
    starts[0] = 0;
    for (;;) {
        uint32_t next = 0;
        if (i < count)
            next = step_integer(t, node, integers[i]);
        else if (node == 0)
            break;
        if (next == 0) {
            // Restart right after the match (or after the failed walk's start): integers read
            // while looking further may begin the next stored path.
            if (pending) {
                i = ends[c] + 1;
                c++;
            } else {
                i = starts[c] + 1;
            }
            if (c < count)
                starts[c] = i;
            node = 0;
            pending = false;
            continue;
        }
        node = next;
        i++;
        if (uint32_t value = value_at(t, node); value != 0) {
            ends[c] = i - 1;
            if (types != nullptr)
                types[c] = value;
            pending = true;
        }
    }
    return c + (pending ? 1 : 0);
}

}  // namespace

trie *init_trie(uint32_t n)
{
    auto *t = static_cast<trie *>(qv_alloc0(sizeof(trie)));
    if (t == nullptr)
        return nullptr;
    n = n < MAX_NODES ? n : MAX_NODES;
    t->cells = init_dl_tab(n * TRIE_ROW + TRIE_ROW);
    t->values = init_dl_tab(n);
    if (t->cells == nullptr || t->values == nullptr) {
        rm_trie(t, 0);
        return nullptr;
    }
    return t;
}

void clear_trie(trie *t)
{
    clear_dl_tab(t->cells);
    clear_dl_tab(t->values);
    t->node_count = 0;
    t->path_count = 0;
}

void rm_trie(trie *t, int32_t)
{
    if (t == nullptr)
        return;
    free_dl_tab(t->cells);
    free_dl_tab(t->values);
    qv_free(t);
}

uint32_t add_path_trie(trie *t, const char *text)
{
    uint32_t node = 0;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p != 0; p++)
        if ((node = step_or_add(t, node, *p)) == 0)
            return 0;
    return finish_path(t, node);
}

uint32_t add_long_path_trie(trie *t, const int32_t *integers, uint32_t n)
{
    uint32_t node = 0;
    for (uint32_t i = 0; i < n; i++) {
        auto bits = static_cast<uint32_t>(integers[i]);
        for (int k = 0; k < 4; k++)
            if ((node = step_or_add(t, node, (bits >> (8 * k)) & 0xFF)) == 0)
                return 0;
    }
    return finish_path(t, node);
}

uint32_t lookup_trie(const trie *t, const char *text)
{
    uint32_t node = 0;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p != 0; p++)
        if ((node = step(t, node, *p)) == 0)
            return QV_NONE;
    return value_at(t, node);
}

uint32_t lookup_long_trie(const trie *t, const int32_t *integers, uint32_t n)
{
    uint32_t node = 0;
    for (uint32_t i = 0; i < n; i++)
        if ((node = step_integer(t, node, integers[i])) == 0)
            return QV_NONE;
    return value_at(t, node);
}

uint32_t prefix_lookup_trie(const trie *t, const char *text)
{
    uint32_t node = 0;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p != 0; p++) {
        if (uint32_t value = value_at(t, node); value != 0)
            return value;
        if ((node = step(t, node, *p)) == 0)
            return 0;
    }
    return value_at(t, node);
}

uint32_t next_longest_match_long_trie(uint32_t *start, uint32_t *end, const trie *t, const int32_t *integers,
                                      uint32_t count)
{
    uint32_t node = 0, i = 0, match = QV_NONE;
    *start = 0;
    for (;;) {
        uint32_t next = 0;
        if (i < count)
            next = step_integer(t, node, integers[i]);
        else if (node == 0 || match != QV_NONE)
            break;
        if (next == 0) {
            if (match != QV_NONE)
                return match;
            // The walk from *start failed: the next start is one place on, not where it failed.
            i = ++*start;
            node = 0;
            continue;
        }
        node = next;
        i++;
        if (uint32_t value = value_at(t, node); value != 0) {
            *end = i - 1;
            match = value;
        }
    }
    return match;
}

uint32_t longest_match_long_trie(uint32_t *starts, uint32_t *ends, const trie *t, const int32_t *integers,
                                 uint32_t count)
{
    return longest_match(starts, ends, nullptr, t, integers, count);
}

uint32_t longest_match_with_type_long_trie(uint32_t *starts, uint32_t *ends, uint32_t *types, const trie *t,
                                           const int32_t *integers, uint32_t count)
{
    return longest_match(starts, ends, types, t, integers, count);
}
