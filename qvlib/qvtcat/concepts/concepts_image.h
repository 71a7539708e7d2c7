// Memory images of the concept extractor: the record, then at multiples of 8 the image of
// each present part (tagger, names, name tables, name-to-id table, children rows, relation
// arguments, pattern data, the two categorisers, the ten metadata columns, the synonym
// matcher, then the relation and level tables). Written to a file and mapped read-only, or
// placed in a shared-memory segment, an image is rebuilt without parsing: only headers are
// made, in one region; the data is used in place. The saved extraction options are never
// part of an image. No peer library reads or writes this image: it is this system's own.
#pragma once

#include <cstdint>
#include <cstdio>

struct concepts;
struct image_extent;
struct plmr;

// Image bytes: the record raised to 8 plus each present part's image; 0 after a part's error.
uint64_t mem_concepts(const concepts *extractor);
// Builds the image in a zero-filled block of at least mem_concepts bytes, places as
// addresses and the block's address as the image address; the bytes used, 0 after an error.
uint64_t serialize_concepts(void *block, const concepts *extractor);
// Writes the image at the stream's position (a stream open for update), places as file
// offsets and image address 0; the bytes written, 0 after an error.
uint64_t serialize_to_file_concepts(FILE *file, const concepts *extractor);
// Builds the image in memory and writes it at the stream's position; the size goes through
// size when given. 1, or 0.
int write_mmapfile_concepts(const concepts *extractor, FILE *file, uint64_t *size);
// Open path ("wb", resp. "w+b" for the direct writer) and write the image; 1, or 0 after
// "%s: cannot open file for writing\n" or "%s: write error\n" (the partial file removed).
int create_mmapfile_concepts(const concepts *extractor, const char *path, uint64_t *size);
int create_mmapfile_direct_concepts(const concepts *extractor, const char *path);

// Rebuilt extractors: owner -1, a fresh serial, headers from region (without one, from a
// region of their own kept in image_region), the parts used in place inside the extent.
// Every stored place is checked; null after "%s: corrupt image\n", a part's refusal or
// when no memory, what was made given back.
concepts *offset_pointers_concepts_with_plmr(const concepts *image, const image_extent *extent, plmr *region);
concepts *offset_pointers_concepts(const concepts *image, const image_extent *extent);
// The image of length bytes at image, relocated by the distance between where it lies and
// the address it stores.
concepts *deserialize_concepts(const void *image, uint64_t length, plmr *region);
// Ends an extractor from offset_pointers_ or deserialize_: gives back what its parts took
// outside the region and the region it made. A caller's region stays the caller's; the
// image stays. Null passes.
void rm_offset_concepts(concepts *extractor);

// A file image mapped read-only and shared, rebuilt in region (the caller's) or in a region
// of its own. Null after "%s: cannot open file\n", "mmap() load error\n" or the corruption
// error. Release with free_mmap_concepts ("Not a valid mmap()'ed object\n" when the mapping
// is not one), never rm_concepts.
concepts *get_mmap_concepts_with_plmr(const char *path, plmr *region);
concepts *get_mmap_concepts(const char *path);
void free_mmap_concepts(concepts *extractor);

// Shared memory: a new owner-only segment for key holding the image (its size through size
// when given), or null after the segment error. get_shmem_ attaches it read-only and rebuilds
// the extractor in a region of its own; free_shmem_ detaches it and frees that region. The
// segment itself stays until its maker removes it (qv_remove_shmem).
void *share_mem_concepts(const concepts *extractor, int key, uint64_t *size);
concepts *get_shmem_concepts(int key, uint64_t size);
void free_shmem_concepts(concepts *extractor);
