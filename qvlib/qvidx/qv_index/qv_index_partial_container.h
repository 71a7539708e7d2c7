// The partial container of the chunk merge: the lists of the terms being merged, buffered
// and appended to <prefix>.td and <prefix>.tocc whenever the buffered bytes reach the
// threshold, while the index's per-term tables (ft, cf, tdpos, lastdoc) fill.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "qvstd/staged_file.h"

struct qv_index;
struct qvic_record;

struct partial_container {
    uint32_t last_term = 100000000;    // term being merged; 100000000: none
    uint32_t td_total = 0;             // bytes of td written or buffered
    uint32_t td_flushed = 0;
    uint32_t last_doc = 0;
    uint32_t tocc_total = 0;
    uint32_t tocc_flushed = 0;
    uint32_t last_toccpos = 0;
    uint32_t flush_bytes = 5000000;
    std::vector<unsigned char> td;     // td bytes in memory
    std::vector<unsigned char> tocc;   // tocc bytes in memory
    qv_staged_file td_file, tocc_file, tc_file, tcx_file;
    bool write_failed = false;
    qv_index *index = nullptr;         // the index under construction (borrowed)
};

// Opens <prefix>.td, .tocc, .tc and .tcx staged; 1, or 0 after raising "Unable to open %s.\n".
int init_partial_container(partial_container *pc, const char *prefix, qv_index *index, uint32_t flush_bytes);
// Adds the record's current term; 1, or 0 after raising on a corrupt block.
int add_pterm_partial_container(partial_container *pc, const qvic_record *record, int positions, const char *path);
// Writes the buffers out when they hold flush_bytes or more, or when forced.
void flushes_partial_container(partial_container *pc, int positions, int force);
// Places the four files; 1, or 0 after raising when a write failed.
int place_partial_container(partial_container *pc);
