// vietnamese_tkzo_image: the Vietnamese segmenter's relocatable memory image, built in memory
// or appended to a file, and the checked record rebuilt over it.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvcjk/vietnamese/vietnamese_tkzo.h"
#include "qvstd/mem_image.h"

struct plmr;

// The record, then the automaton's image, the info strings' and the info table's, each at a
// multiple of 8. 0 for a tokenizer whose automaton has no memory image (raised).
uint64_t mem_vietnamese_tkzo(const vietnamese_tkzo *tokenizer);
uint64_t serialize_vietnamese_tkzo(void *buffer, const vietnamese_tkzo *tokenizer);   // bytes used, zeroed buffer
uint64_t serialize_to_file_vietnamese_tkzo(FILE *file, const vietnamese_tkzo *tokenizer);   // bytes, 0 on error
// A new record (from region, else the heap; owner -1, use count 1) over the image lying in
// extent, the automaton and the info strings relocated. The stored info table is not
// trusted: it is rebuilt on the heap from the relocated strings, which prepare_vietnamese_tkzo
// checks. Null after the corruption error or a fault of the strings. rm_vietnamese_tkzo with
// owner -1 frees a heap record's copies; a region's record leaves its parts to the region.
vietnamese_tkzo *offset_pointers_vietnamese_tkzo_with_plmr(const vietnamese_tkzo *image, const image_extent *extent,
                                                           plmr *region);
vietnamese_tkzo *offset_pointers_vietnamese_tkzo(const vietnamese_tkzo *image, const image_extent *extent);
