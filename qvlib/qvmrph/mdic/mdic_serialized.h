// mdic_serialized: memory images of a plain morphological dictionary and of its code table:
// sizes, copies into one block, direct writers to a stream, and headers rebuilt over an
// image copied elsewhere, mapped read-only from a file or attached from shared memory. Every
// stored pointer is checked against the image before it is followed. Per-language
// dictionaries have no image.
#pragma once

#include <cstdint>
#include <cstdio>

struct fso;
struct image_extent;
struct mdic;
struct morpho_dic;
struct plmr;

// Sizes. 0 after an error: a per-language record, or an automaton without an image
// ("The fso representation %u has no memory image\n").
uint64_t mem_morpho_dic(const morpho_dic *m);
uint64_t mem_mdic(const mdic *md);

// Copies into a zero-filled block of the size above; the bytes used, 0 after the errors above.
// image_self of the copy is the block's address.
uint64_t serialize_morpho_dic(void *block, const morpho_dic *m);
uint64_t serialize_mdic(void *block, const mdic *md);
// Writes the image at the stream's position, stored pointers as file offsets and image_self 0;
// the bytes written, 0 after an error (nothing usable written).
uint64_t serialize_to_file_morpho_dic(FILE *file, const morpho_dic *m);
uint64_t serialize_to_file_mdic(FILE *file, const mdic *md);

// Image files. 1, or 0 after "%s: cannot open file for writing\n" or an error of the image;
// a failed file is removed. size, when given, gets the image size.
int write_mmapfile_mdic(const mdic *md, FILE *file, uint64_t *size);   // built in memory, then written
int create_mmapfile_mdic(const mdic *md, const char *path, uint64_t *size);
int create_mmapfile_direct_mdic(const mdic *md, const char *path);    // no block of the image's size

// Rebuilt headers (owner -1) over the image whose bytes the extent names, from region, or the
// heap when it is null; null after "%s: corrupt image\n" or without memory. The image must
// outlive the header.
morpho_dic *offset_pointers_morpho_dic_with_plmr(const morpho_dic *image, const image_extent *extent, plmr *region);
mdic *offset_pointers_mdic_with_plmr(const mdic *image, const image_extent *extent, plmr *region);
// The same with every record from the heap.
morpho_dic *offset_pointers_morpho_dic(const morpho_dic *image, const image_extent *extent);
mdic *offset_pointers_mdic(const mdic *image, const image_extent *extent);
// The header over an image of length bytes at address, built where its image_self says.
mdic *deserialize_mdic(const void *address, uint64_t length, plmr *region);
// Releases a header rebuilt with the given region (null: the heap); what lies in the region
// stays for the region's owner to free.
void rm_offset_mdic(mdic *md, plmr *region);
// An automaton rebuilt with the region: from the heap (null region) it is released whole;
// from a region only its alphabet shells, which live on the heap. Nothing for null.
void release_relocated_fso(fso *f, plmr *region);

// Mapped files: the header over the file mapped read-only, which stays mapped until
// free_mmap_mdic. Null after "%s: cannot open file\n", "mmap() load error\n" or the
// corruption error.
mdic *get_mmap_mdic_with_plmr(const char *path, plmr *region);   // headers from region
mdic *get_mmap_mdic(const char *path);                            // with a region of its own
// Unmaps (raising "Not a valid mmap()'ed object\n" when that fails) and frees the header of
// get_mmap_mdic with its own region.
void free_mmap_mdic(mdic *md);
// The same for a header of get_mmap_mdic_with_plmr made with region (null: the heap); what
// lies in the region stays for its owner.
void free_mmap_mdic_with_plmr(mdic *md, plmr *region);

// Shared memory: an owner-only segment of the image's size under key, filled; its address
// (size in *size), or null (nothing made) after the creation error or an image error.
void *share_mem_mdic(const mdic *md, int key, uint64_t *size);
// The segment of key attached read-only and the header rebuilt in a region of its own; null
// after the attach or the corruption error.
mdic *get_shmem_mdic(int key, uint64_t size);
// A client's view released: headers freed by their region, the segment detached.
void rm_client_shmem_mdic(mdic *md);
