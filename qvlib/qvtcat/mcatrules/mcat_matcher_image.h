// Memory images of the matchers a rule set holds: the numeric matcher (its three per-entry
// tables), the concept matcher (tokenizer, extractor, name sets, its table of categorisers as
// the table record and one zero slot per entry, and name table) and the term
// matcher (tokenizer, classifier and phrase matchers, concept and numeric matchers, in the
// order of its fields). Each image is the record followed by its parts at multiples of 8; a
// tokenizer shared by several holders is copied once per holder. Relocation gives new
// headers (owner -1) from the region, or the heap without one, over parts used in place.
#pragma once

#include <cstdint>
#include <cstdio>

struct image_extent;
struct plmr;
struct mcat_concept_matcher;
struct mcat_matcher;
struct mcat_numeric_matcher;

// Image bytes; 0 when a part has no image (its own error raised).
uint64_t mem_mcat_numeric_matcher(const mcat_numeric_matcher *matcher);
uint64_t mem_mcat_concept_matcher(const mcat_concept_matcher *matcher);
uint64_t mem_mcat_matcher(const mcat_matcher *matcher);
// The image in a zeroed block of at least mem_ bytes, places as addresses; bytes used, 0 on failure.
uint64_t serialize_mcat_numeric_matcher(void *block, const mcat_numeric_matcher *matcher);
uint64_t serialize_mcat_concept_matcher(void *block, const mcat_concept_matcher *matcher);
uint64_t serialize_mcat_matcher(void *block, const mcat_matcher *matcher);
// The image at the stream's position (a multiple of 8), places as file offsets; the bytes
// written, 0 on failure.
uint64_t serialize_to_file_mcat_numeric_matcher(FILE *file, const mcat_numeric_matcher *matcher);
uint64_t serialize_to_file_mcat_concept_matcher(FILE *file, const mcat_concept_matcher *matcher);
uint64_t serialize_to_file_mcat_matcher(FILE *file, const mcat_matcher *matcher);

// Relocation of an image lying in the extent: a new header with owner -1, every stored
// place checked first. Null after "%s: corrupt image\n", a part's refusal or when no
// memory, what was made given back. A relocated concept matcher's extractor is read back
// from its stored record and belongs to the header; its categoriser table is made anew,
// empty with as many slots (from the region, or the heap without one).
mcat_numeric_matcher *offset_pointers_mcat_numeric_matcher_with_plmr(const mcat_numeric_matcher *image,
                                                                     const image_extent *extent, plmr *region);
mcat_numeric_matcher *offset_pointers_mcat_numeric_matcher(const mcat_numeric_matcher *image,
                                                           const image_extent *extent);
mcat_concept_matcher *offset_pointers_mcat_concept_matcher_with_plmr(const mcat_concept_matcher *image,
                                                                     const image_extent *extent, plmr *region);
mcat_concept_matcher *offset_pointers_mcat_concept_matcher(const mcat_concept_matcher *image,
                                                           const image_extent *extent);
mcat_matcher *offset_pointers_mcat_matcher_with_plmr(const mcat_matcher *image, const image_extent *extent,
                                                     plmr *region);
mcat_matcher *offset_pointers_mcat_matcher(const mcat_matcher *image, const image_extent *extent);

// Give back what relocation took outside the region (rebuilt shells of the parts, the
// extractor, heap tables); the headers themselves stay where relocation put them. Null passes.
void rm_offset_mcat_concept_matcher(mcat_concept_matcher *matcher);
void rm_offset_mcat_matcher(mcat_matcher *matcher);
