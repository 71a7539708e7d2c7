// Named tree. Paths are filed in two indexes; an index entry is taken out only when it
// still names the node at hand, since with name checking off a later node may own the path.
// Subtree work goes through explicit stacks, never recursion, so deep parse trees are safe.
#include "zade/dt_ntree.h"

#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/plmr.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "zade/at_val.h"
#include "zade/hash_string.h"
#include "zade/stacks.h"

namespace {

// The top node's name and, as it has no prefix, its whole path too. get_top_dt_ntree looks the
// node up under this text, so the two uses must stay the same.
constexpr const char TOP_NAME[] = "Top";
constexpr uint32_t NODE_POOL_BLOCK = 100;
constexpr uint32_t NODE_NAME_ROOM = 8;   // the region's smallest piece: names up to 7 bytes fit

// The tree's lower-casing: A-Z and 0xC0-0xDF up by 32, every other byte unchanged.
std::string lower(std::string_view text)
{
    // Works on bytes, not characters, so the result is meant as an index key. Whatever is stored
    // in ci_paths and whatever is looked up there must both pass through here, or equal paths
    // would not meet.
    std::string out(text);
    for (char &ch : out) {
        // Where char is signed, bytes from 0x80 up are negative and would miss the second range;
        // the cast makes 0xC9 compare as 201 and become 0xE9.
        auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDF))
            ch = static_cast<char>(c + 32);
    }
    return out;
}

// A node's prefix and path are made at their first value, so a tree without paths never
// holds them; until then they read as empty.
const char *text(const d_string *s)
{
    return s != nullptr ? get_buff_d_string(s) : "";
}

// Node texts take exactly the room they need: a tree holds many, mostly short and set once.
bool set_text(d_string *s, std::string_view value)
{
    // The capacity must also cover the closing zero byte: a 7-byte name needs 8 and fits a new
    // node's room, while an 8-byte name needs 9 and makes the buffer grow.
    if (value.size() + 1 > s->capacity) {
        // Growing may move the buffer, which would leave a value pointing into s dangling, so the
        // bytes are saved first.
        const std::string copy(value);   // value may lie in s itself
        if (d_string_adjust_size(s, copy.size() + 1) == 0)
            return false;
        memcpy(s->buff, copy.data(), copy.size());
        s->buff[copy.size()] = '\0';
        s->length = copy.size();
        return true;
    }
    // memmove rather than memcpy, because value may overlap the buffer it is written to.
    memmove(s->buff, value.data(), value.size());
    s->buff[value.size()] = '\0';
    s->length = value.size();
    return true;
}

// The same for a text made on demand in the tree's region.
bool set_text(dt_ntree *tree, d_string *&s, std::string_view value)
{
    if (s == nullptr) {
        // An empty value for a text that was never made needs no allocation: text() already reads
        // a null pointer as empty.
        if (value.empty())
            return true;
        s = init_d_string_with_plmr(value.size() + 1, tree->node_pool);
        if (s == nullptr)
            return false;
    }
    return set_text(s, value);
}

// The gate for ids coming from callers. Ids run from 0 to next_id - 1, and next_id never passes
// QV_NONE, so QV_NONE and failed index lookups come out as null. Pointers left in the table after
// clear_dt_ntree cannot be reached, since next_id is back at 0. Inactive nodes are still returned.
dt_ntree_node *node_at(const dt_ntree *tree, uint32_t id)
{
    return id < tree->next_id ? static_cast<dt_ntree_node *>(get_at_dp_tab(tree->nodes, id)) : nullptr;
}

// Bounded by nb_children and not by the table's size, because take_off leaves a null slot behind
// the last child.
dt_ntree_node *child_at(const dt_ntree_node *node, uint32_t position)
{
    return position < node->nb_children ? static_cast<dt_ntree_node *>(get_at_dp_tab(node->children, position))
                                        : nullptr;
}

// An empty key means the node has had no path yet. If nodes 5 and 9 both had the path Top/a and
// the index names 9, unfiling 5 leaves the entry for 9 in place.
void unfile_key(hash_string *index, const std::string &key, uint32_t id)
{
    if (!key.empty() && get_info_hash_string(key.c_str(), index) == id)
        rm_key_hash_string(index, key.c_str());
}

// Reads the node's current path to find its entries, so it has to run before that path is
// overwritten; afterwards the old keys can no longer be worked out from the node.
void unfile(dt_ntree *tree, const dt_ntree_node *node)
{
    std::string path = text(node->path);
    unfile_key(tree->paths, path, node->id);
    unfile_key(tree->ci_paths, lower(path), node->id);
}

// Files the path as it stands, so prefix and path must be set first. Paths that differ just in
// case, such as Top/A and Top/a, have two keys in paths but share one in ci_paths.
void file(dt_ntree *tree, const dt_ntree_node *node)
{
    std::string path = text(node->path);
    add_elt_hash_string(tree->paths, path.c_str(), node->id);
    add_elt_hash_string(tree->ci_paths, lower(path).c_str(), node->id);
}

// Top and a give Top/a. An empty parent path still gets the slash, giving /a, which is why the top
// node's path is not built here.
std::string joined(std::string_view parent_path, std::string_view name)
{
    std::string path(parent_path);
    path += '/';
    path += name;
    return path;
}

