// url_ring: a fixed ring of URL strings, the in-memory part of a frontier queue. Slots are
// allocated once and reused, so pushing and popping copy bytes and never allocate in steady
// state. Its file form is plain text, one URL a line, oldest first. No locks.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_string;

constexpr uint32_t URL_RING_SLOT_BYTES = 100;   // initial capacity of each slot

struct url_ring {
    d_string **slots;           // capacity strings
    uint32_t capacity;          // c, at least 1
    uint32_t read_position;     // slot of the oldest URL
    uint32_t write_position;    // slot the next URL goes to
    uint32_t count;             // URLs held
};

// Life cycle. Null when memory ran out or for a capacity of 0 (after an error).
url_ring *init_url_ring(uint32_t capacity);
void free_url_ring(url_ring *ring);                 // null passes
void reset_url_ring(url_ring *ring);                // positions and count 0, every slot emptied

// Access. An empty URL is an error ("try to put an empty url to the queue\n") and gives 0.
int push_url_ring(url_ring *ring, const char *url, uint64_t length);   // 1, or 0 when full
int pop_url_ring(d_string *url, url_ring *ring);    // the oldest into url: 1, or 0 when empty
int is_full_url_ring(const url_ring *ring);         // 1 when count == capacity

// Files. write_ writes count lines from the read position, wrapping; 1, or 0 after an error
// (a failed write or close: "can't write backup file\n"). read_ stores each non-empty line
// from slot 0 on; 1, or 0 after the error "this buffer contains too many data\n" for a line
// that finds the ring full (the ring keeps the lines that fit).
int write_lines_url_ring(FILE *file, const url_ring *ring);
int read_lines_url_ring(url_ring *ring, FILE *file);
// The named-file forms: "can't open backup file\n" when the file cannot be opened. The
// reader removes the file once it has read all of it, and keeps it after an error.
int write_url_ring(const url_ring *ring, const char *path);
int read_url_ring(url_ring *ring, const char *path);
