// Memory images of the legacy index: the index record, then at multiples of 8 the images of
// its kind, tokenizer, document table and the per-term tables ft, docft, tdpos and lastdoc
// (each only when present). The document table's image is its record, then its info
// offsets, infos, lengths, dates, external ids and their map, types, Boolean strings and
// offsets, term kinds, Boolean runs, disabled flags, file ids, groups and end dates. The word
// table, the lists and the companions are not in an image: the loaders open them beside it.
// An image is tied to this build's record layout; it is this system's own format.
//
// A rebuilt index is read-only: owner -1, its records copied out of the image into a pool,
// their tables used in place. Every stored place is checked against the image's bounds, so
// a cut or forged image is refused at load with "%s: corrupt image\n".
#pragma once

#include <cstdint>
#include <cstdio>

struct qv_index;
struct qv_index_docs;
struct index_type;
struct image_extent;
struct plmr;

// Image bytes, each part raised to 8; 0 when a part has no image.
uint64_t mem_qv_index(const qv_index *index);
uint64_t mem_index_type(const index_type *kind);
uint64_t mem_qv_index_docs(const qv_index_docs *docs);

// Build the image in a zero-filled block of at least mem_ bytes, places as addresses; the
// index records the block's own address as image_base. The bytes used, 0 after a failure.
uint64_t serialize_qv_index(void *block, const qv_index *index);
uint64_t serialize_index_type(void *block, const index_type *kind);
uint64_t serialize_qv_index_docs(void *block, const qv_index_docs *docs);

// Direct form at the stream's position (a stream open for update): places are file
// offsets and image_base is 0. The bytes written, 0 after a failure.
uint64_t serialize_to_file_qv_index(FILE *file, const qv_index *index);
uint64_t serialize_to_file_index_type(FILE *file, const index_type *kind);
uint64_t serialize_to_file_qv_index_docs(FILE *file, const qv_index_docs *docs);

// Builds the image in a fresh block and writes it at the stream's position; the size goes
// through size when given. 1, or 0.
int write_mmapfile_qv_index(const qv_index *index, FILE *file, uint64_t *size);
// Into a file created at path ("wb", resp. "w+b" for the direct form); 1, or 0 after
// "%s: cannot open file for writing\n" or "%s: write error\n" (the partial file removed).
int create_mmapfile_qv_index(const qv_index *index, const char *path, uint64_t *size);
int create_mmapfile_direct_qv_index(const qv_index *index, const char *path);

// Rebuilt records over an image lying in extent: copies with owner -1 from pool (the kind
// and document table) or, for the index without a pool, from a pool of its own recorded in
// image_pool. Null after the corruption error or when no memory, what was made given back.
qv_index *offset_pointers_qv_index_with_plmr(const qv_index *image, const image_extent *extent, plmr *pool);
qv_index *offset_pointers_qv_index(const qv_index *image, const image_extent *extent);
index_type *offset_pointers_index_type_with_plmr(const index_type *image, const image_extent *extent, plmr *pool);
index_type *offset_pointers_index_type(const index_type *image, const image_extent *extent);
qv_index_docs *offset_pointers_qv_index_docs_with_plmr(const qv_index_docs *image, const image_extent *extent,
                                                       plmr *pool);
qv_index_docs *offset_pointers_qv_index_docs(const qv_index_docs *image, const image_extent *extent);

// The image of length bytes at image, relocated by the distance between where it lies and
// its image_base (added when it lies above, taken away when below).
qv_index *deserialize_qv_index(const void *image, uint64_t length, plmr *pool);

// An image file mapped read-only and shared, rebuilt in a new pool of 65536-byte blocks
// that the index owns (image_pool), or in the caller's pool (the index then owns none).
// Null after "%s: cannot open file\n", "mmap() load error\n" or the corruption error.
qv_index *get_mmap_qv_index(const char *path);
qv_index *get_mmap_qv_index_with_plmr(const char *path, plmr *pool);
// Unmaps the image ("Not a valid mmap()'ed object\n" when it is not a mapping) and frees the
// index's own pool, which holds the record: read nothing of it afterwards.
void free_mmap_qv_index(qv_index *index);
// Ends a record from offset_pointers_ or deserialize_: gives back what the tokenizer took
// and the pool of its own. The image stays; a caller's pool stays the caller's.
void rm_offset_qv_index(qv_index *index);

// Shared memory: a new owner-only segment under key holding the image (its size through
// size when given), or null after the segment error. get_shmem_ attaches it read-only and
// rebuilds the index in a pool the index owns (null when there is no such segment);
// free_shmem_ detaches it and frees that pool. The segment stays until its maker removes it.
void *share_mem_qv_index(const qv_index *index, int key, uint64_t *size);
qv_index *get_shmem_qv_index(int key, uint64_t size);
void free_shmem_qv_index(qv_index *index);
