// mrph_dic_image: memory images of a compiled dictionary: the record as laid out, then each
// present part at a multiple of 8 (alphabets, the template arrays, the weight section, the
// rules and positions). Copies into one block, a direct writer to a stream, and headers
// rebuilt over an image copied elsewhere or mapped; every stored pointer is checked against
// the image before it is followed. A word dictionary nests this image in its own.
#pragma once

#include <cstdint>
#include <cstdio>

struct image_extent;
struct image_nested_ops;
struct mrph_dic;
struct plmr;

// Size of the image; 0 after an alphabet's "Alphabet kind %u has no memory image.".
uint64_t mem_mrph_dic(const mrph_dic *md);
// Copies into a zero-filled block of mem_mrph_dic bytes; the bytes used, 0 after its error.
uint64_t serialize_mrph_dic(void *block, const mrph_dic *md);
// Writes the image at the stream's position, pointers as file offsets; the bytes written, or
// 0 after an error. A dictionary with an alphabet is refused before any byte is written
// (the alphabet's file-image writer raises "NOT IMPLEMENTED"), so the stream is unchanged.
uint64_t serialize_to_file_mrph_dic(FILE *file, const mrph_dic *md);
// Opens path "w+b" and writes the image directly; 1, or 0 after
// "%s: cannot open file for writing\n" or the writer's error, the partial file removed.
int create_mmapfile_direct_mrph_dic(const mrph_dic *md, const char *path);

// A header (owner -1) over the image whose bytes the extent names, from region (the heap when
// null); alphabets and the bit vector relocated through their own operations, arrays left in
// the image. Null after "%s: corrupt image\n" or without memory. The image must outlive it.
mrph_dic *offset_pointers_mrph_dic_with_plmr(const mrph_dic *image, const image_extent *extent, plmr *region);
mrph_dic *offset_pointers_mrph_dic(const mrph_dic *image, const image_extent *extent);
// Releases a header of offset_pointers_ made with region (null: the heap) and what
// relocation made for it; the image's arrays and what lies in the region stay.
void rm_offset_mrph_dic(mrph_dic *md, plmr *region);
// The image nested in another record's image (image_nested).
extern const image_nested_ops mrph_dic_nested_image_ops;
