// Memory images of thread spellers: the record, then its speller, white-space speller,
// accepted words, predefined corrections and thesaurus misuse check.
#pragma once

#include <cstdint>
#include <cstdio>

struct image_extent;
struct image_nested_ops;
struct plmr;
struct thread_speller;

// Thread speller.
uint64_t mem_thread_speller(const thread_speller *x);                          // image bytes; 0 when a part has no image
uint64_t serialize_thread_speller(void *buffer, const thread_speller *x);      // zeroed buffer of mem_thread_speller bytes; bytes used
uint64_t serialize_to_file_thread_speller(FILE *file, const thread_speller *x);   // places as file positions; 0 on failure
// A new record (from region, else the heap; owner -1) over the parts rebuilt from the image,
// every stored place checked against the extent; null after "%s: corrupt image\n" or without memory.
thread_speller *offset_pointers_thread_speller_with_plmr(const thread_speller *image, const image_extent *extent, plmr *region);
thread_speller *offset_pointers_thread_speller(const thread_speller *image, const image_extent *extent);
// What relocation made for a rebuilt record (owner -1): its parts' heap pieces and, when
// it was rebuilt without a region, its records; the image's bytes and a region stay.
void rm_offset_thread_speller(thread_speller *ts);
extern const image_nested_ops thread_speller_nested_image_ops;

// A thread speller as a top-level image: files, mappings and shared memory. Messages: "%s: cannot open
// file for writing\n", "%s: cannot open file\n", "mmap() load error\n", "Not a valid mmap()'ed
// object\n", "%s: corrupt image\n".
int create_mmapfile_thread_speller(const thread_speller *x, const char *path, uint64_t *size);   // 1 or 0; size may be null
int write_mmapfile_thread_speller(const thread_speller *x, FILE *file, uint64_t *size);          // 1 or 0
int create_mmapfile_direct_thread_speller(const thread_speller *x, const char *path);            // 1 or 0
thread_speller *get_mmap_thread_speller(const char *path);                            // with a region of its own
thread_speller *get_mmap_thread_speller_with_plmr(const char *path, plmr *region);
// The record rebuilt from an image of length bytes lying at image (made at any address).
thread_speller *deserialize_thread_speller(const void *image, uint64_t length, plmr *region);
void free_mmap_thread_speller(thread_speller *x);
// A new owner-only segment for the key holding the image; its address, or null.
void *share_mem_thread_speller(const thread_speller *x, int key, uint64_t *size);
// The key's segment, checked and attached read-only, rebuilt with a region of its own; null
// when it cannot be attached. Release with free_shmem_thread_speller.
thread_speller *get_shmem_thread_speller(int key, uint64_t size);
void free_shmem_thread_speller(thread_speller *x);
