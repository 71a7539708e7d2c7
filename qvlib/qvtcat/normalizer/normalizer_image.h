// normalizer_image: memory images of a normaliser: the 40-byte record, then at multiples of
// 8 the images of match_fso, normalize_fso and the tokenizer. The pattern data lays its
// normalisers' images inside its own; a normaliser rebuilt over an image has owner -1 and
// uses its parts in place, so rm_normalizer with owner 0 leaves it alone.
#pragma once

#include <cstdint>
#include <cstdio>

struct image_extent;
struct image_nested_ops;
struct normalizer;
struct plmr;

// Size of the image; 0 after a part's error (an automaton or tokenizer without an image).
uint64_t mem_normalizer(const normalizer *n);
// Copies into a zero-filled block of mem_normalizer bytes; the bytes used, 0 after an error.
uint64_t serialize_normalizer(void *destination, const normalizer *n);
// Writes the image at the stream's position, stored pointers as file offsets; the bytes
// written, or 0 after an error.
uint64_t serialize_to_file_normalizer(FILE *file, const normalizer *n);

// A record (count copied, owner -1) over the image the extent names, from pool (the heap
// when null), each part rebuilt by its own relocation. Null after "%s: corrupt image\n", a
// part's error or without memory. The image must outlive it.
normalizer *offset_pointers_normalizer_with_plmr(const normalizer *image, const image_extent *extent, plmr *pool);
normalizer *offset_pointers_normalizer(const normalizer *image, const image_extent *extent);
// Releases a record of offset_pointers_ made with pool (null: the heap) and what relocation
// made for it; the image itself and what lies in the pool stay.
void rm_offset_normalizer(normalizer *n, plmr *pool);

// A normaliser held inside another record's image.
extern const image_nested_ops normalizer_nested_image_ops;
