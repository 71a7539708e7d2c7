// l_list and plist: singly linked lists whose nodes come from a region or the allocator,
// with the ordered insertion and merge of ascending integer lists and their stream form.
#include "zade/l_list.h"

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string_io.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"

// A null region means the node comes from qv_alloc and must go back through qv_free. Nodes of both
// origins must not be mixed in a list passed to det_llist, which frees each one that way.
static l_list *make_l_list_node(int32_t value, l_list *next, plmr *region)
{
    void *memory = region != nullptr ? plmr_alloc(region, sizeof(l_list)) : qv_alloc(sizeof(l_list));
    if (memory == nullptr)
        return nullptr;
    l_list *node = static_cast<l_list *>(memory);
    node->value = value;
    node->next = next;
    return node;
}

static bool below(int32_t a, int32_t b)
{
    // The order is unsigned, so negative values sort last: -1 compares as 4294967295 and lands
    // after 5.
    return static_cast<uint32_t>(a) < static_cast<uint32_t>(b);
}

// ---------------------------------------------------------------------------------------
// Adding

l_list *add_elt_l_list(l_list **head, int32_t value, plmr *region)
{
    l_list *node = make_l_list_node(value, *head, region);
    if (node != nullptr)
        *head = node;
    return node;
}

l_list *addEltList(l_list *head, int32_t value, plmr *region)
{
    l_list *node = make_l_list_node(value, head, region);
    // When memory runs out the old head comes back, so the caller can assign the result without
    // losing the list.
    return node != nullptr ? node : head;
}

l_list *add_elt_if_absent_llist(l_list *head, int32_t value, plmr *region)
{
    if (is_in_llist(value, head))
        return head;
    return addEltList(head, value, region);
}

int is_in_llist(int32_t value, const l_list *head)
{
    for (const l_list *node = head; node != nullptr; node = node->next)
        if (node->value == value)
            return 1;
    return 0;
}

// ---------------------------------------------------------------------------------------
// Ascending lists

int add_elt_l_list_ordered(l_list **head, int32_t value, int duplicates, plmr *region)
{
    // link ends at the link after the last node not above value; last is that node.
    l_list **link = head;
    l_list *last = nullptr;
    // Equal values are passed over, so a new duplicate goes after the existing ones. Adding 5 to
    // 3, 5, 9 stops at the link to 9.
    while (*link != nullptr && !below(value, (*link)->value)) {
        last = *link;
        link = &(*link)->next;
    }
    // Since the list is ascending, an equal value can only sit in the last node passed. The 0
    // returned here is the same result as running out of memory.
    if (!duplicates && last != nullptr && last->value == value)
        return 0;
    l_list *node = make_l_list_node(value, *link, region);
    if (node == nullptr)
        return 0;
    *link = node;
    return 1;
}

int merge_l_list(l_list **head, const l_list *other, plmr *region)
{
    if (*head == nullptr) {
        l_list *copy = copy_llist(other, region);
        // A null copy is a failure only when there was something to copy.
        if (copy == nullptr && other != nullptr)
            return 0;
        *head = copy;
        return 1;
    }
    // One walk over both lists: link is the place where the next copy would go, and the
    // copies are stepped over so the walk only meets the list's own nodes.
    l_list **link = head;
    for (const l_list *o = other; o != nullptr; o = o->next) {
        // Both lists must already ascend in the unsigned order. Merging 5, 7, 9 into 2, 7 puts 5
        // before 7, skips 7 and appends 9, giving 2, 5, 7, 9.
        while (*link != nullptr && below((*link)->value, o->value))
            link = &(*link)->next;
        // The link stays on the equal node, so further repeats of that value in the other list are
        // skipped too.
        if (*link != nullptr && (*link)->value == o->value)
            continue;
        l_list *node = make_l_list_node(o->value, *link, region);
        // Copies linked before the failure stay in the list, which is still ascending.
        if (node == nullptr)
            return 0;
        *link = node;
        link = &node->next;
    }
    return 1;
}

// ---------------------------------------------------------------------------------------
// Copies and reordering

l_list *copy_llist(const l_list *head, plmr *region)
{
    l_list *copy = nullptr;
    // Writing through the address of the next link keeps the order and treats the first node like
    // the others.
    l_list **link = &copy;
    for (const l_list *node = head; node != nullptr; node = node->next) {
        *link = make_l_list_node(node->value, nullptr, region);
        if (*link == nullptr) {
            // Nodes from a region are not released one by one; a partial copy stays there until
            // the region itself is cleared or freed.
            if (region == nullptr)
                det_llist(&copy);
            return nullptr;
        }
        link = &(*link)->next;
    }
    return copy;
}

