// suffix_index: folding per-document suffix trees into one compact tree (transform, then
// merge edge by edge, splitting where labels part), and the breadth-first scoring pass.
#include "zade/suffix_index.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "qvmemd/mem.h"
#include "qvstd/bit_table.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_diag.h"
#include "qvstd/tables_2d.h"
#include "zade/callback_heaps.h"
#include "zade/dynamic_queue.h"
#include "zade/suffix_tree.h"

// Folds suffix trees, one per document, into a single tree whose edges carry runs of token ids and
// whose nodes carry the set of documents they occur in. A document tree is first converted to this
// node type, then merged into the root, splitting an edge where two labels part. Parent and slot
// are then reassigned from the root down; they lead from a node to the edge above it, so labels
// can be read upwards. Scoring walks the tree breadth first and fills the candidate list, which is
// sorted and written out as parallel tables.
static constexpr uint32_t CHILD_ROOM = 16;

namespace {

using label = std::vector<int32_t>;

// No range check: k must be below child_count, since slots past it may hold null or a child whose
// edge was not completed.
suffix_index_node *child_at(const suffix_index_node *node, uint32_t k)
{
    return static_cast<suffix_index_node *>(node->children->items[k]);
}

// Gives the label as a vector of its own, so it stays valid when the node's row is freed or moved;
// split_edge depends on this.
label label_at(const suffix_index_node *node, uint32_t k)
{
    const int32_t *ids = get_line_dl2_tab(node->labels, k);
    const uint32_t length = static_cast<uint32_t>(get_at_dl_tab(node->label_lengths, k));
    return ids == nullptr ? label{} : label(ids, ids + length);
}

// Creates just the tables that are missing, so it can be called again on a node that has some of
// them. After a failure the tables already made stay with the node and go when it is freed.
int make_child_tables(suffix_index_node *node, uint32_t room)
{
    if (node->children == nullptr)
        node->children = init_dp_tab(room);
    if (node->labels == nullptr)
        node->labels = init_dl2_tab(room);
    if (node->label_lengths == nullptr)
        node->label_lengths = init_dl_tab(room);
    return node->children != nullptr && node->labels != nullptr && node->label_lengths != nullptr;
}

// The child nodes themselves are left alone. The pointers are set to null so that
// make_child_tables builds new tables if the node gets a child again.
void free_child_tables(suffix_index_node *node)
{
    free_dp_tab(node->children);
    free_dl2_tab(node->labels);
    free_dl_tab(node->label_lengths);
    node->children = nullptr;
    node->labels = nullptr;
    node->label_lengths = nullptr;
    node->child_count = 0;
}

int append_child(suffix_index_node *parent, suffix_index_node *child, const label &ids, uint32_t from, uint32_t to)
{
    return build_edge_suffix_index_node(parent, child, ids.data(), from, to);
}

// Takes child k out of the list: the last child (pointer, label, length) moves into its slot.
void remove_child(suffix_index_node *node, uint32_t k)
{
    // A node losing its last child goes back to the state of a leaf, without tables. The removed
    // child is not freed here: the caller must already hold its pointer.
    if (node->child_count == 1) {
        free_child_tables(node);
        return;
    }
    const uint32_t last = node->child_count - 1;
    void **rows = node->labels->rows->items;
    // The row of k is freed before the last row takes its place. With children A, B, C and k = 0
    // the result is C, B and a count of 2, so positions change and callers must not keep an index
    // across this call.
    free_dl_tab(static_cast<dl_tab *>(rows[k]));
    rows[k] = rows[last];
    node->children->items[k] = node->children->items[last];
    set_at_dl_tab(node->label_lengths, k, get_at_dl_tab(node->label_lengths, last));
    // The moved child must know its new position, because labels are looked up through parent and
    // slot.
    if (k != last)
        child_at(node, k)->slot = k;
    // The vacated entry is cleared so that the moved row is not held in two slots and freed twice.
    rows[last] = nullptr;
    node->children->items[last] = nullptr;
    set_at_dl_tab(node->label_lengths, last, 0);
    node->child_count = last;
}

bool add_documents(suffix_index_node *to, const suffix_index_node *from)
{
    return or_d_bits(to->documents, from->documents) != 0;
}

// Frees a node's own tables and record, not its children.
void free_one_node(suffix_index_node *node)
{
    free_d_bits(node->documents);
    free_child_tables(node);
    qv_free(node);
}

}  // namespace

