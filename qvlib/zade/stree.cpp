// String path tree. Ancestors are added top-down from the deepest one present, without
// recursion. The reader trusts nothing: every child link must point forward to an id not
// yet claimed, which also rules out cycles for the walks.
#include "zade/stree.h"

#include <cstring>
#include <string>
#include <vector>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "zade/hash_string.h"
#include "zade/hash_string_io.h"

namespace {

// Keeps slash-separated paths as a tree whose nodes are numbered in the order they are added, so a
// parent's id is lower than its children's. The same id selects a node record, its path text and
// the value stored in the hash index, and these must stay in step. Adding a path looks it up in
// the index first, then links and files whatever ancestors are missing. Writing puts out the
// index, the paths, the count and the child lists, and reading takes them in that order and checks
// them against each other.
const char CORRUPTED[] = "Corrupted string path tree";

// The parent of a path: its text before the last "/", empty when there is none.
std::string parent_of(const std::string &path)
{
    // "a/b/c" gives "a/b" and "a" gives an empty string. "/a" gives an empty string too, so a path
    // with its only slash in front is a root.
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

stree_node *node_at(const stree *tree, uint32_t id)
{
    // The bound is the tree's count, not the table's size, so an id is reachable only once its
    // node is completely filed.
    return id < tree->count ? static_cast<stree_node *>(get_at_dp_tab(tree->nodes, id)) : nullptr;
}

bool append_child(stree_node *parent, uint32_t child)
{
    // Writes at position nb_children and raises the count only on success. Lowering nb_children by
    // one therefore undoes the last append, since the next one overwrites that entry.
    if (set_at_dl_tab(parent->children, static_cast<uint32_t>(parent->nb_children), static_cast<int32_t>(child)) ==
        nullptr)
        return false;
    parent->nb_children++;
    return true;
}

// Files a path under the next id with a fresh node; QV_NONE when memory ran out.
uint32_t new_node(stree *tree, const std::string &path)
{
    // The id is the current count, which goes up only after the node, the path and the index entry
    // are all in place. Callers rely on this when they link tree->count to a parent before calling
    // here.
    uint32_t id = tree->count;
    stree_node *node = init_stree_node(tree->pool);
    if (node == nullptr || call_set_at_dp_tab(tree->nodes, id, node) == nullptr ||
        d_strings_add_str(tree->paths, path.c_str()) == 0 ||
        add_elt_hash_string(tree->index, path.c_str(), id) == HASH_STRING_ADD_FAILED)
        return QV_NONE;
    tree->count++;
    return id;
}

// Reports the reason, frees the partly read tree and returns null, so a reader can leave with one
// return statement. The tree must not be touched afterwards.
stree *corrupt(stree *tree, const char *reason, uint32_t id)
{
    QV_RAISE(QV_ERR_ERROR, "%s: %s (node %u)", CORRUPTED, reason, id);
    rm_stree(tree, 0);
    return nullptr;
}

}  // namespace

stree *init_stree()
{
    auto *tree = static_cast<stree *>(qv_alloc0(sizeof(stree)));
    if (tree == nullptr)
        return nullptr;
    tree->pool = init_plmr(STREE_SIZE);
    tree->index = init_hash_string(STREE_SIZE, 0);
    tree->nodes = init_dp_tab(STREE_SIZE);
    tree->paths = init_d_strings(STREE_SIZE);
    // The record was zero-filled, so parts that could not be made are null when rm_stree receives
    // it.
    if (tree->pool == nullptr || tree->index == nullptr || tree->nodes == nullptr || tree->paths == nullptr) {
        rm_stree(tree, 0);
        return nullptr;
    }
    return tree;
}

void clear_stree(stree *tree)
{
    // Ids start again at 0. Node records and their child lists live in the pool, so clearing it
    // drops them together and node pointers obtained earlier become invalid.
    tree->count = 0;
    clear_plmr(tree->pool);
    clear_hash_string(tree->index);
    clear_dp_tab(tree->nodes);
    clear_d_strings(tree->paths);
}

void rm_stree(stree *tree, int32_t owner)
{
    if (tree == nullptr)
        return;
    // The pool holds the node records and child lists, which is why no walk over the nodes is
    // needed to free them.
    free_plmr(tree->pool);
    free_dp_tab(tree->nodes);
    rm_hash_string(tree->index, owner);
    rm_d_strings(tree->paths, owner);
    qv_free(tree);
}

stree_node *init_stree_node(plmr *pool)
{
    auto *node = static_cast<stree_node *>(plmr_alloc(pool, sizeof(stree_node)));
    if (node == nullptr)
        return nullptr;
    node->nb_children = 0;
    // The child list draws on the same pool as the node, so both last until the pool is cleared or
    // freed.
    node->children = init_dl_tab_with_plmr(STREE_NODE_CHILDREN, pool);
    return node->children == nullptr ? nullptr : node;
}

uint32_t add_path_stree(stree *tree, const char *path)
{
    if (path == nullptr || *path == 0)
        return QV_NONE;   // the index cannot hold an empty key
    // A path already present returns its existing id and changes nothing, so adding twice is
    // harmless.
    uint32_t id = get_info_hash_string(path, tree->index);
    if (id != QV_NONE)
        return id;
    // The missing paths from this one up to the deepest ancestor present.
    std::vector<std::string> missing{path};
    uint32_t parent = QV_NONE;
    // Climbs until an ancestor is found in the index or no parent text is left. In the second case
    // parent stays QV_NONE and the topmost missing path becomes a root.
    for (std::string up = parent_of(path); !up.empty(); up = parent_of(up)) {
        parent = get_info_hash_string(up.c_str(), tree->index);
        if (parent != QV_NONE)
            break;
        missing.push_back(up);
    }
    // The list runs from the deepest path upward, so it is walked backwards to create parents
    // first. In an empty tree, "a/b/c" collects "a/b/c", "a/b", "a" and files them as ids 0 for
    // "a", 1 for "a/b" and 2 for "a/b/c", which is returned.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        uint32_t child = tree->count;
        // The link is made before the node exists, using the id new_node is about to assign. If
        // new_node fails, the link is taken back so that the parent does not name a missing child;
        // ancestors completed in earlier rounds stay.
        if (parent != QV_NONE && !append_child(node_at(tree, parent), child))
            return QV_NONE;
        if (new_node(tree, *it) == QV_NONE) {
            if (parent != QV_NONE)
                node_at(tree, parent)->nb_children--;
            return QV_NONE;
        }
        parent = child;
    }
    // After the last round parent holds the id of the requested path itself.
    return parent;
}

