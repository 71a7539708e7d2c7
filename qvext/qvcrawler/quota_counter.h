// quota_counter: documents and megabytes counted against optional limits. The crawler's
// crawl quota and the flatsite store's per-file limit are both one of these; the
// administration pages read and set it while spiders count, so it carries its own lock.
#pragma once

#include <cstdint>
#include <cstdio>

struct qvrwlock;

// Bytes that make one counted megabyte.
constexpr int32_t QUOTA_COUNTER_MEGABYTE = 1048576;

struct quota_counter {
    int32_t mb_enabled;      // 1: the megabyte limit applies
    int32_t megabytes;       // whole megabytes counted
    int32_t remainder;       // bytes counted past the last whole megabyte (below one megabyte)
    int32_t mb_limit;        // megabyte limit
    int32_t files_enabled;   // 1: the document limit applies
    int32_t files;           // documents counted
    int32_t files_limit;     // document limit
    qvrwlock *lock;          // guards every field above
};

// Life cycle.
quota_counter *init_quota_counter();             // every field 0; null (reported) when memory ran out
void free_quota_counter(quota_counter *quota);   // null passes
void reset_quota_counter(quota_counter *quota);  // counts to 0, limits kept

// Settings (write lock).
void set_mb_limit_quota_counter(quota_counter *quota, int32_t megabytes);    // enables the megabyte limit
void set_files_limit_quota_counter(quota_counter *quota, int32_t documents); // enables the document limit
void set_mb_enabled_quota_counter(quota_counter *quota, int32_t flag);
void set_files_enabled_quota_counter(quota_counter *quota, int32_t flag);

// Getters (read lock).
int32_t is_mb_enabled_quota_counter(quota_counter *quota);
int32_t get_mb_count_quota_counter(quota_counter *quota);
int32_t get_remainder_quota_counter(quota_counter *quota);
int32_t get_mb_limit_quota_counter(quota_counter *quota);
int32_t is_files_enabled_quota_counter(quota_counter *quota);
int32_t get_files_count_quota_counter(quota_counter *quota);
int32_t get_files_limit_quota_counter(quota_counter *quota);

// Counts one document of the given bytes; only the enabled limits count.
void count_quota_counter(quota_counter *quota, int32_t bytes);
// 1 when an enabled limit is reached, else 0.
int is_reached_quota_counter(quota_counter *quota);

// State dump (little-endian):
//   int32   version      1
//   7 × int32            the fields in record order, mb_enabled first
// 1 when every byte was written, else 0.
int write_quota_counter(quota_counter *quota, FILE *stream);
