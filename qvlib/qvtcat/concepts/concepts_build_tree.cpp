// The name tables and hierarchy of an extractor under construction. Parent paths are nodes
// numbered in order of first use; a node's children are concept ids. At the end each
// configured concept takes the children of the node of its own path.
#include "qvtcat/concepts/concepts_build_tree.h"

#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/static_dl2_tab.h"
#include "qvtcat/concepts/concepts.h"
#include "zade/hash_string.h"
#include "zade/static_hash_string.h"

// Collects concept names and parent links while the blocks are written, then turns them into the
// extractor's name tables, child rows and id table. The calls have an order: make the tree, start
// the name tables, register each concept, finish once, free. A child may be registered before its
// parent, because links hang on the parent's path and are matched to concept ids only at the end.
// Children that no configured concept claims are reported without failing the build.
static const char kUndefinedParent[] = "Concept %s has descendants but is undefined.";

// node_paths and children are indexed by the same node number and grow together in node_of; nodes
// leads from a path back to that number.
struct concepts_tree {
    std::unordered_set<std::string> empty;             // EMPTY_CONCEPT= names
    std::vector<std::string> empty_order;              // the same, in configuration order
    std::unordered_map<std::string, uint32_t> nodes;   // parent path -> node number
    std::vector<std::string> node_paths;
    std::vector<std::vector<int32_t>> children;        // per node, child concept ids
    std::unordered_set<std::string> configured;        // full names registered
    hash_string *ids = nullptr;                        // full and short names -> id
};

namespace {

uint32_t node_of(concepts_tree *tree, const std::string &path)
{
    // The next free number is the current count of paths. If "A" and then "A/B" are asked for
    // first, they get 0 and 1; a path seen before keeps its number and nothing is added.
    auto [at, fresh] = tree->nodes.try_emplace(path, static_cast<uint32_t>(tree->node_paths.size()));
    if (fresh) {
        tree->node_paths.push_back(path);
        tree->children.emplace_back();
    }
    return at->second;
}

// The nearest configured ancestor of an empty node's path, or an empty text after the
// messages when there is none.
std::string configured_ancestor(const concepts_tree *tree, const std::string &name)
{
    std::string prefix = name;
    // Climbs one level per turn. For "A/B/C" with "A/B" also empty and "A" configured, the first
    // turn passes "A/B" silently and the second returns "A". A level that is neither empty nor
    // configured is reported, yet the climb goes on.
    for (size_t slash = prefix.rfind('/'); slash != std::string::npos; slash = prefix.rfind('/')) {
        prefix.resize(slash);
        if (tree->configured.count(prefix) != 0)
            return prefix;
        if (tree->empty.count(prefix) == 0)
            QV_RAISE(QV_ERR_ERROR, kUndefinedParent, prefix.c_str());
    }
    QV_RAISE(QV_ERR_ERROR, "Concept %s has no ancestors.", prefix.c_str());
    return std::string();
}

void hand_empty_children_up(concepts_tree *tree)
{
    // Walks the ordered list, not the set, so that moved children and messages come out in the
    // same order on each run.
    for (const std::string &name : tree->empty_order) {
        const auto node = tree->nodes.find(name);
        // No node means that no concept was registered under this path, so there is nothing to
        // move.
        if (node == tree->nodes.end())
            continue;
        const std::string ancestor = configured_ancestor(tree, name);
        // The children stay on the empty node, where finish_concepts_tree finds and reports them.
        if (ancestor.empty())
            continue;
        // The old number is read before node_of runs, because a new node may rehash the map and
        // invalidate the iterator. The ancestor's path is shorter than the name, so the two
        // numbers differ.
        const uint32_t from = node->second, to = node_of(tree, ancestor);
        std::vector<int32_t> moved = std::move(tree->children[from]);
        tree->children[from].clear();
        tree->children[to].insert(tree->children[to].end(), moved.begin(), moved.end());
    }
}

const char *full_name_of(const concepts *extractor, uint32_t id)
{
    // Offsets are stored signed, so the cast back is needed to compare with CONCEPTS_NO_NAME. An
    // id without a name gives null and ends up as a leaf.
    const auto at = static_cast<uint32_t>(get_at_dl_tab(extractor->full_name_offsets, id));
    if (at == CONCEPTS_NO_NAME || at >= last_c_d_string(extractor->names))
        return nullptr;
    return get_buff_d_string(extractor->names) + at;
}

int children_rows(concepts_tree *tree, concepts *extractor)
{
    static_dl2_tab *rows = init_semi_static_dl2_tab(extractor->nb_concepts + 1);
    if (rows == nullptr)
        return 0;
    static const int32_t leaf = static_cast<int32_t>(CONCEPTS_NO_CHILD);
    // Exactly one row is added per id, in id order, since a row is found by its position. Skipping
    // a childless concept would shift the rows after it.
    for (uint32_t id = 0; id < extractor->nb_concepts; id++) {
        const char *name = full_name_of(extractor, id);
        const auto node = name != nullptr ? tree->nodes.find(name) : tree->nodes.end();
        std::vector<int32_t> *row = node != tree->nodes.end() ? &tree->children[node->second] : nullptr;
        const int added = row != nullptr && !row->empty()
                              ? add_row_static_dl2_tab(rows, row->data(), static_cast<uint32_t>(row->size()))
                              : add_row_static_dl2_tab(rows, &leaf, 1);
        // Marks the children as claimed; what remains in a node afterwards is reported as
        // undefined. If two concepts share a full name, the lower id takes the children and the
        // other becomes a leaf.
        if (row != nullptr)
            row->clear();
        if (added == 0) {
            rm_static_dl2_tab(rows, 0);
            return 0;
        }
    }
    if (freeze_static_dl2_tab(rows) == 0) {
        rm_static_dl2_tab(rows, 0);
        return 0;
    }
    // Attached only once frozen, so the extractor does not hold a half-filled table after a
    // failure.
    extractor->concept_children = rows;
    return 1;
}

}  // namespace

