// suffix_tree: Ukkonen's construction over an active point (node, first element of the
// edge, length along it). Leaf edges all end at the phase's end, so a phase extends every
// leaf at once by raising one number; the stored ends and depths of the leaves are settled
// when building ends (or before a trace is printed). Millions of small nodes and lists come
// from one region: the heap allocator spends more on them than the whole algorithm.
#include "zade/suffix_tree.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "qvmemd/mem.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/plmr.h"
#include "qvstd/qv_diag.h"
#include "qvstd/tables_2d.h"
#include "zade/callback_heaps.h"
#include "zade/dynamic_queue.h"

// Inner nodes have at least two children; their lists start with room for that and double.
static constexpr uint32_t INITIAL_CHILD_ROOM = 2;
// No slot reaches this value, so it can share the return type of a child index.
static constexpr uint32_t NO_CHILD = UINT32_MAX;
static constexpr int32_t OPEN_END = -1;            // a leaf edge while building
static constexpr uint32_t REGION_BLOCK = 1u << 16;  // first block; later ones double

static suffix_tree_node *child_at(const suffix_tree_node *node, uint32_t k)
{
    return static_cast<suffix_tree_node *>(node->children->items[k]);
}

// The null child list is the mark itself: nodes start zeroed, and a node stops being a leaf as
// soon as it gets child tables.
static bool is_leaf(const suffix_tree_node *node)
{
    return node->children == nullptr;
}

// The three tables run in parallel: entry k of each describes child k. On failure the tables
// already made stay in the region until the whole region goes.
static int make_child_tables(suffix_tree_node *node, plmr *region)
{
    node->children = init_dp_tab_with_plmr(INITIAL_CHILD_ROOM, region);
    node->starts = init_dl_tab_with_plmr(INITIAL_CHILD_ROOM, region);
    node->ends = init_dl_tab_with_plmr(INITIAL_CHILD_ROOM, region);
    return node->children != nullptr && node->starts != nullptr && node->ends != nullptr;
}

suffix_tree_node *init_suffix_tree_node(suffix_tree *tree, int leaf)
{
    suffix_tree_node *node = static_cast<suffix_tree_node *>(plmr_alloc(tree->region, sizeof(suffix_tree_node)));
    if (node == nullptr)
        return nullptr;
    // Zeroing carries meaning: null children marks a leaf, a null suffix_link means no link yet,
    // and a null parent means not attached.
    memset(node, 0, sizeof(*node));
    node->id = tree->next_id++;
    if (leaf) {
        // The count rises only after the pointer is stored, so leaves[0..leaf_count) has no holes.
        if (call_set_at_dp_tab(tree->leaves, tree->leaf_count, node) == nullptr)
            return nullptr;
        tree->leaf_count++;
    } else if (!make_child_tables(node, tree->region)) {
        return nullptr;
    }
    return node;
}

// Works for new leaves and for an old child moved below a split node, since parent, slot and depth
// are all overwritten. A childless node that has no parent either gives 0, as there is no region
// to take tables from.
int build_edge_suffix_tree_node(suffix_tree_node *parent, suffix_tree_node *child, uint32_t start, uint32_t end)
{
    // A leaf taking a child: its lists join the region its sibling lists live in.
    if (parent->children == nullptr &&
        (parent->parent == nullptr || !make_child_tables(parent, parent->parent->children->pool)))
        return 0;
    const uint32_t k = parent->child_count;
    if (call_set_at_dp_tab(parent->children, k, child) == nullptr ||
        set_at_dl_tab(parent->starts, k, static_cast<int32_t>(start)) == nullptr ||
        set_at_dl_tab(parent->ends, k, static_cast<int32_t>(end)) == nullptr)
        return 0;
    // Raised after all three stores: when one fails, the parent still shows its former children
    // and the half-written entry lies beyond the count.
    parent->child_count++;
    child->parent = parent;
    child->slot = k;
    // Holds only for a closed edge. An edge ending at OPEN_END gives a meaningless depth here, so
    // callers restore it or leave it to settle_leaves.
    child->depth = parent->depth + (end - start);
    return 1;
}

