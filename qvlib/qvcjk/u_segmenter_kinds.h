// u_segmenter_kinds: the Unicode segmenters (kinds of u_tokenizer_o) that files name by their
// kind tag, one row per kind with the function that reads the kind's body from a stream.
// The segmenter libraries add their rows through one start-up call; the records that hold a
// segmenter (the sentence tokenizer, the hierarchical tagger) read it through this table and
// so keep no list of tags. The table carries no memory images: the shell has none.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>

#include "qvstd/kind_registry.h"

struct u_tokenizer_o;

// Kind tags of the segmenters that files of this library name.
constexpr uint32_t U_SEGMENTER_JAPANESE = 252342356;    // spjmdic_tokenizer
constexpr uint32_t U_SEGMENTER_CHINESE = 32120324;      // spcmdic_tokenizer
constexpr uint32_t U_SEGMENTER_KOREAN = 923874;         // spkmdic_tokenizer
constexpr uint32_t U_SEGMENTER_CHINESE_UTF8 = 12354039; // chinese_utf8_dictionary
constexpr uint32_t U_SEGMENTER_VIETNAMESE = 329084798;  // vietnamese_tkzo
constexpr uint32_t U_SEGMENTER_THAI = 230498235;        // thai_utkzo

// The dictionary segmenters (Japanese, Chinese) that pattern data, summarisers and sentence
// tokenizers may keep in their files; the other kinds are refused there.
constexpr bool is_dictionary_u_segmenter_kind(int32_t tag)
{
    return tag == static_cast<int32_t>(U_SEGMENTER_JAPANESE) || tag == static_cast<int32_t>(U_SEGMENTER_CHINESE);
}

// Reads the kind's body (what its write slot wrote after the kind tag): a new segmenter with
// use count 0, or null after the kind's own error.
using u_segmenter_reader = u_tokenizer_o *(*)(FILE *file);
using u_segmenter_relocator = void (*)();   // always null: the shell has no image
using u_segmenter_kind = kind_row<u_segmenter_reader, u_segmenter_relocator>;

// Start-up only, before threads. 1, also for the same row added again; 0 after the
// registry's error (another row holds the tag, or the table is full).
int register_u_segmenter_kind(const u_segmenter_kind &kind);
const u_segmenter_kind *find_u_segmenter_kind(uint32_t tag);   // the row, or null; raises nothing
std::span<const u_segmenter_kind> u_segmenter_kinds();         // every row, in order of registration

// The body of a segmenter of kind tag read from file: a new segmenter, or null after
// "utkzo type not supported.\n" (code 0) for a tag without a reader, or after the kind's error.
u_tokenizer_o *read_body_u_segmenter(FILE *file, uint32_t tag);
