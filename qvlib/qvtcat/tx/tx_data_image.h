// Memory images of the pattern data and of its match options: one relocatable block holding
// the record, every array and every sub-object at multiples of 8, made in memory or written
// straight to a file, then mapped read-only or attached from shared memory and rebuilt. A
// rebuilt record has owner -1 and uses its parts in place; every stored pointer is checked.
#pragma once

#include <cstdint>
#include <cstdio>

struct image_extent;
struct image_nested_ops;
struct plmr;
struct tx_context;
struct tx_data;

// Size of the image; 0 after a part's error (a sub-object without an image).
uint64_t mem_tx_data(const tx_data *data);
// Copies into a zero-filled block of mem_tx_data bytes; the bytes used, 0 after an error.
uint64_t serialize_tx_data(void *block, const tx_data *data);
// Writes the image at the stream's position, stored pointers as file offsets; the bytes
// written, or 0 after an error.
uint64_t serialize_to_file_tx_data(FILE *file, const tx_data *data);
// A record (owner -1, no Unicode segmenter) over the image the extent names, from pool (the
// heap when null). Null after "%s: corrupt image\n", a part's error or without memory.
tx_data *offset_pointers_tx_data_with_plmr(const tx_data *image, const image_extent *extent, plmr *pool);
tx_data *offset_pointers_tx_data(const tx_data *image, const image_extent *extent);
// Releases a record of offset_pointers_ made with pool (null: the heap) and what relocation
// made for it; the image and what lies in the pool stay.
void rm_offset_tx_data(tx_data *data, plmr *pool);
extern const image_nested_ops tx_data_nested_image_ops;

uint64_t mem_tx_context(const tx_context *context);
uint64_t serialize_tx_context(void *block, const tx_context *context);
uint64_t serialize_to_file_tx_context(FILE *file, const tx_context *context);
tx_context *offset_pointers_tx_context_with_plmr(const tx_context *image, const image_extent *extent, plmr *pool);
tx_context *offset_pointers_tx_context(const tx_context *image, const image_extent *extent);
// Releases a context of offset_pointers_ made with pool (null: the heap); its table stays in
// the image. rm_tx_context must not see it: its table is not the heap's.
void rm_offset_tx_context(tx_context *context, plmr *pool);
extern const image_nested_ops tx_context_nested_image_ops;