suffix_index *init_suffix_index()
{
    // Zeroed memory means a null root, which add_tree_suffix_index takes as the sign that no tree
    // has been added yet.
    suffix_index *index = static_cast<suffix_index *>(qv_alloc0(sizeof(suffix_index)));
    if (index == nullptr)
        return nullptr;
    index->candidates = init_dp_tab(1024);
    if (index->candidates == nullptr) {
        qv_free(index);
        return nullptr;
    }
    return index;
}

void free_suffix_index(suffix_index *index)
{
    if (index == nullptr)
        return;
    // The candidates are pointers to nodes of this tree, so the nodes are freed through the root
    // alone.
    free_suffix_index_node(index->root);
    free_dp_tab(index->candidates);
    qv_free(index);
}

// Longest label, counted in ids from the root, that the built-in ranking accepts; n itself still
// passes. That ranking also wants more than one id, so any value below 2, including the initial 0,
// yields no candidates.
void set_fp_len_threshold_suffix_index(suffix_index *index, int32_t n)
{
    index->fp_len_threshold = n;
}

// Smallest number of documents a node must occur in for the built-in ranking to accept it; n
// itself passes.
void set_dp_df_threshold_suffix_index(suffix_index *index, int32_t n)
{
    index->dp_df_threshold = n;
}

// A leaf gets no child tables; build_edge_suffix_index_node adds them with the first child. The id
// is used up even when a later allocation fails, so ids are unique but may have gaps.
suffix_index_node *init_suffix_index_node(suffix_index *index, int leaf)
{
    suffix_index_node *node = static_cast<suffix_index_node *>(qv_alloc0(sizeof(suffix_index_node)));
    if (node == nullptr)
        return nullptr;
    node->id = index->next_id++;
    node->documents = init_d_bits(16);
    if (node->documents == nullptr || (!leaf && !make_child_tables(node, CHILD_ROOM))) {
        free_one_node(node);
        return nullptr;
    }
    return node;
}

// Frees the whole subtree; null is accepted. It follows children up to child_count, so a node that
// merely borrows its children must have the count set to 0 first, as copy_one and free_stand_in
// do.
void free_suffix_index_node(suffix_index_node *node)
{
    // Document trees can be as deep as a document is long: no recursion.
    std::vector<suffix_index_node *> pending;
    if (node != nullptr)
        pending.push_back(node);
    while (!pending.empty()) {
        suffix_index_node *n = pending.back();
        pending.pop_back();
        // The children are noted before the node's tables, which hold their pointers, are freed.
        for (uint32_t k = 0; k < n->child_count; k++)
            pending.push_back(child_at(n, k));
        free_one_node(n);
    }
}

// Appends child to parent under the label ids[start..end). On success the parent owns the child;
// on failure child_count is unchanged and the child stays with the caller.
int build_edge_suffix_index_node(suffix_index_node *parent, suffix_index_node *child, const int32_t *ids,
                                 uint32_t start, uint32_t end)
{
    if (parent->child_count == 0 && !make_child_tables(parent, CHILD_ROOM))
        return 0;
    const uint32_t k = parent->child_count;
    // An empty span still becomes a label of one id: start = 5 and end = 5 stores ids[5]. No label
    // is therefore empty, and the merge can compare first ids without checking.
    const uint32_t length = end > start ? end - start : 1;
    dl_tab *row = init_dl_tab(length);
    if (row == nullptr)
        return 0;
    lcpy_from_to_dl_tab(row, 0, length, ids + start);
    // A row left in the slot by a removed child is replaced.
    dl_tab *old_row = static_cast<dl_tab *>(get_at_dp_tab(parent->labels->rows, k));
    if (call_set_at_dp_tab(parent->labels->rows, k, row) == nullptr) {
        free_dl_tab(row);
        return 0;
    }
    free_dl_tab(old_row);
    // Rows are put straight into the row table, so last_row is kept up by hand; it is raised here
    // but not lowered when a child is removed.
    parent->labels->last_row = std::max(parent->labels->last_row, k);
    // If either store fails the new row stays in slot k, outside the count, and the next call for
    // this slot replaces it.
    if (call_set_at_dp_tab(parent->children, k, child) == nullptr ||
        set_at_dl_tab(parent->label_lengths, k, static_cast<int32_t>(length)) == nullptr)
        return 0;
    // The count is raised last, so a child becomes visible once its pointer, label and length are
    // all in place.
    parent->child_count++;
    child->parent = parent;
    child->slot = k;
    return 1;
}

