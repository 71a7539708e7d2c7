// index_qa_check: two diagnostics for QA indexes (index_qa.h). check_index_qa re-derives every
// occurrence list from the corpus and compares it with the stored lists, statistics and
// offsets, so a build can be verified end to end; check_load_index_qa maps three large files
// of an index and touches every byte. Neither repairs anything; both report through the
// diagnostic hook and raise on failure, and neither ends the process.
#pragma once

#include <cstdint>

struct index_qa;

// Loads prefix (full) and checks it: 1 after "FINISHED TCX INDEX VALIDATION\n" (progress), or
// 0 after raising the first mismatch ("ERROR ... mismatch ...") or the load's error.
int check_index_qa(const char *prefix);
// The same over a record loaded with full = 1 (doc_freq and last_doc present).
int check_loaded_index_qa(const index_qa *qa);

// Load test: maps the three files read-only and adds up their first n1, n2 and n3 bytes (the
// third, then the second, then the first), with "START\n", the "FILE %d %d\n" lines and a
// "PTR" line every 100000000 bytes as progress. 1 with the sum in *sum (when not null), or 0
// after raising (a file that cannot be opened or mapped, a count above its file's size).
int check_load_index_qa(const char *path1, uint64_t n1, const char *path2, uint64_t n2, const char *path3,
                        uint64_t n3, uint64_t *sum);
