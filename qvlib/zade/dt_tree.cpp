// Simple named tree. Removal works on node addresses collected before anything moves, so
// renumbering (which may move the parent itself) never loses track of what is left to do.
#include "zade/dt_tree.h"

#include <string>
#include <utility>
#include <vector>

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "qvstd/tables_2d.h"
#include "zade/at_val.h"
#include "zade/hash_string.h"

namespace {

constexpr uint32_t TABLE_SIZE = 100;
constexpr const char TOP_NAME[] = "Top";

const char *text(const d_string *s) { return get_buff_d_string(s); }

bool set_text(d_string *s, const std::string &value) { return memcpy_d_string(s, value.data(), value.size()) != 0; }

// The one gate from an id to a node: null both for an id not below nb_nodes and for a slot emptied
// by new_remove_child_dt_tree, so callers need a single null test.
dt_tree_node *node_at(const dt_tree *tree, uint32_t id)
{
    return id < tree->nb_nodes ? static_cast<dt_tree_node *>(get_at_dp_tab(tree->nodes, id)) : nullptr;
}

uint32_t children_of(const dt_tree *tree, uint32_t id)
{
    return static_cast<uint32_t>(get_at_dl_tab(tree->child_counts, id));
}

uint32_t child_of(const dt_tree *tree, uint32_t id, uint32_t position)
{
    return static_cast<uint32_t>(get_at_dl2_tab(tree->children, id, position));
}

// Scans the parent's row for the child's id; QV_NONE when it is not there.
uint32_t position_in(const dt_tree *tree, uint32_t parent, uint32_t child)
{
    uint32_t n = children_of(tree, parent);
    for (uint32_t i = 0; i < n; i++)
        if (child_of(tree, parent, i) == child)
            return i;
    return QV_NONE;
}

// Closes the gap by shifting later children one column left, which keeps their order. The row [4,
// 7, 9] with position 0 taken off becomes [7, 9, 9] with a count of 2; the leftover last cell lies
// past the count and is not read. The position must be below the count.
void take_off(dt_tree *tree, uint32_t parent, uint32_t position)
{
    uint32_t n = children_of(tree, parent);
    for (uint32_t i = position; i + 1 < n; i++)
        set_at_dl2_tab(tree->children, parent, i, child_of(tree, parent, i + 1));
    set_at_dl_tab(tree->child_counts, parent, static_cast<int32_t>(n - 1));
}

// Drops the path from the index only while the index still maps it to this node, so an entry filed
// for another id under the same text survives. It looks up the node's current path, so call it
// before that text is rewritten.
void unfile(dt_tree *tree, const dt_tree_node *node)
{
    if (get_info_hash_string(text(node->path), tree->paths) == node->id)
        rm_key_hash_string(tree->paths, text(node->path));
}

// Every node of the subtree at id, each after its children, later children first.
std::vector<dt_tree_node *> post_order(const dt_tree *tree, uint32_t id)
{
    std::vector<dt_tree_node *> out;
    std::vector<std::pair<uint32_t, uint32_t>> work{{id, children_of(tree, id)}};   // id, children left
    while (!work.empty()) {
        auto &[n, left] = work.back();
        if (left > 0) {
            // The count of children left is lowered in place before emplace_back, which may move
            // the vector's storage; n and left must not be used after that call.
            uint32_t child = child_of(tree, n, --left);
            work.emplace_back(child, children_of(tree, child));
        } else {
            out.push_back(node_at(tree, n));
            work.pop_back();
        }
    }
    return out;
}

// Takes a childless node out: off its parent's row, the last node renumbered into its id.
void remove_leaf(dt_tree *tree, dt_tree_node *node)
{
    // With five nodes, removing id 2 gives node 4 the id 2. Everything that names 4 must follow:
    // the node table, the node's own id, its cell in its parent's row, its path's index entry, its
    // child row and count, and the parent_id of each of its children. Missing one would leave a
    // link to an id past the new count of 4.
    uint32_t c = node->id;
    if (node->parent_id != QV_NONE) {
        uint32_t position = position_in(tree, node->parent_id, c);
        if (position != QV_NONE)
            take_off(tree, node->parent_id, position);
    }
    unfile(tree, node);
    uint32_t last = tree->nb_nodes - 1;
    if (c != last) {
        dt_tree_node *moved = node_at(tree, last);
        call_set_at_dp_tab(tree->nodes, c, moved);
        // The last slot may itself be empty after new_remove_child_dt_tree. Then c becomes an
        // empty slot, but the child row below is still carried over.
        if (moved != nullptr) {
            moved->id = c;
            if (moved->parent_id != QV_NONE) {
                uint32_t at = position_in(tree, moved->parent_id, last);
                if (at != QV_NONE)
                    set_at_dl2_tab(tree->children, moved->parent_id, at, static_cast<int32_t>(c));
            }
            if (get_info_hash_string(text(moved->path), tree->paths) == last)
                chg_info_hash_string(tree->paths, text(moved->path), c);
        }
        uint32_t n = children_of(tree, last);
        set_at_dl_tab(tree->child_counts, c, static_cast<int32_t>(n));
        for (uint32_t i = 0; i < n; i++) {
            uint32_t child = child_of(tree, last, i);
            set_at_dl2_tab(tree->children, c, i, static_cast<int32_t>(child));
            if (dt_tree_node *k = node_at(tree, child); k != nullptr)
                k->parent_id = c;
        }
    }
    call_set_at_dp_tab(tree->nodes, last, nullptr);
    set_at_dl_tab(tree->child_counts, last, static_cast<int32_t>(QV_NONE));
    tree->nb_nodes--;
    // Gives back the tree's reference, passing the node's own owner tag so the owner test holds.
    // The node is freed here unless someone else holds a reference too.
    rm_dt_tree_node(node, node->owner);
}

// Climbs from id towards the top, looking for root; a node counts as inside its own subtree. The
// step limit ends the climb even if the parent links were to form a loop.
bool inside_subtree(const dt_tree *tree, uint32_t id, uint32_t root)
{
    for (uint32_t steps = 0; id != QV_NONE && steps <= tree->nb_nodes; steps++) {
        if (id == root)
            return true;
        id = get_parent_dt_tree(id, tree);
    }
    return false;
}

// If display prints only names, a tree where Top holds a and b, and a holds x and y, comes out as
// Top(a,x,y)b and a newline. A null display leaves just the punctuation, and a start id with no
// node just the newline.
void walk_display(FILE *stream, const dt_tree *tree, uint32_t start, dt_tree_display_fn display)
{
    std::vector<std::pair<uint32_t, uint32_t>> work;   // id, next child position
    auto enter = [&](uint32_t id) {
        if (id != 0 && children_of(tree, id) > 0)
            fputs("(", stream);
        if (dt_tree_node *n = node_at(tree, id); n != nullptr && display != nullptr)
            display(stream, n);
        work.emplace_back(id, 0);
    };
    if (node_at(tree, start) != nullptr)
        enter(start);
    while (!work.empty()) {
        auto [id, position] = work.back();
        uint32_t n = children_of(tree, id);
        if (position < n && node_at(tree, child_of(tree, id, position)) != nullptr) {
            // The position is advanced before enter pushes the child, because afterwards
            // work.back() is the child's entry and no longer the parent's.
            work.back().second++;
            if (id != 0)
                fputs(",", stream);
            enter(child_of(tree, id, position));
        } else {
            if (id != 0 && n > 0)
                fputs(")", stream);
            work.pop_back();
        }
    }
    fputs("\n", stream);
}

}  // namespace

