// seg_mdic_image: what the memory images of the per-language word dictionaries share (the
// segmenting kinds here, the Thai kind beside them): automata laid in an imageable form, the
// pool, the direct image file, the end of a relocation and the check that every offset of a
// rebuilt header names a string of its pool. The image
// operations themselves are declared with their records (seg_mdic.h, th_mdic.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct d_string;
struct fso;
struct image_extent;
struct image_nested_ops;
struct plmr;

// An automaton nested in a dictionary's image. A list-built automaton (AT_L13) has no image
// of its own: it is laid in the directly indexed form (AT_DIR_13), which answers the same
// walks; every other representation through its own image.
extern const image_nested_ops mdic_o_fso_image_ops;
// The pool of strings nested in a dictionary's image.
extern const image_nested_ops mdic_o_text_image_ops;

// The end of a relocation into head: when sound, a copy of head's size bytes from pool (the
// heap when null); null when not (the image reported corrupt when placed) or without
// memory, and the caller then releases what relocation made for head.
void *place_relocated_mdic_o(const void *head, size_t size, bool placed, bool sound, const image_extent *extent,
                             plmr *pool);

// 1 when text holds at least text_len bytes ending with a NUL (or text_len is 0) and every
// offset of the nb lists (counts[i] offsets each; null lists for empty ones) lies below
// text_len; else 0. Nothing is raised.
int offsets_fit_mdic_o(const int32_t *const *lists, const uint32_t *counts, uint32_t nb, const d_string *text,
                       uint32_t text_len);
// 1 when every state reached in f (null: none) has a type from 0 to nb, i.e. names no entry
// past a table of nb entries; else 0. Nothing is raised. A visit of the whole automaton: for
// readers of stream bodies, not for the relocation of images.
int types_fit_mdic_o(fso *f, uint32_t nb);