// Gives node the prefix parent_path, files its new path, and rewrites its subtree below it.
void rewrite_subtree(dt_ntree *tree, dt_ntree_node *node, const std::string &parent_path)
{
    // Precondition: the caller has unfiled node's old path, as this loop unfiles just the levels
    // below it. When Top/a becomes Top/b, its child x gets the prefix Top/b and the path Top/b/x.
    std::vector<std::pair<dt_ntree_node *, std::string>> work{{node, parent_path}};
    while (!work.empty()) {
        auto [n, prefix] = std::move(work.back());
        work.pop_back();
        set_text(tree, n->prefix, prefix);
        set_text(tree, n->path, joined(prefix, text(n->name)));
        file(tree, n);
        for (uint32_t i = n->nb_children; i-- > 0;) {
            dt_ntree_node *child = child_at(n, i);
            // The child still carries its old path at this point. Once it is popped and rewritten,
            // the old index entries could not be found any more.
            unfile(tree, child);
            work.emplace_back(child, text(n->path));
        }
    }
}

// Every node of the subtree, each after its children.
std::vector<dt_ntree_node *> post_order(dt_ntree *tree, dt_ntree_node *root)
{
    std::vector<dt_ntree_node *> out;
    clear_lstack(tree->walk_ids);
    clear_lstack(tree->walk_positions);
    push_lstack(tree->walk_ids, static_cast<int32_t>(root->id));
    push_lstack(tree->walk_positions, 0);
    while (!eolstack(tree->walk_ids)) {
        dt_ntree_node *n = node_at(tree, static_cast<uint32_t>(top_lstack(tree->walk_ids)));
        auto position = static_cast<uint32_t>(top_lstack(tree->walk_positions));
        if (position < n->nb_children) {
            // The parent's position moves on before the child is pushed, since afterwards the top
            // of the stack belongs to the child.
            set_top_lstack(tree->walk_positions, static_cast<int32_t>(position + 1));
            push_lstack(tree->walk_ids, static_cast<int32_t>(child_at(n, position)->id));
            push_lstack(tree->walk_positions, 0);
        } else {
            out.push_back(n);
            pop_lstack(tree->walk_ids);
            pop_lstack(tree->walk_positions);
        }
    }
    return out;
}

// Climbs from id through parent_id until it meets root_id or runs out of parents. A node counts as
// inside its own subtree, so mv_child_dt_ntree also refuses to move a node under itself.
bool is_in_subtree(const dt_ntree *tree, uint32_t id, uint32_t root_id)
{
    // Parent links always point to older links, but a chain may be stale after removals:
    // bound the climb by the number of ids.
    for (uint32_t steps = 0; id != QV_NONE && steps <= tree->next_id; steps++) {
        if (id == root_id)
            return true;
        const dt_ntree_node *n = node_at(tree, id);
        if (n == nullptr)
            return false;
        id = n->parent_id;
    }
    return false;
}

// Compares node pointers in a linear scan. QV_NONE means the node is not in this list, which can
// be so even when its parent_id names this parent: removal leaves parent_id as it was.
uint32_t position_of(const dt_ntree_node *parent, const dt_ntree_node *child)
{
    for (uint32_t i = 0; i < parent->nb_children; i++)
        if (child_at(parent, i) == child)
            return i;
    return QV_NONE;
}

// Closes the gap and keeps the order of the rest: taking position 0 from a, b, c leaves b, c and a
// null slot, with the count at 2. The position must be below nb_children. The node itself, its
// parent_id and its index entries are not touched.
void take_off(dt_ntree_node *parent, uint32_t position)
{
    void **items = get_pointer_dp_tab(parent->children);
    for (uint32_t i = position; i + 1 < parent->nb_children; i++)
        items[i] = items[i + 1];
    parent->nb_children--;
    items[parent->nb_children] = nullptr;
}

bool copy_named_attributes(dt_ntree_node *destination, const dt_ntree_node *source)
{
    // Most nodes have none: then no scratch is made.
    if (nb_at_at_val_set(source->id, source->attributes) == 0)
        return true;
    d_string *name = init_d_string(DT_NTREE_TABLE_SIZE);
    d_string *value = init_d_string(DT_NTREE_TABLE_SIZE);
    bool ok = name != nullptr && value != nullptr;
    // The count is read once, before anything is written: nodes of one tree share a single
    // attribute set, so the loop writes to the set it is reading from.
    uint32_t n = ok ? nb_at_at_val_set(source->id, source->attributes) : 0;
    // Oldest first, so the copy lists its names in the source's order.
    for (uint32_t i = n; ok && i-- > 0;)
        if (get_at_at_val_set(name, source->id, i, source->attributes) &&
            get_info_at_val_set(value, source->id, text(name), source->attributes))
            ok = set_info_at_val_set(destination->attributes, destination->id, text(name), text(value)) != 0;
    free_d_string(name);
    free_d_string(value);
    return ok;
}

// A subtree's shape taken before copying, so a copy made inside its own source is not
// copied again.
struct shape_entry {
    // Borrowed from the tree's region; it lasts until the tree is cleared or freed.
    dt_ntree_node *source;
    // An index into the same vector, smaller than the entry's own because a parent is put out
    // before its children. The copy loops rely on this to find the parent's copy already made.
    uint32_t parent_entry;   // QV_NONE for the subtree's root
};

std::vector<shape_entry> pre_order_shape(const dt_ntree_node *root)
{
    std::vector<shape_entry> out;
    std::vector<shape_entry> work{{const_cast<dt_ntree_node *>(root), QV_NONE}};
    while (!work.empty()) {
        shape_entry e = work.back();
        work.pop_back();
        out.push_back(e);
        auto here = static_cast<uint32_t>(out.size() - 1);
        // Children are pushed last to first so that they pop in their list order. For A with
        // children B and D, and C under B, the result is A, B, C, D with parent entries QV_NONE,
        // 0, 1, 0.
        for (uint32_t i = e.source->nb_children; i-- > 0;)
            work.push_back({child_at(e.source, i), here});
    }
    return out;
}

