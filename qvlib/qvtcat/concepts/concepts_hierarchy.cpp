// The concept hierarchy of the options: "NODE=name:child,child,..." lines loaded into the
// node table, and a branch activated node by node. A file may name a node among its own
// descendants; activation then still visits each node once.
#include <cstring>

#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/line_reader.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtcat/concepts/concepts_context.h"
#include "zade/hash_string.h"

namespace {

// A name known only as a child. Node numbers stay below the key count, far under it.
constexpr uint32_t hierarchy_leaf_mark = QV_NONE - 1;

// The name's node number, numbering it when new or known only as a child.
uint32_t number_node(hash_string *nodes, const char *name, uint32_t *next_number)
{
    const uint32_t number = get_info_hash_string(name, nodes);
    if (number != QV_NONE && number != hierarchy_leaf_mark)
        return number;
    if (add_elt_hash_string(nodes, name, *next_number) == HASH_STRING_ADD_FAILED)
        return QV_NONE;
    return (*next_number)++;
}

// Appends the children of one line at *offset; the number taken, or QV_NONE on no memory.
uint32_t add_children(concepts_context *o, const char *children, uint64_t *offset)
{
    uint32_t count = 0;
    for (const char *at = children;; count++) {
        const size_t length = strcspn(at, ",");
        if (memcpy_pos_d_string(o->hierarchy_children, *offset, at, length) == 0 ||
            set_at_d_string(o->hierarchy_children, *offset + length, 0) == nullptr)
            return QV_NONE;
        const char *name = get_buff_d_string(o->hierarchy_children) + *offset;
        if (*name != '\0' && get_info_hash_string(name, o->hierarchy_nodes) == QV_NONE &&
            add_elt_hash_string(o->hierarchy_nodes, name, hierarchy_leaf_mark) == HASH_STRING_ADD_FAILED)
            return QV_NONE;
        *offset += length + 1;
        if (at[length] == '\0')
            return count + 1;
        at += length + 1;
    }
}

}  // namespace

int set_hierarchy_concepts_context(concepts_context *o, const char *path)
{
    FILE *in = path != nullptr ? fopen(path, "r") : nullptr;
    if (in == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot open file\n", path != nullptr ? path : "");
        return 0;
    }
    clear_hash_string(o->hierarchy_nodes);
    clean_d_string(o->hierarchy_children);
    set_last_char_pos_d_string(o->hierarchy_children, 0);
    clear_dl_tab(o->hierarchy_child_counts);
    clear_dl_tab(o->hierarchy_child_offsets);
    static const char node_key[] = "NODE=";
    uint32_t next_number = 0;
    uint64_t offset = 0;
    int ok = 1;
    line_reader lines(in);
    while (ok && lines.next()) {
        char *line = lines.text();
        if (strncmp(line, node_key, sizeof node_key - 1) != 0)
            continue;
        char *name = line + sizeof node_key - 1;
        char *colon = strchr(name, ':');
        if (colon != nullptr)
            *colon = '\0';
        const uint32_t node = number_node(o->hierarchy_nodes, name, &next_number);
        const uint64_t first = offset;
        const uint32_t count = node == QV_NONE ? QV_NONE : colon != nullptr ? add_children(o, colon + 1, &offset) : 0;
        ok = count != QV_NONE && set_at_dl_tab(o->hierarchy_child_offsets, node, static_cast<int32_t>(first)) != nullptr &&
             set_at_dl_tab(o->hierarchy_child_counts, node, static_cast<int32_t>(count)) != nullptr;
    }
    set_last_char_pos_d_string(o->hierarchy_children, offset);
    fclose(in);
    return ok;
}

// Depth first, children in order, through an explicit stack of (next child offset, children
// left) pairs: a deep file cannot exhaust the call stack, and a node seen before is not
// entered again, so a cycle ends.
int activate_branch_concepts_context(concepts_context *o, const char *name, int32_t value)
{
    const uint32_t root = get_info_hash_string(name, o->hierarchy_nodes);
    if (root == QV_NONE)
        return 1;
    if (activate_individual_concepts_context(o, name, value) == 0)
        return 0;
    if (root == hierarchy_leaf_mark)
        return 1;
    const char *children = get_buff_d_string(o->hierarchy_children);
    const uint64_t capacity = o->hierarchy_children->capacity;
    const uint32_t keys = nb_elt_hash_string(o->hierarchy_nodes);
    const uint32_t nb_numbers = keys > o->hierarchy_child_counts->size ? keys : o->hierarchy_child_counts->size;
    dl_tab *visited = init_dl_tab(nb_numbers + 1);
    dl_tab *stack = init_dl_tab(32);
    int ok = visited != nullptr && stack != nullptr;
    uint32_t depth = 0;
    auto enter = [&](uint32_t node) {
        // A number past every table (a stored record's) has no children to walk.
        if (node >= visited->size || get_at_dl_tab(visited, node) != 0)
            return true;
        set_at_dl_tab(visited, node, 1);
        const auto at = static_cast<uint32_t>(get_at_dl_tab(o->hierarchy_child_offsets, node));
        const auto count = static_cast<uint32_t>(get_at_dl_tab(o->hierarchy_child_counts, node));
        if (count == 0)
            return true;
        if (set_at_dl_tab(stack, 2 * depth, static_cast<int32_t>(at)) == nullptr ||
            set_at_dl_tab(stack, 2 * depth + 1, static_cast<int32_t>(count)) == nullptr)
            return false;
        depth++;
        return true;
    };
    ok = ok && enter(root);
    while (ok && depth > 0) {
        const auto at = static_cast<uint32_t>(get_at_dl_tab(stack, 2 * (depth - 1)));
        const auto left = static_cast<uint32_t>(get_at_dl_tab(stack, 2 * (depth - 1) + 1));
        // Offsets and counts may come from a stored record: a child outside the names ends the node.
        const void *end = at < capacity ? memchr(children + at, '\0', capacity - at) : nullptr;
        if (left == 0 || end == nullptr) {
            depth--;
            continue;
        }
        const char *child = children + at;
        set_at_dl_tab(stack, 2 * (depth - 1), static_cast<int32_t>(static_cast<const char *>(end) - children + 1));
        set_at_dl_tab(stack, 2 * (depth - 1) + 1, static_cast<int32_t>(left - 1));
        const uint32_t number = get_info_hash_string(child, o->hierarchy_nodes);
        if (number == QV_NONE)
            continue;
        if (number != hierarchy_leaf_mark && get_at_dl_tab(visited, number) != 0)
            continue;
        ok = activate_individual_concepts_context(o, child, value) != 0 &&
             (number == hierarchy_leaf_mark || enter(number));
    }
    free_dl_tab(visited);
    free_dl_tab(stack);
    return ok;
}