suffix_tree *init_suffix_tree(const uint32_t *values, uint32_t count)
{
    suffix_tree *tree = static_cast<suffix_tree *>(qv_alloc0(sizeof(suffix_tree)));
    if (tree == nullptr)
        return nullptr;
    tree->region = init_plmr(REGION_BLOCK);
    tree->sequence = init_dl_tab(count);
    tree->leaves = init_dp_tab(1024);
    tree->patterns = init_dp_tab(1024);
    // The order of the tests matters: the root is made last because it needs the region. It takes
    // id 0, as the tree starts zeroed.
    if (tree->region == nullptr || tree->sequence == nullptr || tree->leaves == nullptr || tree->patterns == nullptr ||
        (count > 0 && !lcpy_from_to_dl_tab(tree->sequence, 0, count, reinterpret_cast<const int32_t *>(values))) ||
        (tree->root = init_suffix_tree_node(tree, 0)) == nullptr) {
        free_suffix_tree(tree);
        return nullptr;
    }
    tree->length = count;
    return tree;
}

void free_suffix_tree(suffix_tree *tree)
{
    if (tree == nullptr)
        return;
    free_dp_tab(tree->patterns);
    free_dp_tab(tree->leaves);
    free_dl_tab(tree->sequence);
    // Nodes and their child tables go in this one call; the two pointer lists freed above own none
    // of them.
    free_plmr(tree->region);
    qv_free(tree);
}

// Every leaf edge ends at end (OPEN_END while building goes on): written into the parents'
// tables, and the leaves' depths follow.
static void settle_leaves(suffix_tree *tree, int32_t end)
{
    for (uint32_t l = 0; l < tree->leaf_count; l++) {
        suffix_tree_node *leaf = static_cast<suffix_tree_node *>(tree->leaves->items[l]);
        suffix_tree_node *parent = leaf->parent;
        // A leaf enters the list before it gets its edge, so a failed edge can leave one without a
        // parent.
        if (parent == nullptr)
            continue;
        // Relies on leaf->slot being current, which is why a split must give the moved child its
        // new slot. With a parent depth of 2 and an edge from 5, an end of 9 yields a depth of 2 +
        // (9 - 5) = 6.
        parent->ends->values[leaf->slot] = end;
        if (end != OPEN_END)
            leaf->depth = parent->depth + static_cast<uint32_t>(end - parent->starts->values[leaf->slot]);
    }
}

static void print_phase_suffix_tree(suffix_tree *tree, uint32_t end)
{
    // Printing reads the ends as plain indices, and OPEN_END read that way would run far past the
    // sequence. The edges are closed for the print and reopened after it, or the leaves would stop
    // growing.
    settle_leaves(tree, static_cast<int32_t>(end));
    debug_print_suffix_tree(tree);
    settle_leaves(tree, OPEN_END);
}

namespace {

// showstopper means the element already follows the path, new_leaf adds an edge at a node, split
// breaks an edge in two, and failed means a node or edge could not be made.
enum class extension_rule { showstopper, new_leaf, split, failed };

struct ukkonen {
    suffix_tree *tree;
    const uint32_t *s;
    uint32_t end;                      // every leaf edge ends here during the phase
    suffix_tree_node *active_node;
    uint32_t active_edge;              // index of the first element past active_node
    uint32_t active_length;            // elements along that edge
    suffix_tree_node *made = nullptr;  // inner node split off by the last extension

    uint32_t find_child(const suffix_tree_node *node, uint32_t element) const
    {
        const int32_t *starts = node->starts->values;
        // Sibling edges begin with different elements, so the first match is the only one.
        for (uint32_t k = 0; k < node->child_count; k++)
            if (s[starts[k]] == element)
                return k;
        return NO_CHILD;
    }

    uint32_t edge_length(const suffix_tree_node *node, uint32_t k) const
    {
        // An open edge is measured up to the current phase's end, so leaf edges grow without being
        // written to.
        const int32_t stop = node->ends->values[k];
        return (stop == OPEN_END ? end : static_cast<uint32_t>(stop)) - static_cast<uint32_t>(node->starts->values[k]);
    }