// Links a copy of each shape entry with its source's name; the root copy's id.
uint32_t copy_shape(dt_ntree *tree, uint32_t new_parent_id, const std::vector<shape_entry> &shape)
{
    // Maps a shape entry to the id of its copy. QV_NONE stands for not copied, and it spreads
    // downwards: when a node is refused, its whole subtree is skipped while its siblings go on.
    std::vector<uint32_t> copies(shape.size(), QV_NONE);
    for (size_t e = 0; e < shape.size(); e++) {
        uint32_t parent = shape[e].parent_entry == QV_NONE ? new_parent_id : copies[shape[e].parent_entry];
        if (parent == QV_NONE)
            continue;   // its parent's copy was refused
        dt_ntree_node *blank = get_blank_node_dt_ntree(tree);
        if (blank == nullptr)
            break;
        // With paths and name checking on, a copy is refused if its path is taken. Copying Top/a
        // under Top again therefore gives QV_NONE, while copying it under Top/b gives Top/b/a.
        copies[e] = add_child_dt_ntree(tree, parent, text(shape[e].source->name), blank);
        if (copies[e] != QV_NONE)
            copy_named_attributes(blank, shape[e].source);
    }
    // The shape holds at least the root, so index 0 exists. A valid id here says the root was
    // copied; deeper nodes may still have been refused.
    return copies[0];
}

// A node A with leaves B and C prints as (A,B,C), around whatever display writes for each node.
// With top_is_plain the node with id 0 gets no brackets, and no commas before its children.
void print_node_walk(FILE *stream, dt_ntree_node *start, dt_ntree_display_fn display,
                     bool top_is_plain)
{
    // Stack entries: node id and the next child position.
    std::vector<std::pair<dt_ntree_node *, uint32_t>> work;
    auto enter = [&](dt_ntree_node *n) {
        bool plain = top_is_plain && n->id == 0;
        if (!plain && n->nb_children > 0)
            fputs("(", stream);
        display(stream, n);
        work.emplace_back(n, 0);
    };
    enter(start);
    while (!work.empty()) {
        auto &[n, position] = work.back();
        bool plain = top_is_plain && n->id == 0;
        if (position < n->nb_children) {
            // The position is advanced before enter, which appends to work and may move its
            // storage. The references n and position can dangle after that call, so nothing may
            // use them below it.
            dt_ntree_node *child = child_at(n, position++);
            if (!plain)
                fputs(",", stream);
            enter(child);
        } else {
            if (!plain && n->nb_children > 0)
                fputs(")", stream);
            work.pop_back();
        }
    }
    fputs("\n", stream);
}

}  // namespace

// Returns an empty tree without even a top node: add_top_dt_ntree has to come before children can
// be linked. Fields not set here, such as next_id, owner and count, rely on the allocation being
// zeroed.
dt_ntree *init_dt_ntree()
{
    auto *tree = static_cast<dt_ntree *>(qv_alloc0(sizeof(dt_ntree)));
    if (tree == nullptr)
        return nullptr;
    tree->nodes = init_dp_tab(DT_NTREE_TABLE_SIZE);
    tree->active = init_d_string(DT_NTREE_TABLE_SIZE);
    tree->attributes = init_at_val_set();
    if (tree->attributes != nullptr)
        tree->attributes->count++;
    tree->use_node_paths = 1;
    tree->paths = init_hash_string(DT_NTREE_INDEX_SIZE, 0);
    tree->ci_paths = init_hash_string(DT_NTREE_INDEX_SIZE, 0);
    tree->use_node_names = 1;
    tree->walk_ids = init_lstack(DT_NTREE_TABLE_SIZE);
    tree->walk_positions = init_lstack(DT_NTREE_TABLE_SIZE);
    tree->node_pool = init_plmr(NODE_POOL_BLOCK);
    tree->index_to_id = init_dl_tab(DT_NTREE_TABLE_SIZE);
    tree->id_to_index = init_dl_tab(DT_NTREE_TABLE_SIZE);
    if (tree->nodes == nullptr || tree->active == nullptr || tree->attributes == nullptr || tree->paths == nullptr ||
        tree->ci_paths == nullptr || tree->walk_ids == nullptr || tree->walk_positions == nullptr ||
        tree->node_pool == nullptr || tree->index_to_id == nullptr || tree->id_to_index == nullptr) {
        // Owner and count are still 0 here, so the owner test passes and the half-built tree is
        // released at once.
        rm_dt_ntree(tree, 0);
        return nullptr;
    }
    return tree;
}

// Back to no nodes, keeping the settings, the owner and the user count. Node pointers and texts
// obtained earlier are invalid afterwards, because they lived in the region cleared here. The node
// table and the active flags may keep old entries: next_id hides them, and get_blank_node_dt_ntree
// overwrites both as ids are handed out again.
void clear_dt_ntree(dt_ntree *tree)
{
    tree->active_count = 0;
    tree->next_id = 0;
    tree->mappings_valid = 0;
    clear_plmr(tree->node_pool);
    clear_at_val_set(tree->attributes);
    clear_hash_string(tree->paths);
    clear_hash_string(tree->ci_paths);
}

// Does nothing unless owner matches the tree's. With a count of 3, two calls lower it to 1 and the
// third frees the tree; a count of 0 or 1 frees at once.
void rm_dt_ntree(dt_ntree *tree, int32_t owner)
{
    if (tree == nullptr || owner != tree->owner)
        return;
    if (tree->count >= 2) {
        tree->count--;
        return;
    }
    free_dp_tab(tree->nodes);
    if (tree->attributes != nullptr) {
        // Gives back the count taken in init_dt_ntree, stopping at 0, before the set is asked to
        // go.
        tree->attributes->count = tree->attributes->count > 0 ? tree->attributes->count - 1 : 0;
        rm_at_val_set(tree->attributes, tree->attributes->owner);
    }
    free_d_string(tree->active);
    free_hash_string(tree->paths);
    free_hash_string(tree->ci_paths);
    free_lstack(tree->walk_ids);
    free_lstack(tree->walk_positions);
    // Nodes, their texts and their child tables all lie in this region, so they go together and
    // none is freed singly.
    free_plmr(tree->node_pool);
    free_dl_tab(tree->index_to_id);
    free_dl_tab(tree->id_to_index);
    qv_free(tree);
}

