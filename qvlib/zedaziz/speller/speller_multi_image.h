// Memory images of multi-language spellers: the record, then the language identifier, the
// language ids, the primary and the secondary spellers (pointer arrays, then each), the
// reverse map, the tokenizer and the keys.
#pragma once

#include <cstdint>
#include <cstdio>

struct image_extent;
struct image_nested_ops;
struct plmr;
struct multi_speller;

// Multi-language speller.
uint64_t mem_multi_speller(const multi_speller *x);                          // image bytes; 0 when a part has no image
uint64_t serialize_multi_speller(void *buffer, const multi_speller *x);      // zeroed buffer of mem_multi_speller bytes; bytes used
uint64_t serialize_to_file_multi_speller(FILE *file, const multi_speller *x);   // places as file positions; 0 on failure
// A new record (from region, else the heap; owner -1) over the parts rebuilt from the image,
// every stored place checked against the extent; null after "%s: corrupt image\n" or without memory.
multi_speller *offset_pointers_multi_speller_with_plmr(const multi_speller *image, const image_extent *extent, plmr *region);
multi_speller *offset_pointers_multi_speller(const multi_speller *image, const image_extent *extent);
// What relocation made for a rebuilt record (owner -1): its parts' heap pieces and, when
// it was rebuilt without a region, its records; the image's bytes and a region stay.
void rm_offset_multi_speller(multi_speller *ms);
extern const image_nested_ops multi_speller_nested_image_ops;

// A multi-language speller as a top-level image: files, mappings and shared memory. Messages: "%s: cannot open
// file for writing\n", "%s: cannot open file\n", "mmap() load error\n", "Not a valid mmap()'ed
// object\n", "%s: corrupt image\n".
int create_mmapfile_multi_speller(const multi_speller *x, const char *path, uint64_t *size);   // 1 or 0; size may be null
int write_mmapfile_multi_speller(const multi_speller *x, FILE *file, uint64_t *size);          // 1 or 0
int create_mmapfile_direct_multi_speller(const multi_speller *x, const char *path);            // 1 or 0
multi_speller *get_mmap_multi_speller(const char *path);                            // with a region of its own
multi_speller *get_mmap_multi_speller_with_plmr(const char *path, plmr *region);
// The record rebuilt from an image of length bytes lying at image (made at any address).
multi_speller *deserialize_multi_speller(const void *image, uint64_t length, plmr *region);
void free_mmap_multi_speller(multi_speller *x);
// A new owner-only segment for the key holding the image; its address, or null.
void *share_mem_multi_speller(const multi_speller *x, int key, uint64_t *size);
// The key's segment, checked and attached read-only, rebuilt with a region of its own; null
// when it cannot be attached. Release with free_shmem_multi_speller.
multi_speller *get_shmem_multi_speller(int key, uint64_t size);
void free_shmem_multi_speller(multi_speller *x);