// Document trees are as deep as a document's longest repeat, which can be most of the
// document: transform, copy, merge and print keep their own stacks instead of recursing,
// and visit nodes in the order (and so give the ids) a recursive walk would.

suffix_index_node *transform_to_suffix_index_node(suffix_index *index, const suffix_tree_node *node,
                                                  const int32_t *ids, uint32_t document)
{
    // start and end delimit, within ids, the label of the edge leading to node; the top has no
    // edge and its 0, 0 goes unread.
    struct pending_edge {
        const suffix_tree_node *node;
        suffix_index_node *parent;   // null for the top
        uint32_t start, end;
    };
    suffix_index_node *top = nullptr;
    std::vector<pending_edge> stack{{node, nullptr, 0, 0}};
    while (!stack.empty()) {
        const pending_edge at = stack.back();
        stack.pop_back();
        // The node takes its id before its children.
        suffix_index_node *made = init_suffix_index_node(index, at.node->children == nullptr);
        if (made == nullptr || !set_at_d_bits(made->documents, document, 1) ||
            (at.parent != nullptr && !build_edge_suffix_index_node(at.parent, made, ids, at.start, at.end))) {
            // The failed node was not linked to its parent, so it is freed on its own; nodes still
            // on the stack belong to the suffix tree and need no release.
            free_suffix_index_node(made);
            free_suffix_index_node(top);
            return nullptr;
        }
        if (top == nullptr)
            top = made;
        // Pushed from last to first so that child 0 is popped first and its whole subtree is built
        // before child 1. Slots and ids thus follow the order of the source children.
        for (uint32_t k = at.node->child_count; k-- > 0;)
            stack.push_back({static_cast<const suffix_tree_node *>(get_at_dp_tab(at.node->children, k)), made,
                             static_cast<uint32_t>(get_at_dl_tab(at.node->starts, k)),
                             static_cast<uint32_t>(get_at_dl_tab(at.node->ends, k))});
    }
    return top;
}

namespace {

// A copy of one node over the given children (already copied, or shared).
suffix_index_node *copy_one(suffix_index *index, const suffix_index_node *node,
                            const std::vector<suffix_index_node *> &children)
{
    // Made as a leaf so that its tables can be sized to the exact number of children afterwards.
    suffix_index_node *copy = init_suffix_index_node(index, 1);
    bool ok = copy != nullptr;
    if (ok) {
        copy->slot = node->slot;
        copy->score = node->score;
        ok = or_d_bits(copy->documents, node->documents) != 0 &&
             (node->child_count == 0 || make_child_tables(copy, node->child_count));
    }
    for (uint32_t k = 0; ok && k < node->child_count; k++) {
        const label ids = label_at(node, k);
        ok = append_child(copy, children[k], ids, 0, static_cast<uint32_t>(ids.size())) != 0;
    }
    if (!ok && copy != nullptr) {
        // Without this, freeing the half-built copy would also free children that the caller still
        // holds and will release itself.
        copy->child_count = 0;   // the children stay with the caller
        free_suffix_index_node(copy);
        copy = nullptr;
    }
    return copy;
}

}  // namespace