// Throws away whatever the tree held. As next_id restarts at 0, the top node gets id 0, which
// display_dt_ntree counts on.
void add_top_dt_ntree(dt_ntree *tree)
{
    clear_dt_ntree(tree);
    dt_ntree_node *top = get_blank_node_dt_ntree(tree);
    if (top == nullptr)
        return;
    // QV_NONE marks the top: climbs through the parents end here, and a rename keeps its path free
    // of a leading slash.
    top->parent_id = QV_NONE;
    set_text(top->name, TOP_NAME);
    set_text(tree, top->path, TOP_NAME);
    activate_node_dt_ntree(tree, top);
    // Filed even when node paths are switched off, so that get_top_dt_ntree works in either mode.
    file(tree, top);
    tree->mappings_valid = 0;
}

// Affects later calls alone: paths are neither built for nodes already linked nor taken away from
// them.
void set_use_node_paths_dt_ntree(dt_ntree *tree, int value) { tree->use_node_paths = value; }
int get_use_node_paths_dt_ntree(const dt_ntree *tree) { return tree->use_node_paths; }
// Turns on the refusal of a path that another node owns. It has an effect only together with node
// paths, since the test is made on the path index.
void set_use_node_names_dt_ntree(dt_ntree *tree, int value) { tree->use_node_names = value; }
int get_use_node_names_dt_ntree(const dt_ntree *tree) { return tree->use_node_names; }
// A nonzero value stops the mappings from being rebuilt, so index and id lookups then read the two
// tables as they stand.
void set_ignore_id_mappings_dt_ntree(dt_ntree *tree, uint32_t value) { tree->ignore_id_mappings = value; }
uint32_t get_ignore_id_mappings_dt_ntree(const dt_ntree *tree) { return tree->ignore_id_mappings; }

// The new node has an id but is inactive, unnamed and unlinked. Ids are handed out in order and
// not used again until the tree is cleared, even after a removal. QV_NONE is kept back as the mark
// for no node.
dt_ntree_node *get_blank_node_dt_ntree(dt_ntree *tree)
{
    if (tree->next_id >= QV_NONE)
        return nullptr;
    plmr *pool = tree->node_pool;
    auto *node = static_cast<dt_ntree_node *>(plmr_alloc(pool, sizeof(dt_ntree_node)));
    if (node == nullptr)
        return nullptr;
    *node = {};
    node->id = tree->next_id;
    // Small until used: most nodes are leaves with short names, and their texts and child
    // table grow in the region as needed (the prefix and path only once a path is set).
    node->name = init_d_string_with_plmr(NODE_NAME_ROOM, pool);
    node->children = init_dp_tab_with_plmr(0, pool);
    // All nodes point at the tree's one attribute set and are told apart by id, which is why the
    // attribute functions below need no tree argument.
    node->attributes = tree->attributes;
    if (node->name == nullptr || node->children == nullptr ||
        call_set_at_dp_tab(tree->nodes, node->id, node) == nullptr ||
        set_at_d_string(tree->active, node->id, 0) == nullptr)
        return nullptr;
    // Advanced last, so a failure above leaves the id unclaimed and the next call takes it again.
    tree->next_id++;
    return node;
}

// Links node, or a new one when node is null, as the last child of parent_id and returns its id,
// or QV_NONE when refused. It does not look whether the node already sits in another child list;
// mv_child_dt_ntree makes that check for nodes already in the tree.
uint32_t add_child_dt_ntree_internal(dt_ntree *tree, uint32_t parent_id, const char *name, dt_ntree_node *node,
                                     int case_insensitive)
{
    if (node == nullptr) {
        node = get_blank_node_dt_ntree(tree);
        if (node == nullptr)
            return QV_NONE;
        activate_node_dt_ntree(tree, node);
    }
    dt_ntree_node *parent = node_at(tree, parent_id);
    if (parent == nullptr || name == nullptr)
        return QV_NONE;
    std::string old_path;
    if (tree->use_node_paths) {
        // Copied before the path text is overwritten, because the old index entries are taken out
        // further down, after the link has succeeded.
        old_path = text(node->path);
        // Compares addresses, not contents: mv_child_dt_ntree passes the node's own name text,
        // which then needs no rewriting.
        if (name != text(node->name))
            set_text(node->name, name);
        std::string path = joined(text(parent->path), name);
        set_text(tree, node->prefix, text(parent->path));
        set_text(tree, node->path, path);
        if (tree->use_node_names) {
            uint32_t taken = case_insensitive ? get_info_hash_string(lower(path).c_str(), tree->ci_paths)
                                              : get_info_hash_string(path.c_str(), tree->paths);
            // Finding the node's own id is no clash; it just means the node is being linked again
            // under the path it already has.
            if (taken != QV_NONE && taken != node->id) {
                deactivate_node_dt_ntree(tree, node);
                return QV_NONE;
            }
        }
    } else if (name != text(node->name)) {
        set_text(node->name, name);
    }
    if (!add_child_dt_ntree_node(parent, node))
        return QV_NONE;
    activate_node_dt_ntree(tree, node);
    node->parent_id = parent_id;
    if (tree->use_node_paths) {
        // Old keys go out before the new ones are filed. In the other order, a node whose path did
        // not change would lose the entry it had just been given.
        unfile_key(tree->paths, old_path, node->id);
        unfile_key(tree->ci_paths, lower(old_path), node->id);
        file(tree, node);
        for (uint32_t i = 0; i < node->nb_children; i++) {
            dt_ntree_node *child = child_at(node, i);
            // rewrite_subtree files the node it starts from but does not unfile it, so the child's
            // old path has to go first.
            unfile(tree, child);
            rewrite_subtree(tree, child, text(node->path));
        }
    }
    tree->mappings_valid = 0;
    return node->id;
}

