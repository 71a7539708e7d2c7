// lll and llp: doubly linked lists of integers and of pointers with node recycling. One
// template serves both; the named functions are thin wrappers.
#include "qvstd/linked_list.h"

#include "qvmemd/mem.h"
#include "qvstd/d_tabs.h"
#include "qvstd/qv_defs.h"

namespace {

// Keeps a doubly linked list whose nodes each carry a pointer back to their list, so the
// operations around a node need no list argument. The four inserting methods all go through
// take_node and then link; the two taking methods read a value and go through remove. A removed
// node goes to the recycling table, where take_node looks first. Values are only copied in and
// out: a pointer held by an llp is not freed with its node.
template <typename List, typename Node, typename Value>
struct linked {
    static List *init()
    {
        // The counts and both end pointers are not assigned below: the empty list is the zeroed
        // record.
        List *list = static_cast<List *>(qv_alloc0(sizeof(List)));
        if (list == nullptr)
            return nullptr;
        // The table is part of the list from the start, because remove and release use it without
        // a null check.
        list->recycled = init_dp_tab(LINKED_LIST_RECYCLED);
        if (list->recycled == nullptr) {
            qv_free(list);
            return nullptr;
        }
        return list;
    }

    static void release(List *list)
    {
        if (list == nullptr)
            return;
        for (Node *node = list->first; node != nullptr;) {
            // The link is read before the node is freed, as it lives inside that node.
            Node *next = node->next;
            qv_free(node);
            node = next;
        }
        // Recycled nodes are no longer reachable from first, so they need their own pass, and it
        // must come before the table holding them is freed.
        for (int32_t i = 0; i < list->nb_recycled; ++i)
            qv_free(get_at_dp_tab(list->recycled, static_cast<uint32_t>(i)));
        free_dp_tab(list->recycled);
        qv_free(list);
    }

    // A node for the list: a recycled one when there is one, else a new one.
    static Node *take_node(List *list, Value value)
    {
        Node *node;
        if (list->nb_recycled > 0) {
            // Last in, first out: with 3 nodes kept, the count drops to 2 and the node at index 2
            // is taken. Its entry stays in the table but lies past nb_recycled, where nothing
            // reads it.
            node = static_cast<Node *>(get_at_dp_tab(list->recycled, static_cast<uint32_t>(--list->nb_recycled)));
        } else {
            node = static_cast<Node *>(qv_alloc(sizeof(Node)));
            if (node == nullptr)
                return nullptr;
        }
        // A recycled node still has the value and links of its former place, so each field is
        // written again.
        node->value = value;
        node->list = list;
        node->previous = nullptr;
        node->next = nullptr;
        // Counted here, before linking, so a caller that gets a node must link it.
        list->nb_nodes++;
        return node;
    }

    // Links node between previous and next (either may be null at an end).
    static Node *link(List *list, Node *node, Node *previous, Node *next)
    {
        // On an empty list push passes null for both neighbours, and the node becomes first and
        // last at once.
        node->previous = previous;
        node->next = next;
        if (previous != nullptr)
            previous->next = node;
        else
            list->first = node;
        if (next != nullptr)
            next->previous = node;
        else
            list->last = node;
        return node;
    }

    static Node *push(List *list, Value value)
    {
        Node *node = take_node(list, value);
        // Nothing in the list has changed when take_node fails, so null can be returned directly.
        return node == nullptr ? nullptr : link(list, node, list->last, nullptr);
    }

    static Node *unshift(List *list, Value value)
    {
        Node *node = take_node(list, value);
        return node == nullptr ? nullptr : link(list, node, nullptr, list->first);
    }

    static Node *insert_before(Node *at, Value value)
    {
        // at must be linked in its list at this point: its list and previous fields decide where
        // the new node goes.
        Node *node = take_node(at->list, value);
        return node == nullptr ? nullptr : link(at->list, node, at->previous, at);
    }

    static Node *insert_after(Node *at, Value value)
    {
        Node *node = take_node(at->list, value);
        return node == nullptr ? nullptr : link(at->list, node, at, at->next);
    }

    // Unlinks the node and keeps it for reuse; when the recycling table cannot grow, the
    // node goes back to the allocator instead.
    static void remove(Node *node)
    {
        // Links are left in the removed node, but it may already be freed on return, so a loop
        // that deletes as it walks must read next beforehand.
        List *list = node->list;
        if (node->previous != nullptr)
            node->previous->next = node->next;
        else
            list->first = node->next;
        if (node->next != nullptr)
            node->next->previous = node->previous;
        else
            list->last = node->previous;
        list->nb_nodes--;
        // The node is stored at index nb_recycled, and the count rises only once that succeeded,
        // so entries below the count are always usable nodes.
        if (call_set_at_dp_tab(list->recycled, static_cast<uint32_t>(list->nb_recycled), node) != nullptr)
            list->nb_recycled++;
        else
            qv_free(node);
    }

    static Value take_last(List *list, Value none)
    {
        Node *node = list->last;
        if (node == nullptr)
            return none;
        // Copied out first, because remove may free the node.
        Value value = node->value;
        remove(node);
        return value;
    }

    static Value take_first(List *list, Value none)
    {
        Node *node = list->first;
        if (node == nullptr)
            return none;
        Value value = node->value;
        remove(node);
        return value;
    }
};

using lll_ops = linked<lll, lll_node, int32_t>;
using llp_ops = linked<llp, llp_node, void *>;

}  // namespace

lll *init_lll() { return lll_ops::init(); }
llp *init_llp() { return llp_ops::init(); }
void free_lll(lll *list) { lll_ops::release(list); }
void free_llp(llp *list) { llp_ops::release(list); }

lll_node *push_lll(lll *list, int32_t value) { return lll_ops::push(list, value); }
lll_node *unshift_lll(lll *list, int32_t value) { return lll_ops::unshift(list, value); }
// A stored value equal to QV_NONE looks the same as an empty list; so does a stored null in
// pop_llp and shift_llp.
int32_t pop_lll(lll *list) { return lll_ops::take_last(list, static_cast<int32_t>(QV_NONE)); }
int32_t shift_lll(lll *list) { return lll_ops::take_first(list, static_cast<int32_t>(QV_NONE)); }
llp_node *push_llp(llp *list, void *value) { return llp_ops::push(list, value); }
llp_node *unshift_llp(llp *list, void *value) { return llp_ops::unshift(list, value); }
void *pop_llp(llp *list) { return llp_ops::take_last(list, nullptr); }
void *shift_llp(llp *list) { return llp_ops::take_first(list, nullptr); }
// Constant time: take_node and remove keep the count.
int32_t number_of_nodes_llp(const llp *list) { return list->nb_nodes; }

lll_node *insert_before_lll_node(lll_node *node, int32_t value) { return lll_ops::insert_before(node, value); }
lll_node *insert_after_lll_node(lll_node *node, int32_t value) { return lll_ops::insert_after(node, value); }
llp_node *insert_before_llp_node(llp_node *node, void *value) { return llp_ops::insert_before(node, value); }
llp_node *insert_after_llp_node(llp_node *node, void *value) { return llp_ops::insert_after(node, value); }
void delete_lll_node(lll_node *node) { lll_ops::remove(node); }
void delete_llp_node(llp_node *node) { llp_ops::remove(node); }
