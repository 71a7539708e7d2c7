// Memory image of a compiled rule set: the record, then at multiples of 8 and each only when
// present the field manager's image, the per-slot, per-action-set, per-term and per-rule
// tables, the node-weight and macro tables, the term metadata, the matcher table (one slot
// per field slot, zero for a field without a term matcher) with each term matcher's image,
// the concept matcher, its action tables, the sentence and paragraph tokenizers, the
// weighted-category and synonym matchers, and the term links. Written to a buffer or a
// file in the same layout; a relocated image is an ordinary rule set for matching.
#pragma once

#include <cstdint>
#include <cstdio>

struct image_extent;
struct mcatrules;
struct plmr;

// Image bytes; 0 when a part has no image (its own error raised).
uint64_t mem_mcatrules(const mcatrules *rules);
// The image in a zeroed block of at least mem_ bytes, places as addresses; bytes used, 0 on failure.
uint64_t serialize_mcatrules(void *block, const mcatrules *rules);
// The image at the stream's position (a multiple of 8) of a file open for update (its
// records are mapped back to set their places), places as file offsets; the bytes written,
// 0 on failure.
uint64_t serialize_to_file_mcatrules(FILE *file, const mcatrules *rules);
// The same file form built in memory and written at the stream's position, for any stream
// (one that cannot tell its position is taken to be at 0). 1, or 0 when a part has no
// image, memory ran out or a write failed; size, when given, gets the image bytes.
int write_mmapfile_mcatrules(const mcatrules *rules, FILE *file, uint64_t *size);

// Relocation of an image lying in the extent (mapped read-only is enough): a new header
// with owner -1, so rm_mcatrules leaves it alone, its headers from region (without one,
// from a region of its own kept in image_pool), its tables used in place; the term links
// are rebuilt. Every stored place is checked against the extent, and the tables against
// each other as a read rule set's are. Null after "%s: corrupt image\n", a part's refusal
// or when no memory, what was made given back.
mcatrules *offset_pointers_mcatrules_with_plmr(const mcatrules *image, const image_extent *extent, plmr *region);
mcatrules *offset_pointers_mcatrules(const mcatrules *image, const image_extent *extent);
// Ends a relocated rule set: gives back what its parts took outside the region and the
// region it made (which may hold the record: read nothing of it afterwards). A caller's
// region stays the caller's. Null and a rule set not over an image pass.
void rm_offset_mcatrules(mcatrules *rules);