    // Skip/count: whole edges are passed by their lengths, comparing no element.
    void walk_down()
    {
        // The path must already exist in the tree, because a missing child is not checked for.
        // Afterwards the active point is at a node with length 0 or strictly inside an edge. With
        // length 5 over edges of 2 and 4, it passes the first and stops 3 into the second.
        while (active_length > 0) {
            const uint32_t k = find_child(active_node, s[active_edge]);
            const uint32_t length = edge_length(active_node, k);
            // Equality moves on to the child, so a path ending exactly at a node is held as that
            // node with length 0.
            if (active_length < length)
                return;
            active_node = child_at(active_node, k);
            active_edge += length;
            active_length -= length;
        }
    }
};

// One extension for element i at the active point: the three rules.
extension_rule extend_at_suffix_tree_path_end(ukkonen &u, uint32_t i)
{
    suffix_tree *tree = u.tree;
    const uint32_t element = u.s[i];
    suffix_tree_node *node = u.active_node;
    // At a node, only the first elements of the child edges can decide whether the path continues.
    if (u.active_length == 0) {
        if (u.find_child(node, element) != NO_CHILD)
            return extension_rule::showstopper;
        suffix_tree_node *leaf = init_suffix_tree_node(tree, 1);
        if (leaf == nullptr || !build_edge_suffix_tree_node(node, leaf, i, i + 1))
            return extension_rule::failed;
        // The edge was made as [i, i + 1) to get a sensible provisional depth; opening it lets
        // later phases lengthen it.
        node->ends->values[leaf->slot] = OPEN_END;
        return extension_rule::new_leaf;
    }
    const uint32_t k = u.find_child(node, u.s[u.active_edge]);
    suffix_tree_node *old_child = child_at(node, k);
    const uint32_t start = static_cast<uint32_t>(node->starts->values[k]);
    // walk_down left active_length below the edge's length, so this index lies within the edge.
    if (u.s[start + u.active_length] == element)
        return extension_rule::showstopper;

    // May be OPEN_END. The value survives the casts to unsigned and back, so a split leaf edge
    // stays open below the new node.
    const int32_t old_end = node->ends->values[k];
    // Both nodes are made before any table changes, so running out of memory here leaves the
    // existing edges whole.
    suffix_tree_node *inner = init_suffix_tree_node(tree, 0);
    suffix_tree_node *leaf = inner == nullptr ? nullptr : init_suffix_tree_node(tree, 1);
    if (leaf == nullptr)
        return extension_rule::failed;
    // The new node takes the old child's slot; the old child keeps its depth below it.
    node->children->items[k] = inner;
    // The start stays and only the end moves. Splitting edge [2, 9) after 3 elements leaves [2, 5)
    // here, with [5, 9) to the old child and [i, i + 1) to the new leaf below.
    node->ends->values[k] = static_cast<int32_t>(start + u.active_length);
    inner->parent = node;
    inner->slot = k;
    inner->depth = node->depth + u.active_length;
    // Saved because build_edge_suffix_tree_node recomputes the depth from the edge's end, which is
    // wrong for an open edge. The old child's path is no longer or shorter than before.
    const uint32_t old_depth = old_child->depth;
    if (!build_edge_suffix_tree_node(inner, old_child, start + u.active_length, static_cast<uint32_t>(old_end)) ||
        !build_edge_suffix_tree_node(inner, leaf, i, i + 1))
        return extension_rule::failed;
    // Slot 1 is the new leaf, as the old child was attached first and took slot 0.
    inner->ends->values[1] = OPEN_END;
    old_child->depth = old_depth;
    u.made = inner;
    return extension_rule::split;
}

}  // namespace

