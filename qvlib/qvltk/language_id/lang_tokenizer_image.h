// lang_tokenizer_image: memory images of a language tokenizer: its record, then the images
// of its lexer and of its case-semantics table, each at the next multiple of 8. The record
// keeps no reading state (each token carries its own), so a relocated tokenizer is ready
// for every thread in any process.
#pragma once

#include <cstdint>
#include <cstdio>

struct image_extent;
struct lang_tokenizer;
struct plmr;

uint64_t mem_lang_tokenizer(const lang_tokenizer *lt);   // bytes; 0 after a part's error
uint64_t serialize_lang_tokenizer(void *block, const lang_tokenizer *lt);   // zero-filled block; bytes used
uint64_t serialize_to_file_lang_tokenizer(FILE *file, const lang_tokenizer *lt);   // bytes written, 0 on error
// A record (owner -1) from region (the heap when null), lexer and table relocated by their
// own operations; null after "%s: corrupt image\n" or without memory.
lang_tokenizer *offset_pointers_lang_tokenizer_with_plmr(const lang_tokenizer *image, const image_extent *extent,
                                                         plmr *region);
lang_tokenizer *offset_pointers_lang_tokenizer(const lang_tokenizer *image, const image_extent *extent);
void rm_offset_lang_tokenizer(lang_tokenizer *lt, plmr *region);   // what relocation made

// The tokenizer object's image slots for this kind: the 176-byte object record, then the
// image above. The relocated object and record always come from the heap (a region given
// is not used), so rm_client_shmem frees exactly what relocation made.
struct tokenizer_o;
uint64_t memO_lang_tokenizer(tokenizer_o *tk);                       // 0 when the record has no image
uint64_t serializeO_lang_tokenizer(tokenizer_o *tk, void *dest);     // bytes used, 0 on error
uint64_t serialize_to_fileO_lang_tokenizer(tokenizer_o *tk, FILE *file);   // bytes written, 0 on error
// Null after "%s: corrupt image\n" (also for an image of another kind) or without memory.
tokenizer_o *offset_pointersO_lang_tokenizer_with_plmr(const void *image, const image_extent *extent, plmr *pool);
void rm_client_shmemO_lang_tokenizer(tokenizer_o *tk);   // only for an object from the relocator
