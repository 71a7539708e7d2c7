// Three small thread-safe collections that never wait: iqueue (a linked queue of integers
// with a length limit), queue (a fixed ring of pointers) and hashlist (a list of distinct
// strings handed out once each through a read cursor). Each operation runs under the
// collection's own mutex; an empty collection answers at once.
#pragma once

#include <pthread.h>

#include <cstdint>

#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "zade/hash_string.h"

struct iqueue_node {
    int32_t value;
    iqueue_node *next;   // null at the end
};

struct iqueue {
    pthread_mutex_t mutex;
    int32_t max_length;    // 0: no limit
    uint32_t count;
    iqueue_node *first;    // the dummy node; the first value is its successor
    iqueue_node *last;     // the last node, or the dummy when empty
};

struct queue {
    void **slots;          // capacity items, zero-filled at creation
    uint32_t capacity;
    uint32_t count;
    uint32_t tail;         // next slot to fill
    uint32_t head;         // next slot to take
    pthread_mutex_t mutex;
};

struct hashlist {
    pthread_mutex_t mutex;
    hash_string *index;    // each string to its position
    dp_tab *strings;       // the list's own copies, in order of addition
    uint32_t cursor;       // position of the next string to hand out
    uint32_t count;        // number of strings
};

// iqueue. A mutex or allocation failure after the record exists prints its message on
// standard error and ends the process with status 1.
iqueue *init_iqueue(int32_t max_length);          // new empty queue; null when the record cannot be allocated
int en_iqueue(iqueue *q, int32_t value);          // 1 when appended, 0 at max_length
int de_iqueue(iqueue *q, int32_t *out);           // 1 with the first value in out, 0 when empty
void rm_iqueue(iqueue *q);                        // every node, the mutex and the record

// queue. The items are the caller's.
queue *init_queue(uint32_t capacity);             // new empty ring; null when memory ran out
int en_queue(queue *q, void *item);               // 1 when stored, 0 when full
void *de_queue(queue *q);                         // the first item, or null when empty
void rm_queue(queue *q);                          // the slots, the mutex and the record

// hashlist. size is the bucket count of the index and the initial room of the list.
hashlist *init_hashlist(uint32_t size);           // new empty list; null when memory ran out
// 1 when the string was new and a copy was appended; 0 when already present (or memory ran out).
int add_hashlist(hashlist *list, const char *string);
// Empties out, then copies the string at the cursor into it and advances the cursor; at
// the end out stays empty.
void next_hashlist(d_string *out, hashlist *list);
void rm_hashlist(hashlist *list);                 // the index, every copy, the table and the record