int build_tree_suffix_tree(suffix_tree *tree)
{
    if (tree == nullptr)
        return 0;
    // An empty sequence and a tree that already has edges both count as built, so a second call
    // changes nothing.
    if (tree->length == 0 || tree->root->child_count > 0)
        return 1;
    const uint32_t n = tree->length;
    ukkonen u{tree, reinterpret_cast<const uint32_t *>(tree->sequence->values), 1, tree->root, 0, 0};
    tree->phase = 0;
    // Phase 0 is done by hand: the first leaf stands for the whole sequence, and the loop then
    // starts with a root that has a child.
    suffix_tree_node *first = init_suffix_tree_node(tree, 1);
    if (first == nullptr || !build_edge_suffix_tree_node(tree->root, first, 0, 1))
        return 0;
    if (tree->debug)
        debug_print_suffix_tree(tree);
    // Opened only after the trace above, which needs a closed edge to print.
    tree->root->ends->values[0] = OPEN_END;

    uint32_t next_extension = 1;   // extensions before it end at leaves, extended implicitly
    // For 1 2 1 3, phase 1 adds a leaf for 2. Phase 2 finds 1 already there and stops. Phase 3
    // splits the first edge after 1, then adds a leaf for 3 at the root, which also becomes the
    // new node's link target.
    for (uint32_t i = 1; i < n; i++) {
        tree->phase = i;
        // Must come before any walk: this lengthens every leaf edge, which keeps the active point
        // strictly above the leaves, whose missing child tables walk_down could not read.
        u.end = i + 1;
        suffix_tree_node *waiting_link = nullptr;  // inner node made by the previous extension
        uint32_t j = next_extension;
        for (; j <= i; j++) {
            if (tree->debug)
                qv_diag(QV_DIAG_OUTPUT, "last_extension: %d\tj=%d\ti=%d\n", static_cast<int>(next_extension) - 1,
                        static_cast<int>(j),
                       static_cast<int>(i));
            // Following a link or dropping an element can leave active_length as long as the next
            // edge or longer, and the extension needs it shorter.
            u.walk_down();
            const extension_rule rule = extend_at_suffix_tree_path_end(u, i);
            if (rule == extension_rule::failed) {
                settle_leaves(tree, static_cast<int32_t>(u.end));   // the part built stays readable
                return 0;
            }
            if (rule == extension_rule::showstopper) {
                if (waiting_link != nullptr && u.active_length == 0)
                    waiting_link->suffix_link = u.active_node;
                // At a node no edge is chosen yet; element i selects it. Inside an edge the index
                // already in use stays.
                if (u.active_length == 0)
                    u.active_edge = i;
                u.active_length++;
                u.walk_down();
                if (tree->debug)
                    print_phase_suffix_tree(tree, u.end);
                // Shorter suffixes are also followed by this element, so the phase can end. j is
                // not advanced: the same suffix, now one longer, is tried first in the next phase.
                break;
            }
            // The node at the end of the path just extended, which is the link target for the node
            // split off one extension earlier.
            suffix_tree_node *ended_at = rule == extension_rule::split ? u.made : u.active_node;
            if (waiting_link != nullptr)
                waiting_link->suffix_link = ended_at;
            // A new leaf on an existing node creates no inner node, so nothing waits for a link.
            waiting_link = rule == extension_rule::split ? u.made : nullptr;

            // On to the path of the next suffix: drop its first element.
            if (u.active_node == tree->root) {
                // Length 0 at the root means the suffix was the single element i, so there is
                // nothing to drop and the phase is over.
                if (u.active_length > 0) {
                    u.active_length--;
                    u.active_edge++;
                }
            } else if (u.active_node->suffix_link != nullptr) {
                // The link removes the first element above the node, so the edge position and
                // length below it remain valid.
                u.active_node = u.active_node->suffix_link;
            } else {
                // Without a link the path is walked again from the root. The node's elements stand
                // just before active_edge: with depth 3, edge 10 and length 2, the point becomes
                // edge 8 and length 4, and the next walk_down descends it.
                const uint32_t above = u.active_node->depth - 1;
                u.active_edge -= above;
                u.active_length += above;
                u.active_node = tree->root;
            }
            if (tree->debug)
                print_phase_suffix_tree(tree, u.end);
        }
        // The suffix that stopped the phase, or i + 1 when all were added. It never moves back,
        // which bounds the total number of extensions.
        next_extension = j;
    }
    // From here on, readers may use the ends and leaf depths as they stand.
    settle_leaves(tree, static_cast<int32_t>(n));
    return 1;
}

// Breadth-first order over an unbounded queue of node pointers.
template <class Visit> static void walk_breadth_first(suffix_tree_node *root, Visit visit)
{
    dynamic_queue *queue = init_dynamic_queue(UINT32_MAX);
    if (queue == nullptr)
        return;
    suffix_tree_node *node = root;
    for (;;) {
        visit(node);
        for (uint32_t k = 0; k < node->child_count; k++) {
            suffix_tree_node *child = child_at(node, k);
            // The queue is given the pointer's own bytes, not the node's. A failure ends the walk
            // early and silently, so a visitor may have seen only part of the tree.
            if (enqueue_dynamic_queue(queue, &child, sizeof(child)) != 0) {
                free_dynamic_queue(queue);
                return;
            }
        }
        uint32_t size = 0;
        // A failed dequeue is the normal way out, once the last node's children have been visited.
        if (dequeue_dynamic_queue(queue, &node, &size) != 0 || node == nullptr)
            break;
    }
    free_dynamic_queue(queue);
}

void bfs_first_search_suffix_tree(suffix_tree *tree, suffix_tree_visit visit, void *argument)
{
    if (tree == nullptr || visit == nullptr)
        return;
    walk_breadth_first(tree->root, [&](suffix_tree_node *node) { visit(node, argument); });
}

static std::string elements_text(const int32_t *values, uint32_t start, uint32_t end)
{
    std::string text;
    // Room for the longest text, "-2147483648 " with its terminator, 13 bytes. Ids of 2^31 and
    // above print as negative numbers.
    char number[16];
    for (uint32_t e = start; e < end; e++) {
        snprintf(number, sizeof(number), "%d ", values[e]);
        text += number;
    }
    return text;
}