uint32_t add_child_dt_ntree(dt_ntree *tree, uint32_t parent_id, const char *name, dt_ntree_node *node)
{
    return add_child_dt_ntree_internal(tree, parent_id, name, node, 0);
}

uint32_t add_child_ci_dt_ntree(dt_ntree *tree, uint32_t parent_id, const char *name, dt_ntree_node *node)
{
    return add_child_dt_ntree_internal(tree, parent_id, name, node, 1);
}

// The bare append: parent_id, paths, indexes and the active flag are left to the caller. The count
// rises after the slot is stored, so a failed store leaves the list as it was.
int add_child_dt_ntree_node(dt_ntree_node *node, dt_ntree_node *child)
{
    if (call_set_at_dp_tab(node->children, node->nb_children, child) == nullptr)
        return 0;
    node->nb_children++;
    return 1;
}

// Moves a child together with its subtree. An old_parent_id of QV_NONE attaches a node that is in
// no child list, such as one taken off by remove_child_dt_ntree. Moving within the same parent is
// refused, and so is moving a node below itself, which would make a cycle.
uint32_t mv_child_dt_ntree(dt_ntree *tree, uint32_t new_parent_id, uint32_t old_parent_id, uint32_t child_id)
{
    dt_ntree_node *parent = node_at(tree, new_parent_id);
    dt_ntree_node *child = node_at(tree, child_id);
    if (parent == nullptr || child == nullptr || new_parent_id == old_parent_id ||
        is_in_subtree(tree, new_parent_id, child_id))
        return QV_NONE;
    uint32_t position = QV_NONE;
    dt_ntree_node *old_parent = nullptr;
    if (old_parent_id != QV_NONE) {
        old_parent = node_at(tree, old_parent_id);
        // Found before anything changes, and still right when take_off uses it: the child is
        // appended to a different parent's list, so the old one does not shift.
        if (old_parent == nullptr || (position = position_of(old_parent, child)) == QV_NONE)
            return QV_NONE;
    } else if (const dt_ntree_node *p = node_at(tree, child->parent_id);
               p != nullptr && position_of(p, child) != QV_NONE) {
        return QV_NONE;   // linked already: it would sit in two child lists
    }
    // A refused move leaves the child where it was, paths and all.
    if (tree->use_node_paths && tree->use_node_names) {
        // The linking function writes the node's name and path before it tests for a clash, so the
        // same case-sensitive test is made here, while nothing has been touched.
        std::string path = joined(text(parent->path), text(child->name));
        uint32_t taken = get_info_hash_string(path.c_str(), tree->paths);
        if (taken != QV_NONE && taken != child_id)
            return QV_NONE;
    }
    uint32_t valid = tree->mappings_valid;
    if (tree->use_node_paths)
        unfile(tree, child);
    if (add_child_dt_ntree_internal(tree, new_parent_id, text(child->name), child, 0) == QV_NONE)
        return QV_NONE;
    tree->mappings_valid = valid;
    // The old link goes last, after the new one is known to hold.
    if (old_parent != nullptr)
        take_off(old_parent, position);
    return child_id;
}

// Takes the child off the list and switches its subtree off, but frees nothing: the nodes keep
// their ids, texts, child lists and attributes. Returns 0 when the child is not in that parent's
// list.
int remove_child_dt_ntree(dt_ntree *tree, uint32_t parent_id, uint32_t child_id)
{
    dt_ntree_node *parent = node_at(tree, parent_id);
    dt_ntree_node *child = node_at(tree, child_id);
    if (parent == nullptr || child == nullptr)
        return 0;
    uint32_t position = position_of(parent, child);
    if (position == QV_NONE)
        return 0;
    take_off(parent, position);
    deactivate_subtree_dt_ntree(tree, child);
    return 1;
}

// The source may contain the target: copying Top/a, which has a child b, under itself adds Top/a/a
// and Top/a/a/b and stops there.
uint32_t copy_subtree_dt_ntree(dt_ntree *tree, uint32_t new_parent_id, uint32_t source_id)
{
    const dt_ntree_node *source = node_at(tree, source_id);
    if (source == nullptr || node_at(tree, new_parent_id) == nullptr)
        return QV_NONE;
    std::vector<shape_entry> shape = pre_order_shape(source);
    return copy_shape(tree, new_parent_id, shape);
}

// Fills name_map with the name and id of each node it manages to copy, and returns the root copy's
// id, or QV_NONE when the root was refused or either id is unknown.
uint32_t copy_vx240_concept_subtree_dt_ntree(dt_ntree *tree, uint32_t new_parent_id, uint32_t source_id,
                                             hash_string *name_map, int rename)
{
    const dt_ntree_node *source = node_at(tree, source_id);
    if (source == nullptr || node_at(tree, new_parent_id) == nullptr)
        return QV_NONE;
    std::vector<shape_entry> shape = pre_order_shape(source);
    std::vector<uint32_t> copies(shape.size(), QV_NONE);
    for (size_t e = 0; e < shape.size(); e++) {
        uint32_t parent = shape[e].parent_entry == QV_NONE ? new_parent_id : copies[shape[e].parent_entry];
        if (parent == QV_NONE)
            continue;   // its parent's copy was refused
        dt_ntree_node *s = shape[e].source;
        if (e > 0 || rename)
            rename_node_dt_ntree(s->id, ("Copy of " + std::string(text(s->name))).c_str(), tree);
        dt_ntree_node *blank = get_blank_node_dt_ntree(tree);
        if (blank == nullptr)
            break;
        copies[e] = add_child_dt_ntree(tree, parent, text(s->name), blank);
        if (copies[e] == QV_NONE)
            continue;
        add_elt_hash_string(name_map, text(s->name), copies[e]);
        copy_named_attributes(blank, s);
    }
    return copies[0];
}

