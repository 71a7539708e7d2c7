// The blocked form of a built index's lists: <td_path>s holds every term's postings in
// records of 20, each an int32 (little-endian) byte length then per posting the document gap
// and the frequency (and the .tocc offset gap for postings of 3 or more numbers) as
// variable-byte numbers, gaps running across a term's records. get_tds_qv_index reads it.
#pragma once

#include <cstdint>

struct qv_index;

constexpr uint32_t SKIP_TD_RECORD = 20;   // postings per record

// Writes the blocked lists, keeps the open file (skip_file, readable) and its path
// (skip_buffer) in the index and moves every term's tdpos to its offset there; skip_td is set
// once written. 1; 0 when the file cannot be opened (nothing changed) or after raising
// "Unable to write %s" (the index keeps its coded lists).
int apply_skip_td_qv_index(qv_index *index);
