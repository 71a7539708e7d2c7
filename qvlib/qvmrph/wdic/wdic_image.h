// wdic_image: memory images of a word dictionary: the 48-byte record, then the images of its
// set parts (mrph_dic, words, tokenizer, morpho_dic, mdic), each at a multiple of 8. Copies
// into one block, a direct writer to a stream, and headers rebuilt over an image copied
// elsewhere or mapped; every stored pointer is checked against the image before it is followed.
#pragma once

#include <cstdint>
#include <cstdio>

struct image_extent;
struct plmr;
struct wdic;

// Size of the image; 0 after a part's error (a part without an image).
uint64_t mem_wdic(const wdic *w);
// Copies into a zero-filled block of mem_wdic bytes; the bytes used, 0 after an error.
uint64_t serialize_wdic(void *block, const wdic *w);
// Writes the image at the stream's position, stored pointers as file offsets; the bytes
// written, or 0 after an error (a part whose file writer is missing: nothing usable written).
uint64_t serialize_to_file_wdic(FILE *file, const wdic *w);
// Opens path "w+b" and writes the image directly; 1, or 0 after
// "%s: cannot open file for writing\n" or the writer's error, the partial file removed.
int create_mmapfile_direct_wdic(const wdic *w, const char *path);

// A header (count copied, owner -1) over the image the extent names, from region (the heap
// when null); each part relocated by its own relocation. Null after "%s: corrupt image\n" or
// without memory. The image must outlive it.
wdic *offset_pointers_wdic_with_plmr(const wdic *image, const image_extent *extent, plmr *region);
wdic *offset_pointers_wdic(const wdic *image, const image_extent *extent);
// Releases a header of offset_pointers_ made with region (null: the heap) and what relocation
// made for it; the image itself and what lies in the region stay.
void rm_offset_wdic(wdic *w, plmr *region);
