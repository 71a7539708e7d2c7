// l_list: singly linked lists of 32-bit integers for automaton and rule code, unordered or
// kept ascending, with a stream form; plist: the same shape over pointers. The caller
// holds the head pointer and null is the empty list. Nodes come from a pooled region when
// one is given (they go with the region) or from the allocator (det_llist frees them).
// Where an order is involved, values compare as unsigned 32-bit numbers. No locks.
#pragma once

#include <cstdint>
#include <cstdio>

struct plmr;

struct l_list {
    int32_t value;
    l_list *next;
};

struct plist {
    void *data;    // not owned
    plist *next;
};

// Adding. Nodes come from region, or from the allocator when it is null. When memory runs
// out the handler has been told and the list is left as it was.
l_list *add_elt_l_list(l_list **head, int32_t value, plmr *region);  // prepends; the new node, or null
l_list *addEltList(l_list *head, int32_t value, plmr *region);      // the new head (head itself when memory ran out)
// head unchanged when value is present, else addEltList.
l_list *add_elt_if_absent_llist(l_list *head, int32_t value, plmr *region);
int is_in_llist(int32_t value, const l_list *head);                 // 1 when present, else 0

// Ascending lists. Inserts value after the last node not above it (as the head when the
// list is empty or value is below the first); with duplicates not allowed, nothing is
// added when that node holds value. 1 when a node was added, else 0.
int add_elt_l_list_ordered(l_list **head, int32_t value, int duplicates, plmr *region);
// Merges the ascending list other into the ascending list at head: copies of other's
// values go before the first larger value or at the end, values equal to the node met in
// the walk are skipped, and the list's own nodes stay where they are (into an empty list
// other is copied, duplicates and all). 1, or 0 when memory ran out (the copies made so
// far stay in the list, which is still ascending).
int merge_l_list(l_list **head, const l_list *other, plmr *region);

// Copies and reordering.
l_list *copy_llist(const l_list *head, plmr *region);  // same order; null for the empty list or when memory ran out
// Puts copies of other's values in front of the list, in reverse order of other; the new
// head, also stored at head (the copies made so far when memory ran out).
l_list *l_list_cat(l_list **head, const l_list *other, plmr *region);
void reverse_l_list(l_list **head);

// Removing. rm_elt_l_list unlinks every node holding value without freeing it (it cannot
// tell region nodes from allocator nodes): unlink from region lists. The number unlinked.
uint32_t rm_elt_l_list(l_list **head, int32_t value);
void det_llist(l_list **head);   // frees every node (allocator nodes only) and sets the head to null

// Stream form, no header (little-endian):
//   int32   n                   number of nodes
//   n × int32 values            in list order
int write_l_list(FILE *file, const l_list *head);   // 1 when every byte was written, else 0
// The list in the stored order, nodes from region (or the allocator). Null is also the
// empty list: on failure null comes after "Corrupt list: ..." or "Truncated list: ..."
// (code 0), the nodes made so far freed (allocator) or left to the region. The count is
// checked against the bytes the stream holds before any node is made.
l_list *read_l_list(FILE *file, plmr *region);

// plist. Nodes always come from the allocator.
plist *init_plist();                          // one node with null data; null when memory ran out
plist *insert_plist(plist *list, void *data); // the new head; list itself when memory ran out
// Unlinks and frees the first node whose data is data; the head (the next node when the
// first was removed), or list unchanged when no node matches.
plist *delete_plist(plist *list, const void *data);
void free_plist(plist *list);                 // the node and every node after it; null passes
