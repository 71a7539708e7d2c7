// fast_sets: which numbered sets each document of an index belongs to, as (document, set)
// pairs grouped by document, so that a query keeps only the documents of given sets. An
// index loads it from <prefix>.fas; the maintenance programs write, merge and convert it.
// Lookups only read; converting and merging change the list and must not run beside them.
#pragma once

#include <cstdint>
#include <cstdio>

struct dl_tab;
struct hash_long;

struct fast_sets {
    uint32_t count;        // pairs
    dl_tab *set_docs;      // count document ids, the pairs of one document adjacent
    dl_tab *set_ids;       // count set ids, parallel to set_docs
    hash_long *doc_first;  // document -> index of its first pair
};

// One change of merge_fast_sets: flag 1 adds the pair, any other flag removes it.
struct fast_sets_change {
    uint32_t doc;
    uint32_t set;
    uint32_t position;   // among the records given, the last key of the order
    int32_t flag;
};

// Life cycle. Null only when a memory handler returned.
fast_sets *init_fast_sets();
void free_fast_sets(fast_sets *sets);   // null passes

// The .fas file (int32 little-endian, no header): count, count documents, count sets.
// load: null when the file does not open (no set list), else read's answer. read: null after
// "Truncated set list." (code 0). write: 1, or 0 on a write error.
fast_sets *load_fast_sets(const char *path);
fast_sets *read_fast_sets(FILE *file);
int write_fast_sets(FILE *file, const fast_sets *sets);

// The sets of a document into out from index 0; their number (0 for an unknown document).
uint32_t get_sets_fast_sets(dl_tab *out, uint32_t document, const fast_sets *sets);
// 1 when n is 0 (no filter); 0 without a set list; else 1 when one of the document's sets is
// among the n wanted, else 0.
int is_doc_in_fast_sets(uint32_t document, uint32_t n, const uint32_t *wanted, const fast_sets *sets);

// Replaces every pair's document by to_internal(document, context) and rebuilds doc_first
// (the universal-to-internal step of an index that loaded its set list). 1, or 0 when no
// memory was left (the list unchanged).
int convert_ids_fast_sets(fast_sets *sets, uint32_t (*to_internal)(uint32_t universal, const void *context),
                          const void *context);

// Merges n change records (the tables docs, set_ids and flags) into target, from old (or
// from nothing when old is null; old may be target itself). The tables are left sorted,
// with the records whose document and set are both QV_NONE dropped; the number kept is
// returned through kept when given. 1, or 0 when no memory was left (target unchanged).
int merge_fast_sets(fast_sets *target, const fast_sets *old, uint32_t *docs, uint32_t *set_ids, int32_t *flags,
                    uint32_t n, uint32_t *kept = nullptr);
// The order of change records (fast_sets_change): document, set, position, unsigned; -1, 0, 1.
int cmp_fast_sets(const void *a, const void *b);
