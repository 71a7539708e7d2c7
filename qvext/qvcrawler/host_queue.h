// host_queue: one queue of the URL frontier. At most two rings of c URLs stay in memory; the
// rest spills to numbered text files "<dir>/<prefix>.<index>.<n>.txt" of exactly c URLs, read
// back one at a time, so a queue of any length costs 2c strings. Order, oldest first: head
// ring, spill files by number, tail ring. No locks: the frontier's owner serialises calls.
#pragma once

#include <cstdint>

#include "qvcrawler/url_ring.h"

struct d_string;

struct host_queue {
    d_string *directory;        // the frontier directory
    d_string *prefix;           // file name prefix, "nfrontier"
    uint32_t index;             // queue index i
    uint32_t first_segment;     // number of the oldest spill file still on disk
    uint32_t next_segment;      // number the next spill file gets
    uint32_t nb_segments;       // spill files counted on disk
    uint32_t capacity;          // ring capacity c
    url_ring *head;             // oldest URLs; they leave here
    url_ring *tail;             // newest URLs; they enter here
    uint32_t nb_urls;           // head, spill files and tail together
    d_string *path;             // scratch for file names
};

// Life cycle. Null when memory ran out or c is 0 (after an error).
host_queue *init_host_queue(uint32_t capacity, uint32_t index, const char *directory, const char *prefix);
void free_host_queue(host_queue *queue);            // null passes; files stay
// Segment numbers, segment count and URL count 0, both rings emptied; files stay.
void reset_host_queue(host_queue *queue);

// Access. push_ gives 1, or 0 after an error: an empty URL, or a spill file that cannot be
// created or written ("can't write spill file %s\n"; the file is removed, the tail ring keeps
// its URLs and the new one is refused). pop_ gives 1 with the oldest URL in url, or 0 when
// the queue is empty. A spill file that cannot be opened is reported (warning "missing spill
// segment %s\n") and skipped; the URLs it was counted for leave the count, as do those a
// short file lacks. Lines past c in a spill file are an error and dropped.
int push_host_queue(host_queue *queue, const char *url, uint64_t length);
int pop_host_queue(d_string *url, host_queue *queue);

// Files: the head ring to "%s/%s.%d.head.txt" and the tail ring to "%s/%s.%d.tail.txt"
// (directory, prefix, index); the rings keep their contents. 1, or 0 after an error.
int save_host_queue(host_queue *queue);
// The name of spill segment n of the queue, into queue->path; its text.
const char *segment_path_host_queue(host_queue *queue, uint32_t n);
