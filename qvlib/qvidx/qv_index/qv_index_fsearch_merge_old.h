// The older merges of fielded-search accumulators and the comparators they sort with: they
// keep at most a maximum count of entries, chosen by score and date or by document id.
#pragma once

#include <cstdint>

struct qv_index;
struct query_accumulator;

// The current merge with float scores and no matched counts, then the best max_count by
// score and date (sort modes 0 and 2: newest first, 1: oldest first; others keep the merge
// order), put back in merge order. The count kept; 0 when dest is an input.
uint32_t merge_accumulators_qv_index_old(query_accumulator *dest, const query_accumulator *first, uint32_t n1,
                                         const query_accumulator *second, uint32_t n2, uint32_t max_count,
                                         const qv_index *index, uint32_t sort_mode);
// Mode 1: by ascending id up to max_count; 0: from the highest ids down, then ascending; 2:
// float scores, the first max_count by score then id, ordered by id. Other modes merge
// nothing and give dest's capacity.
uint32_t merge_accumulators_qv_index_very_old(query_accumulator *dest, const query_accumulator *first,
                                              uint32_t n1, const query_accumulator *second, uint32_t n2,
                                              uint32_t max_count, const qv_index *index, uint32_t sort_mode);

// Records of the older merges: a float, then two unsigned values. 1, -1 or 0.
struct fsearch_sort_record {
    float score;
    uint32_t second;
    uint32_t third;
};
int internal_id_compare(const void *a, const void *b);      // second ascending
int closest_newest_compare(const void *a, const void *b);   // score descending, then third descending
int closest_oldest_compare(const void *a, const void *b);   // score descending, then third ascending
int float_long_compare(const void *a, const void *b);       // score ascending, then second ascending
int float_long_compare2(const void *a, const void *b);      // third ascending, then second ascending
