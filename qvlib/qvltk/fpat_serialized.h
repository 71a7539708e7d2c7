// Memory images of the phrase matcher: the record with self set to the block's address,
// then its parts at multiples of 8 (automata, failure table, grammar block, case semantics,
// tokenizer, information table, char_words, members, extra table). An image is mapped
// read-only or attached as a System V segment and relocated: records are rebuilt in a
// pool, arrays used in place. Every stored pointer is checked against the image first, so
// a damaged image is refused rather than followed.
#pragma once

#include <cstdint>
#include <cstdio>

struct fpat;
struct image_extent;
struct plmr;

uint64_t mem_fpat(const fpat *matcher);                      // image bytes; 0 after a part's error
uint64_t serialize_fpat(void *block, const fpat *matcher);   // block of mem_fpat bytes, zero-filled; bytes used
// The image at the stream's position, places as file positions; bytes written, 0 on failure.
uint64_t serialize_to_file_fpat(FILE *file, const fpat *matcher);

// Builds the image in a zeroed heap block and writes it; 1, or 0 on failure.
int write_mmapfile_fpat(const fpat *matcher, FILE *file, uint64_t *size);
// 1, or 0 after "%s: cannot open file for writing\n" or a write error.
int create_mmapfile_fpat(const fpat *matcher, const char *path, uint64_t *size);
int create_mmapfile_direct_fpat(const fpat *matcher, const char *path);

// Maps the file read-only and relocates it; records from pool, or without one from a pool
// of its own (so nothing is left unowned). Null after "%s: cannot open file\n", "mmap()
// load error\n", "%s: corrupt image\n" or a part's own refusal.
fpat *get_mmap_fpat_with_plmr(const char *path, plmr *pool);
fpat *get_mmap_fpat(const char *path);                       // with a pool of its own, freed by free_mmap_fpat
// Ends any relocated matcher: unmaps (when mapped), gives back the shells rebuilt on the
// heap and frees the pool it made. A caller's pool is left to the caller. Null passes.
void free_mmap_fpat(fpat *matcher);

// Relocation of the image of length bytes at image (built at its self address); records
// from pool, or without one from a pool of its own recorded in the matcher. The extent
// forms relocate an image lying in the extent the same way.
fpat *deserialize_fpat(const void *image, uint64_t length, plmr *pool);
fpat *offset_pointers_fpat_with_plmr(const fpat *image, const image_extent *extent, plmr *pool);
fpat *offset_pointers_fpat(const fpat *image, const image_extent *extent);

// System V segments: the image built in a new segment under key (size through size when
// given), and a matcher over an attached one with a pool of its own.
void *share_mem_fpat(const fpat *matcher, int32_t key, uint64_t *size);
fpat *get_shmem_fpat(int32_t key, uint64_t size);
void free_shmem_fpat(fpat *matcher);                         // frees the pool and detaches the segment