dt_tree *init_dt_tree()
{
    auto *tree = static_cast<dt_tree *>(qv_alloc0(sizeof(dt_tree)));
    if (tree == nullptr)
        return nullptr;
    tree->nodes = init_dp_tab(TABLE_SIZE);
    tree->paths = init_hash_string(DT_TREE_INDEX_SIZE, 0);
    tree->children = init_dl2_tab(TABLE_SIZE);
    tree->child_counts = init_dl_tab(TABLE_SIZE);
    if (tree->nodes == nullptr || tree->paths == nullptr || tree->children == nullptr ||
        tree->child_counts == nullptr) {
        // A new tree has owner tag 0, so passing 0 gets through the owner test and releases
        // whatever was allocated.
        rm_dt_tree(tree, 0);
        return nullptr;
    }
    return tree;
}

void clear_dt_tree(dt_tree *tree)
{
    for (uint32_t id = 0; id < tree->nb_nodes; id++) {
        dt_tree_node *node = node_at(tree, id);
        if (node != nullptr)
            rm_dt_tree_node(node, node->owner);
        call_set_at_dp_tab(tree->nodes, id, nullptr);
    }
    // The child rows and counts keep their old values. That does no harm, since add_top_dt_tree
    // and add_child_dt_tree set an id's child count to 0 before the id comes into use.
    tree->nb_nodes = 0;
    clear_hash_string(tree->paths);
}