suffix_index_node *copy_suffix_index_node(suffix_index *index, const suffix_index_node *node, int deep)
{
    // The shallow copy lists the same child nodes as the original, and appending them sets their
    // parent to the copy. The children must be freed through one of the two nodes only.
    if (!deep) {
        std::vector<suffix_index_node *> shared;
        for (uint32_t k = 0; k < node->child_count; k++)
            shared.push_back(child_at(node, k));
        return copy_one(index, node, shared);
    }
    // Post-order: the copy takes its id after its children.
    struct frame {
        // copies collects the finished copies of the children before next, in order, until the
        // node itself can be copied.
        const suffix_index_node *node;
        uint32_t next;
        std::vector<suffix_index_node *> copies;
    };
    std::vector<frame> stack;
    stack.push_back({node, 0, {}});
    for (;;) {
        // This reference is good until the next push_back, which may move the frames; the loop
        // therefore starts over right after pushing.
        frame &top = stack.back();
        if (top.next < top.node->child_count) {
            const suffix_index_node *child = child_at(top.node, top.next++);
            stack.push_back({child, 0, {}});
            continue;
        }
        // With next_id at 10, a node with two leaves gives the leaves 10 and 11 and itself 12.
        suffix_index_node *copy = copy_one(index, top.node, top.copies);
        if (copy == nullptr) {
            // copy_one leaves the children with their frame on failure, so the copies in all open
            // frames, the top one included, are still unowned and are freed here.
            for (frame &f : stack)
                for (suffix_index_node *c : f.copies)
                    free_suffix_index_node(c);
            return nullptr;
        }
        stack.pop_back();
        if (stack.empty())
            return copy;
        stack.back().copies.push_back(copy);
    }
}

namespace {

// The copy of s under the node, labelled ids[from..); false when memory ran out.
bool append_copy(suffix_index *index, suffix_index_node *under, const suffix_index_node *s, const label &ids,
                 uint32_t from)
{
    // A deep copy leaves the merged-in tree intact and lets it be freed whole once the merge is
    // over.
    suffix_index_node *copy = copy_suffix_index_node(index, s, 1);
    if (copy != nullptr && append_child(under, copy, ids, from, static_cast<uint32_t>(ids.size())))
        return true;
    free_suffix_index_node(copy);
    return false;
}

// Splits p's edge k after e ids: a new node takes r's place and r hangs under it.
suffix_index_node *split_edge(suffix_index *index, suffix_index_node *p, uint32_t k, uint32_t e,
                              const suffix_index_node *s)
{
    // Needs 0 < e < the label's length. With label 4 7 9 and e = 2, the new node hangs under p by
    // 4 7 and r under the new node by 9. Both r and its label are fetched first, since
    // remove_child drops them from p.
    suffix_index_node *r = child_at(p, k);
    const label lr = label_at(p, k);
    // Made before p is changed, so running out of memory here leaves the tree as it was.
    suffix_index_node *n = init_suffix_index_node(index, 0);
    if (n == nullptr)
        return nullptr;
    remove_child(p, k);
    // The new node goes to the end of p's list, while p's former last child has moved to slot k.
    // Until the second append r hangs nowhere, so each failure path has to free it.
    if (!append_child(p, n, lr, 0, e)) {
        free_suffix_index_node(n);
        free_suffix_index_node(r);
        return nullptr;
    }
    // From here on the new node belongs to p, so a failure frees r alone.
    if (!append_child(n, r, lr, e, static_cast<uint32_t>(lr.size()))) {
        free_suffix_index_node(r);
        return nullptr;
    }
    // The shared prefix occurs wherever r or s does, so the new node takes the documents of both.
    if (!add_documents(n, r) || !add_documents(n, s))
        return nullptr;
    return n;
}

// One merge of q into p in progress: q's children from next on are still to be merged;
// stand_in is the temporary parent lent to the merge running above this one.
struct merge_frame {
    suffix_index_node *p;
    const suffix_index_node *q;
    uint32_t next;
    suffix_index_node *stand_in;
};

// Frees a stand-in parent without the child it borrowed.
void free_stand_in(suffix_index_node *t)
{
    if (t == nullptr)
        return;
    t->child_count = 0;
    free_suffix_index_node(t);
}

// Opens the merge of q into p: the two cases that need no child walk are done at once
// (false then, or on failure with *failed set); true when q's children are to be walked.
bool open_merge(suffix_index *index, suffix_index_node *p, const suffix_index_node *q, bool *failed)
{
    // A leaf adds no edges, just its documents.
    if (q->child_count == 0) {
        *failed = !add_documents(p, q);
        return false;
    }
    // With no edges in p there is nothing to compare, so q's subtrees are copied over whole.
    if (p->child_count == 0) {
        for (uint32_t k = 0; k < q->child_count; k++)
            if (!append_copy(index, p, child_at(q, k), label_at(q, k), 0)) {
                *failed = true;
                return false;
            }
        *failed = !add_documents(p, q);
        return false;
    }
    return true;
}

}  // namespace