// Leaves the source's names as they are and builds the copy's name apart. The name argument serves
// the root alone, and just when rename is 0; nodes below the root get a Copy of name in any case.
uint32_t copy_vx240_concept_subtree_dt_ntree_v2(dt_ntree *tree, uint32_t new_parent_id, uint32_t source_id,
                                                hash_string *name_map, int rename, const char *name)
{
    const dt_ntree_node *source = node_at(tree, source_id);
    if (source == nullptr || node_at(tree, new_parent_id) == nullptr)
        return QV_NONE;
    std::vector<shape_entry> shape = pre_order_shape(source);
    std::vector<uint32_t> copies(shape.size(), QV_NONE);
    for (size_t e = 0; e < shape.size(); e++) {
        uint32_t parent = shape[e].parent_entry == QV_NONE ? new_parent_id : copies[shape[e].parent_entry];
        if (parent == QV_NONE)
            continue;
        std::string base = text(shape[e].source->name);
        std::string copy_name;
        if (e > 0 || rename) {
            copy_name = "Copy of " + base;
            // name_map decides what is taken. For a node named Dog, the tries are Copy of Dog,
            // Copy of (2) Dog, Copy of (3) Dog and so on until one is not in the map.
            for (int k = 2; get_info_hash_string(copy_name.c_str(), name_map) != QV_NONE; k++)
                copy_name = "Copy of (" + std::to_string(k) + ") " + base;
        } else {
            copy_name = name != nullptr ? name : "";
        }
        dt_ntree_node *blank = get_blank_node_dt_ntree(tree);
        if (blank == nullptr)
            break;
        copies[e] = add_child_dt_ntree(tree, parent, copy_name.c_str(), blank);
        if (copies[e] == QV_NONE)
            continue;
        // Recorded at once, so a later node of this subtree with the same base name is given the
        // next number.
        add_elt_hash_string(name_map, copy_name.c_str(), copies[e]);
        copy_named_attributes(blank, shape[e].source);
    }
    return copies[0];
}

// Gives the node its new name and carries the changed path down through its subtree. new_name must
// not be null, as a std::string is made from it. Returns 0, after a diagnostic, for an unknown id.
int rename_node_dt_ntree(uint32_t node_id, const char *new_name, dt_ntree *tree)
{
    dt_ntree_node *node = node_at(tree, node_id);
    if (node == nullptr) {
        qv_diag(QV_DIAG_OUTPUT, "Node Not Found: ID=%d\n", static_cast<int>(node_id));
        return 0;
    }
    std::string name = new_name;   // new_name may be the node's own text
    if (!tree->use_node_paths) {
        set_text(node->name, name);
        return 1;
    }
    // Has to come before the path is rewritten, because the old path is the key to the entries
    // being removed.
    unfile(tree, node);
    set_text(node->name, name);
    // The top node has no prefix: its path is its name alone.
    std::string prefix = text(node->prefix);
    set_text(tree, node->path, node->parent_id == QV_NONE && prefix.empty() ? name : joined(prefix, name));
    file(tree, node);
    for (uint32_t i = 0; i < node->nb_children; i++) {
        dt_ntree_node *child = child_at(node, i);
        unfile(tree, child);
        rewrite_subtree(tree, child, text(node->path));
    }
    return 1;
}

// Swaps pointers in the child table; names, paths and index entries do not depend on the order and
// stay valid.
void reverse_children_dt_ntree_node(dt_ntree *tree, uint32_t node_id)
{
    dt_ntree_node *node = node_at(tree, node_id);
    // Also keeps nb_children - 1 from wrapping round to a huge index when there are no children.
    if (node == nullptr || node->nb_children < 2)
        return;
    void **items = get_pointer_dp_tab(node->children);
    for (uint32_t i = 0, j = node->nb_children - 1; i < j; i++, j--)
        std::swap(items[i], items[j]);
    tree->mappings_valid = 0;
}

void copy_info_dt_ntree_node(dt_ntree_node *destination, const dt_ntree_node *source)
{
    if (destination != nullptr && source != nullptr)
        copy_named_attributes(destination, source);
}

dt_ntree_node *get_node_dt_ntree(uint32_t id, const dt_ntree *tree) { return node_at(tree, id); }

// Found by path, not by id 0, so it answers while the path Top is filed: after the top node is
// renamed, the lookup under Top no longer leads to it.
dt_ntree_node *get_top_dt_ntree(const dt_ntree *tree) { return get_node_from_path_dt_ntree(TOP_NAME, tree); }

uint32_t path_to_id_dt_ntree(const char *path, const dt_ntree *tree)
{
    return get_info_hash_string(path, tree->paths);
}

// A path that is not filed gives QV_NONE, which node_at turns into null. Nodes switched off by
// deactivate_subtree_dt_ntree with paths on are unfiled and so are not found.
dt_ntree_node *get_node_from_path_dt_ntree(const char *path, const dt_ntree *tree)
{
    return node_at(tree, path_to_id_dt_ntree(path, tree));
}

uint32_t ci_path_to_id_dt_ntree(const char *path, const dt_ntree *tree)
{
    return path == nullptr ? QV_NONE : get_info_hash_string(lower(path).c_str(), tree->ci_paths);
}

