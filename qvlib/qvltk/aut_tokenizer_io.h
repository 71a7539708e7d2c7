// The automaton tokenizer's binary body, in the eight layouts chosen by the compatibility
// date, and its memory image (mapped read-only, relocated in place).
#pragma once

#include <cstdint>
#include <cstdio>

struct aut_tokenizer;
struct image_extent;
struct plmr;
struct tokenizer_o;

constexpr int32_t AUT_TOKENIZER_FSO_MARK = 543;       // an automaton follows
constexpr int32_t AUT_TOKENIZER_ABSENT = 100000000;   // an absent part or a zero count
constexpr int32_t AUT_TOKENIZER_CASE_MARK = 442112;   // a case block follows

// Version written for a compatibility date (0: none set): 1 to 8.
int32_t version_for_date_aut_tokenizer(int32_t date);
// The body in the version the process-wide date selects; 1, or 0 on a write error.
int write_aut_tokenizer(FILE *file, aut_tokenizer *at);
// A new record from a body of any version, or null after "[%s,%d,%s] error 0.\nUnknown
// input version.\n" or the parts' own errors (truncated or damaged streams).
aut_tokenizer *read_aut_tokenizer(FILE *file);

// Memory image: a 160-byte header (counts and the place of every part), then each part the
// record holds, 8-aligned: token automaton, compound automaton, compound types, category
// starts, categories, category names, contraction automaton, part counts, first parts,
// part strings, part offsets, part alphabet, known types, normaliser, case mapping.
// An automaton in the list form (as tokenizer files give it) is imaged as its direct-access
// compilation, which tokenizes alike; the tokenizer itself is left as it is. Sizes are 0
// after the error of a part without an image.
uint64_t mem_aut_tokenizer(aut_tokenizer *at);
uint64_t serialize_aut_tokenizer(void *buffer, aut_tokenizer *at);   // buffer zero-filled; bytes used
// The image at the stream's position (a multiple of 8), places as file positions; bytes
// written, or 0 after an error (the dictionary part alphabet has no direct file image).
uint64_t serialize_to_file_aut_tokenizer(FILE *file, aut_tokenizer *at);
// A record with owner -1 over the image; every place and cross index is checked against the
// extent first. Headers come from pool when given (freed with it), else from a region of the
// record's own, freed by rm_aut_tokenizer. Null after the corruption error or without memory.
aut_tokenizer *offset_pointers_aut_tokenizer_with_plmr(const void *image, const image_extent *extent, plmr *pool);
aut_tokenizer *offset_pointers_aut_tokenizer(const void *image, const image_extent *extent);
void free_image_headers_aut_tokenizer(aut_tokenizer *at);   // the region a relocation made, if any

// Tokenizer-object level: the object's record, then the tokenizer's image at the next 8.
uint64_t memO_aut_tokenizer(tokenizer_o *tk);
uint64_t serializeO_aut_tokenizer(tokenizer_o *tk, void *dest);
tokenizer_o *offset_pointersO_aut_tokenizer_with_plmr(const void *image, const image_extent *extent, plmr *pool);
tokenizer_o *offset_pointersO_aut_tokenizer(const void *image, const image_extent *extent);
void rm_client_shmemO_aut_tokenizer(tokenizer_o *tk);   // frees what the relocation made
