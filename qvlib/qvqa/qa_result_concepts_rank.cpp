// qa_result_concepts: the ranking of a question's concepts along the concept type tree.
#include <algorithm>
#include <map>
#include <new>
#include <string>

#include "qvqa/qa_result_concepts.h"
#include "qvqa/qql.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"
#include "qvstd/static_dl2_tab.h"
#include "qvtcat/concepts/concepts.h"
#include "zade/stree.h"

void qa_stree_free::operator()(stree *tree) const { rm_stree(tree, 0); }

qa_result_concepts *init_qa_result_concepts() { return new (std::nothrow) qa_result_concepts{}; }

void rm_qa_result_concepts(qa_result_concepts *concepts, int32_t) { delete concepts; }

void clear_qa_result_concepts(qa_result_concepts *concepts) { *concepts = qa_result_concepts{}; }

int cmp_by_count_qa_result_concepts(uint32_t x, uint32_t y) { return x > y ? -1 : x < y ? 1 : 0; }

namespace {

// Each concept's parent in the extractor's children rows (QV_NONE for a top concept), or an
// empty table when the extractor has no hierarchy. A child named in two rows keeps the first.
std::vector<uint32_t> parents_of(const concepts *extractor, uint32_t n)
{
    std::vector<uint32_t> parent;
    const static_dl2_tab *rows = extractor != nullptr ? extractor->concept_children : nullptr;
    if (rows == nullptr)
        return parent;
    parent.assign(n, QV_NONE);
    for (uint32_t id = 0; id < n && id < rows->nb_rows; id++)
        for (uint32_t c = 0, size = get_row_size_static_dl2_tab(rows, id); c < size; c++) {
            const auto child = static_cast<uint32_t>(get_at_static_dl2_tab(rows, id, c));
            if (child < n && child != id && parent[child] == QV_NONE)
                parent[child] = id;
        }
    return parent;
}

}  // namespace

stree *type_tree_from_concepts_qa_result_concepts(const concepts *extractor)
{
    stree *tree = init_stree();
    if (tree == nullptr)
        return nullptr;
    d_string *name = init_d_string(64);
    bool sound = name != nullptr && add_path_stree(tree, "ROOT") != QV_NONE;
    const uint32_t n = extractor != nullptr ? get_nb_concepts(extractor) : 0;
    try {
        const std::vector<uint32_t> parent = parents_of(extractor, n);
        if (!parent.empty()) {
            // The hierarchy's own links: empty levels of a full name are not types, and a
            // concept's path runs through the parents its rows give it.
            std::vector<std::string> brief(n);
            std::vector<uint8_t> named(n, 0);
            for (uint32_t id = 0; sound && id < n; id++)
                if (get_str_concepts(name, id, extractor) != 0) {
                    brief[id] = get_buff_d_string(name);
                    named[id] = 1;
                }
            std::vector<uint32_t> seen(n, QV_NONE), chain;
            for (uint32_t id = 0; sound && id < n; id++) {
                if (named[id] == 0)
                    continue;
                chain.clear();
                // A damaged table may loop: the walk stops at the first concept met twice.
                for (uint32_t at = id; at != QV_NONE && seen[at] != id; at = parent[at]) {
                    seen[at] = id;
                    if (named[at] != 0)
                        chain.push_back(at);
                }
                std::string path = "ROOT";
                for (auto it = chain.rbegin(); it != chain.rend(); ++it)
                    path += "/" + brief[*it];
                sound = add_path_stree(tree, path.c_str()) != QV_NONE;
            }
        } else {
            for (uint32_t id = 0; sound && id < n; id++) {
                // A concept without a full name (an older extractor) is filed under its short name.
                if (get_full_str_concepts(name, id, extractor) == 0 && get_str_concepts(name, id, extractor) == 0)
                    continue;
                const std::string path = std::string("ROOT/") + get_buff_d_string(name);
                sound = add_path_stree(tree, path.c_str()) != QV_NONE;
            }
        }
    } catch (const std::bad_alloc &) {
        sound = false;
    }
    free_d_string(name);
    if (!sound) {
        rm_stree(tree, 0);
        return nullptr;
    }
    return tree;
}