l_list *l_list_cat(l_list **head, const l_list *other, plmr *region)
{
    // Each value goes to the front, so the added part ends up reversed: 3, 4 added to 1, 2 gives
    // 4, 3, 1, 2.
    for (const l_list *node = other; node != nullptr; node = node->next)
        if (add_elt_l_list(head, node->value, region) == nullptr)
            break;
    return *head;
}

void reverse_l_list(l_list **head)
{
    l_list *reversed = nullptr;
    l_list *node = *head;
    while (node != nullptr) {
        l_list *next = node->next;
        node->next = reversed;
        reversed = node;
        node = next;
    }
    *head = reversed;
}

// ---------------------------------------------------------------------------------------
// Removing

uint32_t rm_elt_l_list(l_list **head, int32_t value)
{
    uint32_t removed = 0;
    l_list **link = head;
    while (*link != nullptr) {
        if ((*link)->value == value) {
            *link = (*link)->next;
            removed++;
        } else {
            // The link advances only past a kept node, so adjacent matches are all caught:
            // removing 4 from 4, 4, 7 leaves 7 and returns 2.
            link = &(*link)->next;
        }
    }
    return removed;
}

void det_llist(l_list **head)
{
    l_list *node = *head;
    while (node != nullptr) {
        // The next pointer is read before the node holding it is freed.
        l_list *next = node->next;
        qv_free(node);
        node = next;
    }
    *head = nullptr;
}

// ---------------------------------------------------------------------------------------
// Stream form (little-endian):
//   int32   n                   number of nodes
//   n × int32 values            in list order

int write_l_list(FILE *file, const l_list *head)
{
    // The count precedes the values in the stream, so the list is walked once just to count it.
    uint32_t n = 0;
    for (const l_list *node = head; node != nullptr; node = node->next)
        n++;
    if (!qv_write_int32_t(file, static_cast<int32_t>(n)))
        return 0;
    for (const l_list *node = head; node != nullptr; node = node->next)
        if (!qv_write_int32_t(file, node->value))
            return 0;
    return 1;
}

l_list *read_l_list(FILE *file, plmr *region)
{
    int32_t stored = 0;
    // An empty list also reads as null, so null alone does not mean failure.
    if (!qv_try_read_int32_t(file, &stored)) {
        QV_RAISE(QV_ERR_ERROR, "Truncated list: no count");
        return nullptr;
    }
    if (stored < 0) {
        QV_RAISE(QV_ERR_ERROR, "Corrupt list: %d values announced", stored);
        return nullptr;
    }
    const uint64_t n = static_cast<uint64_t>(stored);
    // The announced count is checked against the bytes left before any node is allocated. For 5
    // values that is 20 bytes, and the 64-bit product cannot overflow.
    if (!qv_check_remaining_bytes(file, n * sizeof(int32_t), "list"))
        return nullptr;
    l_list *list = nullptr;
    l_list **link = &list;
    for (uint64_t i = 0; i < n; i++) {
        int32_t value = 0;
        if (!qv_try_read_int32_t(file, &value)) {
            // If the raise returns, the link is still null, so the test below handles a short read
            // and a failed allocation alike.
            QV_RAISE(QV_ERR_ERROR, "Truncated list: %llu values announced, %llu read", static_cast<unsigned long long>(n),
                     static_cast<unsigned long long>(i));
        } else {
            *link = make_l_list_node(value, nullptr, region);
        }
        if (*link == nullptr) {
            if (region == nullptr)
                det_llist(&list);
            return nullptr;
        }
        link = &(*link)->next;
    }
    return list;
}

// ---------------------------------------------------------------------------------------
// plist

plist *init_plist()
{
    // The result is one node with null data, not an empty list; later insertions go in front of
    // it.
    return static_cast<plist *>(qv_alloc0(sizeof(plist)));
}

plist *insert_plist(plist *list, void *data)
{
    plist *node = static_cast<plist *>(qv_alloc(sizeof(plist)));
    // On failure the old list is returned unchanged, and data has not been added.
    if (node == nullptr)
        return list;
    node->data = data;
    node->next = list;
    return node;
}

plist *delete_plist(plist *list, const void *data)
{
    // The walk starts at the parameter itself, so removing the first node changes the returned
    // head, which the caller must keep. Only the first node holding this pointer goes, and the
    // data is not freed.
    for (plist **link = &list; *link != nullptr; link = &(*link)->next) {
        if ((*link)->data == data) {
            plist *found = *link;
            *link = found->next;
            qv_free(found);
            break;
        }
    }
    return list;
}

void free_plist(plist *list)
{
    // Only the nodes are freed; what their data pointers refer to is left untouched.
    while (list != nullptr) {
        plist *next = list->next;
        qv_free(list);
        list = next;
    }
}
