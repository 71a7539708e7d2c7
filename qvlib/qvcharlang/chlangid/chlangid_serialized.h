// chlangid_serialized: memory images of the identification model: the 128-byte record,
// then each present part's image at a multiple of 8 (identifier, tokenizer, UTF-8
// tokenizer, character map, eu_char, control_char, CJK information, tolower_tab). Images
// are built in memory, written to files (whole or straight to the stream), mapped back and
// placed in owner-only shared memory; every stored pointer is checked before it is followed.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvcharlang/chlangid/chlangid.h"

struct plmr;

uint64_t mem_chlangid(const chlangid *model);   // image bytes; 0 without an identifier
uint64_t serialize_chlangid(void *buffer, const chlangid *model);   // into a zeroed buffer; bytes used
// Appends the image at the stream's position, places as file offsets; bytes, 0 on error.
uint64_t serialize_to_file_chlangid(FILE *file, const chlangid *model);

// A new record over the image lying in extent, from pool (a pool of its own, owned by the
// record, when pool is null); owner -1. Null after "%s: corrupt image\n". The image (and
// pool) must outlive the record.
chlangid *offset_pointers_chlangid_with_plmr(const chlangid *image, const image_extent *extent, plmr *pool);
// As above over length bytes at image, relocated from the stored image address to where it
// lies now.
chlangid *deserialize_chlangid(const void *image, uint64_t length, plmr *pool);
// Releases a record from the two above: what relocation made, its own pool, its hold on the
// script tables. A caller's pool stays the caller's.
void rm_offset_chlangid(chlangid *model);

// Image files. Mapped models hold the script tables like every model.
chlangid *get_mmap_chlangid_with_plmr(const char *path, plmr *pool);   // records from pool
chlangid *get_mmap_chlangid(const char *path);                         // a pool of its own
// Unmaps a mapped model and frees its own pool; lets the script tables go. Anything else is
// refused with "Not a valid mmap()'ed object\n".
void free_mmap_chlangid(chlangid *model);
int write_mmapfile_chlangid(const chlangid *model, FILE *file, uint64_t *size);   // 1 or 0
int create_mmapfile_chlangid(const chlangid *model, const char *path, uint64_t *size);   // 1 or 0
// Writes straight to the file; on failure the partial file is removed. 1 or 0.
int create_mmapfile_direct_chlangid(const chlangid *model, const char *path);

// Shared memory: an owner-only segment for key holding the image (size through size_out);
// its address, or null after a raised error.
void *share_mem_chlangid(const chlangid *model, int key, uint64_t *size);
// The model attached from the key's segment, read-only, records from a pool of its own; null
// after a raised error. Release with free_shmem_chlangid.
chlangid *get_shmem_chlangid(int key, uint64_t size);
void free_shmem_chlangid(chlangid *model);