void rm_dt_tree(dt_tree *tree, int32_t owner)
{
    if (tree == nullptr || owner != tree->owner)
        return;
    // Counts 0 and 1 both mean the last holder is leaving; a count of 3 only drops to 2 and the
    // tree lives on.
    if (tree->count >= 2) {
        tree->count--;
        return;
    }
    // A tree whose init_dt_tree failed halfway may lack tables, so clearing is skipped unless
    // these three exist.
    if (tree->nodes != nullptr && tree->child_counts != nullptr && tree->paths != nullptr)
        clear_dt_tree(tree);
    free_dp_tab(tree->nodes);
    free_hash_string(tree->paths);
    free_dl2_tab(tree->children);
    free_dl_tab(tree->child_counts);
    qv_free(tree);
}

// Meant for an empty tree, new or just cleared: it writes slot 0 and sets the node count to 1
// without releasing nodes linked earlier.
uint32_t add_top_dt_tree(dt_tree *tree)
{
    dt_tree_node *top = init_dt_tree_node();
    if (top == nullptr)
        return QV_NONE;
    if (!set_text(top->name, TOP_NAME) || !set_text(top->path, TOP_NAME) ||
        call_set_at_dp_tab(tree->nodes, 0, top) == nullptr ||
        add_elt_hash_string(tree->paths, TOP_NAME, 0) == HASH_STRING_ADD_FAILED) {
        rm_dt_tree_node(top, 0);
        return QV_NONE;
    }
    top->id = 0;
    top->parent_id = QV_NONE;
    // The tree's own reference, given back by clear_dt_tree or by removal of the node.
    top->count++;
    set_at_dl_tab(tree->child_counts, 0, 0);
    tree->nb_nodes = 1;
    return 0;
}

uint32_t add_child_dt_tree(dt_tree *tree, uint32_t parent_id, const char *name, dt_tree_node *node)
{
    const dt_tree_node *parent = node_at(tree, parent_id);
    if (parent == nullptr || node == nullptr || name == nullptr || tree->nb_nodes >= QV_NONE)
        return QV_NONE;
    // The caller may pass the node's own name buffer, for instance after set_name_dt_tree_node;
    // comparing the pointers avoids copying a buffer onto itself.
    if (name != text(node->name))
        set_text(node->name, name);
    std::string path = std::string(text(parent->path)) + "/" + text(node->name);
    set_text(node->prefix, text(parent->path));
    set_text(node->path, path);
    // A taken path is refused before the tree changes. The node then stays unlinked and still
    // belongs to the caller, though its name, prefix and path have already been rewritten. Adding
    // news under Top tests Top/news.
    if (get_info_hash_string(path.c_str(), tree->paths) != QV_NONE)
        return QV_NONE;
    uint32_t id = tree->nb_nodes;
    uint32_t position = children_of(tree, parent_id);
    // Nothing written here is visible until the parent's child count and nb_nodes are raised
    // below, so a failure only has to empty the slot. The index entry comes last, so no later
    // failure can leave a filed path without a node.
    if (call_set_at_dp_tab(tree->nodes, id, node) == nullptr || set_at_dl_tab(tree->child_counts, id, 0) == nullptr ||
        set_at_dl2_tab(tree->children, parent_id, position, static_cast<int32_t>(id)) == nullptr ||
        add_elt_hash_string(tree->paths, path.c_str(), id) == HASH_STRING_ADD_FAILED) {
        call_set_at_dp_tab(tree->nodes, id, nullptr);
        return QV_NONE;
    }
    set_at_dl_tab(tree->child_counts, parent_id, static_cast<int32_t>(position + 1));
    tree->nb_nodes++;
    node->id = id;
    node->parent_id = parent_id;
    node->count++;
    return id;
}

