// Memory images of the Japanese code maps: a jp_maptb (or a to_uni) and its tables laid in
// one block, copied elsewhere, mapped read-only from a file or attached from shared memory.
// An image holds the 256 row places of a table and only the rows that hold a value; every
// stored pointer is checked against the image before it is followed.
#pragma once

#include <cstdint>
#include <cstdio>

#include "zade/japanese_encoding/j_encoding.h"

struct image_extent;
struct plmr;

// Sizes in bytes, each piece raised to a multiple of 8: a table 2048 + 512 per row holding a
// value; a jp_maptb 56 + its tables; a to_uni 24 + its tables. 0 for null.
uint64_t mem_maptable(const maptable table);
uint64_t mem_jp_maptb(const jp_maptb *table);
uint64_t mem_to_uni(const to_uni *maps);

// Into a zeroed buffer at least the size long, pointers absolute (the record's own-address word
// the buffer's address): the bytes used.
uint64_t serialize_maptable(void *buffer, const maptable table);
uint64_t serialize_jp_maptb(void *buffer, const jp_maptb *table);
uint64_t serialize_to_uni(void *buffer, const to_uni *maps);
// At the stream's position, pointers as file offsets from it (own-address word 0): the bytes
// written, or 0 on a write error.
uint64_t serialize_to_file_maptable(FILE *file, const maptable table);
uint64_t serialize_to_file_jp_maptb(FILE *file, const jp_maptb *table);
uint64_t serialize_to_file_to_uni(FILE *file, const to_uni *maps);

// Relocation over the image the extent names: new pointer arrays and records (owner -1) from
// region, or the heap when it is null; the rows stay in the image, absent rows name a shared
// zero row. Null after "%s: corrupt image\n" or without memory.
maptable offset_pointers_maptable_with_plmr(const uint16_t *const *image, const image_extent *extent, plmr *region);
jp_maptb *offset_pointers_jp_maptb_with_plmr(const jp_maptb *image, const image_extent *extent, plmr *region);
to_uni *offset_pointers_to_uni_with_plmr(const to_uni *image, const image_extent *extent, plmr *region);
maptable offset_pointers_maptable(const uint16_t *const *image, const image_extent *extent);
jp_maptb *offset_pointers_jp_maptb(const jp_maptb *image, const image_extent *extent);
to_uni *offset_pointers_to_uni(const to_uni *image, const image_extent *extent);
void rm_offset_to_uni(to_uni *maps);   // frees a heap-relocated to_uni and its pointer arrays (not the rows)
// The record over length bytes at address, an image built where its own-address word says.
jp_maptb *deserialize_jp_maptb(const void *address, uint64_t length, plmr *region);

// Image files. 1, or 0 after "%s: cannot open file for writing\n" or a write error; size,
// when given, gets the image size. The direct form writes without a block of the image's size.
int create_mmapfile_jp_maptb(const jp_maptb *table, const char *path, uint64_t *size);
int write_mmapfile_jp_maptb(const jp_maptb *table, FILE *file, uint64_t *size);
int create_mmapfile_direct_jp_maptb(const jp_maptb *table, const char *path);
// The file mapped read-only with the record relocated; null after "%s: cannot open file\n",
// "mmap() load error\n" or the corruption error. The plmr form takes records from region.
jp_maptb *get_mmap_jp_maptb_with_plmr(const char *path, plmr *region);
jp_maptb *get_mmap_jp_maptb(const char *path);   // with a region of its own
// Unmaps ("Not a valid mmap()'ed object\n" when that fails) and frees the record's region.
void free_mmap_jp_maptb(jp_maptb *table);

// Shared memory: an owner-only segment under key holding the image; its address (size in
// *size), or null after the segment error. get_shmem_jp_maptb attaches it read-only and
// relocates into a region of its own: null when it cannot be attached or is corrupt.
void *share_mem_jp_maptb(const jp_maptb *table, int key, uint64_t *size);
jp_maptb *get_shmem_jp_maptb(int key, uint64_t size);
void free_shmem_jp_maptb(jp_maptb *table);   // detaches and frees the region (the record with it)
