// compose_tkz: the composed tokenizer. An outer tokenizer cuts the text into coarse tokens
// and an inner one cuts each of them again; the composed tokens are the inner ones, with
// offsets into the whole text (the HTML word tokenizer cuts the pieces outside markup into
// words this way). It lives in memory only: no file form, but a memory image (in memory or
// written directly) that relocates when both sub-kinds relocate. Both sub-tokenizers must be
// kinds that work on plain token records.
#pragma once

#include <cstdint>

struct image_extent;
struct plmr;
struct token;
struct tokenizer_o;

struct compose_tkz {
    int32_t count;        // use count
    int32_t owner;        // owner tag
    tokenizer_o *outer;   // applied to the text
    tokenizer_o *inner;   // applied to the text of each outer token
};

// Image of the kind, after the tokenizer record block (8-aligned parts):
//   int32 count, int32 owner
//   8 bytes  address of the outer tokenizer's image
//   8 bytes  address of the inner tokenizer's image
//   the outer tokenizer's whole image, then the inner one's
constexpr uint64_t COMPOSE_TKZ_IMAGE_BLOCK = 24;

// A composed token (getToken) is a plain token record whose kind_data is this pair.
struct compose_tkz_pair {
    token *outer;       // the outer token being cut
    token *inner;       // the inner token last found in it
    bool outer_live;    // the outer pass has a token: next_token may go on
};

// Life cycle.
compose_tkz *init_compose_tkz();   // empty (count 0, owner 0, no tokenizers); null when memory ran out
// Nothing unless owner matches; above count 1 the count drops; otherwise both tokenizers are
// released with the same owner and the record freed. Null passes.
void rm_compose_tkz(compose_tkz *record, int32_t owner);

// A new record over the two tokenizers, taking a use of each whose owner is 0, wrapped by
// compose_tkz_to_tokenizer_o; null when memory ran out (the tokenizers are then untouched).
tokenizer_o *compose_tokenizer_o(tokenizer_o *outer, tokenizer_o *inner);
// Wraps a record, taking one use of it when its owner is 0; null when memory ran out.
tokenizer_o *compose_tkz_to_tokenizer_o(compose_tkz *record);
// An empty record of the kind (TKZO_COMPOSED) with its slots: first and next token, rm,
// getToken, rmToken, cpToken, mem, serialize, serialize_to_file and rm_client_shmem. rm and rmToken do nothing unless the owners
// match; then they lower a count above 1, else release. mem and serialize give 0 after
// "Memory image is not available for this type of tokenizer." when a sub-tokenizer has none.
tokenizer_o *init_tokenizer_o_compose_tkz();

// The kind's relocator: a new record (from pool when given; owner -1) over the outer and inner
// tokenizers rebuilt from their images through the tokenizer kinds, each place checked to lie
// in the extent after the kind's block. Null after the corruption error, a sub-kind's
// refusal ("Unrecognized tokenizer type -- cannot offset pointers" for one without a
// relocator) or without memory. rm_client_shmem releases what it made.
tokenizer_o *offset_pointers_compose_tkz_o(const void *image, const image_extent *extent, plmr *pool);