// Merges q into p and returns p, or null when memory ran out. A failure is not rolled back: p
// keeps what was merged so far and still belongs to the caller, as does q.
suffix_index_node *merge_nodes_suffix_index_node(suffix_index *index, suffix_index_node *p,
                                                 const suffix_index_node *q)
{
    bool failed = false;
    if (!open_merge(index, p, q, &failed))
        return failed ? nullptr : p;
    std::vector<merge_frame> stack{{p, q, 0, nullptr}};
    while (!stack.empty() && !failed) {
        merge_frame &f = stack.back();
        free_stand_in(f.stand_in);   // the merge it was lent to has finished
        f.stand_in = nullptr;
        if (f.next == f.q->child_count) {
            stack.pop_back();
            continue;
        }
        const suffix_index_node *s = child_at(f.q, f.next++);
        const label ls = label_at(f.q, f.next - 1);
        const uint32_t length_s = static_cast<uint32_t>(ls.size());
        // Looks for the edge of p that starts with the same id. When there is none, rk ends at
        // child_count and e stays 0; when there is one, e becomes at least 1.
        uint32_t rk = 0;
        while (rk < f.p->child_count && get_at_dl2_tab(f.p->labels, rk, 0) != ls[0])
            rk++;
        uint32_t e = 0, c = 0;
        if (rk < f.p->child_count) {
            const label lr = label_at(f.p, rk);
            c = static_cast<uint32_t>(lr.size());
            while (e < std::min(c, length_s) && lr[e] == ls[e])
                e++;
        }
        // Repeated for each edge of q, which does no harm because the documents are combined by
        // OR.
        if (!add_documents(f.p, f.q)) {
            failed = true;
            break;
        }
        // The child merge to run next, if any.
        suffix_index_node *into = nullptr;
        const suffix_index_node *from = nullptr;
        // This test has to come first: without a matching edge c is 0 as well, and the e == c
        // branches would otherwise take the case.
        if (e == 0) {
            failed = !append_copy(index, f.p, s, ls, 0);
        } else if (e < length_s && e < c) {
            // Both labels go on after the common part. For 1 2 4 in p and 1 2 3 in q, e is 2: the
            // new node gets 1 2, with 4 leading to r and 3 to a copy of s.
            suffix_index_node *n = split_edge(index, f.p, rk, e, s);
            failed = n == nullptr || !append_copy(index, n, s, ls, e);
        } else if (e == c && e < length_s) {
            // The rest of s's edge goes under r through a stand-in parent that borrows s.
            suffix_index_node *t = init_suffix_index_node(index, 0);
            // For 1 2 in p and 1 2 3 in q, t holds s under the label 3. Merging t into r then
            // matches 3 against r's edges by the ordinary loop. The cast is needed because
            // appending writes parent and slot into s.
            if (t == nullptr || !add_documents(t, s) ||
                !append_child(t, const_cast<suffix_index_node *>(s), ls, e, length_s)) {
                free_stand_in(t);
                failed = true;
            } else {
                // Kept in the frame because the merge of t may run over many rounds; t is freed
                // when this frame is on top again, or after the loop on failure.
                f.stand_in = t;
                into = child_at(f.p, rk);
                from = t;
            }
        } else if (e == c) {
            // The labels are equal, so the two nodes stand for the same phrase and are merged
            // directly.
            into = child_at(f.p, rk);
            from = s;
        } else {
            // The label of s ends inside p's: for 1 2 3 in p and 1 2 in q, the new node stands at
            // 1 2 with r below it by 3, and s is merged into that node.
            into = split_edge(index, f.p, rk, e, s);
            from = s;
            failed = into == nullptr;
        }
        if (failed || into == nullptr)
            continue;
        if (open_merge(index, into, from, &failed))
            stack.push_back({into, from, 0, nullptr});   // f may move: not used below
    }
    for (merge_frame &f : stack)
        free_stand_in(f.stand_in);
    return failed ? nullptr : p;
}

// Sets parent and slot below the node from the child lists, leaving the node's own two fields
// alone. A null node does nothing.
void assign_parent_pointer_suffix_index_node(suffix_index_node *node)
{
    std::vector<suffix_index_node *> pending{node};
    while (!pending.empty()) {
        suffix_index_node *n = pending.back();
        pending.pop_back();
        for (uint32_t k = 0; n != nullptr && k < n->child_count; k++) {
            suffix_index_node *child = child_at(n, k);
            child->parent = n;
            child->slot = k;
            pending.push_back(child);
        }
    }
}

