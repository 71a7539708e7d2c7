// mul_l4: record, editing, rho letters and checks.
#include "qvfs/repr/mul_l4.h"

#include <cstring>

#include "qvfs/core/props.h"
#include "qvmemd/mem.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"
#include "zade/callback_heaps.h"
#include "zade/l_list.h"

namespace {

// Builds and edits an automaton whose states each hold a sorted linked list of transitions, with
// per-state tables in ordinary allocations and nodes, cells and rho nodes in one pool. States are
// added first, growing the tables when needed; transitions and rho letters are then attached by
// state number. The pool never moves a node when tables grow or lists are re-sorted, so numeric
// handles derived from a node's place in the pool remain usable until the automaton is cleared.
// The checks at the end walk the same lists and rely on the same letter comparison as insertion
// and sorting.
constexpr uint64_t HANDLE_UNIT = 8;   // pool allocations are 8-aligned

// State and rho tables of capacity entries, states of type 0 with empty lists. Old tables
// are carried over for the first `keep` states; on failure nothing of m changes.
bool make_tables(mul_l4 *m, uint32_t capacity, uint32_t keep)
{
    const uint64_t cap = capacity;
    // The extra byte keeps every request nonzero when capacity or the band count is 0, so an empty
    // automaton does not depend on how a zero-size allocation is answered.
    auto *block = static_cast<mul_l4_state *>(qv_alloc0(cap * sizeof(mul_l4_state) + 1));
    auto **table = static_cast<mul_l4_state **>(qv_alloc(cap * sizeof(mul_l4_state *) + 1));
    auto ***rho = static_cast<l_list ***>(qv_alloc0(static_cast<uint64_t>(m->nb_bands) * sizeof(l_list **) + 1));
    bool ok = block != nullptr && table != nullptr && rho != nullptr;
    for (uint32_t b = 0; ok && b < m->nb_bands; b++) {
        rho[b] = static_cast<l_list **>(qv_alloc0(cap * sizeof(l_list *) + 1));
        ok = rho[b] != nullptr;
    }
    // rho was zeroed, so bands the loop never reached hold null here instead of stray pointers.
    if (!ok) {
        if (rho != nullptr)
            for (uint32_t b = 0; b < m->nb_bands; b++)
                qv_free(rho[b]);
        qv_free(rho);
        qv_free(table);
        qv_free(block);
        return false;
    }
    for (uint32_t s = 0; s < capacity; s++)
        table[s] = &block[s];
    // Copying a record carries over its type and list head, while the nodes stay in the pool. Node
    // pointers therefore survive a growth, but a pointer to a state record, or to its trans field,
    // does not.
    for (uint32_t s = 0; s < keep; s++)
        block[s] = *m->state[s];
    for (uint32_t b = 0; b < m->nb_bands; b++) {
        // On creation m->rho is still null and keep is 0, so the old rows must not be touched.
        if (keep > 0)
            memcpy(rho[b], m->rho[b], keep * sizeof(l_list *));
        if (m->rho != nullptr)
            qv_free(m->rho[b]);
    }
    qv_free(m->rho);
    qv_free(m->state);
    qv_free(m->state_block);
    m->state_block = block;
    m->state = table;
    m->rho = rho;
    m->capacity = capacity;
    return true;
}

void free_tables(mul_l4 *m)
{
    if (m->rho != nullptr)
        for (uint32_t b = 0; b < m->nb_bands; b++)
            qv_free(m->rho[b]);
    qv_free(m->rho);
    qv_free(m->state);
    qv_free(m->state_block);
}

// The sorted elements are node pointers, so each argument is a pointer to a pointer. The band
// count arrives through the context argument because cells do not store their own width.
int compare_nodes(const void *a, const void *b, void *bands)
{
    const auto *x = *static_cast<mul_l4_node *const *>(a);
    const auto *y = *static_cast<mul_l4_node *const *>(b);
    return cell_mul_l4_cmp(x->cell, y->cell, *static_cast<const uint32_t *>(bands));
}

}   // namespace

mul_l4 *init_mul_l4(uint32_t capacity, uint32_t nb_bands)
{
    // The zeroed record lets free_mul_l4 clean up after a failure at any later step. nb_bands is
    // set before anything else because the release loops count by it.
    auto *m = static_cast<mul_l4 *>(qv_alloc0(sizeof(mul_l4)));
    if (m == nullptr)
        return nullptr;
    m->nb_bands = nb_bands;
    m->alph = static_cast<alph_o **>(qv_alloc0(static_cast<uint64_t>(nb_bands) * sizeof(alph_o *) + 1));
    m->props = init_props(nb_bands);
    m->pool = init_plmr(MUL_L4_POOL_BLOCK);
    if (m->alph == nullptr || m->props == nullptr || m->pool == nullptr || !make_tables(m, capacity, 0)) {
        free_mul_l4(m);
        return nullptr;
    }
    m->props->trans_ordered = 1;
    return m;
}