uint32_t add_child_stree(stree *tree, uint32_t parent_id, const char *name)
{
    stree_node *parent = node_at(tree, parent_id);
    if (parent == nullptr || name == nullptr)
        return QV_NONE;
    std::string path = std::string(get_path_stree(tree, parent_id)) + "/" + name;
    uint32_t id = get_info_hash_string(path.c_str(), tree->index);
    if (id != QV_NONE)
        return id;
    // As in add_path_stree, the link goes in first with the next id and is withdrawn if the node
    // cannot be made.
    if (!append_child(parent, tree->count))
        return QV_NONE;
    id = new_node(tree, path);
    if (id == QV_NONE)
        parent->nb_children--;
    return id;
}

int get_parent_path_stree(d_string *out, const stree *, const char *path)
{
    // Works on the text alone, so the path need not be in the tree. "a/b" yields "a" and 1; a root
    // or a null path yields an empty string and 0.
    std::string parent = parent_of(path != nullptr ? path : "");
    memcpy_d_string(out, parent.data(), parent.size());
    return parent.empty() ? 0 : 1;
}

const char *get_path_stree(const stree *tree, uint32_t id)
{
    return id < tree->count ? get_at_d_strings(nullptr, tree->paths, id) : nullptr;
}

const char *get_node_name_stree(const stree *tree, uint32_t id)
{
    const char *path = get_path_stree(tree, id);
    if (path == nullptr)
        return nullptr;
    const char *slash = strrchr(path, '/');
    // The result points into the stored path rather than to a copy. A path without a slash gives
    // null, not its own text.
    return slash == nullptr ? nullptr : slash + 1;
}

uint32_t get_nb_children_stree(const stree *tree, uint32_t id)
{
    const stree_node *node = node_at(tree, id);
    return node == nullptr ? 0 : static_cast<uint32_t>(node->nb_children);
}

uint32_t get_at_child_stree(const stree *tree, uint32_t id, uint32_t position)
{
    const stree_node *node = node_at(tree, id);
    // 0 can mean "no such child" because a child's id is greater than its parent's, so node 0 is
    // never a child.
    if (node == nullptr || position >= node->nb_children)
        return 0;
    return static_cast<uint32_t>(get_at_dl_tab(node->children, position));
}

int write_stree_node(FILE *stream, const stree_node *node)
{
    if (!qv_write_int32_t(stream, static_cast<int32_t>(node->nb_children)))
        return 0;
    for (uint64_t i = 0; i < node->nb_children; i++)
        if (!qv_write_int32_t(stream, get_at_dl_tab(node->children, static_cast<uint32_t>(i))))
            return 0;
    return 1;
}

