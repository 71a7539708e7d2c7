// int_queue: the blocking queue of integers that hands accepted sockets from an accept loop
// to worker threads. A ring of slots under one qvnlock; takers wait on its condition, the
// putter never waits. A full queue may grow (doubling, up to an optional maximum) keeping
// the order in which numbers will be taken. Time-outs are milliseconds.
#pragma once

#include <cstdint>

#include "qvthread/qvlock.h"

constexpr int32_t INT_QUEUE_NO_LIMIT = -1;   // de_int_queue_with_timeout waits without a time limit

struct int_queue {
    uint32_t use_count;     // shared-object header: reference count, 0 at creation
    int32_t owner;          // owner tag, 0 at creation
    qvnlock *nlock;         // guards every field below; takers wait on its condition
    uint32_t capacity;      // number of slots
    uint32_t count;         // numbers queued
    uint32_t head;          // slot of the next number to take; QV_NONE until the first put
    uint32_t tail;          // slot for the next number put in
    int32_t *slots;         // capacity numbers, zero-filled at creation
    int32_t growable;       // non-zero lets a full queue grow
    int32_t max_capacity;   // upper bound of growth; 0 or less means none
};

// Life cycle. Constructors give null only when memory ran out (already reported).
int_queue *init_int_queue(uint32_t capacity);       // fixed capacity
// max_capacity is max when max <= 0, else the larger of max and capacity.
int_queue *init_growable_int_queue(uint32_t capacity, int32_t growable, int32_t max);
// Owner first: nothing unless owner matches; lowers a count of 2 or more, else frees all.
// Only for a queue no thread waits on.
void rm_int_queue(int_queue *queue, int32_t owner);

// Putting and taking. Every operation runs under the queue's lock.
// Puts value at the end and wakes one taker: 1, or 0 when full and unable to grow. Never waits.
int en_int_queue(int_queue *queue, int32_t value);
// Takes the first number into out: 1, or 0 when none came in time (out untouched).
// timeout: INT_QUEUE_NO_LIMIT waits until a number comes; other values of 0 or less do not
// wait; otherwise waits at most timeout ms (wake-ups without a number wait on to the end).
int de_int_queue_with_timeout(int_queue *queue, int32_t *out, int32_t timeout);
int de_int_queue(int_queue *queue, int32_t *out);                      // never waits
int de_int_queue_with_infinite_timeout(int_queue *queue, int32_t *out);  // waits for a number
uint32_t nb_elements_int_queue(int_queue *queue);                      // count, read under the lock
