// Positioned reads of an index's open files: query threads share a file, never its position.
#pragma once

#include <cstdint>
#include <cstdio>

// Up to length bytes at offset of the file into dst; the count read, short at the end of the
// file, on an error or without a file.
uint64_t pread_qv_index_file(FILE *file, uint64_t offset, void *dst, uint64_t length);
