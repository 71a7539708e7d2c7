// Memory images of query spellers (".sqs" files) and their contexts. The case mapping is
// not carried: a rebuilt query speller has none (query spelling does not use it; a
// CASE_MAPPING line after the BINDATA line still adds one). A rebuilt query speller takes
// no more keys.
#pragma once

#include <cstdint>
#include <cstdio>

struct image_extent;
struct image_nested_ops;
struct plmr;
struct query_speller;
struct query_speller_context;

// Query speller.
uint64_t mem_query_speller(const query_speller *x);                          // image bytes; 0 when a part has no image
uint64_t serialize_query_speller(void *buffer, const query_speller *x);      // zeroed buffer of mem_query_speller bytes; bytes used
uint64_t serialize_to_file_query_speller(FILE *file, const query_speller *x);   // places as file positions; 0 on failure
// A new record (from region, else the heap; owner -1) over the parts rebuilt from the image,
// every stored place checked against the extent; null after "%s: corrupt image\n" or without memory.
query_speller *offset_pointers_query_speller_with_plmr(const query_speller *image, const image_extent *extent, plmr *region);
query_speller *offset_pointers_query_speller(const query_speller *image, const image_extent *extent);
// What relocation made for a rebuilt record (owner -1), and what a configuration added to
// it: its parts' heap pieces and, when it was rebuilt without a region, its records; the
// image's bytes and a region stay.
void rm_offset_query_speller(query_speller *x);
extern const image_nested_ops query_speller_nested_image_ops;

// Query speller context.
uint64_t mem_query_speller_context(const query_speller_context *x);                          // image bytes; 0 when a part has no image
uint64_t serialize_query_speller_context(void *buffer, const query_speller_context *x);      // zeroed buffer of mem_query_speller_context bytes; bytes used
uint64_t serialize_to_file_query_speller_context(FILE *file, const query_speller_context *x);   // places as file positions; 0 on failure
// A new record (from region, else the heap; owner -1) over the parts rebuilt from the image,
// every stored place checked against the extent; null after "%s: corrupt image\n" or without memory.
query_speller_context *offset_pointers_query_speller_context_with_plmr(const query_speller_context *image, const image_extent *extent, plmr *region);
query_speller_context *offset_pointers_query_speller_context(const query_speller_context *image, const image_extent *extent);
// What relocation made for a rebuilt context, as above. A rebuilt context is only copied
// from (create_default_context_query_speller), never spelled with.
void rm_offset_query_speller_context(query_speller_context *x);
extern const image_nested_ops query_speller_context_nested_image_ops;

// A query speller as a top-level image: files, mappings and shared memory. Messages: "%s: cannot open
// file for writing\n", "%s: cannot open file\n", "mmap() load error\n", "Not a valid mmap()'ed
// object\n", "%s: corrupt image\n".
int create_mmapfile_query_speller(const query_speller *x, const char *path, uint64_t *size);   // 1 or 0; size may be null
int write_mmapfile_query_speller(const query_speller *x, FILE *file, uint64_t *size);          // 1 or 0
int create_mmapfile_direct_query_speller(const query_speller *x, const char *path);            // 1 or 0
query_speller *get_mmap_query_speller(const char *path);                            // with a region of its own
query_speller *get_mmap_query_speller_with_plmr(const char *path, plmr *region);
// The record rebuilt from an image of length bytes lying at image (made at any address).
query_speller *deserialize_query_speller(const void *image, uint64_t length, plmr *region);
void free_mmap_query_speller(query_speller *x);
// A new owner-only segment for the key holding the image; its address, or null.
void *share_mem_query_speller(const query_speller *x, int key, uint64_t *size);
// The key's segment, checked and attached read-only, rebuilt with a region of its own; null
// when it cannot be attached. Release with free_shmem_query_speller.
query_speller *get_shmem_query_speller(int key, uint64_t size);
void free_shmem_query_speller(query_speller *x);
