// wtagger_image: memory images of the word tagger: the 32-byte record, then the images of
// the dictionary, the model and the grammar (each when present, in that order, at a
// multiple of 8). Copies into one block, a writer to a stream, and headers rebuilt over an
// image copied elsewhere or mapped; every stored pointer is checked before it is followed.
#pragma once

#include <cstdint>
#include <cstdio>

struct image_extent;
struct plmr;
struct wtagger;

// Size of the image; 0 after a part's error (a part without an image).
uint64_t mem_wtagger(const wtagger *t);
// Copies into a zero-filled block of mem_wtagger bytes; the bytes used, 0 after an error.
uint64_t serialize_wtagger(void *block, const wtagger *t);
// Writes the image at the stream's position, stored pointers as file offsets; the bytes
// written, or 0 after an error.
uint64_t serialize_to_file_wtagger(FILE *file, const wtagger *t);
// A header (count copied, owner -1) over the image the extent names, from pool (the heap
// when null), each part relocated by its own relocation. Null after "%s: corrupt image\n"
// or without memory. The image must outlive it; it tags like the tagger it was made from.
wtagger *offset_pointers_wtagger_with_plmr(const void *image, const image_extent *extent, plmr *pool);
wtagger *offset_pointers_wtagger(const void *image, const image_extent *extent);
// Ends a header of offset_pointers_ made with pool (null: the heap) and what relocation made
// for it; the image stays. Null passes.
void rm_offset_wtagger(wtagger *t, plmr *pool);