void free_mul_l4(mul_l4 *m)
{
    if (m == nullptr)
        return;
    if (m->alph != nullptr)
        for (uint32_t b = 0; b < m->nb_bands; b++)
            rm_alph_o(m->alph[b], m->owner);
    qv_free(m->alph);
    if (m->props != nullptr)
        free_props(m->props);
    free_plmr(m->pool);
    free_tables(m);
    qv_free(m);
}

void rm_mul_l4(mul_l4 *m, int32_t owner)
{
    if (m == nullptr || m->owner != owner)
        return;
    // Counts 0 and 1 both mean the last use: with count 2, the first release leaves 1 and the
    // second frees.
    if (m->count >= 2) {
        m->count--;
        return;
    }
    free_mul_l4(m);
}

void clear_mul_l4(mul_l4 *m)
{
    clear_props(m->props);
    // Heads are reset before the pool is cleared so none is left pointing into it. The rho heads
    // matter most: add_state_mul_l4 resets only type and trans, so a reused state number would
    // otherwise begin with old letters.
    for (uint32_t s = 0; s < m->nb_states; s++) {
        m->state[s]->type = 0;
        m->state[s]->trans = nullptr;
        for (uint32_t b = 0; b < m->nb_bands; b++)
            m->rho[b][s] = nullptr;
    }
    clear_plmr(m->pool);
    m->nb_states = 0;
    m->nb_trans = 0;
}

uint32_t add_state_mul_l4(mul_l4 *m)
{
    // One record always stays spare above the states.
    if (m->nb_states + 1 >= m->capacity) {
        // Doubling is done in 64 bits so it cannot wrap before the limit test. With capacity 10,
        // the tenth state (nb_states 9) already triggers growth to 20.
        const uint64_t wanted = m->capacity == 0 ? MUL_L4_FIRST_CAPACITY : 2ULL * m->capacity;
        if (wanted > UINT32_MAX || m->nb_states + 1 >= wanted) {
            QV_RAISE(QV_ERR_ERROR, "MUL_L4 cannot hold more than %u states\n", m->nb_states);
            return 0;
        }
        if (adjust_to_size_mul_l4(m, static_cast<uint32_t>(wanted)) == 0)
            return 0;
    }
    m->state[m->nb_states]->type = 0;
    m->state[m->nb_states]->trans = nullptr;
    // The new state's number is the returned count minus one, which leaves 0 free to signal
    // failure.
    return ++m->nb_states;
}

int adjust_to_size_mul_l4(mul_l4 *m, uint32_t capacity)
{
    if (capacity < m->nb_states) {
        QV_RAISE(QV_ERR_ERROR, "Cannot reduce automaton capacity to less than the current number of states\n");
        return 0;
    }
    if (capacity <= m->capacity)
        return 1;
    return make_tables(m, capacity, m->nb_states) ? 1 : 0;
}

int cell_mul_l4_cmp(const uint32_t *a, const uint32_t *b, uint32_t n)
{
    for (uint32_t i = 0; i < n; i++)
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    return 0;
}

mul_l4_node *add_tr_mul_l4_ordered(mul_l4 *m, uint32_t s, const uint32_t *letters, uint32_t target)
{
    const uint32_t n = m->nb_bands;
    // place addresses the link to rewrite, so inserting at the head needs no special case. The
    // list must already be sorted, since the search for an identical cell stops at the first
    // greater one. With cells 2→5, 4→1, 4→9, adding 4→1 returns the existing node, while 4→3 goes
    // after 4→9.
    mul_l4_node **place = &m->state[s]->trans;
    for (; *place != nullptr; place = &(*place)->next) {
        const int order = cell_mul_l4_cmp((*place)->cell, letters, n);
        if (order > 0)
            break;
        if (order == 0 && (*place)->cell[n] == target)
            return *place;
    }
    // Both pieces are obtained before anything is linked, so a failure leaves the list and
    // nb_trans unchanged.
    auto *node = static_cast<mul_l4_node *>(plmr_alloc(m->pool, sizeof(mul_l4_node)));
    auto *cell = static_cast<uint32_t *>(plmr_alloc(m->pool, (static_cast<uint64_t>(n) + 1) * 4));
    if (node == nullptr || cell == nullptr)
        return nullptr;
    if (n > 0)
        memcpy(cell, letters, static_cast<uint64_t>(n) * 4);
    cell[n] = target;
    node->cell = cell;
    node->next = *place;
    *place = node;
    m->nb_trans++;
    return node;
}

