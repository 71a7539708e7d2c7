// Memory images of the index: the word table as P.salph and the loaded record with its
// per-term tables, skip table, context offsets, document table, field mapping and
// concordance record as P.sidx, so a query server maps them instead of reading and
// rebuilding its tables. An image is one block: a header, then each present piece at a
// multiple of 8; pointers hold addresses of the block it was built in (own address stored
// in the header), or file offsets (own address 0) when written straight to a file.
// Relocation adds the difference; every stored pointer is checked against the mapping.
// Word table, tokenizer, postings and contexts are not part of the index image: the level-2
// loader sets them (P.salph through the loader, P.tkzo, P.toc, P.ctx, P.ccd).
#pragma once

#include <cstdint>
#include <cstdio>

struct field_mapping;
struct image_extent;
struct plmr;
struct rux;
struct rux_alph;
struct rux_concordance;
struct rux_docs;
struct rux_loader;

// Bytes of the index image header; the own address is its word at 96.
constexpr uint64_t RUX_IMAGE_HEADER = 400;
constexpr uint64_t RUX_IMAGE_SELF_AT = 96;

// Image files. The mapping of path (at least min_length bytes), or null after "%s: cannot
// open file\n" or "mmap() load error\n". Closing a written image: 1, or 0 after
// "%s: write error\n" when a write (written 0) or the close failed.
void *map_image_file_rux(const char *path, uint64_t *length, uint64_t min_length);
int close_image_file_rux(FILE *file, int written, const char *path);

// ---------------------------------------------------------------- inner records
// Each: the image size, the image built in a zeroed block (bytes used), appended at a
// stream's 8-aligned position with file offsets (bytes written, 0 on a write error), and
// a read-only header rebuilt over an image lying in extent, from region (the heap when
// null): its arrays stay in the image; null when no memory or after "%s: corrupt image\n"
// (a pointer outside the image, or counts and offsets the accessors could not follow).
uint64_t mem_rux_docs(const rux_docs *table);
uint64_t serialize_rux_docs(void *block, const rux_docs *table);
uint64_t serialize_to_file_rux_docs(FILE *file, const rux_docs *table);
rux_docs *offset_pointers_rux_docs_with_plmr(const rux_docs *image, const image_extent *extent, plmr *region);

// Writing freezes both name tables.
uint64_t mem_field_mapping(const field_mapping *mapping);
uint64_t serialize_field_mapping(void *block, const field_mapping *mapping);
uint64_t serialize_to_file_field_mapping(FILE *file, const field_mapping *mapping);
field_mapping *offset_pointers_field_mapping_with_plmr(const field_mapping *image, const image_extent *extent,
                                                       plmr *region);

// The mapping and stream of P.ccd are not kept: the rebuilt header has neither.
uint64_t mem_rux_concordance(const rux_concordance *ccd);
uint64_t serialize_rux_concordance(void *block, const rux_concordance *ccd);
uint64_t serialize_to_file_rux_concordance(FILE *file, const rux_concordance *ccd);
rux_concordance *offset_pointers_rux_concordance_with_plmr(const rux_concordance *image, const image_extent *extent,
                                                           plmr *region);

