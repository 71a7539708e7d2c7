// Memory images of the phrase matcher.
#include "qvltk/fpat_serialized.h"

#include "qvltk/fpat.h"

uint64_t mem_fpat(const fpat *) { return 0; }
uint64_t serialize_fpat(void *, const fpat *) { return 0; }
uint64_t serialize_to_file_fpat(FILE *, const fpat *) { return 0; }
int write_mmapfile_fpat(const fpat *, FILE *, uint64_t *) { return 0; }
int create_mmapfile_fpat(const fpat *, const char *, uint64_t *) { return 0; }
int create_mmapfile_direct_fpat(const fpat *, const char *) { return 0; }
fpat *get_mmap_fpat_with_plmr(const char *, plmr *) { return nullptr; }
fpat *get_mmap_fpat(const char *) { return nullptr; }
void free_mmap_fpat(fpat *) {}
fpat *deserialize_fpat(const void *, uint64_t, plmr *) { return nullptr; }
fpat *offset_pointers_fpat_with_plmr(const fpat *, const image_extent *, plmr *) { return nullptr; }
fpat *offset_pointers_fpat(const fpat *, const image_extent *) { return nullptr; }
void *share_mem_fpat(const fpat *, int32_t, uint64_t *) { return nullptr; }
fpat *get_shmem_fpat(int32_t, uint64_t) { return nullptr; }
void free_shmem_fpat(fpat *) {}