dt_ntree_node *get_node_from_ci_path_dt_ntree(const char *path, const dt_ntree *tree)
{
    return node_at(tree, ci_path_to_id_dt_ntree(path, tree));
}

// Does not scan the children: it joins the parent's path and the name, so Top/a and b ask the
// index for Top/a/b. It therefore depends on paths being in use, and if two children share a name
// it gives the one the index names.
uint32_t get_childid_from_childname_dt_ntree(uint32_t parent_id, const char *name, const dt_ntree *tree)
{
    const dt_ntree_node *parent = node_at(tree, parent_id);
    if (parent == nullptr || name == nullptr)
        return QV_NONE;
    return path_to_id_dt_ntree(joined(text(parent->path), name).c_str(), tree);
}

dt_ntree_node *get_child_from_childname_dt_ntree(uint32_t parent_id, const char *name, const dt_ntree *tree)
{
    return node_at(tree, get_childid_from_childname_dt_ntree(parent_id, name, tree));
}

uint32_t get_childid_dt_ntree(uint32_t node_id, uint32_t position, const dt_ntree *tree)
{
    const dt_ntree_node *child = get_child_node_dt_ntree(node_id, position, tree);
    return child == nullptr ? QV_NONE : child->id;
}

dt_ntree_node *get_child_node_dt_ntree(uint32_t node_id, uint32_t position, const dt_ntree *tree)
{
    const dt_ntree_node *node = node_at(tree, node_id);
    return node == nullptr ? nullptr : child_at(node, position);
}

uint32_t nb_children_dt_ntree(uint32_t node_id, const dt_ntree *tree)
{
    const dt_ntree_node *node = node_at(tree, node_id);
    return node == nullptr ? 0 : node->nb_children;
}

uint32_t get_parent_dt_ntree(uint32_t node_id, const dt_ntree *tree)
{
    const dt_ntree_node *node = node_at(tree, node_id);
    return node == nullptr ? QV_NONE : node->parent_id;
}

// Null means there is no such id, while an empty string means a node without a name. The pointer
// leads into the node's own buffer, so copy the text before renaming the node or clearing the
// tree.
const char *get_node_name_dt_ntree(uint32_t node_id, const dt_ntree *tree)
{
    const dt_ntree_node *node = node_at(tree, node_id);
    return node == nullptr ? nullptr : text(node->name);
}

const char *get_node_path_dt_ntree(uint32_t node_id, const dt_ntree *tree)
{
    const dt_ntree_node *node = node_at(tree, node_id);
    return node == nullptr ? nullptr : text(node->path);
}

// Counts the active nodes, not the ids handed out: after removals it is smaller than next_id.
uint32_t nb_nodes_dt_ntree(const dt_ntree *tree) { return tree->active_count; }

int is_active_node_dt_ntree(const dt_ntree *tree, uint32_t id)
{
    return id < tree->next_id && get_at_d_string(tree->active, id) == 1 ? 1 : 0;
}

// Numbers the active nodes without gaps, in id order. With ids 0 to 3 and 1 inactive, indexes 0,
// 1, 2 stand for ids 0, 2, 3, and id 2 maps back to index 1. Runs on demand, when something has
// cleared mappings_valid.
void recalculate_index_id_mappings_dt_ntree(dt_ntree *tree)
{
    if (tree->ignore_id_mappings || tree->mappings_valid)
        return;
    uint32_t index = 0;
    for (uint32_t id = 0; id < tree->next_id; id++) {
        if (!is_active_node_dt_ntree(tree, id))
            continue;
        if (set_at_dl_tab(tree->index_to_id, index, static_cast<int32_t>(id)) == nullptr ||
            set_at_dl_tab(tree->id_to_index, id, static_cast<int32_t>(index)) == nullptr)
            return;   // out of memory: stays stale and is tried again next time
        index++;
    }
    tree->mappings_valid = 1;
}

// The index should be below nb_nodes_dt_ntree: a rebuild does not wipe entries past the last
// index, so older values may remain there.
uint32_t node_index_to_id_dt_ntree(uint32_t index, dt_ntree *tree)
{
    recalculate_index_id_mappings_dt_ntree(tree);
    return static_cast<uint32_t>(get_at_dl_tab(tree->index_to_id, index));
}

// Meant for active ids; the rebuild skips the others and leaves their entries as they were.
uint32_t node_id_to_index_dt_ntree(uint32_t id, dt_ntree *tree)
{
    recalculate_index_id_mappings_dt_ntree(tree);
    return static_cast<uint32_t>(get_at_dl_tab(tree->id_to_index, id));
}

// The flag is tested first, so activating a node twice counts it once. mappings_valid is not
// touched here; the subtree versions clear it.
void activate_node_id_dt_ntree(dt_ntree *tree, uint32_t id)
{
    if (id < tree->next_id && get_at_d_string(tree->active, id) != 1) {
        set_at_d_string(tree->active, id, 1);
        tree->active_count++;
    }
}

// Mirrors the activation: an inactive node is passed over, which keeps active_count from being
// lowered twice for one node.
void deactivate_node_id_dt_ntree(dt_ntree *tree, uint32_t id)
{
    if (id < tree->next_id && get_at_d_string(tree->active, id) == 1) {
        set_at_d_string(tree->active, id, 0);
        tree->active_count--;
    }
}

void activate_node_dt_ntree(dt_ntree *tree, dt_ntree_node *node)
{
    if (node != nullptr)
        activate_node_id_dt_ntree(tree, node->id);
}

void deactivate_node_dt_ntree(dt_ntree *tree, dt_ntree_node *node)
{
    if (node != nullptr)
        deactivate_node_id_dt_ntree(tree, node->id);
}