// Needs closed leaf edges: while building, call it through print_phase_suffix_tree.
void debug_print_suffix_tree(suffix_tree *tree)
{
    if (tree == nullptr)
        return;
    qv_diag(QV_DIAG_OUTPUT, "\ndebug for phase %d ======================================================>\n",
           static_cast<int>(tree->phase));
    const int32_t *values = tree->sequence->values;
    const std::string whole = elements_text(values, 0, tree->length);
    walk_breadth_first(tree->root, [&](suffix_tree_node *node) {
        if (node->suffix_link != nullptr)
            qv_diag(QV_DIAG_OUTPUT, "[%u -> %u]\n", node->id, node->suffix_link->id);
        else
            qv_diag(QV_DIAG_OUTPUT, "[%u]\n", node->id);
        // Tests the count rather than is_leaf, so the root of a tree not yet built prints as a
        // leaf too.
        if (node->child_count == 0) {
            qv_diag(QV_DIAG_OUTPUT, "\t(leaf)\n");
            return;
        }
        for (uint32_t k = 0; k < node->child_count; k++) {
            const suffix_tree_node *child = child_at(node, k);
            const std::string edge = elements_text(values, static_cast<uint32_t>(node->starts->values[k]),
                                                   static_cast<uint32_t>(node->ends->values[k]));
            qv_diag(QV_DIAG_OUTPUT, is_leaf(child) ? "\t'%s' [leaf] %u (%s)\n" : "\t'%s' [internal] %u (%s)\n",
                    edge.c_str(),
                   child->id, whole.c_str());
        }
    });
}

uint32_t get_frequent_patterns_suffix_tree(dl2_tab *patterns, dl_tab *lengths, dl_tab *counts, const dl_tab *sequence,
                                           suffix_tree *tree, float fraction)
{
    if (tree == nullptr)
        return 0;
    // Leaves below each node: nodes in breadth-first order, totals summed from the back.
    std::vector<suffix_tree_node *> order;
    walk_breadth_first(tree->root, [&](suffix_tree_node *node) { order.push_back(node); });
    for (suffix_tree_node *node : order)
        node->leaf_total = is_leaf(node) ? 1 : 0;
    // Parents come before their children in this order, so going backwards each total is complete
    // before it is added to the parent's. The loop stops before index 0, the root, which has no
    // parent.
    for (size_t k = order.size(); k-- > 1;)
        order[k]->parent->leaf_total += order[k]->leaf_total;

    // The table is reused between calls; only entries below pattern_count are current.
    tree->pattern_count = 0;
    for (suffix_tree_node *node : order)
        if (node != tree->root && node->child_count > 0 && node->leaf_total >= 3 && node->depth >= 2 &&
            node->depth <= 5 && call_set_at_dp_tab(tree->patterns, tree->pattern_count, node) != nullptr)
            tree->pattern_count++;
    if (tree->pattern_count > 1)
        hsort(tree->patterns->items, tree->pattern_count, sizeof(void *),
              [](const void *a, const void *b) {
                  // The sort hands over the addresses of the list entries, which are themselves
                  // pointers, hence the double indirection. Nodes with equal totals compare as
                  // equal, so their order is left to the sort.
                  const uint32_t x = (*static_cast<suffix_tree_node *const *>(a))->leaf_total;
                  const uint32_t y = (*static_cast<suffix_tree_node *const *>(b))->leaf_total;
                  return x > y ? -1 : (x < y ? 1 : 0);
              },
              nullptr);

    // Half of 7 candidates lists 3. A fraction of zero or less lists none, and 1.5 of 4 gives 6,
    // cut to 4.
    const double wanted = std::floor(static_cast<double>(fraction) * tree->pattern_count);
    const uint32_t listed = wanted <= 0 ? 0 : std::min(tree->pattern_count, static_cast<uint32_t>(wanted));
    for (uint32_t p = 0; p < listed; p++) {
        const suffix_tree_node *node = static_cast<suffix_tree_node *>(tree->patterns->items[p]);
        // The path is spelled just before the node's edge in the sequence.
        const suffix_tree_node *parent = node->parent;
        // With a parent depth of 2, an edge start of 7 and a node depth of 4, the path is elements
        // 5 to 8. The given sequence must therefore hold the tree's elements at the same
        // positions.
        const uint32_t from = static_cast<uint32_t>(parent->starts->values[node->slot]) - parent->depth;
        for (uint32_t e = 0; e < node->depth; e++)
            set_at_dl2_tab(patterns, p, e, get_at_dl_tab(sequence, from + e));
        set_at_dl_tab(lengths, p, static_cast<int32_t>(node->depth));
        // This is the number of different continuations of the path, whereas the rows are ordered
        // by leaf_total.
        set_at_dl_tab(counts, p, static_cast<int32_t>(node->child_count));
    }
    return listed;
}