void order_transitions_mul_l4(mul_l4 *m)
{
    // One table sized for the longest list serves every state.
    uint32_t widest = 0;
    for (uint32_t s = 0; s < m->nb_states; s++) {
        uint32_t cells = 0;
        for (const mul_l4_node *c = m->state[s]->trans; c != nullptr; c = c->next)
            cells++;
        widest = cells > widest ? cells : widest;
    }
    if (widest < 2)
        return;
    auto **table = static_cast<mul_l4_node **>(qv_alloc(static_cast<uint64_t>(widest) * sizeof(mul_l4_node *)));
    if (table == nullptr)
        return;
    uint32_t bands = m->nb_bands;
    for (uint32_t s = 0; s < m->nb_states; s++) {
        uint32_t cells = 0;
        for (mul_l4_node *c = m->state[s]->trans; c != nullptr; c = c->next)
            table[cells++] = c;
        if (cells < 2 || hsort_ext(table, cells, sizeof(mul_l4_node *), compare_nodes, &bands, nullptr) == 0)
            continue;
        for (uint32_t i = 0; i + 1 < cells; i++)
            table[i]->next = table[i + 1];
        // The new last node may have had a successor: sorting 5, 9, 2 leaves 9 last while it still
        // points to 2, which would close a loop.
        table[cells - 1]->next = nullptr;
        m->state[s]->trans = table[0];
    }
    qv_free(table);
}

int add_rho_mul_l4(mul_l4 *m, uint32_t s, uint32_t b, uint32_t letter)
{
    l_list **head = &m->rho[b][s];
    if (is_in_llist(static_cast<int32_t>(letter), *head))
        return 1;
    return add_elt_l_list(head, static_cast<int32_t>(letter), m->pool) != nullptr ? 1 : 0;
}

uint32_t handle_of_node_mul_l4(const mul_l4 *m, const mul_l4_node *node)
{
    if (node == nullptr)
        return 0;
    const char *place = reinterpret_cast<const char *>(node);
    uint64_t before = 0;
    for (const plmr_block *b = m->pool->first; b != nullptr; b = b->next) {
        if (place >= b->memory && place < b->memory + b->size) {
            // If the first block has 10000 bytes, a node 16 bytes into the second gets (10000 +
            // 16) / 8 + 1 = 1253. The numbering holds only while earlier blocks keep their order
            // and size.
            const uint64_t handle = (before + static_cast<uint64_t>(place - b->memory)) / HANDLE_UNIT + 1;
            return handle <= UINT32_MAX ? static_cast<uint32_t>(handle) : 0;
        }
        before += b->size;
    }
    return 0;
}

mul_l4_node *node_of_handle_mul_l4(const mul_l4 *m, uint32_t h)
{
    if (h == 0)
        return nullptr;
    uint64_t offset = (static_cast<uint64_t>(h) - 1) * HANDLE_UNIT;
    for (const plmr_block *b = m->pool->first; b != nullptr; b = b->next) {
        // Handle 1253 gives offset 10016, which lies past a 10000-byte first block and becomes 16
        // in the second. Only the room for a node is tested, so h must come from
        // handle_of_node_mul_l4.
        if (offset + sizeof(mul_l4_node) <= b->size)
            return reinterpret_cast<mul_l4_node *>(b->memory + offset);
        if (offset < b->size)
            return nullptr;
        // The offset is at least b->size here, so the unsigned subtraction cannot wrap.
        offset -= b->size;
    }
    return nullptr;
}

int is_det_mul_l4(const mul_l4 *m, uint32_t *bad)
{
    // Arrival states are not compared: 4→1 and 4→9 in one state are enough to answer 0.
    for (uint32_t s = 0; s < m->nb_states; s++) {
        // Lists are sorted, so equal letters sit side by side; an unsorted list is checked
        // pair by pair rather than trusted.
        const bool sorted = is_trans_ordered_at_state_mul_l4(m, s) != 0;
        for (const mul_l4_node *c = m->state[s]->trans; c != nullptr; c = c->next)
            for (const mul_l4_node *d = c->next; d != nullptr; d = sorted ? nullptr : d->next)
                if (cell_mul_l4_cmp(c->cell, d->cell, m->nb_bands) == 0) {
                    if (bad != nullptr)
                        *bad = s;
                    return 0;
                }
    }
    return 1;
}

int is_trans_ordered_at_state_mul_l4(const mul_l4 *m, uint32_t s)
{
    const mul_l4_node *c = m->state[s]->trans;
    // Equal neighbours count as ordered, and lists of zero or one cell pass.
    for (; c != nullptr && c->next != nullptr; c = c->next)
        if (cell_mul_l4_cmp(c->cell, c->next->cell, m->nb_bands) > 0)
            return 0;
    return 1;
}

int is_trans_ordered_mul_l4(const mul_l4 *m, uint32_t *bad)
{
    for (uint32_t s = 0; s < m->nb_states; s++)
        if (is_trans_ordered_at_state_mul_l4(m, s) == 0) {
            if (bad != nullptr)
                *bad = s;
            return 0;
        }
    return 1;
}

uint64_t mem_mul_l4(const mul_l4 *m)
{
    // Widened to 64 bits so the products below are not computed in 32.
    const uint64_t n = m->nb_bands, cap = m->capacity;
    return 72 + 16 * n + 24 * cap + 8 * n * n * cap + mem_props(m->props) + mem_plmr(m->pool);
}