// Reaches nodes whatever their flag, since the walk follows the child lists alone. It sets flags
// and does not file paths.
void activate_subtree_dt_ntree(dt_ntree *tree, dt_ntree_node *node)
{
    if (node == nullptr)
        return;
    for (dt_ntree_node *n : post_order(tree, node))
        activate_node_dt_ntree(tree, n);
    tree->mappings_valid = 0;
}

void deactivate_subtree_dt_ntree(dt_ntree *tree, dt_ntree_node *node)
{
    if (node == nullptr)
        return;
    for (dt_ntree_node *n : post_order(tree, node)) {
        deactivate_node_dt_ntree(tree, n);
        // Entries go but the path texts stay in the nodes. When such a node is linked again, new
        // paths are built and filed for it and its subtree.
        if (tree->use_node_paths)
            unfile(tree, n);
    }
    tree->mappings_valid = 0;
}

uint32_t get_id_dt_ntree_node(const dt_ntree_node *node) { return node->id; }
uint32_t get_parent_id_dt_ntree_node(const dt_ntree_node *node) { return node->parent_id; }
uint32_t get_nb_children_dt_ntree_node(const dt_ntree_node *node) { return node->nb_children; }
const char *get_prefix_dt_ntree_node(const dt_ntree_node *node) { return text(node->prefix); }
const char *get_name_dt_ntree_node(const dt_ntree_node *node) { return text(node->name); }
const char *get_path_dt_ntree_node(const dt_ntree_node *node) { return text(node->path); }

int set_type_dt_ntree_node(dt_ntree_node *node, uint32_t type)
{
    node->type = type;
    return 1;
}

uint32_t get_type_dt_ntree_node(const dt_ntree_node *node) { return node->type; }
// A value kept for the caller; it is not the node's place in its parent's child list and does not
// follow when that list changes.
void set_position_dt_ntree_node(dt_ntree_node *node, uint32_t position) { node->position = position; }
uint32_t get_position_dt_ntree_node(const dt_ntree_node *node) { return node->position; }

dt_ntree_node *get_parent_dt_ntree_node(const dt_ntree *tree, const dt_ntree_node *node)
{
    return node->parent_id == QV_NONE ? nullptr : node_at(tree, node->parent_id);
}

// Stored in the tree's shared set under the node's id, so equal names on different nodes do not
// clash.
int set_info_dt_ntree_node(dt_ntree_node *node, const char *name, const char *value)
{
    return set_info_at_val_set(node->attributes, node->id, name, value);
}

int get_info_dt_ntree_node(d_string *destination, const char *name, const dt_ntree_node *node)
{
    return get_info_at_val_set(destination, node->id, name, node->attributes);
}

int remove_attribute_dt_ntree_node(dt_ntree_node *node, const char *name)
{
    return remove_attribute_at_val_set(node->attributes, node->id, name);
}

uint32_t get_nb_attributes_dt_ntree_node(const dt_ntree_node *node)
{
    return nb_at_at_val_set(node->id, node->attributes);
}

int get_attribute_dt_ntree_node(d_string *destination, const dt_ntree_node *node, uint32_t position)
{
    return get_at_at_val_set(destination, node->id, position, node->attributes);
}

int set_num_info_dt_ntree_node(dt_ntree_node *node, uint32_t number, int32_t value)
{
    return set_num_info_at_val_set(node->attributes, node->id, number, value);
}

uint32_t get_num_info_dt_ntree_node(uint32_t number, const dt_ntree_node *node)
{
    return get_num_info_at_val_set(node->id, number, node->attributes);
}

int set_num_string_info_dt_ntree_node(dt_ntree_node *node, uint32_t number, const char *text_value)
{
    return set_num_string_info_at_val_set(node->attributes, node->id, number, text_value);
}

int get_num_string_info_dt_ntree_node(d_string *destination, uint32_t number, const dt_ntree_node *node)
{
    return get_num_string_info_at_val_set(destination, node->id, number, node->attributes);
}

// Writes the node line, the attribute count and then the name and value pairs, with no line break
// after the last pair.
void default_display_dt_ntree_node(FILE *stream, dt_ntree_node *node)
{
    fprintf(stream, "NODE %d (PARENT=%d) (NB_CHLD=%d) [%s] [%s]\n", static_cast<int>(node->id),
            static_cast<int>(node->parent_id), static_cast<int>(node->nb_children), text(node->name),
            text(node->path));
    uint32_t n = nb_at_at_val_set(node->id, node->attributes);
    fprintf(stream, "%d ATTRIBUTES:\n", static_cast<int>(n));
    d_string *name = init_d_string(DT_NTREE_TABLE_SIZE);
    d_string *value = init_d_string(DT_NTREE_TABLE_SIZE);
    for (uint32_t i = 0; name != nullptr && value != nullptr && i < n; i++) {
        get_at_at_val_set(name, node->id, i, node->attributes);
        // Emptied each round, so a value that cannot be read prints as empty instead of repeating
        // the one before.
        clear_d_string(value);
        get_info_at_val_set(value, node->id, text(name), node->attributes);
        fprintf(stream, "(%s,%s),", text(name), text(value));
    }
    free_d_string(name);
    free_d_string(value);
}

// Starts at id 0 rather than at the path Top, so it still works after the top has been renamed. A
// null display selects the default one, and a tree without nodes prints just a line break.
void display_dt_ntree(FILE *stream, dt_ntree *tree, dt_ntree_display_fn display)
{
    dt_ntree_node *top = node_at(tree, 0);
    if (top == nullptr) {
        fputs("\n", stream);
        return;
    }
    print_node_walk(stream, top, display != nullptr ? display : default_display_dt_ntree_node, true);
}

void display_dt_ntree_std(dt_ntree *tree, dt_ntree_display_fn display)
{
    display_dt_ntree(qv_diag_stream(QV_DIAG_OUTPUT), tree, display);
}