int add_tree_suffix_index(suffix_index *index, suffix_tree *tree, uint32_t document)
{
    if (index == nullptr || tree == nullptr)
        return -1;
    suffix_index_node *made = transform_to_suffix_index_node(index, tree->root, tree->sequence->values, document);
    if (made == nullptr)
        return -1;
    int result = 0;
    // The first tree becomes the index as it is; later ones are merged in and then freed, which is
    // possible because the merge keeps copies. The suffix tree passed in stays with the caller.
    if (index->root == nullptr) {
        index->root = made;
    } else {
        if (merge_nodes_suffix_index_node(index, index->root, made) == nullptr)
            result = -1;
        free_suffix_index_node(made);
    }
    // Also done after a failed merge, so that upward walks match the child lists of whatever the
    // tree now holds.
    assign_parent_pointer_suffix_index_node(index->root);
    return result;
}

// Visits a node before its children and level by level. If the queue cannot be made or grown the
// walk ends early, without telling the caller.
void bfs_first_search_suffix_index_node(suffix_index_node *root, suffix_index_rank visit, suffix_index *index,
                                        void *user_data)
{
    if (root == nullptr || visit == nullptr)
        return;
    dynamic_queue *queue = init_dynamic_queue(UINT32_MAX);
    if (queue == nullptr)
        return;
    suffix_index_node *node = root;
    for (;;) {
        visit(node, index, user_data);
        for (uint32_t k = 0; k < node->child_count; k++) {
            suffix_index_node *child = child_at(node, k);
            // The queue stores the pointer's value, not the node, hence the address and size of
            // the pointer variable.
            if (enqueue_dynamic_queue(queue, &child, sizeof(child)) != 0) {
                free_dynamic_queue(queue);
                return;
            }
        }
        uint32_t size = 0;
        // A failed dequeue means the queue is empty, which ends the walk.
        if (dequeue_dynamic_queue(queue, &node, &size) != 0 || node == nullptr)
            break;
    }
    free_dynamic_queue(queue);
}

// Sums the edge lengths from the node up to the root: edges of 2 and 3 ids give 5. Depends on
// parent and slot being current.
static uint32_t label_length(const suffix_index_node *node)
{
    uint32_t length = 0;
    for (; node->parent != nullptr; node = node->parent)
        length += static_cast<uint32_t>(get_at_dl_tab(node->parent->label_lengths, node->slot));
    return length;
}

void compute_internal_node_rank_func(suffix_index_node *node, suffix_index *index, void *)
{
    // Reset first, so a node that no longer qualifies does not keep the score of an earlier pass.
    node->score = 0;
    // The root has no label, and leaves are not ranked.
    if (node->parent == nullptr || node->child_count == 0)
        return;
    // Held as signed 64-bit values so that comparing them with the signed thresholds cannot wrap.
    const int64_t length = label_length(node);
    const int64_t documents = get_set_bits_d_bits(nullptr, node->documents);
    if (documents < index->dp_df_threshold || length > index->fp_len_threshold || length <= 1)
        return;
    // A node found in 4 documents with 2 children scores 6.
    node->score = static_cast<float>(documents + node->child_count);
    // The count rises only when the pointer was stored, so the list has no holes.
    if (call_set_at_dp_tab(index->candidates, index->candidate_count, node) != nullptr)
        index->candidate_count++;
}

void compute_node_scores_suffix_index(suffix_index *index, suffix_index_rank rank, void *user_data)
{
    // A second scoring lists the same candidates rather than twice as many.
    clear_dp_tab(index->candidates);
    index->candidate_count = 0;
    // A rank function supplied by the caller must add to candidates and candidate_count itself;
    // scores alone put nothing into the results.
    bfs_first_search_suffix_index_node(index->root, rank != nullptr ? rank : compute_internal_node_rank_func, index,
                                       user_data);
}

