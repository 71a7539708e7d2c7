// Memory images of the hierarchical Unicode tagger: the record, then at multiples of 8 the
// htagger, the character map, class_start, class_members and the phrase matcher, each when
// present, and the segmenter carried in its stream form (int32 kind tag, int32 0, uint64
// length, the body its write slot gives), read back through its kind when relocated. A
// dictionary tagger and a syntax alphabet have no image form, so a tagger holding either
// (modes 1 to 4) is refused rather than imaged without them; so is a mode-0 tagger whose
// htagger has no image or whose segmenter cannot be written.
#pragma once

#include <cstdint>
#include <cstdio>

struct image_extent;
struct plmr;
struct u_htagger;

// Image bytes; 0 after "The tagger has no memory image\n" (code 0) for a tagger that
// cannot be imaged whole.
uint64_t mem_u_htagger(const u_htagger *tagger);
// The image in a zeroed block of at least mem_ bytes; the bytes used, 0 after the error above.
uint64_t serialize_u_htagger(void *block, const u_htagger *tagger);
// The image at the stream's position (a multiple of 8) of a stream open for update, places
// as file offsets; the bytes written, 0 on failure.
uint64_t serialize_to_file_u_htagger(FILE *file, const u_htagger *tagger);

// Relocation of an image lying in the extent: a record rebuilt in pool (or, without one,
// in a pool of its own kept in image_pool), owner -1, arrays used in place, the segmenter
// read anew. Null after "%s: corrupt image\n", a part's refusal or when no memory.
u_htagger *offset_pointers_u_htagger_with_plmr(const u_htagger *image, const image_extent *extent, plmr *pool);
u_htagger *offset_pointers_u_htagger(const u_htagger *image, const image_extent *extent);
// Ends a relocated tagger: releases what its parts took outside the pool (the segmenter
// among them) and the pool it made; a caller's pool, given again here, stays the caller's.
void rm_offset_u_htagger(u_htagger *tagger, plmr *pool);
