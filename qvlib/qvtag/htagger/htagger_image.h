// htagger_image: memory images of the pattern tagger and of its rule table. One block holds
// the 128-byte tagger record, then the image of every present part at multiples of 8, in
// record order: the wrapped hntagger, or the dictionary, grammar, tokenizer, lexical
// patterns, rules, syntax classes and output tags. The block is written to a file and
// mapped read-only, or placed in an owner-only System V segment and attached read-only,
// and used in place: relocation rebuilds only the record headers (in a pooled region,
// owner -1) and checks every stored pointer against the block, so a cut or forged image is
// refused, never followed. A mapped tagger is released with free_mmap_htagger, never
// rm_htagger. Binary files are htagger_file.h.
#pragma once

#include <cstdint>
#include <cstdio>

struct htag_rules;
struct htagger;
struct image_extent;
struct plmr;

// Sizes of the images; 0 for a null record or one with a part that has no image (a
// tokenizer kind without image slots, a per-language dictionary, ...).
uint64_t mem_htagger(const htagger *tagger);
uint64_t mem_htag_rules(const htag_rules *rules);

// The image in a zeroed block of at least mem_ bytes; the bytes used. The tagger's
// image_base becomes the block's address. 0 after "The tagger has no memory image\n".
uint64_t serialize_htagger(void *block, const htagger *tagger);
uint64_t serialize_htag_rules(void *block, const htag_rules *rules);

// The image written at the stream's position (a multiple of 8) of a stream open for
// update, pointers as file offsets and image_base 0; the bytes written, 0 on failure.
uint64_t serialize_to_file_htagger(FILE *file, const htagger *tagger);
uint64_t serialize_to_file_htag_rules(FILE *file, const htag_rules *rules);

// Relocation of an image lying in the extent: a record rebuilt from pool (the tagger form
// makes a pool of its own, kept in image_pool, when none is given; the rule form takes the
// heap, released with rm_offset_htag_rules), owner -1, arrays used in place. Null after
// "%s: corrupt image\n" or a part's own refusal, or when no memory.
htagger *offset_pointers_htagger_with_plmr(const htagger *image, const image_extent *extent, plmr *pool);
htagger *offset_pointers_htagger(const htagger *image, const image_extent *extent);
htag_rules *offset_pointers_htag_rules_with_plmr(const htag_rules *image, const image_extent *extent, plmr *pool);
htag_rules *offset_pointers_htag_rules(const htag_rules *image, const image_extent *extent);
// Frees a rule table from offset_pointers_htag_rules (the heap form). Null passes.
void rm_offset_htag_rules(htag_rules *rules);
// The image of length bytes at image, relocated by the distance between its address and the
// image_base it stores (direction -1 when it lies below it, else +1); as
// offset_pointers_htagger_with_plmr.
htagger *deserialize_htagger(const void *image, uint64_t length, plmr *pool);
// Ends a tagger from deserialize_htagger or offset_pointers_htagger[_with_plmr]: releases
// what its parts took outside their pool and frees the pool it made; pool is the caller's
// pool given to the relocation (null when none was), left to the caller. The image itself
// stays. Null passes.
void rm_offset_htagger(htagger *tagger, plmr *pool);

// Image files. create_ forms open path and write; on a failed write the partial file is
// removed. 1, or 0 after "%s: cannot open file for writing\n" or a write error. size, when
// given, gets the image's bytes.
int write_mmapfile_htagger(const htagger *tagger, FILE *file, uint64_t *size);
int create_mmapfile_htagger(const htagger *tagger, const char *path, uint64_t *size);
int create_mmapfile_direct_htagger(const htagger *tagger, const char *path);
// Maps the file read-only and relocates it (image_map and image_length recorded). Null after
// "%s: cannot open file\n", "mmap() load error\n" or "%s: corrupt image\n".
htagger *get_mmap_htagger(const char *path);                          // a pool of its own
htagger *get_mmap_htagger_with_plmr(const char *path, plmr *pool);   // the caller's pool
// Unmaps and frees image_pool when present; "Not a valid mmap()'ed object\n" for a tagger
// that is no mapping (nothing is freed then). A tagger mapped with the caller's pool is
// released with the _with_plmr form, given that pool, which stays for the caller to free.
void free_mmap_htagger(htagger *tagger);
void free_mmap_htagger_with_plmr(htagger *tagger, plmr *pool);

// Shared memory: a new owner-only segment under key holding the image (size gets its
// bytes); null after the segment error or for a tagger without image.
void *share_mem_htagger(const htagger *tagger, int key, uint64_t *size);
// The key's segment attached read-only and relocated, headers in a pool of its own; null
// after the segment error or the corruption error. free_shmem_htagger detaches it.
htagger *get_shmem_htagger(int key, uint64_t size);
void free_shmem_htagger(htagger *tagger);