concepts_tree *init_concepts_tree(const d_strings *empty_concepts, uint32_t nb_empty)
{
    try {
        auto *tree = new concepts_tree;
        tree->ids = init_hash_string(251, 0);
        if (tree->ids == nullptr) {
            delete tree;
            return nullptr;
        }
        for (uint32_t i = 0; i < nb_empty; i++) {
            const char *name = get_at_d_strings(nullptr, empty_concepts, i);
            // A name listed twice enters the order once, so its children are handed up a single
            // time.
            if (tree->empty.insert(name).second)
                tree->empty_order.emplace_back(name);
        }
        return tree;
    } catch (const std::bad_alloc &) {
        QV_RAISE(QV_ERR_MEMORY, "Out of memory building the concept hierarchy");
        return nullptr;
    }
}

void free_concepts_tree(concepts_tree *tree)
{
    if (tree == nullptr)
        return;
    // The struct has no destructor of its own for this table, so it must be freed before the
    // delete.
    free_hash_string(tree->ids);
    delete tree;
}

int start_names_concepts_tree(concepts *extractor, uint32_t nb_concepts)
{
    extractor->names = init_d_string(1000);
    extractor->name_offsets = init_dl_tab(nb_concepts + 1);
    extractor->full_name_offsets = init_dl_tab(nb_concepts + 1);
    if (extractor->names == nullptr || extractor->name_offsets == nullptr || extractor->full_name_offsets == nullptr)
        return 0;
    // Offset 0 is a real position, that of the first name, so unused entries need a mark of their
    // own.
    const auto none = static_cast<int32_t>(CONCEPTS_NO_NAME);
    for (uint32_t id = 0; id < nb_concepts; id++)
        if (set_at_dl_tab(extractor->name_offsets, id, none) == nullptr ||
            set_at_dl_tab(extractor->full_name_offsets, id, none) == nullptr)
            return 0;
    return 1;
}

int register_concepts_tree(concepts_tree *tree, concepts *extractor, uint32_t id, const char *name)
{
    try {
        // Reported only: the concept is still registered below and then counts as both empty and
        // configured.
        if (tree->empty.count(name) != 0)
            QV_RAISE(QV_ERR_ERROR, "Concept %s has multiple definitions.", name);
        const size_t length = strlen(name);
        const uint64_t at = last_c_d_string(extractor->names);
        const char *slash = strrchr(name, '/');
        // The short name shares the bytes of the full one. With "Top/City" stored at 10, the slash
        // is at index 3 and the short name starts at 10 + 3 + 1 = 14.
        const uint64_t brief = slash != nullptr ? at + static_cast<uint64_t>(slash - name) + 1 : at;
        // Offsets are kept as 32-bit signed values, so the buffer may not grow past that range,
        // terminator included.
        if (at + length + 1 > INT32_MAX || memcat_d_string(extractor->names, name, length + 1) == 0 ||
            set_at_dl_tab(extractor->full_name_offsets, id, static_cast<int32_t>(at)) == nullptr ||
            set_at_dl_tab(extractor->name_offsets, id, static_cast<int32_t>(brief)) == nullptr)
            return 0;
        if (add_elt_hash_string(tree->ids, name, id) == HASH_STRING_ADD_FAILED)
            return 0;
        tree->configured.insert(name);
        // A top-level name is its own short name and has no parent, so one table entry is enough.
        if (slash == nullptr)
            return 1;
        if (add_elt_hash_string(tree->ids, slash + 1, id) == HASH_STRING_ADD_FAILED)
            return 0;
        tree->children[node_of(tree, std::string(name, static_cast<size_t>(slash - name)))].push_back(
            static_cast<int32_t>(id));
        return 1;
    } catch (const std::bad_alloc &) {
        QV_RAISE(QV_ERR_MEMORY, "Out of memory building the concept hierarchy");
        return 0;
    }
}

int finish_concepts_tree(concepts_tree *tree, concepts *extractor)
{
    try {
        // Must come before the rows are made, as they take the children from each configured node
        // and empty it.
        hand_empty_children_up(tree);
        if (children_rows(tree, extractor) == 0)
            return 0;
        // With "X/Y" registered but "X" neither configured nor empty, node "X" still holds its
        // child here and is named in the message.
        for (size_t node = 0; node < tree->node_paths.size(); node++)
            if (!tree->children[node].empty())
                QV_RAISE(QV_ERR_ERROR, kUndefinedParent, tree->node_paths[node].c_str());
        extractor->concept_ids = hash_string_to_static_hash_string(tree->ids);
        return extractor->concept_ids != nullptr ? 1 : 0;
    } catch (const std::bad_alloc &) {
        QV_RAISE(QV_ERR_MEMORY, "Out of memory building the concept hierarchy");
        return 0;
    }
}
