// Memory image of the weighted category matcher: the record, then at multiples of 8 and
// only when present the category-name hash, the thresholds, the term hash, the weight
// table, the case-insensitive and the case-sensitive phrase matchers, the category-id map
// and the tokenizer. Relocation rebuilds the records in a pool, uses arrays in place and
// checks every stored place against the image first, so a damaged image is refused, not
// followed.
#pragma once

#include <cstdint>
#include <cstdio>

struct image_extent;
struct image_nested_ops;
struct plmr;
struct wcat;

// Image bytes; 0 after "Incomplete weighted category matcher\n" (code 0) for a record
// without its hashes, weight table or case-insensitive matcher, or after a part's error.
uint64_t mem_wcat(const wcat *w);
// The image in a zeroed block of at least mem_ bytes, places as addresses; bytes used, 0 on failure.
uint64_t serialize_wcat(void *block, const wcat *w);
// The image at the stream's position (a multiple of 8) of a stream open for update,
// places as file offsets; the bytes written, 0 on failure.
uint64_t serialize_to_file_wcat(FILE *file, const wcat *w);

// Relocation of an image lying in the extent: a record rebuilt in pool (without one, in a
// pool of its own kept in image_pool), owner -1, every member present relocated; the
// relocated tokenizer, when there is one, serves the phrase matchers that have none. Null
// after "%s: corrupt image\n", a part's refusal or when no memory.
wcat *offset_pointers_wcat_with_plmr(const wcat *image, const image_extent *extent, plmr *pool);
wcat *offset_pointers_wcat(const wcat *image, const image_extent *extent);
// Ends a relocated record: gives back what its parts took outside the pool, the uses a
// later set_wcat_tokenizer added, and the pool it made; a caller's pool stays the caller's.
// Null passes.
void rm_offset_wcat(wcat *w);

// The nested-image operations of a phrase matcher (laid with table automata, as this image
// keeps it) and of a tokenizer, for other records that embed them the same way.
const image_nested_ops &laid_fpat_image_ops();
const image_nested_ops &tokenizer_o_image_ops();
