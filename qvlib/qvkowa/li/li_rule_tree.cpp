/*
 * Copies rule-tree nodes from one tree to another, depth first. A top node is linked under node 0
 * and its children follow by recursion. New nodes go through one helper that copies the node,
 * links it and enters its name in the map; that entry is what later turns a repeated name into a
 * link instead of a second copy.
 */
#include "qvkowa/li/li_rule_tree.h"

#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/dt_tree.h"
#include "zade/hash_string.h"

namespace {

constexpr const char *kModule = "VXQV.qvkowa.li.li_result";

// A fresh copy of the source node linked under parent: its id, QV_NONE when refused
// (raised, node freed) and QV_NONE - 1 when memory ran out.
constexpr uint32_t NO_MEMORY = QV_NONE - 1;

uint32_t link_copy(dt_tree *destination, uint32_t parent, const dt_tree_node *source_node, const char *name,
                   hash_string *names, const char *function)
{
    dt_tree_node *copy = init_dt_tree_node();
    if (copy == nullptr)
        return NO_MEMORY;
    // Until the link below succeeds the copy belongs to this function, so each failure up to there
    // frees it.
    if (!cp_dt_tree_node(copy, source_node)) {
        rm_dt_tree_node(copy, 0);
        return NO_MEMORY;
    }
    uint32_t id = add_child_dt_tree(destination, parent, name, copy);
    if (id == QV_NONE) {
        rm_dt_tree_node(copy, 0);
        QV_RAISE_AT(kModule, __LINE__, function, "DT TREE NODE already exists");
        return QV_NONE;
    }
    // The name can be entered only now, when the id is known. A failure here does not free the
    // node, because the tree already holds it.
    if (add_elt_hash_string(names, name, id) == HASH_STRING_ADD_FAILED)
        return NO_MEMORY;
    return id;
}

}  // namespace

uint32_t copy_path_rule_tree(dt_tree *destination, const dt_tree *source, uint32_t source_id,
                             hash_string *names, const char *function)
{
    const dt_tree_node *node = get_node_dt_tree(source_id, source);
    const char *name = get_node_name_dt_tree(source_id, source);
    if (node == nullptr || name == nullptr)
        return QV_NONE;
    if (uint32_t known = get_info_hash_string(name, names); known != QV_NONE)
        return known;
    uint32_t id = link_copy(destination, 0, node, name, names, function);
    // Refusal and lack of memory reach the caller as the same QV_NONE.
    if (id == QV_NONE || id == NO_MEMORY)
        return QV_NONE;
    copy_children_rule_tree(destination, id, source, source_id, names);
    return id;
}

// With a and b under the source node and c under both, c is copied while a is descended into;
// under b its name is found in the map and the same node is linked again.
int copy_children_rule_tree(dt_tree *destination, uint32_t destination_id, const dt_tree *source,
                            uint32_t source_id, hash_string *names)
{
    uint32_t n = nb_children_dt_tree(source_id, source);
    for (uint32_t position = 0; position < n; position++) {
        uint32_t child = get_childid_dt_tree(source_id, position, source);
        const dt_tree_node *node = get_node_dt_tree(child, source);
        const char *name = get_node_name_dt_tree(child, source);
        if (node == nullptr || name == nullptr)
            continue;
        uint32_t linked;
        if (uint32_t known = get_info_hash_string(name, names); known != QV_NONE) {
            // A node stands under several parents; its second place shows the same subtree.
            linked = add_child_dt_tree(destination, destination_id, name, get_node_dt_tree(known, destination));
            if (linked == QV_NONE)
                continue;
        } else {
            linked = link_copy(destination, destination_id, node, name, names, "append_children_li_result");
            if (linked == NO_MEMORY)
                return 0;
            if (linked == QV_NONE)
                continue;
        }
        // A known node is descended into as well. A 0 ends the whole copy, and the nodes linked so
        // far stay in the destination.
        if (!copy_children_rule_tree(destination, linked, source, child, names))
            return 0;
    }
    return 1;
}
