// Memory image of the field manager: the record, then at multiples of 8 and when present
// the name offsets and flags of every field slot, the names, the longest-match table, the
// default field names, the ignored field names and the name index, so that a relocated
// manager looks field names up as the loaded one does.
#pragma once

#include <cstdint>
#include <cstdio>

struct image_extent;
struct mcat_field_manager;
struct plmr;

// Image bytes; 0 when a part has no image.
uint64_t mem_mcat_field_manager(const mcat_field_manager *manager);
// The image in a zeroed block of at least mem_ bytes, places as addresses; bytes used, 0 on failure.
uint64_t serialize_mcat_field_manager(void *block, const mcat_field_manager *manager);
// The image at the stream's position (a multiple of 8), places as file offsets; 0 on failure.
uint64_t serialize_to_file_mcat_field_manager(FILE *file, const mcat_field_manager *manager);
// A new header (owner -1) over the image in the extent, its tables used in place and its
// string tables and index rebuilt from region (the heap without one). Null after "%s:
// corrupt image\n" (also for tables that do not agree, as a read record is checked) or when
// no memory.
mcat_field_manager *offset_pointers_mcat_field_manager_with_plmr(const mcat_field_manager *image,
                                                                 const image_extent *extent, plmr *region);
mcat_field_manager *offset_pointers_mcat_field_manager(const mcat_field_manager *image,
                                                       const image_extent *extent);
