// Memory images of the categoriser and of its thesaurus. A categoriser image is its record,
// then at multiples of 8 and each only when present: the category ids, name offsets and
// names, the name index, the rule texts and expansions, the custom expansion flags and
// texts, the rule-to-category table, the rule set, the thesaurus, the case mapping, the
// bias, relevancy and cut-off tables, the punctuation mapping, the description, the term
// normalisation factors, the other metadata (unique ids, comments, related links, authors,
// creation and modification dates, rule statuses), the threshold and suppression flags. The
// integer map is never stored. A thesaurus image is its record, then its phrase matcher and
// its category sets. Relocation rebuilds the records in a region and uses every array in
// place, after checking every stored place against the image.
#pragma once

#include <cstdint>
#include <cstdio>

struct image_extent;
struct mcatobj;
struct mcatobj_thsrs;
struct plmr;

// Image bytes; 0 when a part has no image (its own error raised).
uint64_t mem_mcatobj(const mcatobj *obj);
// The image in a zeroed block of at least mem_ bytes, places as addresses; bytes used, 0 on failure.
uint64_t serialize_mcatobj(void *block, const mcatobj *obj);
// The image at the stream's position (a multiple of 8) of a file open for update, places as
// file offsets; the bytes written, 0 on failure.
uint64_t serialize_to_file_mcatobj(FILE *file, const mcatobj *obj);

// Relocation of an image lying in the extent (mapped read-only is enough): a new record with
// owner -1 and no integer map, its records from pool (without one, from a region of its own
// kept in image_pool), its arrays used in place. Every stored place is checked against the
// extent, and the tables against each other as a read categoriser's are. Null after
// "%s: corrupt image\n", a part's refusal or when no memory, what was made given back.
mcatobj *offset_pointers_mcatobj_with_plmr(const mcatobj *image, const image_extent *extent, plmr *pool);
mcatobj *offset_pointers_mcatobj(const mcatobj *image, const image_extent *extent);
// Ends a relocated categoriser: gives back what its parts took outside the region and the
// region it made (which may hold the record: read nothing of it afterwards). A caller's pool
// stays the caller's. Null and a categoriser not over an image pass.
void rm_offset_mcatobj(mcatobj *obj);

// The same four operations and the release for a thesaurus on its own; the relocated record
// keeps the image's reference count.
uint64_t mem_mcatobj_thsrs(const mcatobj_thsrs *thesaurus);
uint64_t serialize_mcatobj_thsrs(void *block, const mcatobj_thsrs *thesaurus);
uint64_t serialize_to_file_mcatobj_thsrs(FILE *file, const mcatobj_thsrs *thesaurus);
mcatobj_thsrs *offset_pointers_mcatobj_thsrs_with_plmr(const mcatobj_thsrs *image, const image_extent *extent,
                                                       plmr *pool);
mcatobj_thsrs *offset_pointers_mcatobj_thsrs(const mcatobj_thsrs *image, const image_extent *extent);
void rm_offset_mcatobj_thsrs(mcatobj_thsrs *thesaurus);