int remove_child_dt_tree(dt_tree *tree, uint32_t parent_id, uint32_t child_id)
{
    if (node_at(tree, parent_id) == nullptr || node_at(tree, child_id) == nullptr ||
        position_in(tree, parent_id, child_id) == QV_NONE)
        return 0;
    // The list holds addresses because ids shift during the loop: remove_leaf reads each node's
    // current id and parent_id. Nodes outside the subtree can be renumbered too. If Top is 0, a is
    // 1, its child b is 2 and c is 3, removing a leaves c with id 1, so callers must look up ids
    // they kept.
    for (dt_tree_node *node : post_order(tree, child_id))
        if (node != nullptr)
            remove_leaf(tree, node);
    return 1;
}

// Unlike remove_child_dt_tree this renumbers nothing, so other ids stay good. The child's own
// descendants are not visited.
int new_remove_child_dt_tree(dt_tree *tree, uint32_t parent_id, uint32_t position)
{
    if (node_at(tree, parent_id) == nullptr || position >= children_of(tree, parent_id))
        return 0;
    uint32_t child = child_of(tree, parent_id, position);
    take_off(tree, parent_id, position);
    if (dt_tree_node *node = node_at(tree, child); node != nullptr) {
        unfile(tree, node);
        call_set_at_dp_tab(tree->nodes, child, nullptr);
        rm_dt_tree_node(node, node->owner);
    }
    return 1;
}

uint32_t mv_child_dt_tree(dt_tree *tree, uint32_t new_parent_id, uint32_t old_parent_id, uint32_t position)
{
    const dt_tree_node *parent = node_at(tree, new_parent_id);
    if (parent == nullptr || node_at(tree, old_parent_id) == nullptr || new_parent_id == old_parent_id ||
        position >= children_of(tree, old_parent_id))
        return QV_NONE;
    uint32_t child_id = child_of(tree, old_parent_id, position);
    dt_tree_node *child = node_at(tree, child_id);
    // Moving a node below itself would cut the subtree off from the top and make its parent links
    // a loop.
    if (child == nullptr || inside_subtree(tree, new_parent_id, child_id))
        return QV_NONE;
    std::string path = std::string(text(parent->path)) + "/" + text(child->name);
    if (get_info_hash_string(path.c_str(), tree->paths) != QV_NONE)
        return QV_NONE;
    uint32_t at = children_of(tree, new_parent_id);
    // The new row is written first, since it is the step that can fail; until the counts change,
    // the child is still linked only under its old parent.
    if (set_at_dl2_tab(tree->children, new_parent_id, at, static_cast<int32_t>(child_id)) == nullptr)
        return QV_NONE;
    set_at_dl_tab(tree->child_counts, new_parent_id, static_cast<int32_t>(at + 1));
    take_off(tree, old_parent_id, position);
    child->parent_id = new_parent_id;
    // Parents before children: each node's new prefix is its parent's already rewritten path.
    std::vector<dt_tree_node *> nodes = post_order(tree, child_id);
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
        dt_tree_node *n = *it;
        if (n == nullptr)
            continue;
        // Must come before the path is rewritten, as the index entry is found by the old text.
        // Moving a with child x from Top to Top/b refiles a as Top/b/a, then x as Top/b/a/x.
        unfile(tree, n);
        const dt_tree_node *p = node_at(tree, n->parent_id);
        std::string prefix = p != nullptr ? text(p->path) : "";
        set_text(n->prefix, prefix);
        set_text(n->path, prefix + "/" + text(n->name));
        add_elt_hash_string(tree->paths, text(n->path), n->id);
    }
    return child_id;
}

dt_tree_node *get_node_dt_tree(uint32_t id, const dt_tree *tree) { return node_at(tree, id); }

uint32_t nb_children_dt_tree(uint32_t id, const dt_tree *tree)
{
    return id < tree->nb_nodes ? children_of(tree, id) : 0;
}