namespace {

// The first k indexes by decreasing count, the lower index first on a tie.
std::vector<uint32_t> best_by_count(const std::vector<uint32_t> &counts, size_t k)
{
    std::vector<uint32_t> order(counts.size());
    for (uint32_t i = 0; i < order.size(); i++)
        order[i] = i;
    k = std::min(k, order.size());
    std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(k), order.end(),
                      [&counts](uint32_t a, uint32_t b) {
                          const int c = cmp_by_count_qa_result_concepts(counts[a], counts[b]);
                          return c != 0 ? c < 0 : a < b;
                      });
    order.resize(k);
    return order;
}

std::string without_underscore(std::string name)
{
    if (!name.empty() && name.back() == '_')
        name.pop_back();
    return name;
}

// Depth-first order of the tree from node 0, each node with its parent (QV_NONE for the
// root). The reader of a tree guarantees forward child links, so the walk ends.
void preorder(const stree *tree, std::vector<std::pair<uint32_t, uint32_t>> *order)
{
    order->clear();
    if (tree == nullptr || tree->count == 0)
        return;
    std::vector<std::pair<uint32_t, uint32_t>> stack{{0, QV_NONE}};
    std::vector<uint8_t> seen(tree->count, 0);
    while (!stack.empty()) {
        const auto [node, parent] = stack.back();
        stack.pop_back();
        if (node >= tree->count || seen[node] != 0)
            continue;
        seen[node] = 1;
        order->emplace_back(node, parent);
        const uint32_t n = get_nb_children_stree(tree, node);
        for (uint32_t c = n; c-- > 0;)
            stack.emplace_back(get_at_child_stree(tree, node, c), node);
    }
}

}  // namespace

