// The direct label table of the lazy determinisation and the expansion that uses it.
#include "qvfs/algo/fso_dyn_det_dla.h"

#include <algorithm>
#include <new>
#include <numeric>

#include "qvfs/algo/fso_dyn_det.h"
#include "qvfs/core/fso.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"

namespace {

direct_level *new_level(direct_loc_ddf *table)
{
    if (table->levels_used == table->levels.size())
        table->levels.push_back(std::make_unique<direct_level>());
    direct_level *level = table->levels[table->levels_used++].get();
    level->entries.assign(DIRECT_LEVEL_SIZE, nullptr);
    return level;
}

direct_node *new_node(direct_loc_ddf *table)
{
    const uint64_t block = table->nodes_used / DIRECT_NODE_BLOCK;
    if (block == table->node_blocks.size())
        table->node_blocks.push_back(std::make_unique<direct_node[]>(DIRECT_NODE_BLOCK));
    return &table->node_blocks[block][table->nodes_used++ % DIRECT_NODE_BLOCK];
}

// The entry of labels in the last level, making the path when make is set; null when the
// path is missing and not made.
void **entry_of(direct_loc_ddf *table, uint32_t dim, const uint32_t *labels, bool make)
{
    if (table->root == nullptr) {
        if (!make)
            return nullptr;
        table->root = new_level(table);
    }
    direct_level *level = table->root;
    for (uint32_t i = 0;; i++) {
        const uint32_t letter = labels[table->order[i]];
        if (letter >= level->entries.size()) {
            if (!make)
                return nullptr;
            level->entries.resize(letter + 1, nullptr);
        }
        if (i + 1 == dim)
            return &level->entries[letter];
        auto *next = static_cast<direct_level *>(level->entries[letter]);
        if (next == nullptr) {
            if (!make)
                return nullptr;
            next = new_level(table);
            level->entries[letter] = next;
        }
        level = next;
    }
}

bool is_byte_alphabet(fso *f, uint32_t b)
{
    alph_o *a = f->slots.getAlph != nullptr ? f->slots.getAlph(f, b) : nullptr;
    return a != nullptr && a->type == ALPH_CHAR;
}

}  // namespace

direct_loc_ddf *init_direct_loc_ddf(uint32_t dim, const uint32_t *order)
{
    auto *table = new (std::nothrow) direct_loc_ddf{};
    if (table == nullptr)
        return nullptr;
    table->dim = dim;
    // The order must name every band once: two levels on one band would confuse label
    // vectors that differ on another band. Without one, or with one that is no
    // permutation, the bands go in their own order.
    table->order.resize(dim);
    std::iota(table->order.begin(), table->order.end(), 0u);
    if (order != nullptr) {
        std::vector<uint32_t> given(order, order + dim);
        std::vector<uint32_t> sorted(given);
        std::sort(sorted.begin(), sorted.end());
        if (sorted == table->order)
            table->order = given;
    }
    return table;
}

void free_direct_ddf(direct_loc_ddf *table) { delete table; }

void clear_direct_ddf(direct_loc_ddf *table)
{
    table->root = nullptr;
    table->levels_used = 0;
    table->nodes_used = 0;
}

void set_direct_ddf(direct_loc_ddf *table, uint32_t dim, const uint32_t *labels, uint32_t state)
{
    if (dim == 0)
        return;
    void **entry = entry_of(table, dim, labels, true);
    direct_node *node = new_node(table);
    node->state = state;
    node->next = static_cast<direct_node *>(*entry);
    *entry = node;
}

const direct_node *direct_ddf(const direct_loc_ddf *table, uint32_t dim, const uint32_t *labels)
{
    if (dim == 0)
        return nullptr;
    void **entry = entry_of(const_cast<direct_loc_ddf *>(table), dim, labels, false);
    return entry != nullptr ? static_cast<const direct_node *>(*entry) : nullptr;
}

void set_direct_ddf_null(direct_loc_ddf *table, uint32_t dim, const uint32_t *labels)
{
    if (dim == 0)
        return;
    if (void **entry = entry_of(table, dim, labels, false))
        *entry = nullptr;
}

uint32_t choose_best_access_type_ddf(const dyn_det_record *record, uint32_t *order_out)
{
    fso *source = record->source;
    if (source == nullptr)
        return 0;
    if (record->dim == 1 && is_byte_alphabet(source, 0)) {
        order_out[0] = 0;
        return 1;
    }
    if (record->dim == 2) {
        if (is_byte_alphabet(source, 0)) {
            order_out[0] = 0;
            order_out[1] = 1;
            return 1;
        }
        if (is_byte_alphabet(source, 1)) {
            order_out[0] = 1;
            order_out[1] = 0;
            return 1;
        }
    }
    return 0;
}

// Steps: the transitions of the set in order; the first opens the table with every later
// one, so each label vector is completed at its first occurrence and then emptied.
void expand_direct_dyn_det_fso(dyn_det_record *r, uint32_t n)
{
    direct_loc_ddf *table = r->direct;
    const uint32_t dim = r->dim;
    clear_direct_ddf(table);
    const size_t k = r->targets.size();
    fso *cache = r->lazy.cache;
    auto emit = [&](size_t i) {
        if (r->epsilon_mode != 0) {
            const size_t direct_targets = r->gathered.size();
            for (size_t g = 0; g < direct_targets; g++)
                gather_closure_dyn_det_fso(r, r->gathered[g]);
        }
        const uint32_t state = state_of_gathered_dyn_det_fso(r);
        if (state != QV_NONE)
            cache->slots.addTrans(cache, n, &r->labels[i * dim], state);
    };
    if (k == 0)
        return;
    const uint32_t *first = &r->labels[0];
    r->gathered.assign(1, r->targets[0]);
    for (size_t j = 1; j < k; j++) {
        const uint32_t *L = &r->labels[j * dim];
        set_direct_ddf(table, dim, L, r->targets[j]);
        if (std::equal(L, L + dim, first))
            r->gathered.push_back(r->targets[j]);
    }
    set_direct_ddf_null(table, dim, first);
    emit(0);
    for (size_t j = 1; j < k; j++) {
        const uint32_t *L = &r->labels[j * dim];
        const direct_node *list = direct_ddf(table, dim, L);
        if (list == nullptr)
            continue;   // handled at its first occurrence
        r->gathered.assign(1, r->targets[j]);
        for (; list != nullptr; list = list->next)
            r->gathered.push_back(list->state);
        set_direct_ddf_null(table, dim, L);
        emit(j);
    }
}
