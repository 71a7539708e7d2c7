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