int sort_qa_result_concepts(qa_result_concepts *rc, const stree *tree, const qql_query *query)
{
    try {
        std::vector<qa_concept_match> log = std::move(rc->matches);
        *rc = qa_result_concepts{};
        rc->matches = std::move(log);
        rc->source_tree = tree;

        // Types and values in order of first match, with their counts and cells.
        std::map<uint32_t, uint32_t> type_of_word;
        std::map<std::vector<uint32_t>, uint32_t> value_index;
        for (const qa_concept_match &m : rc->matches) {
            auto [type, new_type] = type_of_word.emplace(m.symbol, uint32_t(rc->type_names.size()));
            if (new_type) {
                rc->type_names.push_back(without_underscore(m.symbol_text));
                rc->type_matches.push_back(0);
            }
            rc->type_matches[type->second]++;
            auto [value, new_value] = value_index.emplace(m.ids, uint32_t(rc->values.size()));
            if (new_value) {
                rc->values.push_back(m.ids);
                rc->value_matches.push_back(0);
                rc->value_cells.emplace_back();
            }
            rc->value_matches[value->second]++;
            rc->value_cells[value->second].push_back({m.cid, m.doc, type->second});
        }

        // Top values, and per type the top values found under it (once each).
        const int32_t max_values = query != nullptr && query->max_entities > 0 ? query->max_entities : 20;
        const int32_t max_types = query != nullptr && query->max_concepts > 0 ? query->max_concepts : 10;
        rc->top_values = best_by_count(rc->value_matches, size_t(max_values));
        std::map<std::string, uint32_t> type_by_name;
        for (uint32_t i = 0; i < rc->type_names.size(); i++)
            type_by_name.emplace(rc->type_names[i], i);

        // The tree's types not matched join with no count.
        std::vector<std::pair<uint32_t, uint32_t>> order;
        preorder(tree, &order);
        std::vector<uint32_t> type_of_node(tree != nullptr ? tree->count : 0, QV_NONE);
        for (const auto &[node, parent] : order) {
            if (parent == QV_NONE)
                continue;   // the root is no type
            const char *name = get_node_name_stree(tree, node);
            if (name == nullptr)
                continue;
            auto [at, added] = type_by_name.emplace(name, uint32_t(rc->type_names.size()));
            if (added) {
                rc->type_names.emplace_back(name);
                rc->type_matches.push_back(0);
            }
            type_of_node[node] = at->second;
        }
        const size_t nb_types = rc->type_names.size();
        rc->type_cells.assign(nb_types, {});
        for (uint32_t v : rc->top_values) {
            std::vector<uint8_t> counted(nb_types, 0);
            for (const qa_concept_cell &cell : rc->value_cells[v]) {
                if (counted[cell.index] != 0)
                    continue;
                counted[cell.index] = 1;
                rc->type_cells[cell.index].push_back({cell.first, cell.second, v});
            }
        }
        rc->direct.assign(nb_types, 0);
        for (size_t i = 0; i < nb_types; i++)
            rc->direct[i] = uint32_t(rc->type_cells[i].size());

        // Leaving the nodes children first: every child adds its own total to its parent, so
        // a parent holds the sum over all its children.
        rc->aggregated.assign(nb_types, 0);
        rc->children_with_matches.assign(nb_types, 0);
        std::vector<uint64_t> below(type_of_node.size(), 0);
        std::vector<uint32_t> children_with_direct(type_of_node.size(), 0);
        for (auto it = order.rbegin(); it != order.rend(); ++it) {
            const auto [node, parent] = *it;
            const uint32_t type = type_of_node[node];
            const uint32_t direct = type != QV_NONE ? rc->direct[type] : 0;
            if (type != QV_NONE) {
                rc->aggregated[type] = below[node];
                rc->children_with_matches[type] = children_with_direct[node];
            }
            if (parent == QV_NONE)
                continue;
            below[parent] += below[node] + direct;
            if (direct != 0)
                children_with_direct[parent]++;
        }

        // Selected types: the most top values; a type with none is not one that carries them.
        rc->selected_types.assign(nb_types, 0);
        for (uint32_t type : best_by_count(rc->direct, size_t(max_types)))
            if (rc->direct[type] != 0)
                rc->selected_types[type] = 1;

        // The pruned tree: the root, then every node that is selected or joins several
        // children with matches, under its nearest kept ancestor.
        if (tree != nullptr && !order.empty()) {
            rc->pruned.reset(init_stree());
            if (rc->pruned == nullptr)
                return 0;
            std::vector<uint32_t> kept(tree->count, QV_NONE);   // node -> pruned id
            std::vector<uint32_t> nearest(tree->count, QV_NONE);   // node -> pruned id of it or its kept ancestor
            for (const auto &[node, parent] : order) {
                if (parent == QV_NONE) {
                    const char *path = get_path_stree(tree, node);
                    kept[node] = add_path_stree(rc->pruned.get(), path != nullptr ? path : "ROOT");
                    if (kept[node] == QV_NONE)
                        return 0;
                    nearest[node] = kept[node];
                    continue;
                }
                nearest[node] = nearest[parent];
                const uint32_t type = type_of_node[node];
                const bool keep = type != QV_NONE && (rc->selected_types[type] != 0 || children_with_direct[node] > 1);
                const char *name = get_node_name_stree(tree, node);
                if (!keep || name == nullptr || nearest[parent] == QV_NONE)
                    continue;
                kept[node] = add_child_stree(rc->pruned.get(), nearest[parent], name);
                if (kept[node] == QV_NONE)
                    return 0;
                nearest[node] = kept[node];
            }
        }

        rc->selected_values.assign(rc->values.size(), 0);
        for (size_t v = 0; v < rc->values.size(); v++)
            for (const qa_concept_cell &cell : rc->value_cells[v])
                if (rc->selected_types[cell.index] != 0)
                    rc->selected_values[v] = 1;
    } catch (const std::bad_alloc &) {
        return 0;
    }
    return 1;
}
