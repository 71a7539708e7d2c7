// Memory images of dictionary spellers (".srs" files): the 144-byte record, then its thread
// speller and its lists; and of their 24-byte contexts.
#pragma once

#include <cstdint>
#include <cstdio>

struct image_extent;
struct image_nested_ops;
struct plmr;
struct rspeller;
struct rspeller_context;

// Dictionary speller.
uint64_t mem_rspeller(const rspeller *x);                          // image bytes; 0 when a part has no image
uint64_t serialize_rspeller(void *buffer, const rspeller *x);      // zeroed buffer of mem_rspeller bytes; bytes used
uint64_t serialize_to_file_rspeller(FILE *file, const rspeller *x);   // places as file positions; 0 on failure
// A new record (from region, else the heap; owner -1) over the parts rebuilt from the image,
// every stored place checked against the extent; null after "%s: corrupt image\n" or without memory.
rspeller *offset_pointers_rspeller_with_plmr(const rspeller *image, const image_extent *extent, plmr *region);
rspeller *offset_pointers_rspeller(const rspeller *image, const image_extent *extent);
// What relocation made for a rebuilt record (owner -1), and the lists a configuration line
// set after it: its parts' heap pieces and, when it was rebuilt without a region, its
// records; the image's bytes and a region stay.
void rm_offset_rspeller(rspeller *x);
extern const image_nested_ops rspeller_nested_image_ops;

// Dictionary-speller context: its 24 bytes, no parts. A rebuilt one (owner -1) goes back
// with rm_offset_rspeller_context (nothing when it came from a region).
uint64_t mem_rspeller_context(const rspeller_context *x);                          // image bytes; 0 when a part has no image
uint64_t serialize_rspeller_context(void *buffer, const rspeller_context *x);      // zeroed buffer of mem_rspeller_context bytes; bytes used
uint64_t serialize_to_file_rspeller_context(FILE *file, const rspeller_context *x);   // places as file positions; 0 on failure
// A new record (from region, else the heap; owner -1) over the parts rebuilt from the image,
// every stored place checked against the extent; null after "%s: corrupt image\n" or without memory.
rspeller_context *offset_pointers_rspeller_context_with_plmr(const rspeller_context *image, const image_extent *extent, plmr *region);
rspeller_context *offset_pointers_rspeller_context(const rspeller_context *image, const image_extent *extent);
void rm_offset_rspeller_context(rspeller_context *x);
extern const image_nested_ops rspeller_context_nested_image_ops;

// A dictionary speller as a top-level image: files, mappings and shared memory. Messages: "%s: cannot open
// file for writing\n", "%s: cannot open file\n", "mmap() load error\n", "Not a valid mmap()'ed
// object\n", "%s: corrupt image\n".
int create_mmapfile_rspeller(const rspeller *x, const char *path, uint64_t *size);   // 1 or 0; size may be null
int write_mmapfile_rspeller(const rspeller *x, FILE *file, uint64_t *size);          // 1 or 0
int create_mmapfile_direct_rspeller(const rspeller *x, const char *path);            // 1 or 0
rspeller *get_mmap_rspeller(const char *path);                            // with a region of its own
rspeller *get_mmap_rspeller_with_plmr(const char *path, plmr *region);
// The record rebuilt from an image of length bytes lying at image (made at any address).
rspeller *deserialize_rspeller(const void *image, uint64_t length, plmr *region);
void free_mmap_rspeller(rspeller *x);
// A new owner-only segment for the key holding the image; its address, or null.
void *share_mem_rspeller(const rspeller *x, int key, uint64_t *size);
// The key's segment, checked and attached read-only, rebuilt with a region of its own; null
// when it cannot be attached. Release with free_shmem_rspeller.
rspeller *get_shmem_rspeller(int key, uint64_t size);
void free_shmem_rspeller(rspeller *x);
