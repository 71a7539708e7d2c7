// hntagger_image: memory images of the rule-based tagger. One block holds the tagger record,
// then every record it reaches, each followed by the data it points to at multiples of 8;
// the block is written to a file and mapped read-only, or placed in an owner-only System V
// segment and attached read-only, and used in place: relocation rebuilds only the record
// headers (in a pooled region, owner -1) and checks every stored pointer against the block,
// so a cut or forged image is refused, never followed. Binary files are hntagger_file.h.
#pragma once

#include <cstdint>
#include <cstdio>

struct hntagger;
struct hntagger_concept;
struct hntagger_dic;
struct hntagger_lexical;
struct image_extent;
struct plmr;

// Sizes of the images; 0 for a null record or one with a part that has no image (a
// tokenizer kind without image slots, a UTF-8 character-set tokenizer, ...).
uint64_t mem_hntagger(const hntagger *tagger);
uint64_t mem_hntagger_dic(const hntagger_dic *dic);
uint64_t mem_hntagger_lexical(const hntagger_lexical *lexical);
uint64_t mem_hntagger_concept(const hntagger_concept *concepts);

// The image in a zeroed block of at least mem_ bytes; the bytes used. The tagger's
// image_base becomes the block's address. 0 after "The tagger has no memory image\n".
uint64_t serialize_hntagger(void *block, const hntagger *tagger);
uint64_t serialize_hntagger_dic(void *block, const hntagger_dic *dic);
uint64_t serialize_hntagger_lexical(void *block, const hntagger_lexical *lexical);
uint64_t serialize_hntagger_concept(void *block, const hntagger_concept *concepts);

// The image written at the stream's position (a multiple of 8) of a stream open for
// update, pointers as file offsets and image_base 0; the bytes written, 0 on failure.
uint64_t serialize_to_file_hntagger(FILE *file, const hntagger *tagger);
uint64_t serialize_to_file_hntagger_dic(FILE *file, const hntagger_dic *dic);
uint64_t serialize_to_file_hntagger_lexical(FILE *file, const hntagger_lexical *lexical);
uint64_t serialize_to_file_hntagger_concept(FILE *file, const hntagger_concept *concepts);

// Relocation of an image lying in the extent: a record rebuilt from pool (the tagger form
// makes a pool of its own, kept in image_pool, when none is given), owner -1, arrays used
// in place. Null after "%s: corrupt image\n" or a part's own refusal, or when no memory.
hntagger *offset_pointers_hntagger_with_plmr(const hntagger *image, const image_extent *extent, plmr *pool);
hntagger *offset_pointers_hntagger(const hntagger *image, const image_extent *extent);
hntagger_dic *offset_pointers_hntagger_dic_with_plmr(const hntagger_dic *image, const image_extent *extent,
                                                     plmr *pool);
hntagger_lexical *offset_pointers_hntagger_lexical_with_plmr(const hntagger_lexical *image,
                                                             const image_extent *extent, plmr *pool);
hntagger_concept *offset_pointers_hntagger_concept_with_plmr(const hntagger_concept *image,
                                                             const image_extent *extent, plmr *pool);
// The image of length bytes at image, relocated by the distance between its address and the
// image_base it stores; as offset_pointers_hntagger_with_plmr.
hntagger *deserialize_hntagger(const void *image, uint64_t length, plmr *pool);
// Ends a tagger from deserialize_hntagger or offset_pointers_hntagger[_with_plmr]: releases
// what its parts took outside their pool and frees the pool it made (a caller's pool is left
// to the caller). The image itself stays. Null passes.
void rm_offset_hntagger(hntagger *tagger);

// Image files. create_ forms open path and write; on a failed write the partial file is
// removed. 1, or 0 after "%s: cannot open file for writing\n" or a write error. size, when
// given, gets the image's bytes.
int write_mmapfile_hntagger(const hntagger *tagger, FILE *file, uint64_t *size);
int create_mmapfile_hntagger(const hntagger *tagger, const char *path, uint64_t *size);
int create_mmapfile_direct_hntagger(const hntagger *tagger, const char *path);
// Maps the file read-only and relocates it (image_map and image_length recorded). Null after
// "%s: cannot open file\n", "mmap() load error\n" or "%s: corrupt image\n".
hntagger *get_mmap_hntagger(const char *path);                          // a pool of its own
hntagger *get_mmap_hntagger_with_plmr(const char *path, plmr *pool);   // the caller's pool
// Releases what the parts took outside their pool, unmaps and frees image_pool when present;
// "Not a valid mmap()'ed object\n" for a tagger that is no mapping (nothing is freed then).
void free_mmap_hntagger(hntagger *tagger);

// Shared memory: a new owner-only segment under key holding the image (size gets its
// bytes); null after the segment error or for a tagger without image.
void *share_mem_hntagger(const hntagger *tagger, int key, uint64_t *size);
// The key's segment attached read-only and relocated, headers in a pool of its own; null
// after the segment error or the corruption error. free_shmem_hntagger detaches it.
hntagger *get_shmem_hntagger(int key, uint64_t size);
void free_shmem_hntagger(hntagger *tagger);