// ---------------------------------------------------------------- word table (P.salph)
// Only a frozen table without parent has an image: the writers refuse others after
// "word table image needs a frozen table without parent\n" (0 bytes; create_ forms 0).
uint64_t mem_rux_alph(const rux_alph *table);
uint64_t serialize_rux_alph(void *block, const rux_alph *table);
uint64_t serialize_to_file_rux_alph(FILE *file, const rux_alph *table);
// Header rebuilt over the image (owner -1, no word hash, no parent), from region or the heap.
rux_alph *offset_pointers_rux_alph_with_plmr(const rux_alph *image, const image_extent *extent, plmr *region);
// The same over length bytes at image: delta from the stored own address.
rux_alph *deserialize_rux_alph(const void *image, uint64_t length, plmr *region);
// Files: 1, or 0 after "%s: cannot open file for writing\n" or a write error; size gets
// the image size.
int write_mmapfile_rux_alph(const rux_alph *table, FILE *file, uint64_t *size);
int create_mmapfile_rux_alph(const rux_alph *table, const char *path, uint64_t *size);
int create_mmapfile_direct_rux_alph(const rux_alph *table, const char *path);
// Reads P.alph, freezes it and writes P.salph; the image size, or 0 when P.alph cannot be
// read or the image not written.
uint64_t convert_to_mmapfile_rux_alph(const char *prefix);
// Maps path read-only and shared; the rebuilt header (use count 1) from region, its mapping
// recorded. Null after "%s: cannot open file\n", "mmap() load error\n" or the corruption
// error. The form without region makes a pool of its own, freed with the mapping.
rux_alph *get_mmap_rux_alph_with_plmr(const char *path, plmr *region);
rux_alph *get_mmap_rux_alph(const char *path);
// Unmaps (raising "Not a valid mmap()'ed object\n" when that fails) and frees the image
// pool; rm_rux_alph does the same at the last use.
void free_mmap_rux_alph(rux_alph *table);
// A new owner-only System V segment of the image size under key holding the image; 1, or
// 0 after the segment error (size gets the image size). The segment stays after the call.
int share_mem_rux_alph(const rux_alph *table, int key, uint64_t *size);
// The segment of key (of this user, at least size bytes) attached read-only and relocated
// with a new pool; null when there is none or it does not hold an image.
rux_alph *get_shmem_rux_alph(int key, uint64_t size);

// ---------------------------------------------------------------- index (P.sidx)
// Header layout (400 bytes, little-endian; other bytes zero):
//   96 own address | 104, 112, 120 mapping, length, pool (0 in the image)
//   128 int32 context level | 144 uint32 T
//   152 T x 4 last document | 160 T x 4 document frequency | 168 T x 8 posting offset
//   176 T x 4 first skip | 184 S x 8 skip table | 192 uint32 S | 196 uint32 skip interval
//   200 uint32 D, documents of the first-context table
//   216 D x 8 first context per document | 224 K x 8 context offsets | 232 uint64 K
//   272 document-table image | 280 field-mapping image
//   344 int32 concordance flag | 352 concordance image
//   376, 384, 392 phrase recognisers and server lock: 0
// A record without document table, field mapping, or with a concordance flag but no
// concordance has no image: the writers refuse it after "can't write an incomplete index\n".
uint64_t mem_rux(const rux *index);
uint64_t serialize_rux(void *block, const rux *index);
uint64_t serialize_to_file_rux(FILE *file, const rux *index);
// A new record over the image in extent (count 0, kind local, level 2, its tables in the
// image, its headers and the record from region or the heap), with no prefix, word table,
// tokenizer, postings or contexts. Null when no memory or after the corruption error.
rux *offset_pointers_rux_with_plmr(const void *image, const image_extent *extent, plmr *region);
rux *deserialize_rux(const void *image, uint64_t length, plmr *region);
int write_mmapfile_rux(const rux *index, FILE *file, uint64_t *size);
int create_mmapfile_rux(const rux *index, const char *path, uint64_t *size);
int create_mmapfile_direct_rux(const rux *index, const char *path);
// As the word-table forms; the record records its mapping in image and image_length, and
// the pool get_mmap_rux made in image_pool.
rux *get_mmap_rux_with_plmr(const char *path, plmr *region);
rux *get_mmap_rux(const char *path);
void free_mmap_rux(rux *index);
int share_mem_rux(const rux *index, int key, uint64_t *size);
rux *get_shmem_rux(int key, uint64_t size);

// The images of a loaded index under prefix: P.sidx, P.tkzo from its tokenizer, and
// P.salph from its word table (frozen first) when it has one. 1, or 0 after reporting.
int create_mmap_rux(rux *index, const char *prefix);