int write_stree(FILE *stream, const stree *tree)
{
    // read_stree depends on this order: the index and paths come first so that the count and the
    // child links can be checked against them. Nodes follow in id order without their ids being
    // stored.
    if (!write_hash_string(stream, tree->index) || !write_d_strings(stream, tree->paths) ||
        !qv_write_int32_t(stream, static_cast<int32_t>(tree->count)))
        return 0;
    for (uint32_t id = 0; id < tree->count; id++)
        if (!write_stree_node(stream, node_at(tree, id)))
            return 0;
    return 1;
}

stree_node *read_stree_node(FILE *stream, plmr *pool, uint32_t max_children)
{
    int32_t n = 0;
    // The unsigned comparison also refuses negative counts: -1 becomes 4294967295, above any limit
    // read_stree passes.
    if (!qv_try_read_int32_t(stream, &n) || static_cast<uint32_t>(n) > max_children)
        return nullptr;
    stree_node *node = init_stree_node(pool);
    if (node == nullptr)
        return nullptr;
    // Grown as ids arrive, so a count the stream cannot back allocates nothing up front.
    for (int32_t i = 0; i < n; i++) {
        int32_t child = 0;
        if (!qv_try_read_int32_t(stream, &child) || !append_child(node, static_cast<uint32_t>(child)))
            return nullptr;
    }
    return node;
}

stree *read_stree(FILE *stream)
{
    stree *tree = init_stree();
    if (tree == nullptr)
        return nullptr;
    hash_string *index = read_hash_string(stream);
    if (index == nullptr)
        return corrupt(tree, "no path index", 0);
    // The empty index is replaced only once the new one has been read, so the tree owns exactly
    // one index on every path through corrupt.
    free_hash_string(tree->index);
    tree->index = index;
    d_strings *paths = read_d_strings(tree->paths, stream);
    if (paths == nullptr)
        return corrupt(tree, "no path table", 0);
    int32_t stored = 0;
    if (!qv_try_read_int32_t(stream, &stored))
        return corrupt(tree, "no node count", 0);
    auto count = static_cast<uint32_t>(stored);
    if (count != get_nb_strings_d_strings(tree->paths) || count != nb_elt_hash_string(index))
        return corrupt(tree, "node count disagrees with the paths", count);
    // Each path must look up to its own position. This also catches duplicates, since one text
    // cannot map to two ids.
    for (uint32_t id = 0; id < count; id++)
        if (get_info_hash_string(get_at_d_strings(nullptr, tree->paths, id), index) != id)
            return corrupt(tree, "path not filed under its id", id);
    std::vector<bool> claimed(count, false);
    for (uint32_t id = 0; id < count; id++) {
        // A child comes after its parent and has one parent: at most count - id - 1 of them.
        stree_node *node = read_stree_node(stream, tree->pool, count - id - 1);
        if (node == nullptr || call_set_at_dp_tab(tree->nodes, id, node) == nullptr)
            return corrupt(tree, "child list truncated or too long", id);
        for (uint64_t k = 0; k < node->nb_children; k++) {
            auto child = static_cast<uint32_t>(get_at_dl_tab(node->children, static_cast<uint32_t>(k)));
            // With 4 nodes, node 1 may list 2 and 3; listing 0 or 1 would point back or to itself,
            // 4 is out of range, and a child already claimed would get a second parent. Nodes left
            // unclaimed are roots.
            if (child <= id || child >= count || claimed[child])
                return corrupt(tree, "bad child link", id);
            claimed[child] = true;
        }
        // Raised node by node, so node_at covers only nodes whose links have passed the checks.
        tree->count = id + 1;
    }
    return tree;
}

void display_stree_node(FILE *stream, const stree *tree, uint32_t id)
{
    if (node_at(tree, id) == nullptr)
        return;
    // An explicit stack prints each parent before its children, so deep trees do not use up the
    // call stack.
    std::vector<uint32_t> work{id};
    while (!work.empty()) {
        uint32_t n = work.back();
        work.pop_back();
        fprintf(stream, "%s\n", get_path_stree(tree, n));
        // Children are pushed last to first, so the first is popped next and siblings print in
        // stored order. The test comes before the decrement takes effect, so a node with no
        // children skips the loop.
        for (uint32_t k = get_nb_children_stree(tree, n); k-- > 0;)
            work.push_back(get_at_child_stree(tree, n, k));
    }
}

// Starts at node 0 and prints its subtree only; other roots are not reached, and an empty tree
// prints nothing.
void display_stree(FILE *stream, const stree *tree) { display_stree_node(stream, tree, 0); }

void display_stree_std(const stree *tree) { display_stree_node(qv_diag_stream(QV_DIAG_OUTPUT), tree, 0); }