uint32_t get_childid_dt_tree(uint32_t id, uint32_t position, const dt_tree *tree)
{
    if (id >= tree->nb_nodes || position >= children_of(tree, id))
        return QV_NONE;
    return child_of(tree, id, position);
}

// QV_NONE stands for both the top node and an id with no node; use get_node_dt_tree to tell them
// apart.
uint32_t get_parent_dt_tree(uint32_t id, const dt_tree *tree)
{
    const dt_tree_node *node = node_at(tree, id);
    return node == nullptr ? QV_NONE : node->parent_id;
}

const char *get_node_name_dt_tree(uint32_t id, const dt_tree *tree)
{
    const dt_tree_node *node = node_at(tree, id);
    return node == nullptr ? nullptr : text(node->name);
}

const char *get_node_path_dt_tree(uint32_t id, const dt_tree *tree)
{
    const dt_tree_node *node = node_at(tree, id);
    return node == nullptr ? nullptr : text(node->path);
}

uint32_t path_to_id_dt_tree(const char *path, const dt_tree *tree)
{
    return get_info_hash_string(path, tree->paths);
}

void display_subtree_dt_tree(FILE *stream, uint32_t start_id, const dt_tree *tree, dt_tree_display_fn display)
{
    walk_display(stream, tree, start_id, display);
}

void display_dt_tree(FILE *stream, const dt_tree *tree, dt_tree_display_fn display)
{
    walk_display(stream, tree, 0, display);
}

void display_dt_tree_std(const dt_tree *tree, dt_tree_display_fn display)
{
    walk_display(qv_diag_stream(QV_DIAG_OUTPUT), tree, 0, display);
}

// The node starts with a count of 0 and no parent; linking it raises the count to 1. A node that
// is never linked has to be released by its maker with rm_dt_tree_node.
dt_tree_node *init_dt_tree_node()
{
    auto *node = static_cast<dt_tree_node *>(qv_alloc0(sizeof(dt_tree_node)));
    if (node == nullptr)
        return nullptr;
    node->prefix = init_d_string(TABLE_SIZE);
    node->name = init_d_string(TABLE_SIZE);
    node->path = init_d_string(TABLE_SIZE);
    node->attributes = init_at_val();
    node->parent_id = QV_NONE;
    if (node->prefix == nullptr || node->name == nullptr || node->path == nullptr || node->attributes == nullptr) {
        rm_dt_tree_node(node, 0);
        return nullptr;
    }
    // The node's hold on its attribute record, given back in rm_dt_tree_node.
    node->attributes->count++;
    return node;
}

void rm_dt_tree_node(dt_tree_node *node, int32_t owner)
{
    if (node == nullptr || owner != node->owner)
        return;
    if (node->count >= 2) {
        node->count--;
        return;
    }
    if (node->attributes != nullptr) {
        // If init_dt_tree_node failed before taking its reference, the count may still be 0; the
        // test keeps it from going below that.
        node->attributes->count = node->attributes->count > 0 ? node->attributes->count - 1 : 0;
        rm_at_val(node->attributes, node->attributes->owner);
    }
    free_d_string(node->prefix);
    free_d_string(node->name);
    free_d_string(node->path);
    qv_free(node);
}

// On a linked node the path and the index keep the old name; mv_child_dt_tree builds the path from
// the new one when the node is next moved.
int set_name_dt_tree_node(dt_tree_node *node, const char *name_text)
{
    return strcpy_d_string(node->name, name_text);
}

int set_info_dt_tree_node(dt_tree_node *node, const char *name, const char *value)
{
    return set_info_at_val(node->attributes, name, value);
}

int get_info_dt_tree_node(d_string *destination, const char *name, const dt_tree_node *node)
{
    return get_info_at_val(destination, name, node->attributes);
}

int remove_attribute_dt_tree_node(dt_tree_node *node, const char *name)
{
    return remove_attribute_at_val(node->attributes, name);
}

// Copies attributes only, leaving name, path, id and links alone. The argument order turns round
// here: copy_at_val takes the source first.
int cp_dt_tree_node(dt_tree_node *destination, const dt_tree_node *source)
{
    return copy_at_val(source->attributes, destination->attributes);
}