// Scores the tree, sorts the candidates and fills row i of each output for the i-th best. Rows of
// labels hold lengths[i] valid ids; nodes may be null and otherwise receives pointers into the
// index, not copies.
uint32_t get_frequent_patterns_suffix_index(dp_tab *nodes, dl2_tab *labels, dl_tab *lengths, df_tab *scores,
                                            suffix_index_rank rank, suffix_index *index, void *user_data)
{
    compute_node_scores_suffix_index(index, rank, user_data);
    const uint32_t count = index->candidate_count;
    if (count > 1)
        hsort(index->candidates->items, count, sizeof(void *),
              [](const void *a, const void *b) {
                  const float x = (*static_cast<suffix_index_node *const *>(a))->score;
                  const float y = (*static_cast<suffix_index_node *const *>(b))->score;
                  // The higher score compares as smaller, which puts the best candidates first.
                  return x > y ? -1 : (x < y ? 1 : 0);
              },
              nullptr);
    dl_tab *one = init_dl_tab(16);
    if (one == nullptr)
        return 0;
    for (uint32_t i = 0; i < count; i++) {
        suffix_index_node *node = static_cast<suffix_index_node *>(index->candidates->items[i]);
        // The scratch table is reused, so entries from a longer earlier label may remain past
        // length; only the first length ids are read.
        const uint32_t length = get_label_suffix_index_node(one, node);
        for (uint32_t e = 0; e < length; e++)
            set_at_dl2_tab(labels, i, e, get_at_dl_tab(one, e));
        set_at_dl_tab(lengths, i, static_cast<int32_t>(length));
        set_at_df_tab(scores, i, node->score);
        if (nodes != nullptr)
            call_set_at_dp_tab(nodes, i, node);
    }
    free_dl_tab(one);
    return count;
}

// Writes the ids from the root down to the node and returns their number. Edges 4 7 and then 9
// give 4 7 9 and 3; the root gives 0. Entries of out past that number are left as they were.
uint32_t get_label_suffix_index_node(dl_tab *out, const suffix_index_node *node)
{
    std::vector<const suffix_index_node *> path;
    for (; node->parent != nullptr; node = node->parent)
        path.push_back(node);
    uint32_t at = 0;
    // The path was gathered from the node upwards, so it is read backwards to get text order.
    for (size_t i = path.size(); i-- > 0;) {
        const label ids = label_at(path[i]->parent, path[i]->slot);
        for (int32_t id : ids)
            set_at_dl_tab(out, at++, id);
    }
    return at;
}

// The numbers are those passed as document to add_tree_suffix_index.
uint32_t get_doc_hits_suffix_index_node(dl_tab *out, const suffix_index_node *node)
{
    return get_set_bits_d_bits(out, node->documents);
}

// Prints one line per descendant, parents before children, with depth + 1 tabs; the starting node
// itself gets no line.
void dfs_print_suffix_index_node(const suffix_index_node *node, uint32_t depth)
{
    struct frame {
        const suffix_index_node *node;
        uint32_t next;
        uint32_t depth;
    };
    std::vector<frame> stack{{node, 0, depth}};
    dl_tab *documents = init_dl_tab(16);
    if (documents == nullptr)
        return;
    // Enough for the longest 32-bit number, 11 characters with its sign, plus the space and the
    // terminator.
    char number[24];
    while (!stack.empty()) {
        frame &f = stack.back();
        if (f.next == f.node->child_count) {
            stack.pop_back();
            continue;
        }
        const uint32_t k = f.next++;
        const suffix_index_node *child = child_at(f.node, k);
        std::string line(f.depth + 1, '\t');
        line += "'";
        for (int32_t id : label_at(f.node, k)) {
            snprintf(number, sizeof(number), "%d ", id);
            line += number;
        }
        line += "' ";
        const uint32_t count = get_set_bits_d_bits(documents, child->documents);
        for (uint32_t d = 0; d < count; d++) {
            snprintf(number, sizeof(number), "%d ", get_at_dl_tab(documents, d));
            line += number;
        }
        qv_diag(QV_DIAG_OUTPUT, "%s[id=%d] \n", line.c_str(), static_cast<int>(child->id));
        // Read before the push, which may move the frames and leave f dangling.
        const uint32_t below = f.depth + 1;
        stack.push_back({child, 0, below});
    }
    free_dl_tab(documents);
}

void print_suffix_index(const suffix_index *index)
{
    if (index != nullptr && index->root != nullptr)
        dfs_print_suffix_index_node(index->root, 0);
}
